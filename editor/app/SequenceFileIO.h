// The editor's file object: turns a track into its sequence text block and back, opens a
// Standard MIDI File as a new sequence (the editor's own files rebuilt from their "KX:" text
// pieces, other files converted: tempo, signatures, notes, curves, lyrics and singers), imports
// a file's tracks into an open sequence, saves a sequence as a sequence MIDI file and keeps the
// sequence block files. It owns nothing it returns; a sequence or track it gives back belongs to
// the caller. Failed reads never touch the caller's sequence; a failed save leaves the old file
// byte for byte (both files are written beside the target and renamed over it). Problems are
// shown through the platform's message box and kept in the warning word. No widgets: the Import
// Options dialog is reached through IImportOptionsHost. User-interface thread only (one
// operation at a time per object).
#pragma once

#include <cstddef>
#include <cstdint>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/app/AppSettings.h"
#include "seqlib/model/EventRecords.h"

class CArdelDBManager;
class CIconObject;
class CImportOptions;
class CMasterTrack;
class CSequence;
class CSequenceObject;
class CxMidiSequence;
class CxMidiTrack;
class CxTypedFile;

// Shows the Import Options (or Open Options) dialog over the options' records; answers
// cx::IDOK when the user confirmed (the options then hold the choices) or cx::IDCANCEL.
class IImportOptionsHost {
public:
    virtual ~IImportOptionsHost() = default;
    virtual int RunImportOptions(CImportOptions& options) = 0;
};

// What the file object works with. Null members take the defaults: the global database
// manager, a private copy of the default [System] group, and no dialog (the options' initial
// choice is confirmed as if OK had been pressed).
struct tagSequenceFileEnvironment {
    CArdelDBManager* database = nullptr;
    tagSystemSettings* system = nullptr;  // the current and the stored pre-measure
    IImportOptionsHost* importOptions = nullptr;
};

// A Standard MIDI File image split into its tracks; owns a copy of the bytes.
class CMidiFileImage {
public:
    CMidiFileImage();
    ~CMidiFileImage();
    CMidiFileImage(const CMidiFileImage&) = delete;
    CMidiFileImage& operator=(const CMidiFileImage&) = delete;

    // 0 on success, else the MIDI reader's status (1 "Invalid File" for an image whose header,
    // division or chunks do not hold together).
    int Parse(const uint8_t* data, size_t size);
    // The same, reading the data in place: the data must outlive the image.
    int ParseInPlace(const uint8_t* data, size_t size);
    // The same, the image keeping the data until Release.
    int ParseOwned(std::unique_ptr<uint8_t[]> data, size_t size);
    // Lets the file's bytes go once everything wanted was read from the tracks: no track can
    // be read after it; format, division and size stay.
    void Release();
    CxMidiSequence& Sequence() { return *m_sequence; }
    const CxMidiSequence& Sequence() const { return *m_sequence; }
    int GetFormat() const;
    int GetTrackCount() const;
    int GetDivision() const;
    // Bytes of the parsed file.
    size_t GetSize() const { return m_size; }
    // A fresh reader over track i (null past the end).
    std::unique_ptr<CxMidiTrack> ReadTrack(int i) const;

private:
    int ParseImage(const uint8_t* data, size_t size, bool copy);

    std::vector<uint8_t> m_bytes;  // a copy of the data, unless read in place
    std::unique_ptr<uint8_t[]> m_owned;
    std::unique_ptr<CxMidiSequence> m_sequence;
    int m_format = 0;
    int m_tracks = 0;
    int m_division = 480;
    size_t m_size = 0;
};

