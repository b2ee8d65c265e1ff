/* The singer editor library's C interface (libMOLKA.so): four exports that the editor binds by
 * name after loading the library from HKEY_LOCAL_MACHINE SOFTWARE\CANTORIX\COMMON\VOICEEDITOR
 * "PATH". MOLKA_Init binds the voice database manager (libQPL.so, found through
 * SOFTWARE\CANTORIX\COMMON\DBMANAGER "Path"); MOLKA_OpenDialog runs the singer editor dialog
 * modally and hands back the cell to use, the kind of changes made and which cells' virtual
 * voice parameters changed.
 *
 * All four run on the caller's GUI thread (the one that owns the QApplication); at most one
 * dialog runs per process. Nothing throws; a missing manager leaves the library usable (the
 * dialog then reports "No Voice Data!!"). */
#ifndef CANTORIX_VOICEDB_MOLKA_H
#define CANTORIX_VOICEDB_MOLKA_H

#include <stdint.h>

#if defined(MOLKA_BUILDING_LIBRARY)
#define MOLKA_API __attribute__((visibility("default")))
#else
#define MOLKA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The caller's parent window: its QWidget* (any other non-null value runs the dialog without
 * an owner). */
typedef void* MOLKAWindow;

/* Bits of the result flags. */
enum MOLKAResultFlag {
    MOLKA_MARKED_CELL_CHANGED = 1, /* the marked cell changed, or a voice was added or inactivated */
    MOLKA_NAME_CHANGED = 2,        /* a name changed, or a voice was added, copied or inactivated */
    MOLKA_VOICE_MOVED = 4          /* a voice was moved, added, copied or inactivated */
};

/* One byte per cell at bank x 128 + program in the changed-cell block. */
#define MOLKA_CELL_COUNT 16384

typedef int (*MOLKA_InitFunc)(void);
typedef void (*MOLKA_DeleteFunc)(void);
typedef unsigned char (*MOLKA_OpenDialogFunc)(MOLKAWindow parent, int* bankSelect, int* programChange,
                                              int* resultFlags, uint8_t* cells);
typedef const char* (*MOLKA_GetVersionStringFunc)(void);

/* 0, also when called again; binds the manager on the first call. */
MOLKA_API int MOLKA_Init(void);
/* Does nothing. */
MOLKA_API void MOLKA_Delete(void);
/* NULL before MOLKA_Init; else "Version 0.0.2.0 Bult <date of the library file>", in a static
 * text that the next call overwrites. */
MOLKA_API const char* MOLKA_GetVersionString(void);
/* 0 (nothing touched) before MOLKA_Init or with a null parent; else 1 with the cell, the flags
 * and the MOLKA_CELL_COUNT bytes of cells written. *bankSelect and *programChange are the
 * caller's cell on entry (-1, -1 for none). */
MOLKA_API unsigned char MOLKA_OpenDialog(MOLKAWindow parent, int* bankSelect, int* programChange, int* resultFlags,
                                         uint8_t* cells);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CANTORIX_VOICEDB_MOLKA_H */
