// Shared set-up of the score window's tests: the offscreen application, a temporary machine
// root with a settings folder, beep and message-box recorders, fake services and a window over
// a 4/4 song at 120 bpm, laid out at a known client size without being shown.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "RulerTest.h"
#include "editor/score/ScoreWnd.h"
#include "seqlib/model/Sequence.h"

namespace cxtest {

class FakeSettings : public IEditorSettings {
public:
    int preMeasure = 4;
    EditorAutoVibrato vibrato;
    int GetPreMeasure() const override { return preMeasure; }
    EditorAutoVibrato GetAutoVibrato() const override { return vibrato; }
};

// The main frame: records the commands the panes send and post.
class FakeMainFrame : public IMainFrameHost {
public:
    std::vector<int> sent;
    std::vector<int> posted;
    int tool = 32798;
    void UpdateTitle(const std::string&, bool) override {}
    void SendCommand(int id) override { sent.push_back(id); }
    void PostCommand(int id) override { posted.push_back(id); }
    int GetToolCommand() const override { return tool; }
    void SetToolCommand(int id) override { tool = id; }
};

class ScoreWndTest : public RulerTest {
protected:
    void SetUp() override
    {
        RulerTest::SetUp();
        m_config = Root() / "config";
        std::filesystem::create_directories(m_config);
    }
    void TearDown() override
    {
        window.reset();
        sequence = nullptr;
        master.reset();
        RulerTest::TearDown();
    }

    ScoreWndServices Services()
    {
        ScoreWndServices s;
        s.playback = &playback;
        s.dialogs = otherDialogs ? otherDialogs : &dialogs;
        s.skin = &skin;
        s.settings = &settings;
        s.mainFrame = &mainFrame;
        s.configFolder = m_config;
        s.app = app;
        return s;
    }

    // A window of the client size over a song of the given length in clocks.
    // tracks: the song's track objects, in order.
    CScoreWnd& Make(int width = 1000, int height = 700, uint32_t songLength = 0,
                    std::vector<std::unique_ptr<CSequenceObject>> tracks = {})
    {
        window = std::make_unique<CScoreWnd>(Services());
        master = MakeMaster({}, {});
        auto song = std::make_unique<CSequence>();
        song->Create(master.get());
        for (auto& track : tracks) song->AddObject(track.release());
        song->SetSequenceLength(songLength);
        sequence = song.get();
        window->resize(width, height);
        window->CalcLayout(window->rect());
        window->ApplyLayout();
        window->SetSequence(std::move(song));
        return *window;
    }

    std::filesystem::path m_config;
    FakeDialogs dialogs;
    FlatSkin skin;
    PlayingFlag playback;
    FakeSettings settings;
    FakeMainFrame mainFrame;
    IScoreAppHost* app = nullptr;           // set before Make
    IScoreDialogs* otherDialogs = nullptr;  // set before Make: in place of dialogs
    std::unique_ptr<CMasterTrack> master;
    CSequence* sequence = nullptr;
    std::unique_ptr<CScoreWnd> window;
};

}  // namespace cxtest
