// The frame of the editor's small modal dialogs: the caller sets the fields, DoModal runs the
// dialog and answers cx::IDOK or cx::IDCANCEL, and the fields hold the result after IDOK.
// OnInitDialog may refuse the caller's values (after its own message), and then DoModal ends
// with IDCANCEL without showing anything; OnOK validates and accepts, or keeps the dialog open.
// Both work without showing the dialog, so tests drive them directly. GUI thread only.
#pragma once

#include <QDialog>

class QPushButton;

class CModalDialog : public QDialog {
    Q_OBJECT

public:
    explicit CModalDialog(QWidget* parent = nullptr);

    int DoModal();
    // Runs OnInitDialog once; false when it refused the caller's values.
    bool Initialize();
    // Validates and, when the values are good, accepts; false keeps the dialog open.
    virtual bool OnOK();
    bool IsInitialized() const { return m_initialized; }

    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    virtual bool OnInitDialog() { return true; }
    // The OK and Cancel buttons with their texts, right-aligned in a row.
    QLayout* MakeButtonRow(const QString& okText, const QString& cancelText = QStringLiteral("Cancel"));
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_initialized = false;
    bool m_initResult = false;
};
