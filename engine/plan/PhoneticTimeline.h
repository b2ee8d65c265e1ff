// CPhoneticTimeline: schedules a note's phonemes into timed phonetic units: a stationary unit
// per phoneme and an articulation between neighbours (a syllable articulation where the voice
// has one), lengths read from the voice database, then fitted to the note: the articulation into
// the nucleus is laid so that its inner boundary falls on the note start, the nucleus fills the
// note up to the final articulation, consonants follow the consonant advancement, and parts too
// short for the synthesis are lengthened. When the units cannot be fitted the note syllable
// re-times the note and the scheduling runs again, five passes at most. Owns its unit list and
// record queue; borrows the note syllable. One thread (the engine instance's).
// Schedule answers 0 failure, 1 scheduled, 3 the note cannot be scheduled yet.
#pragma once

#include "engine/plan/PhonemeItem.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/SegmentRecord.h"

#include <cstdint>
#include <memory>

namespace cx {

class CNoteSyllable;
class CParamWindow;

// Unit kinds of a note's timeline.
enum UnitKind : int32_t {
    kUnitNucleus = 1,
    kUnitPreviousNucleus = 2,
    kUnitConsonant = 3,
    kUnitSilence = 4,
    kUnitArticulation = 5,
    kUnitIntoNucleus = 6,
    kUnitIntoLast = 7,
};

class CPhoneticTimeline {
public:
    static constexpr int kFailed = 0;
    static constexpr int kScheduled = 1;
    static constexpr int kNotYet = 3;
    static constexpr int kTooShort = 4;
    static constexpr int kMaxPasses = 4;

    explicit CPhoneticTimeline(CNoteSyllable* syllable) : m_syllable(syllable) {}
    virtual ~CPhoneticTimeline() = default;

    int Schedule();

    // The scheduling steps; 1 for success, 0 for failure unless said otherwise.
    int BuildUnits();
    int ScaleConsonants();
    int SetStationaryLengths();
    int ShrinkForNucleus();
    int FitLead();
    int FitOnset();
    // 0 every part is long enough, 4 the note must be re-timed, 1 a failure.
    int CheckShortParts();
    // Gives a short part one step at the other part's expense: 0, 4 when the unit is shorter
    // than two steps, 1 for a failure.
    int FixShortPart(CPhoneticUnit& unit);

    // The records of the note's phonetic course, queued for the synthesis: 1 when at least one
    // was queued, else 0.
    int BuildRecords();
    // Start, anchor and end of the parameter window of id 5, 6 or 7: 0 (also when there is
    // nothing to fill), 1 for another id or a failed walk.
    int FillParamWindow(CParamWindow& window);

    CPhoneticUnitList* Units() const { return m_units.get(); }
    CSegmentRecordSet& Records() { return m_records; }
    CSegmentRecordQueue* Queue() const { return m_queue.get(); }
    void SetQueue(std::unique_ptr<CSegmentRecordQueue> queue) { m_queue = std::move(queue); }
    CNoteSyllable* Syllable() const { return m_syllable; }

    uint8_t breath = 0;
    int32_t attempts = 0;

private:
    double Step() const;
    // The kind of the unit that leads the note: silence after silence, the carried nucleus legato.
    int32_t LeadKind() const;
    // The language's silence name.
    const char* SilenceName() const;
    // Appends the stationary unit of an item; false for a phoneme the dictionary lacks.
    bool AppendStationary(const CPhonemeItem& item);
    // Loads the articulation first -> secondName into unit; false for a failed load.
    bool LoadArticulation(CPhoneticUnit& unit, const CPhonemeItem& first, const char* secondName);
    // Distributes a scaled total over the unit's parts.
    static void ScaleWhole(CPhoneticUnit& unit, double ratio);
    // Space before the note, with tiny negatives taken as 0; false when it is really negative.
    bool SpaceBefore(double lead, double& space) const;
    // The units from `from` up to the nucleus scaled by ratio, as ShrinkForNucleus scales them.
    bool ScaleOnset(CPhoneticUnit* from, double ratio);
    int Retime();
    bool OnsetRecords();
    bool LegatoRecords();
    // The legato onset across a consonant cluster; false for a failure.
    bool ClusterOnset(const CPhoneticUnit& u, const CPhoneticUnit& w, struct LegatoWalk& walk);
    bool ReleaseRecords();

    CSegmentRecordSet m_records;
    std::unique_ptr<CPhoneticUnitList> m_units;
    std::unique_ptr<CSegmentRecordQueue> m_queue;
    CNoteSyllable* m_syllable;
};

// Consonant advancement: the note offset A[n] and the factor B[v].
double AdvancementOffset(int note);
double AdvancementFactor(int v);

}  // namespace cx
