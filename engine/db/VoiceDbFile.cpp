/*
 * Opens a voice database file, reads its fixed content once, and fetches the units and entries
 * that synthesis needs. Open either reuses a content that another open of the same file shared,
 * giving it a stream of its own, or runs ReadContent. ReadContent reads the header bytes, four
 * section records, six index lists and their keys, the version texts, the keyword header, the
 * phoneme dictionary and the timbre models. Fetches go through GetUnit, which finds an index entry
 * by style and key and reads its unit from the file or, after preloading, returns the unit kept in
 * memory. They then pick one or two entries and a weight.
 */
#include "engine/db/VoiceDbFile.h"

#include "engine/db/ChunkFactory.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace cx {

namespace {

constexpr uint32_t kTagDictionary = ChunkTag("PHDC");

// A u32-length text of which at most `keep` characters are kept; the rest is passed over.
// A length of 0xFFFFFFFF is refused.
bool ReadBoundedText(CChunkStream& s, size_t keep, std::string& text)
{
    uint32_t n = 0;
    if (!s.ReadU32(n) || n == 0xFFFFFFFF)
        return false;
    const size_t kept = std::min<size_t>(n, keep);
    text.resize(kept);
    if (s.ReadBytes(text.data(), kept) != kept)
        return false;
    // Skips the part that is not kept: a 300-byte text with keep 255 keeps 255 bytes and seeks 45
    // bytes past it.
    return s.Seek(s.Position() + int64_t(n - kept));
}

// The fields read from the header and the sections, between a file and its content (both name
// them alike).
template <class From, class To>
void CopyHeaderFields(const From& from, To& to)
{
    to.languageCode = from.languageCode;
    to.samplingRate = from.samplingRate;
    to.name = from.name;
    to.language = from.language;
    to.version = from.version;
    to.secondText = from.secondText;
    to.header = from.header;
    to.sections = from.sections;
}

}  // namespace

// ---- the file ----

CVoiceDbFile::CVoiceDbFile() : CChunkArray(ChunkTag("ARR "), 1, 0, 4)
{
    ResetKeywords();
}

CVoiceDbFile::~CVoiceDbFile() { Close(); }

void CVoiceDbFile::ResetKeywords()
{
    // The table is rebuilt so that it binds name, sampling rate and language to this object with
    // their defaults. The parser writes these fields directly.
    keywords_ = CKeywordTable{};
    keywords_.AddString("Name", &name, "Undefined");
    keywords_.AddFloat("SamplingRate", &samplingRate, 44100.0f);
    keywords_.AddString("Language", &language, "japanese");
    languageCode = 1;
}

void CVoiceDbFile::Close()
{
    // Units and entries may borrow the stream: they go before it.
    content_.reset();
    // Dropping the content ends this file's share of it. The shared content lives on while other
    // opens still hold it.
    sharedFrom_ = false;
    stream_.reset();
    name.clear();
    language.clear();
    version.clear();
    secondText.clear();
    sections = {};
    header = {};
    timbreFlags_.fill(0);
    preload_ = 0;
}

const CDbIndexList& CVoiceDbFile::IndexList(int i) const
{
    static const CDbIndexList kNone;
    // Without content, or for an index outside 0..5, an empty static list is returned.
    return content_ && i >= 0 && i < kListCount ? content_->lists[size_t(i)] : kNone;
}

// True when the stream position is no more than one byte past the section end: offset 100 and size
// 50 allow positions up to 151. A size so large that the sum would overflow is accepted, and a
// failed position query answers false.
bool CVoiceDbFile::WithinEnd(uint64_t offset, uint64_t size) const
{
    const int64_t position = stream_->Position();
    if (position < 0)
        return false;
    if (size > std::numeric_limits<uint64_t>::max() - offset - 1)
        return true;
    return uint64_t(position) <= offset + size + 1;
}

