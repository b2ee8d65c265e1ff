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
};

// The bitmap of an id (a copy; null when the id is unknown).
QImage LoadBitmapResource(int id);
// Puts a picture under an id (replacing a built-in one); a null image removes the entry.
void SetBitmapResource(int id, const QImage& image);
// The cursor of an id; the arrow cursor when unknown.
QCursor LoadCursorResource(int id);
