// The database loader of one engine instance: at the instance's static setting it asks the voice
// database manager (through the instance's CQplBridge) for every registered voice and expression
// database, opens each as a CVoiceDbFile of its own (kept open for the instance's lifetime; what
// never changes in a file is shared with the other instances' opens of it, see CVoiceDbContent),
// enters them in the voice and expression program maps in bank-major order and fills the voice
// and expression information lists (databases, and the attack, transition, release and vibrato
// items of each expression database). It owns the files, maps and lists; the bridge is the
// engine's. The first load of the process shows the database-reading progress window when one is
// available. Runs on the engine instance's calling thread. Failures: LoadAll answers false when a
// database cannot be opened or entered (the instance stays unloaded and may try again).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CQplBridge;
class CReadDbHandover;
class CReadDbProgressThread;
class CVoiceDbFile;
class CVoiceInfoList;
class CVoiceProgramMap;

class CDbLoader {
public:
    // Buffer size for database paths asked of the manager: any path the system can open (a
    // 260-byte buffer would make a database with a longer path silently absent).
    static constexpr int kPathSize = 4096;
    // Longest database text of the progress window.
    static constexpr size_t kProgressTextBytes = 127;
    // How long the loader waits for the progress window to start, and how often (1 s each) it
    // asks it to finish, before it carries on without it.
    static constexpr uint32_t kWindowStartTimeoutMs = 2000;
    static constexpr uint32_t kWindowFinishWaitMs = 1000;
    static constexpr int kWindowFinishAttempts = 5;

    CDbLoader();
    ~CDbLoader();
    CDbLoader(const CDbLoader&) = delete;
    CDbLoader& operator=(const CDbLoader&) = delete;

    void SetBridge(CQplBridge* bridge) { m_bridge = bridge; }
    CQplBridge* Bridge() const { return m_bridge; }

    // Loads every database once; true at once when already loaded. The arguments (the static
    // setting's name and values) are not used.
    bool LoadAll(const char* name = nullptr, uint8_t value1 = 0, int value2 = 0, int value3 = 0);

    CVoiceDbFile* FindVoiceDb(int bank, int program) const;
    CVoiceDbFile* FindExpressionDb(int bank, int program) const;

    bool IsLoaded() const { return m_loaded != 0; }
    CVoiceDbFile* FirstVoiceDb() const { return m_firstVoiceDb; }
    CVoiceDbFile* FirstExpressionDb() const { return m_firstExpressionDb; }
    CVoiceInfoList* VoiceInfoList() const { return m_voiceInfo.get(); }
    CVoiceInfoList* ExpressionInfoList() const { return m_expressionInfo.get(); }
    CVoiceProgramMap* VoiceProgramMap() const { return m_voiceMap.get(); }
    CVoiceProgramMap* ExpressionProgramMap() const { return m_expressionMap.get(); }
    int32_t VoiceDbCount() const { return m_voiceDbCount; }
    int32_t ExpressionDbCount() const { return m_expressionDbCount; }
    int32_t TotalDbCount() const { return m_totalDbCount; }
    int32_t ProgressCount() const { return m_progressCount; }

    // Whether a load has succeeded in this process (later loads show no window).
    static bool AnyLoadSucceeded();
    // Tests run several first loads in one process.
    static void ForgetSuccessfulLoadForTest();

private:
    enum class Kind { Voice = 1, Expression = 2 };

    // Says on standard error when the manager could not be loaded or did not start whole.
    void ReportManagerState() const;
    void StartProgressWindow();
    void FinishProgressWindow();
    void CountDbs();
    bool LoadDbs(Kind kind);
    bool LoadVirtualExpItems(int category, int bank, int program);
    void ReportProgress(int bank, int program, Kind kind);
    int AskPath(Kind kind, int bank, int program, char* path) const;

    CQplBridge* m_bridge = nullptr;
    std::unique_ptr<CReadDbProgressThread> m_progressThread;
    std::shared_ptr<CReadDbHandover> m_handover;
    bool m_holdsWindowTurn = false;

    int32_t m_voiceDbCount = 0;
    int32_t m_expressionDbCount = 0;
    int32_t m_totalDbCount = 0;
    int32_t m_progressCount = 0;

    CVoiceDbFile* m_firstVoiceDb = nullptr;
    CVoiceDbFile* m_firstExpressionDb = nullptr;
    std::unique_ptr<CVoiceInfoList> m_voiceInfo;
    std::unique_ptr<CVoiceInfoList> m_expressionInfo;
    std::unique_ptr<CVoiceProgramMap> m_voiceMap;
    std::unique_ptr<CVoiceProgramMap> m_expressionMap;
    // The files entered in the maps, each deleted exactly once (by the next attempt or with the
    // loader).
    std::vector<std::unique_ptr<CVoiceDbFile>> m_voiceFiles;
    std::vector<std::unique_ptr<CVoiceDbFile>> m_expressionFiles;
    uint8_t m_loaded = 0;
};

}  // namespace cx
