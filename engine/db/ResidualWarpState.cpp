/*
 * Builds the warp state with an empty state frame of its own.
 */
#include "engine/db/ResidualWarpState.h"

#include "engine/db/SmsFrame.h"

namespace cx {

CResidualWarpState::CResidualWarpState()
    : frame(std::make_unique<CSmsFrame>())
{
}

CResidualWarpState::~CResidualWarpState() = default;

}  // namespace cx
