// "Import ReWire Host Tempo": the scan interval in ticks for the host tempo import, chosen from
// six note values. The score window keeps the dialog between uses. GUI thread only.
#pragma once

#include <array>

#include "editor/app/ModalDialog.h"

class QComboBox;

class CHostTempoIntervalDlg : public CModalDialog {
    Q_OBJECT

public:
    struct Entry {
        const char* text;
        int ticks;
    };
    static constexpr std::array<Entry, 6> kEntries{
        {{"1/4", 480}, {"1/8", 240}, {"1/16", 120}, {"1/32", 60}, {"1/64", 30}, {"1tick", 1}}};

    explicit CHostTempoIntervalDlg(QWidget* parent = nullptr);

    int m_interval = 120;

    bool OnOK() override;
    QComboBox* List() const { return m_list; }

protected:
    bool OnInitDialog() override;
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_list;
};
