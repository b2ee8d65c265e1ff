// CTimbrePlayer: the timbre of a vowel-like phoneme at a pitch and a dynamics value, written
// into a frame as excitation (gain, slope, slope depth) plus resonances. It interpolates the
// voice's timbre models by pitch, then corrects the excitation with the built-in excitation
// table of the voice's bank (per phoneme, over dynamics), or with three fallback curves where
// the table has no row. It owns its frames, curves and its copy of the table; the loader is the
// engine instance's. An unchanged call (same voice, phoneme and keys) reuses the kept model.
// One thread: the engine instance's. A voice without a timbre model for the phoneme answers 1
// (also when asked again) and gives the output only an excitation gain.
#pragma once

#include "engine/db/Envelope.h"
#include "engine/db/SmsFrame.h"

#include <cstdint>
#include <vector>

namespace cx {

class CDbLoader;
class CVoiceDbFile;

class CTimbrePlayer {
public:
    struct ExcitationValues {
        float gain = 0.0f;
        float slope = 0.0f;
        float slopeDepth = 0.0f;
        float peakGain = 0.0f;
    };
    struct ExcitationRow {
        int32_t phoneme = -1;  // dictionary index as a signed 8-bit value; negative never matches
        std::vector<float> keys;
        std::vector<ExcitationValues> values;
    };

    explicit CTimbrePlayer(CDbLoader* loader = nullptr);
    CTimbrePlayer(const CTimbrePlayer&) = delete;
    CTimbrePlayer& operator=(const CTimbrePlayer&) = delete;

    // 0 when a timbre was written, 1 when the voice has no timbre model for the phoneme.
    int GetFrame(int bank, int program, int phoneme, float pitch, float dynamics, float thirdKey, CSmsFrame& out);
    // Rebuilds the rows for the table voice; 1 (rows kept) for a bank other than 0 and 1.
    int BuildExcitationTable(int bank);
    // 0 with the values at the key, 1 when no row of the phoneme covers the key.
    int LookupExcitation(int bank, int program, int phoneme, float key, ExcitationValues& out);
    void FreeExcitationTable() { rows.clear(); }

    uint8_t tableLoaded = 0;
    CVoiceDbFile* tableVoice = nullptr;
    std::vector<ExcitationRow> rows;
    CVoiceDbFile* currentVoice = nullptr;
    int32_t lastPhoneme = -1;
    float lastPitch = kUnvoicedPitch;
    float lastDynamics = -1.0f;
    float lastThirdKey = -1.0f;
    bool lastHadModel = false;
    int32_t modelReads = 0;  // timbre-model fetches so far
    CSmsFrame work;
    CSmsFrame model;  // the interpolated model before the excitation correction
    float modelWeight = 0.0f;
    CEnvelope gainCurve;   // fallback excitation gain (dB) over dynamics
    CEnvelope slopeCurve;  // fallback slope factor
    CEnvelope depthCurve;  // fallback slope-depth offset (dB)
    CDbLoader* loader;

private:
    // The model timbre of the phoneme at the pitch into work and model; false without one.
    bool FetchModel(int phoneme, float pitch);
    void CorrectExcitation(int bank, int program, int phoneme, float dynamics);
    void WriteNoModel(float dynamics, CSmsFrame& out) const;
};

}  // namespace cx
