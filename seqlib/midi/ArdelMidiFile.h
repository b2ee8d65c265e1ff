// The engine MIDI encoder and the sequence MIDI file writer. EncodeSequenceTrack turns one track
// (notes with their syllables, phonemes and expression icons, singer changes, dynamics marks,
// crescendos, vibratos, control curves) into the engine stream for synthesis; SaveAsFormat1
// encodes every track the same way into a format-1 Standard MIDI File that also carries the
// master track and each track's section text, and puts it in place of the old file only once it
// is whole. Groups stand a presend time ahead of their moment, so nothing earlier than the
// presend time after the song start is encoded (the editor keeps a pre-measure for this).
// The encoder owns its work buffers; the caller owns the buffers it is handed back.
// User-interface thread (one encoding at a time per object); failures are 0 / null results, the
// file's error in the CxRiff error state. A save encodes the tracks on threads of its own while
// the calling thread waits and writes them in order: a track is read by one thread only, the
// track text source is called from those threads, and the expression database is asked under a
// lock, one question at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "seqlib/midi/ArdelMidiBuffer.h"
#include "seqlib/midi/ArdelMidiClock.h"
#include "seqlib/midi/Riff.h"
#include "seqlib/model/SequenceObject.h"

class CCsqEvent;
class CExpressionDB;
class CIconExpression;
class CIconVibrato;
class CLyricElement;
class CSequence;
class CSequenceObject;
class CxTypedFile;
struct tagCsqEventAnote;

struct tagArdelMidiEncodeStruct {
    CSequenceObject* track = nullptr;
    const CSequenceTimeMap* timeMap = nullptr;
};

// One track's section text for the file; the writer does not interpret it.
struct tagArdelMidiQBKBuffer {
    const char* text = nullptr;
    uint32_t size = 0;
};

// One sung segment (syllable) of a note. Lengths are kept whole here; the stream's duration
// field is 14 bits and gets the clamped value.
struct tagArdelNoteSegment {
    uint32_t startTick = 0;
    uint32_t tickLength = 0;
    uint32_t startTime = 0;
    uint32_t msLength = 0;
    uint8_t kind = 0;
    int16_t attackKey = -1;
    uint8_t attackItem = 0, attackDepth = 0, attackDuration = 0;
    int16_t releaseKey = -1;
    uint8_t releaseItem = 0, releaseDepth = 0, releaseDuration = 0;
    int16_t transitionKey = -1;
    uint8_t transitionItem = 0, transitionDuration = 0;
    int16_t vibratoKey = -1;
    uint8_t vibratoItem = 0, vibratoLength = 0, vibratoStart = 0;
    uint8_t constant = 1;
    char phonemes[16] = {};
    int8_t advancement[16] = {};
    int PhonemeCount() const;
};

struct tagArdelIconParam {
    int key = -1;  // bank << 8 | program; -1 none
    int item = -1;
    uint32_t length = 0;
    int duration = 64;
    int depth = 64;
};

struct tagArdelMidiOutNoteParam {
    uint32_t position = 0;
    uint32_t length = 0;
    int channel = 0;
    int noteNumber = 0;
    int dynamics = 0;
    int attribute = 0;
    uint32_t delay = 0;
    tagArdelIconParam attack, release, transition;
    int vibratoKey = -1;
    int vibratoItem = -1;
    uint32_t vibratoStart = 0, vibratoEnd = 0;
    const CIconVibrato* vibrato = nullptr;
    std::vector<tagArdelNoteSegment> segments;
};

// The [ArdelMidi] settings of the editor's settings file.
struct tagArdelMidiSettings {
    uint32_t presendTime = 2000;
    uint32_t eventInterval = 0;
    int dynamicsResolution = 30;
    int vibratoDepthResolution = 30;
    int vibratoRateResolution = 30;
};

class TRUX_API CxArdelMidiFile : public CxRiff, public CArdelMidiClock {
public:
    static constexpr int kFileMode = 0;
    static constexpr int kSynthesisMode = 1;
    static constexpr uint32_t kEndMargin = 500;  // ms after the last point of a track
    static constexpr int kExtractResolutionCount = 11;

