// A temporary folder (also the machine root) for the files a test writes.
#pragma once

#include "tools/ddbwriter/DdbWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace cx::test {

class DdbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/cx-ddb-XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("CANTORIX_ROOT", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const auto path = dir_ / name;
        EXPECT_TRUE(ddbw::WriteFile(path, bytes));
        return path;
    }
    std::filesystem::path dir_;
};

inline ddbw::FrameSpec Frame(double time, float pitch = 0.0f)
{
    ddbw::FrameSpec f;
    f.time = time;
    f.pitchCents = pitch;
    return f;
}

// A region of n frames at the period, frame k with pitch k (so tests can tell frames apart).
inline ddbw::RegionSpec Region(int n, double period = 256.0 / 44100.0, double length = -1.0)
{
    ddbw::RegionSpec r;
    r.length = length >= 0.0 ? length : n * period;
    for (int k = 0; k < n; ++k)
        r.frames.push_back(Frame(k * period, float(k)));
    return r;
}

}  // namespace cx::test
