// Common base of the sequence model's owned objects (icon objects, lyric objects): a track keeps
// them under handles and deletes them through this virtual destructor. No state, any thread.
#pragma once

#include "seqlib/model/TruxApi.h"

class TRUX_API CObject {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual ~CObject() = default;
};
