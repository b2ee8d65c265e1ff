// A row of image-list buttons with their 4-bit states packed in one word: the record that the
// score button panel, the track tab bar, the control-track pane and the curve editor keep for
// each of their button rows, and the functions that read, write and draw those states. Plain
// data; the image list is borrowed. User-interface thread only; a bad index reads state 0 and
// writes nothing.
#pragma once

#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>

class QPainter;
class CImageList;

struct PanelButtonGroup {
    // Button kinds.
    enum Kind { kPush = 0, kRadio = 1, kToggle = 2, kRadioRepeat = 3 };
    // Button states.
    enum State { kUp = 0, kPressed = 1, kLatched = 2, kDisabled = 3, kNeedsSynthesis = 4 };
    static constexpr int kMaxButtons = 8;

    int group = 0;
    int kind = kPush;
    int count = 0;
    uint32_t states = 0;       // 4 bits per button
    uint32_t savedStates = 0;  // the state a pressed button returns to
    std::array<int, kMaxButtons> commands{};  // 0: the button sends none
    QPoint origin;             // first button, relative to its owner's top-left corner
    int firstImage = 0;
    const CImageList* images = nullptr;
    int pitch = 23;            // pixels from one button to the next

    // Where button index lies when the owner's top-left corner is at ownerOrigin (the image
    // list's image size; empty without a list or for a bad index).
    QRect ButtonRect(int index, QPoint ownerOrigin = {}) const;
};

int GetButtonStateBits(const PanelButtonGroup& record, int index);
void SetButtonStateBits(PanelButtonGroup& record, int index, int value);
int GetSavedStateBits(const PanelButtonGroup& record, int index);
void SetSavedStateBits(PanelButtonGroup& record, int index, int value);

// Image styles of DrawButtonGroup.
enum class ButtonImageStyle { Normal, Transparent };

// Draws every button of a record: image firstImage + 4 i + state at origin + record origin +
// (pitch i, 0). The lists hold their pictures with the key colour already transparent, so both
// styles draw alike; the style tells which rows were meant to be masked.
void DrawButtonGroup(QPainter& painter, QPoint origin, const PanelButtonGroup& record,
                     ButtonImageStyle style = ButtonImageStyle::Normal);
