// The edit tool of the "Singer" lane: each singer change of the current track is a labelled
// box at its clock and at the level the user chose. Singers are selected, moved and copied by
// dragging, placed with the pencil (chosen in the singer editor dialog), changed by a double
// click (the same dialog), erased, and copied and pasted through the local clipboard. Every
// change is an event edit of the track with one undo step. Singers are made from the voice
// database through a singer source (the class library's database manager; tests give their
// own). User-interface thread only; clicks and drops outside the song beep.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/score/CtrlEditTool.h"

class CEditSingerItem;
class CIconObject;
class CIconSinger;

// What the singer lane asks of the voice database.
class ISingerSource {
public:
    virtual ~ISingerSource() = default;
    // A singer icon of the id filled from the database; null when the database cannot.
    virtual std::unique_ptr<CIconObject> CreateSinger(uint32_t iconId) = 0;
    virtual void SetVoiceEditDialogMode(int mode) = 0;
    // The singer editor dialog's result (-1 or bits 0x01, 0x02, 0x80).
    virtual int OpenVoiceEditDialog(int* language, int* program, uint8_t* cells) = 0;
    virtual int ReloadSingerIcon(CIconSinger* icon, int language, int program) = 0;
};
// The program's source: the class library's database manager.
ISingerSource& DatabaseSingerSource();

class CCtrlSingerTool : public CCtrlEditTool {
public:
    enum SubOperation { kUndoErase = 1, kUndoChange = 9, kUndoMove = 12 };
    static constexpr int kBoxWidth = 160;
    static constexpr int kBoxHeight = 21;

    explicit CCtrlSingerTool(ISingerSource* singers = nullptr);

    struct DragRecord {
        QPoint press;
        int hitIndex = -1;
        std::vector<CEditSingerItem*> singers;
        std::vector<QRect> boxes;  // relative to the press point
        QRect bounds;
        bool firstSingerSelected = false;
    };

    int Attach(CCtrlToolContext* context) override;
    void Draw(QPainter& painter) override;
    CtrlItem HitTest(int x, int y, uint32_t* flags) override;
    int DeleteSelected(CTrackEventUndoAction* action) override;
    void SelectAll(int select) override;
    int GetSelectedCount() const override;
    void ClearSelection() override { SelectAll(0); }
    CtrlItem GetFirstSelected() override;
    CtrlItem GetLastSelected() override;
    int CopyToClipboard(CLocalClipboard* clipboard) override;
    int CutToClipboard(CLocalClipboard* clipboard, CTrackEventUndoAction* action) override;
    int CanPaste(CLocalClipboard* clipboard) override;
    int PasteAtCursor(CLocalClipboard* clipboard, CTrackEventUndoAction* action) override;
    int OnMouseMove(int flags, int x, int y) override;
    int OnLButtonDown(int flags, int x, int y) override;
    int OnLButtonDblClk(int flags, int x, int y) override;
    int OnRButtonDown(int flags, int x, int y) override;
    int SelectInRect(const QRect& rect, bool invalidate) override;

    // withUndo: the insertion is its own undo step (the pencil); moves insert inside theirs.
    CEditSingerItem* InsertSingerAt(uint32_t iconId, int x, int y, bool withUndo = true);
    void SelectSingerRange(CEditSingerItem* a, CEditSingerItem* b);
    int TrackSingerMove(int x, int y, CEditSingerItem* singer);
    int MoveSingers(const DragRecord& record, QPoint offset, bool rightwards);
    int CopySingers(const DragRecord& record, QPoint offset);
    int ChooseNewSinger(int x, int y);
    int EditSinger(CEditSingerItem* singer);

    int LevelToY(int level) const;
    int YToLevel(int y) const;
    QRect BoxRect(const CEditSingerItem* singer) const;

private:
    std::vector<CEditSingerItem*> Singers() const;
    bool IsFirstSinger(const CEditSingerItem* singer) const;
    void Revalidate(int& result);

    ISingerSource* m_singers;
};
