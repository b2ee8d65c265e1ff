// The sequence text block: the writer that turns one track (and, for the first, the master
// track's pre-measure and mixer) into its sections, and the reader that builds a track back.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <strings.h>

#include "editor/app/SequenceFileIO.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/model/CrossReferenceMap.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SequenceObject.h"
#include "seqlib/model/TypedFile.h"

namespace {

// Section names of the voice-control breakpoint lists, indexed by list number. Both the writer and
// the reader walk this table, so its order ties each list index to its section.
constexpr const char* kVoiceControlSections[CSequenceObject::kVoiceControlLists] = {
    "EpRSineBPList",   "EpRResidualBPList", "EpRESlopeBPList", "EpRESlopeDepthBPList", "Reso1FreqBPList",
    "Reso2FreqBPList", "Reso3FreqBPList",   "Reso4FreqBPList", "Reso1BWBPList",        "Reso2BWBPList",
    "Reso3BWBPList",   "Reso4BWBPList",     "Reso1AmpBPList",  "Reso2AmpBPList",       "Reso3AmpBPList",
    "Reso4AmpBPList",  "GenderFactorBPList", "PortamentoTimingBPList"};

struct MainList {
    const char* section;
    int id;
    bool onlyMarked;  // written only when a point with a non-negative mark exists
};
// The main breakpoint lists, each with its section name and list id. They are written and read in
// this order.
constexpr MainList kMainLists[] = {
    {"PitchBendBPList", CSequenceObject::kPitchBendList, false},
    {"PitchBendSensBPList", CSequenceObject::kPitchBendSensitivityList, true},
    {"VibTremDepthBPList", CSequenceObject::kTremoloDepthList, false},
    {"DynamicsBPList", CSequenceObject::kDynamicsList, true},
};

// The mark is the high half of the value word: bit 15 of the flags makes it negative.
bool Marked(const tagBreakPoint& p)
{
    // True when bit 15 is clear. For example, flags 0x0001 counts as marked and 0x8001 does not.
    return (p.flags & 0x8000) == 0;
}

// Formats one integer into a name of at most 31 characters, and snprintf cuts anything longer. For
// example, Name("ID#%04d", 7) gives "ID#0007".
std::string Name(const char* format, int n)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

int64_t Saturate(int64_t v)
{
    // Clamps to the int32 range. For example, 5000000000 becomes 2147483647 and -5000000000
    // becomes -2147483648.
    return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// One event kept by WriteEvents: its clock position, its event id and its status kind (note, icon
// or singer).
struct Listed {
    uint32_t clock;
    uint32_t id;
    uint32_t kind;
};

}  // namespace

// Reads optional leading spaces, one optional sign and decimal digits, stopping at the first other
// character. Empty or non-numeric text gives 0.
int32_t ParseInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The accumulator is capped at 2^32 so a long digit string cannot overflow int64. Saturate
        // then clamps the result, so "99999999999" gives 2147483647 and "-99999999999" gives
        // -2147483648.
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t{1} << 32);
    }
    return static_cast<int32_t>(Saturate(negative ? -v : v));
}