int CVoiceDbFile::Open(const std::filesystem::path& path, float rate, int32_t, int preload,
                       CChunkStream::Backing backing)
{
    Close();
    ResetKeywords();
    // All steps sit in one lambda so that every failure reaches the single Close below.
    const int ok = [&]() {
        preload_ = preload ? 1 : 0;
        FileIdentity identity;
        const bool known = FileIdentity::Of(path, identity);
        // A preloading open keeps units in its content, so it neither reuses a shared content nor
        // offers its own.
        if (known && !preload_) {
            if (std::shared_ptr<CVoiceDbContent> content = FindVoiceDbContent(identity)) {
                // Read before: a stream of this file's own on the same bytes.
                stream_ = content->image && backing == CChunkStream::Backing::kMapped
                              ? std::make_unique<CChunkStream>(content->image, 0)
                              : CChunkStream::OpenToRead(path, backing);
                if (!stream_)
                    return 0;
                UseContent(std::move(content));
                // A shared content read at another sampling rate fails this open, as a fresh read
                // would.
                return samplingRate == rate ? 1 : 0;
            }
        }
        stream_ = CChunkStream::OpenToRead(path, backing);
        if (!stream_ || !ReadContent(rate))
            return 0;
        // A mapped image supplies its own identity. Otherwise the identity taken from the path is
        // used, which stays default-constructed when Of failed.
        content_->identity = stream_->Image() ? stream_->Image()->Identity() : identity;
        // Only a content whose file could be identified is offered for sharing.
        if (!preload_ && (known || stream_->Image()))
            ShareVoiceDbContent(content_);
        return 1;
    }();
    if (!ok)
        Close();
    return ok;
}

int CVoiceDbFile::ReadContent(float rate)
{
    content_ = std::make_shared<CVoiceDbContent>();
    content_->image = stream_->Image();
    // The file starts with 8 header bytes, followed by four sections, each a u64 offset and a u64
    // size.
    if (stream_->ReadBytes(header.data(), header.size()) != header.size())
        return 0;
    for (CDbSection& s : sections)
        if (!stream_->ReadU64(s.offset) || !stream_->ReadU64(s.size) || s.offset > uint64_t(kMaxOffset))
            return 0;
    // The lists are parsed in file order, and their keys are read afterwards in one pass ordered
    // by offset.
    for (CDbIndexList& list : content_->lists)
        if (list.ReadEntries(*stream_) != kChunkOk)
            return 0;
    if (ReadIndexKeys(*stream_, content_->lists) != kChunkOk)
        return 0;
    if (!ReadSection0() || !ReadHeaderSection())
        return 0;
    // The rate check comes after the header section because that is where the sampling rate is
    // parsed.
    if (samplingRate != rate)
        return 0;
    if (!ReadDictionary() || !LoadTimbreDb())
        return 0;
    if (preload_ && !PreloadAll())
        return 0;
    BuildTimbreFlags();
    // Header fields are copied into the content only after every read has succeeded.
    CopyHeaderFields(*this, *content_);
    // Runs a stationary fetch with style "normal" and value 200 for every dictionary index and
    // discards the results. When not preloaded, any detached entries are freed at the end of each
    // iteration.
    for (int i = 0; i < content_->dictionary->Count(); ++i) {
        DbEntryPick unused;
        FetchStationary("normal", static_cast<uint32_t>(i), 200.0f, unused);
    }
    return 1;
}

void CVoiceDbFile::UseContent(std::shared_ptr<CVoiceDbContent> content)
{
    // The shared content is only read from. Its header fields are copied into this file and the
    // timbre flags are rebuilt from its models.
    content_ = std::move(content);
    sharedFrom_ = true;
    CopyHeaderFields(*content_, *this);
    BuildTimbreFlags();
}

int CVoiceDbFile::ReadSection0()
{
    const CDbSection& s = sections[0];
    if (!stream_->Seek(int64_t(s.offset)))
        return 0;
    // The version keeps at most kVersionChars characters and the second text at most
    // kSecondTextChars.
    if (!ReadBoundedText(*stream_, kVersionChars, version) || !ReadBoundedText(*stream_, kSecondTextChars, secondText))
        return 0;
    if (version.empty())
        version = "1.0.0";
    return WithinEnd(s.offset, s.size) ? 1 : 0;
}

