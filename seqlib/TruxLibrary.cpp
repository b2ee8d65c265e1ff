// The shared library's own unit: the classes come whole from the static core and are exported
// by their TRUX_API marks; this unit adds nothing of its own.
namespace {
[[maybe_unused]] constexpr const char* kLibraryName = "TRUX";
}
