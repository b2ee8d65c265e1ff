// Another process using the voice database manager while a singer editor dialog is open: loads
// libQPL.so by the registry's "Path" and runs commands from its standard input, one a line,
// answering each with one line. Ends at the end of input.
//   rename <bank> <program> <name>  QPL_SetVirtualVoiceName             -> its result
//   lock <seconds>                  "under edit" := now + seconds (signed) -> ok | failed
//   unlock                          deletes "under edit"                  -> ok
#include <dlfcn.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"
#include "voicedb/common/RegistryRoutines.h"
#include "voicedb/common/ThreadControl.h"

int main()
{
    std::string path;
    cx::RegKey key;
    if (key.Open(cx::HKEY_LOCAL_MACHINE, kDBManagerKey) != 0 || key.QueryString("Path", path) != 0) {
        std::cout << "no path" << std::endl;
        return 1;
    }
    // Kept mapped to the end, so that the sanitizer still knows the code behind what the
    // manager holds when the process ends.
    ::dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    cx::DynamicLibrary library(path);
    auto init = library.Bind<int (*)()>("QPL_Init");
    auto rename = library.Bind<int (*)(int, int, const char*)>("QPL_SetVirtualVoiceName");
    if (init == nullptr || rename == nullptr) {
        std::cout << "no library" << std::endl;
        return 1;
    }
    std::cout << "ready " << init() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "rename") {
            int bank = 0, program = 0;
            std::string name;
            in >> bank >> program >> name;
            std::cout << rename(bank, program, name.c_str()) << std::endl;
        } else if (command == "lock") {
            int64_t offset = 0;
            in >> offset;
            const uint32_t value = static_cast<uint32_t>(cx::UnixTimeNow() + offset);
            const bool ok = RegWriteValue(kDBManagerKey, kUnderEditValue, &value, 4, cx::REG_DWORD) == 1;
            std::cout << (ok ? "ok" : "failed") << std::endl;
        } else if (command == "unlock") {
            RegDeleteValueName(kDBManagerKey, kUnderEditValue);
            std::cout << "ok" << std::endl;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
    }
    return 0;
}
