/*
 * Loads every voice and then every expression database the manager reports across all 128 × 128
 * bank/program slots. It first counts them, then opens each file, enters it in that kind's program
 * map and adds information entries. Expression databases also get one entry per attack,
 * transition, release and vibrato item. A process-wide flag records that a load has succeeded, and
 * a second flag gives the progress window to one loader at a time. Each window handover ends by
 * abandoning the shared handover object, so a late-starting window shows nothing.
 */
#include "engine/db/DbLoader.h"

#include "engine/db/QplBridge.h"
#include "engine/db/ReadDbProgress.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/VoiceInfoList.h"
#include "engine/plan/VoiceProgramMap.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace cx {

namespace {

// Bank and program each range over 0 to 127, so each kind asks the manager 16384 times while
// counting and again while loading.
constexpr int kMidiValues = 128;
// Passed to every CVoiceDbFile::Open call.
constexpr float kSamplingRate = 44100.0f;
constexpr int kFirstItemCategory = 2;  // NOTEATTACK, NOTETRANSITION, NOTERELEASE, VIBRATO
constexpr int kLastItemCategory = 5;
constexpr int kItemKindOffset = 4;     // item kind = category + 4
constexpr int kMaxItemNumber = 127;    // item numbers are signed bytes

// Process-wide: once set, later loads in any instance skip the progress window.
std::atomic<bool> g_loadSucceeded{false};
// One windowed load at a time: the texts and the window are the process's.
std::atomic<bool> g_windowTurnTaken{false};

}  // namespace

CDbLoader::CDbLoader() = default;

// Ends any window this loader still holds, so the window turn is given back even if a load never
// finished.
CDbLoader::~CDbLoader()
{
    FinishProgressWindow();
}

bool CDbLoader::AnyLoadSucceeded()
{
    return g_loadSucceeded;
}

void CDbLoader::ForgetSuccessfulLoadForTest()
{
    g_loadSucceeded = false;
}

CVoiceDbFile* CDbLoader::FindVoiceDb(int bank, int program) const
{
    return m_voiceMap != nullptr ? m_voiceMap->Find(bank, program) : nullptr;
}

CVoiceDbFile* CDbLoader::FindExpressionDb(int bank, int program) const
{
    return m_expressionMap != nullptr ? m_expressionMap->Find(bank, program) : nullptr;
}

// CountDbs runs before the loads so the progress counter has its total. Expression databases load
// only after all voice databases opened, and the window is closed on both the success and the
// failure path. On failure m_loaded stays 0, so a later call starts over.
bool CDbLoader::LoadAll(const char*, uint8_t, int, int)
{
    if (m_loaded != 0) {
        return true;
    }
    ReportManagerState();
    if (!g_loadSucceeded) {
        StartProgressWindow();
    }
    CountDbs();
    bool ok = LoadDbs(Kind::Voice);
    if (ok) {
        ok = LoadDbs(Kind::Expression);
    }
    FinishProgressWindow();
    if (!ok) {
        return false;
    }
    g_loadSucceeded = true;
    m_loaded = 1;
    return true;
}

void CDbLoader::ReportManagerState() const
{
    // A manager that did not start must not look like a machine without singers.
    if (m_bridge == nullptr) return;
    if (m_bridge->State() != CQplBridge::kBound) {
        std::fprintf(stderr, "engine: the voice database manager could not be loaded (state %d): no singers\n",
                     int(m_bridge->State()));
    } else if (m_bridge->InitResult() != 0) {
        std::fprintf(stderr,
                     "engine: the voice database manager could not start whole (code %d): the singers it could "
                     "not read are missing\n",
                     m_bridge->InitResult());
    }
}

// The compare-exchange lets only one loader claim the window turn. If the thread cannot be made,
// or the window is not taken within 2000 ms, everything is undone and the turn is released. The
// load then goes on without a window.
void CDbLoader::StartProgressWindow()
{
    bool expected = false;
    if (!g_windowTurnTaken.compare_exchange_strong(expected, true)) {
        return;  // another instance's first load shows the window
    }
    m_holdsWindowTurn = true;
    m_handover = std::make_shared<CReadDbHandover>();
    m_progressThread = MakeReadDbProgressThread(m_handover);
    if (m_progressThread == nullptr) {
        m_handover.reset();
        m_holdsWindowTurn = false;
        g_windowTurnTaken = false;
        return;
    }
    // Read nothing until the window shows; a window that never starts is given up on.
    if (m_handover->WaitTaken(kWindowStartTimeoutMs) != CReadDbHandover::State::Taken) {
        m_handover->Abandon();  // a late start then shows nothing
        m_progressThread.reset();
        m_handover.reset();
        m_holdsWindowTurn = false;
        g_windowTurnTaken = false;
    }
}

