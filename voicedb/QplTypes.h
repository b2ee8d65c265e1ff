/* Result tables of the voice database manager's C interface: the rows that the
 * library hands out and other libraries read field by field. Plain C layout with
 * fixed-width integers and natural pointers; every text is a zero-terminated
 * UTF-8 string owned by the table that holds it. No behaviour lives here. */
#ifndef CANTORIX_VOICEDB_QPLTYPES_H
#define CANTORIX_VOICEDB_QPLTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the manager's operations and exports. */
enum QPLResult {
    QPL_DONE = 0,
    QPL_OUT_OF_RANGE = 1,      /* outside 0..127; not found; no free cell; cancelled; file error */
    QPL_FILE_BUSY = 2,         /* a file stayed in use by another process */
    QPL_FOLDER_MISSING = 6,
    QPL_EMPTY = 7,             /* empty cell; subkey missing; nothing listed; no such item */
    QPL_BUFFER_TOO_SMALL = 8,  /* nothing copied */
    QPL_FILE_MISSING = 9,
    QPL_STILL_USED = 10,       /* the number is held by another cell */
    QPL_OCCUPIED = 11,         /* destination occupied; exists already; installed already */
    QPL_FOLDER_EXISTS = 13,
    QPL_LAST_OF_BANK = -2,     /* the last virtual voice of a bank, without compulsion */
    QPL_INVALID = -3,          /* bad argument; not installed; protected item */
    QPL_NOT_INITIALISED = -4,
    QPL_NO_VALID_CELL = -92,
    QPL_EDIT_LOCKED = -93,
    QPL_NO_MEMORY = -96,
    QPL_COPY_FAILED = -97,     /* a file failed to copy or move */
    QPL_INSTALLED_UNREADABLE = -99
};

/* One installed voice; the ending row holds two null pointers. */
typedef struct QPLVoiceRow {
    char* voiceID;
    char* voiceName;
    int32_t voiceNumber;
} QPLVoiceRow;

typedef struct QPLVoiceTable {
    uint32_t reserved; /* 0 */
    QPLVoiceRow* rows;
    int32_t rowCount; /* voices + 1 */
} QPLVoiceTable;

/* One parameter; the ending row holds two null pointers. */
typedef struct QPLParameterRow {
    char* name;
    char* value;
} QPLParameterRow;

typedef struct QPLParameterTable {
    uint32_t reserved; /* 0 */
    QPLParameterRow* rows;
    int32_t rowCount; /* parameters + 1 */
} QPLParameterTable;

/* Record of category 1 ("Common"). */
typedef struct QPLExpKeyRecord {
    char* key;
    char* value;
} QPLExpKeyRecord;

/* Record of categories 2 to 5. */
typedef struct QPLExpRecord {
    int32_t number; /* the item number */
    char* text1;
    char* file; /* full path of the item's data file */
    char* caption;
    char* text4;
    char* text5;
    int32_t flag; /* 0: protected item */
} QPLExpRecord;

/* One category of a virtual expression; an item whose fields are all zero ends
 * an array of items. */
typedef struct QPLExpItem {
    int32_t category; /* 1..5 */
    int32_t recordCount;
    char* name; /* the section name */
    union {
        QPLExpKeyRecord* keyRecords; /* category 1 */
        QPLExpRecord* records;       /* categories 2 to 5 */
    };
} QPLExpItem;

/* A cell that holds the pointer to a zero-ended array of items. */
typedef QPLExpItem** QPLExpInfo;
/* One item allocated on its own. */
typedef QPLExpItem* QPLExpItems;

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(QPLVoiceRow) == 3 * sizeof(void*), "QPLVoiceRow layout");
static_assert(sizeof(QPLVoiceTable) == 3 * sizeof(void*), "QPLVoiceTable layout");
static_assert(sizeof(QPLParameterRow) == 2 * sizeof(void*), "QPLParameterRow layout");
static_assert(sizeof(QPLParameterTable) == 3 * sizeof(void*), "QPLParameterTable layout");
static_assert(sizeof(QPLExpKeyRecord) == 2 * sizeof(void*), "QPLExpKeyRecord layout");
static_assert(sizeof(QPLExpRecord) == 7 * sizeof(void*), "QPLExpRecord layout");
static_assert(sizeof(QPLExpItem) == 8 + 2 * sizeof(void*), "QPLExpItem layout");
#endif

#endif /* CANTORIX_VOICEDB_QPLTYPES_H */
