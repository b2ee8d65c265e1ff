// The exports of the singer editor library (libMOLKA.so): the library's one module object and
// the four MOLKA_ functions over it.
#include "voicedb/molka/MOLKA.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <cstring>

#include "platform/MessageBox.h"
#include "voicedb/molka/MolkaModule.h"
#include "voicedb/molka/SingerEditorDlg.h"

namespace {

CMolkaModule& Module()
{
    static CMolkaModule module;
    return module;
}

// The caller's own values: its cell, no flags and no changed cell.
unsigned char ReturnUnchanged(int* resultFlags, uint8_t* cells)
{
    *resultFlags = 0;
    std::memset(cells, 0, MOLKA_CELL_COUNT);
    return 1;
}

// The parent as a widget of this process's application, or null when it names none.
QWidget* ParentWidget(MOLKAWindow parent)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (static_cast<void*>(widget) == parent) return widget;
    }
    return nullptr;
}

}  // namespace

extern "C" {

MOLKA_API int MOLKA_Init(void)
{
    return Module().Init();
}

MOLKA_API void MOLKA_Delete(void) {}

MOLKA_API const char* MOLKA_GetVersionString(void)
{
    return Module().GetVersionString();
}

MOLKA_API unsigned char MOLKA_OpenDialog(MOLKAWindow parent, int* bankSelect, int* programChange, int* resultFlags,
                                         uint8_t* cells)
{
    if (!Module().IsInitialised() || parent == nullptr) return 0;
    if (bankSelect == nullptr || programChange == nullptr || resultFlags == nullptr || cells == nullptr) return 0;
    const int bank = *bankSelect;
    const int program = *programChange;
    *resultFlags = 0;
    std::memset(cells, 0, MOLKA_CELL_COUNT);

    QPLVoiceTable* voices = nullptr;
    if (Module().GetAllVoice(&voices) != 0 || voices == nullptr) {
        cx::MessageBox("No Voice Data!!", "Cantorix Singer Editor", cx::MB_OK);
        return ReturnUnchanged(resultFlags, cells);
    }
    if (CSingerEditorDlg* open = CSingerEditorDlg::OpenDialog()) {
        open->raise();
        open->activateWindow();
        return ReturnUnchanged(resultFlags, cells);
    }
    // A dialog needs the application's GUI thread.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        cx::MessageBox("The singer editor needs the application's window thread.", "Cantorix Singer Editor",
                       cx::MB_OK | cx::MB_ICONSTOP);
        return ReturnUnchanged(resultFlags, cells);
    }

    auto dlg = std::make_unique<CSingerEditorDlg>(Module(), bank, program, ParentWidget(parent));
    dlg->DoModal();
    *bankSelect = dlg->MarkedBank();
    *programChange = dlg->MarkedProgram();
    *resultFlags = static_cast<int>(dlg->ResultFlags());
    std::memcpy(cells, dlg->ChangedCells().data(), MOLKA_CELL_COUNT);
    dlg.reset();
    return 1;
}

}  // extern "C"
