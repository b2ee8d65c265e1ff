// Copies of icon objects in their own class: the database manager copies its model icons and
// the editor its descriptions through one table of the icon classes. Any thread; a failed
// allocation throws std::bad_alloc.
#pragma once

#include <memory>

#include "seqlib/icons/IconObject.h"

// A copy of the icon's own class with every parameter; a plain icon object for a class the
// table does not know.
TRUX_API std::unique_ptr<CIconObject> CloneIconObject(const CIconObject& icon);
// A copy in the class that the icon's status names; null when the icon is not of that class.
TRUX_API std::unique_ptr<CIconObject> CloneIconOfStatus(const CIconObject& icon);
