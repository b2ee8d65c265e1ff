/*
 * Tracks are held as unique_ptrs in list order; a position is the track pointer, and IndexOf turns
 * it into an index, giving the list size for null or an unlisted pointer. Every position-based
 * call is a linear scan over the tracks. Add and Insert take ownership and refuse a track already
 * listed; RemoveObjectAt either deletes the track or hands it back.
 */
#include "seqlib/model/Sequence.h"

#include <algorithm>

#include "seqlib/model/TextField.h"

CSequence::CSequence()
{
    m_header.timeDivision = 480;
    m_header.initialTempo = CMasterTrack::kDefaultTempo;
    // Numerator 4 and denominator exponent 2 (see the two-byte setter), that is 4/4.
    m_header.initialTimeSig = {4, 2};
}

CSequence::~CSequence()
{
    // Tracks are deleted here, before the owned master track is destroyed with the members.
    m_tracks.clear();
}

int CSequence::Create(CMasterTrack* master)
{
    // A given master is only borrowed; m_ownMaster stays empty.
    if (master) {
        m_master = master;
        return 1;
    }
    auto own = std::make_unique<CMasterTrack>();
    // A new master that fails Create is deleted and the sequence keeps no master.
    if (!own->Create()) {
        return 0;
    }
    m_ownMaster = std::move(own);
    m_master = m_ownMaster.get();
    return 1;
}

int CSequence::SetName(const std::string& name)
{
    CopyTextField(m_header.name, sizeof m_header.name, name);
    return 1;
}

std::string CSequence::GetName() const
{
    return ReadTextField(m_header.name, sizeof m_header.name);
}

void CSequence::GetSequenceHeader(tagSequenceHeaderInfo* header) const
{
    if (header) {
        *header = m_header;
    }
}

void CSequence::SetSequenceHeader(const tagSequenceHeaderInfo* header)
{
    if (header) {
        m_header = *header;
        // The last byte is forced to a terminator so a copied name always ends inside the field.
        m_header.name[sizeof m_header.name - 1] = '\0';
    }
}

CSequenceObject* CSequence::CreateObject()
{
    auto track = std::make_unique<CSequenceObject>();
    // The unique_ptr deletes a track whose Create fails; on success ownership passes to the
    // caller.
    if (!track->Create()) {
        return nullptr;
    }
    return track.release();
}

size_t CSequence::IndexOf(const CSequenceObject* track) const
{
    auto it = std::find_if(m_tracks.begin(), m_tracks.end(),
                           [&](const auto& t) { return t.get() == track; });
    return static_cast<size_t>(it - m_tracks.begin());
}

TrackPosition CSequence::AddObject(CSequenceObject* track)
{
    // Null or already-listed tracks are refused with null, so no track is owned twice.
    if (!track || IndexOf(track) < m_tracks.size()) {
        return nullptr;
    }
    m_tracks.emplace_back(track);
    return track;
}

TrackPosition CSequence::InsertObject(TrackPosition position, CSequenceObject* track, int after)
{
    if (!track || IndexOf(track) < m_tracks.size()) {
        return nullptr;
    }
    size_t at = IndexOf(position);
    // With tracks A, B: inserting X at null with after gives A, B, X; without after X, A, B; at A
    // with after A, X, B.
    if (at == m_tracks.size()) {
        // No such position: before the head / after the tail.
        at = after ? m_tracks.size() : 0;
    } else if (after) {
        ++at;
    }
    m_tracks.emplace(m_tracks.begin() + static_cast<ptrdiff_t>(at), track);
    return track;
}

TrackPosition CSequence::MoveObject(TrackPosition from, TrackPosition to, int after)
{
    size_t i = IndexOf(from);
    if (i == m_tracks.size() || from == to) {
        return from;
    }
    // from is taken out before to is looked up, so indices are those of the shortened list; an
    // unlisted to puts the track at the tail or the head.
    std::unique_ptr<CSequenceObject> track = std::move(m_tracks[i]);
    m_tracks.erase(m_tracks.begin() + static_cast<ptrdiff_t>(i));
    size_t at = IndexOf(to);
    if (at == m_tracks.size()) {
        at = after ? m_tracks.size() : 0;
    } else if (after) {
        ++at;
    }
    m_tracks.insert(m_tracks.begin() + static_cast<ptrdiff_t>(at), std::move(track));
    return from;
}

void CSequence::RemoveObjectAt(TrackPosition position, int destroy)
{
    size_t i = IndexOf(position);
    if (i == m_tracks.size()) {
        return;
    }
    if (!destroy) {
        // Ownership is released first so erase does not delete the track.
        m_tracks[i].release();
    }
    m_tracks.erase(m_tracks.begin() + static_cast<ptrdiff_t>(i));
}

void CSequence::RemoveAllObject()
{
    m_tracks.clear();
}

TrackPosition CSequence::FindObject(const CSequenceObject* track) const
{
    size_t i = IndexOf(track);
    return i == m_tracks.size() ? nullptr : m_tracks[i].get();
}

int CSequence::GetObjectIndex(TrackPosition position) const
{
    size_t i = IndexOf(position);
    // Both null and unlisted positions give -1.
    return !position || i == m_tracks.size() ? -1 : static_cast<int>(i);
}

CSequenceObject* CSequence::GetHeadObject() const
{
    return m_tracks.empty() ? nullptr : m_tracks.front().get();
}

CSequenceObject* CSequence::GetTailObject() const
{
    return m_tracks.empty() ? nullptr : m_tracks.back().get();
}

CSequenceObject* CSequence::GetNextObject(TrackPosition& position) const
{
    size_t i = IndexOf(position);
    CSequenceObject* here = position;
    // An unlisted position returns null and sets position to null; at the tail the track is
    // returned and position becomes null.
    position = i + 1 < m_tracks.size() ? m_tracks[i + 1].get() : nullptr;
    return i < m_tracks.size() ? here : nullptr;
}

CSequenceObject* CSequence::GetPrevObject(TrackPosition& position) const
{
    size_t i = IndexOf(position);
    CSequenceObject* here = position;
    position = i > 0 && i < m_tracks.size() ? m_tracks[i - 1].get() : nullptr;
    return i < m_tracks.size() ? here : nullptr;
}

uint32_t CSequence::GetObjectLength(TrackPosition position) const
{
    if (position) {
        // A track not in the list has length 0.
        return IndexOf(position) < m_tracks.size() ? position->GetLength() : 0;
    }
    // With no master and no tracks the result is 0.
    uint32_t length = m_master ? m_master->GetLength() : 0;
    for (const auto& t : m_tracks) {
        length = std::max(length, t->GetLength());
    }
    return length;
}

int CSequence::IsObjectModified() const
{
    // Only the tracks' flags count; the sequence's own flag and the master track are not checked.
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const auto& t) { return t->GetModify() != 0; }) ? 1 : 0;
}

void CSequence::ClearAllModified()
{
    for (auto& t : m_tracks) {
        t->SetModify(0);
    }
    // The sequence's own flag is cleared too, though IsObjectModified does not read it.
    m_modified = 0;
}
