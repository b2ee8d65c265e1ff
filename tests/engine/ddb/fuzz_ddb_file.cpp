// Feeds arbitrary bytes as a whole voice database file: open (with and without preloading),
// every fetch, and the tracks, regions and frames of what the fetches hand out.
#include "engine/db/VoiceDbFile.h"

#include "tests/engine/ddb/FuzzInputFile.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace cx;

namespace {

// For each non-null entry in the pick, reads track 0 and track 1 at region indices -1, 0 and 99.
// Each region that comes back is probed for frames at five times from 0 up to 1e9 seconds, plus
// frame index -2. Every frame read goes through the database's own stream.
void Exercise(CVoiceDbFile& db, DbEntryPick& pick)
{
    for (CDbEntryChunk* entry : {pick.a, pick.b}) {
        if (!entry)
            continue;
        for (int which = 0; which < 2; ++which)
            for (int r : {-1, 0, 99}) {
                // Only index 0 is read with a last argument of 1; the indices -1 and 99 are read
                // with 0.
                std::unique_ptr<CSmsRegion> region = entry->ReadTrackRegion(which, r, r == 0 ? 1 : 0);
                // Frames are read from the file behind the database's stream, so a region is only
                // probed when that stream exists and has a file.
                if (!region || !db.Stream() || !db.Stream()->HasFile())
                    continue;
                CSmsFrame* a = nullptr;
                CSmsFrame* b = nullptr;
                float w = 0;
                for (double t : {0.0, 0.004, 0.05, 1.0, 1e9})
                    region->GetFramesAt(*db.Stream(), t, &a, &b, &w, 1);
                region->GetFrame(*db.Stream(), -2, 1);
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const cxtest::FuzzInputFile input("ddb", data, size);
    if (!input.ok())
        return 0;
    const std::string path = input.Path();
    // The same bytes are opened twice, with preload 0 and then 1, so both open paths parse them; a
    // failed open just skips that round.
    for (int preload = 0; preload < 2; ++preload) {
        CVoiceDbFile db;
        if (!db.Open(path, 44100.0f, 0, preload))
            continue;
        const CPhonemeDictionary* dict = db.Dictionary();
        // Without a dictionary the count is 0, yet the timbre loop below still runs for p = -1 and
        // p = 0.
        const int phonemes = dict ? dict->Count() : 0;
        for (int list = 0; list < kListCount; ++list)
            for (const CDbIndexStyle& style : db.IndexList(list).styles)
                for (const CDbIndexEntry& e : style.entries) {
                    DbEntryPick pick;
                    const char* s = style.name.c_str();
                    // All four fetches for an entry write into the same pick, and Exercise then
                    // walks whatever it holds after the last one.
                    for (float v : {-1e30f, 0.0f, 150.0f, 1e30f}) {
                        switch (list) {
                        case kListArticulation:
                            // The articulation fetch takes a phoneme index, looked up from the
                            // style name in the dictionary, or -1 when there is no dictionary.
                            db.FetchArticulation(dict ? dict->IndexOfName(s) : -1, e.key, v, pick);
                            break;
                        case kListNoteAttack: db.FetchNoteAttack(s, e.key, v, pick); break;
                        case kListNoteToNote: db.FetchNoteToNote(s, e.key, v, -v, pick); break;
                        case kListNoteRelease: db.FetchNoteRelease(s, e.key, v, pick); break;
                        case kListStationary: db.FetchStationary(s, e.key, v, pick); break;
                        // Any list index not matched above goes to the vibrato fetch.
                        default: db.FetchVibrato(s, e.key, v, 4, pick); break;
                        }
                    }
                    Exercise(db, pick);
                }
        // Runs one past each end of the phoneme range and is capped at 300; with a count of 5, p
        // takes -1 through 5, seven values.
        for (int p = -1; p <= phonemes && p < 300; ++p)
            for (int m = 0; m < 3; ++m) {
                TimbrePick tp;
                db.FetchTimbre(p, m, 0.0f, tp);
                db.HasTimbreData(p);
            }
    }
    return 0;
}
