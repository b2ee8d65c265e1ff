// The editor's bitmaps and cursors by resource id: a table over our own PNG pictures compiled
// into the program (resources/editor/), which later parts of the editor extend, and into which
// owners may put pictures of their own (skins, test pictures). Unknown ids give a null image and
// the arrow cursor. GUI thread only (images need the application's image formats).
#pragma once

#include <QCursor>
#include <QImage>

// Built-in bitmap and cursor ids.
enum : int {
    IDB_SPIN_ARROWS = 8035,   // spin part arrows: eight 15 x 7 images side by side
    IDB_CHECK_ON = 280,       // grid check picture 1, 11 x 11
    IDB_CHECK_OFF = 281,      // grid check picture 0, 11 x 11
    IDB_VSCROLL_DOWN = 9490,  // scroll-bar arrows: six 15 x 15 cells stacked
    IDB_HSCROLL_RIGHT = 9491,
    IDB_HSCROLL_LEFT = 9492,
    IDB_VSCROLL_UP = 9493,
    IDB_VSCROLL_THUMB = 9494,  // 15 x 45
    IDB_HSCROLL_THUMB = 9495,  // 49 x 15
    IDB_VSCROLL_TRACK = 9496,  // 2 x 2 tile
    IDB_HSCROLL_TRACK = 9497,
    IDB_ROLL_HEAD_GLYPHS = 8020,      // piano roll: note-head icon glyphs, 18 x 12, three states
    IDB_ROLL_VIBRATO_GLYPHS = 8021,   // vibrato glyphs, 10 x 12, three states
    IDB_ROLL_DYNAMICS_GLYPHS = 8043,  // dynamics marks, 18 x 12, eight levels of three states
    IDC_COLUMN_SIZE = 282,  // cursors
    IDC_DRAG_VALUE = 286,
    // Score button panel: strips of four images a button (up, pressed, latched, disabled).
    IDB_PANEL_FILE = 8023,              // 22 x 22: New, Open, Save
    IDB_PANEL_EDIT = 8024,              // 22 x 22: Undo, Redo, Copy, Paste
    IDB_PANEL_TOOLS = 8025,             // 22 x 22: Arrow, Pencil, Eraser
    IDB_PANEL_NOTE_LENGTHS = 8026,      // 22 x 22: 1/1 .. 1/64
    IDB_PANEL_LENGTH_MODIFIERS = 8027,  // 22 x 22: Triplet, Dot
    IDB_PANEL_REGION = 8029,            // 22 x 22: start and end region markers
    IDB_PANEL_STOP_PLAY = 8030,         // 45 x 22: Stop, then Play with a fifth image
    IDB_PANEL_TRANSPORT = 8031,         // 29 x 22: top, backward, forward, end, loop
    IDB_PANEL_TRIPLET_OFF = 8032,       // 25 x 13: Triplet, Off
    IDB_PANEL_DROP_DOWN = 8034,         // 17 x 14
    IDB_PANEL_VIEW = 8033,              // 12 x 11: lyrics, phoneme, attack, vibrato, dynamics
    IDB_PANEL_SYNTHESIS = 359,          // 45 x 22
    // Track tab bar.
    IDB_TAB_MARKS = 356,         // three 15 x 15 play-mode marks, magenta key
    IDB_TAB_INSERT_MARK = 320,   // 7 x 3, white key
    IDC_TAB_SPLITTER = 134,
    IDC_TAB_MOVE = 317,
    IDC_TAB_COPY = 318,
};

// The bitmap of an id (a copy; null when the id is unknown).
QImage LoadBitmapResource(int id);
// Puts a picture under an id (replacing a built-in one); a null image removes the entry.
void SetBitmapResource(int id, const QImage& image);
// The cursor of an id; the arrow cursor when unknown.
QCursor LoadCursorResource(int id);
