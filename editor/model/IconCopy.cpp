#include "editor/model/IconCopy.h"

std::unique_ptr<CIconObject> CloneIconObject(const CIconObject& icon)
{
    return std::make_unique<CIconObject>(icon);
}

void AssignIconParameters(CIconObject& dst, const CIconObject& src)
{
    dst = src;
}
