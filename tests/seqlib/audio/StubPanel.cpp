// A stand-in front-panel library for the bridge tests: every PANEL_ function, each appending
// its name and arguments to a log that StubPanel_Log returns, and answering with values the
// test recognises. PANEL_Init refuses the text "refuse". Builds that lack one function come from
// a linker version script.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace cx {
class PostTarget;
}

namespace {
std::string g_log;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_log += line;
    g_log += ';';
}
}  // namespace

STUB_EXPORT const char* StubPanel_Log() { return g_log.c_str(); }
STUB_EXPORT int PANEL_Init(const char* text) { return Log("Init %s", text), std::strcmp(text, "refuse") == 0 ? 7 : 0; }
STUB_EXPORT void PANEL_SetParent(cx::PostTarget* parent) { Log("SetParent %p", static_cast<void*>(parent)); }
STUB_EXPORT void PANEL_SetPlay(int32_t position) { Log("SetPlay %d", position); }
STUB_EXPORT void PANEL_SetStop() { Log("SetStop"); }
STUB_EXPORT int PANEL_SendPPQPos(int32_t position) { return Log("SendPPQPos %d", position), position + 1; }
STUB_EXPORT int PANEL_SendGetPPQPos() { return Log("SendGetPPQPos"), 11; }
STUB_EXPORT int PANEL_SendGetTempo() { return Log("SendGetTempo"), 120000; }
STUB_EXPORT void PANEL_SetMakeData() { Log("SetMakeData"); }
STUB_EXPORT void PANEL_SendAllFlash() { Log("SendAllFlash"); }
STUB_EXPORT void PANEL_SendSelectTrack(uint32_t mask) { Log("SendSelectTrack %x", mask); }
STUB_EXPORT void PANEL_SendPlayMode(uint8_t* data, uint32_t size) { Log("SendPlayMode %u %u", data[0], size); }
STUB_EXPORT void PANEL_SendMixerData(uint32_t channel, double volume, double pan, int mute)
{
    Log("SendMixerData %u %.2f %.2f %d", channel, volume, pan, mute);
}
STUB_EXPORT int PANEL_SendDeviceFile(char* path, uint32_t size) { return Log("SendDeviceFile %s %u", path, size), -7; }
STUB_EXPORT int PANEL_SendPanel2Device(uint8_t* message, uint32_t size)
{
    return Log("SendPanel2Device %u %u", message[0], size), 1234;
}
