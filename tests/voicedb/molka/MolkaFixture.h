// Fixture for the singer editor library's tests: a machine root of its own with voice and
// expression folders, "Path" naming the built manager library, a QApplication (offscreen),
// message boxes recorded and answered from a queue, and voices installed through the manager
// library as their installer would.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "voicedb/QPL.h"
#include "voicedb/TestApplication.h"
#include "voicedb/manager/VoiceFixture.h"
#include "voicedb/molka/MolkaModule.h"

namespace cxtest {

struct ShownBox {
    std::string text;
    std::string caption;
    uint32_t flags;
};

class MolkaFixture : public VoiceFixture {
protected:
    static void SetUpTestSuite() { StartApplication(); }
    static void TearDownTestSuite() { StopApplication(); }

    void SetUp() override
    {
        // Pinned for the process, so that the sanitizer can still name the code behind what the
        // manager keeps until the process ends.
        static void* const pinned = ::dlopen(QPL_LIBRARY_PATH, RTLD_NOW | RTLD_NODELETE);
        (void)pinned;
        VoiceFixture::SetUp();
        SetString(kDBManagerKey, "Path", QPL_LIBRARY_PATH);
        m_previousBox = cx::SetMessageBoxHandler([this](const std::string& text, const std::string& caption,
                                                        uint32_t flags) {
            m_boxes.push_back({text, caption, flags});
            if (m_answers.empty()) return cx::DefaultButton(flags);
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
    }

    void TearDown() override
    {
        m_module.reset();
        m_qpl.reset();
        cx::SetMessageBoxHandler(m_previousBox);
        VoiceFixture::TearDown();
    }

    // The module of the singer editor, initialised (which binds and initialises the manager).
    CMolkaModule& Module()
    {
        if (!m_module) {
            m_module = std::make_unique<CMolkaModule>();
            m_module->Init();
        }
        return *m_module;
    }

    // The manager library bound directly, for setting up and checking (Module() first).
    template <class Fn>
    Fn Qpl(const char* name)
    {
        if (!m_qpl) m_qpl = std::make_unique<cx::DynamicLibrary>(QPL_LIBRARY_PATH);
        return m_qpl->Bind<Fn>(name);
    }

    // Installs a voice through the manager; it gets a virtual voice in the first empty cell of
    // its bank (its language).
    void InstallVoice(const std::string& id, uint32_t language, const std::string& name, const std::string& extra = "")
    {
        Module();
        const std::string source = InstallerLeavesVoice(id, language, name, extra);
        ASSERT_EQ(Qpl<decltype(&QPL_AddVoice)>("QPL_AddVoice")(source.c_str(), id.c_str(), id.c_str()), 0);
    }

    // The virtual voice name of a cell, "" when it has none.
    std::string NameOf(int bank, int program)
    {
        char buffer[256] = {};
        return Qpl<decltype(&QPL_GetVirtualVoiceName)>("QPL_GetVirtualVoiceName")(bank, program, buffer,
                                                                                  sizeof buffer) == 0
                   ? buffer
                   : "";
    }

    // A parameter of a cell's virtual voice, "-" when the cell or the parameter is missing.
    std::string ParameterOf(int bank, int program, const std::string& name)
    {
        QPLParameterTable* table = nullptr;
        if (Qpl<decltype(&QPL_GetVirtualVoiceParameters)>("QPL_GetVirtualVoiceParameters")(bank, program, &table) !=
                0 ||
            table == nullptr)
            return "-";
        for (const QPLParameterRow* row = table->rows; row->name != nullptr; ++row) {
            if (CParameterList::NamesEqual(row->name, name)) return row->value;
        }
        return "-";
    }

    static bool ReadDword(const char* name, uint32_t* value)
    {
        return RegReadValue(kDBManagerKey, name, value, 4, cx::REG_DWORD) == 0;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const ShownBox& box : m_boxes) texts.push_back(box.text);
        return texts;
    }

    std::unique_ptr<CMolkaModule> m_module;
    std::unique_ptr<cx::DynamicLibrary> m_qpl;
    cx::MessageBoxHandler m_previousBox;
    std::vector<ShownBox> m_boxes;
    std::deque<int> m_answers;
};

}  // namespace cxtest
