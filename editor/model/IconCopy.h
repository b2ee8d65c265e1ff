// Copies of icon objects for the editor's in-memory descriptions: a copy of the icon's own
// class with every parameter, and parameters copied onto an existing object of the same kind.
// The one place that knows the icon classes by kind. Any thread; a failed allocation throws
// std::bad_alloc.
#pragma once

#include <memory>

#include "seqlib/icons/IconObject.h"

// A copy of icon, of its own class.
std::unique_ptr<CIconObject> CloneIconObject(const CIconObject& icon);
// dst takes src's status, articulation, variation and parameters; dst keeps its class.
void AssignIconParameters(CIconObject& dst, const CIconObject& src);
