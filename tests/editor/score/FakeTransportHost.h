// A playback host for the score window's transport tests: it keeps one record per track wave
// (play mode, stream, rendered flag), plays and stops on a flag, answers the ReWire questions
// and front-panel events as the test sets them, and logs every call that moves the player
// ("Play 1000 1", "SongPosition 2000", ...), so a test reads what the window asked and in
// which order.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/score/ScoreHost.h"

namespace cxtest {

// Each interface call either answers from a public field the test set beforehand or records
// itself, so a test arranges the fields, drives the window, then reads log, notices, panelCommands
// and the wave records.
class FakeTransportHost : public IPlaybackHost {
public:
    struct Wave {
        int mode = 0;
        bool stream = false;
        bool rendered = false;
    };
    // One record per track index; InsertTrackWave and RemoveAllTrackWaves grow and empty it, and
    // the per-index calls ignore or refuse an index outside it.
    std::vector<Wave> waves;
    bool playing = false;
    bool prepareOk = true;
    // Decides both Play's return value and the playing flag it leaves behind.
    bool playOk = true;
    bool rewire = false;
    bool sampleRateOk = true;
    bool needsData = false;
    int tracksReady = 0;
    // The dialog's answer: rendered (0) with OK unless set otherwise.
    int renderResult = 0;
    // With renderOk false the render reports failure and marks no wave, whatever renderResult
    // holds.
    bool renderOk = true;
    int playMethod = 1;
    // The action code each panel event turns into (11 when not listed).
    std::map<int, int> panelCodes;
    std::vector<std::pair<uint32_t, uint32_t>> hostTempos;
    std::vector<std::string> log;
    // Every OnPlayNotify call in order; code 3 also clears playing.
    std::vector<std::pair<int, uint32_t>> notices;
    std::vector<std::vector<uint32_t>> panelCommands;
    int renders = 0;
    // encoded counts only the streams SetTrackStream accepted.
    int encoded = 0;

    bool IsPlaying() const override { return playing; }
    void Stop() override
    {
        Log("Stop");
        playing = false;
    }
    int InsertTrackWave(int index, int playMode) override
    {
        // A negative index or one at or past the end appends: with two waves, index 2, 5 or -1 all
        // insert at the back.
        const auto at = index < 0 || index >= static_cast<int>(waves.size()) ? waves.end() : waves.begin() + index;
        waves.insert(at, Wave{playMode, false, false});
        return 1;
    }
    void SetTrackPlayMode(int index, int mode) override
    {
        if (index >= 0 && index < static_cast<int>(waves.size())) waves[size_t(index)].mode = mode;
    }
    void RemoveAllTrackWaves() override { waves.clear(); }
    int GetTrackWaveCount() const override { return static_cast<int>(waves.size()); }
    bool HasTrackStream(int index) const override { return Valid(index) && waves[size_t(index)].stream; }
    bool SetTrackStream(int index, std::unique_ptr<CArdelMidiBuffer> stream) override
    {
        // A bad index or a null stream is refused before anything is counted.
        if (!Valid(index) || !stream) return false;
        waves[size_t(index)].stream = true;
        ++encoded;
        return true;
    }
    int GetTrackPlayMode(int index) const override { return Valid(index) ? waves[size_t(index)].mode : -1; }
    bool IsTrackSynthesized(int index) const override
    {
        // A valid index answers for that wave; any other index asks about the whole list, where
        // only mode-0 waves must be rendered, so an empty list or one with no mode-0 wave answers
        // true.
        if (Valid(index)) return waves[size_t(index)].rendered;
        for (const Wave& w : waves) {
            if (w.mode == 0 && !w.rendered) return false;
        }
        return true;
    }
    bool PrepareOutput(bool deviceCheck) override
    {
        Log(deviceCheck ? "Prepare check" : "Prepare");
        return prepareOk;
    }
    void ApplyPlaySettings() override { Log("Settings"); }
    bool IsReWireMode() const override { return rewire; }
    int GetPlayMethodForTracks() const override { return playMethod; }
    bool RenderForPlay(QWidget*, int& result) override
    {
        ++renders;
        result = renderResult;
        // Only a successful render with result 0 marks waves: every mode-0 wave becomes rendered
        // and flags already set stay set; Render is logged either way.
        if (renderOk && renderResult == 0) {
            for (Wave& w : waves) w.rendered = w.rendered || w.mode == 0;
        }
        Log("Render");
        return renderOk;
    }
    void SetPlayRegion(uint32_t startMs, uint32_t endMs, uint32_t currentMs) override
    {
        Log("Region " + std::to_string(startMs) + " " + std::to_string(endMs) + " " + std::to_string(currentMs));
    }
    void SetLoop(bool on, uint32_t valueMs) override
    {
        // The flag prints as 1 or 0, so a test compares entries like "Loop 1 500".
        Log("Loop " + std::to_string(on) + " " + std::to_string(valueMs));
    }
    void SetTempo(uint32_t tempo) override { Log("Tempo " + std::to_string(tempo)); }
    int Play(uint32_t startMs, int wait) override
    {
        Log("Play " + std::to_string(startMs) + " " + std::to_string(wait));
        // A failed Play leaves playing false even if it was true before.
        playing = playOk;
        return playOk ? 1 : 0;
    }
    void SetMessageWait(int n) override { Log("Wait " + std::to_string(n)); }
    void SetSongPosition(uint32_t ms) override { Log("SongPosition " + std::to_string(ms)); }
    void OnPlayNotify(int code, uint32_t value) override
    {
        notices.emplace_back(code, value);
        if (code == 3) playing = false;
    }
    bool CheckSampleRate() override { return sampleRateOk; }
    bool NeedsTrackData() const override { return needsData; }
    int CheckTracksReady() const override { return tracksReady; }
    int SendTracksToHost() override
    {
        Log("Send");
        return 1;
    }
    void StopReWire(int stopHost) override { Log("StopReWire " + std::to_string(stopHost)); }
    int OnPanelEvent(int event, uintptr_t, intptr_t) override
    {
        const auto it = panelCodes.find(event);
        return it == panelCodes.end() ? 11 : it->second;
    }
    void SendPanelCommand(const std::vector<uint32_t>& words) override { panelCommands.push_back(words); }
    // A fixed factor, so 1000 maps to 32000.
    uint32_t ClockToPPQ(uint32_t ms) const override { return ms * 32; }
    std::vector<std::pair<uint32_t, uint32_t>> GetHostTempos() const override { return hostTempos; }

    // The log entries that start with the word.
    std::vector<std::string> Calls(const std::string& word) const
    {
        std::vector<std::string> out;
        for (const std::string& entry : log) {
            // rfind from position 0 matches only a prefix: "Prepare" picks both "Prepare" and
            // "Prepare check", while "Play" does not pick "Prepare".
            if (entry.rfind(word, 0) == 0) out.push_back(entry);
        }
        return out;
    }

private:
    bool Valid(int index) const { return index >= 0 && index < static_cast<int>(waves.size()); }
    void Log(const std::string& entry) { log.push_back(entry); }
};

}  // namespace cxtest
