/*
 * Implements the note-related icon kinds on top of the common icon. CIconExpression copies, reads
 * and writes the expression entry and the singer and developer names, and CIconNoteParameters adds
 * a duration and, for kinds built with depth, a depth. Each operation first calls its base-class
 * version and gives 0 if that fails, so the common id, caption and length are settled before the
 * kind's own fields. The note and vibrato record forms share ConstructExpression and
 * DescribeExpression. The section forms add "Duration" and "Depth" keys to the same section the
 * base writes.
 */
#include "seqlib/icons/IconExpression.h"

#include "seqlib/model/TypedFile.h"

// ---- CIconExpression ----------------------------------------------------------------------

uint16_t CIconExpression::GetExpressionID() const
{
    // Only the low byte of bank and of program is kept; e.g. bank 0x12 and program 0x345 give
    // 0x1245.
    return static_cast<uint16_t>((m_entry.bank & 0xFF) << 8 | (m_entry.program & 0xFF));
}

int CIconExpression::ReplaceParameter(const CIconObject* src)
{
    // The base gives 0 for a null src, so the cast below never sees null.
    if (!CIconObject::ReplaceParameter(src)) {
        return 0;
    }
    // A source of another kind still succeeds, with only the common fields copied; this icon keeps
    // its own entry and names.
    if (const auto* e = dynamic_cast<const CIconExpression*>(src)) {
        m_entry = e->m_entry;
        m_originalSingerName = e->m_originalSingerName;
        m_developerName = e->m_developerName;
    }
    return 1;
}

int CIconExpression::DescribeUserExpression(CxTypedFile* file) const
{
    if (!file) {
        return 0;
    }
    // The name comes from the status and articulation tables, so a pair the tables lack writes an
    // empty value.
    file->WriteAt("Common", "Articulation", GetArticulationName(GetStatus(), GetArticulation()));
    // "Common" receives only the caption and "Parameter" only the length; the note kinds append
    // their keys to "Parameter" afterwards.
    WriteGlobalSection(file, "Common");
    WriteParameterSection(file, "Parameter");
    return 1;
}

int CIconExpression::ConstructExpression(const tagIconHeader& header, const tagExpressionEntryRecord& entry,
                                         const std::string& singer, const std::string& developer)
{
    // The header's id replaces status, articulation and variation; on failure the entry and names
    // are left untouched.
    if (!CIconObject::ConstructParameter(&header)) {
        return 0;
    }
    m_entry = {static_cast<int>(entry.category), static_cast<int>(entry.bank), static_cast<int>(entry.program),
               static_cast<int>(entry.itemNumber)};
    m_originalSingerName = singer;
    m_developerName = developer;
    return 1;
}

void CIconExpression::DescribeExpression(tagIconHeader& header, tagExpressionEntryRecord& entry, std::string& singer,
                                         std::string& developer) const
{
    // The result is ignored because the header is a reference here and so is never null.
    CIconObject::DescribeParameter(&header);
    entry = {static_cast<uint32_t>(m_entry.category), static_cast<uint32_t>(m_entry.bank),
             static_cast<uint32_t>(m_entry.program), static_cast<uint32_t>(m_entry.itemNumber)};
    singer = m_originalSingerName;
    developer = m_developerName;
}

int CIconExpression::ConstructParameter(const tagNoteIconObject* record)
{
    // A null record gives 0 before any field changes.
    return record ? ConstructExpression(record->header, record->entry, record->originalSingerName,
                                        record->developerName)
                  : 0;
}

int CIconExpression::DescribeParameter(tagNoteIconObject* record) const
{
    if (!record) {
        return 0;
    }
    DescribeExpression(record->header, record->entry, record->originalSingerName, record->developerName);
    return 1;
}

int CIconExpression::ConstructParameter(const tagVibratoIconObject* record)
{
    // Shares the note form's path; only the record type differs.
    return record ? ConstructExpression(record->header, record->entry, record->originalSingerName,
                                        record->developerName)
                  : 0;
}

