// The synthetic singer's databases for the planner tests: the Japanese voice, the English voice
// and the expression database as the singer builder wrote them at build time, opened once per
// test process through the engine's own reader. Variants with parts of the timbre data left out
// (and no units) are written on request into a temporary folder removed when the process ends.
#pragma once

#include "engine/db/VoiceDbFile.h"
#include "tools/ddbwriter/DdbWriter.h"
#include "tools/mksinger/SingerBuilder.h"
#include "tools/mksinger/SingerFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace cxtest {

class SingerVoices {
public:
    enum Db { kJapanese, kEnglish, kExpression };

    static SingerVoices& Get()
    {
        static SingerVoices voices;
        return voices;
    }

    // The opened database; null when it cannot be opened.
    cx::CVoiceDbFile* Open(Db db)
    {
        auto& slot = m_open[db];
        if (!slot) {
            const std::filesystem::path folder = CX_PLAN_SINGER_DIR;
            const auto path = db == kJapanese  ? cx::singer::JapaneseDdb(folder)
                              : db == kEnglish ? cx::singer::EnglishDdb(folder)
                                               : cx::singer::ExpressionDdb(folder);
            slot = std::make_unique<cx::CVoiceDbFile>();
            EXPECT_EQ(slot->Open(path, 44100.0f, 0, 0), 1) << path;
            if (!slot->IsOpen())
                slot.reset();
        }
        return slot.get();
    }

    // The Japanese voice's dictionary and timbre models, with the named phonemes marked as having
    // no timbre model (and their models left out), and without units (a new file each call).
    std::unique_ptr<cx::CVoiceDbFile> JapaneseWithout(const std::set<std::string>& phonemes)
    {
        if (!m_japaneseBase) {
            m_japaneseBase = cx::singer::BuildVoiceDesc(cx::singer::JapaneseInventory(), "partial");
            m_japaneseBase->units.clear();
        }
        cx::ddbw::DdbDesc desc = *m_japaneseBase;
        for (auto& phoneme : desc.phonemes)
            if (phonemes.count(phoneme.name) != 0)
                phoneme.attribute8 = 1;
        std::erase_if(desc.timbre, [&](const auto& model) { return phonemes.count(model.phoneme) != 0; });
        return OpenDesc(desc, "partial" + std::to_string(++m_variants) + ".ddb");
    }

    // A voice's dictionary and timbre models behind `fillers` phonemes of its own (named "#f0",
    // "#f1", ...), so that its phonemes sit at high dictionary indices; without units.
    std::unique_ptr<cx::CVoiceDbFile> BehindFillers(Db language, int fillers)
    {
        cx::ddbw::DdbDesc desc = cx::singer::BuildVoiceDesc(
            language == kEnglish ? cx::singer::EnglishInventory() : cx::singer::JapaneseInventory(), "padded");
        desc.units.clear();
        std::vector<cx::ddbw::PhonemeDesc> phonemes;
        for (int i = 0; i < fillers; ++i)
            phonemes.push_back({"#f" + std::to_string(i), 1, 0});
        phonemes.insert(phonemes.end(), desc.phonemes.begin(), desc.phonemes.end());
        desc.phonemes = std::move(phonemes);
        return OpenDesc(desc, "padded" + std::to_string(++m_variants) + ".ddb");
    }

private:
    SingerVoices()
    {
        // Variants go to a folder of their own.
        std::string pattern = (std::filesystem::temp_directory_path() / "cxplan-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_folder = pattern;
    }
    ~SingerVoices()
    {
        m_open.clear();
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }

    std::unique_ptr<cx::CVoiceDbFile> OpenDesc(const cx::ddbw::DdbDesc& desc, const std::string& name)
    {
        const auto path = m_folder / name;
        if (m_folder.empty() || !cx::ddbw::WriteFile(path, cx::ddbw::BuildDdb(desc)))
            return nullptr;
        auto db = std::make_unique<cx::CVoiceDbFile>();
        if (db->Open(path, 44100.0f, 0, 0) != 1)
            return nullptr;
        return db;
    }

    std::filesystem::path m_folder;
    std::map<Db, std::unique_ptr<cx::CVoiceDbFile>> m_open;
    std::optional<cx::ddbw::DdbDesc> m_japaneseBase;
    int m_variants = 0;
};

}  // namespace cxtest
