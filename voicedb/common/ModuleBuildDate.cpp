#include "voicedb/common/ModuleBuildDate.h"

#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>

const char* GetModuleBuildDate()
{
    static char s_date[32];
    s_date[0] = '\0';
    // The module that holds this function is the library it was compiled into.
    Dl_info info {};
    if (::dladdr(reinterpret_cast<const void*>(&GetModuleBuildDate), &info) == 0 || info.dli_fname == nullptr) {
        return s_date;
    }
    const char* file = info.dli_fname;
    if (*file == '\0') {
        file = "/proc/self/exe";  // the main program reports no name of its own
    }
    struct stat st {};
    struct tm local {};
    if (::stat(file, &st) != 0 || ::localtime_r(&st.st_mtime, &local) == nullptr) {
        return s_date;
    }
    std::strftime(s_date, sizeof s_date, "%Y/%m/%d %H:%M:%S", &local);
    return s_date;
}
