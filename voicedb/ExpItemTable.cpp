/*
 * Turns the record sections of an expression document into malloc-owned QPLExpItem rows and hands
 * them out. Fill builds m_info under m_lock. m_info is a single pointer to an array of rows that
 * ends in an all-zero item. TakeInfo passes that array to the caller, and TakeItem takes out one
 * category's row. FreeInfo and FreeItem free the results.
 */
#include "voicedb/ExpItemTable.h"

#include "voicedb/ExpInfoDocument.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct CategoryEntry {
    const char* name;
    int32_t category;
};

// Ends with an empty entry.
constexpr CategoryEntry kCategories[] = {
    {"Common", 1}, {"NOTEATTACK", 2}, {"NOTETRANSITION", 3}, {"NOTERELEASE", 4}, {"VIBRATO", 5}, {nullptr, 0},
};

constexpr int kEmpty = QPL_EMPTY;
constexpr int kNoMemory = QPL_NO_MEMORY;

// atoi's reading (leading blanks, a sign, digits, anything after ignored),
// clamped to the 32-bit range instead of overflowing.
int32_t ToNumber(const std::string& text)
{
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // from_chars does not accept a '+', so it is stripped here. A sign after it still gives 0,
        // as atoi does with "+-5".
        if (!s.empty() && s.front() == '-') return 0;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    (void)end;
    // Digits that overflow even a long long clamp by sign: "99999999999999999999" gives INT32_MAX.
    // A value like "3000000000" fits in a long long and is clamped below.
    if (ec == std::errc::result_out_of_range) return (!s.empty() && s.front() == '-') ? INT32_MIN : INT32_MAX;
    // Text with no leading number, such as "abc", gives 0.
    if (ec != std::errc()) return 0;
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Holds a CCritSect for a scope; releases it only when it was taken.
class SectionGuard {
public:
    // Unlock later runs only if this Lock returned non-zero.
    explicit SectionGuard(CCritSect& section) : m_section(section), m_held(section.Lock() != 0) {}
    ~SectionGuard()
    {
        if (m_held) m_section.Unlock();
    }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    CCritSect& m_section;
    bool m_held;
};

char* CopyText(const std::string& text)
{
    // The copy includes the terminator. A null result is treated by Fill as out of memory.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

CExpItemTable::CExpItemTable() = default;

CExpItemTable::~CExpItemTable()
{
    // The lock is held so that the release cannot overlap a Fill or TakeInfo on another thread.
    SectionGuard guard(m_lock);
    Release();
}

int32_t CExpItemTable::CategoryOf(const char* sectionName)
{
    if (sectionName == nullptr) return 0;
    for (const CategoryEntry* entry = kCategories; entry->name != nullptr; ++entry)
        if (std::strcmp(entry->name, sectionName) == 0) return entry->category;
    return 0;
}

const char* CExpItemTable::CategoryName(int32_t category)
{
    for (const CategoryEntry* entry = kCategories; entry->name != nullptr; ++entry)
        if (entry->category == category) return entry->name;
    return nullptr;
}

namespace {

void FreeItemContents(QPLExpItem& item)
{
    // Category 1 items are freed as key / value pairs through keyRecords; all other items are
    // freed as records.
    if (item.category == 1 && item.keyRecords != nullptr) {
        for (int32_t r = 0; r < item.recordCount; ++r) {
            std::free(item.keyRecords[r].key);
            std::free(item.keyRecords[r].value);
        }
    } else if (item.records != nullptr) {
        for (int32_t r = 0; r < item.recordCount; ++r) {
            QPLExpRecord& record = item.records[r];
            std::free(record.text1);
            std::free(record.file);
            std::free(record.caption);
            std::free(record.text4);
            std::free(record.text5);
        }
    }
    std::free(item.records);
    std::free(item.name);
}

} // namespace

void CExpItemTable::FreeItem(QPLExpItem* item)
{
    if (item == nullptr) return;
    FreeItemContents(*item);
    std::free(item);
}

void CExpItemTable::FreeInfo(QPLExpInfo info)
{
    if (info == nullptr) return;
    if (QPLExpItem* items = *info) {
        // Rows that got no section stay all zero, like the ending item.
        for (QPLExpItem* item = items; item->category != 0 || item->name != nullptr || item->records != nullptr; ++item)
            FreeItemContents(*item);
        std::free(items);
    }
    std::free(info);
}

int CExpItemTable::TakeItem(QPLExpInfo info, int32_t category, QPLExpItems* out, Allocator allocate)
{
    *out = nullptr;
    if (info == nullptr) return kEmpty;
    QPLExpItem* items = *info;
    size_t count = 0;
    size_t found = SIZE_MAX;
    if (items != nullptr) {
        for (QPLExpItem* item = items; item->category != 0 || item->name != nullptr || item->records != nullptr;
             ++item, ++count) {
            // Only the first row with the category is taken, and count ends as the number of rows.
            if (found == SIZE_MAX && item->category == category) found = count;
        }
    }
    // Every path from here on frees info. When the category is absent or the allocation fails,
    // everything is freed, including the found row.
    QPLExpItem* taken = found == SIZE_MAX ? nullptr : static_cast<QPLExpItem*>(allocate(sizeof(QPLExpItem)));
    if (taken == nullptr) {
        FreeInfo(info);
        return found == SIZE_MAX ? kEmpty : kNoMemory;
    }
    // The last item fills the gap, so the array stays ended by an all-zero item for FreeInfo.
    *taken = items[found];
    // For example, taking B from [A, B, C, end] leaves [A, C, end, end]. FreeInfo then frees A and
    // C, and the caller owns B.
    items[found] = items[count - 1];
    items[count - 1] = QPLExpItem{};
    FreeInfo(info);
    *out = taken;
    return 0;
}

void CExpItemTable::Release()
{
    FreeInfo(m_info);
    m_info = nullptr;
}

QPLExpInfo CExpItemTable::TakeInfo()
{
    SectionGuard guard(m_lock);
    QPLExpInfo info = m_info;
    // The caller now owns the array, and the table is empty until the next Fill.
    m_info = nullptr;
    return info;
}

int CExpItemTable::Fill(const CExpInfoDocument& document)
{
    SectionGuard guard(m_lock);
    Release();

    const int sectionCount = document.CountSections(ExpInfoSection::kRecords);
    // With no record sections, m_info stays null after the Release above.
    if (sectionCount == 0) return kEmpty;

    // n rows and the ending item, all zero.
    m_info = static_cast<QPLExpInfo>(std::calloc(1, sizeof(QPLExpItem*)));
    if (m_info == nullptr) return kNoMemory;
    *m_info = static_cast<QPLExpItem*>(std::calloc(static_cast<size_t>(sectionCount) + 1, sizeof(QPLExpItem)));
    if (*m_info == nullptr) {
        Release();
        return kNoMemory;
    }

    QPLExpItem* row = *m_info;
    // The loop runs until GetSection returns nullptr, which happens past the last section.
    for (int s = 0; const ExpInfoSection* section = document.GetSection(s); ++s) {
        if (!section->IsRecordSection()) continue;
        const int32_t category = CategoryOf(section->name.c_str());
        // Sections whose names have no category are skipped without advancing row. The filled rows
        // stay together, and the unused zero rows follow them as the end.
        if (category == 0) continue;

        row->category = category;
        row->name = CopyText(section->name);
        if (row->name == nullptr) {
            Release();
            return kNoMemory;
        }
        const size_t count = section->records.size();
        // A section with no records leaves records null and recordCount 0.
        if (count > 0) {
            row->records = static_cast<QPLExpRecord*>(std::calloc(count, sizeof(QPLExpRecord)));
            if (row->records == nullptr) {
                Release();
                return kNoMemory;
            }
        }
        for (size_t r = 0; r < count; ++r) {
            const ExpInfoRecord& from = *section->records[r];
            QPLExpRecord& to = row->records[r];
            // Counted as each record is complete, so a failure frees exactly what was copied.
            to.number = ToNumber(from.fields[1]);
            to.flag = ToNumber(from.fields[7]);
            to.text1 = CopyText(from.fields[2]);
            to.file = CopyText(from.fields[3]);
            to.caption = CopyText(from.fields[4]);
            to.text4 = CopyText(from.fields[5]);
            to.text5 = CopyText(from.fields[6]);
            row->recordCount = static_cast<int32_t>(r + 1);
            // Release frees the partly filled row as well, because its category is already
            // non-zero; the null texts are free's no-op.
            if (!to.text1 || !to.file || !to.caption || !to.text4 || !to.text5) {
                Release();
                return kNoMemory;
            }
        }
        ++row;
    }
    return 0;
}
