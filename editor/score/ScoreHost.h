// Stand-ins for the editor application's services that the score window's panes use: the
// playback manager's state, the small modal dialogs and the skin manager's pictures and
// colours. The editor application implements them; tests give fakes. Each interface grows as
// more of the score window needs it. Called on the user-interface thread only.
#pragma once

#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/controls/ImageList.h"
#include "seqlib/midi/ArdelMidiBuffer.h"
#include "seqlib/model/SeqObject.h"

class QWidget;
class CGridManager;
class CEditTrack;
class CMasterTrack;
class CIconObject;
class CCrossReferenceMap;
class CIconPaletteUndoAction;
class CxArdelMidiFile;
class CSequence;

// The mixer values of the song's header: volumes in tenths of dB, pan steps -64..64, and each
// track's play mode as its track wave has it.
struct ScoreMixerState {
    int masterVolume = 0;
    int masterPan = 0;
    int masterMute = 0;
    int outputMode = 0;
    struct Track {
        int volume = 0;
        int pan = 0;
        int mute = 0;
        int solo = 0;
        int playMode = 0;
    };
    std::vector<Track> tracks;
};

// The playback manager.
class IPlaybackHost {
public:
    virtual ~IPlaybackHost() = default;
    virtual bool IsPlaying() const = 0;

    // ---- what the editing commands need (the defaults do nothing)
    // Stops play; nothing when not playing.
    virtual void Stop() {}
    // The rendered waves of a track (-1: of every track) no longer match it.
    virtual void InvalidateTrackWaves(int trackIndex) { (void)trackIndex; }
    // Whether a sequence-wide undo or redo is running (told with every modified change).
    virtual void SetUndoRunning(bool running) { (void)running; }
    // After a sequence-wide undo or redo: every track's audio send state flips, and the
    // master's (track -1) is marked changed.
    virtual void ToggleTrackSendFlags() {}
    virtual void MarkSendStateChanged(int track, int keep)
    {
        (void)track;
        (void)keep;
    }

    // ---- the mixer state a song keeps in its header (the defaults: no playback manager)
    // False when there is nothing to read.
    virtual bool GetMixerState(ScoreMixerState& state) const
    {
        (void)state;
        return false;
    }
    // The master's volume, pan step, mute and output mode.
    virtual void SetMasterMixerState(const ScoreMixerState& state) { (void)state; }
    virtual void SetTrackMixerState(int index, const ScoreMixerState::Track& track)
    {
        (void)index;
        (void)track;
    }
    // The tracks the ReWire device plays, sent again after the tracks changed.
    virtual void SelectReWireTracks() {}
    // The wave export's mix of the rendered tracks between two times (milliseconds): one track
    // (index) or all (-1); 1 when the file was written.
    virtual int MixDown(const std::string& path, int index, uint32_t startMs, uint32_t endMs)
    {
        (void)path;
        (void)index;
        (void)startMs;
        (void)endMs;
        return 0;
    }
    // Renders the tracks of the mask with the synthesis progress dialog: 0 cancelled or failed,
    // 1 rendered, 2 nothing left to mix.
    virtual int RenderTracks(QWidget* parent, uint32_t mask)
    {
        (void)parent;
        (void)mask;
        return 1;
    }

    // ---- the track waves, one per track in the tracks' order (index -1: at the end)
    virtual int InsertTrackWave(int index, int playMode)
    {
        (void)index;
        (void)playMode;
        return 1;
    }
    // The wave leaves the list; the caller keeps it to put it back.
    virtual std::unique_ptr<CObject> RemoveTrackWave(int index)
    {
        (void)index;
        return nullptr;
    }
    virtual int RestoreTrackWave(int index, std::unique_ptr<CObject> wave, int playMode)
    {
        (void)index;
        (void)wave;
        (void)playMode;
        return 1;
    }
    // The wave at from goes before the one at to (to -1: to the end).
    virtual int MoveTrackWave(int from, int to)
    {
        (void)from;
        (void)to;
        return 1;
    }
    // [System] PlayWait and ChasePlay for play with synthesis.
    virtual void SetPlayTiming(int playWait, int chasePlay)
    {
        (void)playWait;
        (void)chasePlay;
    }
    // Also sends the play-with-synthesis mask to the front panel.
    virtual void SetTrackPlayMode(int index, int mode)
    {
        (void)index;
        (void)mode;
    }

