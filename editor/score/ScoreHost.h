// Stand-ins for the editor application's services that the score window's panes use: the
// playback manager's state, the small modal dialogs and the skin manager's pictures and
// colours. The editor application implements them; tests give fakes. Each interface grows as
// more of the score window needs it. Called on the user-interface thread only.
#pragma once

#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>
#include <string>

#include "editor/controls/ImageList.h"

class QWidget;
class CGridManager;
class CEditTrack;
class CMasterTrack;
class CIconObject;
class CCrossReferenceMap;

// The playback manager.
class IPlaybackHost {
public:
    virtual ~IPlaybackHost() = default;
    virtual bool IsPlaying() const = 0;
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
    virtual int NoteIconParam(QWidget* parent, NoteIconParamFields& fields)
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
    virtual int IconName(QWidget* parent, IconNameFields& fields)
    {
        (void)parent;
        (void)fields;
        return 2;
    }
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
    // [Synthesis] ZGNVersion (100 or 101).
    virtual int GetEngineVersion() const { return 101; }
    virtual EditorAutoVibrato GetAutoVibrato() const = 0;
    virtual void SetAutoVibrato(const EditorAutoVibrato& values) { (void)values; }
    // [ScoreView] ShowVertGrid.
    virtual bool GetShowVertGrid() const { return false; }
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
};
