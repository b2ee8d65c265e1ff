// The note-related icon kinds: the common base CIconExpression (the voice database manager's
// expression item the icon plays, with the singer and developer names of that item) and the
// note attack, note transition and note release with their duration and depth (0..127, 64 the
// middle). Vibratos are in IconVibrato.h. One thread at a time; setters refuse values out of
// range with 0, values read from files are taken as they stand.
#pragma once

#include <string>

#include "seqlib/icons/IconObject.h"

// Which expression item of the voice database manager an icon plays.
struct tagExpressionEntry {
    int category = 0;  // 2 attack, 3 transition, 4 release, 5 vibrato
    int bank = 0;
    int program = 0;
    int itemNumber = 0;
};

class TRUX_API CIconExpression : public CIconObject {
public:
    CIconExpression(int status, int articulation, int variation) : CIconObject(status, articulation, variation) {}
    explicit CIconExpression(const CIconExpression* src) : CIconExpression(*src) {}

    int LoadPreset(const char*) override { return 0; }
    int ReplaceParameter(const CIconObject* src) override;
    // Writes the icon as a preset file of a user icon.
    virtual int DescribeUserExpression(CxTypedFile* file) const;

    tagExpressionEntry* GetExpressionEntry() { return &m_entry; }
    const tagExpressionEntry* GetExpressionEntry() const { return &m_entry; }
    void SetExpressionEntry(const tagExpressionEntry& entry) { m_entry = entry; }
    // bank << 8 | program.
    uint16_t GetExpressionID() const;
    const std::string& GetOriginalSingerName() const { return m_originalSingerName; }
    const std::string& GetDevelopperName() const { return m_developerName; }
    void SetOriginalSingerName(const std::string& name) { m_originalSingerName = name; }
    void SetDevelopperName(const std::string& name) { m_developerName = name; }

    using CIconObject::ConstructParameter;
    using CIconObject::DescribeParameter;
    int ConstructParameter(const tagNoteIconObject* record);
    int DescribeParameter(tagNoteIconObject* record) const;
    int ConstructParameter(const tagVibratoIconObject* record);
    int DescribeParameter(tagVibratoIconObject* record) const;

protected:
    CIconExpression(const CIconExpression&) = default;

    int ConstructExpression(const tagIconHeader& header, const tagExpressionEntryRecord& entry,
                            const std::string& singer, const std::string& developer);
    void DescribeExpression(tagIconHeader& header, tagExpressionEntryRecord& entry, std::string& singer,
                            std::string& developer) const;

private:
    tagExpressionEntry m_entry;
    std::string m_originalSingerName;
    std::string m_developerName;
};

// Duration (and depth, where the kind has one) shared by the three note kinds.
class TRUX_API CIconNoteParameters : public CIconExpression {
public:
    using CIconExpression::ConstructParameter;
    using CIconExpression::DescribeParameter;

    int GetDuration() const { return m_duration; }
    int SetDuration(int value);

    int LoadPreset(const char* path) override;
    int ConstructParameter(CxTypedFile* file, const char* section) override;
    int DescribeParameter(CxTypedFile* file, const char* section) const override;
    int ReplaceParameter(const CIconObject* src) override;
    int DescribeUserExpression(CxTypedFile* file) const override;
    int ConstructParameter(const tagNoteIconObject* record);
    int DescribeParameter(tagNoteIconObject* record) const;

protected:
    CIconNoteParameters(int status, int articulation, int variation, bool hasDepth)
        : CIconExpression(status, articulation, variation), m_hasDepth(hasDepth) {}
    CIconNoteParameters(const CIconNoteParameters&) = default;

    int ReadPresetParameter(CxTypedFile* file, const char* section) override;
    int GetDepthValue() const { return m_depth; }
    int SetDepthValue(int value);

private:
    void ReadNoteKeys(CxTypedFile* file, const char* section);
    void WriteNoteKeys(CxTypedFile* file, const char* section) const;

    bool m_hasDepth;
    int m_duration = 64;
    int m_depth = 64;
};

class TRUX_API CIconNoteAttack : public CIconNoteParameters {
public:
    CIconNoteAttack(int status, int articulation, int variation)
        : CIconNoteParameters(status, articulation, variation, true) {}
    explicit CIconNoteAttack(const CIconNoteAttack* src) : CIconNoteParameters(*src) {}
    int GetDepth() const { return GetDepthValue(); }
    int SetDepth(int value) { return SetDepthValue(value); }
};

class TRUX_API CIconNoteTransit : public CIconNoteParameters {
public:
    CIconNoteTransit(int status, int articulation, int variation)
        : CIconNoteParameters(status, articulation, variation, false) {}
    explicit CIconNoteTransit(const CIconNoteTransit* src) : CIconNoteParameters(*src) {}
};

class TRUX_API CIconNoteRelease : public CIconNoteParameters {
public:
    CIconNoteRelease(int status, int articulation, int variation)
        : CIconNoteParameters(status, articulation, variation, true) {}
    explicit CIconNoteRelease(const CIconNoteRelease* src) : CIconNoteParameters(*src) {}
    int GetDepth() const { return GetDepthValue(); }
    int SetDepth(int value) { return SetDepthValue(value); }
};
