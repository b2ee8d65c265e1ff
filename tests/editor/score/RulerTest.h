// The ruler tests' base: the offscreen application, a temporary machine root and recorders of
// message boxes and beeps (from the controls' tests).
#pragma once

#include "RulerFixture.h"
#include "editor/controls/ControlsTest.h"

namespace cxtest {

using RulerTest = ControlsTest;

}  // namespace cxtest