// Only a window that was taken is asked to finish, up to 5 times with a 1000 ms wait each, so at
// most about 5 s. The turn is released only by the loader that claimed it.
void CDbLoader::FinishProgressWindow()
{
    if (m_progressThread != nullptr) {
        if (m_handover->Current() == CReadDbHandover::State::Taken) {
            for (int attempt = 0; attempt < kWindowFinishAttempts; ++attempt) {
                m_progressThread->PostThreadMessage(kReadDbFinish);
                if (m_handover->WaitReleased(kWindowFinishWaitMs) != CReadDbHandover::State::Taken) {
                    break;
                }
            }
        }
        // From here on the window ends by itself; a late start finds the hand-over abandoned.
        m_handover->Abandon();
        m_progressThread.reset();
    }
    m_handover.reset();
    if (m_holdsWindowTurn) {
        m_holdsWindowTurn = false;
        g_windowTurnTaken = false;
    }
}

// 0 means the manager wrote a path into the buffer of kPathSize bytes; without a bridge every slot
// reads as empty (1).
int CDbLoader::AskPath(Kind kind, int bank, int program, char* path) const
{
    if (m_bridge == nullptr) {
        return 1;
    }
    return kind == Kind::Voice ? m_bridge->GetVoice(bank, program, path, kPathSize)
                               : m_bridge->GetExpDB(bank, program, path, kPathSize);
}

// Uses the same slot queries as LoadDbs. The counts size the program maps and give the progress
// counter its total.
void CDbLoader::CountDbs()
{
    char path[kPathSize];
    m_voiceDbCount = 0;
    m_expressionDbCount = 0;
    for (Kind kind : {Kind::Voice, Kind::Expression}) {
        int32_t& count = kind == Kind::Voice ? m_voiceDbCount : m_expressionDbCount;
        for (int bank = 0; bank < kMidiValues; ++bank) {
            for (int program = 0; program < kMidiValues; ++program) {
                if (AskPath(kind, bank, program, path) == 0) {
                    ++count;
                }
            }
        }
    }
    m_totalDbCount = m_voiceDbCount + m_expressionDbCount;
    m_progressCount = 0;
}

// Every attempt replaces this kind's list, map and files. The first file that fails to open or
// enter stops the load with false, and what was entered so far stays until the next attempt.
bool CDbLoader::LoadDbs(Kind kind)
{
    const bool voice = kind == Kind::Voice;
    const int32_t count = voice ? m_voiceDbCount : m_expressionDbCount;
    std::unique_ptr<CVoiceInfoList>& info = voice ? m_voiceInfo : m_expressionInfo;
    std::unique_ptr<CVoiceProgramMap>& map = voice ? m_voiceMap : m_expressionMap;
    std::vector<std::unique_ptr<CVoiceDbFile>>& files = voice ? m_voiceFiles : m_expressionFiles;
    CVoiceDbFile*& first = voice ? m_firstVoiceDb : m_firstExpressionDb;

    info = std::make_unique<CVoiceInfoList>(true);
    info->dbCount = count;
    // Sized at every attempt: more databases may have been registered since the last one. The
    // files of a failed attempt go with its map.
    map = std::make_unique<CVoiceProgramMap>(count);
    files.clear();
    first = nullptr;

    char path[kPathSize];
    int32_t slot = 0;
    for (int bank = 0; bank < kMidiValues; ++bank) {
        for (int program = 0; program < kMidiValues; ++program) {
            if (AskPath(kind, bank, program, path) != 0) {
                continue;
            }
            // Terminates the buffer in case the manager filled it to the end.
            path[kPathSize - 1] = '\0';
            auto file = std::make_unique<CVoiceDbFile>();
            ReportProgress(bank, program, kind);
            if (file->Open(path, kSamplingRate, voice ? bank : 0, 0) == 0) {
                return false;
            }
            CVoiceDbFile* opened = file.get();
            // The file is owned by the vector before it is entered in the map, so it is freed once
            // even if SetDb or SetKey fails.
            files.push_back(std::move(file));
            if (map->SetDb(slot, opened) != 0 || map->SetKey(slot, bank, program) != 0) {
                return false;
            }
            if (first == nullptr) {
                first = opened;
            }
            if (info->AppendEntry() == 0) {
                CVoiceInfoEntry* entry = info->Entry(info->LastIndex());
                entry->kind = CVoiceInfoEntry::kDatabase;
                entry->bankSelect = static_cast<int8_t>(bank);
                entry->programChange = static_cast<int8_t>(program);
                entry->SetPath(path);
            }
            if (!voice) {
                for (int category = kFirstItemCategory; category <= kLastItemCategory; ++category) {
                    LoadVirtualExpItems(category, bank, program);
                }
            }
            // Slots advance only for entered databases, so they run 0 to count - 1 in bank-major
            // order.
            ++slot;
        }
    }
    return true;
}

