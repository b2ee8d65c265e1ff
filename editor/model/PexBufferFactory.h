// Makes the flat buffers that undo steps and snapshots hold, created and empty; null when a
// buffer cannot be made. Undo actions carry a factory so that every buffer an exchange needs is
// made before anything changes. Any thread; the default factory is shared and stateless.
#pragma once

#include <memory>

#include "seqlib/model/PexBuffers.h"

class CPexBufferFactory {
public:
    virtual ~CPexBufferFactory() = default;
    virtual std::unique_ptr<CPexEventBuffer> MakeEventBuffer();
    virtual std::unique_ptr<CPexControllerBuffer> MakeControllerBuffer();

    static CPexBufferFactory& Default();
};
