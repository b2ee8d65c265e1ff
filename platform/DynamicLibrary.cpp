#include "platform/DynamicLibrary.h"

#include "platform/MachineRoot.h"

#include <dlfcn.h>
#include <system_error>
#include <utility>

namespace cx {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool EndsWithNoCase(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && Lower(text.substr(text.size() - suffix.size())) == suffix;
}

// The file named fileName in folder, matching its name without regard to case.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, const std::string& fileName)
{
    std::error_code ec;
    std::filesystem::path exact = folder / fileName;
    if (std::filesystem::is_regular_file(exact, ec)) {
        return exact;
    }
    std::string wanted = Lower(fileName);
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (Lower(entry.path().filename().string()) == wanted && entry.is_regular_file(ec)) {
            return entry.path();
        }
    }
    return {};
}

}  // namespace

std::filesystem::path DynamicLibrary::Resolve(std::string_view name)
{
    std::string text(name);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::filesystem::path given(text);
    std::filesystem::path folder = given.has_parent_path() ? given.parent_path() : ProgramFolder();
    std::string file = given.filename().string();
    if (file.empty()) {
        return {};
    }
    if (EndsWithNoCase(file, ".so")) {
        return FindNoCase(folder, file);
    }
    if (EndsWithNoCase(file, ".dll")) {
        file.resize(file.size() - 4);
    }
    return FindNoCase(folder, "lib" + file + ".so");
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::Load(std::string_view name)
{
    Unload();
    m_error.clear();
    m_path = Resolve(name);
    if (m_path.empty()) {
        m_error = "library \"" + std::string(name) + "\" not found";
        return false;
    }
    m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* why = ::dlerror();
        m_error = "library \"" + std::string(name) + "\" cannot be loaded: " + (why != nullptr ? why : "unknown");
        return false;
    }
    return true;
}

void DynamicLibrary::Unload()
{
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* DynamicLibrary::Symbol(const char* entryPoint)
{
    if (m_handle == nullptr) {
        m_error = "no library loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(m_handle, entryPoint);
    if (address == nullptr) {
        m_error = "entry point \"" + std::string(entryPoint) + "\" not found in " + m_path.filename().string();
    }
    return address;
}

}  // namespace cx
