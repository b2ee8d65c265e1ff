// A whole track at one moment: its settings, a full description of its events and the points
// of all its break-point lists. Bar edits keep one per track to undo them. Owned by whoever
// holds it; no behaviour.
#pragma once

#include <memory>

#include "seqlib/model/PexBuffers.h"
#include "seqlib/model/SequenceObject.h"

struct tagTrackSnapshot {
    tagSequenceObject parameters{};
    std::unique_ptr<CPexEventBuffer> events;
    std::unique_ptr<CPexControllerBuffer> controllers;
};
