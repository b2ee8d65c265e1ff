// The singer-change icon: the language code and program code of the singer's cell in the
// voice database manager's voice map (its variation is language << 8 | program), and the
// singer's name and 18 voice parameters looked up in the global database manager. One thread
// at a time; an unknown singer gives the name "?????" and leaves a parameter record untouched.
#pragma once

#include <cstdint>
#include <string>

#include "seqlib/icons/IconObject.h"

// A singer's voice parameters, 0..127 each, 64 neutral.
struct tagVoiceChangeParam {
    uint8_t resonance[4][3];  // per resonance: frequency, band width, amplitude
    uint8_t harmonics;
    uint8_t noise;
    uint8_t brightness;
    uint8_t clearness;
    uint8_t genderFactor;
    uint8_t singingMethod;
};
static_assert(sizeof(tagVoiceChangeParam) == 18);

class TRUX_API CIconSinger : public CIconObject {
public:
    using CIconObject::ConstructParameter;
    using CIconObject::DescribeParameter;

    CIconSinger() : CIconSinger(kIconSinger, 1, 0) {}
    CIconSinger(int status, int articulation, int variation);
    explicit CIconSinger(const CIconSinger* src);

    int ConstructParameter(CxTypedFile* file, const char* section) override;
    int DescribeParameter(CxTypedFile* file, const char* section) const override;
    int ReplaceParameter(const CIconObject* src) override;

    int GetLanguageCode() const { return m_languageCode; }
    int GetProgramCode() const { return m_programCode; }
    void SetLanguageCode(int code) { m_languageCode = static_cast<uint8_t>(code); }
    void SetProgramCode(int code) { m_programCode = static_cast<uint8_t>(code); }
    // The singer's name from the voice database (it becomes the ID string), else "?????".
    std::string GetSingerName();
    int GetVoiceChangeParam(tagVoiceChangeParam* param) const;

    int ConstructParameter(const tagSingerIconObject* record);
    int DescribeParameter(tagSingerIconObject* record) const;

private:
    uint8_t m_languageCode = 0;
    uint8_t m_programCode = 0;
};
