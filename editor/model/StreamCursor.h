// Placing a stream's cursor for an insertion in time order: after the last entry at a clock,
// or where an entry of that clock would go. Used on tracks' streams and on flat buffers. Any
// thread that owns the stream.
#pragma once

#include <cstdint>

#include "seqlib/model/StreamBuffer.h"

inline void MoveAfterClock(CStreamBuffer& buffer, uint32_t clock)
{
    buffer.MoveTo(clock);
    if (buffer.GetLocation() != CStreamBuffer::kOnEntry) {
        return;
    }
    for (;;) {
        tagLocateMarker here;
        buffer.StoreLocation(&here);
        if (!buffer.ReadNextEntry(nullptr) || buffer.GetCurrentHeader().delta != 0) {
            buffer.RestoreLocation(&here, 1);
            return;
        }
    }
}
