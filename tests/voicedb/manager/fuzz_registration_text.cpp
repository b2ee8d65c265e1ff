// The backup's registration text reader over arbitrary bytes: never fails other than with -3, and
// what it read writes back as text that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "voicedb/Registrations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<vdb::RegistrationEntry> entries;
    const int rc = vdb::ParseRegistrationText(text, entries);
    if (rc != 0 && rc != -3) std::abort();
    if (rc != 0) return 0;
    std::string written;
    for (const auto& entry : entries) {
        if (entry.values.empty()) return 0;  // a voice line cut off at the end of the text
        vdb::AppendRegistrationLine(written, entry.voiceID, entry.values);
    }
    std::vector<vdb::RegistrationEntry> again;
    if (vdb::ParseRegistrationText(written, again) != 0 || again.size() != entries.size()) std::abort();
    for (size_t i = 0; i < again.size(); ++i) {
        if (again[i].voiceID != entries[i].voiceID || again[i].values.size() != entries[i].values.size()) std::abort();
        for (size_t v = 0; v < again[i].values.size(); ++v) {
            if (again[i].values[v].name != entries[i].values[v].name ||
                again[i].values[v].data != entries[i].values[v].data) {
                std::abort();
            }
        }
    }
    return 0;
}
