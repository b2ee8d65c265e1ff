// The parameters of a note attack, note transition or release icon: duration and depth (0..127;
// a transition has no depth, and a note whose attribute locks the attack depth keeps it). The
// note lengths are shown as measure:beat:tick on four beats of 480 ticks. GUI thread only.
#pragma once

#include <cstdint>

#include "editor/app/IconParamDlg.h"

class CUpDownCtrl;

struct tagNoteLengthText {
    int measures = 0;
    int beats = 0;
    int ticks = 0;
};

class CNoteIconParamDlg : public CIconParamDlg {
    Q_OBJECT

public:
    explicit CNoteIconParamDlg(QWidget* parent = nullptr, CArdelDBManager* manager = nullptr);

    uint32_t m_noteAttribute = 0;  // bit 0 locks the attack depth
    tagNoteLengthText m_noteLength;
    tagNoteLengthText m_nextNoteLength;  // transitions only
    int m_duration = 0;
    int m_depth = 0;

    bool DepthLocked() const;
    // Writes the dialog's values into target; false when its parameters cannot be replaced.
    bool ApplyToIcon(CIconObject* target) const;

    CUpDownCtrl* DurationSpin() const { return m_durationSpin; }
    CUpDownCtrl* DepthSpin() const { return m_depthSpin; }
    QString NoteText() const;
    QString NextNoteText() const;

protected:
    bool OnInitDialog() override;
    void RefreshFields() override;
    bool ValuesTyped() const override { return m_typed; }
    bool KeepsCopyOnVariation() const override { return true; }

private:
    CUpDownCtrl* m_durationSpin;
    CUpDownCtrl* m_depthSpin;
    QLabel* m_depthLabel;
    QLabel* m_noteLabel;
    QLabel* m_nextLabel;
    bool m_typed = false;
};