    // ---- the transport (the defaults: nothing can play)
    // Every track wave goes (a new song comes).
    virtual void RemoveAllTrackWaves() {}
    virtual int GetTrackWaveCount() const { return 0; }
    // Whether the track's wave holds its engine stream; the stream handed over (owned after).
    virtual bool HasTrackStream(int index) const
    {
        (void)index;
        return false;
    }
    virtual bool SetTrackStream(int index, std::unique_ptr<CArdelMidiBuffer> stream)
    {
        (void)index;
        (void)stream;
        return false;
    }
    virtual int GetTrackPlayMode(int index) const
    {
        (void)index;
        return -1;
    }
    // Whether a track (-1: every "Play After Synthesis" track) has its rendered wave.
    virtual bool IsTrackSynthesized(int index) const
    {
        (void)index;
        return true;
    }
    // The engine encoder's settings and expression database, as the application keeps them.
    virtual void SetupEncoder(CxArdelMidiFile& encoder) { (void)encoder; }
    // The application's side of preparing the audio: with deviceCheck the output device is
    // checked and the device name, channels, latency go to the player, else the mixdown
    // channels; the mixer's values are applied. False when the device check or the mixer fails.
    virtual bool PrepareOutput(bool deviceCheck)
    {
        (void)deviceCheck;
        return false;
    }
    // The output mode, play timing and sample rate of the settings go to the player.
    virtual void ApplyPlaySettings() {}
    // 0 wave output, 1 ReWire master, 2 ReWire all tracks; ReWire counts only with the panel.
    virtual bool IsReWireMode() const { return false; }
    // -1 nothing to play, 0 rendered waves, 1 synthesis while playing.
    virtual int GetPlayMethodForTracks() const { return -1; }
    // The synthesis progress dialog over the pending "Play After Synthesis" tracks at the
    // settings' rate: true when it ended with OK; result: its job result (0 rendered, 1 nothing
    // to render, 2 cancelled, -1 failed).
    virtual bool RenderForPlay(QWidget* parent, int& result)
    {
        (void)parent;
        result = -1;
        return false;
    }
    virtual void SetPlayRegion(uint32_t startMs, uint32_t endMs, uint32_t currentMs)
    {
        (void)startMs;
        (void)endMs;
        (void)currentMs;
    }
    virtual void SetLoop(bool on, uint32_t valueMs)
    {
        (void)on;
        (void)valueMs;
    }
    // Microseconds per quarter note at the song's start.
    virtual void SetTempo(uint32_t tempo) { (void)tempo; }
    // 1 when playing started; the player reports its own failure.
    virtual int Play(uint32_t startMs, int wait)
    {
        (void)startMs;
        (void)wait;
        return 0;
    }
    // The player waits for n notices before it reports positions again.
    virtual void SetMessageWait(int n) { (void)n; }
    virtual void SetSongPosition(uint32_t ms) { (void)ms; }
    // Message 1224 after the score window's own handling.
    virtual void OnPlayNotify(int code, uint32_t value)
    {
        (void)code;
        (void)value;
    }

