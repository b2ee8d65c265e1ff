/*
 * Tests the window that shows database-loading progress: the block layout of its moving bar, the
 * dialog's labels, timer, caption and closing, and how a load through CDbLoader opens, freezes and
 * ends the window. Before each test the fixture installs the progress window, clears the record of
 * an earlier successful load, registers the fake manager library and takes hold of its controls.
 * After each test it waits until no progress thread or window is left, so no window carries over
 * into the next test. LoadOnWorker runs LoadAll on a second thread while the test thread handles
 * events. Other tests call LoadAll on the GUI thread itself, in host mode, or with no application
 * at all.
 */
#include "engine/db/gui/ProgressWnd.h"

#include "LoadFixture.h"
#include "engine/db/DbLoader.h"
#include "engine/db/QplBridge.h"
#include "engine/db/ReadDbProgress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using cx::CDbLoader;
using cx::CQplBridge;
using cx::CReadDBProgressDlg;
using cx::test::FakeManager;
using cx::test::FakeManagerFile;
using Clock = std::chrono::steady_clock;

using Blocks = std::vector<std::pair<int, int>>;

TEST(ReadDbProgressBar, BlocksMoveOneUnitPerTickAndStartOver)
{
    // 170 pixels: unit 8, blocks 6 wide with 2-pixel gaps, starting W/8 = 21 to the left.
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(0, 170), Blocks{});
    // Each pair is a half-open pixel range [start, end), so {3, 9} is the 6-pixel block at x =
    // 3..8.
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(1, 170), Blocks{});   // phase 1: still left of the bar
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(20, 170), Blocks{});  // phase 0 again after 2 s
    // From tick 2 the row has entered the bar; its first block is cut to 0..1 at the left edge.
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(2, 170), (Blocks{{0, 1}, {3, 9}, {11, 17}, {19, 25}, {27, 33}}));
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(10, 170), (Blocks{{59, 65}, {67, 73}, {75, 81}, {83, 89}, {91, 97}}));
    // One tick shifts every block right by exactly one 8-pixel unit: 59 at tick 10 becomes 67 at
    // tick 11.
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(11, 170), (Blocks{{67, 73}, {75, 81}, {83, 89}, {91, 97}, {99, 105}}));
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(19, 170),
              (Blocks{{131, 137}, {139, 145}, {147, 153}, {155, 161}, {163, 169}}));
    // Tick 30 repeats tick 10, so the layout cycles every 20 ticks.
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(30, 170), CReadDBProgressDlg::BarBlocks(10, 170));
    // A narrow bar: the blocks that run off the right end are cut, the first empty one ends the row.
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(19, 100), (Blocks{{83, 86}, {88, 91}, {93, 96}, {98, 100}}));
    // A bar of zero width gets no blocks at any tick.
    EXPECT_EQ(CReadDBProgressDlg::BarBlocks(5, 0), Blocks{});
}

class ProgressWndTest : public cx::test::LoadTest {
protected:
    static void SetUpTestSuite()
    {
        // Only one QApplication may exist per process, so one is made only when none is running
        // yet.
        if (QApplication::instance() == nullptr) {
            // The count and names are static because Qt requires argc and argv to stay valid for
            // the whole life of the QApplication.
            static int argc = 1;
            static char name[] = "test_zgn_load";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    // Destroying the application here lets the later ReadDbProgressWithoutApplication test find no
    // QCoreApplication instance when the suites run in file order.
    static void TearDownTestSuite() { s_app.reset(); }

    void SetUp() override
    {
        LoadTest::SetUp();
        // Without this, a successful load in an earlier test would make every later first load
        // silent, as the second instance in FirstLoadShowsTheWindowWhichLingers shows.
        CDbLoader::ForgetSuccessfulLoadForTest();
        cx::SetReadDbHostMode(false);
        cx::InstallReadDbProgressWindow();
        // The BoundLoader bridges made inside the tests read this registry value when they are
        // constructed, so it has to be written before any of them exists.
        cx::test::RegisterManagerPath(FakeManagerFile().string());
        // The controls load the same library file the bridges bind, and constructing them resets
        // the fake's state for this test.
        m_fake = std::make_unique<FakeManager>(FakeManagerFile());
    }
    void TearDown() override
    {
        // A window left after a normal load lingers past the end of LoadAll, so teardown waits up
        // to 5 s. Then it drops the fake's tables before the base fixture removes the machine
        // root.
        EXPECT_TRUE(WaitWindowGone(5000));
        cx::SetReadDbProgressFactory(nullptr);
        cx::SetReadDbHostMode(false);
        m_fake.reset();
        LoadTest::TearDown();
    }

    static bool WaitWindowGone(int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            // Flushing deferred deletions each pass makes a window scheduled for deletion really
            // go away, so it stops being counted as open.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Both conditions must hold: the progress thread has ended and the count of open
            // windows is zero. If the deadline passes first the function returns false, and with
            // ms = 0 it returns false without checking.
            if (cx::CurrentReadDbProgressThread() == nullptr && cx::ReadDbWindowsOpen() == 0) {
                return true;
            }
        }
        return false;
    }
    // Runs the load on a thread of its own while this (the GUI) thread keeps handling events.
    bool LoadOnWorker(CDbLoader& loader)
    {
        // Only done is read across threads while the worker runs. ok is read only after join,
        // which orders the worker's write before that read.
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread worker([&] {
            ok = loader.LoadAll();
            done = true;
        });
        // The progress window lives on this thread, so the updates the worker causes are handled
        // only while this loop keeps processing events.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        worker.join();
        // This last pass delivers the events posted just before the worker finished, so the window
        // shows its final texts when the test looks at it.
        QCoreApplication::processEvents();
        return ok;
    }
    void RegisterDatabases(int count)
    {
        // Databases v0 to v(count-1) go to bank 0, programs 0 to count-1. count must be at least
        // 1, or the name below goes to program -1.
        for (int i = 0; i < count; ++i) {
            const std::string path = WriteDb("v" + std::to_string(i));
            m_fake->SetVoice(0, i, path.c_str());
        }
        // Naming the last program "Alto" is what makes the database label read "Alto Voice DB..."
        // once a load finishes.
        m_fake->SetVirtualVoiceName(0, count - 1, "Alto");
    }

    static std::unique_ptr<QApplication> s_app;
    std::unique_ptr<FakeManager> m_fake;
};
std::unique_ptr<QApplication> ProgressWndTest::s_app;

TEST_F(ProgressWndTest, ProgressShowsTextsCounterAndCaption)
{
    CReadDBProgressDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Initializing CANTORIX");
    EXPECT_EQ(dialog.Label(CReadDBProgressDlg::kIdLabel)->text().toStdString(), "Now reading");
    // OnInitDialog starts the timer, and each OnTimer call below advances the tick by one.
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.TimerRunning());
    dialog.show();
    for (int i = 0; i < 10; ++i) {
        dialog.OnTimer();
    }
    EXPECT_EQ(dialog.Tick(), 10);

