// Loads one of the system's shared libraries by the Windows file name the callers give
// ("ZGN.dll", "K4RO_ENG.DLL", or a full path such as ".../QPL.dll") and binds its entry points
// by name. The name maps, case-insensitively, to lib<stem>.so in the program's folder, or in
// the folder that the given path names; a name ending in ".so" is taken as it stands (a bare
// one in the program's folder). A missing library or entry point gives a null handle or
// function and an error text; nothing throws. A file that is not a whole shared object (cut
// short, or no shared object at all) is refused before the loader maps it. The handle unloads
// the library when it goes. One thread uses a handle at a time; different handles are
// independent.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cx {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(std::string_view name) { Load(name); }
    ~DynamicLibrary() { Unload(); }
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // False when the library cannot be found or loaded; Error() says which and why.
    bool Load(std::string_view name);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }

    // The entry point's address, or null (Error() then names the entry point).
    void* Symbol(const char* entryPoint);
    template <class Function>
    Function Bind(const char* entryPoint)
    {
        return reinterpret_cast<Function>(Symbol(entryPoint));
    }

    const std::string& Error() const { return m_error; }
    const std::filesystem::path& Path() const { return m_path; }

    // The file that a Windows library name stands for; empty when no such file exists.
    static std::filesystem::path Resolve(std::string_view name);

private:
    void* m_handle = nullptr;
    std::filesystem::path m_path;
    std::string m_error;
};

}  // namespace cx
