/*
 * Keeps the machine root's registry of keys and values in one file, machine.reg, in the registry
 * folder, and serves RegKey and RegDeleteKey from it. Store holds the parsed tree, keyed by
 * case-folded path, behind a mutex; every read first compares the folder, the boot id and the
 * file's identity with those of the last load and reparses only when one differs or the cache was
 * marked stale. Every write takes an exclusive flock on a lock file beside the store, rereads the
 * file, edits a copy and replaces the file whole, so writers in several processes apply their
 * edits one after another. Volatile keys are dropped when the file was last written under another
 * boot id.
 */
#include "platform/Registry.h"

#include "platform/FileDescriptorIo.h"
#include "platform/MachineRoot.h"
#include "platform/ReplaceFile.h"
#include "platform/ResultCodes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cx {

namespace {

// Access bits that RegKey checks: reading needs the query bit, writing the set bit, and EnumKey
// the enumerate bit.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;

constexpr char kStoreName[] = "machine.reg";
constexpr char kLockName[] = "lock";
constexpr char kMagic[8] = {'C', 'X', 'R', 'E', 'G', 'S', 'T', '1'};
constexpr uint32_t kFormatVersion = 1;
// The per-key flag word in the file; only this bit is read back.
constexpr uint32_t kFlagVolatile = 1;

struct StoredValue {
    std::string name;
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

struct StoredKey {
    std::string path;  // full path, original spelling; "" is the root
    bool isVolatile = false;
    std::vector<StoredValue> values;
};

// Keyed by the case-folded full path, so a key's subkeys lie together in name order.
using Tree = std::map<std::string, StoredKey>;

// Folds ASCII A-Z only, so other bytes, those of multibyte UTF-8 included, compare exactly; the
// length never changes.
std::string Fold(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Different lengths reject at once, without folding.
    return a.size() == b.size() && Fold(a) == Fold(b);
}

// Checks a key path and brings it to its normal form (components joined by one backslash).
int32_t NormalisePath(std::string_view path, std::string& normal)
{
    // One trailing backslash is dropped, so "Software\Cx\" and "Software\Cx" are one key, and a
    // lone backslash names the root.
    if (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    normal.clear();
    if (path.empty()) {
        return ERROR_SUCCESS;
    }
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        // An empty component (a leading or doubled backslash, or two trailing ones) or one longer
        // than kMaxKeyNameLength rejects the whole path.
        if (part.empty() || part.size() > kMaxKeyNameLength) {
            return ERROR_INVALID_PARAMETER;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // The path keeps its own spelling; case is folded only for lookups.
    normal.assign(path);
    return ERROR_SUCCESS;
}

// A key path of the machine's root, normalised; any other root is an invalid handle.
int32_t MachinePath(RegRoot root, std::string_view path, std::string& normal)
{
    if (root != HKEY_LOCAL_MACHINE) {
        return ERROR_INVALID_HANDLE;
    }
    return NormalisePath(path, normal);
}

std::string ParentOf(const std::string& folded)
{
    // Paths here are already normal, so the text before the last backslash is the parent, and a
    // path without one has the root as parent.
    size_t cut = folded.rfind('\\');
    return cut == std::string::npos ? std::string() : folded.substr(0, cut);
}

bool IsChildOf(const std::string& folded, const std::string& parentFolded)
{
    if (parentFolded.empty()) {
        return !folded.empty() && folded.find('\\') == std::string::npos;
    }
    // A child is the parent, one backslash and one more component: for parent "a", "a\b" is a
    // child while "a\b\c" and "ab" are not.
    return folded.size() > parentFolded.size() + 1 && folded.compare(0, parentFolded.size(), parentFolded) == 0 &&
           folded[parentFolded.size()] == '\\' && folded.find('\\', parentFolded.size() + 1) == std::string::npos;
}

std::vector<const StoredKey*> ChildrenOf(const Tree& tree, const std::string& folded)
{
    std::vector<const StoredKey*> children;
    // A key's subkeys sort right after the key plus a backslash, so the scan starts there and
    // stops at the first path without that prefix; grandchildren in that range are skipped by
    // IsChildOf. For the root the whole tree is scanned.
    auto it = folded.empty() ? tree.begin() : tree.lower_bound(folded + "\\");
    for (; it != tree.end(); ++it) {
        if (!folded.empty() && it->first.compare(0, folded.size() + 1, folded + "\\") != 0) {
            break;
        }
        if (IsChildOf(it->first, folded)) {
            children.push_back(&it->second);
        }
    }
    return children;
}

std::string LastComponent(const std::string& path)
{
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

StoredValue* FindValue(StoredKey& key, std::string_view name)
{
    // SetValue never adds a second value with the same folded name, so the first match is the only
    // one.
    for (StoredValue& v : key.values) {
        if (SameName(v.name, name)) {
            return &v;
        }
    }
    return nullptr;
}

// ---- file format: little-endian, length-prefixed, FNV-1a checksum at the end ----

void PutU32(std::string& out, uint32_t v)
{
    // Least significant byte first.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void PutBytes(std::string& out, const void* data, size_t size)
{
    // Every string or blob is a 32-bit length followed by its bytes.
    PutU32(out, static_cast<uint32_t>(size));
    out.append(static_cast<const char*>(data), size);
}

uint32_t Fnv1a(const char* data, size_t size)
{
    // 32-bit FNV-1a over every byte written so far.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        h ^= static_cast<uint8_t>(data[i]);
        h *= 16777619u;
    }
    return h;
}

std::string Serialise(const Tree& tree, const std::string& bootId)
{
    // Layout: magic, version, key count, boot id, then for each key its flags, path and value
    // count followed by each value's name, type and data, and last the checksum of everything
    // before it. The count includes the root key, which the tree always holds.
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, kFormatVersion);
    PutU32(out, static_cast<uint32_t>(tree.size()));
    PutBytes(out, bootId.data(), bootId.size());
    for (const auto& [folded, key] : tree) {
        PutU32(out, key.isVolatile ? kFlagVolatile : 0);
        PutBytes(out, key.path.data(), key.path.size());
        PutU32(out, static_cast<uint32_t>(key.values.size()));
        for (const StoredValue& v : key.values) {
            PutBytes(out, v.name.data(), v.name.size());
            PutU32(out, v.type);
            PutBytes(out, v.data.data(), v.data.size());
        }
    }
    PutU32(out, Fnv1a(out.data(), out.size()));
    return out;
}

class Reader {
public:
    Reader(const std::string& data, size_t end) : m_data(data), m_end(end) {}
    bool U32(uint32_t& v)
    {
        // m_pos never passes m_end, so this subtraction cannot wrap, and comparing the room left
        // avoids overflowing m_pos plus the requested size.
        if (m_end - m_pos < 4) {
            return false;
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(static_cast<uint8_t>(m_data[m_pos + i])) << (8 * i);
        }
        m_pos += 4;
        return true;
    }
    bool Bytes(std::string& out)
    {
        uint32_t n = 0;
        if (!U32(n) || m_end - m_pos < n) {
            return false;
        }
        out.assign(m_data, m_pos, n);
        m_pos += n;
        return true;
    }
    bool Skip(size_t n)
    {
        if (m_end - m_pos < n) {
            return false;
        }
        m_pos += n;
        return true;
    }
    bool AtEnd() const { return m_pos == m_end; }

private:
    const std::string& m_data;
    size_t m_end;
    size_t m_pos = 0;
};

bool Parse(const std::string& data, Tree& tree, std::string& bootId)
{
    // The magic plus version, key count and checksum (12 bytes) must at least be there before
    // anything is read.
    if (data.size() < sizeof kMagic + 12 || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) {
        return false;
    }
    // The last four bytes are the checksum of all bytes before them; the body reader is bounded to
    // stop short of it.
    size_t body = data.size() - 4;
    Reader tail(data, data.size());
    tail.Skip(body);
    uint32_t checksum = 0;
    tail.U32(checksum);
    if (checksum != Fnv1a(data.data(), body)) {
        return false;
    }
    Reader in(data, body);
    in.Skip(sizeof kMagic);
    uint32_t version = 0, keyCount = 0;
    // A version other than kFormatVersion is refused like a corrupt file.
    if (!in.U32(version) || version != kFormatVersion || !in.U32(keyCount) || !in.Bytes(bootId)) {
        return false;
    }
    tree.clear();
    for (uint32_t k = 0; k < keyCount; ++k) {
        StoredKey key;
        uint32_t flags = 0, valueCount = 0;
        if (!in.U32(flags) || !in.Bytes(key.path) || !in.U32(valueCount)) {
            return false;
        }
        std::string normal;
        // A stored path must already be in normal form, so a trailing or doubled backslash marks
        // the file as corrupt.
        if (NormalisePath(key.path, normal) != ERROR_SUCCESS || normal != key.path) {
            return false;
        }
        key.isVolatile = (flags & kFlagVolatile) != 0;
        for (uint32_t i = 0; i < valueCount; ++i) {
            StoredValue v;
            std::string bytes;
            if (!in.Bytes(v.name) || !in.U32(v.type) || !in.Bytes(bytes)) {
                return false;
            }
            v.data.assign(bytes.begin(), bytes.end());
            key.values.push_back(std::move(v));
        }
        // Two stored paths that fold alike leave only the later one.
        tree[Fold(key.path)] = std::move(key);
    }
    // Bytes left between the last key and the checksum also make the file corrupt.
    if (!in.AtEnd()) {
        return false;
    }
    // Every key's parent must be present, or enumeration would lose it.
    for (const auto& [folded, key] : tree) {
        if (!folded.empty() && tree.find(ParentOf(folded)) == tree.end()) {
            return false;
        }
    }
    // A file without a root entry still yields a tree that has one.
    tree.try_emplace(std::string());
    return true;
}

// ---- boot id ----

// The store's process-wide state is never destroyed: a background thread (a manager's change
// watch) may still read the registry while the process runs its exit handlers.
std::mutex g_bootMutex;
std::function<std::string()>& BootSource()
{
    static auto& source = *new std::function<std::string()>;
    return source;
}

std::string SystemBootId()
{
    // The system's boot id is read once per process; a file that cannot be read leaves the id
    // empty.
    static const std::string& id = *new std::string([] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string line;
        std::getline(in, line);
        return line;
    }());
    return id;
}

std::string CurrentBootId()
{
    std::lock_guard lock(g_bootMutex);
    // A source set by SetBootIdSourceForTest replaces the system's id; the mutex keeps a change of
    // source from racing a call.
    return BootSource() ? BootSource()() : SystemBootId();
}

// Drops volatile keys (with everything below them) after a restart of the machine.
void DropVolatileKeys(Tree& tree)
{
    for (auto it = tree.begin(); it != tree.end();) {
        bool drop = it->second.isVolatile;
        // A key also goes when an ancestor still in the tree is volatile.
        for (std::string p = it->first; !drop && !p.empty();) {
            p = ParentOf(p);
            auto parent = tree.find(p);
            drop = parent != tree.end() && parent->second.isVolatile;
        }
        // erase returns the following element, so the walk goes on past a removed key.
        it = drop ? tree.erase(it) : std::next(it);
    }
}

// ---- the store ----

struct FileId {
    // One state of the store file; any difference in these fields makes Refresh parse the file
    // again.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

class Store {
public:
    static Store& Instance()
    {
        static Store& store = *new Store;
        return store;
    }

    template <class F>
    int32_t Read(F&& use)
    {
        // Readers take only the in-process mutex, never the lock file.
        std::lock_guard lock(m_mutex);
        if (int32_t rc = Refresh(false); rc != ERROR_SUCCESS) {
            return rc;
        }
        return use(static_cast<const Tree&>(m_tree));
    }

    // change(tree, changed) edits a copy; the copy is written only when it returns 0 and says
    // it changed something.
    template <class F>
    int32_t Modify(F&& change)
    {
        std::lock_guard lock(m_mutex);
        // The folder is created on the first write; reads before that see only the root key.
        std::filesystem::path dir = std::filesystem::path(RegistryFolder());
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // The lock file serialises writers across processes; it is released when lockFd closes on
        // return, after the new store is already in place.
        UniqueFd lockFd(::open((dir / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (lockFd.Get() < 0) {
            return ResultFromErrno(errno);
        }
        // A blocking exclusive lock, retried when a signal interrupts it.
        while (::flock(lockFd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                return ResultFromErrno(errno);
            }
        }
        // Forced: the file is reread even when it looks unchanged, so the edit starts from what
        // the last writer left.
        if (int32_t rc = Refresh(true); rc != ERROR_SUCCESS) {
            return rc;
        }
        // The change works on a copy, so a failing change or write leaves m_tree as it was.
        Tree copy = m_tree;
        bool changed = false;
        int32_t rc = change(copy, changed);
        if (rc != ERROR_SUCCESS || !changed) {
            return rc;
        }
        if (int32_t wrc = Write(dir, copy); wrc != ERROR_SUCCESS) {
            // After a failed write the disk may not match m_tree, so the next access reparses.
            m_valid = false;
            return wrc;
        }
        m_tree = std::move(copy);
        return rc;
    }

private:
    int32_t Refresh(bool force)
    {
        std::filesystem::path file = std::filesystem::path(RegistryFolder()) / kStoreName;
        std::string root = file.string();
        std::string boot = CurrentBootId();
        struct stat st {};
        // A missing file, or a folder path through a non-directory, is an empty store with only
        // the root key; other stat errors are returned.
        bool exists = ::stat(file.c_str(), &st) == 0;
        if (!exists && errno != ENOENT && errno != ENOTDIR) {
            return ResultFromErrno(errno);
        }
        FileId id = exists ? IdOf(st) : FileId{};
        // The cached tree is reused only when the folder, the boot id and the file's identity all
        // match the last load.
        if (!force && m_valid && m_file == root && m_boot == boot && m_exists == exists && m_id == id) {
            return ERROR_SUCCESS;
        }
        // Cleared first, so any early return below leaves the cache marked stale.
        m_valid = false;
        Tree tree;
        tree.try_emplace(std::string());
        if (exists) {
            UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            if (fd.Get() < 0) {
                // The file may vanish between stat and open; that counts as no file.
                if (errno != ENOENT) {
                    return ResultFromErrno(errno);
                }
                exists = false;
                id = {};
            } else {
                struct stat fst {};
                if (::fstat(fd.Get(), &fst) != 0) {
                    return ResultFromErrno(errno);
                }
                // The identity comes from the open descriptor, so it describes the bytes actually
                // read even if the file was replaced after the stat.
                id = IdOf(fst);
                std::string data(static_cast<size_t>(fst.st_size), '\0');
                size_t got = 0;
                if (!ReadFully(fd.Get(), data.data(), data.size(), got) || got != data.size()) {
                    return ERROR_REGISTRY_CORRUPT;
                }
                std::string storedBoot;
                if (!Parse(data, tree, storedBoot)) {
                    return ERROR_REGISTRY_CORRUPT;
                }
                // A store last written under another boot loses its volatile keys in memory; the
                // next write saves the tree without them.
                if (storedBoot != boot) {
                    DropVolatileKeys(tree);
                }
            }
        }
        m_tree = std::move(tree);
        m_file = root;
        m_boot = boot;
        m_exists = exists;
        m_id = id;
        m_valid = true;
        return ERROR_SUCCESS;
    }

    int32_t Write(const std::filesystem::path& dir, const Tree& tree)
    {
        // The current boot id is written, so volatile keys saved now last until the boot id
        // changes.
        std::string data = Serialise(tree, m_boot);
        std::filesystem::path file = dir / kStoreName;
        if (const int32_t rc = ReplaceFile(file, data.data(), data.size()); rc != ERROR_SUCCESS) {
            return rc;
        }
        struct stat st {};
        // Taking the new file's identity lets the next Read keep the tree just written instead of
        // parsing it again; if stat fails the cache is marked stale.
        if (::stat(file.c_str(), &st) == 0) {
            m_id = IdOf(st);
            m_exists = true;
        } else {
            m_valid = false;
        }
        return ERROR_SUCCESS;
    }

    std::mutex m_mutex;
    Tree m_tree;
    std::string m_file;
    std::string m_boot;
    FileId m_id;
    bool m_exists = false;
    bool m_valid = false;
};

int32_t CheckValueName(std::string_view name)
{
    // Only the length is checked; a value name may hold any bytes.
    return name.size() > kMaxValueNameLength ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Runs use(key) on the open key; ERROR_KEY_DELETED when the key went away meanwhile.
template <class F>
int32_t WithKey(const std::string& path, F&& use)
{
    // A RegKey holds only its path, so a key deleted by this or another process since Open is
    // noticed here.
    return Store::Instance().Read([&](const Tree& tree) -> int32_t {
        auto it = tree.find(Fold(path));
        if (it == tree.end()) {
            return ERROR_KEY_DELETED;
        }
        return use(it->second, tree);
    });
}

int32_t CopyOut(const std::vector<uint8_t>& bytes, uint32_t type, uint32_t* typeOut, void* data, uint32_t* size)
{
    // A null data pointer is a size query: size, when given, gets the length. A buffer too small
    // gets the needed size and ERROR_MORE_DATA, with nothing copied and the type not set.
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    uint32_t needed = static_cast<uint32_t>(bytes.size());
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0) {
        std::memcpy(data, bytes.data(), needed);
    }
    if (size != nullptr) {
        *size = needed;
    }
    if (typeOut != nullptr) {
        *typeOut = type;
    }
    return ERROR_SUCCESS;
}

int32_t CopyName(const std::string& text, char* name, uint32_t* nameSize)
{
    if (name == nullptr || nameSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // needed counts the terminating NUL; on success nameSize gets the length without it, so
    // "Audio" needs 6 and returns 5.
    uint32_t needed = static_cast<uint32_t>(text.size()) + 1;
    if (*nameSize < needed) {
        *nameSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, text.c_str(), needed);
    *nameSize = needed - 1;
    return ERROR_SUCCESS;
}

}  // namespace

bool IsValidRegistryStoreImage(const std::string& bytes)
{
    Tree tree;
    std::string bootId;
    // The image is parsed into a scratch tree that is then discarded; only the checks matter.
    return Parse(bytes, tree, bootId);
}

std::string RegistryFolder()
{
    return (MachineRoot() / "registry").string();
}

std::string RegistryStoreFile()
{
    return (std::filesystem::path(RegistryFolder()) / kStoreName).string();
}

void SetBootIdSourceForTest(std::function<std::string()> source)
{
    std::lock_guard lock(g_bootMutex);
    BootSource() = std::move(source);
}

int32_t RegKey::Open(RegRoot root, std::string_view path, uint32_t access)
{
    // Any earlier key is closed first, so a failed Open leaves the object closed.
    Close();
    std::string normal;
    if (int32_t rc = MachinePath(root, path, normal); rc != ERROR_SUCCESS) {
        return rc;
    }
    int32_t rc = Store::Instance().Read([&](const Tree& tree) {
        // Only existence is checked; the access bits are stored and tested by each later call.
        return tree.count(Fold(normal)) != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (rc == ERROR_SUCCESS) {
        m_path = std::move(normal);
        m_access = access;
        m_open = true;
    }
    return rc;
}

int32_t RegKey::Create(RegRoot root, std::string_view path, bool volatileKey, uint32_t access, bool* created)
{
    if (created != nullptr) {
        *created = false;
    }
    Close();
    std::string normal;
    if (int32_t rc = MachinePath(root, path, normal); rc != ERROR_SUCCESS) {
        return rc;
    }
    // Most creates find the key there already: only a read, no write.
    int32_t rc = Store::Instance().Read([&](const Tree& tree) -> int32_t {
        std::string folded = Fold(normal);
        if (tree.count(folded) == 0) {
            return ERROR_FILE_NOT_FOUND;
        }
        // A lasting create of a key that is itself volatile or lies below a volatile key takes the
        // write path, which makes the whole path lasting.
        for (std::string p = folded; !volatileKey && !p.empty(); p = ParentOf(p)) {
            if (tree.at(p).isVolatile) {
                return ERROR_FILE_NOT_FOUND;  // to be made lasting
            }
        }
        return ERROR_SUCCESS;
    });
    // Only ERROR_FILE_NOT_FOUND moves on to writing; success and real errors return here.
    if (rc != ERROR_FILE_NOT_FOUND) {
        if (rc == ERROR_SUCCESS) {
            m_path = std::move(normal);
            m_access = access;
            m_open = true;
        }
        return rc;
    }
    bool madeOne = false;
    // The key may have appeared since the read, from this or another process; the walk below then
    // finds every prefix, changes nothing, and no write happens.
    rc = Store::Instance().Modify([&](Tree& tree, bool& changed) -> int32_t {
        size_t pos = 0;
        while (true) {
            size_t end = normal.find('\\', pos);
            // Each prefix is one ancestor: "A\B\C" visits "A", "A\B" and "A\B\C", adding those
            // that are missing.
            std::string prefix = normal.substr(0, end);
            std::string folded = Fold(prefix);
            auto it = tree.find(folded);
            // A volatile create leaves an existing lasting key lasting.
            if (it != tree.end() && it->second.isVolatile && !volatileKey) {
                it->second.isVolatile = false;  // a lasting create makes the whole path last
                changed = true;
            } else if (it == tree.end()) {
                StoredKey key;
                key.path = prefix;
                key.isVolatile = volatileKey;
                tree.emplace(folded, std::move(key));
                changed = true;
                madeOne = true;
            }
            if (end == std::string::npos) {
                break;
            }
            pos = end + 1;
        }
        return ERROR_SUCCESS;
    });
    if (rc == ERROR_SUCCESS) {
        m_path = std::move(normal);
        m_access = access;
        m_open = true;
        // created tells whether any key on the path was added, not only the last; a create that
        // only made keys lasting reports false.
        if (created != nullptr) {
            *created = madeOne;
        }
    }
    return rc;
}

void RegKey::Close()
{
    m_open = false;
    m_access = 0;
    m_path.clear();
}

int32_t RegKey::CheckOpen(bool forWriting) const
{
    if (!m_open) {
        return ERROR_INVALID_HANDLE;
    }
    uint32_t needed = forWriting ? KEY_SET_VALUE : KEY_QUERY_VALUE;
    // An access mask holding neither bit can open the key but can neither read nor write it.
    return (m_access & needed) != 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

int32_t RegKey::QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const
{
    if (int32_t rc = CheckOpen(false); rc != ERROR_SUCCESS) {
        return rc;
    }
    return WithKey(m_path, [&](const StoredKey& key, const Tree&) -> int32_t {
        for (const StoredValue& v : key.values) {
            if (SameName(v.name, name)) {
                return CopyOut(v.data, v.type, type, data, size);
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegKey::QueryValue(std::string_view name, RegValue& value) const
{
    if (int32_t rc = CheckOpen(false); rc != ERROR_SUCCESS) {
        return rc;
    }
    return WithKey(m_path, [&](const StoredKey& key, const Tree&) -> int32_t {
        for (const StoredValue& v : key.values) {
            if (SameName(v.name, name)) {
                value.type = v.type;
                value.data = v.data;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegKey::QueryString(std::string_view name, std::string& text) const
{
    RegValue value;
    if (int32_t rc = QueryValue(name, value); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        return ERROR_INVALID_PARAMETER;
    }
    text.assign(value.data.begin(), value.data.end());
    // Cut at the first NUL, which drops the terminator SetString stores: "abc" saved as 4 bytes
    // reads back as "abc".
    text.resize(std::strlen(text.c_str()));
    return ERROR_SUCCESS;
}

int32_t RegKey::QueryDword(std::string_view name, uint32_t& result) const
{
    RegValue value;
    if (int32_t rc = QueryValue(name, value); rc != ERROR_SUCCESS) {
        return rc;
    }
    // Any type with exactly four bytes is read, least significant byte first.
    if (value.data.size() != 4) {
        return ERROR_INVALID_PARAMETER;
    }
    result = static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
             static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
    return ERROR_SUCCESS;
}

int32_t RegKey::SetValue(std::string_view name, uint32_t type, const void* data, uint32_t size)
{
    if (int32_t rc = CheckOpen(true); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (int32_t rc = CheckValueName(name); rc != ERROR_SUCCESS) {
        return rc;
    }
    // A null data pointer is allowed only with size 0, which stores an empty value.
    if (data == nullptr && size > 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return Store::Instance().Modify([&](Tree& tree, bool& changed) -> int32_t {
        auto it = tree.find(Fold(m_path));
        if (it == tree.end()) {
            return ERROR_KEY_DELETED;
        }
        StoredValue* v = FindValue(it->second, name);
        // A new name is appended, so enumeration lists values in the order first set; replacing
        // keeps the position and the first spelling of the name.
        if (v == nullptr) {
            it->second.values.push_back(StoredValue{std::string(name), type, {}});
            v = &it->second.values.back();
        }
        v->type = type;
        v->data.assign(bytes, bytes + size);
        // Always marked changed, so setting an unchanged value still rewrites the file.
        changed = true;
        return ERROR_SUCCESS;
    });
}

int32_t RegKey::SetString(std::string_view name, std::string_view text)
{
    std::string withNul(text);
    // size + 1 stores the terminating NUL of the copy.
    return SetValue(name, REG_SZ, withNul.c_str(), static_cast<uint32_t>(withNul.size() + 1));
}

int32_t RegKey::SetDword(std::string_view name, uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return SetValue(name, REG_DWORD, bytes, 4);
}

int32_t RegKey::DeleteValue(std::string_view name)
{
    if (int32_t rc = CheckOpen(true); rc != ERROR_SUCCESS) {
        return rc;
    }
    return Store::Instance().Modify([&](Tree& tree, bool& changed) -> int32_t {
        auto it = tree.find(Fold(m_path));
        if (it == tree.end()) {
            return ERROR_KEY_DELETED;
        }
        auto& values = it->second.values;
        for (auto v = values.begin(); v != values.end(); ++v) {
            if (SameName(v->name, name)) {
                values.erase(v);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegKey::EnumKey(uint32_t index, std::string& name) const
{
    if (!m_open) {
        return ERROR_INVALID_HANDLE;
    }
    // Enumerating subkeys needs the enumerate bit rather than the query bit.
    if ((m_access & KEY_ENUMERATE_SUB_KEYS) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    return WithKey(m_path, [&](const StoredKey&, const Tree& tree) -> int32_t {
        // The children are listed afresh on each call, in order of folded path, so adding or
        // deleting keys between calls shifts the indexes.
        std::vector<const StoredKey*> children = ChildrenOf(tree, Fold(m_path));
        if (index >= children.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        // The name is the last component in its stored spelling.
        name = LastComponent(children[index]->path);
        return ERROR_SUCCESS;
    });
}

int32_t RegKey::EnumKey(uint32_t index, char* name, uint32_t* nameSize) const
{
    std::string text;
    if (int32_t rc = EnumKey(index, text); rc != ERROR_SUCCESS) {
        return rc;
    }
    return CopyName(text, name, nameSize);
}

int32_t RegKey::EnumValue(uint32_t index, std::string& name, RegValue& value) const
{
    if (int32_t rc = CheckOpen(false); rc != ERROR_SUCCESS) {
        return rc;
    }
    return WithKey(m_path, [&](const StoredKey& key, const Tree&) -> int32_t {
        if (index >= key.values.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        name = key.values[index].name;
        value.type = key.values[index].type;
        value.data = key.values[index].data;
        return ERROR_SUCCESS;
    });
}

int32_t RegKey::EnumValue(uint32_t index, char* name, uint32_t* nameSize, uint32_t* type, void* data,
                          uint32_t* dataSize) const
{
    std::string text;
    RegValue value;
    if (int32_t rc = EnumValue(index, text, value); rc != ERROR_SUCCESS) {
        return rc;
    }
    // These checks come after the lookup, so a missing key or an index past the end is reported
    // first.
    if (name == nullptr || nameSize == nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    uint32_t needed = static_cast<uint32_t>(value.data.size());
    bool nameFits = *nameSize >= text.size() + 1;
    bool dataFits = data == nullptr || *dataSize >= needed;
    // Both sizes are checked before anything is copied, so neither buffer is half filled; nameSize
    // is updated only when the name does not fit, dataSize, when given, always.
    if (!nameFits || !dataFits) {
        if (!nameFits) {
            *nameSize = static_cast<uint32_t>(text.size()) + 1;
        }
        if (dataSize != nullptr) {
            *dataSize = needed;
        }
        return ERROR_MORE_DATA;
    }
    // Both fit now, so neither copy can fail.
    CopyName(text, name, nameSize);
    return CopyOut(value.data, value.type, type, data, dataSize);
}

int32_t RegDeleteKey(RegRoot root, std::string_view path)
{
    std::string normal;
    if (int32_t rc = MachinePath(root, path, normal); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (normal.empty()) {
        // The root key can never be deleted.
        return ERROR_ACCESS_DENIED;
    }
    return Store::Instance().Modify([&](Tree& tree, bool& changed) -> int32_t {
        std::string folded = Fold(normal);
        auto it = tree.find(folded);
        if (it == tree.end()) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Only a key without subkeys can be deleted; its values go with it.
        if (!ChildrenOf(tree, folded).empty()) {
            return ERROR_ACCESS_DENIED;
        }
        tree.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace cx
