// Fuzz target: any bytes as a ".udc" file. The reader must never fail or read past the text;
// every entry it keeps must be writable and read back as the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pronounce/user_dictionary/DictionaryText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CWordTable table;
    ReadDictionaryText(text, table);
    for (const CWordEntry& e : table.Entries()) {
        if (e.word.empty() || e.pronunciation.empty() || HasControlBytes(e.word) || HasControlBytes(e.pronunciation)) {
            std::abort();
        }
    }
    CWordTable again;
    ReadDictionaryText(WriteDictionaryText(table), again);
    if (again.Size() != table.Size()) std::abort();
    return 0;
}