int32_t ParseDecOrHexLong(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // A leading "$" marks hexadecimal text. Anything else goes to ParseInteger.
    if (i < text.size() && text[i] == '$') {
        uint32_t v = 0;
        int digits = 0;
        // At most eight hex digits are taken, so the value fits 32 bits. "$FFFFFFFF" becomes -1
        // after the cast, "$" alone gives 0, and a ninth digit is ignored.
        for (++i; i < text.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            v = v << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return static_cast<int32_t>(v);
    }
    return ParseInteger(text);
}

// ---- writing ----

int CSequenceFileIO::WriteTrackText(CxTypedFile& text, CSequenceObject* track)
{
    return WriteTrackTextWithMaster(text, track, nullptr);
}

// Sections are written in a fixed order: Common, then Master and Mixer only when a master is
// given, then EventList with its ID and handle sections, then the breakpoint lists. A null track
// writes nothing but still returns 1.
int CSequenceFileIO::WriteTrackTextWithMaster(CxTypedFile& text, CSequenceObject* track, CMasterTrack* master)
{
    if (!track) {
        return 1;
    }
    WriteCommon(text, track);
    if (master) {
        WriteMasterAndMixer(text, master);
    }
    WriteEvents(text, track);
    WriteBreakPointLists(text, track);
    return 1;
}

std::string CSequenceFileIO::FormatTrackText(CSequenceObject* track, CMasterTrack* master)
{
    CxTypedFile text;
    WriteTrackTextWithMaster(text, track, master);
    // The result of the write is not checked, so a null track gives the text of an empty file.
    return text.Format2();
}

void CSequenceFileIO::WriteCommon(CxTypedFile& text, CSequenceObject* track)
{
    const uint32_t color = track->GetColor();
    char rgb[40];
    // Red is the low byte of the colour, green the next and blue the third. For example,
    // 0x00336699 is written as "153,102,51".
    std::snprintf(rgb, sizeof rgb, "%u,%u,%u", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    text.WriteAt("Common", "Version", kVersionText);
    text.WriteAt("Common", "Name", track->GetName());
    text.WriteAt("Common", "Color", rgb);
    text.WriteAt("Common", "DynamicsMode", std::to_string(track->GetDynamicsMode()));
    text.WriteAt("Common", "PlayMode", std::to_string(track->GetPlayMode()));
}

void CSequenceFileIO::WriteMasterAndMixer(CxTypedFile& text, CMasterTrack* master)
{
    // PreMeasure comes from the shared system settings, not from the master track.
    text.WriteAt("Master", "PreMeasure", std::to_string(System().preMeasure));
    text.WriteAt("Mixer", "MasterFeder", std::to_string(master->GetMasterAmplitude()));
    text.WriteAt("Mixer", "MasterPanpot", std::to_string(master->GetMasterPanpot()));
    text.WriteAt("Mixer", "MasterMute", std::to_string(master->GetMasterMute()));
    text.WriteAt("Mixer", "OutputMode", std::to_string(master->GetOutputMode()));
    // The count is clamped so the per-slot loop never passes an index below 0 or at or above
    // kTracks.
    const int tracks = std::clamp(master->GetTracks(), 0, CMasterTrack::kTracks);
    text.WriteAt("Mixer", "Tracks", std::to_string(tracks));
    for (int i = 0; i < tracks; ++i) {
        text.WriteAt("Mixer", Name("Feder%d", i), std::to_string(master->GetAmplitude(i)));
        text.WriteAt("Mixer", Name("Panpot%d", i), std::to_string(master->GetPanpot(i)));
        text.WriteAt("Mixer", Name("Mute%d", i), std::to_string(master->GetMute(i)));
        text.WriteAt("Mixer", Name("Solo%d", i), std::to_string(master->GetSolo(i)));
    }
}

void CSequenceFileIO::WriteEvents(CxTypedFile& text, CSequenceObject* track)
{
    // One walk collects what the three walks of the format visit, in stream order.
    std::vector<Listed> listed;
    // Clock of the last event visited, of any status. EOS is placed one clock after it when the
    // track length does not reach past it.
    uint32_t lastPosition = 0;
    CCsqEvent view;
    view.Attach(track);
    view.SeekToBegin();
    // The walk runs until GetNext returns kStatusAfterLast. Only notes, icons and singers are
    // kept, but every status still updates lastPosition.
    for (uint32_t status = view.GetNext(); status != kStatusAfterLast; status = view.GetNext()) {
        lastPosition = view.GetPosition();
        if (status == kEventNote || status == kEventIcon || status == kEventSinger) {
            listed.push_back({lastPosition, view.GetEventID(), status});
        }
    }
    text.AddSection("EventList");
    // Events at the same clock share one EventList entry whose value lists their ID sections,
    // comma separated. For example, events at 0, 0 and 480 write "0=ID#0000,ID#0001" and
    // "480=ID#0002". ID numbers follow the index in listed, so the second pass can rebuild each
    // name from i.
    for (size_t i = 0; i < listed.size();) {
        std::string names;
        size_t j = i;
        for (; j < listed.size() && listed[j].clock == listed[i].clock; ++j) {
            const std::string id = Name("ID#%04d", static_cast<int>(j));
            text.AddSection(id);
            names += (names.empty() ? "" : ",") + id;
        }
        text.WriteAt("EventList", std::to_string(listed[i].clock), names);
        i = j;
    }
    // For example, a length of 0 with the last event at 960 puts EOS at 961, while a length of
    // 1920 puts it at 1920.
    const uint32_t end = track->GetLength() > lastPosition ? track->GetLength() : lastPosition + 1;
    text.WriteAt("EventList", std::to_string(end), "EOS");

    // The event sections, giving every attached object its handle name in order.
    struct Handle {
        uint32_t handle;
        bool lyric;
    };
    std::vector<Handle> handles;
    // Hands out handle sections h#0000, h#0001 and so on in the order objects are met. It writes
    // the section name under the event's key and records the handle, so the last loop can fill the
    // section with the same index.
    auto give = [&](const std::string& section, const char* key, uint32_t handle, bool lyric) {
        const std::string name = Name("h#%04d", static_cast<int>(handles.size()));
        handles.push_back({handle, lyric});
        text.AddSection(name);
        text.WriteAt(section, key, name);
    };
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string section = Name("ID#%04d", static_cast<int>(i));
        const tagChartSeqEvent* r = track->QueryEventID(listed[i].id);
        // An id that no longer resolves leaves its ID section without keys. That section was
        // already added and listed in EventList.
        if (!r) {
            continue;
        }
        if (listed[i].kind == kEventNote) {
            const tagCsqEventAnote& n = r->note;
            text.WriteAt(section, "Type", "Anote");
            text.WriteAt(section, "Length", std::to_string(n.length));
            text.WriteAt(section, "Note#", std::to_string(n.noteNumber));
            text.WriteAt(section, "Dynamics", std::to_string(n.dynamics));
            if (n.noteHeadHandle) {
                give(section, "NoteHeadHandle", n.noteHeadHandle, false);
            }
            if (n.noteTailHandle) {
                give(section, "NoteTailHandle", n.noteTailHandle, false);
            }
            if (n.lyricHandle) {
                give(section, "LyricHandle", n.lyricHandle, true);
            }
            // VibratoDelay is written only alongside a vibrato handle.
            if (n.vibratoHandle) {
                give(section, "VibratoHandle", n.vibratoHandle, false);
                text.WriteAt(section, "VibratoDelay", std::to_string(n.vibratoDelay));
            }
        } else if (listed[i].kind == kEventIcon) {
            text.WriteAt(section, "Type", "Aicon");
            if (r->icon.iconHandle) {
                give(section, "IconHandle", r->icon.iconHandle, false);
                // The icon's Note# is the low 16 bits of its word, and it is written only when the
                // icon has a handle.
                text.WriteAt(section, "Note#", std::to_string(r->icon.word & 0xFFFF));
            }
        } else {
            text.WriteAt(section, "Type", "Singer");
            if (r->singer.iconHandle) {
                give(section, "IconHandle", r->singer.iconHandle, false);
            }
        }
    }
    // An object that cannot be found leaves its own section empty; the others are still filled.
    for (size_t i = 0; i < handles.size(); ++i) {
        const std::string section = Name("h#%04d", static_cast<int>(i));
        // Lyric handles are looked up among the track's lyric objects, and all other handles among
        // its icon objects.
        if (handles[i].lyric) {
            if (const CLyricObject* lyric = track->LookupLyricObject(handles[i].handle)) {
                lyric->DescribeParameter(text, section);
            }
        } else if (const CIconObject* icon = track->LookupIconObject(handles[i].handle)) {
            // IconID, IDS and Original are the keys LoadIconFromSection reads to find the icon
            // again: by id, by id string, or by original variation.
            text.WriteAt(section, "IconID", CIconObject::IconIDToText(icon->GetIconID()));
            text.WriteAt(section, "IDS", icon->GetIDString());
            text.WriteAt(section, "Original", std::to_string(icon->GetOriginalVariation()));
            icon->DescribeParameter(&text, section.c_str());
        }
    }
}

void CSequenceFileIO::WriteBreakPointLists(CxTypedFile& text, CSequenceObject* track)
{
    // Skips absent or empty lists, and, when onlyMarked is set, lists with no marked point. Only
    // marked points are written, each as a clock=value entry.
    auto write = [&](const char* section, const CBreakPointList* list, bool onlyMarked) {
        if (!list || list->empty()) {
            return;
        }
        if (onlyMarked && std::none_of(list->begin(), list->end(), Marked)) {
            return;
        }
        for (const tagBreakPoint& p : *list) {
            if (Marked(p)) {
                text.WriteAt(section, std::to_string(p.clock), std::to_string(p.value));
            }
        }
    };
    for (const MainList& m : kMainLists) {
        write(m.section, track->GetBreakPointList(m.id), m.onlyMarked);
    }
    for (int i = 0; i < CSequenceObject::kVoiceControlLists; ++i) {
        // Voice-control lists never use the marked-only test.
        write(kVoiceControlSections[i], track->GetVoiceControlBreakPointList(i), false);
    }
}

// ---- mixer slots ----

int CSequenceFileIO::InsertDefaultMixerSlot(CMasterTrack* master, int slot)
{
    // A null master or a slot outside 0..kTracks-1 returns 0 and leaves the master unchanged.
    if (!master || slot < 0 || slot >= CMasterTrack::kTracks) {
        return 0;
    }
    // Slots are shifted up from the top down, so each copy reads a slot not yet overwritten, and
    // the top slot's old values are dropped. For example, with slot 3 the top slot takes the one
    // below it, down to slot 4 taking slot 3, and then slot 3 is zeroed.
    for (int i = CMasterTrack::kTracks - 1; i > slot; --i) {
        master->SetAmplitude(i, master->GetAmplitude(i - 1));
        master->SetPanpot(i, master->GetPanpot(i - 1));
        master->SetMute(i, master->GetMute(i - 1));
        master->SetSolo(i, master->GetSolo(i - 1));
    }
    master->SetAmplitude(slot, 0);
    master->SetPanpot(slot, 0);
    master->SetMute(slot, 0);
    master->SetSolo(slot, 0);
    // The count grows by one but never beyond kTracks.
    master->SetTracks(std::min(master->GetTracks() + 1, CMasterTrack::kTracks));
    return 1;
}

int CSequenceFileIO::InsertMixerSlotFromText(const CxTypedFile& text, CMasterTrack* master, int sourceIndex, int slot)
{
    if (!InsertDefaultMixerSlot(master, slot)) {
        return 0;
    }
    // Reads the Mixer entries numbered sourceIndex, not slot, and a missing key reads as "0". For
    // example, sourceIndex 2 fills the new slot from Feder2, Panpot2, Mute2 and Solo2.
    auto value = [&](const char* format) { return ParseInteger(text.ReadAt("Mixer", Name(format, sourceIndex), "0")); };
    master->SetAmplitude(slot, value("Feder%d"));
    master->SetPanpot(slot, value("Panpot%d"));
    master->SetMute(slot, value("Mute%d"));
    master->SetSolo(slot, value("Solo%d"));
    return 1;
}

// ---- reading ----

int CSequenceFileIO::ReadTrackText(CxTypedFile& text, CSequenceObject* track)
{
    return ReadTrackTextWithMaster(text, track, nullptr);
}

int CSequenceFileIO::ReadTrackTextWithMaster(CxTypedFile& text, CSequenceObject* track, CMasterTrack* master)
{
    // A null track returns 0 before anything is read. ReadCommon's result is ignored.
    if (!track) {
        return 0;
    }
    ReadCommon(text, track);
    if (master) {
        ReadMaster(text, master);
        ReadMixer(text, master);
    }
    // A failed event list sets kWarnInvalidFile and returns before the breakpoint lists are read,
    // so those lists keep their earlier contents.
    if (!ReadEventList(text, track)) {
        m_warning |= kWarnInvalidFile;
        return 0;
    }
    ReadBreakPointLists(text, track);
    return 1;
}

int CSequenceFileIO::ReadCommon(CxTypedFile& text, CSequenceObject* track)
{
    CxEntryMap* common = text.GetEntryMap("Common");
    std::string version;
    if (!common || !common->Lookup("Version", version)) {
        return 0;
    }
    // The version is the run of digits at the end of the Version text. For example, "v301" gives
    // 301, and text with no trailing digits gives 0.
    size_t digits = version.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(version[digits - 1]))) {
        --digits;
    }
    m_version = ParseInteger(version.substr(digits));
    // Copied into the file object so later readers of the same text see the version.
    text.m_version = m_version;

    std::string name;
    if (common->Lookup("Name", name)) {
        track->SetName(name);
    } else {
        // The title of the file the text came from.
        const std::string& path = text.GetPathName();
        const size_t slash = path.find_last_of("/\\");
        const size_t dot = path.find_last_of('.');
        // The name between the last separator and the last dot is used. For example,
        // "/a/b/song.txt" gives "song", but "song.txt", with no separator, is used whole.
        track->SetName(slash != std::string::npos && dot != std::string::npos && slash < dot
                           ? path.substr(slash + 1, dot - slash - 1)
                           : path);
    }
    std::string color;
    if (common->Lookup("Color", color)) {
        uint32_t rgb[3] = {0, 0, 0};
        size_t from = 0;
        // Up to three comma-separated parts are read as red, green and blue, each kept to its low
        // byte, and missing parts stay 0. For example, "255,128" gives red 255, green 128 and blue
        // 0, stored as 0x0080FF.
        for (int i = 0; i < 3; ++i) {
            const size_t comma = color.find(',', from);
            rgb[i] = static_cast<uint32_t>(ParseInteger(color.substr(from, comma == std::string::npos ? std::string::npos : comma - from))) & 0xFF;
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        track->SetColor(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
    }
    track->SetDynamicsMode(ParseInteger(text.ReadAt("Common", "DynamicsMode", "0")));
    std::string play;
    // A missing PlayMode defaults to 1, whereas a missing DynamicsMode reads as 0.
    track->SetPlayMode(common->Lookup("PlayMode", play) ? ParseInteger(play) : 1);
    return 1;
}

void CSequenceFileIO::ReadMaster(CxTypedFile& text, CMasterTrack* master)
{
    tagSystemSettings& system = System();
    // The stored pre-measure is applied first to both the master and the system settings. A
    // missing section or key, or a value of -1, leaves it in force.
    master->SetPreMeasure(system.storedPreMeasure);
    system.preMeasure = system.storedPreMeasure;
    std::string value;
    CxEntryMap* section = text.GetEntryMap("Master");
    if (section && section->Lookup("PreMeasure", value)) {
        const int32_t measures = ParseInteger(value);
        if (measures != -1) {
            master->SetPreMeasure(measures);
            system.preMeasure = measures;
        }
    }
}

void CSequenceFileIO::ReadMixer(CxTypedFile& text, CMasterTrack* master)
{
    // Each lookup fetches the Mixer section anew, and a missing section or key parses the fallback
    // text instead.
    auto integer = [&](const std::string& key, const char* fallback) {
        std::string v;
        CxEntryMap* mixer = text.GetEntryMap("Mixer");
        return ParseInteger(mixer && mixer->Lookup(key, v) ? v : fallback);
    };
    master->SetMasterAmplitude(integer("MasterFeder", "0"));
    master->SetMasterPanpot(integer("MasterPanpot", "0"));
    master->SetMasterMute(integer("MasterMute", "0"));
    master->SetOutputMode(integer("OutputMode", "0"));
    // The count is the file's word: the master track has room for 16 entries, none for less
    // than nothing.
    const int tracks = std::clamp<int>(integer("Tracks", "1"), 0, CMasterTrack::kTracks);
    master->SetTracks(tracks);
    // Slots at or above the count are not touched.
    for (int i = 0; i < tracks; ++i) {
        master->SetAmplitude(i, integer(Name("Feder%d", i), "0"));
        master->SetPanpot(i, integer(Name("Panpot%d", i), "0"));
        master->SetMute(i, integer(Name("Mute%d", i), "0"));
        master->SetSolo(i, integer(Name("Solo%d", i), "0"));
    }
}

int CSequenceFileIO::ReadEventList(CxTypedFile& text, CSequenceObject* track)
{
    CxEntryMap* list = text.GetEntryMap("EventList");
    if (!list) {
        // A text with no EventList is accepted and returns 1, without opening the builder or
        // changing the track length.
        return 1;
    }
    CCsqBuilder builder;
    if (!builder.OpenBuffer(track)) {
        return 0;
    }
    // carried is the clock distance since the last event handed to the builder, so SetEvent
    // receives deltas, and previous is the last absolute position. For example, entries at 0, 480
    // and 960, where the 480 entry yields no event, give deltas 0 and 960.
    int64_t carried = 0;
    int64_t previous = 0;
    std::string key, value;
    int ok = 1;
    for (SectionPosition pos = list->GetStartPosition(); pos && ok;) {
        list->GetNextAssoc(pos, key, value);
        const int64_t position = ParseDecOrHexLong(key);
        // Positions run forwards from 0 and stay in the stream's clock range.
        if (position < previous || position > kMaxClock) {
            ok = 0;
            break;
        }
        carried += position - previous;
        previous = position;
        size_t from = 0;
        while (from <= value.size()) {
            const size_t comma = value.find(',', from);
            std::string name = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            // Each comma-separated name is cut to 15 characters and then trimmed of surrounding
            // spaces.
            name.resize(std::min<size_t>(name.size(), 15));
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) {
                name.erase(name.begin());
            }
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) {
                name.pop_back();
            }
            tagChartSeqEvent record{};
            // EOS and any name that yields no record add nothing and leave carried growing until
            // the next event.
            if (ParseEventSection(text, track, name, record) && record.header.kind != 0) {
                // A builder failure stops the whole read with 0. The buffer is still closed below.
                if (!builder.SetEvent(static_cast<uint32_t>(carried), &record)) {
                    ok = 0;
                    break;
                }
                carried = 0;
            }
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
    }
    builder.CloseBuffer();
    // Positions never decrease, so this is the largest position read, also when the read stopped
    // early.
    track->SetLength(static_cast<uint32_t>(previous));
    return ok;
}

