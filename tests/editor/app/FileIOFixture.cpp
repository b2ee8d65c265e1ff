/*
 * Shared tools of the file-I/O tests: a byte-level writer of Standard MIDI File images, a fixture
 * that opens the icon database, registers a user attack and a user dynamics mark and builds a
 * sequence file object over it, a builder of a multi-track song full of lyrics, icons and curves,
 * and a text form of a whole sequence with a line-by-line comparison. Smf keeps each track as raw
 * event bytes and adds the header and end-of-track marks only in Bytes. SetUp sets database before
 * NewFileIO reads it, and TearDown releases in reverse.
 */
#include "FileIOFixture.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/TypedFile.h"
#include "support/LetterToSoundLibraries.h"

namespace fileiotest {

namespace {

// MIDI variable-length number: seven bits per byte, most significant group first, top bit set on
// all but the last. 200 = 1 × 128 + 72 puts 0x48 then 0x81 in the buffer, written reversed as 0x81
// 0x48.
void VarLen(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    while (v >>= 7) {
        bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    }
    while (n) {
        out.push_back(bytes[--n]);
    }
}

// Big-endian 32 bits, as chunk lengths need: 6 becomes 00 00 00 06.
void Be32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<uint8_t>(v >> s));
    }
}

}  // namespace

// Message and Meta append to the last track, so Track must come before the first event.
Smf& Smf::Track()
{
    m_tracks.emplace_back();
    return *this;
}

Smf& Smf::Message(uint32_t delta, uint8_t status, uint8_t data1, uint8_t data2)
{
    std::vector<uint8_t>& t = m_tracks.back();
    VarLen(t, delta);
    t.push_back(status);
    t.push_back(data1);
    // Program change (0xC0) and channel pressure (0xD0) take one data byte, so data2 is dropped;
    // the status byte is written every time.
    if ((status & 0xF0) != 0xC0 && (status & 0xF0) != 0xD0) {
        t.push_back(data2);
    }
    return *this;
}

Smf& Smf::Meta(uint32_t delta, uint8_t type, const std::string& data)
{
    std::vector<uint8_t>& t = m_tracks.back();
    VarLen(t, delta);
    t.push_back(0xFF);
    t.push_back(type);
    VarLen(t, static_cast<uint32_t>(data.size()));
    t.insert(t.end(), data.begin(), data.end());
    return *this;
}

Smf& Smf::Tempo(uint32_t delta, uint32_t tempo)
{
    // Three big-endian bytes of microseconds per quarter: 500000 is 0x07A120, written 07 A1 20;
    // bits above 24 are dropped.
    const char data[3] = {static_cast<char>(tempo >> 16), static_cast<char>(tempo >> 8), static_cast<char>(tempo)};
    return Meta(delta, 0x51, std::string(data, 3));
}

Smf& Smf::Note(uint32_t delta, uint32_t length, uint8_t key, uint8_t velocity, uint8_t channel)
{
    Message(delta, static_cast<uint8_t>(0x90 | channel), key, velocity);
    // The off follows the on by length ticks, so the next event's delta counts from the note's
    // end.
    return Message(length, static_cast<uint8_t>(0x80 | channel), key, 0);
}

