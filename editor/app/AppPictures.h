// The application's own pictures drawn in code: the About box background (348), the two
// splash images that the splash cross-fades (322, then 326) and the Track Manager's three
// play-mode images side by side (354). Each is put into the editor's
// resource table under its id the first time it is asked for, unless a picture is there
// already. GUI thread only (text needs the application's fonts).
#pragma once

#include <QImage>

enum : int {
    IDB_SPLASH_FIRST = 322,
    IDB_SPLASH_SECOND = 326,
    IDB_ABOUT = 348,
    IDB_PLAY_MODES = 354,
};

// The picture of an id (from the resource table, drawn and registered when missing).
QImage AppBitmap(int id);