int CSequenceFileIO::ParseEventSection(CxTypedFile& text, CSequenceObject* track, const std::string& name,
                                       tagChartSeqEvent& out)
{
    // Cleared first, so a return of 0, and EOS, leave a record of kind 0.
    out = {};
    if (name == "EOS") {
        return 1;
    }
    // The event's section is looked up once for all of its keys; values are copied, as the
    // icons read the text too.
    const CxEntryMap* section = text.GetEntryMap(name);
    auto read = [section](const char* key) {
        const std::string* value = section ? section->Find(key) : nullptr;
        return value ? *value : std::string();
    };
    const std::string type = read("Type");
    // Falls back only when the key is missing or empty. Other text is parsed, so "abc" gives 0,
    // not the fallback.
    auto number = [&](const char* key, int32_t fallback) {
        const std::string v = read(key);
        return v.empty() ? fallback : ParseDecOrHexLong(v);
    };
    if (type == "Aicon") {
        tagChartSeqEvent record = CCsqBuilder::CreateIconEvent();
        CIconObject* icon = LoadIconFromSection(text, read("IconHandle"));
        if (!icon) {
            return 0;
        }
        uint32_t handle = 0;
        // Only an icon whose status is kIconDynamics is attached here. Any other loaded icon is
        // deleted and the event dropped.
        if (icon->GetStatus() == kIconDynamics) {
            handle = track->AttachIconObject(icon);
        }
        if (!handle) {
            delete icon;
            return 0;
        }
        record.icon.iconHandle = handle;
        // Note# defaults to 60 and keeps its low 16 bits, the same half the writer took from word.
        record.icon.word = static_cast<uint32_t>(number("Note#", 60)) & 0xFFFF;
        out = record;
        return 1;
    }
    if (type == "Anote") {
        tagChartSeqEvent record = CCsqBuilder::CreateNoteEvent();
        tagCsqEventAnote& n = record.note;
        // Length is at least 1, so a missing, zero or negative length gives 1.
        n.length = static_cast<uint32_t>(std::max<int32_t>(number("Length", 1), 1));
        n.noteNumber = static_cast<uint16_t>(number("Note#", 0));
        n.dynamics = static_cast<uint16_t>(number("Dynamics", 0));
        n.noteHeadHandle = AttachSectionIcon(text, track, read("NoteHeadHandle"), 0);
        n.noteTailHandle = AttachSectionIcon(text, track, read("NoteTailHandle"), 0);
        n.vibratoHandle = AttachSectionIcon(text, track, read("VibratoHandle"), 0);
        const std::string lyricSection = read("LyricHandle");
        if (!lyricSection.empty()) {
            // The unique_ptr keeps the lyric until the track returns a nonzero handle. A failed
            // construct or attach deletes it and leaves lyricHandle 0.
            auto lyric = std::make_unique<CLyricObject>();
            if (lyric->ConstructParameter(text, lyricSection)) {
                n.lyricHandle = track->AttachLyricObject(lyric.get());
                if (n.lyricHandle) {
                    lyric.release();
                }
            }
        }
        n.vibratoDelay = number("VibratoDelay", 0) & 0xFFFF;
        out = record;
        return 1;
    }
    if (type == "Singer") {
        tagChartSeqEvent record = CCsqBuilder::CreateSingerEvent();
        const std::string handle = read("IconHandle");
        if (handle.empty()) {
            // A singer with no IconHandle gets the default singer, and if that fails the event is
            // dropped.
            if (!AttachDefaultSinger(track, record)) {
                return 0;
            }
            out = record;
            return 1;
        }
        // The singer icon is made from the section's Language and Program numbers, not from its
        // IconID.
        const int language = ParseInteger(text.ReadAt(handle, "Language", nullptr));
        const int program = ParseInteger(text.ReadAt(handle, "Program", nullptr));
        CIconObject* icon = CreateSingerIcon(language, program);
        const uint32_t attached = icon ? track->AttachIconObject(icon) : 0;
        // A singer that cannot be made or attached sets kWarnIconMissing and drops the event.
        if (!attached) {
            delete icon;
            m_warning |= kWarnIconMissing;
            return 0;
        }
        record.singer.iconHandle = attached;
        out = record;
        return 1;
    }
    // Any other Type, including one from a missing section, yields no event.
    return 0;
}