std::vector<uint8_t> Smf::Bytes() const
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(m_format)};
    out.push_back(static_cast<uint8_t>(m_tracks.size() >> 8));
    out.push_back(static_cast<uint8_t>(m_tracks.size()));
    out.push_back(static_cast<uint8_t>(m_division >> 8));
    out.push_back(static_cast<uint8_t>(m_division));
    for (const std::vector<uint8_t>& t : m_tracks) {
        // A copy, so the end-of-track event (delta 0, FF 2F 00) goes only into the output, is
        // counted in the chunk length, and Bytes can be called again.
        std::vector<uint8_t> body = t;
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        Be32(out, static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

tagMidiStreamSettings SaveOptions()
{
    tagMidiStreamSettings options;
    options.format = 1;
    return options;
}

void FileIOTest::SetUp()
{
    icontest::DBFixture::SetUp();
    // Plain files are opened with their lyrics converted, as the editor converts them.
    ASSERT_TRUE(cxtest::KeepLetterToSoundLoaded());
    database = Open();
    io = NewFileIO();
    // A user attack and a user dynamics mark, made from the presets.
    auto* attack = static_cast<CIconNoteAttack*>(database->CreateIconObject(CArdelDBManager::MakeIconID(1, 1, 1)));
    ASSERT_NE(attack, nullptr);
    attack->SetIDString("my attack");
    attack->SetDuration(5);
    userAttack = database->RegisterIconObject(attack);
    ASSERT_NE(userAttack, 0u);
    auto* dynamics = new CIconDynamics(5, 1, 1);
    dynamics->SetIDString("my mark");
    dynamics->SetOriginalVariation(2);
    dynamics->SetLength(960);
    userDynamics = database->RegisterIconObject(dynamics);
    ASSERT_NE(userDynamics, 0u);
}

void FileIOTest::TearDown()
{
    // Reverse order of SetUp: the file object, built over the database, goes first.
    io.reset();
    database.reset();
    icontest::DBFixture::TearDown();
}

std::unique_ptr<CSequenceFileIO> FileIOTest::NewFileIO()
{
    // Takes raw pointers to the fixture's database and system settings, so database must be set
    // before this is called.
    tagSequenceFileEnvironment environment;
    environment.database = database.get();
    environment.system = &system;
    return std::make_unique<CSequenceFileIO>(environment);
}

std::unique_ptr<CSequence> FileIOTest::RichSong(const SongOptions& options)
{
    auto sequence = std::make_unique<CSequence>();
    sequence->Create(nullptr);
    CMasterTrack* master = sequence->GetMasterTrack();
    // Tempo 500000 at clock 0 and 400000 at 7680, four 1920-tick measures later; the signature
    // words hold 4 or 3 in the low byte and 2 in the next.
    tagMasterEventEntry entry{0, kMasterTempo, 0, 500000, 500000};
    master->AddEvent(&entry);
    entry = {0, kMasterTimeSignature, 0, 4 | 2 << 8, 0};
    master->AddEvent(&entry);
    entry = {7680, kMasterTempo, 0, 400000, 500000};
    master->AddEvent(&entry);
    entry = {1920, kMasterTimeSignature, 0, 3 | 2 << 8, 0};
    master->AddEvent(&entry);
    master->SetPreMeasure(4);
    master->SetMasterAmplitude(-30);
    master->SetMasterPanpot(12);
    master->SetMasterMute(1);
    master->SetOutputMode(2);
    master->SetTracks(options.tracks);
    // Per-track mixer values vary with the index: amplitude −10 per track, panpot from −8, mute on
    // 0, 3, 6 … and solo on 0, 5, 10 …
    for (int i = 0; i < options.tracks; ++i) {
        master->SetAmplitude(i, -10 * i);
        master->SetPanpot(i, i - 8);
        master->SetMute(i, i % 3 == 0);
        master->SetSolo(i, i % 5 == 0);
    }
    const char* japanese[] = {"さ", "く", "ら", "あ"};
    const char* english[] = {"love", "me", "tender", "sky"};
    for (int t = 0; t < options.tracks; ++t) {
        CSequenceObject* track = CSequence::CreateObject();
        // Even tracks take Japanese lyrics (language 0), odd ones English; play mode is 1 for
        // tracks 0–3, 0 for 4–7, −1 after.
        const int language = t % 2;
        track->SetName(language ? "Voice " + std::to_string(t) : "うた " + std::to_string(t));
        track->SetColor(static_cast<uint32_t>(0x102030 + t));
        track->SetDynamicsMode(t % 2);
        track->SetPlayMode(t < 4 ? 1 : (t < 8 ? 0 : -1));
        track->SetInitialLanguage(language);
        CCsqBuilder builder;
        builder.OpenBuffer(track);
        // If the database cannot create the id, nothing is attached and the handle is 0.
        auto attach = [&](uint32_t id) {
            CIconObject* icon = database->CreateIconObject(id);
            return icon ? track->AttachIconObject(icon) : 0u;
        };
        auto singer = [&](uint32_t delta, int lang, int program) {
            tagChartSeqEvent r = CCsqBuilder::CreateSingerEvent();
            r.singer.iconHandle = attach(CArdelDBManager::MakeSingerIconID(lang, program));
            builder.SetEvent(delta, &r);
        };
        singer(0, language, 0);
        uint32_t clock = 0, previous = 0;
        for (int n = 0; n < options.notesPerTrack; ++n) {
            // Notes sit at 7680, after the four pre-measures, every 480 ticks with length 400,
            // leaving 80-tick gaps; previous is the clock of the last event written, so clock −
            // previous is the delta.
            clock = 7680 + static_cast<uint32_t>(n) * 480;
            // With 12 notes this fires at n = 6, clock 10560: the singer change comes 480 ticks
            // after note 5, the two icons and note 6 at delta 0; 6 % 4 is 2, so the preset mark is
            // used.
            if (options.richIcons && n == options.notesPerTrack / 2) {
                // A singer change and a dynamics mark between the notes.
                singer(clock - previous, language, language ? 5 : 0);
                previous = clock;
                tagChartSeqEvent d = CCsqBuilder::CreateIconEvent();
                d.icon.iconHandle = attach(n % 4 ? CArdelDBManager::MakeIconID(5, 1, 2) : userDynamics);
                d.icon.word = 64;
                builder.SetEvent(0, &d);
                tagChartSeqEvent c = CCsqBuilder::CreateIconEvent();
                c.icon.iconHandle = attach(CArdelDBManager::MakeIconID(5, 2, 1));
                c.icon.word = 70;
                builder.SetEvent(0, &c);
            }
            tagChartSeqEvent r = CCsqBuilder::CreateNoteEvent();
            r.note.length = 400;
            r.note.noteNumber = static_cast<uint16_t>(60 + (n % 12));
            r.note.dynamics = static_cast<uint16_t>(64 + n % 40);
            auto lyric = std::make_unique<CLyricObject>();
            const char* text = language ? english[n % 4] : japanese[n % 4];
            CLyricElement* e = lyric->AddNewElement();
            e->SetLyricString(text);
            std::string phonemes;
            CLyricObject::LyricToPhoneme(phonemes, text, language);
            // Notes 1, 6, 11 get hand-edited phonemes with an edit mark and consonant advancement;
            // notes 2, 5, 8, 11 are split into two elements at half rate each, so note 11 gets
            // both.
            e->SetPhonemeString(n % 5 == 1 ? (language ? "l V v" : "s a") : phonemes, language);
            if (n % 5 == 1) {
                e->SetPhonemeEditMark(1);
                e->SetConsonantAdvancement(0, 12);
            }
            e->SetDeltaRate(n % 3 == 2 ? 0.5f : 1.0f);
            if (n % 3 == 2) {
                CLyricElement* second = lyric->AddNewElement();
                second->SetLyricString(language ? "la" : "ら");
                second->SetPhonemeString(language ? "l A" : "4 a", language);
                second->SetDeltaRate(0.5f);
            }
            // release hands the lyric to the track call; the unique_ptr no longer deletes it.
            r.note.lyricHandle = track->AttachLyricObject(lyric.release());
            if (options.richIcons) {
                if (n % 2 == 0) {
                    // Attacks go on even notes, the user attack on 0, 4, 8; vibratos on every
                    // third note with a 120-tick delay.
                    r.note.noteHeadHandle = attach(n % 4 ? CArdelDBManager::MakeIconID(1, 1, 1) : userAttack);
                }
                if (n % 3 == 0) {
                    r.note.vibratoHandle = attach(CArdelDBManager::MakeIconID(4, 4, 1));
                    r.note.vibratoDelay = 120;
                }
            }
            builder.SetEvent(clock - previous, &r);
            previous = clock;
        }
        builder.CloseBuffer();
        // Every curve.
        for (int id = 19; id <= 22; ++id) {
            CBreakPointList* list = track->GetBreakPointList(id);
            for (int p = 0; p < 6; ++p) {
                // Six points 240 ticks apart from 7680; curve 21 runs from −1200 to 1300, the
                // others from t up by 10.
                list->push_back({static_cast<uint32_t>(7680 + p * 240), static_cast<int16_t>(id == 21 ? p * 500 - 1200 : p * 10 + t), 0});
            }
        }
        for (int i = 0; i < CSequenceObject::kVoiceControlLists; ++i) {
            CBreakPointList* list = track->CreateVoiceControlBreakPointList(i);
            list->push_back({static_cast<uint32_t>(7680 + i), static_cast<int16_t>(i * 3 + t), 0});
            list->push_back({static_cast<uint32_t>(9600 + i), static_cast<int16_t>(64 - i), 0});
        }
        sequence->AddObject(track);
    }
    return sequence;
}

std::string FileIOTest::Describe(CSequence* sequence)
{
    std::ostringstream out;
    CMasterTrack* master = sequence->GetMasterTrack();
    std::vector<tagTempoMap> tempos;
    master->GetTempoMap(tempos);
    for (const tagTempoMap& t : tempos) {
        out << "tempo " << t.startClock << ' ' << t.tempo << '\n';
    }
    std::vector<tagTimeSignatureMap> signatures;
    master->GetTimeSignatureMap(signatures);
    for (const tagTimeSignatureMap& s : signatures) {
        // Converted to int so character-sized fields print as digits.
        out << "signature " << s.measure << ' ' << int{s.timeSignature.numerator} << '/' << int{s.timeSignature.denominator}
            << '\n';
    }
    out << "pre-measure " << master->GetPreMeasure() << '\n';
    int index = 0;
    TrackPosition pos = sequence->GetHeadObjectPosition();
    // The loop ends when pos is null; only track 0 is formatted with the master track, so its data
    // appear once.
    while (CSequenceObject* track = pos ? sequence->GetNextObject(pos) : nullptr) {
        out << "---- track " << index << " language " << track->GetInitialLanguage() << '\n'
            << io->FormatTrackText(track, index == 0 ? master : nullptr);
        ++index;
    }
    return out.str();
}

std::string FileIOTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string FileIOTest::WriteFile(const std::string& name, const std::string& text)
{
    return Write(name, text);
}

std::vector<uint8_t> FileIOTest::ReadBytes(const std::string& path)
{
    // Binary mode keeps line endings as stored; a file that cannot be opened gives an empty
    // vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream x(a), y(b);
    std::string l, r;
    for (int line = 1;; ++line) {
        const bool more1 = static_cast<bool>(std::getline(x, l));
        const bool more2 = static_cast<bool>(std::getline(y, r));
        if (!more1 && !more2) {
            return "";
        }
        if (!more1 || !more2 || l != r) {
            return "line " + std::to_string(line) + ": '" + (more1 ? l : "<end>") + "' / '" + (more2 ? r : "<end>") + "'";
        }
    }
}

}  // namespace fileiotest
