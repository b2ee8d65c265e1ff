/*
 * Gives the suite a private machine root and sings songs on demand, keeping each result in a
 * process-wide map so later tests reuse it. SetUpTestSuite makes a temporary folder, points
 * CANTORIX_ROOT and the XDG folders into it, turns any message box into a test failure and
 * installs the synthetic singers. TearDownTestSuite reverses this: it drops the kept songs, closes
 * the database, restores the handler and removes the folder. SongTrack renders a MIDI song in this
 * process and Score runs cxsing on a written score file; Demo, Phrase and Shipped build on these
 * two.
 */
#include "tests/sound/SoundFixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/ResultCodes.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "support/DatabaseManagerSetup.h"
#include "support/RunProgram.h"
#include "tools/cxrender/SongRenderer.h"
#include "tools/cxsing/Score.h"

namespace cxtest::sound {

namespace fs = std::filesystem;

namespace {

fs::path root;
// Each Sung is owned through a pointer, so its address stays put as the map grows and the
// references handed to tests stay valid until TearDownTestSuite clears the map.
std::map<std::string, std::unique_ptr<Sung>> sung;  // by song, track and rate, or score name
cx::MessageBoxHandler previousHandler;

std::string Key(const fs::path& song, size_t track, uint32_t rate)
{
    return song.string() + "#" + std::to_string(track) + "@" + std::to_string(rate);
}

}  // namespace

void Sound::SetUpTestSuite()
{
    std::string pattern = (fs::temp_directory_path() / "cxsound-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the folder it made.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    ::setenv("CANTORIX_ROOT", root.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        fs::create_directories(root / name);
        // The XDG base directory rules want the runtime folder open only to its owner, so all
        // three are made mode 0700.
        fs::permissions(root / name, fs::perms::owner_all);
        ::setenv(name, (root / name).c_str(), 1);
    }
    fs::create_directories(root / "scratch");
    // A message box would wait for a click; the handler records a failure with its text and
    // answers OK so the run carries on.
    previousHandler = cx::SetMessageBoxHandler([](const std::string& text, const std::string&, uint32_t) {
        ADD_FAILURE() << "message box: " << text;
        return cx::IDOK;
    });
    InstallSyntheticSingers();
}

void Sound::TearDownTestSuite()
{
    sung.clear();
    theQPL.CloseDatabase();
    cx::SetMessageBoxHandler(previousHandler);
    std::error_code ec;
    fs::remove_all(root, ec);
}

fs::path Sound::Scratch()
{
    return root / "scratch";
}

const Sung& Sound::SongTrack(const fs::path& song, size_t track, uint32_t rate)
{
    // A failure still returns a reference: this empty Sung has no notes and no samples.
    static const Sung none;
    const std::string key = Key(song, track, rate);
    if (auto found = sung.find(key); found != sung.end()) return *found->second;
    cx::render::SongRenderer renderer;
    // The map only grows during the suite, so its size gives each render a folder name not used
    // before.
    const fs::path out = root / ("render-" + std::to_string(sung.size()));
    if (!renderer.Load(song) || !renderer.Render(out, rate)) {
        ADD_FAILURE() << song << ": " << renderer.Error();
        return none;
    }
    // Every track of the song is kept: the next test asks for the other one.
    for (size_t t = 0; t < renderer.Tracks().size(); ++t) {
        auto entry = std::make_unique<Sung>();
        entry->name = song.filename().string() + " track " + std::to_string(t + 1) + " (" + renderer.Tracks()[t].name +
                      ", " + std::to_string(rate) + " Hz)";
        entry->wave = ReadWave(renderer.Tracks()[t].wave);
        for (const cx::render::SongNote& n : renderer.Song().Tracks()[t].sung) {
            entry->notes.push_back({renderer.Song().TickToMs(n.tick) / 1000.0,
                                    renderer.Song().TickToMs(n.tick + n.length) / 1000.0, n.key, n.lyric});
        }
        sung[Key(song, t, rate)] = std::move(entry);
    }
    // The render may have fewer tracks than asked for; the tracks it did sing stay kept.
    if (auto found = sung.find(key); found != sung.end()) return *found->second;
    ADD_FAILURE() << song << " has no track " << track;
    return none;
}

const Sung& Sound::Score(const std::string& name, const std::string& text, uint32_t rate)
{
    static const Sung none;
    // The key holds the name and rate but not the text, so a second text under the same name gets
    // the first one's song.
    const std::string key = "score:" + name + "@" + std::to_string(rate);
    if (auto found = sung.find(key); found != sung.end()) return *found->second;
    cx::Score score;
    std::string error;
    std::istringstream in(text);
    if (!cx::ReadScore(in, score, error)) {
        ADD_FAILURE() << name << ": " << error;
        return none;
    }
    const fs::path scoreFile = root / ("score-" + std::to_string(sung.size()) + ".txt");
    const fs::path wave = fs::path(scoreFile).replace_extension(".wav");
    std::ofstream(scoreFile) << text;
    const ToolRun run = RunProgram("cxsing", {"--rate", std::to_string(rate), "-o", wave.string(), scoreFile.string()}, true);
    if (run.exitCode != 0) {
        ADD_FAILURE() << name << ": cxsing failed:\n" << run.out;
        return none;
    }
    auto entry = std::make_unique<Sung>();
    entry->name = name + " (" + std::to_string(rate) + " Hz)";
    entry->wave = ReadWave(wave);
    for (const cx::ScoreNote& n : score.notes) {
        entry->notes.push_back({score.StartMs(n) / 1000.0, score.EndMs(n) / 1000.0, n.key, n.lyric});
    }
    // The song is stored only after cxsing succeeds, so a failed score is sung again on the next
    // call.
    return *(sung[key] = std::move(entry));
}

const Sung& Sound::Demo(size_t track, uint32_t rate)
{
    return SongTrack(CX_DEMO_SONG, track, rate);
}

const Sung& Sound::Phrase(const std::string& name, uint32_t rate)
{
    std::ifstream in(fs::path(CX_PHRASE_DIR) / (name + ".txt"));
    std::stringstream text;
    text << in.rdbuf();
    return Score(name, text.str(), rate);
}

std::vector<const Sung*> Sound::Shipped(uint32_t rate)
{
    // Four songs in this order: demo tracks 0 and 1, then the two phrases.
    return {&Demo(0, rate), &Demo(1, rate), &Phrase("saita", rate), &Phrase("sing-a-song", rate)};
}

}  // namespace cxtest::sound
