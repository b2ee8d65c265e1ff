/*
 * Edits the name and comment of a user icon. OnInitDialog loads the public m_name and m_comment
 * into the edits. OnOK checks the name against m_names and writes the public members back only
 * when the dialog is accepted, so the caller reads m_name, m_comment and m_overwrite after
 * DoModal.
 */
#include "editor/app/IconNameDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "editor/controls/ControlIds.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/CrossReferenceMap.h"

CIconNameDlg::CIconNameDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup Icon Name"));
    m_nameEdit = new QLineEdit(this);
    m_commentEdit = new QLineEdit(this);
    SetDlgCtrlID(m_nameEdit, 1066);
    SetDlgCtrlID(m_commentEdit, 1049);
    m_nameEdit->setMaxLength(kNameChars);
    m_commentEdit->setMaxLength(kCommentChars);
    auto* form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("(Enter unique icon name less than 32 characters.)"), this));
    form->addRow(QStringLiteral("Icon Name"), m_nameEdit);
    form->addRow(QStringLiteral("Comment"), m_commentEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CIconNameDlg::OnInitDialog()
{
    // The members may hold longer text than the edits allow, so they are cut to the limits here
    // and again in OnOK.
    m_nameEdit->setText(m_name.left(kNameChars));
    m_commentEdit->setText(m_comment.left(kCommentChars));
    SelectName();
    return true;
}

void CIconNameDlg::SelectName()
{
    m_nameEdit->selectAll();
    m_nameEdit->setFocus();
}

bool CIconNameDlg::OnOK()
{
    const QString name = m_nameEdit->text().left(kNameChars);
    const QString comment = m_commentEdit->text().left(kCommentChars);
    // Returning false keeps the dialog open with the name selected for retyping.
    if (name.isEmpty()) {
        cx::MessageBeep(cx::MB_ICONEXCLAMATION);
        SelectName();
        return false;
    }
    uint32_t id = 0;
    int overwrite = 0;
    // Without a name map every non-empty name is accepted. A name found in the map is refused for
    // a preset id and needs a Yes for a user icon.
    if (m_names && m_names->Lookup(name.toStdString(), &id)) {
        const std::string quoted = "\"" + name.toStdString() + "\"";
        if (!CIconObject::IsUserIcon(id)) {
            cx::MessageBox("Icon name " + quoted + " is reserved by original icon.\n\nSpecify another name.", "",
                           cx::MB_OK | cx::MB_ICONEXCLAMATION);
            SelectName();
            return false;
        }
        if (cx::MessageBox("Icon name " + quoted + " is already used by user icon.\n\n\tOverwrite ?", "",
                           cx::MB_YESNO | cx::MB_ICONQUESTION) != cx::IDYES) {
            SelectName();
            return false;
        }
        overwrite = 1;
    }
    // The members change only after every check has passed, so a refused OK leaves them as they
    // were.
    m_name = name;
    m_comment = comment;
    m_overwrite = overwrite;
    return CModalDialog::OnOK();
}
