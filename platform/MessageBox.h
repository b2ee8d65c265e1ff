// Message boxes and beeps: libraries report to the user through MessageBox with their own text,
// caption and buttons. The program installs a handler that shows the box (the editor: a Qt
// dialog); without one the text goes to standard error and the default button is the answer.
// Tests install a handler that records the text and answers as they choose. MessageBeep goes
// to its own handler, or nowhere. Any thread may call; handlers run on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cx {

// Buttons (low 4 bits of the flags).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
// Icons.
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
// Modality (accepted, not acted on).
inline constexpr uint32_t MB_APPLMODAL = 0x0000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Beep kinds.
inline constexpr uint32_t MB_BEEP_SIMPLE = 0xFFFFFFFF;

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, uint32_t flags)>;
using MessageBeepHandler = std::function<void(uint32_t type)>;

int MessageBox(std::string_view text, std::string_view caption, uint32_t flags);
void MessageBeep(uint32_t type = MB_OK);

// The answer of the default button of the buttons that flags name (MB_DEFBUTTON2 on MB_YESNO
// is IDNO).
int DefaultButton(uint32_t flags);

// Install a handler (an empty one restores the default); returns the one that was installed.
// The handlers are process-wide: a library's boxes reach the program's handler. A library that
// installs one of its own must not be unloaded while it stays installed.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
MessageBeepHandler SetMessageBeepHandler(MessageBeepHandler handler);
bool HasMessageBoxHandler();

}  // namespace cx