    // The bar at tick 10 has its blocks where the block rule puts them.
    const QRect client = dialog.Bar()->contentsRect();
    const QImage bar = dialog.Bar()->grab().toImage();
    const Blocks blocks = CReadDBProgressDlg::BarBlocks(10, client.width());
    ASSERT_FALSE(blocks.empty());
    // Pixels are sampled along the middle row of the content area.
    const int y = client.top() + client.height() / 2;
    EXPECT_EQ(bar.pixelColor(client.left() + blocks[0].first, y), QColor(0, 0, 255));
    // The pixel at the block's end is grey because the range excludes its end, and so is the pixel
    // just left of its start.
    EXPECT_EQ(bar.pixelColor(client.left() + blocks[0].second, y), QColor(192, 192, 192));
    EXPECT_EQ(bar.pixelColor(client.left() + blocks[0].first - 1, y), QColor(192, 192, 192));

    cx::SetReadDbDatabaseText("Alto Voice DB...");
    cx::SetReadDbCounterText("3/12");
    // OnProgress copies the shared texts into the labels and adds the counter to the title after
    // two spaces. It also resets the tick to 0.
    dialog.OnProgress();
    EXPECT_EQ(dialog.Label(CReadDBProgressDlg::kIdDatabase)->text().toStdString(), "Alto Voice DB...");
    EXPECT_EQ(dialog.Label(CReadDBProgressDlg::kIdCounter)->text().toStdString(), "3/12");
    EXPECT_EQ(dialog.windowTitle().toUtf8().toStdString(), std::string("Initializing CANTORIX  3/12"));
    EXPECT_EQ(dialog.Tick(), 0);
    // BarBlocks(0, ...) is empty, so every third pixel across the row is checked and must be grey.
    const QImage grey = dialog.Bar()->grab().toImage();  // plain grey until the next tick
    for (int x = client.left(); x < client.right(); x += 3) {
        ASSERT_EQ(grey.pixelColor(x, y), QColor(192, 192, 192)) << x;
    }
}

TEST_F(ProgressWndTest, ClosingOnlyHidesUntilTheWindowEnds)
{
    CReadDBProgressDlg dialog(nullptr);
    dialog.OnInitDialog();
    dialog.show();
    // While closing is not allowed, Esc leaves the dialog visible. Calling close() hides it and
    // stops its timer without ending it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());  // Esc does nothing during the load
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.TimerRunning());
    dialog.show();
    // After AllowClosing, the same Esc key does hide the dialog.
    dialog.AllowClosing();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ProgressWndTest, FirstLoadShowsTheWindowWhichLingers)
{
    RegisterDatabases(3);
    cx::test::BoundLoader instance;
    ASSERT_TRUE(LoadOnWorker(instance.loader));
    const auto returned = Clock::now();

    // The progress thread outlives the load, which is why its dialog can still be inspected after
    // LoadAll has returned.
    cx::CDlgReadDBProgressThread* thread = cx::CurrentReadDbProgressThread();
    ASSERT_NE(thread, nullptr);
    CReadDBProgressDlg* dialog = thread->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->Label(CReadDBProgressDlg::kIdCounter)->text().toStdString(), "3/3");
    EXPECT_EQ(dialog->Label(CReadDBProgressDlg::kIdDatabase)->text().toStdString(), "Alto Voice DB...");
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Initializing CANTORIX  3/3");
    EXPECT_FALSE(dialog->TimerRunning());  // frozen at the finish
    EXPECT_EQ(dialog->Tick(), 0);

    ASSERT_TRUE(WaitWindowGone(4000));
    const auto lingered = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - returned).count();
    // The 300 ms slack allows for the linger having started a little before LoadAll returned and
    // `returned` was taken.
    EXPECT_GE(lingered, cx::CDlgReadDBProgressThread::kLingerMs - 300);

    // A second engine instance of the process loads silently.
    cx::test::BoundLoader second;
    // No record was cleared since the first success, so this second load opens no progress thread.
    ASSERT_TRUE(LoadOnWorker(second.loader));
    EXPECT_EQ(cx::CurrentReadDbProgressThread(), nullptr);
}

