// The host tempo import against a scripted device on the com port: a tempo that never changes
// gives one record at the scan start and changes give one record each; a host that starts
// playing ends the import and the score window gets 11024; a first answer that never comes is a
// time-out on the (virtual) clock with "Time Out". The device is always told to stop scanning
// and the cursor position goes back to the host.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "editor/app/HostTempoImportDlg.h"
#include "platform/Clock.h"
#include "tests/editor/app/ReWireFixture.h"

namespace {

using cxtest::Bytes;
using cxtest::WordAt;
using cxtest::Words;

constexpr uint32_t kCursor = 7 * 15360;
constexpr uint32_t kStart = 15360;
constexpr uint32_t kEnd = 5 * 15360;
constexpr uint32_t kStep = 15360;

class ReWireImportTest : public cxtest::ReWireTest {
protected:
    // The device's side: takes every command, keeps it, and answers through the script.
    using Script = std::function<void(const Bytes& command)>;

    void StartDevice(Script script)
    {
        CreateDevice();
        ASSERT_EQ(manager->OpenPanel(&scoreTarget, "quorl.dll"), 1);
        ASSERT_TRUE(DeviceConnected());
        m_script = std::move(script);
        m_thread = std::thread([this] {
            Bytes buffer(8192);
            uint32_t size = 0;
            while (!m_stop) {
                if (RWDComReadImp(m_port, 1, uint32_t(buffer.size()), &size, buffer.data()) != RW_OK) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                const Bytes command(buffer.begin(), buffer.begin() + size);
                {
                    std::lock_guard lock(m_mutex);
                    m_received.push_back(command);
                }
                m_script(command);
            }
        });
    }
    void TearDown() override
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        ReWireTest::TearDown();
    }
    std::vector<Bytes> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    int Import()
    {
        CImportHostTempoDlg dialog;
        dialog.Setup(manager.get(), kCursor, kStart, kEnd, kStep);
        return dialog.DoModal();
    }
    // The host walks from the scan start, one report per step, with these tempos (the last one
    // is past the scan end).
    Script Walk(std::vector<uint32_t> tempos)
    {
        return [this, tempos](const Bytes& command) {
            const uint32_t id = WordAt(command, 0);
            if (id == 12) Notify(Words({1011, kCursor, tempos.front()}));
            if (id == 108 && WordAt(command, 4) == 1) {
                for (size_t k = 0; k < tempos.size(); ++k) {
                    Notify(Words({1011, kStart + uint32_t(k) * kStep, tempos[k]}));
                }
            }
        };
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Bytes> m_received;
    Script m_script;
};

TEST_F(ReWireImportTest, OneRecordPerTempoChangeFromTheScanStart)
{
    struct Case {
        std::vector<uint32_t> tempos;  // one per step, the last past the end
        std::vector<tagHostTempo> records;
    };
    const Case cases[] = {
        {{120000, 120000, 120000, 120000, 120000, 120000}, {{kStart >> 5, 500000}}},
        {{120000, 120000, 150000, 150000, 0, 60000}, {{kStart >> 5, 500000}, {(kStart + 2 * kStep) >> 5, 400000}}},
    };
    for (const Case& c : cases) {
        m_stop = false;
        score.calls.clear();
        m_received.clear();
        StartDevice(Walk(c.tempos));
        EXPECT_EQ(Import(), QDialog::Accepted);
        ASSERT_EQ(manager->GetHostTempoCount(), int(c.records.size()));
        for (size_t k = 0; k < c.records.size(); ++k) {
            EXPECT_EQ(manager->GetHostTempo(int(k))->position, c.records[k].position) << k;
            EXPECT_EQ(manager->GetHostTempo(int(k))->tempo, c.records[k].tempo) << k;
        }
        EXPECT_EQ(score.calls, std::vector<std::string>{"import"});
        ASSERT_TRUE(cxtest::Eventually([&] { return Received().size() >= 4; }));
        EXPECT_EQ(Received(), (std::vector<Bytes>{Words({12}), Words({108, 1, kStep, kStart}),
                                                  Words({108, 0, kStep, kStart}), Words({11, kCursor})}));
        m_stop = true;
        m_thread.join();
        RWDComDestroyImp(m_port);
        m_port = 0;
        manager->GetPanel().UnloadPanelWrap();
    }
}

TEST_F(ReWireImportTest, AHostThatStartsPlayingEndsTheImport)
{
    StartDevice([this](const Bytes& command) {
        const uint32_t id = WordAt(command, 0);
        if (id == 12) Notify(Words({1011, kCursor, 120000}));
        if (id == 108 && WordAt(command, 4) == 1) {
            Notify(Words({1011, kStart, 120000}));
            Notify(Words({1001}));
        }
    });
    EXPECT_EQ(Import(), QDialog::Rejected);
    EXPECT_TRUE(score.calls.empty());  // nothing imported
    cx::ThreadMessage event;
    ASSERT_TRUE(NextEvent(event));
    EXPECT_EQ(event.message, 11024u);
    ASSERT_TRUE(cxtest::Eventually([&] { return Received().size() >= 4; }));
    EXPECT_EQ(Received()[2], Words({108, 0, kStep, kStart}));
    EXPECT_EQ(Received()[3], Words({11, kCursor}));
}

TEST_F(ReWireImportTest, NoFirstAnswerIsATimeOut)
{
    StartDevice([](const Bytes&) {});
    cx::ManualClock clock;
    auto installed = clock.Install();
    EXPECT_EQ(Import(), QDialog::Rejected);
    EXPECT_GE(clock.Tick(), CImportHostTempoDlg::kFirstAnswerMs);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Time Out\n"});
    EXPECT_TRUE(score.calls.empty());
    ASSERT_TRUE(cxtest::Eventually([&] { return Received().size() >= 3; }));
    EXPECT_EQ(Received(), (std::vector<Bytes>{Words({12}), Words({108, 0, kStep, kStart}), Words({11, kCursor})}));
}

}  // namespace
