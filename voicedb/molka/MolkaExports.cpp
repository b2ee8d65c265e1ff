// The exports of the singer editor library (libMOLKA.so): the library's one module object and
// the four MOLKA_ functions over it.
#include "voicedb/molka/MOLKA.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The library's messages as Qt message boxes, answering with the button the user clicks (the
// default button when the box is closed otherwise). This library carries its own copy of the
// platform layer, so the program's handler does not reach it.
int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    // Widgets live on the application's thread only; elsewhere the text goes to standard error.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return cx::DefaultButton(flags);
    }
    QMessageBox box(QApplication::activeWindow());
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    switch (flags & 0xF0) {
    case cx::MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case cx::MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case cx::MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case cx::MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (flags & 0xF) {
    case cx::MB_OKCANCEL:
        choices = {{QMessageBox::Ok, cx::IDOK}, {QMessageBox::Cancel, cx::IDCANCEL}};
        break;
    case cx::MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, cx::IDYES}, {QMessageBox::No, cx::IDNO}, {QMessageBox::Cancel, cx::IDCANCEL}};
        break;
    case cx::MB_YESNO:
        choices = {{QMessageBox::Yes, cx::IDYES}, {QMessageBox::No, cx::IDNO}};
        break;
    default:
        choices = {{QMessageBox::Ok, cx::IDOK}};
        break;
    }
    const int fallback = cx::DefaultButton(flags);
    for (const Choice& choice : choices) {
        QPushButton* button = box.addButton(choice.button);
        if (choice.answer == fallback) box.setDefaultButton(button);
    }
    box.exec();
    for (const Choice& choice : choices) {
        if (box.clickedButton() == box.button(choice.button)) return choice.answer;
    }
    return fallback;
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
    static bool boxesShown = false;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The program's handler wins; without one the dialog's questions are shown here, never
    // answered with a default.
    if (!boxesShown && app != nullptr && QThread::currentThread() == app->thread() && !cx::HasMessageBoxHandler()) {
        cx::SetMessageBoxHandler(ShowMessageBox);
        boxesShown = true;
    }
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
