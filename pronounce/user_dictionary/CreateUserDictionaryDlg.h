// CCreateUserDictionaryDlg: "Create User Dictionary" asks for a new dictionary's name. Create
// refuses an empty name, adds ".udc" when missing and refuses (ending as cancelled) a name
// that a file of the dictionary folder has already. A widget of the GUI thread.
#pragma once

#include <QDialog>
#include <filesystem>
#include <string>

class QLineEdit;
class QPushButton;

class CCreateUserDictionaryDlg : public QDialog {
    Q_OBJECT
public:
    CCreateUserDictionaryDlg(std::filesystem::path folder, QWidget* parent);

    // Create: false while the dialog stays open.
    void OnOK();
    const std::string& FileName() const { return m_fileName; }
    QLineEdit* NameEdit() const { return m_edit; }

    void accept() override { OnOK(); }

private:
    std::filesystem::path m_folder;
    std::string m_fileName;
    QLineEdit* m_edit = nullptr;
};
