// The mixer window, headless: fader positions to dB and tenths through clicks, solo on one
// strip of three and off again, typed values (also through the in-place edit), the strip limit,
// strip states, the output selector, the layout and sizing, and closing that only hides.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/MixerWnd.h"
#include "editor/app/PlaybackManager.h"
#include "editor/controls/ControlsTest.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/PnlScrollBar.h"
#include "platform/WaveOutDevices.h"

namespace {

// Fixture: a playback manager with three wave tracks and the device name "Capture", plus a mixer
// whose strips are built from it, so each strip index matches a track index.
class MixerTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        manager = std::make_unique<CPlaybackManager>(m_devices);
        manager->ResetDefaults();
        // This device name is what the output selector test expects as the master's route and as
        // the third menu entry.
        manager->SetAudioDeviceName("Capture");
        for (int i = 0; i < 3; ++i) manager->AddTrackWave(new CTrackWave);
        mixer = std::make_unique<CMixerWnd>();
        mixer->BuildChannels(manager.get());
    }
    void TearDown() override
    {
        // The mixer is destroyed first because its operations write into the manager's tracks, as
        // every test reads back through the manager's getters.
        mixer.reset();
        manager.reset();
        ControlsTest::TearDown();
    }

    // A press (and release) at the centre of a strip's control.
    void Click(int strip, const QRect& control)
    {
        // Control rectangles such as kMuteRect are relative to a strip; adding the strip's host
        // top-left turns the centre into view coordinates, so one rectangle hits the same control
        // on any strip.
        const QPoint at = control.center() + mixer->StripView()->GetStrip(strip)->GetHostRect().topLeft();
        mixer->StripView()->OnLButtonDown(at);
        mixer->StripView()->OnLButtonUp(at);
    }
    // The read-out shows dB, a pan step, "MUTE" or "SOLO" depending on the strip's state.
    std::string Readout(int strip) const { return mixer->GetChannel(strip)->readout; }

    cx::WaveOutDevices m_devices;
    std::unique_ptr<CPlaybackManager> manager;
    std::unique_ptr<CMixerWnd> mixer;
};

TEST_F(MixerTest, FaderPositionsGiveTheTableValuesAndTenths)
{
    ASSERT_EQ(mixer->GetChannelCount(), 3);
    // Strip numbers are one-based text, so index 1 reads "2".
    EXPECT_EQ(mixer->GetChannel(1)->number, "2");
    EXPECT_EQ(Readout(1), "0.0");
    CMixerChannelStrip* strip = mixer->StripView()->GetStrip(1);
    const QRect fader = strip->Volume().GetHostRect();
    // Each case gives a press point, then the expected fader position, dB, volume in tenths sent
    // to the manager, and read-out: the top is position -17 at 5.548853 dB, sent as 55 and shown
    // "5.5"; the bottom is 67 at -89.806555 dB, sent as -898 and shown "-89.8".
    const struct {
        QPoint at;
        int position;
        double db;
        int tenths;
        const char* readout;
    } cases[] = {
        {QPoint(fader.center().x(), fader.top()), -17, 5.548853, 55, "5.5"},
        {QPoint(fader.center().x(), fader.bottom()), 67, -89.806555, -898, "-89.8"},
    };
    for (const auto& c : cases) {
        mixer->StripView()->OnLButtonDown(c.at);
        mixer->StripView()->OnLButtonUp(c.at);
        EXPECT_EQ(mixer->GetChannel(1)->fader, c.position);
        EXPECT_FLOAT_EQ(mixer->GetChannel(1)->db, float(c.db));
        EXPECT_EQ(manager->GetTrackVolume(1), c.tenths);
        EXPECT_EQ(Readout(1), c.readout);
    }
    // Position 0: a press on the knob sends its value.
    mixer->GetChannel(1)->fader = 0;
    const QPoint knob = strip->Volume().KnobRect().center();
    mixer->StripView()->OnLButtonDown(knob);
    mixer->StripView()->OnLButtonUp(knob);
    EXPECT_EQ(manager->GetTrackVolume(1), 0);
    EXPECT_EQ(Readout(1), "0.0");
    EXPECT_EQ(mixer->StripView()->GetSelected(), 1);
    // FaderPositionDb maps a position to dB; FaderPositionAtOrBelow maps back, and -3 dB resolves
    // to position 11, the same position the typed "-3" and the channel state tests expect.
    EXPECT_DOUBLE_EQ(FaderPositionDb(0), 0.0);
    EXPECT_EQ(FaderPositionAtOrBelow(-3.0), 11);

    // The pan knob: fully right, read-out of the step.
    const QRect pan = strip->Pan().GetHostRect();
    // Only a press is sent: at the pan knob's right edge it already sets the full-right step 64 in
    // the record and the manager and switches the read-out to that step.
    mixer->StripView()->OnLButtonDown(QPoint(pan.right(), pan.center().y()));
    EXPECT_EQ(mixer->GetChannel(1)->pan, 64);
    EXPECT_EQ(manager->GetTrackPan(1), 64);
    EXPECT_EQ(Readout(1), "64");
}