    // ---- the ReWire link
    virtual bool CheckSampleRate() { return true; }
    // Whether the host still needs the tracks' data before it can play.
    virtual bool NeedsTrackData() const { return false; }
    // 0 ready, 1 "Play After Synthesis" tracks to render, 2 live tracks' data to send.
    virtual int CheckTracksReady() const { return 0; }
    virtual int SendTracksToHost() { return 0; }
    virtual void StopReWire(int stopHost) { (void)stopHost; }
    // The action code of a front-panel event (11024..11036): 0..11.
    virtual int OnPanelEvent(int event, uintptr_t wParam, intptr_t lParam)
    {
        (void)event;
        (void)wParam;
        (void)lParam;
        return 11;
    }
    // A command record of 32-bit words to the panel.
    virtual void SendPanelCommand(const std::vector<uint32_t>& words) { (void)words; }
    // A position in milliseconds as ReWire ticks (15,360 per quarter note).
    virtual uint32_t ClockToPPQ(uint32_t ms) const { return ms; }
    // The host-tempo interval dialog, then the import dialog from the scan start to its end
    // (ReWire ticks); false when either was cancelled or nothing was read. The records are
    // then in GetHostTempos.
    virtual bool RunHostTempoImport(QWidget* parent, uint32_t cursor, uint32_t scanStart, uint32_t scanEnd)
    {
        (void)parent;
        (void)cursor;
        (void)scanStart;
        (void)scanEnd;
        return false;
    }
    // The host's tempo records: {clock, microseconds per quarter note}, in order.
    virtual std::vector<std::pair<uint32_t, uint32_t>> GetHostTempos() const { return {}; }
    // The sequence saved as a sequence MIDI file into memory; false when it cannot be made.
    virtual bool SaveSequenceImage(CSequence& sequence, std::vector<uint8_t>& image)
    {
        (void)sequence;
        (void)image;
        return false;
    }
};

// The mixer window's channel strips, one per track in the tracks' order; a channel's state is
// the mixer's own record, carried as bytes (empty: the defaults).
class IMixerHost {
public:
    virtual ~IMixerHost() = default;
    virtual int InsertChannel(int index, const std::vector<uint8_t>& state) = 0;
    virtual std::vector<uint8_t> RemoveChannel(int index) = 0;
    // The channel at from goes before the one at to (to -1: to the end).
    virtual int MoveChannel(int from, int to) = 0;
    virtual void RemoveAllChannels() {}
    // What the strips show: the master's and a channel's volume (dB), pan (-1..1) and state
    // (1 muted, 2 solo, 0 neither; the master's mute as 0 or 1).
    virtual void ShowMasterState(double volumeDb, double pan, int mute)
    {
        (void)volumeDb;
        (void)pan;
        (void)mute;
    }
    virtual void ShowChannelState(int index, int state, double volumeDb, double pan)
    {
        (void)index;
        (void)state;
        (void)volumeDb;
        (void)pan;
    }
};

// Fields of the Global Tempo dialog: set by the caller, read back after OK.
struct GlobalTempoFields {
    const CGridManager* gridManager = nullptr;  // borrowed
    uint32_t tempo = 500000;                    // microseconds per quarter note
    uint32_t clock = 0;                         // position
    int positionEditable = 1;
    int preMeasures = 4;
    float bpm = 120.0f;
    int modified = 0;
};

// Fields of the Beat Change dialog; measures are absolute (pre-measures included).
struct BeatChangeFields {
    uint8_t numerator = 4;
    uint8_t exponent = 2;  // denominator = 2 ^ exponent
    int startMeasure = 0;
    int endMeasure = 0;
    int toFlag = 0;  // apply from start to end
    int measureEditable = 1;
    int preMeasures = 4;
};

// Fields of the Phoneme Edit dialog over a track; on OK with changes the dialog's changes are
// already committed into the track (the caller's undo step holds the state before).
struct PhonemeEditFields {
    CEditTrack* track = nullptr;    // borrowed
    CMasterTrack* master = nullptr;  // borrowed
    int preMeasures = 0;
    int noteIndex = 0;  // the note among the track's notes
    int modified = 0;
};

