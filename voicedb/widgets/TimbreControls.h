// The timbre parameter controls of the virtual voice dialogs: each parameter of the shared table
// with the up-down control that shows it and the value last read or stored. The dialog that
// holds them owns the controls. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "voicedb/common/TimbreParameters.h"

class QSpinBox;

struct TimbreControl {
    const char* name = nullptr;
    int spinId = 0;
    int editId = 0;
    QSpinBox* spin = nullptr;
    int32_t value = 0;
};

// The controls in table order, their up-down controls not made yet and their values 0.
inline std::array<TimbreControl, kTimbreParameterCount> TimbreControls()
{
    std::array<TimbreControl, kTimbreParameterCount> controls;
    for (int i = 0; i < kTimbreParameterCount; ++i) {
        const TimbreParameterId& id = kTimbreParameters[i];
        controls[static_cast<size_t>(i)] = {id.name, id.spinId, id.editId};
    }
    return controls;
}
