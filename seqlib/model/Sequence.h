// The whole song in memory: a header, a master track and an ordered list of tracks. The
// sequence owns its tracks and, when it made it, the master track. A track's position in the
// list is the track itself (null for none), so positions stay valid while others come and go.
// User-interface thread only; failures are 0 / null results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SequenceObject.h"

struct tagSequenceHeaderInfo {
    char name[260];
    uint32_t color;
    int32_t transpose;
    uint32_t sequenceLength;
    uint32_t startPosition;
    uint32_t timeDivision;
    uint32_t initialTempo;
    uint32_t initialKeySig;
    tagTimeSignature initialTimeSig;
};
static_assert(sizeof(tagSequenceHeaderInfo) == 292);

using TrackPosition = CSequenceObject*;

class TRUX_API CSequence : public CObject {
public:
    CSequence();
    ~CSequence() override;
    CSequence(const CSequence&) = delete;
    CSequence& operator=(const CSequence&) = delete;

    // With a master track: uses it without owning it. With null: makes and owns one.
    int Create(CMasterTrack* master);
    int SetName(const std::string& name);

    // A new track with Create done; null when that fails. The caller adds it.
    static CSequenceObject* CreateObject();
    // The list takes the track over.
    TrackPosition AddObject(CSequenceObject* track);
    TrackPosition InsertObject(TrackPosition position, CSequenceObject* track, int after);
    TrackPosition MoveObject(TrackPosition from, TrackPosition to, int after);
    // Without destroy the caller takes the track back.
    void RemoveObjectAt(TrackPosition position, int destroy);
    void RemoveAllObject();
    TrackPosition FindObject(const CSequenceObject* track) const;
    int GetObjectIndex(TrackPosition position) const;
    CSequenceObject* GetHeadObject() const;
    CSequenceObject* GetTailObject() const;
    CSequenceObject* GetObjectAt(TrackPosition position) const { return position; }
    // Return the track at position and move position to the next / previous (null at the end).
    CSequenceObject* GetNextObject(TrackPosition& position) const;
    CSequenceObject* GetPrevObject(TrackPosition& position) const;
    TrackPosition GetHeadObjectPosition() const { return GetHeadObject(); }
    TrackPosition GetTailObjectPosition() const { return GetTailObject(); }
    int GetObjectCount() const { return static_cast<int>(m_tracks.size()); }
    // The track's length; with null the largest of the master track's and every track's.
    uint32_t GetObjectLength(TrackPosition position) const;
    int IsObjectModified() const;
    void ClearAllModified();

    int GetModify() const { return m_modified; }
    void SetModify(int modified) { m_modified = modified; }
    void GetSequenceHeader(tagSequenceHeaderInfo* header) const;
    void SetSequenceHeader(const tagSequenceHeaderInfo* header);
    std::string GetName() const;
    uint32_t GetColor() const { return m_header.color; }
    void SetColor(uint32_t color) { m_header.color = color; }
    int32_t GetTranspose() const { return m_header.transpose; }
    void SetTranspose(int32_t transpose) { m_header.transpose = transpose; }
    uint32_t GetSequenceLength() const { return m_header.sequenceLength; }
    void SetSequenceLength(uint32_t length) { m_header.sequenceLength = length; }
    uint32_t GetStartPosition() const { return m_header.startPosition; }
    void SetStartPosition(uint32_t start) { m_header.startPosition = start; }
    uint32_t GetTimeDivision() const { return m_header.timeDivision; }
    void SetTimeDivision(uint32_t division) { m_header.timeDivision = division; }
    uint32_t GetInitialTempo() const { return m_header.initialTempo; }
    void SetInitialTempo(uint32_t tempo) { m_header.initialTempo = tempo; }
    uint32_t GetInitialKeySig() const { return m_header.initialKeySig; }
    void SetInitialKeySig(uint32_t key) { m_header.initialKeySig = key; }
    tagTimeSignature GetInitialTimeSig() const { return m_header.initialTimeSig; }
    void SetInitialTimeSig(tagTimeSignature sig) { m_header.initialTimeSig = sig; }
    // The two-byte form: the first byte is the denominator exponent, the second the numerator.
    void SetInitialTimeSig(uint8_t exponent, uint8_t numerator) { m_header.initialTimeSig = {numerator, exponent}; }
    CMasterTrack* GetMasterTrack() const { return m_master; }

private:
    size_t IndexOf(const CSequenceObject* track) const;

    int m_modified = 0;
    tagSequenceHeaderInfo m_header{};
    std::unique_ptr<CMasterTrack> m_ownMaster;
    CMasterTrack* m_master = nullptr;
    std::vector<std::unique_ptr<CSequenceObject>> m_tracks;
};
