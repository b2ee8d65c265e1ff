/*
 * Implements one track: Create builds the event stream and the four fixed break-point lists, and
 * RemoveAllEvent, Cleanup and ReleaseObject empty or let go of them in different ways. Icon and
 * lyric objects sit in two handle maps served by one set of template helpers. Each map owns its
 * objects through unique_ptr and keeps a hint, next, where the search for a free handle starts.
 * Voice-control lists exist only after CreateVoiceControlBreakPointList, and the static helpers
 * turn note indexes into ticks.
 */
#include "seqlib/model/SequenceObject.h"

#include <algorithm>

#include "seqlib/icons/IconObject.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/TextField.h"

namespace {

// Each value halves the one before, so the dotted and triplet results of CalcNoteLength are whole
// except a dotted 128th (15 + 7 = 22).
constexpr uint32_t kNoteLengths[CSequenceObject::kNoteLengthCount] = {1920, 960, 480, 240, 120, 60, 30, 15};
// Handles are uint16_t keys, so only 1..65535 are usable; 0 means no handle.
constexpr uint32_t kMaxHandle = 0xFFFF;

}  // namespace

CSequenceObject::CSequenceObject() = default;

CSequenceObject::~CSequenceObject() = default;

int CSequenceObject::Create()
{
    // The stream is built aside and moved in only on success, so a failed Create leaves the track
    // as it was.
    auto stream = std::make_unique<CStreamBuffer>();
    if (!stream->Create(sizeof(tagEventEntry), 2048, CExtendBuffer::kHeap)) {
        return 0;
    }
    m_stream = std::move(stream);
    // Assigning fresh maps deletes any objects they still own and sets both hints back to 1.
    m_icons = {};
    m_lyrics = {};
    m_dynamics = std::make_unique<CBreakPointList>();
    m_pitchBend = std::make_unique<CBreakPointList>();
    m_pitchBendSensitivity = std::make_unique<CBreakPointList>();
    m_tremoloDepth = std::make_unique<CBreakPointList>();
    return 1;
}

void CSequenceObject::Cleanup()
{
    RemoveAllEvent();
    RemoveAllController();
}

void CSequenceObject::RemoveAllEvent()
{
    if (m_stream) {
        m_stream->Empty();
    }
    m_records.Clear();
    // Emptied in place: a track refilled at once (an undo step) keeps its tables' room.
    m_icons.objects.clear();
    m_icons.next = 1;
    m_lyrics.objects.clear();
    m_lyrics.next = 1;
}

void CSequenceObject::RemoveAllController()
{
    for (auto* list : {&m_dynamics, &m_pitchBend, &m_pitchBendSensitivity, &m_tremoloDepth}) {
        if (*list) {
            (*list)->clear();
        }
    }
    for (auto& list : m_voiceControl) {
        if (list) {
            list->clear();
        }
    }
}

template <typename T>
uint32_t CSequenceObject::NextFree(const HandleMap<T>& map, uint32_t used)
{
    // The search wraps past 65535 to 1 and gives 0 only when every handle is taken, so free
    // handles below the last one used are found again.
    uint32_t candidate = used < kMaxHandle ? used : 1;
    // The candidate starts at used itself; Attach passes the handle it just filled, which is then
    // skipped as taken.
    for (uint32_t tries = 0; tries < kMaxHandle; ++tries) {
        if (!map.objects.count(static_cast<uint16_t>(candidate))) {
            return candidate;
        }
        candidate = candidate >= kMaxHandle ? 1 : candidate + 1;
    }
    return 0;
}

template <typename T>
uint32_t CSequenceObject::Attach(HandleMap<T>& map, T* object)
{
    if (!object) {
        return 0;
    }
    // The next handle is free unless an object was set there since; then search on from it.
    uint32_t handle = 0;
    // next is 0 only after a search found every handle taken; the object is then refused until a
    // Detach sets next again.
    if (map.next && !map.objects.count(static_cast<uint16_t>(map.next))) {
        handle = map.next;
    } else if (map.next) {
        handle = NextFree(map, map.next);
    }
    if (handle == 0) {
        return 0;
    }
    map.objects[static_cast<uint16_t>(handle)].reset(object);
    // With 2 and 3 taken and 1 just attached, next becomes 4.
    map.next = NextFree(map, handle);
    return handle;
}

template <typename T>
int CSequenceObject::Detach(HandleMap<T>& map, uint32_t handle, int destroy)
{
    if (handle == 0 || handle > kMaxHandle) {
        return 0;
    }
    auto it = map.objects.find(static_cast<uint16_t>(handle));
    if (it == map.objects.end()) {
        return 0;
    }
    // Releasing first leaves the object alive for the caller; erase then frees only the slot.
    if (!destroy) {
        it->second.release();  // the caller owns it again
    }
    map.objects.erase(it);
    // A freed handle below the hint is handed out next, and a full map (next 0) becomes usable
    // again.
    if (map.next == 0 || handle < map.next) {
        map.next = handle;
    }
    return 1;
}

template <typename T>
T* CSequenceObject::Lookup(const HandleMap<T>& map, uint32_t handle)
{
    if (handle == 0 || handle > kMaxHandle) {
        return nullptr;
    }
    auto it = map.objects.find(static_cast<uint16_t>(handle));
    return it == map.objects.end() ? nullptr : it->second.get();
}

template <typename T>
int CSequenceObject::SetAt(HandleMap<T>& map, uint32_t handle, T* object)
{
    // A taken handle is refused, never replaced, so SetAt deletes no object.
    if (!object || handle == 0 || handle > kMaxHandle || map.objects.count(static_cast<uint16_t>(handle))) {
        return 0;
    }
    map.objects[static_cast<uint16_t>(handle)].reset(object);
    map.next = NextFree(map, handle);
    return 1;
}

