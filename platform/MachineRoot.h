// The machine root: the folder that stands for the machine-wide state (the registry store,
// installed voices). $CANTORIX_ROOT, else $XDG_DATA_HOME/cantorix, else ~/.local/share/cantorix.
// Any thread may call it; it only reads the environment and never fails (the folder may not exist).
#pragma once

#include <filesystem>

namespace cx {

std::filesystem::path MachineRoot();

// The environment variable's value; null when it is unset or empty.
const char* NonEmptyEnv(const char* name);

// The folder of the running program (where the system's libraries and data files lie).
std::filesystem::path ProgramFolder();

// The file of the loaded module (the program or a shared library) that holds the address,
// canonical: for the program, its own file however it was started (by a path, or by a bare name
// found through PATH); empty when no module holds the address.
std::filesystem::path ModulePath(const void* address);

}  // namespace cx
