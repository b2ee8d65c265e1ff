// A planning context over the synthetic singer for the note-level tests: the builder's 34 curves
// and windows behind a control curve set (voice slots seeded to the Japanese voice), the voice
// and expression program maps, the expression information list with the singer's items, the
// phoneme timing set, note events and previous note plans.
#pragma once

#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/ChannelState.h"
#include "engine/plan/ControlCurveSet.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/NoteSyllable.h"
#include "engine/plan/ParamWindow.h"
#include "engine/plan/PhonemeTiming.h"
#include "engine/plan/SynthEvent.h"
#include "engine/plan/VoiceInfoList.h"
#include "engine/plan/VoiceProgramMap.h"
#include "tests/engine/plan/SingerVoices.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace cxtest {

class PlanFixture : public ::testing::Test {
protected:
    static constexpr double kStep = 256.0 / 44100.0;

    void SetUp() override
    {
        japanese = SingerVoices::Get().Open(SingerVoices::kJapanese);
        english = SingerVoices::Get().Open(SingerVoices::kEnglish);
        expression = SingerVoices::Get().Open(SingerVoices::kExpression);
        ASSERT_NE(japanese, nullptr);
        ASSERT_NE(english, nullptr);
        ASSERT_NE(expression, nullptr);
        voiceMap.SetDb(0, japanese);
        voiceMap.SetKey(0, 0, 0);
        voiceMap.SetDb(1, english);
        voiceMap.SetKey(1, 1, 0);
        // The expression database serves both banks.
        for (int bank = 0; bank < 2; ++bank) {
            expressionMap.SetDb(bank, expression);
            expressionMap.SetKey(bank, bank, 0);
            for (const cx::singer::ExpressionItem& item : cx::singer::ExpressionItems()) {
                expressionInfo.AppendEntry();
                cx::CVoiceInfoEntry* entry = expressionInfo.Entry(expressionInfo.LastIndex());
                entry->kind = uint32_t(item.category + 4);
                entry->itemNumber = int8_t(item.number);
                entry->bankSelect = int8_t(bank);
                entry->SetItemName(item.name.c_str());
            }
        }
        ASSERT_EQ(timing.Allocate(&voiceMap), 0);
        ASSERT_EQ(timing.Setup(&voiceMap), 0);
        for (int i = 0; i < cx::kParamSlots; ++i) {
            curveSet.curves[size_t(i)] = &curves[size_t(i)];
            curveSet.windows[size_t(i)] = &windows[size_t(i)];
            curves[size_t(i)].Insert(0.0, 0.0f);
            curves[size_t(i)].SetMode(cx::CBreakpointCurve::kHold);
        }
        curveSet.channelState = &channel;
    }

    // A note event of the Japanese voice (or the bank given) with its symbols.
    cx::CNoteEvent& Note(double onsetMs, double durationMs, const std::vector<std::string>& symbols, int note = 64,
                         uint8_t bank = 0)
    {
        auto& e = events.emplace_back(std::make_unique<cx::CNoteEvent>());
        e->Init(onsetMs);
        e->duration = durationMs;
        e->end = onsetMs + durationMs;
        e->noteNumber = uint8_t(note);
        e->bankSelect = bank;
        for (size_t i = 0; i < symbols.size(); ++i)
            e->SetPhoneme(int(i), symbols[i].c_str(), 64);
        return *e;
    }

    // Sets the syllable up for an event with the current horizon and clock.
    int SetupSyllable(cx::CNoteSyllable& syllable, cx::CNoteEvent& e, double horizon = 0.0)
    {
        syllable.horizon = horizon;
        syllable.clock = horizon;
        cx::CVoiceDbFile* voice = e.bankSelect == 1 ? english : japanese;
        return syllable.Setup(voice->Dictionary(), nullptr, &voiceMap, &expressionInfo, &expressionMap, &e,
                              &curveSet, &timing, float(kStep));
    }

    // The plan of a previous note that ends at `end`, with its nucleus ending at `nucleusEnd`.
    cx::CNotePlan& Previous(double start, double end, double nucleusEnd, double trailing = 0.0)
    {
        plan.Reset();
        plan.start = start;
        plan.end = end;
        plan.nucleusEnd = nucleusEnd;
        plan.trailingExtension = trailing;
        plan.nucleusSpan = end - start;
        plan.pitch = -500.0f;
        return plan;
    }

    // The previous plan of a legato note: it keeps its nucleus (the given Japanese symbol).
    cx::CNotePlan& CarryingPrevious(double start, double end, double nucleusEnd, double nucleusSpan,
                                    const char* nucleus = "o")
    {
        cx::CNotePlan& p = Previous(start, end, nucleusEnd);
        p.nucleusSpan = nucleusSpan;
        cx::CPhonemeItemList carried;
        carried.SetDictionary(japanese->Dictionary());
        carried.Add(nucleus);
        carried.Last()->role = cx::CPhonemeItem::kPreviousNucleus;
        EXPECT_EQ(p.SetPhonemeItems(&carried), 0);
        return p;
    }

    cx::CVoiceDbFile* japanese = nullptr;
    cx::CVoiceDbFile* english = nullptr;
    cx::CVoiceDbFile* expression = nullptr;
    cx::CVoiceProgramMap voiceMap{2};
    cx::CVoiceProgramMap expressionMap{2};
    cx::CVoiceInfoList expressionInfo{true};
    cx::CPhonemeTimingSet timing;
    std::array<cx::CBreakpointCurve, cx::kParamSlots> curves;
    std::array<cx::CParamWindow, cx::kParamSlots> windows;
    cx::CChannelState channel;
    cx::CControlCurveSet curveSet{kStep};
    cx::CNotePlan plan;
    std::vector<std::unique_ptr<cx::CNoteEvent>> events;
};

}  // namespace cxtest
