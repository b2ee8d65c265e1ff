/* The voice database manager library's C interface (libQPL.so): the 30 QPL_ exports, the
 * tables they hand out (QplTypes.h) and the result codes. Callers load the library from the
 * path in HKEY_LOCAL_MACHINE SOFTWARE\CANTORIX\COMMON\DBMANAGER "Path" and bind these names.
 *
 * Every function runs on its caller's thread; calls from several threads are serialised inside
 * the library. The voice table and the parameter table belong to the library and stay valid
 * until the next call that fills the same table; expression information and items belong to
 * the caller, who hands them back with QPL_DeleteVirtualExpInfo / QPL_DeleteVirtualExpItems.
 * Failures are the QPLResult codes; no function throws or ends the process. QPL_Init answers
 * 0, or the failure of reading an existing voice or expression map (the manager then stays
 * uninitialised and leaves the file alone; a later QPL_Init tries again). */
#ifndef CANTORIX_VOICEDB_QPL_H
#define CANTORIX_VOICEDB_QPL_H

#include "voicedb/QplTypes.h"

#if defined(QPL_BUILDING_LIBRARY)
#define QPL_API __attribute__((visibility("default")))
#else
#define QPL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The parent window of the manager's dialog: the caller's QWidget* (any other non-null value
 * shows the dialog without a parent). */
typedef void* QPLWindow;

QPL_API int QPL_Init(void);
QPL_API void QPL_Delete(void);
QPL_API const char* QPL_GetVersionString(void);
/* 1 when the dialog ran or was brought to the front; 0 before QPL_Init, for a null parent, with
 * no QApplication in the process, or when called off the application's thread. */
QPL_API unsigned char QPL_ActivateDialog(QPLWindow parent, int* x, int* y);

QPL_API int QPL_AddVoice(const char* sourceFolder, const char* baseName, const char* voiceID);
QPL_API int QPL_DeleteVoice(const char* voiceID);
QPL_API int QPL_GetVoice(int bank, int program, char* buffer, unsigned size);
QPL_API int QPL_GetAllVoice(QPLVoiceTable** out);
QPL_API int QPL_GetVoiceParameters(int bank, int program, QPLParameterTable** out);

QPL_API int QPL_CreateVirtualVoice(const char* voiceID, int bank, int program);
QPL_API int QPL_CopyVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram,
                                 const char* name);
QPL_API int QPL_GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out);
QPL_API int QPL_SetVirtualVoiceParameters(int bank, int program, const QPLParameterTable* table);
QPL_API int QPL_MoveVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram);
QPL_API int QPL_GetVirtualVoiceName(int bank, int program, char* buffer, unsigned size);
QPL_API int QPL_SetVirtualVoiceName(int bank, int program, const char* name);
QPL_API int QPL_DeleteVirtualVoice(int bank, int program);
QPL_API int QPL_DeleteVirtualVoiceCompulsion(int bank, int program);

QPL_API int QPL_BackupAllVoice(void);
QPL_API int QPL_UndoAllVoice(int restore);

QPL_API int QPL_AddExp(int bank, int program, const char* sourceFolder, const char* name);
QPL_API int QPL_DeleteExp(const char* name);
QPL_API int QPL_GetExpDB(int bank, int program, char* buffer, unsigned size);
QPL_API int QPL_GetVirtualExpInfo(int bank, int program, QPLExpInfo* out);
/* 7 (nothing handed out) when the virtual expression has no item of that category; -96 when
 * the item cannot be allocated (everything taken is freed). */
QPL_API int QPL_GetVirtualExpItems(int category, int bank, int program, QPLExpItems* out);
QPL_API int QPL_SetVirtualExpItemCaption(int category, int bank, int program, int index, const char* caption);
QPL_API int QPL_CreateVirtualExpItem(int category, int bank, int program, int itemNumber, const char* text1,
                                     const char* file, const char* caption, const char* text4, const char* text5);
QPL_API int QPL_DeleteVirtualExpItem(int category, int bank, int program, int index);
QPL_API int QPL_DeleteVirtualExpItems(QPLExpItems items);
QPL_API int QPL_DeleteVirtualExpInfo(QPLExpInfo info);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CANTORIX_VOICEDB_QPL_H */
