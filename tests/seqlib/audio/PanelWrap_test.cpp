#include "seqlib/audio/PanelWrap.h"

#include "platform/DynamicLibrary.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kFunctions = {
    "PANEL_Init", "PANEL_SetParent", "PANEL_SetPlay", "PANEL_SetStop", "PANEL_SendPPQPos",
    "PANEL_SendGetPPQPos", "PANEL_SendGetTempo", "PANEL_SetMakeData", "PANEL_SendAllFlash",
    "PANEL_SendSelectTrack", "PANEL_SendPlayMode", "PANEL_SendMixerData", "PANEL_SendDeviceFile",
    "PANEL_SendPanel2Device"};

// The stand-in's call log, read through a handle of our own on the same loaded library.
std::string LogOf(const std::string& library)
{
    cx::DynamicLibrary lib(library);
    auto log = lib.Bind<const char* (*)()>("StubPanel_Log");
    return log ? log() : "<no log>";
}

// Calls every forwarder once; the values returned by the five that answer.
std::vector<int> CallAll(CPanelWrap& panel, cx::PostTarget* parent)
{
    uint8_t mode[40] = {3};
    uint8_t message[8] = {9};
    char path[] = "/tmp/device";
    panel.SetParent(parent);
    panel.SetPlay(480);
    panel.SetStop();
    std::vector<int> results{panel.SendPPQPos(960), panel.SendGetPPQPos(), panel.SendGetTempo()};
    panel.SetMakeData();
    panel.SendAllFlash();
    panel.SendSelectTrack(0x8001);
    panel.SendPlayMode(mode, sizeof mode);
    panel.SendMixerData(2, 0.5, -0.25, 1);
    results.push_back(panel.SendDeviceFile(path, sizeof path));
    results.push_back(panel.SendPanel2Device(message, sizeof message));
    return results;
}

}  // namespace

TEST(CPanelWrap, ForwardsEveryCallUnchangedOnceBound)
{
    CPanelWrap panel;
    ASSERT_EQ(panel.LoadPanelWrap("stubpanel.dll"), 1);
    EXPECT_EQ(panel.GetStatus(), 0);  // bound, not yet initialised
    EXPECT_EQ(panel.InitPanelWrap("CANTORIX"), 1);
    EXPECT_EQ(panel.GetStatus(), 1);
    cx::ThreadMessageQueue parent;
    EXPECT_EQ(CallAll(panel, &parent), (std::vector<int>{961, 11, 120000, -7, 1234}));
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "Init CANTORIX;SetParent %p;SetPlay 480;SetStop;SendPPQPos 960;SendGetPPQPos;SendGetTempo;"
                  "SetMakeData;SendAllFlash;SendSelectTrack 8001;SendPlayMode 3 40;"
                  "SendMixerData 2 0.50 -0.25 1;SendDeviceFile /tmp/device 12;SendPanel2Device 9 8;",
                  static_cast<void*>(&parent));
    EXPECT_EQ(LogOf("stubpanel.dll"), expected);

    // A refused init leaves the functions bound but the status failed.
    EXPECT_EQ(panel.InitPanelWrap("refuse"), 0);
    EXPECT_EQ(panel.GetStatus(), -1);
}

TEST(CPanelWrap, WithoutTheLibraryEveryCallIsSkipped)
{
    CPanelWrap panel;
    EXPECT_EQ(panel.LoadPanelWrap("/nonexistent/folder/quorl.dll"), 0);
    EXPECT_EQ(panel.GetStatus(), -1);
    EXPECT_EQ(CallAll(panel, nullptr), std::vector<int>(5, -1));
    EXPECT_EQ(panel.InitPanelWrap("CANTORIX"), 0);
    EXPECT_EQ(panel.GetStatus(), -1);

    // Unloading twice is harmless and forgets everything, also a bound library.
    ASSERT_EQ(panel.LoadPanelWrap("stubpanel.dll"), 1);
    panel.UnloadPanelWrap();
    panel.UnloadPanelWrap();
    EXPECT_EQ(panel.GetStatus(), 0);
    const std::string before = LogOf("stubpanel.dll");
    EXPECT_EQ(CallAll(panel, nullptr), std::vector<int>(5, -1));
    EXPECT_EQ(LogOf("stubpanel.dll"), before);
}

// Each stand-in lacks one function: binding stops there with status -2; the functions bound
// before it still reach the library, the later ones are skipped.
TEST(CPanelWrap, AMissingFunctionStopsTheBindingThere)
{
    for (size_t missing = 0; missing < kFunctions.size(); ++missing) {
        SCOPED_TRACE(kFunctions[missing]);
        const std::string library = "stubpanel_no_" + kFunctions[missing] + ".dll";
        CPanelWrap panel;
        EXPECT_EQ(panel.LoadPanelWrap(library), 0);
        EXPECT_EQ(panel.GetStatus(), -2);
        // PANEL_Init bound: init works and sets the status; otherwise it fails with -1.
        EXPECT_EQ(panel.InitPanelWrap("x"), missing > 0 ? 1 : 0);
        EXPECT_EQ(panel.GetStatus(), missing > 0 ? 1 : -1);

        const std::vector<int> results = CallAll(panel, nullptr);
        const std::string log = LogOf(library);
        // Forwarders in the order CallAll uses them, with the index of their function.
        const std::pair<size_t, const char*> calls[] = {
            {1, "SetParent"},     {2, "SetPlay 480"},      {3, "SetStop;"},        {4, "SendPPQPos 960"},
            {5, "SendGetPPQPos"}, {6, "SendGetTempo"},     {7, "SetMakeData"},     {8, "SendAllFlash"},
            {9, "SendSelectTrack"}, {10, "SendPlayMode"}, {11, "SendMixerData"}, {12, "SendDeviceFile"},
            {13, "SendPanel2Device"}};
        for (const auto& [index, text] : calls) {
            EXPECT_EQ(log.find(text) != std::string::npos, index < missing) << text;
        }
        const int expected[] = {961, 11, 120000, -7, 1234};
        const size_t returning[] = {4, 5, 6, 12, 13};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(results[i], returning[i] < missing ? expected[i] : -1) << kFunctions[returning[i]];
        }
    }
}
