// Fixture of the engine library tests: the synthetic singer registered with the stand-in
// manager library, and libZGN.so loaded by its Windows name and bound by name, as the
// synthesis driver of the sequence library does.
#pragma once

#include "engine/synth/ZgnExports.h"
#include "platform/DynamicLibrary.h"
#include "tools/cxsing/ZgnApi.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cx::test {

class ZgnLibraryTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        if (!library.IsLoaded()) {
            ASSERT_TRUE(library.Load("ZGN.dll")) << library.Error();
        }
        ASSERT_TRUE(zgn.Bind(library)) << library.Error();
    }
    void TearDown() override
    {
        if (zgn.Delete != nullptr)
            for (int32_t h = 0; h < 16; ++h)
                zgn.Delete(h);
        PlayerTest::TearDown();
    }

public:
    static ZGNStaticSetting SettingFor(int32_t rate = 44100, int32_t block = 256)
    {
        ZGNStaticSetting s{};
        s.sampleRate = rate;
        s.blockSize = block;
        s.name = "";
        s.value = 0;
        s.flag = 1;
        return s;
    }

    // A new slot configured for the rate and started; its handle.
    int32_t Running(int32_t rate = 44100)
    {
        const int32_t h = zgn.Create();
        EXPECT_GE(h, 0);
        EXPECT_EQ(zgn.SetStaticSetting(h, SettingFor(rate)), 0);
        EXPECT_EQ(zgn.Start(h), 0);
        return h;
    }

    // One step without events into a buffer of the given capacity; the export's result.
    int32_t Step(int32_t h, int32_t capacity, std::vector<int16_t>& samples, int32_t& delivered)
    {
        samples.assign(1024, 0x5555);
        ZGNStepBuffer out{capacity, samples.data()};
        const int32_t r = zgn.DoStepSynthesis(h, 0, nullptr, &out);
        delivered = out.count;
        return r;
    }

    // Loaded once and kept for the process, as the engine's process-wide state expects.
    static inline DynamicLibrary& library = *new DynamicLibrary;
    ZgnApi zgn;
};

}  // namespace cx::test
