/*
 * Wraps the bound manager library so that the singer editor's calls reach it only after Init.
 * Before that, each operation here returns kNotInitialised, or null for a name, without touching
 * the library. The version text is formatted on demand into m_versionText, and the returned
 * pointer refers to that member.
 */
#include "voicedb/molka/MolkaModule.h"

#include <cstdio>

#include "voicedb/common/ModuleBuildDate.h"

namespace {
constexpr int kNotInitialised = -4;
}

int CMolkaModule::Init()
{
    // Bound here rather than while the library loads: initialising the manager starts its
    // threads and waits for them, which must not happen under the loader's lock.
    if (!m_initialised) m_library.Bind();
    // Set even when binding found nothing, so a second Init neither rebinds nor fails, and the
    // operations below go on to the library.
    m_initialised = true;
    return 0;
}

const char* CMolkaModule::GetVersionString()
{
    if (!m_initialised) return nullptr;
    // 96 bytes hold the fixed text plus the date; snprintf cuts off anything longer instead of
    // writing past the buffer.
    char text[96];
    std::snprintf(text, sizeof text, "Version 0.0.2.0 Bult %s", GetModuleBuildDate());
    // Copied into the member because text ends with the function; the next call reassigns it,
    // which can invalidate a pointer handed out earlier.
    m_versionText = text;
    return m_versionText.c_str();
}

int CMolkaModule::CreateVirtualVoice(const char* voiceID, int bank, int program)
{
    return m_initialised ? m_library.CreateVirtualVoice(voiceID, bank, program) : kNotInitialised;
}

int CMolkaModule::CopyVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram,
                                   const char* name)
{
    return m_initialised
               ? m_library.CopyVirtualVoice(sourceBank, sourceProgram, destinationBank, destinationProgram, name)
               : kNotInitialised;
}

const char* CMolkaModule::GetVirtualVoiceName(int bank, int program)
{
    return m_initialised ? m_library.GetVirtualVoiceName(bank, program) : nullptr;
}

int CMolkaModule::DeleteVirtualVoice(int bank, int program)
{
    return m_initialised ? m_library.DeleteVirtualVoice(bank, program) : kNotInitialised;
}

int CMolkaModule::DeleteVirtualVoiceCompulsion(int bank, int program)
{
    return m_initialised ? m_library.DeleteVirtualVoiceCompulsion(bank, program) : kNotInitialised;
}

int CMolkaModule::GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    // Clearing *out first means a caller also sees null on the kNotInitialised path, where the
    // library never writes it.
    if (out != nullptr) *out = nullptr;
    return m_initialised ? m_library.GetVirtualVoiceParameters(bank, program, out) : kNotInitialised;
}

int CMolkaModule::SetVirtualVoiceParameters(int bank, int program, const QPLParameterTable* table)
{
    return m_initialised ? m_library.SetVirtualVoiceParameters(bank, program, table) : kNotInitialised;
}

int CMolkaModule::MoveVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram)
{
    return m_initialised
               ? m_library.MoveVirtualVoice(sourceBank, sourceProgram, destinationBank, destinationProgram)
               : kNotInitialised;
}

int CMolkaModule::SetVirtualVoiceName(int bank, int program, const char* name)
{
    return m_initialised ? m_library.SetVirtualVoiceName(bank, program, name) : kNotInitialised;
}

int CMolkaModule::GetVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    if (out != nullptr) *out = nullptr;
    return m_initialised ? m_library.GetVoiceParameters(bank, program, out) : kNotInitialised;
}

int CMolkaModule::GetAllVoice(QPLVoiceTable** out)
{
    if (out != nullptr) *out = nullptr;
    // MOLKA_OpenDialog tests both this result and the pointer, so either a nonzero code or a null
    // table counts as no voice data.
    return m_initialised ? m_library.GetAllVoice(out) : kNotInitialised;
}

int CMolkaModule::BackupAllVoice()
{
    return m_initialised ? m_library.BackupAllVoice() : kNotInitialised;
}

int CMolkaModule::UndoAllVoice(int restore)
{
    return m_initialised ? m_library.UndoAllVoice(restore) : kNotInitialised;
}
