/*
 * Produces a frame's timbre for a phoneme at a pitch and dynamics value. GetFrame resolves the
 * voice through the loader, maps a syllable to its vowel, and refetches the pitch-interpolated
 * model only when the voice, phoneme or a key has changed. FetchModel fills work and keeps an
 * uncorrected copy in model. CorrectExcitation then rewrites work's set-0 gain, slope and slope
 * depth, either from the excitation rows built for the table voice or from the three fallback
 * curves. WriteNoModel stands in when there is no voice or no model. The kept keys and
 * lastHadModel let an unchanged call skip the fetch, so they must be updated together with work
 * and model.
 */
#include "engine/synth/TimbrePlayer.h"

#include "engine/db/DbLoader.h"
#include "engine/db/TimbreDb.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/synth/ExcitationTables.h"
#include "engine/synth/UnitPlayer.h"

#include <algorithm>
#include <cmath>

namespace cx {

namespace {

// Content of the timbre a call builds, and what it hands out: set-0 block, points and
// resonances, the extra block and the pitch.
constexpr uint32_t kModelContent = 0xE02000;
constexpr uint32_t kOutputContent = 0xE02200;

// Configure comes before the points. ValueAt later reads each curve over dynamics 0..1, within the
// configured range of -100 to 100.
void ConfigureCurve(CEnvelope& curve, std::initializer_list<EnvelopePoint> points)
{
    curve.Configure(CEnvelope::kTable, 1, 1, -100.0f, 100.0f, 0.0f, 0, 0, 0);
    for (const EnvelopePoint& p : points)
        curve.SetValueAt(p.time, p.value);
}

// Keys within kKeyTolerance count as unchanged, so tiny rounding differences do not force a
// refetch. The difference is taken in double.
bool Differs(float a, float b) { return std::fabs(double(a) - double(b)) > kKeyTolerance; }

}  // namespace

// At dynamics 0.6 the slope factor is 1 and the depth offset is 0, so the model's slope passes
// through unchanged there. At dynamics 0 the curves give gain -17.3 dB, slope ×2.94 and depth
// -13.1 dB.
CTimbrePlayer::CTimbrePlayer(CDbLoader* loader) : loader(loader)
{
    ConfigureCurve(gainCurve, {{0.0, -17.3f}, {0.2, -9.5f}, {0.4, -5.9f}, {0.6, -3.0f}, {0.8, -2.0f}, {1.0, -2.0f}});
    ConfigureCurve(slopeCurve, {{0.0, 2.935484f},
                                {0.2, 1.580645f},
                                {0.4, 1.219355f},
                                {0.6, 1.0f},
                                {0.8, 0.870968f},
                                {1.0, 0.445161f}});
    ConfigureCurve(depthCurve, {{0.0, -13.1f}, {0.2, -5.5f}, {0.4, -1.79f}, {0.6, 0.0f}, {0.8, 1.2f}, {1.0, -6.0f}});
}

// A loader lookup that finds no voice keeps the previous currentVoice rather than clearing it.
// Only a different non-null voice marks the state as changed.
int CTimbrePlayer::GetFrame(int bank, int program, int phoneme, float pitch, float dynamics, float thirdKey,
                            CSmsFrame& out)
{
    bool changed = false;
    if (CVoiceDbFile* voice = loader ? loader->FindVoiceDb(bank, program) : nullptr; voice && voice != currentVoice) {
        currentVoice = voice;
        changed = true;
    }
    // Reached only while no voice has ever been found.
    if (!currentVoice) {
        WriteNoModel(dynamics, out);
        return 1;
    }
    // A syllable sounds with the timbre of its vowel.
    if (InGroup(currentVoice, phoneme, "Syllables")) {
        const CPhonemeDictionary* d = currentVoice->Dictionary();
        // The vowel part replaces the phoneme only when the dictionary confirms one and the index
        // fits the int8_t that GetSyllablePart takes; otherwise the syllable index stays.
        if (d->Groups()->ContainsOrSyllablePart(phoneme, "Vowels", 1) && phoneme >= INT8_MIN && phoneme <= INT8_MAX)
            phoneme = d->GetSyllablePart(int8_t(phoneme), 1);
    }
    // The phoneme is compared after the syllable mapping, so syllables that share a vowel reuse
    // one model.
    changed = changed || phoneme != lastPhoneme || Differs(pitch, lastPitch) || Differs(dynamics, lastDynamics) ||
              Differs(thirdKey, lastThirdKey);
    // The table is built once here for the first voice. LookupExcitation rebuilds it later when
    // the loader's voice for the bank and program differs.
    if (!tableLoaded) {
        tableVoice = currentVoice;
        BuildExcitationTable(bank);
        tableLoaded = 1;
    }
    // The keys are stored even when the fetch fails. As a result, repeated calls with the same
    // keys return 1 without fetching again.
    if (changed) {
        work.Free(kAllContent, 0);
        model.Free(kAllContent, 0);
        lastPhoneme = phoneme;
        lastPitch = pitch;
        lastDynamics = dynamics;
        lastThirdKey = thirdKey;
        lastHadModel = currentVoice->HasTimbreData(phoneme) && FetchModel(phoneme, pitch);
    }
    if (!lastHadModel) {
        WriteNoModel(dynamics, out);
        return 1;
    }
    // Runs on every successful call. Each correction is derived from model, not from work, so
    // repeated calls never compound the change.
    CorrectExcitation(bank, program, phoneme, dynamics);
    work.CopyTo(out, kOutputContent, 0);
    return 0;
}

// Every attempt counts in modelReads. With two bracketing models, b's weight interpolates them
// into work, and then the frame is blended linearly in dB by 1 - weight and weight.
bool CTimbrePlayer::FetchModel(int phoneme, float pitch)
{
    TimbrePick pick;
    ++modelReads;
    if (currentVoice->FetchTimbre(phoneme, 0, pitch, pick) != 0 || !pick.a || !pick.a->frame)
        return false;
    const CSmsFrame& a = *pick.a->frame;
    modelWeight = pick.weight;
    if (pick.weight > 0.0f && pick.b && pick.b->frame) {
        const CSmsFrame& b = *pick.b->frame;
        a.Interpolate(b, work, kModelContent, pick.weight, INTERP_FADE_MISSING | INTERP_DISCRETE_SAMPLES,
                      int32_t(currentVoice->samplingRate), 128, 1.0f, 0, 0);
        work.BlendLinearInDb(a, 1.0 - pick.weight, b, pick.weight);
    } else {
        // With a single model the slope tilts with pitch distance. For example, 150 above the
        // model gives 1 - 150/1500 = 0.9, and 1200 below gives 1 + 1200/12000 = 1.1.
        a.CopyTo(work, kModelContent, 0);
        // One model only: a pitch away from it tilts the spectrum, more steeply above it.
        if (InGroup(currentVoice, phoneme, "Vowels") || InGroup(currentVoice, phoneme, "Semivowels") ||
            InGroup(currentVoice, phoneme, "Diphthongs")) {
            const double d = double(pitch) - a.pitch;
            const double factor = d > 0.0 ? 1.0 - d / 1500.0 : 1.0 - d / 12000.0;
            work.resonanceSets[0].slope = float(work.resonanceSets[0].slope * factor);
        }
    }
    // The requested pitch replaces the model's own. The whole frame is then copied to model as the
    // reference that CorrectExcitation reads.
    work.contentFlags |= FRM_PITCH | FRM_PITCH_IN_CENTS;
    work.pitch = pitch;
    work.CopyTo(model, kAllContent, 0);
    return true;
}

// Nasals use the table row of "n". The slope is scaled by the table's slope at the dynamics
// divided by its slope at 0.5, and the depth is shifted by their difference, so dynamics 0.5 keeps
// the model's values. Gain example: at dynamics 0 the gain is peak - 38; at 1 it is peak + 12 -
// 2.49; either way it is capped at 4 dB.
void CTimbrePlayer::CorrectExcitation(int bank, int program, int phoneme, float dynamics)
{
    const bool nasal = InGroup(currentVoice, phoneme, "Nasals");
    const int tablePhoneme = nasal ? currentVoice->Dictionary()->IndexOfName("n") : phoneme;
    const CSmsResonanceSet& m = model.resonanceSets[0];
    CSmsResonanceSet& w = work.resonanceSets[0];
    ExcitationValues atKey, atHalf, atFull;
    if (LookupExcitation(bank, program, tablePhoneme, dynamics, atKey) == 0 &&
        LookupExcitation(bank, program, tablePhoneme, 0.5f, atHalf) == 0 &&
        LookupExcitation(bank, program, tablePhoneme, 1.0f, atFull) == 0) {
        // gain = peak(1) + 12 - 50 e^(-3 dynamics), at most 4 dB
        w.gain = float(std::min(atFull.peakGain + 12.0 - 50.0 * std::exp(-3.0 * dynamics), 4.0));
        w.slope = float(double(atKey.slope) / atHalf.slope * m.slope);
        w.slopeDepth = float(m.slopeDepth + (double(atKey.slopeDepth) - atHalf.slopeDepth));
    } else {
        // Used unless all three lookups succeed. A nasal gets 6 dB less gain.
        w.gain = float(gainCurve.ValueAt(dynamics) - (nasal ? 6.0 : 0.0));
        w.slope = float(slopeCurve.ValueAt(dynamics) * m.slope);
        w.slopeDepth = float(depthCurve.ValueAt(dynamics) + m.slopeDepth);
    }
}

// Writes the fallback gain for the dynamics into set 0, then frees set 0's resonances, the extra
// block and the pitch in out.
void CTimbrePlayer::WriteNoModel(float dynamics, CSmsFrame& out) const
{
    out.resonanceSets[0].gain = float(gainCurve.ValueAt(dynamics));
    out.Free(FRM_RESONANCES_0 | FRM_EXTRA_BLOCK | FRM_PITCH, 0);
}

int CTimbrePlayer::BuildExcitationTable(int bank)
{
    // The check comes before the clear, so an unsupported bank keeps the old rows.
    if (bank != 0 && bank != 1)
        return 1;
    FreeExcitationTable();
    // Without a table voice, every row gets phoneme -1 and never matches.
    const CPhonemeDictionary* d = tableVoice ? tableVoice->Dictionary() : nullptr;
    for (const ExcitationRowDef& def : BuiltInExcitationRows(bank)) {
        ExcitationRow row;
        // Indices of 128 and more wrap negative, as stored, and so never match.
        row.phoneme = int32_t(int8_t(d ? d->IndexOfName(def.phoneme) : -1));
        for (const ExcitationPoint& p : def.points) {
            row.keys.push_back(p.key);
            row.values.push_back({p.gain, p.slope, p.slopeDepth, p.peakGain});
        }
        rows.push_back(std::move(row));
    }
    return 0;
}

// Keys are treated as ascending: the first key above the request ends the row's search. For
// example, points at 0.3 and 0.7 with key 0.4 give w = 0.25.
int CTimbrePlayer::LookupExcitation(int bank, int program, int phoneme, float key, ExcitationValues& out)
{
    if (CVoiceDbFile* voice = loader ? loader->FindVoiceDb(bank, program) : nullptr; voice && voice != tableVoice) {
        tableVoice = voice;
        BuildExcitationTable(bank);
    }
    if (phoneme < 0)
        return 1;
    for (const ExcitationRow& row : rows) {
        if (row.phoneme != phoneme)
            continue;
        // Keys below the first point lie outside the row, as do keys above the last.
        for (size_t i = 0; i < row.keys.size(); ++i) {
            if (row.keys[i] == key) {
                out = row.values[i];
                return 0;
            }
            if (row.keys[i] > key) {
                // When the key lies below the first point, the search moves on to any further row
                // of the same phoneme.
                if (i == 0)
                    break;
                const double k0 = row.keys[i - 1], k1 = row.keys[i];
                const double w = (key - k0) / (k1 - k0);
                const ExcitationValues& a = row.values[i - 1];
                const ExcitationValues& b = row.values[i];
                auto mix = [w](float x, float y) { return float(x + (y - x) * w); };
                out = {mix(a.gain, b.gain), mix(a.slope, b.slope), mix(a.slopeDepth, b.slopeDepth),
                       mix(a.peakGain, b.peakGain)};
                return 0;
            }
        }
    }
    // Also the answer when the key lies above the last point of every matching row.
    return 1;
}

}  // namespace cx
