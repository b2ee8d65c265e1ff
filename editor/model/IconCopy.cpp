#include "editor/model/IconCopy.h"

void AssignIconParameters(CIconObject& dst, const CIconObject& src)
{
    // Each kind copies its own parameters; the variation names the icon.
    dst.ReplaceParameter(&src);
    dst.SetVariation(src.GetVariation());
}
