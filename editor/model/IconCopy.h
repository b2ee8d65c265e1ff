// Parameters copied onto an existing icon object of the same kind, as the editor's parts take a
// description's parameters (copies of whole icons: seqlib/icons/IconCopy.h). Any thread.
#pragma once

#include "seqlib/icons/IconCopy.h"

// dst takes src's status, articulation, variation and parameters; dst keeps its class.
void AssignIconParameters(CIconObject& dst, const CIconObject& src);
