// CParamWindow: the time window of one parameter slot for the note being planned (a parameter id,
// -1 for none, and start, anchor and end in seconds), which the control curve set writes the
// note's per-note offsets into. A plain value. Reset cannot fail.
#pragma once

#include <cstdint>

namespace cx {

class CParamWindow {
public:
    CParamWindow() = default;
    virtual ~CParamWindow() = default;

    int Reset(int32_t newId)
    {
        id = newId;
        start = anchor = end = 0.0;
        return 0;
    }

    int32_t id = -1;
    double start = 0.0;
    double anchor = 0.0;
    double end = 0.0;
};

}  // namespace cx
