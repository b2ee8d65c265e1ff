// cxreg: gets, sets, deletes and lists values of the machine registry store (HKEY_LOCAL_MACHINE
// under the machine root), as an installer sets a system's paths.
//
//   cxreg set KEY NAME (--sz TEXT | --dword N)   N decimal or 0x-hex, 0..4294967295
//   cxreg get KEY NAME                           prints the value (text, decimal, or hex bytes)
//   cxreg delete KEY [NAME]                      the value, or the key (a key without subkeys)
//   cxreg list KEY                               subkeys as "NAME\", values as "NAME<TAB>TYPE<TAB>DATA"
//                                                (tabs, line ends and backslashes in them as \t \n \r \\)
//   cxreg root                                   prints the store's folder
//
// Exit codes: 0 done, 1 key or value not found, 2 bad use, 3 refused or failed.
#include "platform/Registry.h"
#include "platform/ResultCodes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The exit codes the usage text lists; Report maps each registry result onto one of them.
constexpr int kDone = 0;
constexpr int kNotFound = 1;
constexpr int kBadUse = 2;
constexpr int kFailed = 3;

int Usage(const char* why)
{
    // The reason line comes first, then the full usage; every caller returns kBadUse through this.
    std::fprintf(stderr,
                 "cxreg: %s\n"
                 "usage: cxreg set KEY NAME (--sz TEXT | --dword N)\n"
                 "       cxreg get KEY NAME\n"
                 "       cxreg delete KEY [NAME]\n"
                 "       cxreg list KEY\n"
                 "       cxreg root\n",
                 why);
    return kBadUse;
}

// Success gives kDone; a missing or deleted key gives kNotFound; an invalid name gives kBadUse;
// any other code is printed with the store's file and gives kFailed.
int Report(int32_t rc, const std::string& what)
{
    if (rc == cx::ERROR_SUCCESS) {
        return kDone;
    }
    if (rc == cx::ERROR_FILE_NOT_FOUND || rc == cx::ERROR_KEY_DELETED) {
        std::fprintf(stderr, "cxreg: %s: not found\n", what.c_str());
        return kNotFound;
    }
    if (rc == cx::ERROR_INVALID_PARAMETER) {
        std::fprintf(stderr, "cxreg: %s: invalid name\n", what.c_str());
        return kBadUse;
    }
    const std::string store = cx::RegistryStoreFile();
    if (rc == cx::ERROR_ACCESS_DENIED) {
        std::fprintf(stderr, "cxreg: %s: refused: the key has subkeys, or %s may not be changed by this user\n",
                     what.c_str(), store.c_str());
    } else if (rc == cx::ERROR_REGISTRY_CORRUPT) {
        std::fprintf(stderr, "cxreg: %s: the registry store %s is damaged\n", what.c_str(), store.c_str());
    } else {
        std::fprintf(stderr, "cxreg: %s: %s: %s (code %d)\n", what.c_str(), store.c_str(), cx::ResultText(rc), rc);
    }
    return kFailed;
}