// Returns 0 for an empty name, a failed load or a refused attach, and a refused icon is deleted.
// The last parameter is unused.
uint32_t CSequenceFileIO::AttachSectionIcon(CxTypedFile& text, CSequenceObject* track, const std::string& handle, int)
{
    if (handle.empty()) {
        return 0;
    }
    CIconObject* icon = LoadIconFromSection(text, handle);
    if (!icon) {
        return 0;
    }
    const uint32_t attached = track->AttachIconObject(icon);
    if (!attached) {
        delete icon;
    }
    return attached;
}

CIconObject* CSequenceFileIO::LoadIconFromSection(CxTypedFile& text, const std::string& section)
{
    if (section.empty()) {
        return nullptr;
    }
    const std::string idText = text.ReadAt(section, "IconID", nullptr);
    if (idText.empty()) {
        return nullptr;
    }
    // The icon is found under the databases' lock and filled from the text outside it.
    uint32_t id = static_cast<uint32_t>(ParseDecOrHexLong(idText));
    const std::string ids = text.ReadAt(section, "IDS", nullptr);
    // Original is read only for user icons, as only the user-icon fallback uses it.
    const std::string original = CIconObject::IsUserIcon(id) ? text.ReadAt(section, "Original", nullptr) : std::string();
    CIconObject* loaded = [&]() -> CIconObject* {
        const std::unique_lock<std::mutex> hold = HoldDatabase();
        CArdelDBManager& db = Database();
        // First choice is the icon with the stored id, kept only if IDS is empty or matches its id
        // string, ignoring case.
        if (CIconObject* icon = db.CreateIconObject(id)) {
            if (ids.empty() || strcasecmp(ids.c_str(), icon->GetIDString().c_str()) == 0) {
                return icon;
            }
            delete icon;
        }
        const int status = CArdelDBManager::StatusFromID(id);
        const int articulation = CArdelDBManager::ArticulationFromID(id);
        // Second choice is a variation of the same status and articulation whose name matches IDS,
        // ignoring case. Only the first match is tried, and if it cannot be created the search
        // ends.
        if (!ids.empty()) {
            CCrossReferenceMap map;
            db.GetVariationReferenceMap(map, status, articulation);
            for (CCrossReferenceMap::Position p = map.GetHeadPosition(); p;) {
                uint32_t found = 0;
                std::string name;
                map.GetNext(p, &found, &name);
                if (strcasecmp(name.c_str(), ids.c_str()) == 0) {
                    if (CIconObject* icon = db.CreateIconObject(found)) {
                        return icon;
                    }
                    break;
                }
            }
        }
        // Last choice: a user icon is rebuilt from its original variation when that one exists
        // (kWarnUserIconReverted). Otherwise it, like any other icon, falls back to the default id
        // (kWarnIconReverted).
        if (CIconObject::IsUserIcon(id)) {
            id = CArdelDBManager::MakeIconID(status, articulation, ParseInteger(original));
            if (db.LookupIconOverview(id, nullptr)) {
                m_warning |= kWarnUserIconReverted;
            } else {
                id = db.ConvertToDefaultIconID(id);
                m_warning |= kWarnIconReverted;
            }
        } else {
            id = db.ConvertToDefaultIconID(id);
            m_warning |= kWarnIconReverted;
        }
        // An id of 0 creates nothing, and the load fails.
        if (id != 0) {
            if (CIconObject* icon = db.CreateIconObject(id)) {
                return icon;
            }
        }
        return nullptr;
    }();
    // A missing icon sets kWarnIconMissing. A found one is filled from the section after the lock
    // is released.
    if (!loaded) {
        m_warning |= kWarnIconMissing;
        return nullptr;
    }
    loaded->ConstructParameter(&text, section.c_str());
    return loaded;
}

