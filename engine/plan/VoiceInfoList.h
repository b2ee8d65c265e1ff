// The information list of an engine instance's loaded databases: one entry per loaded voice or
// expression database (kind 3, with its path) and one per virtual expression item of an
// expression database (kinds 6 to 9: attack, note-to-note transition, release, vibrato), with the
// item's number within its list, the database's bank select and program change and the item's
// name. The list owns its entries and their texts. One thread (the engine instance's). Failures
// are result codes: 1 for a missing buffer or target, a name too long, no match, a list that does
// not grow, or memory exhausted (the list or entry then stays as it was).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cx {

class CVoiceInfoEntry {
public:
    static constexpr uint32_t kDatabase = 3;
    static constexpr uint32_t kAttackItem = 6;
    static constexpr uint32_t kTransitionItem = 7;
    static constexpr uint32_t kReleaseItem = 8;
    static constexpr uint32_t kVibratoItem = 9;
    // Longest name GetItemName copies (its buffer holds this many bytes and the zero byte).
    static constexpr size_t kMaxItemName = 256;

    CVoiceInfoEntry() = default;
    virtual ~CVoiceInfoEntry() = default;

    // Null clears the text (0); otherwise a copy (1 when memory runs out, the old text gone).
    int SetItemName(const char* text) { return SetText(m_itemName, text); }
    int SetSecondText(const char* text) { return SetText(m_secondText, text); }
    int SetPath(const char* text) { return SetText(m_path, text); }

    // 1 without a buffer; 0 without a name (buffer unchanged); 1 for a name longer than 256
    // bytes; else the name and its zero byte are copied into buffer (at least 257 bytes), 0.
    int GetItemName(char* buffer) const;
    // Copies kind, numbers and texts into target: 1 without a target (or out of memory), else 0.
    int CopyTo(CVoiceInfoEntry* target) const;

    const std::optional<std::string>& ItemName() const { return m_itemName; }
    const std::optional<std::string>& SecondText() const { return m_secondText; }
    const std::optional<std::string>& Path() const { return m_path; }

    uint32_t kind = 0;
    int8_t itemNumber = 0;  // 1-based within the database's list of items; 0 for kind 3
    int8_t bankSelect = 0;
    int8_t programChange = 0;

private:
    static int SetText(std::optional<std::string>& field, const char* text);

    std::optional<std::string> m_itemName;
    std::optional<std::string> m_secondText;
    std::optional<std::string> m_path;
};

class CVoiceInfoList {
public:
    explicit CVoiceInfoList(bool growable);
    virtual ~CVoiceInfoList() = default;
    CVoiceInfoList(const CVoiceInfoList&) = delete;
    CVoiceInfoList& operator=(const CVoiceInfoList&) = delete;

    // 1 when the list does not grow; else appends one empty entry, which becomes the last
    // appended one (LastIndex), and returns 0. The caller fills it through Entry(LastIndex()).
    int AppendEntry();
    // Program change / bank select of the first entry of that kind and item number; 0 when none.
    int GetProgramOfItem(uint32_t kind, int itemNumber) const;
    int GetBankOfItem(uint32_t kind, int itemNumber) const;
    // GetItemName of the first entry matching all four; 1 when none matches.
    int GetItemName(char* buffer, int bank, int program, uint32_t kind, int itemNumber) const;

    CVoiceInfoEntry* Entry(int32_t index) const;
    int32_t LastIndex() const { return m_lastIndex; }
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    bool Growable() const { return m_growable; }

    int32_t dbCount = 0;  // databases the loader counted; the list itself does not read it
    std::array<int32_t, 256> reserved;

private:
    const CVoiceInfoEntry* FindItem(uint32_t kind, int itemNumber) const;

    int32_t m_lastIndex = 0;
    bool m_growable;
    std::vector<std::unique_ptr<CVoiceInfoEntry>> m_entries;
};

}  // namespace cx
