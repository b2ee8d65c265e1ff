// cxdemoseq: converts a Standard MIDI File with lyrics (each track's singer chosen by its bank
// select and program change) into the editor's own sequence MIDI file.
//   cxdemoseq IN.mid OUT.mid
// The singers come from the voice database manager registered on this machine
// (tools/install-system.sh registers it and installs the synthetic singers).
#include <csignal>
#include <cstdio>
#include <string>

#include "seqlib/icons/ArdelDBManager.h"
#include "tools/cxdemoseq/DemoSong.h"

int main(int argc, char** argv)
{
    // A write beyond the file size limit (ulimit -f) fails as on a full disk and is told.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 3) {
        std::fprintf(stderr, "usage: cxdemoseq IN.mid OUT.mid\n");
        return 2;
    }
    if (!theQPL.OpenDatabase()) {
        std::fprintf(stderr, "cxdemoseq: the voice database manager cannot be opened\n");
        return 1;
    }
    std::string error;
    const int result = ConvertDemoSong(argv[1], argv[2], theQPL, error);
    theQPL.CloseDatabase();
    if (result) {
        std::fprintf(stderr, "cxdemoseq: %s\n", error.c_str());
    }
    return result;
}
