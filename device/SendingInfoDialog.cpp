/*
 * Makes and removes the notice window on the application's thread through OnGuiThread, while
 * Create and Close change only the open flag on the calling thread. The queued calls capture the
 * shared window slot by value, so one that runs after the object is gone still finds it.
 */
#include "device/SendingInfoDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMetaObject>
#include <QThread>
#include <QVBoxLayout>
#include <functional>
#include <new>

namespace {

// Runs fn on the application's thread: now when already there, else queued.
void OnGuiThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        fn();
    } else {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
}

bool HasWidgets()
{
    // Only a QApplication, not a bare QCoreApplication, can show widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

CSendingInfoDialog::~CSendingInfoDialog()
{
    Close();
}

bool CSendingInfoDialog::Create()
{
    if (m_open) {
        return true;
    }
    if (HasWidgets()) {
        try {
            OnGuiThread([window = m_window] {
                auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
                dialog->setWindowTitle("CANTORIX");
                auto* layout = new QVBoxLayout(dialog);
                layout->addWidget(new QLabel("Cantorix is sending information of CANTORIX track(s).", dialog));
                dialog->setModal(false);
                dialog->show();
                // A window still left in the slot is replaced, not leaked.
                delete *window;
                *window = dialog;
            });
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    m_open = true;
    return true;
}

void CSendingInfoDialog::Close()
{
    if (!m_open) {
        return;
    }
    // The flag changes at once; the window goes later, on the application's thread.
    m_open = false;
    if (HasWidgets()) {
        OnGuiThread([window = m_window] {
            delete *window;
            *window = nullptr;
        });
    }
}
