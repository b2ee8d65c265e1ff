// The "Normalize Notes" question that the score window asks before it shortens overlapping
// notes: "Go!" answers OK, "Cancel" Cancel. It plays the question sound when it opens. GUI
// thread only.
#pragma once

#include <QDialog>

class QPushButton;

class CNormalizeNotesDlg : public QDialog {
    Q_OBJECT

public:
    explicit CNormalizeNotesDlg(QWidget* parent = nullptr);

    bool OnInitDialog();
    QPushButton* GoButton() const { return m_go; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_go = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_ready = false;
};
