// Fuzz target: a section text read in both modes, written in both forms and read back.
#include <cstddef>
#include <cstdint>

#include "seqlib/model/TypedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CxTypedFile f;
    f.Load(data, size, size && (data[0] & 1) ? CxTypedFile::kCommentMode : 0);
    CxTypedFile back;
    const std::string text = f.Format2();
    back.Load(text.data(), text.size(), 0);
    const std::string again = f.Format1();
    back.Load(again.data(), again.size(), 0);
    return 0;
}
