// Turns an expression information document into the item table that the
// manager's interface hands out (QPLExpInfo: a cell pointing to a zero-ended
// array of items, each with its records). The table holds what it built until
// TakeInfo hands it to the caller, who then owns it and frees it with FreeInfo;
// the table keeps no claim on it. Fill runs under the table's own lock, so any
// thread may call it. Failures are result codes: 7 for a document without
// record sections, -96 when memory runs out (the table then holds nothing).
#pragma once

#include <cstddef>

#include "voicedb/QplTypes.h"
#include "voicedb/common/CritSect.h"

class CExpInfoDocument;

class CExpItemTable {
public:
    CExpItemTable();
    ~CExpItemTable();
    CExpItemTable(const CExpItemTable&) = delete;
    CExpItemTable& operator=(const CExpItemTable&) = delete;

    // One item per record section whose name is in the category table, in
    // document order; 0, 7 or -96.
    int Fill(const CExpInfoDocument& document);

    // Hands the information built by the last Fill to the caller (nullptr when
    // there is none) and forgets it.
    QPLExpInfo TakeInfo();

    // Category number of a section name (exact match, case included); 0 when
    // the name is not in the category table.
    static int32_t CategoryOf(const char* sectionName);
    // Section name of a category number; nullptr when the number is not in the table.
    static const char* CategoryName(int32_t category);

    // Free what Fill built: an item's records, their texts, its name and the
    // item itself; or a whole information (every item, the array and the cell).
    static void FreeItem(QPLExpItem* item);
    static void FreeInfo(QPLExpInfo info);

    // Takes the item of a category out of an information into an item allocated on its own
    // (with allocate) and frees the rest of the information in any case. 0 with *out, 7 when
    // no item has that category, -96 when the allocation fails; *out is null on a failure and
    // nothing taken is left behind.
    using Allocator = void* (*)(size_t);
    static int TakeItem(QPLExpInfo info, int32_t category, QPLExpItems* out, Allocator allocate);

private:
    void Release();

    // Guards m_info against a Fill on another thread.
    CCritSect m_lock;
    QPLExpInfo m_info = nullptr;
};