int CVoiceDbFile::ReadHeaderSection()
{
    const CDbSection& s = sections[1];
    if (!stream_->Seek(int64_t(s.offset)))
        return 0;
    // A size past kMaxOffset is clamped so that the limit fits in an int64.
    const int64_t limit = s.size > uint64_t(kMaxOffset) ? kMaxOffset : int64_t(s.size);
    keywords_.Parse(*stream_, limit);
    if (keywords_.errorFlag)
        return 0;
    // Only english and japanese are recognised. Any other language is replaced by japanese with
    // code 1.
    if (language == "english") {
        languageCode = 0;
    } else if (language == "japanese") {
        languageCode = 1;
    } else {
        language = "japanese";
        languageCode = 1;
    }
    return WithinEnd(s.offset, s.size) ? 1 : 0;
}

int CVoiceDbFile::ReadDictionary()
{
    CDbSection& s = sections[2];
    // The dictionary chunk starts 16 bytes into its section and must carry the PHDC tag.
    if (!stream_->Seek(int64_t(s.offset) + 16))
        return 0;
    uint32_t tag = 0, size = 0;
    if (PeekChunkHeader(*stream_, tag, size) != kChunkOk || tag != kTagDictionary)
        return 0;
    auto dictionary = std::make_unique<CPhonemeDictionary>();
    if (dictionary->Read(*stream_) != kChunkOk || !WithinEnd(s.offset, s.size))
        return 0;
    content_->dictionary = std::move(dictionary);
    s.loaded = 1;
    return 1;
}

int CVoiceDbFile::LoadTimbreDb()
{
    CDbSection& s = sections[3];
    if (!stream_->Seek(int64_t(s.offset) + 16))
        return 0;
    auto timbre = std::make_unique<CTimbreDB>();
    if (timbre->ReadModels(*stream_) != kChunkOk || !WithinEnd(s.offset, s.size))
        return 0;
    // The timbre models are built for the phonemes whose 8-bit attribute is 0: those bytes are
    // taken from the stored dictionary records (the last byte of each 31-byte record).
    const CPhonemeDictionary& dictionary = *content_->dictionary;
    std::vector<uint8_t> attributes;
    const int n = dictionary.Count();
    // Example: the attribute byte of record 2 is read at records + 2 × kStoredBytes + 30.
    const int64_t records = dictionary.FileOffset() + 16;
    attributes.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        uint8_t b = 0xFF;
        // A failed seek or read fails the whole load instead of keeping the 0xFF.
        if (!stream_->Seek(records + int64_t(i) * int64_t(PhonemeRecord::kStoredBytes) + 30) || !stream_->ReadU8(b))
            return 0;
        attributes.push_back(b);
    }
    // A content that other opens share belongs to none of them.
    timbre->SetParent(preload_ ? this : nullptr);
    // The attribute bytes decide which phonemes get model slots. BuildModels then replaces those
    // slots with the real model indexes.
    timbre->AttachDictionary(&dictionary, attributes);
    if (timbre->BuildModels() != kChunkOk)
        return 0;
    // Picks never detach a model's items (so that the models can be shared): marked once here.
    for (int i = 0; i < timbre->ModelCount(); ++i)
        if (CTimbreModel* model = timbre->ModelAt(i))
            model->keep = 1;
    content_->timbre = std::move(timbre);
    s.loaded = 1;
    return 1;
}

std::unique_ptr<CDbUnitChunk> CVoiceDbFile::ReadUnit(uint64_t offset, uint64_t size)
{
    // Null for a missing stream, a stream without a file (as after preloading), an offset past
    // kMaxOffset, or a failed seek.
    if (!stream_ || !stream_->HasFile() || offset > uint64_t(kMaxOffset) || !stream_->Seek(int64_t(offset)))
        return nullptr;
    int rc = kChunkOk;
    // The factory builds the next chunk by its header. Only a unit chunk is accepted.
    std::unique_ptr<CChunk> chunk = ChunkFactory::ReadNext(*stream_, &rc);
    auto* unit = dynamic_cast<CDbUnitChunk*>(chunk.get());
    if (!unit || unit->Read(*stream_) != kChunkOk || !WithinEnd(offset, size))
        return nullptr;
    for (int i = 0; i < unit->Count(); ++i) {
        // Entries left in the file are read now; anything that is no entry spoils the unit.
        if (unit->ChildAt(i) && unit->ChildAt(i)->Tag() == kTagPlaceholder && !unit->LoadChildAt(i, *stream_))
            return nullptr;
        if (!unit->EntryAt(i))
            return nullptr;
    }
    // unit and chunk are the same object, so ownership moves from chunk to the returned pointer.
    chunk.release();
    return std::unique_ptr<CDbUnitChunk>(unit);
}

