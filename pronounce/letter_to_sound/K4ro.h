/* The English letter-to-sound library's C interface (libk4ro_eng.so, loaded by the name
 * "K4RO_ENG.DLL"): English lyric syllables in, the system's English phonetic symbols out, one
 * output record per input syllable, in input order. Words are looked up in the user's current
 * pronunciation dictionary (through "HWX.DLL", for instances made by k4roCreate) and then in the
 * built-in pronouncing dictionary; an unknown word sings "u:" on each of its syllables.
 *
 * At most two instances (handles 0 and 1) exist in a process, shared by every caller; each is
 * driven by one thread at a time, and creating or deleting instances from two threads at once
 * is not supported. Nothing throws; results are the codes below. */
#ifndef CANTORIX_PRONOUNCE_K4RO_H
#define CANTORIX_PRONOUNCE_K4RO_H

#include <stdint.h>

#if defined(K4RO_BUILDING_LIBRARY)
#define K4RO_API __attribute__((visibility("default")))
#else
#define K4RO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One syllable in: position and length are carried, not used; text is NUL-terminated (at most
 * 31 characters). A text ending in "-" continues the word; "-" alone sings the current vowel
 * again; "/" ends the word without adding letters; an empty text is ignored. */
typedef struct k4ro_in {
    int32_t position;
    int32_t length;
    char text[32];
} k4ro_in;

/* One syllable out: count phonemes (0..16), each NUL-terminated; syllable[0] is the input text
 * (cut to 7 bytes at a character boundary), the other syllable fields are empty. */
typedef struct k4ro_out {
    int32_t count;
    char phoneme[16][8];
    char syllable[16][8];
} k4ro_out;

#ifdef __cplusplus
static_assert(sizeof(k4ro_in) == 40, "k4ro_in is 40 bytes");
static_assert(sizeof(k4ro_out) == 260, "k4ro_out is 260 bytes");
#endif

/* Results. */
#define K4RO_OK 0
#define K4RO_NO_INSTANCE (-1) /* both instances in use, the user dictionary missing, or a full queue */
#define K4RO_BAD_HANDLE (-2)
#define K4RO_NOTHING_READY 1

typedef int32_t (*k4roCreateFunc)(int32_t value);
typedef int32_t (*k4roDeleteFunc)(int32_t handle);
typedef int32_t (*k4roInitFunc)(int32_t handle);
typedef int32_t (*k4roPutFunc)(int32_t handle, const k4ro_in* record);
typedef int32_t (*k4roGetFunc)(int32_t handle, k4ro_out* out);
typedef const char* (*k4roGetVersionStringFunc)(void);

/* Handle 0 or 1 of an instance that asks the user dictionary first; -1 when both are in use or
 * "HWX.DLL" (HWX_Init, HWX_Word2Pronunciation) cannot be bound. value is not used. */
K4RO_API int32_t k4roCreate(int32_t value);
/* Handle 0 or 1 of an instance that uses the built-in dictionary only; -1 when both are in use. */
K4RO_API int32_t k4roCreateWithoutUDC(int32_t value);
/* 0; -2 for a handle other than 0 or 1 or an instance not in use. */
K4RO_API int32_t k4roDelete(int32_t handle);
/* Resets the instance (queues, pending word, current vowel "Sil"): 0; -2 for a bad handle. */
K4RO_API int32_t k4roInit(int32_t handle);
/* Queues a syllable (null: the end of the input): 0; -1 when 1024 records wait already;
 * -2 for a bad handle. */
K4RO_API int32_t k4roPut(int32_t handle, const k4ro_in* record);
/* 0: a record was copied to out; 1: none is ready; -2 for a bad handle. */
K4RO_API int32_t k4roGet(int32_t handle, k4ro_out* out);
/* "Version 0.0.9 Built 2003/10/07". */
K4RO_API const char* k4roGetVersionString(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CANTORIX_PRONOUNCE_K4RO_H */
