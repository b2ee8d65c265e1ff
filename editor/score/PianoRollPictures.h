// The piano roll's fixed pictures, drawn in code and put into the editor's resource table under
// their ids the first time they are asked for (unless a picture is there already): the note-head
// icon glyphs (8020: 18 x 12, three states), the vibrato glyphs (8021: 10 x 12, three states) and
// the dynamics marks (8043: 18 x 12, eight levels of three states); and the roll's pointer shapes
// by resource id. GUI thread only.
#pragma once

#include <QCursor>

#include "editor/controls/ImageList.h"

// The image list of one of the three glyph strips (empty for another id).
CImageList RollGlyphs(int id);
// The pointer of a CPianoRoll::CursorId; the arrow for others.
QCursor RollCursor(int id);