int CVoiceDbFile::PreloadAll()
{
    // Any entry that fails to read fails the whole open.
    for (CDbIndexList& list : content_->lists)
        for (CDbIndexStyle& style : list.styles)
            for (CDbIndexEntry& entry : style.entries) {
                entry.unit = ReadUnit(entry.offset, entry.size);
                if (!entry.unit)
                    return 0;
                entry.loaded = 1;
            }
    // The stream stays, without its file.
    stream_ = std::make_unique<CChunkStream>();
    return 1;
}

void CVoiceDbFile::BuildTimbreFlags()
{
    // One flag per phoneme up to kTimbreFlags, set to 1 when a timbre model is mapped for that
    // phoneme.
    for (int i = 0; i < kTimbreFlags; ++i)
        timbreFlags_[size_t(i)] = TimbreDb() && TimbreDb()->ModelForPhoneme(i) ? 1 : 0;
    timbreFlagCount_ = kTimbreFlags;
}

int CVoiceDbFile::HasTimbreData(int phoneme) const
{
    return phoneme >= 0 && phoneme < timbreFlagCount_ ? timbreFlags_[size_t(phoneme)] : 0;
}

// When preloaded, this returns the unit kept in the entry, read stays empty, and the unit lives
// with the content. Otherwise the unit is read fresh and owned by read, so the returned pointer is
// valid only while read lives. Null when the list index is outside 0..5, no stream or content
// exists, or the entry is missing.
CDbUnitChunk* CVoiceDbFile::GetUnit(int list, const char* style, uint32_t key, std::unique_ptr<CDbUnitChunk>& read)
{
    read.reset();
    if (!stream_ || !content_ || list < 0 || list >= kListCount)
        return nullptr;
    CDbIndexList& l = content_->lists[size_t(list)];
    if (preload_)
        return l.FindLoadedEntry(style, key);
    uint64_t offset = 0, size = 0;
    if (l.FindEntry(style, key, offset, size) != 0)
        return nullptr;
    read = ReadUnit(offset, size);
    return read.get();
}

CDbEntryChunk* CVoiceDbFile::Take(CDbUnitChunk* unit, int index, bool detach, std::unique_ptr<CDbEntryChunk>& owned)
{
    CDbEntryChunk* entry = unit->EntryAt(index);
    if (!entry)
        return nullptr;
    // Each taken entry is pointed at this file's current stream. After preloading, that is the
    // stream without a file.
    entry->dbStream = stream_.get();
    // A detached entry is owned by the pick, so it outlives the unit that the fetch drops when it
    // returns.
    if (detach) {
        unit->DetachChildAt(index).release();
        entry->SetParent(nullptr);
        owned.reset(entry);
    }
    return entry;
}

