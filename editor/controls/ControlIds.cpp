/*
 * Stores a control's numeric id as its object name and finds controls by that name. A null control
 * or a name that is not a number gives id 0, and the lookup searches all descendants of the
 * dialog, not only its direct children.
 */
#include "editor/controls/ControlIds.h"

#include <QWidget>

int GetDlgCtrlID(const QWidget* control)
{
    if (control == nullptr) return 0;
    bool ok = false;
    const int id = control->objectName().toInt(&ok);
    return ok ? id : 0;
}

void SetDlgCtrlID(QWidget* control, int id)
{
    if (control != nullptr) control->setObjectName(QString::number(id));
}

QWidget* GetDlgItem(const QWidget* dialog, int id)
{
    if (dialog == nullptr) return nullptr;
    return dialog->findChild<QWidget*>(QString::number(id));
}