class CSequenceFileIO {
public:
    // Warning bits.
    static constexpr int kWarnUserIconReverted = 4;
    static constexpr int kWarnIconReverted = 1;
    static constexpr int kWarnIconMissing = 2;
    static constexpr int kWarnInvalidFile = 8;
    static constexpr int kWarnSingerMissing = 16;
    // A converted track's lyrics that its singer's language cannot say (they sing the default
    // phoneme), or that could not be converted at all.
    static constexpr int kWarnLyricsNotConverted = 32;
    // A track that had no singer at clock 0 got the default singer of its language there.
    static constexpr int kWarnStartSingerAdded = 64;
    static constexpr int kMaxTracks = 16;
    static constexpr const char* kCaption = "CANTORIX Editor";
    static constexpr const char* kVersionText = "QBK202";
    static constexpr int kVersion = 202;

    explicit CSequenceFileIO(tagSequenceFileEnvironment environment = {});
    virtual ~CSequenceFileIO();
    CSequenceFileIO(const CSequenceFileIO&) = delete;
    CSequenceFileIO& operator=(const CSequenceFileIO&) = delete;

    // ---- opening and importing ----
    // A new sequence, or null (after a message) when the file cannot be had.
    std::unique_ptr<CSequence> OpenFile(const std::string& path);
    // The same from a file image held in memory.
    std::unique_ptr<CSequence> OpenImage(const uint8_t* data, size_t size);
    // Tracks inserted after the track at index `after` (-1: at the front): their number, 0 when
    // the user chose none or cancelled, -1 on failure (tracks inserted before it stay).
    int ImportFile(const std::string& path, CSequence* sequence, int after);
    // The file's tracks as blocks read from their text; the block file's texts one per track.
    std::vector<std::unique_ptr<CSequenceObject>> LoadBlockFile(const std::string& path);
    // 1 when written; 0 (nothing changed on disk) otherwise. No message.
    int SaveBlockFile(const std::string& path, CSequence* sequence);

    // ---- saving ----
    // 1 when written; 0 (after the message, the old file untouched) otherwise, or 0 without a
    // word for a sequence without tracks. options.format must be 1.
    int SaveFile(const std::string& path, CSequence* sequence, const tagMidiStreamSettings& options);

    // ---- the text block ----
    int WriteTrackText(CxTypedFile& text, CSequenceObject* track);
    int WriteTrackTextWithMaster(CxTypedFile& text, CSequenceObject* track, CMasterTrack* master);
    // 1 when read; 0 when the block is damaged beyond its defaults (warning bit 8 set).
    int ReadTrackText(CxTypedFile& text, CSequenceObject* track);
    int ReadTrackTextWithMaster(CxTypedFile& text, CSequenceObject* track, CMasterTrack* master);
    int InsertMixerSlotFromText(const CxTypedFile& text, CMasterTrack* master, int sourceIndex, int slot);
    static int InsertDefaultMixerSlot(CMasterTrack* master, int slot);
    // The track's memory-form text (as the sequence MIDI file carries it).
    std::string FormatTrackText(CSequenceObject* track, CMasterTrack* master);

    // ---- the pieces of a sequence MIDI file ----
    // 1 with the joined text in out (empty when the track has no pieces), 0 for pieces that do
    // not join (a missing, repeated or malformed number).
    static int JoinPieces(const CxMidiTrack& track, std::string& out);
    // 1 editor file, 0 plain Standard MIDI File, -1 neither.
    static int Classify(const CMidiFileImage& image);

    // ---- helpers ----
    static std::string ReplaceExtension(const std::string& path, const std::string& extension);
    // The singer icon for (language, program) from the databases (bit 16 when substituted).
    CIconObject* CreateSingerIcon(int language, int program);
    int AttachDefaultSinger(CSequenceObject* track, tagChartSeqEvent& record);
    // Puts the default singer of the language at clock 0, before the track's other events;
    // the language of the singer put there (another one when the language has none), -1 when
    // none could be.
    int InsertStartSinger(CSequenceObject* track, int language);