// Same bracketing as the timbre pick, but over the unit's entry keys in doubles: keys 100, 200,
// 300 with value 150 give j = 0, w = 0.5. Unlike the timbre pick, B is taken whenever a next entry
// exists, even at weight 0, and both weight and weight2 get w. Answers 0 even for an empty unit.
int CVoiceDbFile::PickBracketing(CDbUnitChunk* unit, float value, DbEntryPick& out, bool detach)
{
    out.Clear();
    if (!unit || unit->Count() == 0)
        return 0;
    const int n = unit->Count();
    auto key = [unit](int i) {
        float k = 0.0f;
        unit->GetEntryKey(i, k);
        return double(k);
    };
    const double v = value;
    int j = 0;
    double w = 0.0;
    // The 1e-8 slack lets a value that reaches a key within rounding count as reaching it.
    if (!(v <= key(0) + 1e-8)) {
        int i = n - 1;
        for (int k = 1; k < n; ++k)
            if (v <= key(k) + 1e-8) {
                i = k;
                break;
            }
        // A value past the last key ends on the last two entries with w above 1, which snaps to
        // the last entry alone.
        j = i > 0 ? i - 1 : 0;
        if (key(i) > key(j)) {
            w = (v - key(j)) / (key(i) - key(j));
            if (w >= 0.99999999) {
                w = 0.0;
                j = i;
            }
        }
    }
    out.a = Take(unit, j, detach, out.ownedA);
    if (j + 1 < n)
        out.b = Take(unit, j + 1, detach, out.ownedB);
    out.weight = out.weight2 = static_cast<float>(w);
    return 0;
}

int CVoiceDbFile::FetchStationary(const char* style, uint32_t key, float value, DbEntryPick& out)
{
    out.Clear();
    std::unique_ptr<CDbUnitChunk> read;
    CDbUnitChunk* unit = GetUnit(kListStationary, style, key, read);
    if (!unit)
        return 1;
    // Entries are detached only when the unit was read for this call. Preloaded units keep their
    // entries.
    return PickBracketing(unit, value, out, !preload_);
}

int CVoiceDbFile::FetchArticulation(int firstPhoneme, uint32_t secondKey, float value, DbEntryPick& out)
{
    out.Clear();
    const CPhonemeDictionary* dictionary = Dictionary();
    if (!dictionary || firstPhoneme < 0 || firstPhoneme >= dictionary->Count())
        return 1;
    std::unique_ptr<CDbUnitChunk> read;
    // The style is the name of the first phoneme, so articulation units are grouped by first
    // phoneme.
    CDbUnitChunk* unit = GetUnit(kListArticulation, dictionary->GetName(int8_t(firstPhoneme)), secondKey, read);
    if (!unit)
        return 1;
    if (auto* art = dynamic_cast<CArticulationUnit*>(unit); art && art->redirect != 0) {
        // The unit names another (phoneme, key) pair; a redirect is followed once.
        const uint32_t phoneme = art->redirectPhoneme;
        const uint32_t key = art->redirectKey;
        read.reset();
        // Above 127 the int8_t cast for GetName would turn negative, so such redirects are
        // refused.
        if (phoneme >= uint32_t(dictionary->Count()) || phoneme > 127)
            return 1;
        // The target's own redirect is not examined, so a redirect chain stops after one step.
        unit = GetUnit(kListArticulation, dictionary->GetName(int8_t(phoneme)), key, read);
        if (!unit)
            return 1;
    }
    return PickBracketing(unit, value, out, !preload_);
}

int CVoiceDbFile::FetchNoteAttack(const char* style, uint32_t key, float value, DbEntryPick& out)
{
    out.Clear();
    std::unique_ptr<CDbUnitChunk> read;
    CDbUnitChunk* unit = GetUnit(kListNoteAttack, style, key, read);
    return unit ? PickBracketing(unit, value, out, !preload_) : 1;
}

int CVoiceDbFile::FetchNoteRelease(const char* style, uint32_t key, float value, DbEntryPick& out)
{
    out.Clear();
    std::unique_ptr<CDbUnitChunk> read;
    CDbUnitChunk* unit = GetUnit(kListNoteRelease, style, key, read);
    return unit ? PickBracketing(unit, value, out, !preload_) : 1;
}

