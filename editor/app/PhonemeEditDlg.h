// The "Phoneme Edit" dialog of a track: the lyrics event list of every note beside the
// phonetic dictionary list, the set-up of the focused note's timing and consonants
// ("Setup..."), and three endings: "Exit with Conversion" (keep the edits and convert the
// track's lyrics into phonetic symbols), "Exit without Conversion" (keep the edits) and "Cancel"
// (click or Enter: discard them). The caller starts an undoable edit of the track, runs the
// dialog and, after OK with HasChanges, calls CommitChanges and commits its edit. The track and
// the master track are the caller's. GUI thread only; refused actions beep.
#pragma once

#include <QSize>

#include "editor/controls/BitmapDialog.h"
#include "seqlib/model/GridManager.h"

class CEditTrack;
class CLyricsEventListCtrl;
class CMasterTrack;
class CPhonemeParamDlg;
class CPhonemePropertyDlg;
class CPhoneticDicListCtrl;
class QPushButton;

class CPhonemeEditDlg : public CBitmapDialog {
    Q_OBJECT

public:
    enum : int {
        kListId = 1119,
        kDictionaryId = 1120,
        kSetupId = 1024,
        kExitWithConversionId = 1003,
        kExitWithoutConversionId = 1002,
        kCancelId = 2,
    };

    explicit CPhonemeEditDlg(QWidget* parent = nullptr);
    ~CPhonemeEditDlg() override;

    bool OnInitDialog() override;
    int HasChanges() const;
    // The list's edits into the track, then (with conversion) the conversion's result.
    int CommitChanges();

    // The user's actions.
    void OnListNotify(int code);
    void OnDictionaryDoubleClick();
    void OnSetup();
    void OnExitWithConversion();
    void OnExitWithoutConversion();
    void OnCancel();
    // A key that reached the dialog; true when taken.
    bool OnKey(int key);

    CLyricsEventListCtrl* GetList() const { return m_list; }
    CPhoneticDicListCtrl* GetDictionary() const { return m_dictionary; }
    QPushButton* GetButton(int id) const;
    int GetLanguage() const { return m_language; }
    bool IsConvert() const { return m_convert; }
    QSize GetMinimumTrackingSize() const { return m_minimumSize; }
    // The song position of a clock (measure counted from the song top).
    tagSongPosition SongPosition(uint32_t clock) const;

    CEditTrack* m_track = nullptr;
    CMasterTrack* m_master = nullptr;
    int m_preMeasures = 0;
    int m_focusNote = 0;
    int m_focusElement = 0;

protected:
    // The dialogs the set-up opens; tests answer in their place.
    virtual bool RunPropertyDialog(CPhonemePropertyDlg& dialog);
    virtual bool RunParamDialog(CPhonemeParamDlg& dialog);
    // Converts the track's lyrics into phonetic symbols; FALSE without a singer or on refusal.
    virtual int Convert();
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowFocusLanguage();
    void PlaceButtons();

    CLyricsEventListCtrl* m_list = nullptr;
    CPhoneticDicListCtrl* m_dictionary = nullptr;
    QPushButton* m_buttons[4] = {};
    CGridManager m_grid;
    bool m_convert = false;
    int m_language = 0;
    QSize m_minimumSize;
};