    CxArdelMidiFile();
    ~CxArdelMidiFile() override;

    // ---- settings (public as the caller sets them) ----
    int m_transpose = 0;
    int m_dynamicsResolution = 30;
    int m_vibratoDepthResolution = 30;
    int m_vibratoRateResolution = 30;
    uint32_t m_eventInterval = 0;
    uint32_t m_presendTime = 2000;
    // Where expression item numbers come from; null: none (sent as 127).
    CExpressionDB* m_expressionDB = nullptr;
    // Threads a save encodes tracks on; 0: one per core, at most kMaxWriterThreads. The file's
    // bytes do not depend on it.
    unsigned m_writerThreads = 0;
    static constexpr unsigned kMaxWriterThreads = 8;

    static int IsValidPresendTime(long ms) { return ms >= 500 && ms <= 5000 ? 1 : 0; }
    static int IsValidEventInterval(long ticks) { return ticks >= 0 && ticks <= 255 ? 1 : 0; }
    static int IsValidExtractResolution(long ticks);
    static int IsValidOutMode(long mode) { return mode == 0 || mode == 1 ? 1 : 0; }
    static int GetExtractResolution(int index);
    static int GetDefaultExtractResolution() { return 30; }
    static uint32_t GetDefaultPresendTime() { return 2000; }
    static uint32_t GetDefaultEventInterval() { return 0; }
    // The [ArdelMidi] section, each value replaced by its default when missing or invalid.
    static tagArdelMidiSettings ReadSettings(const CxTypedFile& settings);
    void ApplySettings(const tagArdelMidiSettings& settings);

    static int Transpose(int note, int semitones);

    // ---- encoding ----
    // A new synthesis-mode buffer holding the whole track (the caller owns it); null on failure.
    CArdelMidiBuffer* EncodeSequenceTrack(const tagArdelMidiEncodeStruct& what);
    std::unique_ptr<CArdelMidiBuffer> EncodeTrack(const tagArdelMidiEncodeStruct& what);

    // ---- the file ----
    int SaveAsFormat1(const char* path, CSequence* sequence, const tagArdelMidiQBKBuffer* texts);
    // A track's section text, asked just before the track is encoded (index counts the
    // sequence's tracks from 0): once per track, from the writer's threads, several at once.
    using TrackTextSource = std::function<std::string(size_t index, CSequenceObject* track)>;
    int SaveAsFormat1(const char* path, CSequence* sequence, const TrackTextSource& texts);
    int SaveAsFormat0(const char* path, CSequence* sequence, const tagArdelMidiQBKBuffer* texts);
    const std::string& GetErrorMessage() const { return GetErrorText(); }
    // One channel message at the current buffer's cursor.
    int WriteChMessage(uint8_t status, uint8_t data1);
    int WriteChMessage(uint8_t status, uint8_t data1, uint8_t data2);
    // Text pieces "KX:nnnn:" of a section text as text events; the number of pieces.
    int WriteMetaQBKEvent(CArdelMidiBuffer* buffer, const char* text, uint32_t size, int firstPiece = 0);

    // ---- the track routine and its writers (the current buffer is filled) ----
    int WriteArdelMidiTrack(CSequenceObject* track, const CSequenceTimeMap* map);
    int WriteCsqAnoteEvent(CCsqEvent& cursor, tagArdelMidiRealtimeInfo& info);
    int WriteCsqSingerEvent(uint32_t iconHandle, tagArdelMidiRealtimeInfo& info);
    int WriteTvrDynamicsEvent(uint32_t iconHandle, tagArdelMidiRealtimeInfo& info);
    int WriteEndMargin(tagArdelMidiRealtimeInfo& info);
    int InsertContinuousDynamics(const CBreakPointList* list, tagArdelMidiRealtimeInfo& info);
    int InsertContinuousVibrato(uint32_t startTick, const CIconVibrato* icon, tagArdelMidiRealtimeInfo& info);
    int InsertContinuousTremoloDepth(tagArdelMidiRealtimeInfo& info);
    int InsertContinuousPitchBend(tagArdelMidiRealtimeInfo& info);
    int InsertContinuousPitchBendSens(tagArdelMidiRealtimeInfo& info);
    int InsertContinuousVoiceControl(tagArdelMidiRealtimeInfo& info);
    int CreateArdelNoteStruct(CCsqEvent& cursor, const tagArdelMidiRealtimeInfo& info, tagArdelMidiOutNoteParam& note);
    int SetNoteSegmentParam(tagArdelMidiOutNoteParam& note, int k, const CLyricElement& element,
                            const tagArdelMidiRealtimeInfo& info);
    static void DeleteArdelNoteStruct(tagArdelMidiOutNoteParam& note) { note = {}; }

