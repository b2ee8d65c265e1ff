// Fuzz target: an icon preset (".aic") read into every kind, written back and read again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/TypedFile.h"

namespace {

void Exercise(CIconObject& icon, CxTypedFile& file)
{
    // The icon reads the input's Parameter section, writes it into a fresh typed file and reads
    // that back, so the write and read paths check each other. The tail cut is length/2+1, which
    // is at least 1 even when the length is 0. The head cut, length/3, may be 0.
    icon.ConstructParameter(&file, "Parameter");
    CxTypedFile out;
    icon.DescribeParameter(&out, "Parameter");
    icon.ConstructParameter(&out, "Parameter");
    icon.TrimIconTail(icon.GetLength() / 2 + 1);
    icon.TrimIconHead(icon.GetLength() / 3);
}

// One preset file per process, rewritten for every input.
const std::string& PresetPath()
{
    // mkstemp creates the file; its descriptor is closed at once because the file is reopened with
    // fopen for every input.
    static const std::string path = [] {
        std::string p = "/tmp/fuzz-icon-XXXXXX";
        const int fd = ::mkstemp(p.data());
        if (fd >= 0) {
            ::close(fd);
        }
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CxTypedFile file;
    file.Load(data, size, 0);
    CIconNoteAttack attack(1, 1, 1);
    CIconVibrato vibrato(4, 4, 1);
    CIconDynamics mark(5, 1, 1);
    CIconDynamics cresc(5, 2, 1);
    CIconSinger singer;
    // Five kinds read the same typed file: note attack, vibrato, two dynamics articulations (1 and
    // 2) and singer.
    for (CIconObject* icon : {static_cast<CIconObject*>(&attack), static_cast<CIconObject*>(&vibrato),
                              static_cast<CIconObject*>(&mark), static_cast<CIconObject*>(&cresc),
                              static_cast<CIconObject*>(&singer)}) {
        Exercise(*icon, file);
    }
    // The raw bytes are also written to disk and loaded as a preset by three of the icons, through
    // the file loader rather than the in-memory one.
    if (FILE* f = std::fopen(PresetPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        cresc.LoadPreset(PresetPath().c_str());
        vibrato.LoadPreset(PresetPath().c_str());
        attack.LoadPreset(PresetPath().c_str());
    }
    CBreakPointList points;
    // The curve exports then run on whatever state the loads left behind.
    vibrato.ExportDepthBreakPoint(&points, 1000);
    std::vector<tagBreakPoint> out;
    cresc.NormalizeBreakPointArray(0, out, 64);
    return 0;
}
