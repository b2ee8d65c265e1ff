// Test fixture: gives each test its own machine root (CANTORIX_ROOT) in a fresh temporary
// folder and removes it afterwards, so tests never touch the user's store.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace cxtest {

class TestMachineRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cxroot-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        ::setenv("CANTORIX_ROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Read-only files and folders a test left behind must not stop the clean-up.
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_root, ec)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_root, ec);
    }
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

}  // namespace cxtest
