/*
 * Read-only property box for one icon: four line edits and a label. Their texts are kept in
 * QString members, set by the setters or SetFromIcon before the dialog is shown, and copied into
 * the controls by control ID when OnInitDialog runs. Text reads a control back by the same ID.
 */
#include "editor/app/IconPropertyDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/controls/ControlIds.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"

namespace {

// Control IDs of the name, developer, singer and comment edits, in the same order as the labels in
// the constructor and the texts in OnInitDialog.
constexpr int kIds[] = {1137, 1138, 1139, 1140};

}  // namespace

CIconPropertyDlg::CIconPropertyDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Icon Property"));
    const char* labels[] = {"Icon Name", "Developer", "Singer", "Comment"};
    auto* form = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        SetDlgCtrlID(edit, kIds[i]);
        form->addRow(QString::fromLatin1(labels[i]), edit);
    }
    auto* user = new QLabel(this);
    SetDlgCtrlID(user, 1141);
    form->addRow(QStringLiteral("User Icon"), user);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(row);
}

// Expression icons supply developer, singer and caption. Dynamics icons supply class-wide
// developer and singer names but leave the comment as it was. Any other icon type keeps the
// earlier texts (by default "Generic" and "---").
void CIconPropertyDlg::SetFromIcon(const CIconObject& icon, const QString& idString)
{
    m_name = idString;
    if (const auto* expression = dynamic_cast<const CIconExpression*>(&icon)) {
        m_developer = QString::fromStdString(expression->GetDevelopperName());
        m_singer = QString::fromStdString(expression->GetOriginalSingerName());
        m_comment = QString::fromStdString(icon.GetCaption());
    } else if (dynamic_cast<const CIconDynamics*>(&icon)) {
        m_developer = QString::fromLatin1(CIconDynamics::GetDevelopperName());
        m_singer = QString::fromLatin1(CIconDynamics::GetOriginalSingerName());
    }
    m_userIcon = icon.IsUserIcon() ? QStringLiteral("Yes") : QStringLiteral("None");
}

// Controls are found by ID; an ID that finds no control of the expected type is skipped rather
// than failing the dialog.
bool CIconPropertyDlg::OnInitDialog()
{
    const QString* texts[] = {&m_name, &m_developer, &m_singer, &m_comment};
    for (int i = 0; i < 4; ++i) {
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(this, kIds[i]))) edit->setText(*texts[i]);
    }
    if (auto* user = qobject_cast<QLabel*>(GetDlgItem(this, 1141))) user->setText(m_userIcon);
    return true;
}

// Tries the ID as a line edit, then as a label, and returns an empty string when neither matches.
QString CIconPropertyDlg::Text(int id) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(this, id))) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(this, id))) return label->text();
    return {};
}
