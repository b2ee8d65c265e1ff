// Fakes of the score window's document tests: the sequence files (songs handed out as the test
// builds them, writes recorded), an event verifier that fails where it is told, a playback
// manager and a mixer that keep their own lists of track waves and channels (and record whether
// play was stopped before a wave went), and a main frame that records its titles.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/model/EditTrack.h"
#include "editor/score/ScoreAppHost.h"
#include "editor/score/ScoreFileHost.h"
#include "editor/score/ScoreHost.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/model/Sequence.h"

namespace cxtest {

// Fails the track at failTrack (counted over the calls of one run) with the code, clock, item
// and list.
class FakeVerifier : public IEventVerifier {
public:
    int failTrack = -1;
    int code = 0;
    uint32_t clock = 0;
    int list = 0;
    bool presendAdjusted = false;
    int calls = 0;
    std::vector<int> masks;
    POSITION item = nullptr;
    std::vector<std::string>* checked = nullptr;  // the names of the tracks checked

    int Verify(CEditTrack* track, int mask) override
    {
        masks.push_back(mask);
        if (checked && track) checked->push_back(track->GetName());
        m_code = calls++ == failTrack ? code : 0;
        // The item a note error points at: the track's first note.
        if (m_code != 0 && track && code != 1) item = track->GetFirstNotePosition();
        return m_code;
    }
    int GetErrorCode() const override { return m_code; }
    uint32_t GetErrorClock() const override { return m_code ? clock : 0; }
    POSITION GetErrorItem() const override { return m_code ? item : nullptr; }
    int GetErrorList() const override { return m_code ? list : 0; }
    std::string GetErrorText(int c) const override { return "error " + std::to_string(c) + " !"; }
    bool IsPresendAdjusted() const override { return presendAdjusted; }
    int GetPresendTime() const override { return 800; }

private:
    int m_code = 0;
};

class FakeFiles : public ISequenceFiles {
public:
    // The next song OpenFile hands out (null: the read fails), what it reports.
    std::function<std::unique_ptr<CSequence>()> song;
    SequenceReadInfo info;
    // Import: the tracks the next ImportFile inserts (null: the read fails).
    std::function<std::vector<std::unique_ptr<CSequenceObject>>()> importTracks;
    std::function<std::vector<std::unique_ptr<CSequenceObject>>()> blockTracks;
    int saveResult = 1;
    bool noDefaultSinger = false;  // CreateDefaultSinger(language) finds none
    std::deque<std::string> savePaths;  // the answers of the save dialog ("" cancels)
    FakeVerifier verifier;              // copied into each run

    std::vector<std::string> opened;
    std::vector<std::string> imported;
    std::vector<std::string> saved;       // "mid path" or "qbk path"
    std::vector<SaveFileDialogFields> asked;
    std::vector<int> presends;
    int verifierRuns = 0;
    std::vector<int> importAfter;