TEST_F(ProgressWndTest, FailedLoadShowsTheWindowAgainNextTime)
{
    RegisterDatabases(2);
    // An unreadable file registered at bank 1, program 0 makes the whole LoadAll fail, but the
    // window is still shown.
    m_fake->SetVoice(1, 0, WriteGarbage("broken.ddb").c_str());
    cx::test::BoundLoader instance;
    EXPECT_FALSE(LoadOnWorker(instance.loader));
    EXPECT_NE(cx::CurrentReadDbProgressThread(), nullptr);
    ASSERT_TRUE(WaitWindowGone(4000));

    // Clearing the broken entry and loading again on the same loader shows the window again,
    // because the failed load recorded no success.
    m_fake->SetVoice(1, 0, nullptr);
    EXPECT_TRUE(LoadOnWorker(instance.loader));
    ASSERT_NE(cx::CurrentReadDbProgressThread(), nullptr);
    EXPECT_EQ(cx::CurrentReadDbProgressThread()->Dialog()->windowTitle().toStdString(), "Initializing CANTORIX  2/2");
}

TEST_F(ProgressWndTest, LoadOnTheGuiThreadItself)
{
    RegisterDatabases(2);
    cx::test::BoundLoader instance;
    const auto start = Clock::now();
    // LoadAll runs on the GUI thread itself, with no event loop pumping meanwhile.
    ASSERT_TRUE(instance.loader.LoadAll());
    // No event ran meanwhile, and no wait was needed: the window was reached by direct calls.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1500);
    ASSERT_NE(cx::CurrentReadDbProgressThread(), nullptr);
    EXPECT_EQ(cx::CurrentReadDbProgressThread()->Dialog()->windowTitle().toStdString(), "Initializing CANTORIX  2/2");
}

TEST_F(ProgressWndTest, HostModeEndsTheWindowWithoutLingering)
{
    cx::SetReadDbHostMode(true);
    RegisterDatabases(2);
    cx::test::BoundLoader instance;
    ASSERT_TRUE(LoadOnWorker(instance.loader));
    const auto returned = Clock::now();
    ASSERT_TRUE(WaitWindowGone(1000));
    // In host mode the window ends within 500 ms of LoadAll returning instead of lingering.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - returned).count(), 500);
    // With nothing open, a wait of 0 ms already answers true.
    EXPECT_TRUE(cx::WaitReadDbWindowsGone(0));
}

TEST(ReadDbProgressWithoutApplication, NoWindowAndTheSameLoad)
{
    // This test has no fixture and no application. It builds its own temporary root and only works
    // if no earlier suite left a QCoreApplication alive.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "cx-load-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so it needs the writable pattern.data().
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ::setenv("CANTORIX_ROOT", pattern.c_str(), 1);
    cx::test::RegisterManagerPath(FakeManagerFile().string());
    {
        FakeManager fake(FakeManagerFile());
        cx::ddbw::DdbDesc desc = cx::ddbw::MakeSyntheticDesc(3, 3, 2);
        const std::string path = pattern + "/v.ddb";
        ASSERT_TRUE(cx::ddbw::WriteFile(path, cx::ddbw::BuildDdb(desc)));
        fake.SetVoice(0, 0, path.c_str());

        CDbLoader::ForgetSuccessfulLoadForTest();
        cx::InstallReadDbProgressWindow();
        // Without an application the factory makes no progress thread.
        EXPECT_EQ(cx::MakeReadDbProgressThread(std::make_shared<cx::CReadDbHandover>()), nullptr);
        cx::test::BoundLoader instance;
        // The load still succeeds and finds its voice, so a missing window does not change what
        // gets loaded.
        EXPECT_TRUE(instance.loader.LoadAll());
        EXPECT_NE(instance.loader.FindVoiceDb(0, 0), nullptr);
        EXPECT_EQ(cx::CurrentReadDbProgressThread(), nullptr);
        // The factory is cleared while the fake library is still loaded. The environment variable
        // set above is left in place.
        cx::SetReadDbProgressFactory(nullptr);
    }
    std::error_code ec;
    // Passing an error_code keeps a failed removal from throwing out of the test.
    std::filesystem::remove_all(pattern, ec);
}

}  // namespace
