// A temporary folder (also the machine root) for the files a test writes.
#pragma once

#include "tests/platform/TestMachineRoot.h"
#include "tools/ddbwriter/DdbWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace cx::test {

class DdbTest : public cxtest::TestMachineRoot {
protected:
    std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const auto path = Root() / name;
        EXPECT_TRUE(ddbw::WriteFile(path, bytes));
        return path;
    }
};

inline ddbw::FrameDesc Frame(double time, float pitch = 0.0f)
{
    ddbw::FrameDesc f;
    f.time = time;
    f.pitchCents = pitch;
    return f;
}

// A region of n frames at the period, frame k with pitch k (so tests can tell frames apart).
inline ddbw::RegionDesc Region(int n, double period = 256.0 / 44100.0, double length = -1.0)
{
    ddbw::RegionDesc r;
    r.length = length >= 0.0 ? length : n * period;
    for (int k = 0; k < n; ++k)
        r.frames.push_back(Frame(k * period, float(k)));
    return r;
}

}  // namespace cx::test
