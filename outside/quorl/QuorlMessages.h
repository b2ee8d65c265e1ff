// The front-panel library's messages over the com port "CaEd": the command bytes each panel
// call sends to the device (channel 1) and the events each device notice becomes (channel 0).
// A message is {u32 id, payload}, little-endian. Pure functions over bytes; any thread; a notice
// is checked against its id's size before anything is taken from it.
//
// Notices and the events posted to the panel's parent (wParam, lParam):
//   1001 host plays           -> 11034 (the host restarts a play it stopped), then 11024 (the
//                                host asks to play); the editor acts on whichever fits its state
//   1002 host stopped         -> 11032 (the host stopped a running play)
//   1003 start notice         -> 11029
//   1004 stop done            -> 11025
//   1006 synthesis started    -> 11033 (the device's output runs again)
//   1007 synthesis stopped    -> 11035
//   1011 position             -> 11026 (position in ticks at 15,360 per quarter, tempo x 1000)
//   1012 tempo                -> 11027 (tempo x 1000)
//   1013 device file loaded   -> 11028
//   1014 send-end answer      -> 11035
//   1015 no channels          -> 11035
//   1016 sample rate          -> 11031 (rate)
//   1099 cleared              -> 11035
//   1100 quit the panel       -> 11036
//   a call that finds the port not connected -> 11030
// Any other id, and a notice whose size does not fit its id, is dropped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorl {

inline constexpr uint32_t kEventNotConnected = 11030;

struct PanelEvent {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    bool operator==(const PanelEvent&) const = default;
};

// The events of one notice, in posting order; empty for a dropped notice.
std::vector<PanelEvent> ParseNotice(std::span<const uint8_t> message);

// Commands. Each gives the message bytes; the device-file path and the record of
// SendPanel2Device give an empty vector when they cannot be sent (no path, too long, no id).
std::vector<uint8_t> CommandWord(uint32_t id);
std::vector<uint8_t> CommandWithValue(uint32_t id, uint32_t value);
std::vector<uint8_t> PlayModeCommand(const uint8_t* data, uint32_t size);
std::vector<uint8_t> MixerDataCommand(uint32_t channel, double volume, double pan, int32_t mute);
// The path up to its zero byte or size characters, with a zero byte, within 1024 bytes.
std::vector<uint8_t> DeviceFileCommand(const char* path, uint32_t size);
std::vector<uint8_t> RawRecord(const uint8_t* record, uint32_t size);

}  // namespace quorl
