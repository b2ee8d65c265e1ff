// What the playback manager's ReWire link needs of the score window: the sequence image for the
// device file, the master track's tempo map, the time ruler's conversions between milliseconds
// and clocks, the follow flag, and the score window's own steps when the host's sample rate
// changes and when host tempos are to be imported. The score window implements it and hands it
// to CPlaybackManager::SetReWireLink; user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/model/MasterTrack.h"

class CReWireScoreLink {
public:
    virtual ~CReWireScoreLink() = default;

    // The sequence saved as a sequence MIDI file (verified first); false when it cannot be made.
    virtual bool BuildDeviceFileData(std::vector<uint8_t>& image) = 0;
    // The master track's tempo map (CMasterTrack::GetTempoMap); empty when no sequence is open.
    virtual void GetTempoMap(std::vector<tagTempoMap>& map) = 0;
    // Through the sequence's tempo map.
    virtual uint32_t MsToClock(uint32_t ms) = 0;
    virtual uint32_t ClockToMs(uint32_t clock) = 0;
    virtual bool IsFollowing() = 0;
    // The host runs at another rate than the editor: stop play (the manager then invalidates
    // every track wave and takes the rate).
    virtual void StopForSampleRate() = 0;
    // After the rate change: the synthesis button shows the tracks to render.
    virtual void UpdateSynthesisButton() = 0;
    // Writes the playback manager's host tempo records into the master track.
    virtual void ImportHostTempos() = 0;
};