    std::unique_ptr<CSequence> OpenFile(const std::string& path) override
    {
        opened.push_back(path);
        return song ? song() : nullptr;
    }
    int ImportFile(const std::string& path, CSequence* sequence, int after) override
    {
        imported.push_back(path);
        importAfter.push_back(after);
        if (!importTracks) return -1;
        std::vector<std::unique_ptr<CSequenceObject>> tracks = importTracks();
        TrackPosition position = sequence->GetHeadObjectPosition();
        for (int i = 0; i < after && position; ++i) sequence->GetNextObject(position);
        int count = 0;
        for (auto& track : tracks) {
            position = sequence->InsertObject(position ? position : sequence->GetTailObjectPosition(), track.release(), 1);
            ++count;
        }
        return count;
    }
    SequenceReadInfo GetReadInfo() const override { return info; }
    std::vector<std::unique_ptr<CSequenceObject>> LoadBlockFile(const std::string& path) override
    {
        opened.push_back(path);
        return blockTracks ? blockTracks() : std::vector<std::unique_ptr<CSequenceObject>>{};
    }
    int SaveFile(const std::string& path, CSequence*) override
    {
        saved.push_back("mid " + path);
        return saveResult;
    }
    int SaveBlockFile(const std::string& path, CSequence*) override
    {
        saved.push_back("qbk " + path);
        return saveResult;
    }
    std::string AskSaveFile(QWidget*, const SaveFileDialogFields& fields) override
    {
        asked.push_back(fields);
        if (savePaths.empty()) return {};
        std::string path = savePaths.front();
        savePaths.pop_front();
        return path;
    }
    std::unique_ptr<CIconObject> CreateDefaultSinger() override
    {
        auto singer = std::make_unique<CIconSinger>(7, 1, 0);
        singer->SetLanguageCode(0);
        singer->SetIDString("Singer J");
        return singer;
    }
    std::unique_ptr<CIconObject> CreateDefaultSinger(int language) override
    {
        if (noDefaultSinger) return nullptr;
        auto singer = std::make_unique<CIconSinger>(7, 1, language << 8);
        singer->SetLanguageCode(language);
        singer->SetIDString(language == 1 ? "Singer E" : "Singer J");
        return singer;
    }
    std::unique_ptr<IEventVerifier> CreateVerifier(QWidget*, CMasterTrack*) override
    {
        ++verifierRuns;
        return std::make_unique<FakeVerifier>(verifier);
    }
    void StorePresendTime(int ms) override { presends.push_back(ms); }
};

// The application's recent-file list.
class DocumentApp : public IScoreAppHost {
public:
    std::vector<std::string> recent;
    bool IsUserDictionaryLoaded() const override { return false; }
    bool ActivateUserDictionary(QWidget*) override { return false; }
    void AddToRecentFileList(const std::string& path) override { recent.push_back(path); }
    std::vector<std::string> GetSkinNames() const override { return {}; }
    std::string GetSkinName() const override { return "Default"; }
    bool LoadSkin(const std::string&) override { return false; }
};

// The playback manager: track waves by the number they were made with, the mixer state as the
// test sets it, and for every wave removed whether play was still running.
class DocumentPlayback : public IPlaybackHost {
public:
    bool playing = false;
    int stops = 0;
    std::vector<int> waves;
    std::vector<int> wavePlayModes;
    int made = 0;
    std::vector<bool> removedWhilePlaying;
    ScoreMixerState state;
    bool hasState = false;
    std::vector<ScoreMixerState> masters;
    std::vector<std::pair<int, ScoreMixerState::Track>> trackStates;
    std::vector<int> invalidated;

    bool IsPlaying() const override { return playing; }
    void Stop() override
    {
        ++stops;
        playing = false;
    }
    void InvalidateTrackWaves(int index) override { invalidated.push_back(index); }
    int InsertTrackWave(int index, int playMode) override
    {
        const auto at = index < 0 || index >= static_cast<int>(waves.size()) ? waves.size() : static_cast<size_t>(index);
        waves.insert(waves.begin() + static_cast<long>(at), ++made);
        wavePlayModes.insert(wavePlayModes.begin() + static_cast<long>(at), playMode);
        return 1;
    }
    void RemoveAllTrackWaves() override
    {
        for (size_t i = 0; i < waves.size(); ++i) removedWhilePlaying.push_back(playing);
        waves.clear();
        wavePlayModes.clear();
    }
    bool GetMixerState(ScoreMixerState& out) const override
    {
        if (!hasState) return false;
        out = state;
        return true;
    }
    void SetMasterMixerState(const ScoreMixerState& s) override { masters.push_back(s); }
    void SetTrackMixerState(int index, const ScoreMixerState::Track& t) override { trackStates.emplace_back(index, t); }
};

class DocumentMixer : public IMixerHost {
public:
    std::vector<int> channels;
    int made = 0;
    std::vector<std::string> shown;
    int InsertChannel(int index, const std::vector<uint8_t>&) override
    {
        channels.insert(index >= static_cast<int>(channels.size()) ? channels.end() : channels.begin() + index, ++made);
        return 1;
    }
    std::vector<uint8_t> RemoveChannel(int index) override
    {
        channels.erase(channels.begin() + index);
        return {};
    }
    int MoveChannel(int, int) override { return 1; }
    void RemoveAllChannels() override { channels.clear(); }
    void ShowMasterState(double db, double pan, int mute) override
    {
        shown.push_back("master " + std::to_string(db) + " " + std::to_string(pan) + " " + std::to_string(mute));
    }
    void ShowChannelState(int index, int state, double db, double pan) override
    {
        shown.push_back(std::to_string(index) + " " + std::to_string(state) + " " + std::to_string(db) + " " +
                        std::to_string(pan));
    }
};

class DocumentFrame : public IMainFrameHost {
public:
    DocumentMixer mixer;
    std::vector<std::string> titles;  // "title *" or "title"
    void UpdateTitle(const std::string& title, bool modified) override
    {
        titles.push_back(modified ? title + " *" : title);
    }
    void SendCommand(int) override {}
    void PostCommand(int) override {}
    int GetToolCommand() const override { return 32798; }
    void SetToolCommand(int) override {}
    IMixerHost* Mixer() override { return &mixer; }
    std::string Title() const { return titles.empty() ? std::string() : titles.back(); }
};

}  // namespace cxtest
