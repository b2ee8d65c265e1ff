// What the user dictionary tests share: a machine root with a "UDIC" folder, the registry value
// that names the current dictionary, dictionary files written and read as another program
// would, and a message box handler that records the texts and answers as the test says.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileAttributes.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "pronounce/user_dictionary/UserDictionaryManager.h"
#include "platform/TestMachineRoot.h"

namespace cxtest {

class HwxFixture : public TestMachineRoot {
protected:
    void SetUp() override
    {
        TestMachineRoot::SetUp();
        m_previousHandler = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t flags) {
            m_boxes.push_back(text);
            if (!m_answers.empty()) {
                const int answer = m_answers.front();
                m_answers.pop_front();
                return answer;
            }
            return cx::DefaultButton(flags);
        });
    }
    void TearDown() override
    {
        cx::SetMessageBoxHandler(m_previousHandler);
        TestMachineRoot::TearDown();
    }

    std::filesystem::path Folder() const { return Root() / "UDIC"; }

    static void SetCurrentDictionary(const std::string& name)
    {
        CUserDictionaryManager::WriteRegistryName(name);
    }

    // Writes a dictionary file as a hand edit would (marks left as the file had them).
    void WriteFile(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(Folder());
        const auto path = Folder() / name;
        cx::SetFileAttributes(path, 0);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(Folder() / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    uint32_t Attributes(const std::string& name) const
    {
        uint32_t attributes = 0;
        cx::GetFileAttributes(Folder() / name, attributes);
        return attributes;
    }

    CUserDictionaryManager::Environment Environment(uint32_t busyLimitMs = 300) const
    {
        CUserDictionaryManager::Environment environment;
        environment.folder = Folder();
        environment.worker.busyLimitMs = busyLimitMs;
        environment.worker.minimumShowMs = 0;
        return environment;
    }

    std::vector<std::string> m_boxes;
    std::deque<int> m_answers;

private:
    cx::MessageBoxHandler m_previousHandler;
};

}  // namespace cxtest