TEST_F(MixerTest, SoloOnTheSecondOfThreeMutesTheOthersAndOffRestoresTheSavedMutes)
{
    Click(0, CMixerChannelStrip::kMuteRect);  // strip 1 muted before solo
    EXPECT_EQ(manager->GetTrackMute(0), 1);
    EXPECT_EQ(Readout(0), "MUTE");

    // Soloing strip 1 mutes every other strip and marks only strip 1 as solo; strip 0 was already
    // muted and stays so.
    Click(1, CMixerChannelStrip::kSoloRect);
    EXPECT_TRUE(mixer->StripView()->IsSoloMode());
    EXPECT_EQ(mixer->StripView()->GetSoloCount(), 1);
    EXPECT_EQ(mixer->StripView()->GetSoloOwner(), 1);
    EXPECT_EQ(Readout(0), "MUTE");
    EXPECT_EQ(Readout(1), "SOLO");
    EXPECT_EQ(Readout(2), "MUTE");
    EXPECT_EQ((std::vector<int>{manager->GetTrackMute(0), manager->GetTrackMute(1), manager->GetTrackMute(2)}),
              (std::vector<int>{1, 0, 1}));
    EXPECT_EQ((std::vector<int>{manager->GetTrackSolo(0), manager->GetTrackSolo(1), manager->GetTrackSolo(2)}),
              (std::vector<int>{0, 1, 0}));
    // A strip added while solo mode is on starts muted.
    ASSERT_EQ(mixer->AddChannel(), 1);
    // The added strip gets index 3; removing it again keeps the restore checks below to the
    // original three strips.
    EXPECT_EQ(mixer->GetChannel(3)->mute, 1);
    ASSERT_EQ(mixer->RemoveChannel(3), 1);

    // A second click on the owner's solo ends solo mode and restores the mutes saved when it
    // began: strip 0 muted, strips 1 and 2 not, and their read-outs back to dB.
    Click(1, CMixerChannelStrip::kSoloRect);
    EXPECT_FALSE(mixer->StripView()->IsSoloMode());
    EXPECT_EQ(Readout(0), "MUTE");
    EXPECT_EQ(Readout(1), "0.0");
    EXPECT_EQ(Readout(2), "0.0");
    EXPECT_EQ((std::vector<int>{manager->GetTrackMute(0), manager->GetTrackMute(1), manager->GetTrackMute(2)}),
              (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(manager->GetTrackSolo(1), 0);

    // Removing the solo owner ends solo mode with the mutes restored.
    Click(2, CMixerChannelStrip::kSoloRect);
    ASSERT_TRUE(mixer->StripView()->IsSoloMode());
    ASSERT_EQ(mixer->RemoveChannel(2), 1);
    EXPECT_FALSE(mixer->StripView()->IsSoloMode());
    // After strip 2 goes, strip 1 is unmuted again and strip 0 keeps its saved mute.
    EXPECT_EQ(mixer->GetChannel(1)->mute, 0);
    EXPECT_EQ(mixer->GetChannel(0)->mute, 1);
}

TEST_F(MixerTest, TypedValuesAreClampedToTheFaderAndTheKnob)
{
    // Each row gives typed text, then read-out, fader position and tenths: "10" lies above the top
    // and clamps to -17 and 5.5, "-200" lies below the bottom and clamps to 67 and -89.8, and
    // unparsable "abc" falls back to position 0 and 0.0.
    const struct {
        const char* text;
        const char* readout;
        int position;
        int tenths;
    } volumes[] = {{"10", "5.5", -17, 55}, {"-3", "-3.0", 11, -30}, {"-200", "-89.8", 67, -898}, {"abc", "0.0", 0, 0}};
    for (const auto& c : volumes) {
        mixer->ApplyReadoutText(0, c.text);
        EXPECT_EQ(Readout(0), c.readout) << c.text;
        EXPECT_EQ(mixer->GetChannel(0)->fader, c.position) << c.text;
        EXPECT_EQ(manager->GetTrackVolume(0), c.tenths) << c.text;
    }
    mixer->SetReadout(*mixer->GetChannel(0), 0);  // a pan read-out
    const struct {
        const char* text;
        int step;
    } pans[] = {{"100", 64}, {"-100", -64}, {"12", 12}};
    // Pan text is clamped to -64..64 and "12" is taken as is; the read-out shows the plain step.
    for (const auto& c : pans) {
        mixer->ApplyReadoutText(0, c.text);
        EXPECT_EQ(Readout(0), std::to_string(c.step));
        EXPECT_EQ(mixer->GetChannel(0)->pan, c.step);
        EXPECT_EQ(manager->GetTrackPan(0), c.step);
    }
    // The master through its own operations.
    mixer->ApplyReadoutText(-1, "-3");
    EXPECT_EQ(manager->GetMasterVolume(), -30);
    EXPECT_EQ(mixer->GetMasterRecord().readout, "-3.0");

    // Through the in-place edit opened by a double click on the read-out.
    const QPoint readout = CMixerChannelStrip::kReadoutRect.center() +
                           mixer->StripView()->GetStrip(2)->GetHostRect().topLeft();
    // A double click on strip 2's read-out opens the in-place edit for that strip, prefilled with
    // the current read-out text.
    mixer->StripView()->OnLButtonDblClk(readout);
    ASSERT_EQ(mixer->GetEditIndex(), 2);
    CInPlaceEdit* edit = mixer->ReadoutEdit();
    EXPECT_EQ(edit->text(), "0.0");
    EXPECT_EQ(edit->BkColor(), QColor(240, 240, 240));
    edit->setText("-3");
    // The text is set in code, so the modified flag is set by hand before End commits it as an
    // Enter.
    edit->setModified(true);
    edit->End(CInPlaceEdit::kEnter, true);
    EXPECT_EQ(Readout(2), "-3.0");
    EXPECT_EQ(manager->GetTrackVolume(2), -30);
}

TEST_F(MixerTest, StripsAreLimitedAndStatesRoundTrip)
{
    while (mixer->GetChannelCount() < 16) ASSERT_EQ(mixer->AddChannel(), 1);
    EXPECT_EQ(mixer->AddChannel(), 0) << "a 17th strip";
    EXPECT_EQ(mixer->GetChannelCount(), 16);
    EXPECT_EQ(mixer->GetChannel(15)->number, "16");
    // InsertChannel is refused as well when the list is full.
    EXPECT_EQ(mixer->InsertChannel(3), 0);
    ASSERT_EQ(mixer->RemoveChannel(0), 1);
    // With 15 strips, index 16 lies past the end and is refused.
    EXPECT_EQ(mixer->InsertChannel(16), 0) << "outside the list";
    // The insert succeeds and the numbers are rewritten, so the sixteenth strip again reads "16".
    EXPECT_EQ(mixer->InsertChannelAt(14, 1), 1);
    EXPECT_EQ(mixer->GetChannel(15)->number, "16");
    // Strips lie side by side 54 pixels wide, so strip 15 starts at 810.
    EXPECT_EQ(mixer->StripView()->GetStrip(15)->GetHostRect().left(), 15 * 54);

    CMixerChannelState state;
    state.flags = 2;
    std::snprintf(state.route, sizeof state.route, "ReWire");
    state.volume = -3.0f;
    state.pan = -0.5f;
    // A volume of -3 dB is stored as fader position 11 (see FaderPositionAtOrBelow), while the
    // read-back still gives -3.0.
    ASSERT_EQ(mixer->SetChannelState(1, state), 1);
    CMixerChannelState back;
    ASSERT_EQ(mixer->GetChannelState(1, back), 1);
    EXPECT_EQ(back.flags, 2u);
    EXPECT_STREQ(back.route, "ReWire");
    EXPECT_FLOAT_EQ(back.volume, -3.0f);
    EXPECT_FLOAT_EQ(back.pan, -0.5f);
    EXPECT_EQ(mixer->GetChannel(1)->fader, 11);
    // Index 16 is one past the last strip and is rejected with 0; for strip state, -1 does not
    // address the master.
    EXPECT_EQ(mixer->GetChannelState(16, back), 0);
    EXPECT_EQ(mixer->SetChannelState(-1, state), 0);

    // The master takes the pan step itself, clamped.
    state.flags = 1;
    state.pan = 100.0f;
    state.volume = 20.0f;
    mixer->SetMasterState(state);
    // For the master, flags 1 comes back as mute, pan 100 clamps to step 64, and 20 dB clamps to
    // the top position -17.
    EXPECT_EQ(mixer->GetMasterRecord().pan, 64);
    EXPECT_EQ(mixer->GetMasterRecord().fader, -17);
    EXPECT_EQ(mixer->GetMasterRecord().mute, 1);

    // Moving strip 0 by -1 leaves the numbering as it was: the last strip still reads "16".
    mixer->MoveChannel(0, -1);
    EXPECT_EQ(mixer->GetChannel(15)->number, "16");
    mixer->RemoveAllChannels();
    EXPECT_EQ(mixer->GetChannelCount(), 0);
}

TEST_F(MixerTest, OutputSelectorStoresTheModeAndRelabels)
{
    // Settings are attached so that the mode chosen in the menu is also written into the system
    // settings.
    CAppSettingGroups settings;
    mixer->SetSettings(&settings);
    EXPECT_EQ(mixer->GetMasterRecord().route, "Capture");
    // The menu has the two ReWire modes and then the device name, and the device entry is checked
    // in the default mode.
    auto items = mixer->OutputMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "ReWire(Master)");
    EXPECT_EQ(items[1].text, "ReWire(All Tracks)");
    EXPECT_EQ(items[2].text, "Capture");
    EXPECT_TRUE(items[2].checked);
    EXPECT_TRUE(items[0].enabled);

    // ReWire for all tracks sets output mode 2 in the manager and in the settings; the master
    // route then reads "-" and each strip's route reads "ReWire".
    mixer->OnOutputCommand(ID_OUTPUT_REWIRE_ALL);
    EXPECT_EQ(manager->GetOutputMode(), 2);
    tagSystemSettings system;
    settings.GetSystemSettings(system);
    EXPECT_EQ(system.outputMode, 2);
    EXPECT_EQ(mixer->GetMasterRecord().route, "-");
    EXPECT_EQ(mixer->GetChannel(0)->route, "ReWire");
    EXPECT_TRUE(mixer->OutputMenuItems()[1].checked);

    // ReWire on the master alone shows "ReWire" on the master and "Master" on the strips; the
    // device command returns to mode 0 and the device name.
    mixer->OnOutputCommand(ID_OUTPUT_REWIRE_MASTER);
    EXPECT_EQ(mixer->GetMasterRecord().route, "ReWire");
    EXPECT_EQ(mixer->GetChannel(0)->route, "Master");
    mixer->OnOutputCommand(ID_OUTPUT_DEVICE);
    EXPECT_EQ(manager->GetOutputMode(), 0);
    EXPECT_EQ(mixer->GetMasterRecord().route, "Capture");
}

TEST_F(MixerTest, LayoutSizingAndClosingOnlyHides)
{
    // For width 315 the strip view is 216 wide (four 54-pixel strips) and 268 high above a
    // 16-pixel scroll bar; the master takes the last 94 pixels after a 5-pixel gap, since 216 + 5
    // + 94 = 315.
    const CMixerWnd::Layout layout = CMixerWnd::LayoutFor(315);
    EXPECT_EQ(layout.view, QRect(0, 0, 216, 268));
    EXPECT_EQ(layout.scroll, QRect(0, 268, 216, 16));
    EXPECT_EQ(layout.master, QRect(221, 0, 94, 284));
    // SnapClientWidth rounds to whole strips plus the 99 pixels of gap and master: 1000 is capped
    // at the three strips there are, 10 is raised to one strip, and 30 spare pixels beyond two
    // strips are dropped.
    EXPECT_EQ(mixer->SnapClientWidth(1000), 3 * 54 + 99);
    EXPECT_EQ(mixer->SnapClientWidth(10), 54 + 99);
    EXPECT_EQ(mixer->SnapClientWidth(2 * 54 + 99 + 30), 2 * 54 + 99);

    mixer->show();
    // A resize is snapped the same way, and the height is held at 284.
    mixer->resize(700, 300);
    EXPECT_EQ(mixer->width(), 3 * 54 + 99);
    EXPECT_EQ(mixer->height(), 284);
    mixer->resize(2 * 54 + 99, 284);
    EXPECT_EQ(mixer->StripView()->width(), 108);
    // Scrolling by a strip, then a thumb position beyond the end.
    mixer->OnScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(mixer->StripView()->GetScrollOffset(), 54);
    EXPECT_EQ(mixer->StripView()->GetStrip(1)->GetHostRect().left(), 0);
    mixer->OnScroll(SB_THUMBPOSITION, 5);
    EXPECT_EQ(mixer->StripView()->GetScrollOffset(), 54);

    QSignalSpy hidden(mixer.get(), &CMixerWnd::hiddenByClose);
    // A value set before closing lets the check after show prove that the state survives.
    mixer->ApplyReadoutText(0, "-3");
    // close() returns false; the window is only hidden, hiddenByClose fires once, and the strips
    // and values stay.
    EXPECT_FALSE(mixer->close());
    EXPECT_FALSE(mixer->isVisible());
    EXPECT_EQ(hidden.count(), 1);
    mixer->show();
    EXPECT_EQ(Readout(0), "-3.0");
    EXPECT_EQ(mixer->GetChannelCount(), 3);
    // The window paints without a fault.
    QImage image(mixer->size(), QImage::Format_RGB32);
    // Rendering into an offscreen image exercises every paint path with the window's current size.
    mixer->render(&image);
}

}  // namespace