int CIconExpression::DescribeParameter(tagVibratoIconObject* record) const
{
    if (!record) {
        return 0;
    }
    DescribeExpression(record->header, record->entry, record->originalSingerName, record->developerName);
    return 1;
}

// ---- the note kinds -----------------------------------------------------------------------

int CIconNoteParameters::SetDuration(int value)
{
    // Both ends are accepted; e.g. 128 is refused and the old duration is kept.
    if (value < 0 || value > 127) {
        return 0;
    }
    m_duration = value;
    return 1;
}

int CIconNoteParameters::SetDepthValue(int value)
{
    // Kinds built without depth, such as the transition, refuse every depth.
    if (!m_hasDepth || value < 0 || value > 127) {
        return 0;
    }
    m_depth = value;
    return 1;
}

void CIconNoteParameters::ReadNoteKeys(CxTypedFile* file, const char* section)
{
    // A missing key falls back to 64, the middle; a value present in the file is taken unchecked.
    m_duration = ReadInt(file, section, "Duration", 64);
    if (m_hasDepth) {
        // Only kinds with depth read this key, so a transition ignores any "Depth" in its file.
        m_depth = ReadInt(file, section, "Depth", 64);
    }
}

void CIconNoteParameters::WriteNoteKeys(CxTypedFile* file, const char* section) const
{
    WriteInt(file, section, "Duration", m_duration);
    if (m_hasDepth) {
        WriteInt(file, section, "Depth", m_depth);
    }
}

int CIconNoteParameters::ReadPresetParameter(CxTypedFile* file, const char* section)
{
    ReadParameterSection(file, section);
    ReadNoteKeys(file, section);
    return 1;
}

int CIconNoteParameters::LoadPreset(const char* path)
{
    return CIconObject::LoadPreset(path);
}

int CIconNoteParameters::ConstructParameter(CxTypedFile* file, const char* section)
{
    // The base reads the caption and Length, and ReadPresetParameter then reads Length again from
    // the same section with the same result, plus the note keys.
    if (!CIconExpression::ConstructParameter(file, section)) {
        return 0;
    }
    return ReadPresetParameter(file, section);
}

int CIconNoteParameters::DescribeParameter(CxTypedFile* file, const char* section) const
{
    if (!CIconExpression::DescribeParameter(file, section)) {
        return 0;
    }
    WriteNoteKeys(file, section);
    return 1;
}

int CIconNoteParameters::DescribeUserExpression(CxTypedFile* file) const
{
    if (!CIconExpression::DescribeUserExpression(file)) {
        return 0;
    }
    // Written to "Parameter" so the keys sit beside the Length that the base wrote there.
    WriteNoteKeys(file, "Parameter");
    return 1;
}

int CIconNoteParameters::ReplaceParameter(const CIconObject* src)
{
    if (!CIconExpression::ReplaceParameter(src)) {
        return 0;
    }
    // The variation is taken from any source kind, not only from note kinds.
    SetVariation(src->GetVariation());
    if (const auto* n = dynamic_cast<const CIconNoteParameters*>(src)) {
        m_duration = n->m_duration;
        // Depth is copied only when both icons have one; otherwise this icon keeps its own.
        if (m_hasDepth && n->m_hasDepth) {
            m_depth = n->m_depth;
        }
    }
    return 1;
}

int CIconNoteParameters::ConstructParameter(const tagNoteIconObject* record)
{
    if (!CIconExpression::ConstructParameter(record)) {
        return 0;
    }
    // Record values are copied without the 0..127 check the setters apply.
    m_duration = record->duration;
    if (m_hasDepth) {
        m_depth = record->depth;
    }
    return 1;
}

int CIconNoteParameters::DescribeParameter(tagNoteIconObject* record) const
{
    if (!CIconExpression::DescribeParameter(record)) {
        return 0;
    }
    record->duration = static_cast<uint8_t>(m_duration);
    // Kinds without depth write 0 into the record's depth.
    record->depth = m_hasDepth ? static_cast<uint8_t>(m_depth) : 0;
    return 1;
}
