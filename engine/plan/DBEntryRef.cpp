/*
 * The setters keep typeCode in step with the kind or sub-kind. The style name is copied in and out
 * with an optional size cap that leaves room for a terminator.
 */
#include "engine/plan/DBEntryRef.h"

#include <cstring>

namespace cx {

int32_t CDBEntryRef::TypeOfKind(int32_t kind)
{
    switch (kind) {
    case kKindAttack:
        return kTypeAttack;
    case kKindRelease:
        return kTypeRelease;
    case kKindNoteToNote:
        return kTypeNoteToNote;
    default:
        return kTypeNone;
    }
}

void CDBEntryRef::SetKind(int32_t newKind)
{
    kind = newKind;
    typeCode = TypeOfKind(newKind);
}

void CDBEntryRef::SetSubKind(int32_t newSubKind)
{
    subKind = newSubKind;
    // A sub-kind other than vibrato clears the type code, even when the kind had set one.
    typeCode = newSubKind == kSubKindVibrato ? kTypeVibrato : kTypeNone;
}

int CDBEntryRef::SetStyleName(const char* text, int32_t maxSize)
{
    styleName.reset();
    if (text == nullptr || text[0] == '\0')
        return 0;
    size_t length = std::strlen(text);
    if (maxSize != kWholeText && maxSize <= int64_t(length))
        length = maxSize > 0 ? size_t(maxSize - 1) : 0;
    try {
        styleName.emplace(text, length);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int CDBEntryRef::GetStyleName(char* buffer, int32_t maxSize) const
{
    if (buffer == nullptr)
        return 1;
    // A size of zero, or below -1, returns 0 without touching the buffer.
    if (maxSize == 0 || maxSize < kWholeText)
        return 0;
    buffer[0] = '\0';
    if (!styleName)
        return 0;
    size_t length = styleName->size();
    if (maxSize != kWholeText && maxSize <= int64_t(length))
        length = size_t(maxSize - 1);
    std::memcpy(buffer, styleName->data(), length);
    buffer[length] = '\0';
    return 0;
}

void CDBEntryRef::Reset(int32_t /*expectedKind*/)
{
    // The kind is saved first because the reassignment resets it to -1.
    const int32_t keptKind = kind;
    *this = CDBEntryRef{};
    SetKind(keptKind);
}

void CDBEntryRef::CopyRefTo(CDBEntryRef& target) const
{
    target = *this;
}

}  // namespace cx
