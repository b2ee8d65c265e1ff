/*
 * Resolve maps a given name to a file, Load checks that file's ELF headers with CheckSharedObject
 * before handing it to dlopen, and Symbol looks entry points up in the open handle. Each failure
 * leaves a text in m_error and a null handle or address. Load and move assignment unload any
 * library held before taking a new one. Moving leaves the source with a null handle, so its
 * destructor unloads nothing.
 */
#include "platform/DynamicLibrary.h"

#include "platform/MachineRoot.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace cx {

namespace {

// Only ASCII A–Z change; every other byte, UTF-8 included, stays as it is.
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
    // The suffix is compared as given, so it must be lowercase, as ".so" and ".dll" are here.
    return text.size() >= suffix.size() && Lower(text.substr(text.size() - suffix.size())) == suffix;
}

// The file named fileName in folder, matching its name without regard to case.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, const std::string& fileName)
{
    // Errors from the checks and the directory walk go to ec instead of throwing; an unreadable
    // folder yields no match.
    std::error_code ec;
    std::filesystem::path exact = folder / fileName;
    // The exact spelling is tried first, so the folder is walked only when the case differs. When
    // several entries differ only in case, the first one the iterator yields wins.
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

// Reads size bytes at offset; false when the file holds fewer.
bool ReadAt(int fd, void* data, size_t size, uint64_t offset)
{
    return ::pread(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Empty when the file is a whole 64-bit shared object: its headers, its loaded segments and its
// section table lie within the file (the loader would map a cut file and fault on the first page
// past its end). Else why not.
std::string CheckSharedObject(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};  // the loader tells why it cannot open it
    struct stat st {};
    Elf64_Ehdr header{};
    std::string why;
    // Checks that count entries of entry bytes starting at offset end within the file. Subtracting
    // only after the first test keeps it from wrapping. For a 1000-byte file, offset 64 and 10
    // entries of 56: 560 <= 936, so true.
    const auto within = [&](uint64_t offset, uint64_t count, uint64_t entry) {
        return offset <= uint64_t(st.st_size) && count * entry <= uint64_t(st.st_size) - offset;
    };
    // fstat gives the size that every later bound is checked against, and the ELF magic is checked
    // before any other header field is used.
    if (::fstat(fd, &st) != 0 || !ReadAt(fd, &header, sizeof header, 0) ||
        std::string_view(reinterpret_cast<const char*>(header.e_ident), SELFMAG) != ELFMAG) {
        why = "it is not a shared object";
    } else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN ||
               header.e_phentsize != sizeof(Elf64_Phdr)) {
        why = "it is not a 64-bit shared object";
    } else if (!within(header.e_phoff, header.e_phnum, header.e_phentsize) ||
               (header.e_shoff != 0 && !within(header.e_shoff, header.e_shnum, header.e_shentsize))) {
        why = "the file is cut short (" + std::to_string(st.st_size) + " bytes; its headers lie beyond)";
    } else {
        for (uint16_t i = 0; i < header.e_phnum && why.empty(); ++i) {
            Elf64_Phdr segment{};
            if (!ReadAt(fd, &segment, sizeof segment, header.e_phoff + uint64_t{i} * sizeof segment)) {
                why = "its program headers cannot be read";
            } else if (segment.p_type == PT_LOAD && !within(segment.p_offset, 1, segment.p_filesz)) {
                why = "the file is cut short (" + std::to_string(st.st_size) + " bytes; a segment ends at " +
                      std::to_string(segment.p_offset + segment.p_filesz) + ")";
            }
        }
    }
    ::close(fd);
    return why;
}

}  // namespace

std::filesystem::path DynamicLibrary::Resolve(std::string_view name)
{
    std::string text(name);
    for (char& c : text) {
        // Backslashes become slashes so that a Windows path splits into its folder and file name.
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
        // For example "ZGN.dll" becomes "ZGN", and then "libZGN.so" is looked for in any case.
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
        // The library held now is unloaded first; taking over the other's handle would otherwise
        // drop it without dlclose.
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
    // m_path keeps the resolved file even when a later check fails, so Path() shows what was
    // tried.
    m_path = Resolve(name);
    if (m_path.empty()) {
        m_error = "library \"" + std::string(name) + "\" not found";
        return false;
    }
    if (const std::string why = CheckSharedObject(m_path); !why.empty()) {
        m_error = "library \"" + std::string(name) + "\" cannot be loaded: " + m_path.string() + ": " + why;
        return false;
    }
    // RTLD_NOW binds every symbol at load, so a missing dependency fails here rather than at a
    // later call. RTLD_LOCAL keeps this library's symbols from resolving other libraries'
    // references.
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
    // The dlerror call just before clears any earlier error text, and a null result is reported as
    // not found.
    void* address = ::dlsym(m_handle, entryPoint);
    if (address == nullptr) {
        m_error = "entry point \"" + std::string(entryPoint) + "\" not found in " + m_path.filename().string();
    }
    return address;
}

}  // namespace cx
