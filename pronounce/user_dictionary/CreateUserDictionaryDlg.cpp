/*
 * Builds the name dialog at fixed sizes and positions and checks a typed name when Create is
 * pressed. The Create button, Enter (Create is the default button) and accept() all lead to OnOK,
 * and Cancel rejects. OnOK keeps the dialog open only for an empty name. A name already taken, or
 * one holding a slash, ends the dialog as rejected. An accepted name, with ".udc" added when
 * missing, is left in m_fileName for FileName to read.
 */
#include "pronounce/user_dictionary/CreateUserDictionaryDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <system_error>

#include "platform/MessageBox.h"
#include "pronounce/user_dictionary/WordTable.h"
#include "voicedb/widgets/DialogUnits.h"

namespace {

constexpr const char* kCreateCaption = "Create User Dictionary";

}  // namespace

CCreateUserDictionaryDlg::CCreateUserDictionaryDlg(std::filesystem::path folder, QWidget* parent)
    : QDialog(parent), m_folder(std::move(folder))
{
    setObjectName("CCreateUserDictionaryDlg");
    setWindowTitle(QString::fromUtf8(kCreateCaption));
    setModal(true);
    resize(DluX(187), DluY(93));
    auto* label = new QLabel(QStringLiteral("User Dictionary Name"), this);
    label->setGeometry(DluX(28), DluY(15), DluX(68), DluY(8));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1004"));
    m_edit->setGeometry(DluX(24), DluY(28), DluX(140), DluY(12));
    auto* create = new QPushButton(QStringLiteral("Create"), this);
    create->setObjectName(QStringLiteral("1"));
    create->setDefault(true);
    create->setGeometry(DluX(27), DluY(50), DluX(50), DluY(14));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(DluX(109), DluY(52), DluX(50), DluY(14));
    connect(create, &QPushButton::clicked, this, &CCreateUserDictionaryDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CCreateUserDictionaryDlg::OnOK()
{
    // The text is taken as UTF-8 bytes.
    std::string name = m_edit->text().toStdString();
    if (name.empty()) {
        cx::MessageBox("Input user dictionary name!!", kCreateCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return;
    }
    // Only the last four characters are compared with ".udc", through CWordTable::CompareWords.
    // "abc" is shorter than four, so it becomes "abc.udc", and "abc.txt" becomes "abc.txt.udc".
    if (name.size() < 4 || CWordTable::CompareWords(name.substr(name.size() - 4), ".udc") != 0) name += ".udc";
    std::error_code ec;
    bool exists = false;
    // When the folder cannot be opened, the error_code form leaves the loop empty instead of
    // throwing, and the name counts as free.
    for (const auto& item : std::filesystem::directory_iterator(m_folder, ec)) {
        // Every regular file is checked. Folders and other entries with the same name do not count
        // as taken.
        if (item.is_regular_file(ec) && CWordTable::CompareWords(item.path().filename().string(), name) == 0) {
            exists = true;
        }
    }
    // A name that is no plain file name would lead out of the folder: refused as taken.
    if (exists || name.find('/') != std::string::npos || name == "..udc") {
        cx::MessageBox("Already exist !! Input another name", kCreateCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
        // Unlike the empty-name case, the dialog closes here, so the caller sees a cancel and must
        // open it again to try another name.
        QDialog::done(QDialog::Rejected);
        return;
    }
    // Set only on acceptance, so a rejected dialog leaves FileName as it was.
    m_fileName = name;
    QDialog::done(QDialog::Accepted);
}