// A length as whole 1920-clock bars, 480-clock beats and the clocks left.
struct NoteLengthParts {
    int measures = 0;
    int beats = 0;
    int ticks = 0;
    static NoteLengthParts Of(uint32_t clocks)
    {
        return {static_cast<int>(clocks / 1920), static_cast<int>(clocks % 1920 / 480), static_cast<int>(clocks % 480)};
    }
};

// The icon parameter dialogs work on a copy of icon; on OK with a change they write the copy's
// values onto icon (and set modified) before they answer.
struct NoteIconParamFields {
    CIconObject* icon = nullptr;  // the note's head icon
    uint32_t noteAttribute = 0;
    NoteLengthParts noteLength;
    NoteLengthParts nextNoteLength;
    int modified = 0;
};

struct VibratoParamFields {
    CIconObject* icon = nullptr;
    uint32_t resolution = 480;  // clocks per quarter note
    uint32_t noteLength = 0;
    uint32_t delay = 0;  // in and out
    uint32_t colour = 0xD6FF00;
    int modified = 0;
};

struct DynamicsParamFields {
    CIconObject* icon = nullptr;
    int modified = 0;
};

struct CrescendoParamFields {
    CIconObject* icon = nullptr;
    int startDynamics = 72;  // the dynamics in effect before the icon
    uint32_t resolution = 480;
    uint32_t span = 1920;  // up to the next icon item or the sequence end
    uint32_t colour = 0xD6FF00;
    int modified = 0;
};

// Fields of the icon name dialog; the names already used for the icon's kind are borrowed.
struct IconNameFields {
    const CCrossReferenceMap* names = nullptr;
    std::string name;
    std::string comment;
    int overwrite = 0;
};

// Fields of the Insert Bars dialog; song measures from 0.
struct InsertBarsFields {
    int position = 0;
    int count = 1;
    int lowest = 0;
    int highest = 0;
};

// Fields of the Delete Bars dialog: the measures [start, end).
struct DeleteBarsFields {
    int start = 0;
    int end = 1;
    int lowest = 0;
    int highestEnd = 1;
};

// Fields of the Pre-Measure dialog; modified tells whether the count was changed.
struct PreMeasureFields {
    int preMeasures = 1;
    int modified = 0;
};

// The Randomize settings the score window keeps and the dialog edits; song positions are
// {measure, beat, tick} from the first song measure, the region end exclusive.
struct ScoreRandomizeSettings {
    int shiftEnabled = 1;
    int shiftLevel = 2;  // 0..4
    int fluctuationEnabled = 1;
    int resolution = 5;  // clocks between two pitch-bend points
    int pattern = 0;     // 0 automatic, 1..3
    int value = 2;       // amplitude index 0..4
    std::array<int, 3> limitStart{0, 0, 0};
    std::array<int, 3> limitEnd{1, 0, 0};
    std::array<int, 3> regionStart{0, 0, 0};
    std::array<int, 3> regionEnd{1, 0, 0};
};

struct RandomizeFields {
    ScoreRandomizeSettings settings;
    const CGridManager* gridManager = nullptr;  // borrowed
    int preMeasures = 0;
};

// One track of the Track Manager dialog; name is text cut to 31 bytes.
struct TrackManagerTrack {
    uint32_t changed = 0;
    int32_t playMode = 0;
    char name[32] = {};
};
static_assert(sizeof(TrackManagerTrack) == 40);

struct TrackManagerFields {
    std::vector<TrackManagerTrack> tracks;
    int maxRealtimeTracks = 4;
    int playWait = 0;   // [System] PlayWait
    int chasePlay = 0;  // [System] ChasePlay
};

// Note-on shifting and pitch fluctuation over a region of one track; the caller wraps both in
// one undo step. Each answers 0 when nothing could be done.
class IScoreRandomizer {
public:
    virtual ~IScoreRandomizer() = default;
    virtual void SetSpread(uint32_t regionStart, uint32_t regionLength, uint32_t songStart) = 0;
    virtual int ApplyToEvent(CEditTrack* track, int shiftLevel) = 0;
    virtual int ApplyPitchFluctuation(CEditTrack* track, int resolution, int pattern, int value) = 0;
};

