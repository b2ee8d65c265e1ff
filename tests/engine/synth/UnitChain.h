// A chain of planned units for frame composition, made from phoneme names, with the planner's
// values at any instant of the chain and services that hand those values out (or refuse to):
// the planner's side as the composition tests and benchmarks need it. One thread.
#pragma once

#include "engine/db/PhonemeDictionary.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/synth/CompositionInput.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cx::test {

class ChainUnit : public CComposedUnit {
public:
    UnitFacts Facts() const override { return facts; }
    CComposedUnit* PreviousUnit() const override { return previous; }
    CComposedUnit* NextUnit() const override { return next; }

    UnitFacts facts;
    ChainUnit* previous = nullptr;
    ChainUnit* next = nullptr;
};

// One planned unit: a phoneme held ("a", "a") or a passage ("a", "i"), and its length.
struct PlannedUnit {
    std::string first, second;
    double length = 0.2;
    uint8_t firstFlag = 0;
};

class UnitChain {
public:
    UnitChain(CVoiceDbFile* voice, int bank, const std::vector<PlannedUnit>& planned, double start = 0.0)
    {
        ChainUnit* previous = nullptr;
        for (const PlannedUnit& s : planned) {
            auto u = std::make_unique<ChainUnit>();
            UnitFacts& f = u->facts;
            f.identity = int32_t(units.size()) + 100;
            f.start = start;
            f.length = s.length;
            f.firstPhoneme = voice->Dictionary()->IndexOfName(s.first.c_str());
            f.secondPhoneme = voice->Dictionary()->IndexOfName(s.second.c_str());
            valid = valid && f.firstPhoneme >= 0 && f.secondPhoneme >= 0;
            f.bank = bank;
            f.articulation = f.firstPhoneme != f.secondPhoneme;
            f.split = s.length / 2;
            f.firstFlag = s.firstFlag;
            u->previous = previous;
            if (previous)
                previous->next = u.get();
            previous = u.get();
            start += s.length;
            units.push_back(std::move(u));
        }
    }
    ChainUnit& operator[](size_t i) { return *units[i]; }
    size_t size() const { return units.size(); }
    double End() const { return units.empty() ? 0.0 : units.back()->facts.start + units.back()->facts.length; }
    // The unit that covers t (the last at or after the end).
    ChainUnit* At(double t)
    {
        for (auto& u : units)
            if (t < u->facts.start + u->facts.length)
                return u.get();
        return units.empty() ? nullptr : units.back().get();
    }

    std::vector<std::unique_ptr<ChainUnit>> units;
    bool valid = true;  // every phoneme name was found
};

// Planner values of the unit at time t: a steady pitch and dynamics unless given.
inline ComposeParams ValuesAt(ChainUnit& u, double t, float pitch = -500.0f, float dynamics = 0.6f)
{
    ComposeParams r;
    const UnitFacts& f = u.facts;
    r.unit = &u;
    r.firstPhoneme = f.firstPhoneme;
    r.secondPhoneme = f.secondPhoneme;
    r.bank = f.bank;
    r.program = f.program;
    r.unitProgress = f.length > 0.0 ? float((t - f.start) / f.length) : 0.0f;
    r.pitch = pitch;
    r.dynamics = dynamics;
    r.unitPitch = {pitch, pitch, pitch};
    r.unitDynamics = {dynamics, dynamics, dynamics};
    return r;
}

class ChainServices : public IComposeServices {
public:
    int ParamsAtChecked(const CComposedUnit& unit, ComposeParams& out) override
    {
        ++asked;
        if (refused.count(&unit))
            return -2;
        auto& u = const_cast<ChainUnit&>(static_cast<const ChainUnit&>(unit));
        out = ValuesAt(u, u.facts.start, pitch, dynamics);
        return 0;
    }
    int CopyParamsByKey(const CComposedUnit& unit, ComposeParams& out) override
    {
        return ParamsAtChecked(unit, out) == 0 ? 0 : -1;
    }
    bool ReadTimbreParameters(int bank, int program, TimbreBytes& bytes) override
    {
        reads.emplace_back(bank, program);
        if (!voiceBytes)
            return false;
        bytes = *voiceBytes;
        return true;
    }

    std::set<const CComposedUnit*> refused;
    std::vector<std::pair<int, int>> reads;
    std::unique_ptr<TimbreBytes> voiceBytes;
    float pitch = -500.0f;
    float dynamics = 0.6f;
    int asked = 0;
};

}  // namespace cx::test
