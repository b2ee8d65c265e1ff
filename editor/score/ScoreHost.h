// Stand-ins for the editor application's services that the score window's panes use: the
// playback manager's state, the small modal dialogs and the skin manager's pictures and
// colours. The editor application implements them; tests give fakes. Each interface grows as
// more of the score window needs it. Called on the user-interface thread only.
#pragma once

#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>

class QWidget;
class CGridManager;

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

// The small dialogs; each answers cx::IDOK or cx::IDCANCEL and changes the fields only on OK.
class IScoreDialogs {
public:
    virtual ~IScoreDialogs() = default;
    virtual int GlobalTempo(QWidget* parent, GlobalTempoFields& fields) = 0;
    virtual int BeatChange(QWidget* parent, BeatChangeFields& fields) = 0;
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

// The skin manager; the pictures are copies the caller may keep until the next skin change.
class ISkinSource {
public:
    virtual ~ISkinSource() = default;
    virtual RulerResources GetRulerResources() const = 0;
    virtual CtrlPaneResources GetCtrlPaneResources() const { return {}; }
};
