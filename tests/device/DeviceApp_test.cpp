// The device's application object, its sending dialog, and how it looks for a running editor.
#include "device/DeviceApp.h"
#include "device/DeviceFixture.h"
#include "device/SendingInfoDialog.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "voicedb/TestApplication.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <fstream>
#include <sys/stat.h>

namespace {

using cxtest::Command;
using cxtest::PathCommand;

// Each test runs on the temporary user folders of its base fixture, and the registry test relies
// on neither registry key being present when it starts.
class DeviceApp : public cxtest::TestUserFolders {};

TEST_F(DeviceApp, TheAudioTemporaryFolderIsPrivateAndNamesAreUnique)
{
    CDeviceApp app;
    EXPECT_EQ(app.AudioTempFolder(), CacheFolder() / "audiotemp");
    // Zero-initialised so the mode check below reads nothing stale if stat were to leave fields
    // unset.
    struct stat st {};
    ASSERT_EQ(::stat(app.AudioTempFolder().c_str(), &st), 0);
    // Only the permission bits are compared, and they must be exactly owner read, write and search
    // (0700), with nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto first = app.MakeUniqueTempName("PQ", "mid");
    EXPECT_EQ(first.parent_path(), app.AudioTempFolder());
    const std::string name = first.filename().string();
    // Two prefix characters, eight hex digits and ".mid" make fourteen, for example "PQ" +
    // "0a1b2c3d" + ".mid".
    ASSERT_EQ(name.size(), 2 + 8 + 4u);
    EXPECT_EQ(name.substr(0, 2), "PQ");
    // Searching from index 2, the first character outside lowercase hex must sit at index 10, so
    // positions 2 to 9 are all hex digits.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 2), 10u);
    EXPECT_EQ(name.substr(10), ".mid");
    // The name is made a real file so that each later name has to avoid a file that now exists.
    std::ofstream(first).put('x');
    // Three more names in a row, each checked against the files already on disk and then created,
    // so a repeated name would fail here.
    for (int i = 0; i < 3; ++i) {
        const auto next = app.MakeUniqueTempName("PQ", "mid");
        EXPECT_FALSE(std::filesystem::exists(next));
        std::ofstream(next).put('x');
    }
}

// EngineFolder takes the parent folder of the DBMANAGER key's Path, so "/opt/cantorix/bin/QPL.dll"
// gives "/opt/cantorix/bin", while EditorPath returns the APPLICATION key's Path unchanged; with
// no keys both are empty.
TEST_F(DeviceApp, TheRegistryNamesTheEngineFolderAndTheEditor)
{
    EXPECT_EQ(CDeviceApp::EngineFolder(), std::filesystem::path());
    EXPECT_EQ(CDeviceApp::EditorPath(), "");
    cx::RegKey key;
    // Create and SetString return 0 on success, which is what is asserted.
    ASSERT_EQ(key.Create(cx::HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER"), 0);
    ASSERT_EQ(key.SetString("Path", "/opt/cantorix/bin/QPL.dll"), 0);
    EXPECT_EQ(CDeviceApp::EngineFolder(), std::filesystem::path("/opt/cantorix/bin"));
    ASSERT_EQ(key.Create(cx::HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\APPLICATION\\CX7E30D9B2F41C5A"), 0);
    ASSERT_EQ(key.SetString("Path", "/opt/cantorix/bin/cantorix"), 0);
    EXPECT_EQ(CDeviceApp::EditorPath(), "/opt/cantorix/bin/cantorix");
}

class DeviceEditorSide : public cxtest::DeviceTest {};

TEST_F(DeviceEditorSide, ARunningEditorIsSeenByItsLockBeforeItConnects)
{
    // The fixture connected a panel in SetUp; dropping it here leaves the device with no editor
    // connected.
    RWPComDisconnect(m_panel);
    // Polled because the device notices the disconnect only after a while.
    ASSERT_TRUE(cxtest::Eventually([&] { return !m_device->IsEditorConnected(); }));
    EXPECT_FALSE(m_device->IsPanelAppLaunched());
    // Constructing the named mutex takes the editor's instance lock; IsOwner confirms no other
    // holder had it.
    cx::NamedMutex editor(cx::kEditorInstanceName);
    ASSERT_TRUE(editor.IsOwner());
    // The device now counts the editor as launched from the lock alone, with no panel connection.
    EXPECT_TRUE(m_device->IsPanelAppLaunched());
    EXPECT_TRUE(m_device->IsCloseOK());
}

TEST_F(DeviceEditorSide, ASecondDeviceFileWhileTheDialogIsUpReusesIt)
{
    // Three hundred records of eight bytes each: type 3 (little-endian) and length 0, so every
    // record is an empty channel-3 record.
    const auto path = Root() / "long";
    {
        std::ofstream file(path, std::ios::binary);
        const uint8_t empty[8] = {3, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 300; ++i) {
            file.write(reinterpret_cast<const char*>(empty), sizeof empty);
        }
    }
    // Both path commands go out in one exchange and no notice comes back at once, since the
    // reading goes on afterwards.
    EXPECT_TRUE(Exchange({PathCommand(path.string()), PathCommand(path.string())}).empty());
    EXPECT_TRUE(m_device->IsSendingDialogOpen());
    // One dialog for both; the reading ends with its notice and the dialog closes.
    EXPECT_EQ(Ids(IdleUntil(DEVMSG_DEVICE_FILE_LOADED)), std::vector<uint32_t> {DEVMSG_DEVICE_FILE_LOADED});
    // The idle call is run on each poll because the dialog is closed from there once the reading
    // is done.
    EXPECT_TRUE(cxtest::Eventually([&] {
        m_device->Idle();
        return !m_device->IsSendingDialogOpen();
    }));
}

class SendingDialog : public cxtest::TestUserFolders {
protected:
    // Widgets need a running application, so one is started for the whole suite and stopped after
    // it.
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }
    // Returns the first visible top-level window titled "CANTORIX", or nullptr when there is none.
    static QWidget* Shown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == "CANTORIX") {
                return widget;
            }
        }
        return nullptr;
    }
};

TEST_F(SendingDialog, ShowsItsNoticeOnTopUntilClosed)
{
    CSendingInfoDialog dialog;
    ASSERT_TRUE(dialog.Create());
    QWidget* window = Shown();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const auto* label = window->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Cantorix is sending information of CANTORIX track(s).");
    EXPECT_TRUE(dialog.Create());  // already up: the same window
    // Every top-level window with the title is counted, visible or not, so a second window made by
    // the repeated Create would show here.
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->windowTitle() == "CANTORIX" ? 1 : 0;
    }
    EXPECT_EQ(count, 1);
    dialog.Close();
    // After Close no window with the title is visible.
    EXPECT_EQ(Shown(), nullptr);
}

TEST_F(SendingDialog, CallsFromAnotherThreadReachTheApplicationsThread)
{
    CSendingInfoDialog dialog;
    // Create is called from a thread of its own; IsOpen is already true after the join, but the
    // window appears only once processEvents runs the application thread's pending work.
    std::thread([&] { dialog.Create(); }).join();
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_TRUE(cxtest::Eventually([&] {
        QApplication::processEvents();
        return Shown() != nullptr;
    }));
    std::thread([&] { dialog.Close(); }).join();
    EXPECT_TRUE(cxtest::Eventually([&] {
        QApplication::processEvents();
        return Shown() == nullptr;
    }));
}

}  // namespace