template <typename T>
void CSequenceObject::Release(HandleMap<T>& map)
{
    for (auto& [handle, object] : map.objects) {
        // Each object is let go without deletion, since the caller holds it elsewhere.
        object.release();
    }
    map.objects.clear();
    map.next = 1;
}

uint32_t CSequenceObject::AttachIconObject(CIconObject* icon)
{
    return Attach(m_icons, icon);
}

int CSequenceObject::DetachIconObject(uint32_t handle, int destroy)
{
    return Detach(m_icons, handle, destroy);
}

CIconObject* CSequenceObject::LookupIconObject(uint32_t handle) const
{
    return Lookup(m_icons, handle);
}

int CSequenceObject::SetIconObjectAt(uint32_t handle, CIconObject* icon)
{
    return SetAt(m_icons, handle, icon);
}

uint32_t CSequenceObject::AttachLyricObject(CLyricObject* lyric)
{
    return Attach(m_lyrics, lyric);
}

int CSequenceObject::DetachLyricObject(uint32_t handle, int destroy)
{
    return Detach(m_lyrics, handle, destroy);
}

CLyricObject* CSequenceObject::LookupLyricObject(uint32_t handle) const
{
    return Lookup(m_lyrics, handle);
}

int CSequenceObject::SetLyricObjectAt(uint32_t handle, CLyricObject* lyric)
{
    return SetAt(m_lyrics, handle, lyric);
}

int CSequenceObject::ReleaseObject()
{
    // The stream is destroyed, not emptied, so GetEventBuffer returns null until Create runs
    // again.
    m_stream.reset();
    m_records.Clear();
    Release(m_icons);
    Release(m_lyrics);
    return 1;
}

CBreakPointList* CSequenceObject::GetBreakPointList(int id)
{
    switch (id) {
    case kDynamicsList: return m_dynamics.get();
    case kPitchBendSensitivityList: return m_pitchBendSensitivity.get();
    case kPitchBendList: return m_pitchBend.get();
    case kTremoloDepthList: return m_tremoloDepth.get();
    // Ids 1..18 map to voice-control indexes 0..17; other ids give null, as does a voice list not
    // created yet.
    default: return id >= 1 && id <= kVoiceControlLists ? GetVoiceControlBreakPointList(id - 1) : nullptr;
    }
}

CBreakPointList* CSequenceObject::GetVoiceControlBreakPointList(int index)
{
    if (index < 0 || index >= kVoiceControlLists) {
        return nullptr;
    }
    return m_voiceControl[index].get();
}

CBreakPointList* CSequenceObject::CreateVoiceControlBreakPointList(int index)
{
    // An existing list is kept and null returned, so its points are never lost.
    if (index < 0 || index >= kVoiceControlLists || m_voiceControl[index]) {
        return nullptr;
    }
    m_voiceControl[index] = std::make_unique<CBreakPointList>();
    return m_voiceControl[index].get();
}

int CSequenceObject::GetParameter(tagSequenceObject* param) const
{
    if (!param) {
        return 0;
    }
    param->modified = static_cast<uint32_t>(m_modified);
    CopyTextField(param->name, sizeof param->name, m_name);
    param->color = m_color;
    param->channel = static_cast<uint32_t>(m_channel);
    param->transpose = static_cast<uint32_t>(m_transpose);
    param->initialLanguage = static_cast<uint32_t>(m_initialLanguage);
    param->dynamicsMode = static_cast<uint32_t>(m_dynamicsMode);
    param->playMode = static_cast<uint32_t>(m_playMode);
    return 1;
}

int CSequenceObject::SetParameter(const tagSequenceObject* param)
{
    if (!param) {
        return 0;
    }
    // Mute and length are not in the record and keep their values.
    m_modified = static_cast<int>(param->modified);
    m_name = ReadTextField(param->name, sizeof param->name);
    m_color = param->color;
    m_channel = static_cast<int>(param->channel);
    m_transpose = static_cast<int>(param->transpose);
    m_initialLanguage = static_cast<int>(param->initialLanguage);
    m_dynamicsMode = static_cast<int>(param->dynamicsMode);
    m_playMode = static_cast<int>(param->playMode);
    return 1;
}

tagChartSeqEvent* CSequenceObject::QueryEventID(uint32_t id)
{
    return m_records.Find(id);
}

uint32_t CSequenceObject::CalcNoteLength(int index, int dotted, int triplet)
{
    if (index < 0 || index >= kNoteLengthCount) {
        return 0;
    }
    uint32_t length = kNoteLengths[index];
    // A dot adds half: 480 becomes 720.
    if (dotted) {
        length += length / 2;
    }
    // Triplet takes two thirds after any dot: 480 gives 320, and dotted and triplet together give
    // 720 * 2 / 3 = 480.
    if (triplet) {
        length = length * 2 / 3;
    }
    return length;
}

uint32_t CSequenceObject::CalcMeasureClock(int numerator, int exponent)
{
    if (numerator <= 0) {
        return 0;
    }
    // exponent is a note index: 3 beats at index 2 (480) give 1440 ticks; a bad index or numerator
    // gives 0.
    return static_cast<uint32_t>(numerator) * CalcNoteLength(exponent, 0, 0);
}

uint32_t CSequenceObject::MeasureLength(const tagTimeSignature& sig)
{
    // sig.denominator is used as that index: numerator 4 with denominator 2 gives 4 * 480 = 1920.
    return std::max<uint32_t>(1, CalcMeasureClock(sig.numerator, sig.denominator));
}
