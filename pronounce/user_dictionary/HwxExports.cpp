// The exports of the user dictionary library (libHWX.so): the library's one manager, made when
// the library is loaded, and the six HWX_ functions over it. The registration dialog lives on
// the thread of the program's QApplication; HWX_ActivateDialog only queues its opening there.
#include "pronounce/user_dictionary/HWX.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <string>

#include "pronounce/user_dictionary/UserDictionaryManager.h"
#include "pronounce/user_dictionary/UserWordRegistrationDlg.h"
#include "pronounce/user_dictionary/WaitStatusDlg.h"
#include "voicedb/common/ModuleBuildDate.h"

namespace {

CUserDictionaryManager& Manager()
{
    static CUserDictionaryManager manager(CUserDictionaryManager::Environment{{}, {}, PresentWaitStatus});
    return manager;
}

QApplication* Application()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

bool OnGuiThread()
{
    QApplication* app = Application();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// The parent as a widget of this process's application, or null when it names none.
QWidget* ParentWidget(HWXWindow parent)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (static_cast<void*>(widget) == parent) return widget;
    }
    return nullptr;
}

// On the GUI thread: bring the open dialog to the front, or open one.
void ActivateOnGuiThread(HWXWindow parent)
{
    if (CUserWordRegistrationDlg* open = CUserWordRegistrationDlg::OpenDialog()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dlg = new CUserWordRegistrationDlg(Manager(), ParentWidget(parent));
    QObject::connect(dlg, &QDialog::finished, dlg, &QObject::deleteLater);
    dlg->setModal(false);
    dlg->show();
}

void EndOpenDialog()
{
    CUserWordRegistrationDlg* open = CUserWordRegistrationDlg::OpenDialog();
    if (open == nullptr) return;
    open->EndByMessage();
    delete open;
}

}  // namespace

extern "C" {

HWX_API int32_t HWX_Init(void)
{
    return Manager().Init();
}

HWX_API int32_t HWX_Delete(void)
{
    if (OnGuiThread()) {
        EndOpenDialog();
    } else if (QApplication* app = Application()) {
        QMetaObject::invokeMethod(app, [] { EndOpenDialog(); }, Qt::BlockingQueuedConnection);
    }
    return Manager().Close();
}

HWX_API int32_t HWX_ActivateDialog(HWXWindow parent)
{
    QApplication* app = Application();
    if (!Manager().IsInitialised() || parent == nullptr || app == nullptr) return 0;
    QMetaObject::invokeMethod(app, [parent] { ActivateOnGuiThread(parent); }, Qt::QueuedConnection);
    return 1;
}

HWX_API int32_t HWX_Word2Pronunciation(const char* word, char* out, int32_t outLen)
{
    return Manager().LookUp(word, out, outLen);
}

HWX_API int32_t HWX_Registration(const char* word, const char* pronunciation)
{
    if (!Manager().IsInitialised()) return HWX_DECLINED;
    return Manager().RegisterWord(word != nullptr ? word : "", pronunciation != nullptr ? pronunciation : "", true);
}

HWX_API const char* HWX_GetVersionString(void)
{
    static char text[64];
    std::snprintf(text, sizeof text, "Version 0.0.2.0 Bult %s", GetModuleBuildDate());
    return text;
}

}  // extern "C"