    int GetWarning() const { return m_warning; }
    void SetWarning(int warning) { m_warning = warning; }
    int GetImportOffset() const { return m_importOffset; }
    int GetPreMeasureTicks() const { return m_preMeasureTicks; }
    int GetVersion() const { return m_version; }
    int GetFileKind() const { return m_fileKind; }
    // The texts of the message boxes shown by the last operations (newest last).
    const std::vector<std::string>& GetMessages() const { return m_messages; }

private:
    struct ReadContext;
    // status: what parsing the image gave.
    std::unique_ptr<CSequence> OpenImage(CMidiFileImage& image, int status);
    std::unique_ptr<CSequence> OpenParsed(CMidiFileImage& image);
    // Releases the image once its tracks are read.
    std::unique_ptr<CSequence> BuildFromText(CMidiFileImage& image);
    std::unique_ptr<CSequence> OpenPlain(const CMidiFileImage& image);
    int BuildMasterTrack(const CMidiFileImage& image, CMasterTrack* master);
    int ConvertTrack(CSequenceObject* track, const CMidiFileImage& image, int midiTrack, int channelOnly, int language,
                     int program, bool useRecord);
    // The converted track's lyrics into phonetic symbols; what its language cannot say is
    // noted under the label (bit 32) for the report.
    void ConvertLyrics(CSequenceObject* track, const std::string& label);
    static constexpr size_t kListedLyrics = 8;
    // Reads a joined text into a new track with the singer check; null on failure (bit 8).
    std::unique_ptr<CSequenceObject> ReadTextTrack(const std::string& text, CMasterTrack* master);
    int CheckSinger(CSequenceObject* track);
    int ReadCommon(CxTypedFile& text, CSequenceObject* track);
    void ReadMaster(CxTypedFile& text, CMasterTrack* master);
    void ReadMixer(CxTypedFile& text, CMasterTrack* master);
    int ReadEventList(CxTypedFile& text, CSequenceObject* track);
    int ParseEventSection(CxTypedFile& text, CSequenceObject* track, const std::string& name, tagChartSeqEvent& out);
    CIconObject* LoadIconFromSection(CxTypedFile& text, const std::string& section);
    uint32_t AttachSectionIcon(CxTypedFile& text, CSequenceObject* track, const std::string& handle, int status);
    void ReadBreakPointLists(CxTypedFile& text, CSequenceObject* track);
    void WriteCommon(CxTypedFile& text, CSequenceObject* track);
    void WriteMasterAndMixer(CxTypedFile& text, CMasterTrack* master);
    void WriteEvents(CxTypedFile& text, CSequenceObject* track);
    void WriteBreakPointLists(CxTypedFile& text, CSequenceObject* track);
    void ReportWarnings(const std::string& prefix);
    int Message(const std::string& text, uint32_t flags);
    // What follows a refusal's cause name: the file being read and why it cannot be read.
    std::string FaultOfSource() const;
    CArdelDBManager& Database() const;
    // Held around every use of the databases while several readers build tracks at once.
    std::unique_lock<std::mutex> HoldDatabase() const;
    tagSystemSettings& System() const;

    int m_warning = 0;
    int m_importOffset = 0;
    int m_preMeasureTicks = 0;
    int m_version = 0;
    static constexpr int kNoVersion = INT_MIN;  // a reader that found no version
    int m_fileKind = 0;
    tagSequenceFileEnvironment m_environment;
    std::unique_ptr<tagSystemSettings> m_ownSystem;
    std::mutex* m_databaseLock = nullptr;  // shared by the readers of one open, else null
    std::vector<std::string> m_messages;
    std::vector<std::string> m_lyricIssues;
    // The file being opened or imported, for the messages that refuse it (its bytes stay valid
    // until the image releases them, after every refusal).
    struct Source {
        std::string path;
        const uint8_t* data = nullptr;
        size_t size = 0;
    } m_source;
};

// 1 when path names an existing file that is not a folder; otherwise 0, with "File not
// found !" shown when report is set.
int FileExists(const std::string& path, int report);

// Number readers of the text block: "number" is decimal, or hexadecimal after '$'; "integer"
// is decimal only, stopping at the first non-digit (0 without digits). Both saturate.
int32_t ParseDecOrHexLong(const std::string& text);
int32_t ParseInteger(const std::string& text);
