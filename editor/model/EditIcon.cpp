/*
 * Describe and Construct copy icons; the Parameter methods supply the kind test. Note icons need
 * status 1 to 3 and vibrato icons status 4. The test is made on this icon when describing and on
 * the incoming icon when constructing.
 */
#include "editor/model/EditIcon.h"

#include "editor/model/IconCopy.h"

namespace {
bool IsNoteIconStatus(const CIconObject* icon)
{
    return icon && icon->GetStatus() >= 1 && icon->GetStatus() <= 3;
}
bool IsVibratoStatus(const CIconObject* icon)
{
    return icon && icon->GetStatus() == 4;
}
}  // namespace

int CEditIcon::Describe(tagPexIcon* description, bool kindOk) const
{
    // A null m_icon makes both status tests false, so it never reaches the clone. Only the low 8
    // flag bits travel.
    if (!description || !kindOk) {
        return 0;
    }
    description->flags = m_flags & 0xFF;
    description->icon = CloneIconObject(*m_icon);
    return 1;
}

int CEditIcon::Construct(const tagPexIcon* description, bool kindOk)
{
    if (!description || !description->icon || !kindOk) {
        return 0;
    }
    m_flags = description->flags;
    // The icon object is overwritten in place, so other views on it see the new parameters. The
    // description's flags replace the whole flag word.
    AssignIconParameters(*m_icon, *description->icon);
    return 1;
}

int CEditIcon::DescribeParameter(tagPexIcon* description) const
{
    return Describe(description, IsNoteIconStatus(m_icon));
}

int CEditIcon::ConstructParameter(const tagPexIcon* description)
{
    return Construct(description, description && IsNoteIconStatus(description->icon.get()) && m_icon);
}

int CEditVibratoIcon::DescribeParameter(tagPexIcon* description) const
{
    return Describe(description, IsVibratoStatus(m_icon));
}

int CEditVibratoIcon::ConstructParameter(const tagPexIcon* description)
{
    return Construct(description, description && IsVibratoStatus(description->icon.get()) && m_icon);
}