// Chooses the two entries whose key pairs best match the start and end, weighting the midpoint
// difference by 0.2 and the span difference by 0.8. Example: start 60 and end 64 (span 4, middle
// 62) against keys 60 and 65 cost |62.5 - 62| × 0.2 + |5 - 4| × 0.8 = 0.9. Ties keep the earlier
// entry.
int CVoiceDbFile::FetchNoteToNote(const char* style, uint32_t key, float start, float end, DbEntryPick& out)
{
    out.Clear();
    std::unique_ptr<CDbUnitChunk> read;
    CDbUnitChunk* unit = GetUnit(kListNoteToNote, style, key, read);
    if (!unit || unit->Count() == 0)
        return 1;
    const double span = double(end) - double(start);
    const double middle = double(start) + span * 0.5;
    double best = 1e30, second = 1e30;
    int bestIndex = -1, secondIndex = -1;
    for (int i = 0; i < unit->Count(); ++i) {
        const CDbEntryChunk* entry = unit->EntryAt(i);
        const auto* ntn = dynamic_cast<const CNoteToNoteEntry*>(entry);
        const double k1 = entry->key;
        // An entry that is not a note-to-note entry counts its second key as 0.
        const double k2 = ntn ? ntn->secondKey : 0.0;
        // |k1 + (k2 - k1) / 2 - middle| * 0.2 + |(k2 - k1) - span| * 0.8
        const double cost = std::fabs(k1 + (k2 - k1) * 0.5 - middle) * 0.2 + std::fabs((k2 - k1) - span) * 0.8;
        if (cost < best) {
            second = best;
            secondIndex = bestIndex;
            best = cost;
            bestIndex = i;
        } else if (cost < second) {
            second = cost;
            secondIndex = i;
        }
    }
    if (bestIndex < 0)
        return 1;
    // B's weight is best² / (best + second)²: costs 1 and 3 give 1 / 16 = 0.0625, so a far second
    // match gets little weight.
    double w = 0.0;
    // Two perfect matches would give 0/0: the best then takes all the weight.
    if (secondIndex >= 0 && best + second > 0.0)
        w = (best * best) / ((best + second) * (best + second));
    const bool detach = !preload_;
    // Detaching the best first would shift nothing: slots stay in place until the unit goes.
    out.a = Take(unit, bestIndex, detach, out.ownedA);
    if (w > 0.0)
        out.b = Take(unit, secondIndex, detach, out.ownedB);
    out.weight = out.weight2 = static_cast<float>(w);
    return 0;
}

// Picks the single entry holding a sample with the same key byte and the value closest after
// truncation. Value 5.7 against samples 5 and 4 gives 0 and 1, so the sample at 5 wins, and
// earlier samples win ties. The sample's index within its entry is returned as well; the answer is
// 1 when no sample matches.
int CVoiceDbFile::FetchVibrato(const char* style, uint32_t key, float value, uint8_t keyByte, DbEntryPick& out)
{
    out.Clear();
    std::unique_ptr<CDbUnitChunk> read;
    CDbUnitChunk* unit = GetUnit(kListVibrato, style, key, read);
    if (!unit)
        return 1;
    double best = 3.4028235e38;
    int bestEntry = -1, bestSample = -1;
    for (int i = 0; i < unit->Count(); ++i) {
        const auto* entry = dynamic_cast<const CVibratoEntry*>(unit->EntryAt(i));
        if (!entry)
            continue;
        for (int s = 0; s < entry->SampleCount(); ++s) {
            const CVibratoSample* sample = entry->SampleAt(s);
            if (!sample || sample->keyByte != keyByte)
                continue;
            // |trunc(value - sample value)|, in doubles so that no value can overflow an integer
            const double d = std::fabs(std::trunc(double(value) - double(sample->value)));
            if (d < best) {
                best = d;
                bestEntry = i;
                bestSample = s;
            }
        }
    }
    if (bestEntry < 0)
        return 1;
    out.a = Take(unit, bestEntry, !preload_, out.ownedA);
    out.sampleIndex = bestSample;
    return 0;
}

// model selects the array: 0 pitch, 1 dynamics, 2 opening. Answers 0 once a model exists, even
// when the pick found nothing.
int CVoiceDbFile::FetchTimbre(int phoneme, int model, float value, TimbrePick& out)
{
    out = TimbrePick{};
    if (!TimbreDb() || model < 0 || model > 2 || phoneme < 0 || phoneme > 255)
        return 1;
    CTimbreModel* m = TimbreDb()->ModelForPhoneme(phoneme);
    if (!m)
        return 1;
    // Marked at open; the models may be shared with files on other threads.
    m->PickFrames(model, value, out);
    return 0;
}

}  // namespace cx
