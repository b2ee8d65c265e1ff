/*
 * Reads, writes and draws the per-button state of a PanelButtonGroup. Each button keeps a 4-bit
 * state in its own nibble of a 32-bit word: the current state in states and the saved one in
 * savedStates, which is why eight buttons fit. Every accessor checks the index against both count
 * and kMaxButtons, so a bad index reads 0 and changes nothing. Drawing gives each button a block
 * of four image slots starting at firstImage and adds the state to pick the slot.
 */
#include "editor/score/PanelButtonGroup.h"

#include <QPainter>

#include "editor/controls/ImageList.h"

namespace {

bool ValidIndex(const PanelButtonGroup& record, int index)
{
    return index >= 0 && index < record.count && index < PanelButtonGroup::kMaxButtons;
}

// Button index sits at bits 4·index to 4·index+3. Example: word 0x0321, index 1 shifts right by 4
// and masks to 2.
uint32_t Get4(uint32_t word, int index) { return word >> (4 * index) & 0xF; }

uint32_t Set4(uint32_t word, int index, int value)
{
    const int shift = 4 * index;
    // Only the low 4 bits of value are stored, so 0x12 stores 2, and the other nibbles are
    // untouched. Example: Set4(0x0321, 1, 5) gives 0x0351.
    return (word & ~(0xFu << shift)) | (static_cast<uint32_t>(value) & 0xF) << shift;
}

}  // namespace

QRect PanelButtonGroup::ButtonRect(int index, QPoint ownerOrigin) const
{
    if (!images || !ValidIndex(*this, index)) return {};
    return QRect(ownerOrigin + origin + QPoint(pitch * index, 0), images->ImageSize());
}

int GetButtonStateBits(const PanelButtonGroup& record, int index)
{
    return ValidIndex(record, index) ? static_cast<int>(Get4(record.states, index)) : 0;
}

void SetButtonStateBits(PanelButtonGroup& record, int index, int value)
{
    if (ValidIndex(record, index)) record.states = Set4(record.states, index, value);
}

int GetSavedStateBits(const PanelButtonGroup& record, int index)
{
    return ValidIndex(record, index) ? static_cast<int>(Get4(record.savedStates, index)) : 0;
}

void SetSavedStateBits(PanelButtonGroup& record, int index, int value)
{
    if (ValidIndex(record, index)) record.savedStates = Set4(record.savedStates, index, value);
}

void DrawButtonGroup(QPainter& painter, QPoint origin, const PanelButtonGroup& record, ButtonImageStyle style)
{
    if (!record.images) return;
    for (int i = 0; i < record.count && i < PanelButtonGroup::kMaxButtons; ++i) {
        // Example: firstImage 8, button 2 in state 1 draws image 8 + 8 + 1 = 17. An index outside
        // the list is skipped rather than drawn, so one bad state hides only its own button.
        const int image = record.firstImage + 4 * i + GetButtonStateBits(record, i);
        if (image < 0 || image >= record.images->GetImageCount()) continue;
        // Both styles draw the image with its transparency: the lists are made with their key
        // colour already cut out.
        (void)style;
        record.images->Draw(painter, image, origin + record.origin + QPoint(record.pitch * i, 0));
    }
}
