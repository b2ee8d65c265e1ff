// Shared set-up of the tests that run the whole editor in-process on the demo song: the
// offscreen application, a temporary machine root with the synthetic singers installed, message
// boxes recorded (and answered with their default button), a capture and a null wave output
// device, and a settings file naming the audio device. One editor start per test: the
// application's libraries keep state that a second start in one process does not reset.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/app/EditorApp.h"
#include "editor/app/MainFrame.h"
#include "editor/score/ScoreWnd.h"
#include "platform/CaptureWaveOut.h"
#include "platform/MessageBox.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/model/Sequence.h"
#include "support/DatabaseManagerSetup.h"
#include "support/LetterToSoundLibraries.h"
#include "support/TestUserFolders.h"
#include "voicedb/TestApplication.h"

namespace cxtest {

inline const std::string kDemoSong = CX_EXAMPLES_DIR "/twinkle-sequence.mid";

class EditorOnDemoSong : public TestUserFolders {
protected:
    static void SetUpTestSuite() { StartApplication(); }
    static void TearDownTestSuite() { StopApplication(); }

    void SetUp() override
    {
        TestUserFolders::SetUp();
        ASSERT_NO_FATAL_FAILURE(InstallSyntheticSingers());
        // Typed and imported lyrics are converted, as in the editor's own run.
        ASSERT_TRUE(KeepLetterToSoundLoaded());
        m_previousBox = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t flags) {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(text);
            return cx::DefaultButton(flags);
        });
        m_devices.Add(m_capture);
        m_devices.Add(std::make_shared<cx::NullWaveOut>());
        m_env.devices = &m_devices;
        m_env.settingsPath = Root() / "XDG_CONFIG_HOME" / "cantorix.ini";
        m_env.showSplash = false;
        m_env.splashWaitMs = 0;
        m_env.cancelPreferenceSheets = true;
        m_env.userDictionary = "NOSUCHDICT.DLL";
        Device("Capture");
    }
    void TearDown() override
    {
        if (m_app) {
            m_app->ExitInstance();
            m_app.reset();
        }
        cx::SetMessageBoxHandler(m_previousBox);
        TestUserFolders::TearDown();
    }
    void Device(const std::string& name)
    {
        std::ofstream(m_env.settingsPath) << "[Audio]\nAudioOut=" << name << "\n";
    }

    // The editor on the demo song (or the song given); its score window.
    CScoreWnd* Start(const std::string& song = kDemoSong)
    {
        m_app = std::make_unique<CEditorApp>(m_env);
        if (!m_app->InitInstance({song})) return nullptr;
        CScoreWnd* score = m_app->GetMainFrame()->GetScoreWnd();
        return score && score->GetSequence() ? score : nullptr;
    }
    std::vector<std::string> Boxes()
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    std::string LastBox()
    {
        std::lock_guard lock(m_mutex);
        return m_boxes.empty() ? std::string() : m_boxes.back();
    }

    cx::WaveOutDevices m_devices;
    std::shared_ptr<cx::CaptureWaveOut> m_capture = std::make_shared<cx::CaptureWaveOut>("Capture");
    EditorAppEnvironment m_env;
    std::unique_ptr<CEditorApp> m_app;
    std::mutex m_mutex;
    std::vector<std::string> m_boxes;
    cx::MessageBoxHandler m_previousBox;
};

}  // namespace cxtest
