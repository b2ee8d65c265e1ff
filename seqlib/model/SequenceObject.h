// One track of a song: its settings, its event stream (8-byte entries whose second word is an
// event id), the table of event records those ids resolve to, the icon and lyric objects the
// records refer to by 16-bit handle, and the track's control curves as break-point lists.
// The track owns all of them. Also the note-length helpers shared by the whole library.
// User-interface thread only; failures are 0 / null results, nothing is reported.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "seqlib/model/EventRecordTable.h"
#include "seqlib/model/EventRecords.h"
#include "seqlib/model/SeqObject.h"
#include "seqlib/model/StreamBuffer.h"

class CIconObject;
class CLyricObject;

#pragma pack(push, 1)
struct tagBreakPoint {
    uint32_t clock;
    int16_t value;
    uint16_t flags;  // bit 15: not a target of the engine output
};
static_assert(sizeof(tagBreakPoint) == 8);
#pragma pack(pop)
// The flag of a point that is not a target of the engine output.
inline constexpr uint16_t kBreakPointOutputOnly = 0x8000;

// The parameter record exchanged with the editor.
struct tagSequenceObject {
    uint32_t modified;
    char name[260];
    uint32_t color;
    uint32_t channel;
    uint32_t transpose;
    uint32_t initialLanguage;
    uint32_t dynamicsMode;
    uint32_t playMode;
};
static_assert(sizeof(tagSequenceObject) == 288);

using CBreakPointList = std::list<tagBreakPoint>;

class TRUX_API CSequenceObject : public CObject {
public:
    // Note lengths by index 0..7: whole note (1920 ticks) down to a 128th (15 ticks).
    static constexpr int kNoteLengthCount = 8;
    static constexpr int kVoiceControlLists = 18;
    // Break-point list ids of GetBreakPointList.
    static constexpr int kDynamicsList = 19;
    static constexpr int kPitchBendSensitivityList = 20;
    static constexpr int kPitchBendList = 21;
    static constexpr int kTremoloDepthList = 22;

    CSequenceObject();
    ~CSequenceObject() override;
    CSequenceObject(const CSequenceObject&) = delete;
    CSequenceObject& operator=(const CSequenceObject&) = delete;

    // Makes the stream, the handle maps and the four fixed lists; 0 when any step fails.
    int Create();
    void Cleanup();
    void RemoveAllEvent();
    void RemoveAllController();

    // Takes the object over under the next free handle; 0 (the caller keeps it) when the
    // 65535 handles are all taken.
    uint32_t AttachIconObject(CIconObject* icon);
    // 0 for an unknown handle; without destroy the caller takes the object back.
    int DetachIconObject(uint32_t handle, int destroy);
    CIconObject* LookupIconObject(uint32_t handle) const;
    // 0 when the handle is 0, above 65535 or taken; else takes the object over there.
    int SetIconObjectAt(uint32_t handle, CIconObject* icon);
    uint32_t AttachLyricObject(CLyricObject* lyric);
    int DetachLyricObject(uint32_t handle, int destroy);
    CLyricObject* LookupLyricObject(uint32_t handle) const;
    int SetLyricObjectAt(uint32_t handle, CLyricObject* lyric);
    // Empties the stream and the maps without deleting the objects (the caller holds them
    // under the same handles elsewhere); records are freed: their contents were copied where
    // the caller inserted them. Next handles back to 1.
    int ReleaseObject();

    CBreakPointList* GetBreakPointList(int id);
    CBreakPointList* GetVoiceControlBreakPointList(int index);
    CBreakPointList* CreateVoiceControlBreakPointList(int index);
    CBreakPointList* GetDynamicsBreakPointList() { return m_dynamics.get(); }
    CBreakPointList* GetPitchBendBreakPointList() { return m_pitchBend.get(); }

    int GetParameter(tagSequenceObject* param) const;
    int SetParameter(const tagSequenceObject* param);

    // The record an event id designates; null for an unknown or freed id.
    tagChartSeqEvent* QueryEventID(uint32_t id);
    // The record table behind the ids (views add and free records through it).
    CEventRecordTable& GetEventRecords() { return m_records; }

    static uint32_t CalcNoteLength(int index, int dotted, int triplet);
    static uint32_t CalcMeasureClock(int numerator, int exponent);
    // Ticks of one measure of sig, at least 1: a malformed signature (numerator 0, exponent
    // past a 128th) must not stop measure arithmetic with a division by zero.
    static uint32_t MeasureLength(const tagTimeSignature& sig);

    int GetModify() const { return m_modified; }
    void SetModify(int modified) { m_modified = modified; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    uint32_t GetColor() const { return m_color; }
    void SetColor(uint32_t color) { m_color = color; }
    int GetChannel() const { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }
    int GetTranspose() const { return m_transpose; }
    void SetTranspose(int transpose) { m_transpose = transpose; }
    int GetInitialLanguage() const { return m_initialLanguage; }
    void SetInitialLanguage(int language) { m_initialLanguage = language; }
    int GetDynamicsMode() const { return m_dynamicsMode; }
    void SetDynamicsMode(int mode) { m_dynamicsMode = mode; }
    int GetMute() const { return m_mute; }
    void SetMute(int mute) { m_mute = mute; }
    int GetPlayMode() const { return m_playMode; }
    void SetPlayMode(int mode) { m_playMode = mode; }
    uint32_t GetLength() const { return m_length; }
    void SetLength(uint32_t length) { m_length = length; }
    CStreamBuffer* GetEventBuffer() { return m_stream.get(); }

private:
    template <typename T>
    struct HandleMap {
        uint32_t next = 1;
        std::unordered_map<uint16_t, std::unique_ptr<T>> objects;
    };
    template <typename T>
    static uint32_t Attach(HandleMap<T>& map, T* object);
    template <typename T>
    static int Detach(HandleMap<T>& map, uint32_t handle, int destroy);
    template <typename T>
    static T* Lookup(const HandleMap<T>& map, uint32_t handle);
    template <typename T>
    static int SetAt(HandleMap<T>& map, uint32_t handle, T* object);
    template <typename T>
    static uint32_t NextFree(const HandleMap<T>& map, uint32_t used);
    template <typename T>
    static void Release(HandleMap<T>& map);

    int m_modified = 0;
    std::string m_name;
    uint32_t m_color = 0xC0C0C0;
    int m_channel = 0;
    int m_transpose = 0;
    int m_initialLanguage = 0;
    int m_dynamicsMode = 0;
    int m_mute = 0;
    int m_playMode = 1;
    uint32_t m_length = 0;
    std::unique_ptr<CStreamBuffer> m_stream;
    CEventRecordTable m_records;
    HandleMap<CIconObject> m_icons;
    HandleMap<CLyricObject> m_lyrics;
    std::unique_ptr<CBreakPointList> m_dynamics;
    std::unique_ptr<CBreakPointList> m_pitchBend;
    std::unique_ptr<CBreakPointList> m_pitchBendSensitivity;
    std::unique_ptr<CBreakPointList> m_tremoloDepth;
    std::array<std::unique_ptr<CBreakPointList>, kVoiceControlLists> m_voiceControl;
};
