// The editor program: a Qt application around the application object. Message boxes of the
// editor and its libraries are shown with Qt on a real display; on a display nobody sees
// (offscreen, minimal) they go to standard error with the default answer, so a refused start
// never waits for a click.
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/app/EditorApp.h"
#include "platform/MemoryPolicy.h"
#include "platform/MessageBox.h"

namespace {

int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString platform = QGuiApplication::platformName();
    if (app == nullptr || QThread::currentThread() != app->thread() || platform == "offscreen" ||
        platform == "minimal") {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return cx::DefaultButton(flags);
    }
    QMessageBox box(QApplication::activeWindow());
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    switch (flags & 0xF0) {
    case cx::MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case cx::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case cx::MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case cx::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (flags & 0xF) {
    case cx::MB_OKCANCEL: choices = {{QMessageBox::Ok, cx::IDOK}, {QMessageBox::Cancel, cx::IDCANCEL}}; break;
    case cx::MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, cx::IDYES}, {QMessageBox::No, cx::IDNO}, {QMessageBox::Cancel, cx::IDCANCEL}};
        break;
    case cx::MB_YESNO: choices = {{QMessageBox::Yes, cx::IDYES}, {QMessageBox::No, cx::IDNO}}; break;
    case cx::MB_RETRYCANCEL: choices = {{QMessageBox::Retry, cx::IDRETRY}, {QMessageBox::Cancel, cx::IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, cx::IDOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices) buttons |= c.button;
    box.setStandardButtons(buttons);
    const int defaultAnswer = cx::DefaultButton(flags);
    for (const Choice& c : choices) {
        if (c.answer == defaultAnswer) box.setDefaultButton(c.button);
    }
    const int pressed = box.exec();
    for (const Choice& c : choices) {
        if (pressed == c.button) return c.answer;
    }
    return flags & 0xF ? cx::IDCANCEL : cx::IDOK;
}

}  // namespace

int main(int argc, char** argv)
{
    // A save beyond the file size limit (ulimit -f) fails as on a full disk and is told; the
    // song stays open instead of the editor being ended with it.
    std::signal(SIGXFSZ, SIG_IGN);
    cx::KeepFreedMemory();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("CANTORIX");
    cx::SetMessageBoxHandler(ShowMessageBox);
    std::vector<std::string> arguments;
    const QStringList list = QApplication::arguments();
    for (qsizetype i = 1; i < list.size(); ++i) arguments.push_back(list[i].toStdString());

    int result = 1;
    {
        CEditorApp app;
        theApp = &app;
        if (app.InitInstance(arguments)) {
            result = QApplication::exec();
            if (app.ExitInstance() != 0) result = result ? result : 1;
        } else {
            app.ExitInstance();
            result = 1;
        }
    }
    cx::SetMessageBoxHandler({});
    return result;
}
