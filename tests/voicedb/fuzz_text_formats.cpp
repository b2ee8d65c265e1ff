// Both voice database text readers over arbitrary bytes: no crash, no overrun,
// and what a reader makes of its own writer's text is stable.
#include "voicedb/ExpInfoDocument.h"
#include "voicedb/ExpItemTable.h"
#include "voicedb/common/ParameterList.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so the sanitizer sees any read past the end.
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CParameterList list;
    list.Parse(text);
    const std::string listText = list.ToText();
    CParameterList listAgain(listText.c_str());
    if (listText != listAgain.ToText()) std::abort();

    CExpInfoDocument doc;
    doc.Parse(text);
    const std::string docText = doc.ToText();
    CExpInfoDocument docAgain(docText.c_str());
    if (docText != docAgain.ToText()) std::abort();

    CExpItemTable table;
    if (table.Fill(doc) == 0) CExpItemTable::FreeInfo(table.TakeInfo());
    return 0;
}
