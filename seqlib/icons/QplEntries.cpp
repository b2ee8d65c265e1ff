/*
 * Binds the voice database manager's entry points into the one QplEntries that Qpl() returns, and
 * wraps each call so its raw result goes to the caller's last while the wrapper answers 1 or 0.
 * The item table kept by CallGetVirtualExpItems is released through the bound
 * DeleteVirtualExpItems, so FreeQplItemTable has to run while the entries are still bound, which
 * is why Unbind calls it before clearing them.
 */
#include "seqlib/icons/QplEntries.h"

#include "platform/BindEntry.h"

namespace {

QPLExpItems g_items = nullptr;

}  // namespace

bool QplEntries::Bind(cx::DynamicLibrary& library)
{
    QplEntries e;
    // The && chain stops at the first missing entry; the partly filled local is then dropped, so
    // the shared binding is either complete or empty.
    const bool all = cx::BindEntry(library, e.Init, "QPL_Init") && cx::BindEntry(library, e.Delete, "QPL_Delete") &&
                     cx::BindEntry(library, e.GetVirtualVoiceName, "QPL_GetVirtualVoiceName") &&
                     cx::BindEntry(library, e.GetVirtualVoiceParameters, "QPL_GetVirtualVoiceParameters") &&
                     cx::BindEntry(library, e.GetVirtualExpItems, "QPL_GetVirtualExpItems") &&
                     cx::BindEntry(library, e.DeleteVirtualExpItems, "QPL_DeleteVirtualExpItems") &&
                     cx::BindEntry(library, e.CreateVirtualExpItem, "QPL_CreateVirtualExpItem") &&
                     cx::BindEntry(library, e.DeleteVirtualExpItem, "QPL_DeleteVirtualExpItem");
    *this = all ? e : QplEntries{};
    return all;
}

void QplEntries::Unbind()
{
    FreeQplItemTable();
    *this = QplEntries{};
}

QplEntries& Qpl()
{
    static QplEntries entries;
    return entries;
}

void FreeQplItemTable()
{
    // Without a bound delete entry the pointer is only forgotten.
    if (g_items && Qpl().DeleteVirtualExpItems) {
        Qpl().DeleteVirtualExpItems(g_items);
    }
    g_items = nullptr;
}

QPLExpItems QplItemTable()
{
    return g_items;
}

int CallGetVirtualVoiceName(int& last, int bank, int program, char* buffer, unsigned size)
{
    // An unbound entry reports -1 as the last result.
    last = Qpl().GetVirtualVoiceName ? Qpl().GetVirtualVoiceName(bank, program, buffer, size) : -1;
    return last == 0 ? 1 : 0;
}

int CallGetVirtualVoiceParameters(int& last, int bank, int program, QPLParameterTable** out)
{
    *out = nullptr;
    last = Qpl().GetVirtualVoiceParameters ? Qpl().GetVirtualVoiceParameters(bank, program, out) : -1;
    // Success needs both a zero result and a non-null table.
    return last == 0 && *out ? 1 : 0;
}

int CallGetVirtualExpItems(int& last, int category, int bank, int program)
{
    // The previous table is freed even when the new call then fails, so after a failure
    // QplItemTable answers null.
    FreeQplItemTable();
    QPLExpItems items = nullptr;
    last = Qpl().GetVirtualExpItems ? Qpl().GetVirtualExpItems(category, bank, program, &items) : -1;
    if (last != 0) {
        return 0;
    }
    // A zero result with a null table is stored as null and answered with 0.
    g_items = items;
    return items ? 1 : 0;
}

int CallCreateVirtualExpItem(int& last, int category, int bank, int program, int item, const char* name,
                             const char* file, const char* caption, const char* singer, const char* developer)
{
    last = Qpl().CreateVirtualExpItem
               ? Qpl().CreateVirtualExpItem(category, bank, program, item, name, file, caption, singer, developer)
               : -1;
    return last == 0 ? 1 : 0;
}

int CallDeleteVirtualExpItem(int& last, int category, int bank, int program, int index)
{
    last = Qpl().DeleteVirtualExpItem ? Qpl().DeleteVirtualExpItem(category, bank, program, index) : -1;
    return last == 0 ? 1 : 0;
}
