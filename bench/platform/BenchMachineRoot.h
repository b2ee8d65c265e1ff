// A machine root of its own for one benchmark: a fresh temporary folder named in CANTORIX_ROOT,
// removed with everything in it (read-only files included) when the object goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace cxbench {

struct BenchMachineRoot {
    BenchMachineRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cxbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            ::setenv("CANTORIX_ROOT", path.c_str(), 1);
        }
    }
    ~BenchMachineRoot()
    {
        std::error_code ec;
        for (auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path, ec);
    }
    BenchMachineRoot(const BenchMachineRoot&) = delete;
    BenchMachineRoot& operator=(const BenchMachineRoot&) = delete;

    std::filesystem::path path;
};

}  // namespace cxbench