// Decimal digits, or "0x" and hexadecimal digits; nothing else (no blanks, signs or octal).
bool ParseDword(const std::string& text, uint32_t& value)
{
    // The 0x prefix counts only with at least one character after it, so "0x" alone is taken as
    // decimal and rejected by the digit check.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
        return false;
    }
    errno = 0;
    // The digit check leaves strtoull nothing to skip, so errno flags only overflow; the bound
    // then rejects 4294967296 and above, while "0xFFFFFFFF" gives 4294967295.
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0 || v > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// A name or text as one field of a listed line: tabs, line ends and backslashes escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    // A listed line has three tab-separated fields, so a tab, line end or backslash inside one
    // becomes two characters, e.g. a tab becomes \t.
    for (const char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

const char* TypeName(uint32_t type)
{
    switch (type) {
    case cx::REG_SZ: return "REG_SZ";
    case cx::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case cx::REG_BINARY: return "REG_BINARY";
    case cx::REG_DWORD: return "REG_DWORD";
    default: return "REG_NONE";
    }
}

std::string Format(const cx::RegValue& value)
{
    if (value.type == cx::REG_SZ || value.type == cx::REG_EXPAND_SZ) {
        std::string text(value.data.begin(), value.data.end());
        // Text values stop at the first zero byte, so the stored terminator and anything after it
        // are dropped.
        return text.substr(0, text.find('\0'));
    }
    // A DWORD of any size other than 4 falls through to the hex form.
    if (value.type == cx::REG_DWORD && value.data.size() == 4) {
        // Bytes are joined low byte first, and the top byte is widened before its shift of 24
        // because uint8_t promotes to int; bytes 01 02 00 00 give 513.
        uint32_t v = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
        return std::to_string(v);
    }
    std::string hex;
    char byte[4];
    for (uint8_t b : value.data) {
        // Two lowercase hex digits per byte with no separator; byte holds the two digits and the
        // zero.
        std::snprintf(byte, sizeof byte, "%02x", b);
        hex += byte;
    }
    return hex;
}

int Set(const std::vector<std::string>& args)
{
    // Exactly five words: set, KEY, NAME, the type option and its value.
    if (args.size() != 5) {
        return Usage("set needs KEY NAME and --sz TEXT or --dword N");
    }
    const std::string& key = args[1];
    const std::string& name = args[2];
    uint32_t dword = 0;
    // The number is checked before the option name, and either failure is a usage error before any
    // registry call.
    if (args[3] == "--dword" && !ParseDword(args[4], dword)) {
        return Usage(("not a 32-bit number: " + args[4]).c_str());
    }
    if (args[3] != "--sz" && args[3] != "--dword") {
        return Usage(("unknown type option: " + args[3]).c_str());
    }
    cx::RegKey k;
    // A failure to create the key is reported under the key alone; the value's failure names both.
    if (int rc = Report(k.Create(cx::HKEY_LOCAL_MACHINE, key), key); rc != kDone) {
        return rc;
    }
    return Report(args[3] == "--sz" ? k.SetString(name, args[4]) : k.SetDword(name, dword), key + " " + name);
}

int Get(const std::vector<std::string>& args)
{
    if (args.size() != 3) {
        return Usage("get needs KEY NAME");
    }
    cx::RegKey k;
    cx::RegValue value;
    if (int rc = Report(k.Open(cx::HKEY_LOCAL_MACHINE, args[1]), args[1]); rc != kDone) {
        return rc;
    }
    if (int rc = Report(k.QueryValue(args[2], value), args[1] + " " + args[2]); rc != kDone) {
        return rc;
    }
    std::printf("%s\n", Format(value).c_str());
    return kDone;
}

int Delete(const std::vector<std::string>& args)
{
    // With only KEY the key itself is deleted; Report's access-denied text covers a key that still
    // has subkeys.
    if (args.size() == 2) {
        return Report(cx::RegDeleteKey(cx::HKEY_LOCAL_MACHINE, args[1]), args[1]);
    }
    if (args.size() != 3) {
        return Usage("delete needs KEY and maybe NAME");
    }
    cx::RegKey k;
    // Deleting a value opens the key with KEY_ALL_ACCESS, while get and list open it with default
    // access.
    if (int rc = Report(k.Open(cx::HKEY_LOCAL_MACHINE, args[1], cx::KEY_ALL_ACCESS), args[1]); rc != kDone) {
        return rc;
    }
    return Report(k.DeleteValue(args[2]), args[1] + " " + args[2]);
}

int List(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        return Usage("list needs KEY");
    }
    cx::RegKey k;
    if (int rc = Report(k.Open(cx::HKEY_LOCAL_MACHINE, args[1]), args[1]); rc != kDone) {
        return rc;
    }
    std::string name;
    int32_t rc = cx::ERROR_SUCCESS;
    // Subkeys come first, each name followed by a backslash; enumeration stops at the first index
    // that does not answer ERROR_SUCCESS.
    for (uint32_t i = 0; (rc = k.EnumKey(i, name)) == cx::ERROR_SUCCESS; ++i) {
        std::printf("%s\\\n", Escaped(name).c_str());
    }
    // Only ERROR_NO_MORE_ITEMS ends a listing normally; any other code is reported before the
    // values are listed.
    if (rc != cx::ERROR_NO_MORE_ITEMS) {
        return Report(rc, args[1]);
    }
    cx::RegValue value;
    for (uint32_t i = 0; (rc = k.EnumValue(i, name, value)) == cx::ERROR_SUCCESS; ++i) {
        // The unnamed value is shown as (default), unescaped; data passes through Format, then
        // Escaped.
        std::printf("%s\t%s\t%s\n", name.empty() ? "(default)" : Escaped(name).c_str(), TypeName(value.type),
                    Escaped(Format(value)).c_str());
    }
    return rc == cx::ERROR_NO_MORE_ITEMS ? kDone : Report(rc, args[1]);
}

}  // namespace

int main(int argc, char** argv)
{
    // args drops the program name, so args[0] is the command and each handler checks its own word
    // count.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage("no command");
    }
    const std::string& command = args[0];
    if (command == "set") {
        return Set(args);
    }
    if (command == "get") {
        return Get(args);
    }
    if (command == "delete") {
        return Delete(args);
    }
    if (command == "list") {
        return List(args);
    }
    // root takes no further words; with any, it falls through to the unknown-command usage.
    if (command == "root" && args.size() == 1) {
        std::printf("%s\n", cx::RegistryFolder().c_str());
        return kDone;
    }
    return Usage(("unknown command: " + command).c_str());
}
