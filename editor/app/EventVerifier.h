// The check of a track before it is played, rendered, saved or exported: the song must not be
// empty, nothing may lie in the pre-measures or earlier than the pre-send time, nothing may reach
// past 1000 measures, notes and dynamics icons may not overlap, no sung segment may be longer
// than the engine takes, and every icon and singer must exist in the databases. A check mask
// chooses the checks; the first error is kept with its clock and item. Owns copies of the master
// track's time and time-signature maps. The pre-send question goes through the platform's
// message box. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/app/AppSettings.h"
#include "editor/model/EditItem.h"
#include "seqlib/model/MasterTrack.h"

class CArdelDBManager;
class CEditTrack;

class CEventVerifier {
public:
    static constexpr int kCheckRange1 = 1;
    static constexpr int kCheckRange2 = 2;
    static constexpr int kCheckOverlap = 8;
    static constexpr int kCheckDuration = 16;
    static constexpr int kCheckDynamicsOverlap = 32;
    static constexpr int kCheckDatabase = 64;
    static constexpr int kMaskPlay = 123;
    static constexpr int kMaskSave = 83;
    static constexpr uint32_t kLongestSegmentMs = 16383;

    explicit CEventVerifier(CArdelDBManager* database = nullptr);
    virtual ~CEventVerifier();

    // Takes the maps and the two setting groups; 1.
    int Init(void* owner, CMasterTrack* master, const tagSystemSettings& system, const tagMidiStreamSettings& midi);
    // The first error of the checks the mask names, 0 for none.
    int Verify(CEditTrack* track, int mask);
    static const char* GetErrorText(int code);

    int GetErrorCode() const { return m_errorCode; }
    uint32_t GetErrorClock() const { return m_errorClock; }
    POSITION GetErrorItem() const { return m_errorItem; }
    int GetErrorList() const { return m_errorList; }
    int GetPresendTime() const { return m_midi.presend; }
    bool IsPresendAdjusted() const { return m_presendAdjusted; }
    uint32_t GetSongStartClock() const { return m_songStart; }
    uint32_t GetLimitClock() const { return m_limit; }

private:
    int Fail(int code, uint32_t clock, POSITION item, int list = 0);
    int CheckRange(CEditTrack* track, int mask);
    int CheckNotes(CEditTrack* track, int mask);
    int CheckDynamics(CEditTrack* track);
    int CheckDatabase(CEditTrack* track);
    // 0, or error 6 with the start of the first segment that is too long.
    int CheckDuration(CEditTrack* track, CEditNoteItem* note, uint32_t& at);
    uint32_t TimeOf(uint32_t clock);

    CArdelDBManager* m_database;
    void* m_owner = nullptr;
    CMasterTrack* m_master = nullptr;
    std::vector<tagSequenceTimeMap> m_timeMap;
    std::vector<tagTimeSignatureMap> m_signatureMap;
    tagSystemSettings m_system;
    tagMidiStreamSettings m_midi;
    uint32_t m_songStart = 0;
    uint32_t m_limit = 0;
    bool m_presendAdjusted = false;
    int m_errorCode = 0;
    uint32_t m_errorClock = 0;
    POSITION m_errorItem = nullptr;
    int m_errorList = 0;
    int m_hint = 0;
};