// Returns false without a bridge, when the manager call fails or when it hands back no items.
// Otherwise the result is whether the items were deleted.
bool CDbLoader::LoadVirtualExpItems(int category, int bank, int program)
{
    QPLExpItems items = nullptr;
    if (m_bridge == nullptr || m_bridge->GetVirtualExpItems(category, bank, program, &items) != 0) {
        return false;
    }
    if (items == nullptr) {
        return false;
    }
    if (items->name != nullptr && category >= kFirstItemCategory && category <= kLastItemCategory &&
        items->records != nullptr) {
        // Item numbers are k + 1 in a signed byte, so at most 127 records are taken: 200 records
        // yield items 1 to 127.
        const int records = items->recordCount < kMaxItemNumber ? items->recordCount : kMaxItemNumber;
        for (int k = 0; k < records; ++k) {
            if (m_expressionInfo->AppendEntry() != 0) {
                break;
            }
            CVoiceInfoEntry* entry = m_expressionInfo->Entry(m_expressionInfo->LastIndex());
            // Category 2 to 5 maps to kinds 6 to 9; category 3, for instance, gives kind 7.
            entry->kind = static_cast<uint32_t>(category + kItemKindOffset);
            entry->itemNumber = static_cast<int8_t>(k + 1);
            entry->bankSelect = static_cast<int8_t>(bank);
            entry->programChange = static_cast<int8_t>(program);
            entry->SetItemName(items->records[k].text1);
        }
    }
    return m_bridge->DeleteVirtualExpItems(items) == 0;
}

// Does nothing without a window thread, so m_progressCount only advances when a window is shown. A
// voice shows its name, and an expression database shows text4 of the first record of its first
// item outside categories 0 and 1. The text is cut to 127 bytes, and the counter reads like
// "3/10".
void CDbLoader::ReportProgress(int bank, int program, Kind kind)
{
    if (m_progressThread == nullptr) {
        return;
    }
    std::string text;
    if (kind == Kind::Voice) {
        if (auto name = m_bridge->GetVirtualVoiceName(bank, program)) {
            text = *name + " Voice DB...";
        }
    } else {
        QPLExpInfo info = nullptr;
        if (m_bridge->GetVirtualExpInfo(bank, program, &info) == 0 && info != nullptr) {
            for (const QPLExpItem* item = *info; item != nullptr && item->name != nullptr; ++item) {
                if (item->category != 0 && item->category != 1 && item->recordCount >= 1 &&
                    item->records != nullptr && item->records[0].text4 != nullptr) {
                    text = std::string(item->records[0].text4) + " Expression DB...";
                    break;
                }
            }
            m_bridge->DeleteVirtualExpInfo(info);
        }
    }
    SetReadDbDatabaseText(CutUtf8(text, kProgressTextBytes));
    ++m_progressCount;
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d/%d", m_progressCount, m_totalDbCount);
    SetReadDbCounterText(counter);
    m_progressThread->PostThreadMessage(kReadDbProgress);
}

}  // namespace cx
