// The Track Manager's list: one row per track with its number, name and play mode. A click on the
// Mode cell offers the three play modes (Play With Synthesis greyed once the maximum number of
// tracks use it, unless this track is one of them); a double click on the Name cell renames in
// place. Each row keeps its own copy of its track's record, marked changed by an edit; the
// parent hears of a play-mode change through notify(1143, 0x1000). GUI thread only.
#pragma once

#include <QImage>
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CInPlaceEdit;
class QMenu;

#pragma pack(push, 1)
struct TrackManagerRecord {
    uint32_t changed = 0;  // set by a rename or a play-mode change
    int32_t playMode = 0;  // 1 Play With Synthesis, 0 Play After Synthesis, -1 Off
    char name[32] = {};    // at most 31 bytes, cut at a character boundary
};
#pragma pack(pop)
static_assert(sizeof(TrackManagerRecord) == 40);

class CTrackListCtrl : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kControlId = 1143;
    static constexpr int kNotifyPlayMode = 0x1000;
    static constexpr int kEditId = 1021;
    static constexpr int kNameChars = 31;
    enum Column { kColumnTrack = 0, kColumnName = 1, kColumnMode = 2 };
    enum Command { ID_PLAY_WITH_SYNTHESIS = 33000, ID_PLAY_AFTER_SYNTHESIS = 33001, ID_PLAY_OFF = 33002 };

    explicit CTrackListCtrl(QWidget* parent = nullptr);
    ~CTrackListCtrl() override;

    void Initialize(int maxSynthesisTracks);
    // The new row's index, or -1.
    int AddRecord(const TrackManagerRecord& record);
    const TrackManagerRecord* GetRecord(int item) const;
    void DeleteAll();
    int CountPlayMode(int playMode) const;
    static int PlayModeToCommandId(int playMode);
    static int CommandIdToPlayMode(int commandId);

    // The play-mode menu of a row, with the radio mark and the greyed entry; null for no row.
    std::unique_ptr<QMenu> MakePlayModeMenu(int item);
    // A chosen play-mode command for a row: records it, repaints and tells the parent.
    void OnPlayModeCommand(int item, int commandId);
    // Renaming in place over the Name cell; EndRename takes a modified text.
    void BeginRename(int item);
    void EndRename();
    CInPlaceEdit* RenameEdit() const { return m_edit; }
    int RenameItem() const { return m_renameItem; }
    // The three play-mode images: Play After Synthesis, Play With Synthesis, Off.
    const std::array<QImage, 3>& ModeImages() const { return m_images; }
    static int ImageOfPlayMode(int playMode);

signals:
    void notify(int id, int code);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RefreshRow(int item);

    int m_maxSynthesis = 4;
    std::vector<TrackManagerRecord> m_records;  // one per row, in row order
    std::array<QImage, 3> m_images;
    CInPlaceEdit* m_edit = nullptr;
    int m_renameItem = -1;
};
