// Fixture of the frame composition tests: the synthetic singer's voices with every unit player
// of an engine instance and a composer on them, answered by a chain's services.
#pragma once

#include "engine/synth/ArticulationPlayer.h"
#include "engine/synth/FrameComposer.h"
#include "engine/synth/NoteExpressionPlayers.h"
#include "engine/synth/StationaryPlayer.h"
#include "engine/synth/TimbrePlayer.h"
#include "engine/synth/VibratoPlayer.h"
#include "tests/engine/synth/SingerPlayers.h"
#include "tests/engine/synth/UnitChain.h"

#include <memory>

namespace cx::test {

// Fixture that builds every unit player of an engine instance on the synthetic singer and a frame
// composer over them, so each test composes frames through the whole player set.
class ComposerTest : public PlayerTest {
protected:
    // The players are built only after the base SetUp, since each takes its Loader(); the composer
    // then gets raw pointers to them and to services, and ForgetEvents and Start run before any
    // Compose.
    void SetUp() override
    {
        PlayerTest::SetUp();
        timbre = std::make_unique<CTimbrePlayer>(Loader());
        stationary = std::make_unique<CStationaryPlayer>(Loader());
        articulation = std::make_unique<CArticulationPlayer>(Loader());
        attack = std::make_unique<CNoteAttackPlayer>(Loader());
        noteToNote = std::make_unique<CNoteToNotePlayer>(Loader());
        release = std::make_unique<CNoteReleasePlayer>(Loader());
        vibrato = std::make_unique<CVibratoPlayer>(Loader());
        ComposePlayers players{timbre.get(),  stationary.get(), articulation.get(), attack.get(),
                               noteToNote.get(), release.get(),   vibrato.get()};
        composer = std::make_unique<CFrameComposer>(Loader(), players, &services);
        composer->ForgetEvents();
        composer->Start();
    }
    // The composer is reset first because it holds raw pointers to the players, the players go in
    // reverse order of creation, and the base teardown runs last.
    void TearDown() override
    {
        composer.reset();
        vibrato.reset();
        release.reset();
        noteToNote.reset();
        attack.reset();
        articulation.reset();
        stationary.reset();
        timbre.reset();
        PlayerTest::TearDown();
    }

    // One frame at t with the values given.
    void Compose(const ComposeParams& r, double t)
    {
        // Freeing all content and clearing the flags keeps nothing from the previous Compose, so a
        // test's flag checks see only this frame.
        frame.Free(kAllContent, 0);
        frame.contentFlags = 0;
        composer->ComposeFrame(r, false, t, frame, outputs);
    }

    // Passed by address, so tests can set voiceBytes or refused units between frames and read back
    // the reads the composer made.
    ChainServices services;
    std::unique_ptr<CTimbrePlayer> timbre;
    std::unique_ptr<CStationaryPlayer> stationary;
    std::unique_ptr<CArticulationPlayer> articulation;
    std::unique_ptr<CNoteAttackPlayer> attack;
    std::unique_ptr<CNoteToNotePlayer> noteToNote;
    std::unique_ptr<CNoteReleasePlayer> release;
    std::unique_ptr<CVibratoPlayer> vibrato;
    std::unique_ptr<CFrameComposer> composer;
    CSmsFrame frame;
    CompositionOutputs outputs{};
};

}  // namespace cx::test
