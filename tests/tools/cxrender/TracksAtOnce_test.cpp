// Tracks sung side by side, each on an engine instance of its own: the track files and the
// mixdown hold the bytes of the render that sings one track after another, at every rate, for
// tracks of one singer and of two; one track sung twice in a process (one after the other on one
// instance, or at once) gives the same bytes both times; a render stopped while several tracks
// sing writes nothing and leaves no temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/PhraseSong.h"
#include "tests/tools/cxrender/RenderFixture.h"
#include "tools/cxrender/SongRenderer.h"

namespace {

namespace fs = std::filesystem;
using cx::render::SongRenderer;

constexpr int kTracks = 3;

class TracksAtOnce : public cxtest::RenderMachine {
protected:
    void SetUp() override
    {
        RenderMachine::SetUp();
        InstallSingers();
        // Each track a whole tone above the one before.
        const cxtest::PhraseSong phrase = cxtest::PhraseSong::WithRests({});
        std::vector<cxtest::PhraseSong> tracks;
        for (int k = 0; k < kTracks; ++k)
            tracks.push_back(phrase.Transposed(2 * k));
        song = Write("three.mid", cxtest::PhraseSong::Smf(tracks));
        const cxtest::PhraseSong verse = cxtest::PhraseSong::DemoVerses(0, 1);
        twice = Write("twice.mid", cxtest::PhraseSong::Smf({verse, verse}));
    }

    // Every file of the folder by name, with its bytes.
    static std::map<std::string, std::string> Files(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }

    fs::path song, twice;
};

TEST_F(TracksAtOnce, GiveTheBytesOfOneTrackAfterAnother)
{
    struct Case {
        const char* name;
        fs::path song;
        size_t tracks;
        uint32_t rate;
        size_t atOnce;
        bool sameNotes;  // every track sings the same notes with the same singer
    };
    const Case cases[] = {
        {"one singer a tone apart", song, kTracks, 44100, kTracks, false},
        {"one singer a tone apart", song, kTracks, 48000, 2, false},
        // The Japanese and the English singer, each with an instance that sings in its own way.
        {"the demo song", CX_DEMO_SONG, 2, 44100, 2, false},
        // A track sung after itself on one instance, and beside itself.
        {"one verse twice", twice, 2, 44100, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.rate << " Hz, " << c.atOnce << " at once");
        std::map<std::string, std::string> serial, together;
        for (size_t atOnce : {size_t{1}, c.atOnce}) {
            SongRenderer renderer;
            renderer.SetTracksAtOnce(atOnce);
            ASSERT_TRUE(renderer.Load(c.song)) << renderer.Error();
            ASSERT_EQ(renderer.TracksAtOnce(), atOnce);
            std::map<int, uint64_t> last;
            bool backwards = false;
            const fs::path out = Root() / ("out-" + c.song.stem().string() + "-" + std::to_string(c.rate) + "-" +
                                           std::to_string(atOnce));
            ASSERT_TRUE(renderer.Render(out, c.rate, [&](int track, uint64_t done, uint64_t total) {
                backwards = backwards || done > total || (last.count(track) && done < last[track]);
                last[track] = done;
                return true;
            })) << renderer.Error();
            EXPECT_FALSE(backwards);
            ASSERT_EQ(last.size(), c.tracks + 1);
            ASSERT_EQ(renderer.Tracks().size(), c.tracks);
            (atOnce == 1 ? serial : together) = Files(out);
        }
        ASSERT_EQ(serial.size(), c.tracks + 1);
        ASSERT_TRUE(serial.count(SongRenderer::kMixdownName));
        for (const auto& [name, bytes] : serial) {
            EXPECT_GT(bytes.size(), 2u * 5 * c.rate) << name;  // five seconds and more
            EXPECT_TRUE(together[name] == bytes) << name << " differs";
        }
        // The first two track files: alike exactly when they sing the same.
        const std::string& first = serial.begin()->second;
        const std::string& second = std::next(serial.begin())->second;
        EXPECT_EQ(first == second, c.sameNotes) << "the first two tracks";
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(TracksAtOnce, AStopWritesNothing)
{
    SongRenderer renderer;
    renderer.SetTracksAtOnce(kTracks);
    ASSERT_TRUE(renderer.Load(song)) << renderer.Error();
    const fs::path out = Root() / "out";
    int calls = 0;
    // Stopped once a track is half sung, while the others sing.
    EXPECT_FALSE(renderer.Render(out, 44100, [&](int, uint64_t done, uint64_t total) {
        ++calls;
        return done < total / 2;
    }));
    EXPECT_EQ(renderer.Error(), "The render was stopped.");
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(renderer.Tracks().empty());
    EXPECT_TRUE(Files(out).empty());
}

}  // namespace
