// Dialog units of the dialogs' font, about 1.5 x 1.625 pixels each: the sizes the dialogs are
// laid out in turn into pixels. Pure functions, any thread.
#pragma once

inline int DluX(int units) { return units * 3 / 2; }
inline int DluY(int units) { return units * 13 / 8; }