    // Voice-control ids by list index 0..17.
    static int VoiceControlId(int index);

protected:
    bool BigEndianSizes() const override { return true; }

private:
    int FillIcon(const CIconExpression* icon, tagArdelIconParam& param, bool hasDepth) const;
    // The expression database's item number for an icon, asked once per encoding for each
    // entry and name: a song repeats a few icons on thousands of notes.
    int ExpressionItem(const CIconExpression* icon) const;
    struct ItemMemo {
        std::mutex lock;
        std::map<std::array<int, 4>, std::map<std::string, int, std::less<>>> items;
    };
    // Made anew for every encoding (the database may change between two) and shared by the
    // workers of a save; null outside an encoding.
    std::shared_ptr<ItemMemo> m_items;
    void ComposeNoteGroup(const tagArdelMidiOutNoteParam& note, const tagArdelNoteSegment& segment, int channel);
public:
    // One entry of a track as the file writer filters it.
    struct FilterEntry {
        uint32_t delta;
        uint32_t offset;
        uint32_t size;
        uint8_t bytes[3];  // of a three-byte controller message
        uint8_t flags;
    };
    static constexpr uint8_t kMessage = 1;  // a three-byte controller message
    static constexpr uint8_t kDropped = 2;
    static constexpr uint8_t kEndOfTrack = 4;  // the track's closing meta event

private:
    // Working memory the tracks of one save share.
    struct TrackScratch {
        std::vector<FilterEntry> entries;
        std::vector<uint32_t> byOffset;
        std::vector<uint8_t> out;
    };
    // A track's name, text pieces, events and end into a file-mode buffer.
    int EncodeTrackBuffer(CArdelMidiBuffer* buffer, CSequenceObject* track, const std::string& text,
                          const CSequenceTimeMap* map, uint32_t& endDelta);
    int WriteMasterTrack(CArdelMidiBuffer* buffer, CMasterTrack* master);
    // The whole file; encoded turns false when a track could not be encoded.
    int WriteMidiFile(const std::string& path, CSequence* sequence, const TrackTextSource* texts, bool& encoded);
    // A writer with this one's settings and item memo that encodes tracks on another thread.
    std::unique_ptr<CxArdelMidiFile> MakeWorker() const;
    unsigned WriterThreads(size_t tracks) const;
    // One track's chunk body into work.out: 1, 0 when the track cannot be encoded, -1 when its
    // buffer cannot be read back.
    int MakeTrackChunk(CSequenceObject* track, size_t index, const TrackTextSource* texts, const CSequenceTimeMap* map,
                       TrackScratch& work);
    // Thins a buffer of redundant NRPN messages into work.out, closed by an end of track after
    // endDelta when one is given; 0 when the buffer cannot be read.
    int FilterTrack(CArdelMidiBuffer* buffer, const CSequenceTimeMap* map, TrackScratch& work,
                    const uint32_t* endDelta);
    int WriteChunk(const std::vector<uint8_t>& body);

    int m_mode = kSynthesisMode;
    CArdelMidiBuffer* m_buffer = nullptr;
    CSequenceObject* m_track = nullptr;
    CSequenceTimeMap m_fileMap;  // of the sequence being saved
    std::unique_ptr<CArdelNrpnComposer> m_work;
};
