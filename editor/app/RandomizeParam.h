// The Randomize settings that the score window keeps for its whole life and the dialog edits.
// Song positions are zero-based {measure, beat, tick} from the first measure after the
// pre-measure. Plain data.
#pragma once

#include "seqlib/model/GridManager.h"

struct tagRandomizeParam {
    int shiftEnabled = 1;
    int shiftLevel = 2;          // 0..4
    int fluctuationEnabled = 1;
    int resolution = 5;          // clocks between two pitch-bend points, 1..30
    int pattern = 0;             // 0 automatic, 1..3
    int value = 2;               // amplitude index 0..4
    tagSongPosition limitStart{0, 0, 0};
    tagSongPosition limitEnd{1, 0, 0};
    tagSongPosition regionStart{0, 0, 0};
    tagSongPosition regionEnd{1, 0, 0};  // exclusive
};
