#include "platform/SingleInstance.h"

#include "platform/NamedMutex.h"
#include "platform/ResultCodes.h"

namespace cx {

bool IsSingleInstanceHeld(std::string_view name)
{
    // Taking the lock for an instant and letting it go is the only question flock answers.
    NamedMutex probe(name, true);
    return probe.Result() != ERROR_SUCCESS || probe.AlreadyExists();
}

}  // namespace cx
