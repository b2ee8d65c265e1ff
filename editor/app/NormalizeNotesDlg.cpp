/*
 * Lays out the question with a Go! and Cancel row wired straight to accept and reject.
 * OnInitDialog only marks the dialog ready and plays the question sound, and showEvent runs it
 * when it has not run yet, so a caller may run it first without a second sound.
 */
#include "editor/app/NormalizeNotesDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"

CNormalizeNotesDlg::CNormalizeNotesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Normalize Notes"));
    auto* text = new QLabel(QStringLiteral("Resolves all overlapping notes by shortening the notes?"), this);
    m_go = new QPushButton(QStringLiteral("Go!"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Go! is the default button, so Enter answers OK.
    m_go->setDefault(true);
    connect(m_go, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_go);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}

bool CNormalizeNotesDlg::OnInitDialog()
{
    m_ready = true;
    cx::MessageBeep(cx::MB_ICONQUESTION);
    return true;
}

void CNormalizeNotesDlg::showEvent(QShowEvent* event)
{
    if (!m_ready) OnInitDialog();
    QDialog::showEvent(event);
}
