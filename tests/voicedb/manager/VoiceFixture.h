// Fixture for the voice and expression operations: voices and expression databases as their
// installers leave them (registry key with "Installed", files in a source folder), and helpers
// to read the scrambled files the manager writes.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ManagerFixture.h"
#include "voicedb/FileWorker.h"
#include "voicedb/Registrations.h"

namespace cxtest {

class VoiceFixture : public ManagerFixture {
protected:
    static std::string Scrambled(std::string text)
    {
        ScrambleBytes(text.data(), text.size());
        return text;
    }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    static void SetDword(const std::string& key, const char* name, uint32_t value)
    {
        ASSERT_EQ(RegWriteValue(key.c_str(), name, &value, 4, cx::REG_DWORD), 1);
    }

    static std::string VoiceKeyOf(const std::string& id) { return std::string(kVoiceKey) + "\\" + id; }
    static std::string VvoiceKeyOf(const std::string& id) { return VoiceKeyOf(id) + "\\vvoice"; }
    static std::string ExpKeyOf(const std::string& name) { return std::string(kExpressionKey) + "\\" + name; }

    // The registry key an installer makes, and the voice's two files in a folder of the root.
    std::string InstallerLeavesVoice(const std::string& id, uint32_t language, const std::string& voiceName,
                                     const std::string& extra = "")
    {
        SetDword(VoiceKeyOf(id), "Installed", 1);
        SetDword(VoiceKeyOf(id), kVoiceLanguageValue, language);
        const std::string source = (Root() / ("inst-" + id)).string();
        WriteFile(source + "/" + id + ".ddb", "DDB of " + id);
        WriteFile(source + "/" + id + ".vvd",
                  Scrambled("\"ID\" = \"voice\"\r\n\"VOICENAME\" = \"" + voiceName +
                            "\"\r\n\"Harmonics\" = \"10\"\r\n" + extra));
        return source;
    }

    // An expression database as its installer leaves it: key with "Installed", files in a folder.
    std::string InstallerLeavesExp(const std::string& name, const std::string& info)
    {
        SetDword(ExpKeyOf(name), "Installed", 1);
        const std::string source = (Root() / ("exp-" + name)).string();
        WriteFile(source + "/" + name + ".ddb", "EXP DDB");
        WriteFile(source + "/" + name + ".ved", Scrambled(info));
        WriteFile(source + "/a.wav", "A");
        WriteFile(source + "/b.wav", "B");
        return source;
    }

    // Installs a voice through the manager; its first virtual voice's number.
    int AddVoice(const std::string& id, uint32_t language, const std::string& voiceName)
    {
        const std::string source = InstallerLeavesVoice(id, language, voiceName);
        EXPECT_EQ(Manager().AddVoice(source, id, id), 0);
        return Number(int(language), FirstCellOf(int(language), id));
    }

    int FirstCellOf(int bank, const std::string&)
    {
        for (int p = 0; p < 128; ++p)
            if (Number(bank, p) != 0) return p;
        return -1;
    }

    int Number(int bank, int program)
    {
        int number = 0;
        Manager().GetVoiceCell(bank, program, &number);
        return number;
    }

    std::string VirtualVoiceText(int number)
    {
        return Scrambled(FileBytes(Manager().GetVoiceDir() + "vvoice" + std::to_string(number) + ".vvd"));
    }

    // A request whose destination is the given cell.
    static tagVoiceRequest RequestTo(int bank, int program)
    {
        tagVoiceRequest request;
        request.destinationGiven = 1;
        request.destinationBank = bank;
        request.destinationProgram = program;
        return request;
    }

    // A call that copies a path into the caller's buffer, and what it should answer.
    struct PathCase {
        const char* what;
        int bank, program;
        unsigned size;
        int expected;
    };
    // Runs each case through get(bank, program, buffer, size): 0 brings the path, any other
    // answer leaves the buffer alone.
    template <class Get>
    static void ExpectPathAnswers(Get get, const std::string& path, std::initializer_list<PathCase> cases)
    {
        for (const PathCase& c : cases) {
            std::vector<char> buffer(std::max(c.size, 1u) + 8, '#');
            EXPECT_EQ(get(c.bank, c.program, buffer.data(), c.size), c.expected) << c.what;
            if (c.expected == 0) {
                EXPECT_EQ(std::string(buffer.data()), path) << c.what;
            } else {
                EXPECT_EQ(buffer[0], '#') << c.what << ": buffer must be left alone";
            }
        }
    }

    static std::vector<std::string> ValueNames(const std::string& key)
    {
        std::vector<vdb::NamedValue> values;
        vdb::ListValues(key, values);
        std::vector<std::string> names;
        for (const auto& v : values) names.push_back(v.name);
        return names;
    }
};

}  // namespace cxtest
