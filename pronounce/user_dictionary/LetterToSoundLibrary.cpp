/*
 * Loads the letter-to-sound library, binds its create, delete, put, get and version entries and
 * creates one instance. The constructor records the first failure it meets as a negative state,
 * and NotReady and GetErrorText turn that state into a code and a text. The destructor deletes the
 * instance only when the state is 1.
 */
#include "pronounce/user_dictionary/LetterToSoundLibrary.h"

CLetterToSoundLibrary::CLetterToSoundLibrary(int32_t value, int mode)
{
    if (!m_library.Load("k4ro_eng.dll")) {
        m_state = -1;
        return;
    }
    // A mode other than 0 or 1 has no create name, so create stays null and the state becomes -2,
    // the same as a missing create entry.
    const char* createName = mode == 0 ? "k4roCreate" : mode == 1 ? "k4roCreateWithoutUDC" : nullptr;
    auto create = createName != nullptr ? m_library.Bind<k4roCreateFunc>(createName) : nullptr;
    m_delete = m_library.Bind<k4roDeleteFunc>("k4roDelete");
    m_put = m_library.Bind<k4roPutFunc>("k4roPut");
    m_get = m_library.Bind<k4roGetFunc>("k4roGet");
    m_version = m_library.Bind<k4roGetVersionStringFunc>("k4roGetVersionString");
    // All entries are bound before any check, and the first one missing, in the order create,
    // delete, put, get, version, sets the state.
    if (create == nullptr) {
        m_state = -2;
    } else if (m_delete == nullptr) {
        m_state = -3;
    } else if (m_put == nullptr) {
        m_state = -4;
    } else if (m_get == nullptr) {
        m_state = -5;
    } else if (m_version == nullptr) {
        m_state = -6;
    } else {
        m_handle = create(value);
        // A negative handle from create counts as a failed create.
        m_state = m_handle < 0 ? -7 : 1;
    }
}

CLetterToSoundLibrary::~CLetterToSoundLibrary()
{
    // Only a ready state has a handle, so a failed load or create never calls delete.
    if (m_state == 1) m_delete(m_handle);
}

int32_t CLetterToSoundLibrary::NotReady() const
{
    if (m_state == -1) return 100;
    if (m_state <= -2 && m_state >= -6) return 101;
    if (m_state == -7) return 102;
    return -3;
}

int32_t CLetterToSoundLibrary::Put(const k4ro_in* record)
{
    return m_state == 1 ? m_put(m_handle, record) : NotReady();
}

int32_t CLetterToSoundLibrary::Get(k4ro_out* out)
{
    return m_state == 1 ? m_get(m_handle, out) : NotReady();
}

const char* CLetterToSoundLibrary::GetErrorText() const
{
    if (m_state == -7) return "create function abort";
    if (m_state <= -2 && m_state >= -6) return "function not found";
    if (m_state == -1) return "DLL not found";
    return nullptr;
}
