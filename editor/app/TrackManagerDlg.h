// "Track Manager": every track's number, name and play mode, renamed and re-moded in its list,
// and the two options that matter while a track plays with synthesis: the waiting time before
// real-time play (200..2000 ms) and whether events are chased. The caller fills the records and
// reads back those marked changed, and the options when the modified flag is set. GUI thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/app/ModalDialog.h"
#include "editor/app/TrackListCtrl.h"

class CUpDownCtrl;
class QCheckBox;
class QLabel;

class CTrackManagerDlg : public CModalDialog {
    Q_OBJECT

public:
    static constexpr int kMinWait = 200;
    static constexpr int kMaxWait = 2000;

    explicit CTrackManagerDlg(QWidget* parent = nullptr);

    int m_maxSynthesisTracks = 4;
    int m_waitingTime = 500;  // milliseconds
    int m_chaseEvent = 0;
    std::vector<TrackManagerRecord> m_records;
    int m_modified = 0;

    bool OnOK() override;
    // Enables the waiting-time controls while some track plays with synthesis.
    void EnableOptions();
    CTrackListCtrl* List() const { return m_list; }
    CUpDownCtrl* WaitSpin() const { return m_waitSpin; }
    QCheckBox* ChaseBox() const { return m_chaseBox; }

protected:
    bool OnInitDialog() override;

private:
    CTrackListCtrl* m_list;
    CUpDownCtrl* m_waitSpin;
    QCheckBox* m_chaseBox;
    QLabel* m_waitLabel;
    QLabel* m_unitLabel;
    bool m_optionsTouched = false;
    bool m_filling = false;
};
