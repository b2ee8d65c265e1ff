// hwx_peer ROOT PREFIX COUNT: another process that registers COUNT words PREFIX0, PREFIX1, ...
// into the current user dictionary of the machine root ROOT. Exit status 0 when every word was
// registered.
#include <cstdlib>
#include <string>

#include "pronounce/user_dictionary/UserDictionaryManager.h"

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    ::setenv("CANTORIX_ROOT", argv[1], 1);
    CUserDictionaryManager manager;
    manager.Init();
    int failed = 0;
    for (int i = 0; i < std::atoi(argv[3]); ++i) {
        if (manager.RegisterWord(argv[2] + std::to_string(i), "@", false) != 0) ++failed;
    }
    manager.Close();
    return failed == 0 ? 0 : 1;
}
