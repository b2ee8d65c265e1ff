/* The user dictionary library's C interface (libHWX.so, loaded by the name "HWX.DLL"): the
 * user's own pronunciation dictionaries (".udc" files in the "UDIC" folder under the machine
 * root, the current one named by HKEY_LOCAL_MACHINE "Software\CANTORIX\HWX" "UserDictionary"),
 * the lookup that the English letter-to-sound library asks before its built-in dictionary, word
 * registration and the registration dialog.
 *
 * Any thread may call the exports; dictionary files are read and written by the library's one
 * worker thread. The dialogs live on the thread of the program's QApplication. Nothing throws;
 * results are the codes below. */
#ifndef CANTORIX_PRONOUNCE_HWX_H
#define CANTORIX_PRONOUNCE_HWX_H

#include <stdint.h>

#if defined(HWX_BUILDING_LIBRARY)
#define HWX_API __attribute__((visibility("default")))
#else
#define HWX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The caller's parent window: its QWidget* (any other non-null value opens the dialog without
 * an owner). */
typedef void* HWXWindow;

/* Results of HWX_Registration (and of the manager's file requests). */
#define HWX_REGISTERED 0
#define HWX_DECLINED 1    /* not initialised, declined by the user, or a file error */
#define HWX_FILE_BUSY 2   /* the file could not be taken, or the wait was cancelled */
#define HWX_NO_DICTIONARY 3
#define HWX_ILLEGAL_TEXT 4

typedef int32_t (*HWX_InitFunc)(void);
typedef int32_t (*HWX_DeleteFunc)(void);
typedef int32_t (*HWX_ActivateDialogFunc)(HWXWindow parent);
typedef int32_t (*HWX_Word2PronunciationFunc)(const char* word, char* out, int32_t outLen);
typedef int32_t (*HWX_RegistrationFunc)(const char* word, const char* pronunciation);
typedef const char* (*HWX_GetVersionStringFunc)(void);

/* Starts the file worker, makes the "UDIC" folder and loads the current dictionary: 0 (also
 * when already initialised). */
HWX_API int32_t HWX_Init(void);
/* Ends an open registration dialog, stops the worker: 0. */
HWX_API int32_t HWX_Delete(void);
/* Opens the registration dialog on the GUI thread, or brings the open one to the front, and
 * returns at once: 1; 0 when not initialised, the parent is null or no QApplication exists. */
HWX_API int32_t HWX_ActivateDialog(HWXWindow parent);
/* The length of the word's pronunciation in the current dictionary (copied to out only when it
 * fits outLen with its NUL; out is cleared first); 0 when there is no current dictionary or the
 * word is not in it; -1 when not initialised. Words compare ignoring ASCII case. */
HWX_API int32_t HWX_Word2Pronunciation(const char* word, char* out, int32_t outLen);
/* Registers the word in the current dictionary, asking before an existing word is overwritten:
 * one of the HWX_ results above. */
HWX_API int32_t HWX_Registration(const char* word, const char* pronunciation);
/* "Version 0.0.2.0 Bult <date of the library file>". */
HWX_API const char* HWX_GetVersionString(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CANTORIX_PRONOUNCE_HWX_H */