struct EditorAutoVibrato;

// Fields of the Customize Window dialog: the skin and note skin by name, score values 1-5
// (COLORREFs) and the two grid flags.
struct CustomizeWindowFields {
    std::string skinName;
    std::string noteSkinName;
    std::array<uint32_t, 5> colours{};
    bool stripeHorzGrid = true;
    bool showVertGrid = false;
};

// The small dialogs; each answers cx::IDOK or cx::IDCANCEL and changes the fields only on OK.
// Those a host does not offer answer IDCANCEL (2).
class IScoreDialogs {
public:
    virtual ~IScoreDialogs() = default;
    virtual int GlobalTempo(QWidget* parent, GlobalTempoFields& fields) = 0;
    virtual int BeatChange(QWidget* parent, BeatChangeFields& fields) = 0;
    virtual int PhonemeEdit(QWidget* parent, PhonemeEditFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }

    // ---- the editing commands' dialogs (cancelled unless the application has them)
    virtual int InsertBars(QWidget* parent, InsertBarsFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int NoteIconParam(QWidget* parent, NoteIconParamFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int DeleteBars(QWidget* parent, DeleteBarsFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int VibratoParam(QWidget* parent, VibratoParamFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int PreMeasure(QWidget* parent, PreMeasureFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int DynamicsParam(QWidget* parent, DynamicsParamFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int CrescendoParam(QWidget* parent, CrescendoParamFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    // mode: 0 Standard, 1 Expert.
    virtual int DynamicsMode(QWidget* parent, int& mode)
    {
        (void)parent;
        (void)mode;
        return 2;
    }
    virtual int Randomize(QWidget* parent, RandomizeFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int IconName(QWidget* parent, IconNameFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    virtual int TrackManager(QWidget* parent, TrackManagerFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    // ---- the command table's dialogs (cancelled unless the application has them)
    // "Normalize Notes": OK to shorten the overlapping notes.
    virtual int NormalizeNotes(QWidget* parent)
    {
        (void)parent;
        return 2;
    }
    // The automatic vibrato's settings; on OK modified tells whether values changed.
    virtual int VibratoSetting(QWidget* parent, EditorAutoVibrato& values, int& modified)
    {
        (void)parent;
        (void)values;
        modified = 0;
        return 2;
    }
    virtual int CustomizeWindow(QWidget* parent, CustomizeWindowFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
    // The singer editor of the voice database (mode 0 the list, 1 choosing the track's singer)
    // over a bank and program and a 128 x 128 table of cells; its result bits (0x01 a singer
    // chosen, 0x02 voices changed, 0x80 done), or -1 when it was cancelled or is missing.
    virtual int SingerEditor(QWidget* parent, int mode, int& language, int& program, uint8_t* cells)
    {
        (void)parent;
        (void)mode;
        (void)language;
        (void)program;
        (void)cells;
        return -1;
    }
    // The randomizer behind Randomize; null when there is none.
    virtual std::unique_ptr<IScoreRandomizer> CreateRandomizer() { return nullptr; }
    // The event check of one track with the checks of the mask (8 overlaps, 32 singers and
    // dynamics), reporting an error to the user; the first error's code, 0 for none.
    virtual int VerifyTrack(QWidget* parent, CEditTrack* track, int mask)
    {
        (void)parent;
        (void)track;
        (void)mask;
        return 0;
    }
};

// The icon palette as the score window reaches it: the dynamics mode it offers and the user
// icons it lists (by the undo actions of the palette).
class IIconPaletteHost {
public:
    virtual ~IIconPaletteHost() = default;
    virtual void SetDynamicsMode(int mode) = 0;
    // A user icon registered from the score: listed; 0 when the palette cannot take it.
    virtual int AddUserIcon(uint32_t id) = 0;
    // Undo and redo of user-icon changes (taken out, put back, exchanged).
    virtual int RemoveUserIcon(CIconPaletteUndoAction* action) = 0;
    virtual int RestoreUserIcon(CIconPaletteUndoAction* action) = 0;
    virtual int SwapUserIcon(CIconPaletteUndoAction* action) = 0;
};

// The skin's time-ruler resources: two bitmaps (0 the ruler strip, 1 the cursor head) and seven
// colours by role.
struct RulerResources {
    enum Colour {
        kBackground = 0,
        kLaneBaseLine = 1,
        kMeasureLine = 2,  // measure lines and beat ticks
        kSpare = 3,        // carried by skins, not drawn by the ruler
        kGridTick = 4,
        kCursorLine1 = 5,
        kCursorLine2 = 6,
        kColourCount = 7,
    };
    std::array<QImage, 2> bitmaps;
    std::array<QRgb, kColourCount> colours{};
};

// The skin's control-track pane resources by their place in the skin's record: bitmaps 0 the
// lane emblem, 1 the header strip, 2 the graph strip; places 3..19 are colours[0..16] (3 and 4
// the lane's upper and lower half, 5 the band under it, 6..9 the header's edge lines, 10..12
// the bottom, centre and top lines, 13 measure lines, 14..16 beat ticks, 17..19 grid ticks).
struct CtrlPaneResources {
    std::array<QImage, 3> bitmaps;
    std::array<QRgb, 17> colours{};
    bool valid = false;  // false: the pane uses its built-in look
};

// The score window's own pictures and colours: the corner area left of the ruler, the left strip
// and bottom-left box of the piano roll, the two scroll bars' frames (first arrow, second arrow,
// track, thumb), the nine button pictures (zoom-out normal, pressed, focused, disabled; zoom-in
// likewise; the corner button) and the eight score values (0 frame colour, 1 background, 2
// horizontal grid, 3 measure grid, 4 beat grid, 5 vertical grid as COLORREFs; 6 stripe flag, 7
// vertical-grid flag). An empty picture is drawn as nothing.
struct ScoreWndResources {
    QImage corner;
    QImage leftStrip;
    QImage bottomLeft;
    std::array<QImage, 4> horzFrame;
    uint32_t horzFrameColour = 0;  // COLORREF
    std::array<QImage, 4> vertFrame;
    uint32_t vertFrameColour = 0;
    std::array<QImage, 9> buttons;
    std::array<uint32_t, 8> scoreValues{0x707070, 0xD6EBF0, 0xACCDD2, 0x889DA1, 0xACCCD1, 0xACCCD1, 1, 0};
    int panelHeight = 0;  // height of the button panel's pictures; 0 unknown
};

// The skin's piano-roll pictures: 0 the one-octave keyboard (12 rows, B at the top), 1 and 2
// the strips beside it.
struct PianoRollResources {
    std::array<QImage, 3> bitmaps;
};

// The skin's note pictures: note head, body and tail lists with three images (normal,
// selected, overlapped) per track colour, and the 16 track colours.
struct NoteImageResources {
    std::array<CImageList, 3> lists;
    std::array<QRgb, 16> colours{};
};

// The score colour set: 0 border line, 1 background, 2 horizontal grid and stripes, 3 bar
// lines, 4 beat lines, 5 grid lines; and the two flags.
struct ScoreColourSet {
    std::array<QRgb, 6> colours{qRgb(112, 112, 112), qRgb(240, 235, 214), qRgb(210, 205, 172),
                                qRgb(161, 157, 136), qRgb(209, 204, 172), qRgb(209, 204, 172)};
    bool stripeHorzGrid = true;
    bool showVertGrid = false;
};

// The skin's button-panel pictures: the left, middle and right pieces of the panel's background.
struct PanelResources {
    std::array<QImage, 3> bitmaps;
};

// The skin's track-tab-bar resources: the tab pieces (8 x 15: left, middle, right, then the
// same three for the selected tab; magenta already transparent), the scroll buttons (15 x 15,
// four states per button), the splitter picture and the bar's fill colour.
struct TabBarResources {
    CImageList tabs;
    CImageList scrollButtons;
    QImage splitter;
    QRgb colour = qRgb(52, 39, 8);
};

// The skin manager; the pictures are copies the caller may keep until the next skin change.
class ISkinSource {
public:
    virtual ~ISkinSource() = default;
    virtual RulerResources GetRulerResources() const = 0;
    virtual CtrlPaneResources GetCtrlPaneResources() const { return {}; }
    // Empty pictures unless the source has them.
    virtual PanelResources GetPanelResources() const { return {}; }
    virtual TabBarResources GetTabBarResources() const { return {}; }
    virtual ScoreWndResources GetScoreWindowResources() const { return {}; }
    virtual PianoRollResources GetPianoRollResources() const { return {}; }
    virtual NoteImageResources GetNoteImageResources() const { return {}; }
    virtual ScoreColourSet GetScoreColourSet() const { return {}; }
};

// The values of the editor's settings that the score window and its panes read ([System],
// [Synthesis], [AutomaticVibrato], [ScoreView]). The application's settings implement it.
struct EditorAutoVibrato {
    int32_t on = 1;
    int32_t length = 0x30002;   // denominator x 65536 + numerator
    int32_t type = 0x04040001;  // the vibrato icon's id
    int32_t noteLength = 1;     // shortest note that gets one, in beats
};

class IEditorSettings {
public:
    virtual ~IEditorSettings() = default;
    // [System] PreMeasure: the pre-measure count of a new song.
    virtual int GetPreMeasure() const = 0;
    // A changed pre-measure count, kept as the current and the configured one.
    virtual void SetPreMeasure(int count) { (void)count; }
    // [System] PlayWait and ChasePlay.
    virtual int GetPlayWait() const { return 0; }
    virtual int GetChasePlay() const { return 0; }
    virtual void SetPlayTiming(int playWait, int chasePlay)
    {
        (void)playWait;
        (void)chasePlay;
    }
    // [Synthesis] ZGNVersion (100 or 101).
    virtual int GetEngineVersion() const { return 101; }
    virtual EditorAutoVibrato GetAutoVibrato() const = 0;
    virtual void SetAutoVibrato(const EditorAutoVibrato& values) { (void)values; }
    // [ScoreView] ShowVertGrid.
    virtual bool GetShowVertGrid() const { return false; }
    // [System] output mode (0 wave device, 1 ReWire master, 2 ReWire all tracks).
    virtual int GetOutputMode() const { return 0; }
    virtual void SetOutputMode(int mode) { (void)mode; }
};

// What the score window needs of the main frame around it: the title, the target of the button
// panel's commands (sent at once or posted for later) and the current edit tool's command.
class IMainFrameHost {
public:
    virtual ~IMainFrameHost() = default;
    // "CANTORIX Editor - %s %c"; set only when it differs.
    virtual void UpdateTitle(const std::string& documentTitle, bool modified) = 0;
    virtual void SendCommand(int id) = 0;
    virtual void PostCommand(int id) = 0;
    // 32798 arrow, 32800 pencil, 32801 eraser.
    virtual int GetToolCommand() const = 0;
    virtual void SetToolCommand(int id) = 0;
    // The icon palette the frame hosts; null when there is none.
    virtual IIconPaletteHost* IconPalette() { return nullptr; }
    // The mixer window; null when there is none.
    virtual IMixerHost* Mixer() { return nullptr; }
    // The status line under the score (empty: cleared).
    virtual void ShowStatusText(const std::string& text) { (void)text; }
};
