// Single-instance locks between processes: a program holds a NamedMutex of a fixed name while it
// runs, and other processes ask whether someone holds it. The editor's lock name lives here so
// that the editor and the libraries that look for a running editor share one spelling.
// Any thread may call.
#pragma once

#include <string_view>

namespace cx {

// The editor holds this lock (a NamedMutex) from its start to its end.
inline constexpr std::string_view kEditorInstanceName = "CANTORIX-Editor-{5b0c7f2e-3a41-4d8e-9c6a-2f17e8d4b913}";

// Whether another holder has the lock now. A lock that cannot even be opened counts as held:
// the caller then errs on the side of "already running".
bool IsSingleInstanceHeld(std::string_view name);

}  // namespace cx
