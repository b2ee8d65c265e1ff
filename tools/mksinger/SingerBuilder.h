// The synthetic singers: a source-filter voice model (a glottal excitation with a spectral
// tilt, five formant resonances per phoneme, a residual noise envelope for breath and
// frication) rendered into the spectral frames of a voice database, and the pitch and level
// contours of an expression database. Builds the complete description of each ".ddb" file
// (phoneme dictionary with groups, timbre models, stationary and articulation units at six
// pitch keys; note attacks, releases, note-to-note transitions and vibratos), and the text of
// the parameter and expression information files that go with them.
// Pure functions of constant tables: the same bytes on every run; any thread. Nothing fails (a
// frame the engine could not read back would be a fault of the writer: std::runtime_error).
#pragma once

#include "tools/ddbwriter/DdbWriter.h"
#include "tools/mksinger/SingerInventory.h"

#include <array>
#include <string>
#include <vector>

namespace cx::singer {

// Pitch keys of every voice unit and timbre item, in cents from A4: A3, E4, B4, E5, G5 and A5,
// the top of the singers' range. A note plays the units of the key below it or the nearest one:
// frames sung far above their key sample the first formant through harmonics further apart than
// they were made and levelled for, and joins between vowels there swell into blasts (closer
// keys at the top, where the harmonics are fewest).
inline constexpr std::array<float, 6> kPitchKeys = {-1200.0f, -500.0f, 200.0f, 700.0f, 1000.0f, 1200.0f};
// Pitch keys of the expression units (pitch and level contours, the same at every pitch).
inline constexpr std::array<float, 3> kExpressionKeys = {-1200.0f, -500.0f, 200.0f};
// Seconds between stored frames; the engine interpolates between them.
inline constexpr double kFramePeriod = 512.0 / 44100.0;
// Articulations move smoothly: every other frame is enough for the engine's interpolation.
inline constexpr double kArticulationPeriod = 2.0 * kFramePeriod;
// Harmonics are stored up to this frequency; the model serves the rest.
inline constexpr double kHarmonicLimit = 6000.0;
// Bins of a frame's residual envelope over 0..22050 Hz.
inline constexpr int kResidualBins = 20;
// Level of the voice's excitation, dB on the 16-bit scale.
inline constexpr double kVoiceLevel = -30.0;

// The formants the model aims at for a phoneme at a point of its stationary unit (0..1): a
// diphthong holds its first target, then glides to its second.
FormantSet StationaryTarget(const PhonemeModel& phoneme, double progress);
// Length of a phoneme's stationary unit in seconds.
double StationaryLength(const PhonemeModel& phoneme);
// The two parts of the articulation from a to b (seconds).
std::pair<double, double> ArticulationParts(const PhonemeModel& a, const PhonemeModel& b);

ddbw::DdbDesc BuildVoiceDesc(const Inventory& inventory, const std::string& name);
ddbw::DdbDesc BuildExpressionDesc();
// The expression database's dictionary: the Japanese voice's phonemes in their order (so the
// Japanese indices agree), then the English phonemes the Japanese list lacks (stressed forms
// left out).
Inventory ExpressionInventory();

// Expression items, as the expression information file lists them.
struct ExpressionItem {
    int category = 2;  // 2 attack, 3 transition, 4 release, 5 vibrato
    int number = 1;
    std::string name;  // the style name of its units
    std::string caption;
    double vibratoRate = 0.0;   // a vibrato's rate (Hz) and depth (cents each way)
    double vibratoDepth = 0.0;
};
const std::vector<ExpressionItem>& ExpressionItems();

// Text of the voice's own parameter file and of the expression information file (unscrambled).
std::string VoiceParameterText(const std::string& voiceName);
std::string ExpressionInfoText();
// File names of an item's icon preset and button picture (beside the preset), and the
// preset's text.
std::string PresetName(const ExpressionItem& item);
std::string PictureName(const ExpressionItem& item);
std::string ItemPresetText(const ExpressionItem& item);

}  // namespace cx::singer
