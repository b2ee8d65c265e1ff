/*
 * Copies icons in their own class through one table that pairs each icon status with a copier. A
 * copier uses dynamic_cast and the class's pointer constructor. CloneIconObject tries the classes
 * in table order and takes the first match; CloneIconOfStatus tries only the class named by the
 * icon's status.
 */
#include "seqlib/icons/IconCopy.h"

#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"

namespace {
// A copy when icon is of the kind, else null.
template <typename Kind>
std::unique_ptr<CIconObject> CopyAs(const CIconObject& icon)
{
    const auto* kind = dynamic_cast<const Kind*>(&icon);
    return kind ? std::make_unique<Kind>(kind) : nullptr;
}

struct IconClass {
    int status;
    std::unique_ptr<CIconObject> (*copy)(const CIconObject&);
};

constexpr IconClass kClasses[] = {
    {kIconNoteAttack, CopyAs<CIconNoteAttack>}, {kIconNoteTransit, CopyAs<CIconNoteTransit>},
    {kIconNoteRelease, CopyAs<CIconNoteRelease>}, {kIconVibrato, CopyAs<CIconVibrato>},
    {kIconDynamics, CopyAs<CIconDynamics>}, {kIconSinger, CopyAs<CIconSinger>},
};
}  // namespace

std::unique_ptr<CIconObject> CloneIconObject(const CIconObject& icon)
{
    for (const IconClass& c : kClasses) {
        if (std::unique_ptr<CIconObject> made = c.copy(icon)) {
            return made;
        }
    }
    // An icon of no listed class is copied as a plain CIconObject.
    return std::make_unique<CIconObject>(&icon);
}

std::unique_ptr<CIconObject> CloneIconOfStatus(const CIconObject& icon)
{
    for (const IconClass& c : kClasses) {
        if (c.status == icon.GetStatus()) {
            return c.copy(icon);
        }
    }
    return nullptr;
}
