#include "voicedb/common/ModuleBuildDate.h"

#include "platform/MachineRoot.h"

#include <ctime>
#include <filesystem>
#include <sys/stat.h>

const char* GetModuleBuildDate()
{
    static char s_date[32];
    s_date[0] = '\0';
    // The module that holds this function is the library it was compiled into.
    const std::filesystem::path file = cx::ModulePath(reinterpret_cast<const void*>(&GetModuleBuildDate));
    struct stat st {};
    struct tm local {};
    if (::stat(file.c_str(), &st) != 0 || ::localtime_r(&st.st_mtime, &local) == nullptr) {
        return s_date;
    }
    std::strftime(s_date, sizeof s_date, "%Y/%m/%d %H:%M:%S", &local);
    return s_date;
}