void CSequenceFileIO::ReadBreakPointLists(CxTypedFile& text, CSequenceObject* track)
{
    auto read = [&](const char* section, CBreakPointList& list) {
        CxEntryMap* map = text.GetEntryMap(section);
        if (!map) {
            return;
        }
        std::string key, value;
        for (SectionPosition pos = map->GetStartPosition(); pos;) {
            map->GetNextAssoc(pos, key, value);
            const int32_t clock = ParseInteger(key);
            // Appends one point per entry: the clock is clamped to 0..kMaxClock, the value is cut
            // to its low 16 bits, and flags are 0, so every read point counts as marked. For
            // example, "-5=70000" gives clock 0 and value 4464.
            list.push_back({static_cast<uint32_t>(std::clamp<int64_t>(clock, 0, kMaxClock)),
                            static_cast<int16_t>(ParseInteger(value) & 0xFFFF), 0});
        }
    };
    for (const MainList& m : kMainLists) {
        // Main lists the track provides are cleared even when their section is missing.
        if (CBreakPointList* list = track->GetBreakPointList(m.id)) {
            list->clear();
            read(m.section, *list);
        }
    }
    for (int i = 0; i < CSequenceObject::kVoiceControlLists; ++i) {
        CBreakPointList points;
        read(kVoiceControlSections[i], points);
        // A voice-control list is replaced only when its section yields points, and it is created
        // on demand.
        if (points.empty()) {
            continue;
        }
        CBreakPointList* list = track->GetVoiceControlBreakPointList(i);
        if (!list) {
            list = track->CreateVoiceControlBreakPointList(i);
        }
        if (list) {
            *list = std::move(points);
        }
    }
}
