// What the Import Options (and Open Options) dialog decides, without a window: the track
// records of a parsed Standard MIDI File (names, note counts per channel, tempo and signature
// counts, the editor's text tracks and their singers; a plain track's singer is the one its
// bank select and program change name, or of its lyrics' language), the singer list of the
// voice database,
// the rows the dialog shows, the ticks, the offset and the checks of OK. The dialog
// (CImportOptionsDlg) shows these and feeds the user's changes back; the file object reads the
// result. Never changes a sequence. Messages go through the platform's message box.
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CArdelDBManager;
class CMidiFileImage;
struct tagEvent;

// The warning when a song would get more tracks than it can hold.
inline constexpr const char* kTooManyTracks =
    "You tried to use more than 16 tracks in total.\nPlease reduce the number of tracks.";

struct tagImportTrackRecord {
    int32_t notTicked = 0;
    int32_t hasText = 0;
    std::string trackName;
    std::string instrumentName;
    int32_t tempoCount = 0;
    int32_t timeSignatureCount = 0;
    int32_t keySignatureCount = 0;
    int32_t firstNoteChannel = -1;
    int32_t language = 0;
    int32_t program = 0;
    int32_t singerSubstituted = 0;
    std::array<int32_t, 32> channelLanguage{};
    std::array<int32_t, 32> channelProgram{};
    std::array<int32_t, 32> channelNotes{};

    int TotalNotes() const;
    int UsedChannels() const;
};

struct tagImportSinger {
    uint16_t language = 0;
    uint16_t program = 0;
    std::string name;
};

class CImportOptions {
public:
    static constexpr int kModeImport = 1;
    static constexpr int kModeOpen = 2;
    static constexpr int kModeOffset = 4;
    static constexpr int kModeNoOffset = 8;
    static constexpr int kMaxRecords = 32;
    static constexpr int kChannels = 32;
    static constexpr int kMaxOffset = 998;
    static constexpr int kNameBytes = 31;

    struct Row {
        std::string track, name, notes, remarks, singer;
        bool ticked = false;
    };

    CImportOptions(int mode, const CMidiFileImage& file, int maximum, CArdelDBManager& database);

    // The dialog's start: title, prompt, offset state, singer list, records (with the
    // "Dispatch multichannel" question for a format-0 file) and rows. false when a record
    // cannot be built: the dialog ends as if cancelled.
    bool Init();

    int GetMode() const { return m_mode; }
    const std::string& GetTitle() const { return m_title; }
    std::string GetPrompt() const;
    bool IsOffsetEnabled() const { return (m_mode & kModeOffset) != 0; }
    const std::string& GetOffsetText() const { return m_offsetText; }
    void SetOffsetText(const std::string& text) { m_offsetText = text; }
    // The up-down control's step: the box's number plus delta, kept within 0..998.
    void StepOffset(int delta);

    const std::vector<Row>& GetRows() const { return m_rows; }
    void SetTicked(int row, bool ticked);
    int CountTicked() const;
    // A new singer for a row (a track, or a channel in channel mode).
    void SetRowSinger(int row, int language, int program);
    const std::vector<tagImportSinger>& GetSingers() const { return m_singers; }
    // The singer list's entry for the pair: both equal, else that language's lowest program,
    // else the first; null for an empty list.
    const tagImportSinger* LookupSinger(int language, int program) const;

    // OK: the checks, the message of the first that fails (the dialog then stays open and
    // true is not returned), else the choices are stored.
    bool OnOK();

    // Results.
    int GetMaximum() const { return m_maximum; }
    bool IsChannelMode() const { return m_channelMode; }
    const std::array<int32_t, kChannels>& GetChannelFlags() const { return m_channelFlags; }
    const std::vector<tagImportTrackRecord>& GetRecords() const { return m_records; }
    int GetOffset() const { return m_offset; }

    // Printable ASCII, single-byte katakana and Shift_JIS pairs are kept; text that is valid
    // UTF-8 is kept as it is. At most 31 bytes, cut at a character boundary.
    static std::string CleanName(const std::string& raw);

private:
    void BuildSingerList();
    bool BuildRecords();
    bool BuildRecord(int index, tagImportTrackRecord& record);
    void SetDefaultSinger(tagImportTrackRecord& record) const;
    // What a plain track's events say of its singer: the bank select before its first program
    // change, that program change, and whether its lyrics are Japanese.
    struct FileSinger {
        int language = -1;
        int program = -1;
        bool lyrics = false;
        bool japanese = false;
        void Take(const tagEvent& e);
        void TakeLyric(const tagEvent& e);
    };
    void SetFileSinger(tagImportTrackRecord& record, const FileSinger& whole,
                       const std::array<FileSinger, 16>& channels) const;
    void BuildRows();
    std::string SingerName(int language, int program) const;

    int m_mode;
    const CMidiFileImage& m_file;
    int m_maximum;
    CArdelDBManager& m_database;
    bool m_channelMode = false;
    int m_offset = 0;
    std::string m_offsetText;
    std::string m_title;
    std::string m_promptFormat;
    std::array<int32_t, kChannels> m_channelFlags{};
    std::vector<tagImportTrackRecord> m_records;
    std::vector<tagImportSinger> m_singers;
    std::vector<Row> m_rows;
};
