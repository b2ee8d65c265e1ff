/*
 * Reads the index lists of a voice database: styles of named entries, each with a file offset, a
 * size and a key taken from the unit it points at. It also keeps the process-wide table that lets
 * opens of the same file share one read content. ReadEntries parses a list, and then Read or
 * ReadIndexKeys fetch the keys by seeking into the units. The shared table holds weak pointers, so
 * it never keeps a content alive by itself.
 */
#include "engine/db/VoiceDbContent.h"

#include "engine/db/ChunkStream.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace cx {

namespace {

// Each entry takes at least 18 bytes of its list.
constexpr int64_t kEntryBytes = 18;

// A u16 length followed by that many bytes. A length beyond the bytes left is refused before
// anything is allocated.
bool ReadText16(CChunkStream& s, std::string& text)
{
    uint16_t n = 0;
    if (!s.ReadU16(n) || n > s.Left())
        return false;
    text.resize(n);
    return s.ReadBytes(text.data(), n) == n;
}

struct SharedContents {
    std::mutex lock;
    std::map<FileIdentity, std::weak_ptr<CVoiceDbContent>> byFile;
};

SharedContents& Shared()
{
    // Never destroyed: files closed by exit handlers may still look here.
    static auto* shared = new SharedContents;
    return *shared;
}

}  // namespace

int CDbIndexList::ReadEntries(CChunkStream& stream)
{
    styles.clear();
    uint16_t styleCount = 0;
    if (!stream.ReadU16(styleCount))
        return kChunkCorrupt;
    styles.reserve(styleCount);
    for (uint16_t s = 0; s < styleCount; ++s) {
        CDbIndexStyle style;
        uint16_t entryCount = 0;
        if (!ReadText16(stream, style.name) || !stream.ReadU16(entryCount))
            return kChunkCorrupt;
        // A count beyond the file is refused here.
        if (entryCount > stream.Left() / kEntryBytes)
            return kChunkCorrupt;
        // With 180 bytes left, at most 180 / 18 = 10 entries pass the count check, so this reserve
        // is bounded by what the file can hold.
        style.entries.reserve(entryCount);
        for (uint16_t e = 0; e < entryCount; ++e) {
            CDbIndexEntry entry;
            if (!ReadText16(stream, entry.name) || !stream.ReadU64(entry.offset) || !stream.ReadU64(entry.size))
                return kChunkCorrupt;
            // Offsets near the top of the int64 range are refused, so the later offset + 16 seeks
            // and int64 casts stay in range.
            if (entry.offset > uint64_t(kMaxOffset))
                return kChunkCorrupt;
            style.entries.push_back(std::move(entry));
        }
        styles.push_back(std::move(style));
    }
    return kChunkOk;
}

int CDbIndexList::Read(CChunkStream& stream)
{
    if (int rc = ReadEntries(stream); rc != kChunkOk)
        return rc;
    // Keys are read in list order, with a seek to each unit and back. ReadIndexKeys does the same
    // work in offset order.
    for (CDbIndexStyle& style : styles)
        for (CDbIndexEntry& entry : style.entries) {
            // The key is the unit chunk's first own field; read it and come back.
            const int64_t back = stream.Position();
            if (!stream.Seek(int64_t(entry.offset) + 16) || !stream.ReadU32(entry.key) || !stream.Seek(back))
                return kChunkCorrupt;
        }
    return kChunkOk;
}

int ReadIndexKeys(CChunkStream& stream, std::array<CDbIndexList, kListCount>& lists)
{
    std::vector<CDbIndexEntry*> entries;
    for (CDbIndexList& list : lists)
        for (CDbIndexStyle& style : list.styles)
            for (CDbIndexEntry& entry : style.entries)
                entries.push_back(&entry);
    // The stable sort keeps list order among entries with the same offset.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CDbIndexEntry* a, const CDbIndexEntry* b) { return a->offset < b->offset; });
    const int64_t back = stream.Position();
    for (CDbIndexEntry* entry : entries)
        if (!stream.Seek(int64_t(entry->offset) + 16) || !stream.ReadU32(entry->key))
            return kChunkCorrupt;
    return stream.Seek(back) ? kChunkOk : kChunkCorrupt;
}

// Only the first style with this name is searched. A key missing there answers null even when a
// later style has the same name.
const CDbIndexEntry* CDbIndexList::Find(const char* style, uint32_t key) const
{
    if (!style)
        return nullptr;
    for (const CDbIndexStyle& s : styles) {
        if (s.name != style)
            continue;
        for (const CDbIndexEntry& e : s.entries)
            if (e.key == key)
                return &e;
        return nullptr;
    }
    return nullptr;
}

CDbIndexEntry* CDbIndexList::Find(const char* style, uint32_t key)
{
    // Reuses the const search and gives write access to the same entry.
    return const_cast<CDbIndexEntry*>(std::as_const(*this).Find(style, key));
}

int CDbIndexList::FindEntry(const char* style, uint32_t key, uint64_t& offset, uint64_t& size) const
{
    const CDbIndexEntry* e = Find(style, key);
    if (!e)
        return 1;
    offset = e->offset;
    size = e->size;
    return 0;
}

CDbUnitChunk* CDbIndexList::FindLoadedEntry(const char* style, uint32_t key)
{
    CDbIndexEntry* e = Find(style, key);
    // Null unless the entry exists and was preloaded.
    return e && e->loaded ? e->unit.get() : nullptr;
}

std::shared_ptr<CVoiceDbContent> FindVoiceDbContent(const FileIdentity& identity)
{
    SharedContents& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    const auto it = shared.byFile.find(identity);
    // Null when no content was offered for this identity or its last user has released it.
    return it != shared.byFile.end() ? it->second.lock() : nullptr;
}

void ShareVoiceDbContent(const std::shared_ptr<CVoiceDbContent>& content)
{
    SharedContents& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    // Expired entries are dropped first. A live earlier offer for the same identity stays, and
    // this one is then ignored.
    std::erase_if(shared.byFile, [](const auto& item) { return item.second.expired(); });
    auto [it, added] = shared.byFile.try_emplace(content->identity, content);
    if (!added && it->second.expired())
        it->second = content;
}

}  // namespace cx
