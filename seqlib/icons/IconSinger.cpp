/*
 * Reads and writes the singer icon's language and program codes through the base icon's section
 * and record paths, and asks the global voice database manager for the singer's name and voice
 * parameters by that code pair. Each Construct, Describe and Replace method runs the CIconObject
 * step first and touches the codes only when that step succeeds, so a failed base step leaves them
 * as they were.
 */
#include "seqlib/icons/IconSinger.h"

#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/SectionNumbers.h"
#include "seqlib/model/TypedFile.h"

CIconSinger::CIconSinger(int status, int articulation, int variation) : CIconObject(status, articulation, variation)
{
    // The length is set to 1 after the base constructor has run; the copying constructor sets it
    // again after copying the codes.
    SetLength(1);
}

CIconSinger::CIconSinger(const CIconSinger* src) : CIconObject(*src)
{
    m_languageCode = src->m_languageCode;
    m_programCode = src->m_programCode;
    SetLength(1);
}

int CIconSinger::ConstructParameter(CxTypedFile* file, const char* section)
{
    if (!CIconObject::ConstructParameter(file, section)) {
        return 0;
    }
    const std::string language = file->ReadAt(section, "Language", nullptr);
    // An empty text keeps the current code; otherwise only the low 8 bits of the decimal survive
    // the cast, so "300" gives 44.
    if (!language.empty()) {
        m_languageCode = static_cast<uint8_t>(ParseDecimal(language));
    }
    const std::string program = file->ReadAt(section, "Program", nullptr);
    if (!program.empty()) {
        m_programCode = static_cast<uint8_t>(ParseDecimal(program));
    }
    return 1;
}

int CIconSinger::DescribeParameter(CxTypedFile* file, const char* section) const
{
    if (!CIconObject::DescribeParameter(file, section)) {
        return 0;
    }
    WriteInt(file, section, "Language", m_languageCode);
    WriteInt(file, section, "Program", m_programCode);
    return 1;
}

int CIconSinger::ReplaceParameter(const CIconObject* src)
{
    if (!CIconObject::ReplaceParameter(src)) {
        return 0;
    }
    // The articulation and variation follow src even when src is not a singer icon; the codes are
    // copied only when the cast succeeds.
    SetArticulationField(src->GetArticulation());
    SetVariation(src->GetVariation());
    if (const auto* s = dynamic_cast<const CIconSinger*>(src)) {
        m_languageCode = s->m_languageCode;
        m_programCode = s->m_programCode;
    }
    return 1;
}

int CIconSinger::ConstructParameter(const tagSingerIconObject* record)
{
    if (!record || !CIconObject::ConstructParameter(&record->header)) {
        return 0;
    }
    // Only the low byte of each 16-bit field is kept, so 0x0105 gives 5.
    m_languageCode = static_cast<uint8_t>(record->languageCode & 0xFF);
    m_programCode = static_cast<uint8_t>(record->programCode & 0xFF);
    return 1;
}

int CIconSinger::DescribeParameter(tagSingerIconObject* record) const
{
    if (!record || !CIconObject::DescribeParameter(&record->header)) {
        return 0;
    }
    record->languageCode = m_languageCode;
    record->programCode = m_programCode;
    return 1;
}

std::string CIconSinger::GetSingerName()
{
    std::string name;
    // On failure the ID string is left as it was and only the placeholder name is returned.
    if (!theQPL.GetVoiceDB()->GetSingerName(name, m_languageCode, m_programCode)) {
        return "?????";
    }
    SetIDString(name);
    return name;
}

int CIconSinger::GetVoiceChangeParam(tagVoiceChangeParam* param) const
{
    return theQPL.GetVoiceDB()->GetVoiceChangeParam(param, m_languageCode, m_programCode);
}
