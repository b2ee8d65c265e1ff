/*
 * Converts between tenths of dB, fader positions, pan steps and linear gain, and manages one
 * track's stream and WAVE file. Volumes are always snapped to the nearest fader table value before
 * they become gain. OpenTempFile opens either a named file, which is kept, or a generated
 * temporary file, which CloseTempFile removes; the destructor closes through the same path.
 */
#include "editor/app/TrackWave.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "editor/controls/TempFileName.h"

const std::array<double, kFaderPositions> kFaderDbTable = {
    5.548853,   5.095611,   4.661842,   4.246711,   3.849416,   3.469191,   3.105304,   2.757051,   2.423761,
    2.104791,   1.799526,   1.507377,   1.227781,   0.960198,   0.704111,   0.459028,   0.224475,   0.0,
    -0.224475,  -0.459028,  -0.704111,  -0.960198,  -1.227781,  -1.507377,  -1.799526,  -2.104791,  -2.423761,
    -2.757051,  -3.105304,  -3.469191,  -3.849416,  -4.246711,  -4.661842,  -5.095611,  -5.548853,  -6.022445,
    -6.517297,  -7.034367,  -7.57465,   -8.139189,  -8.729074,  -9.345441,  -9.98948,   -10.662433, -11.365598,
    -12.100332, -12.868052, -13.670239, -14.508439, -15.384271, -16.299424, -17.255662, -18.254831, -19.298857,
    -20.389755, -21.529628, -22.720677, -23.965197, -25.265591, -26.624365, -28.044142, -29.527659, -31.07778,
    -32.697492, -34.389922, -36.158334, -38.006138, -39.9369,   -41.954344, -44.06236,  -46.265016, -48.56656,
    -50.971432, -53.484271, -56.109924, -58.853456, -61.720159, -64.715562, -67.845444, -71.115842, -74.533065,
    -78.103704, -81.834647, -85.733091, -89.806555,
};

// Linear search of a table ordered loudest first. A value above the loudest entry gives 0.
int FaderIndexAtOrBelow(double db)
{
    for (int i = 0; i < kFaderPositions; ++i) {
        if (kFaderDbTable[size_t(i)] <= db) return i;
    }
    return -1;
}

// For example, 10 tenths gives x = 1.0 and index 13 (0.960198). That is 0.04 away against 0.23 for
// index 12 (1.227781), so the result is 0.960198. An exact tie fails the < test and returns the
// louder value.
double TenthsToFaderDb(int tenths)
{
    const double x = tenths * 0.1;
    const int i = FaderIndexAtOrBelow(x);
    // Below the table: the quietest position, never the loudest.
    if (i < 0) return kFaderDbTable[kFaderPositions - 1];
    // A value louder than the table clamps to the loudest position.
    if (i == 0) return kFaderDbTable[0];
    const double louder = kFaderDbTable[size_t(i - 1)];
    const double quieter = kFaderDbTable[size_t(i)];
    return x - quieter < louder - x ? quieter : louder;
}

int DbToTenths(double db)
{
    // Examples: -1.27 dB gives -13.2, which truncates to -13; 0.96 dB gives 10.1, which truncates
    // to 10.
    return static_cast<int>(db >= 0 ? (db + 0.05) * 10 : (db - 0.05) * 10);
}

double PanStepToFloat(int step)
{
    // 0.015625 is 1/64, so steps -64..64 map to -1.0..1.0.
    return step * 0.015625;
}

int PanFloatToStep(float pan)
{
    // Truncates toward zero, so 0.99 gives 63.36, which becomes step 63.
    return static_cast<int>(pan * 64.0f);
}

int ClampVolumeTenths(int tenths)
{
    return std::clamp(tenths, kMinVolumeTenths, kMaxVolumeTenths);
}

int ClampPanStep(int step)
{
    return std::clamp(step, kMinPanStep, kMaxPanStep);
}

double TenthsToGain(int tenths)
{
    // Converts dB to amplitude. For example, -60 tenths snaps to -6.022445 dB, which gives a gain
    // of about 0.5, and 0 tenths gives exactly 1.0.
    return std::pow(10.0, TenthsToFaderDb(tenths) * 0.05);
}

CTrackWave::CTrackWave() = default;

CTrackWave::~CTrackWave()
{
    CloseTempFile();
}

int CTrackWave::OpenTempFile(const char* name)
{
    // Refuses to open a second file while one is open.
    if (m_wave.IsOpen()) return 0;
    if (name != nullptr) {
        m_deleteOnClose = 0;
        m_path = name;
    } else {
        m_deleteOnClose = 1;
        m_path = MakeTempFileName("PQ", "wav");
    }
    return m_wave.Open(m_path);
}

void CTrackWave::CloseTempFile()
{
    // The stream is dropped even when no file is open.
    m_stream.reset();
    if (!m_wave.IsOpen()) return;
    m_wave.Close();
    // Removes only files this object generated, and ignores any error while doing so.
    if (m_deleteOnClose) {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
}

void CTrackWave::EmptyWave()
{
    // Truncates only when there is something to truncate.
    if (m_wave.GetLength() != 0) m_wave.SetLength(0);
}

void CTrackWave::Invalidate()
{
    m_stream.reset();
    m_synthesized = 0;
    // m_sendState is left unchanged.
    m_audioSendState = 0;
}

int CTrackWave::SetMidiBuffer(CArdelMidiBuffer* stream)
{
    m_stream.reset(stream);
    return 1;
}

void CTrackWave::SetMute(int mute)
{
    m_mute = mute;
    m_wave.SetMute(mute);
}

void CTrackWave::SetVolume(int tenths)
{
    // The stored volume is clamped, but the gain sent to the wave comes from its snapped fader
    // value.
    m_volume = ClampVolumeTenths(tenths);
    m_wave.SetVolume(TenthsToGain(m_volume));
}

void CTrackWave::SetPan(int step)
{
    // A step from a file or a caller beyond the ends would give gains above 1 of either sign.
    m_pan = ClampPanStep(step);
    m_wave.SetPanpot(PanStepToFloat(m_pan));
}
