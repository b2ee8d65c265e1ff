#include "editor/model/IconCopy.h"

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
}  // namespace

std::unique_ptr<CIconObject> CloneIconObject(const CIconObject& icon)
{
    for (auto copy : {CopyAs<CIconNoteAttack>, CopyAs<CIconNoteTransit>, CopyAs<CIconNoteRelease>, CopyAs<CIconVibrato>,
                      CopyAs<CIconDynamics>, CopyAs<CIconSinger>}) {
        if (std::unique_ptr<CIconObject> made = copy(icon)) {
            return made;
        }
    }
    return std::make_unique<CIconObject>(&icon);
}

void AssignIconParameters(CIconObject& dst, const CIconObject& src)
{
    // Each kind copies its own parameters; the variation names the icon.
    dst.ReplaceParameter(&src);
    dst.SetVariation(src.GetVariation());
}
