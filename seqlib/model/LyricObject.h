// The lyric of one note, kept by its track under a 16-bit handle and deleted through the
// virtual destructor. One thread at a time.
#pragma once

#include "seqlib/model/SeqObject.h"

class TRUX_API CLyricObject : public CObject {
public:
    CLyricObject() = default;
};
