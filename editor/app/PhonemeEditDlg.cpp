/*
 * Runs the Phoneme Edit dialog. OnInitDialog builds the lyrics event list and the phonetic
 * dictionary list if needed, fills them from the track and focuses the note and element the caller
 * gave. After that, clicks, double clicks and keys reach OnListNotify, OnDictionaryDoubleClick,
 * OnSetup and OnKey. The dictionary shows the language of the list's focus row, and
 * FollowFocusLanguage refills it only when that language changes. The ending buttons record in
 * m_convert whether conversion is wanted and close the dialog; CommitChanges later writes the
 * list's edits into the track and, with conversion, runs the SAMPA transformer over the track's
 * sequence.
 */
#include "editor/app/PhonemeEditDlg.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QPushButton>
#include <algorithm>

#include "editor/app/LyricsEventListCtrl.h"
#include "editor/app/PhonemeParamDlg.h"
#include "editor/app/PhonemePropertyDlg.h"
#include "editor/app/PhoneticDicListCtrl.h"
#include "editor/controls/ControlIds.h"
#include "editor/model/EditItem.h"
#include "editor/model/EditTrack.h"
#include "platform/MessageBox.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/PhoneticDic.h"
#include "seqlib/model/SampaTransformer.h"

namespace {

constexpr int kBackgroundBitmap = 310;
constexpr int kButtonTop = 380;
constexpr int kButtonLeft = 8;
constexpr int kButtonGap = 4;
// Without its background picture the dialog takes the size the picture has.
constexpr QSize kDialogSize(832, 420);

// Sound for a refused action: Enter or Escape in the list, a dictionary pick that cannot be
// written, and Setup without a lyric all use it.
void BeepRefusal()
{
    cx::MessageBeep(cx::MB_OK);
}

}  // namespace

CPhonemeEditDlg::CPhonemeEditDlg(QWidget* parent) : CBitmapDialog(parent)
{
    m_bitmapId = kBackgroundBitmap;
    m_caption = QStringLiteral("Phoneme Edit");
    static const struct {
        int id;
        const char* text;
    } buttons[4] = {{kSetupId, "Setup..."},
                    {kExitWithConversionId, "Exit with Conversion"},
                    {kExitWithoutConversionId, "Exit without Conversion"},
                    {kCancelId, "Cancel"}};
    // The order of m_buttons matters elsewhere: PlaceButtons puts index 0 at the left and indices
    // 1 to 3 at the right, and the connections below go by index.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(buttons[i].text), this);
        SetDlgCtrlID(button, buttons[i].id);
        // A focused button does not become the dialog's default, so Enter stays with OnKey.
        button->setAutoDefault(false);
        // Sized now so PlaceButtons can use each button's width before any layout runs.
        button->resize(button->sizeHint());
        m_buttons[i] = button;
    }
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnExitWithConversion(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { OnExitWithoutConversion(); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { OnCancel(); });
}

CPhonemeEditDlg::~CPhonemeEditDlg() = default;

// Looks a button up by its control ID. It returns null for an ID none of the four carries, and
// callers dereference the result directly.
QPushButton* CPhonemeEditDlg::GetButton(int id) const
{
    for (QPushButton* button : m_buttons) {
        if (GetDlgCtrlID(button) == id) return button;
    }
    return nullptr;
}

// Converts through the grid built from the master track, then subtracts the pre-measures. For
// example, with 2 pre-measures a clock in grid measure 3 reports measure 1.
tagSongPosition CPhonemeEditDlg::SongPosition(uint32_t clock) const
{
    tagSongPosition position{};
    m_grid.ClockToSongPosition(clock, position);
    position.measure -= m_preMeasures;
    return position;
}

bool CPhonemeEditDlg::OnInitDialog()
{
    CBitmapDialog::OnInitDialog();
    // Without a sized background bitmap the fixed size is used, so the list and dictionary
    // rectangles below still fit.
    if (GetBitmapSize(m_bitmapId).isEmpty()) resize(kDialogSize);
    // Without a track nothing can be listed, and the lists are not created.
    if (m_track == nullptr) return false;
    m_grid.Create();
    // Without a master track the grid stays as Create left it, and SongPosition converts with
    // that.
    if (m_master) m_grid.Update(m_master);

    // Each control is created only once, so a second OnInitDialog reinitialises the existing list
    // instead of adding another.
    if (m_list == nullptr) {
        m_list = new CLyricsEventListCtrl(this);
        m_list->Create(0, QRect(8, 28, 495 - 8, 363 - 28), this, kListId);
        connect(m_list, &CGridWnd::notify, this, [this](int, int code) { OnListNotify(code); });
        // Lets eventFilter see the list's Up and Down keys.
        m_list->installEventFilter(this);
    }
    if (!m_list->Initialize(m_master, m_track, m_preMeasures)) return false;
    m_list->SetFocusCell(m_focusNote, CLyricsEventListCtrl::kColumnLyrics, m_focusElement);
    m_list->EnsureVisible(m_list->GetFocusItem(), false);
    m_list->show();
    m_list->setFocus(Qt::OtherFocusReason);

    if (m_dictionary == nullptr) {
        m_dictionary = new CPhoneticDicListCtrl(this);
        m_dictionary->Create(0, QRect(502, 28, 824 - 502, 363 - 28), this, kDictionaryId);
        connect(m_dictionary, &CGridWnd::notify, this, [this](int, int code) {
            if (code == NM_DBLCLK) OnDictionaryDoubleClick();
        });
    }
    // The dictionary starts in the language of the row the caller focused.
    m_language = m_list->GetFocusRowLanguage();
    m_dictionary->SetLanguage(m_language);
    m_dictionary->Fill();
    m_dictionary->show();

    // Setup needs a focus row, because OnSetup works on the focused row.
    GetButton(kSetupId)->setEnabled(m_list->GetFocusItem() >= 0);
    PlaceButtons();
    // The minimum size is taken after the buttons are placed, from the size the dialog has now.
    m_minimumSize = size();
    setMinimumSize(m_minimumSize);
    return true;
}

void CPhonemeEditDlg::PlaceButtons()
{
    // "Setup..." under the list; the three endings side by side at the right, each as wide as
    // its text needs, under the dictionary.
    m_buttons[0]->move(kButtonLeft, kButtonTop);
    int right = width() - kButtonLeft;
    // Walks leftwards from the right edge, Cancel first. For example, a width of 832 gives right
    // 824; a Cancel button 75 wide then sits at x 749, and the next button ends at 745 after the
    // gap.
    for (int i = 3; i >= 1; --i) {
        right -= m_buttons[i]->width();
        m_buttons[i]->move(right, kButtonTop);
        right -= kButtonGap;
    }
}

int CPhonemeEditDlg::HasChanges() const
{
    // Conversion alone counts as a change, even when the list has no edits.
    return m_convert || (m_list != nullptr && m_list->HasEdits()) ? 1 : 0;
}

int CPhonemeEditDlg::CommitChanges()
{
    // The list is committed first. If that fails, the result is 0 and no conversion runs.
    if (m_list == nullptr || !m_list->CommitToTrack()) return 0;
    // With conversion the result is Convert's, so the list can be committed and still 0 come back
    // when no singer is found.
    return m_convert ? Convert() : 1;
}

int CPhonemeEditDlg::Convert()
{
    if (m_track == nullptr) return 0;
    // Only the track's first singer is checked, and it must have an icon object.
    POSITION pos = m_track->GetFirstSingerPosition();
    CEditSingerItem* singer = pos ? m_track->GetNextSinger(pos) : nullptr;
    if (singer == nullptr || singer->GetIconObject() == nullptr) return 0;
    // The master's initial tempo is used, else the library default.
    const uint32_t tempo = m_master ? m_master->GetInitialTempo() : CMasterTrack::kDefaultTempo;
    CxSampaTransformer transformer;
    return transformer.DoTransform(m_track->GetSequenceObject(), tempo);
}

void CPhonemeEditDlg::FollowFocusLanguage()
{
    if (m_list == nullptr || m_dictionary == nullptr) return;
    const int language = m_list->GetFocusRowLanguage();
    // Repeated focus moves within one language do not rebuild the dictionary.
    if (language == m_language) return;
    m_language = language;
    m_dictionary->SetLanguage(language);
    m_dictionary->Fill();
}

void CPhonemeEditDlg::OnListNotify(int code)
{
    if (code == CLyricsEventListCtrl::kNotifyFocusChanged || code == NM_CLICK) {
        // A focus change to no row only disables Setup; the dictionary keeps its language.
        const bool hasRow = m_list->GetFocusItem() >= 0;
        GetButton(kSetupId)->setEnabled(hasRow);
        if (hasRow) FollowFocusLanguage();
    } else if (code == NM_DBLCLK) {
        OnSetup();
    }
}

void CPhonemeEditDlg::OnDictionaryDoubleClick()
{
    const int row = m_list->GetFocusItem();
    const int element = m_list->GetFocusPhonemeElement();
    const int symbolRow = m_dictionary->GetFocusItem();
    // The focused dictionary row is looked up in the language currently shown.
    const char* symbol = symbolRow >= 0 ? CxPhoneticDic::GetSAMPAString(symbolRow, m_language) : nullptr;
    // A missing row, element or symbol, or a refusal by the list, beeps.
    if (row < 0 || element < 0 || symbol == nullptr || !m_list->SetElementPhoneme(row, element, symbol, false, false)) {
        BeepRefusal();
    }
    // Focus goes back to the list either way, so keyboard editing continues.
    m_list->setFocus(Qt::OtherFocusReason);
}

bool CPhonemeEditDlg::RunPropertyDialog(CPhonemePropertyDlg& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

bool CPhonemeEditDlg::RunParamDialog(CPhonemeParamDlg& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

void CPhonemeEditDlg::OnSetup()
{
    const int row = m_list ? m_list->GetFocusItem() : -1;
    const CLyricsEventListCtrl::Row* record = m_list ? m_list->GetRow(row) : nullptr;
    // Beeps when there is no focus row or the row has no lyric.
    if (record == nullptr || !record->lyric) {
        BeepRefusal();
        return;
    }
    CLyricObject* lyric = record->lyric.get();
    // A lyric with one element gets the Phoneme Property dialog on a table of its phonemes. A
    // lyric with several elements gets the Phoneme Parameter dialog. A lyric with no elements does
    // nothing.
    if (lyric->GetElementCount() == 1) {
        CLyricElement* element = lyric->GetElementAt(0);
        std::vector<tagPhonemeRecord> table = MakePhonemeTable(*element);
        CPhonemePropertyDlg dialog(this);
        dialog.m_table = &table;
        dialog.m_language = m_language;
        dialog.m_position = SongPosition(record->position);
        dialog.m_noteNumber = record->noteNumber;
        dialog.m_lyric = QString::fromStdString(element->GetLyricString());
        dialog.m_phonemes = QString::fromStdString(element->GetPhonemeString());
        if (RunPropertyDialog(dialog) && dialog.IsChanged()) {
            // Writes the table back only after acceptance with a change. The lyric is marked as
            // edited, and the row is marked as both modified and protected.
            WritePhonemeTable(*element, table);
            lyric->SetPhonemeEditMark(1);
            m_list->SetRowModified(row, true);
            m_list->SetRowProtected(row, true);
        }
    } else if (lyric->GetElementCount() > 1) {
        int select = m_list->GetFocusLyricElement();
        // Preselects the focused lyric element, else the focused phoneme element, else the first,
        // through the max with 0.
        if (select < 0) select = m_list->GetFocusPhonemeElement();
        CPhonemeParamDlg dialog(this);
        dialog.m_selectElement = std::max(0, select);
        dialog.m_noteLength = record->length;
        dialog.m_lyric = std::make_unique<CLyricObject>(lyric);
        dialog.m_language = m_language;
        dialog.m_noteNumber = record->noteNumber;
        // One language per element, read from the list row, so the property dialog it opens can
        // use the language of that element.
        for (int i = 0; i < lyric->GetElementCount(); ++i) dialog.m_languages.push_back(m_list->GetElementLanguage(row, i));
        dialog.m_position = SongPosition(record->position);
        if (RunParamDialog(dialog) && dialog.m_changed) {
            // The rates, adjustments and mark come back; the syllables themselves are unchanged.
            for (int i = 0; i < lyric->GetElementCount(); ++i) {
                CLyricElement* target = lyric->GetElementAt(i);
                const CLyricElement* source = dialog.m_lyric->GetElementAt(i);
                // Stops at the first index missing on either side.
                if (target == nullptr || source == nullptr) break;
                target->SetDeltaRate(source->GetDeltaRate());
                for (int p = 0; p < target->GetPhonemeCharaCount(); ++p) {
                    target->SetConsonantAdvancement(p, source->GetConsonantAdvancement(p));
                }
            }
            // The dialog can set the edit mark but never clears it.
            if (dialog.m_lyric->GetPhonemeEditMark()) lyric->SetPhonemeEditMark(1);
            m_list->SetRowModified(row, true);
            // Also true when the lyric carried the mark before this dialog ran.
            if (lyric->GetPhonemeEditMark()) m_list->SetRowProtected(row, true);
        }
    }
    m_list->setFocus(Qt::OtherFocusReason);
}

void CPhonemeEditDlg::OnExitWithConversion()
{
    // Read by CommitChanges after the caller sees the dialog accepted.
    m_convert = true;
    accept();
}

void CPhonemeEditDlg::OnExitWithoutConversion()
{
    m_convert = false;
    accept();
}

void CPhonemeEditDlg::OnCancel()
{
    // m_convert is left as it is; the caller commits only after acceptance.
    reject();
}

bool CPhonemeEditDlg::OnKey(int key)
{
    QWidget* focus = focusWidget();
    const bool listFocused = m_list != nullptr && focus == m_list;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the list beeps instead of closing the dialog.
        if (listFocused) {
            BeepRefusal();
            return true;
        }
        // A focused button does its own work; "Cancel" cancels. Elsewhere Enter does nothing.
        for (QPushButton* button : m_buttons) {
            if (focus == button && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        // Enter is always taken, so the base dialog never acts on it.
        return true;
    case Qt::Key_Escape:
        // Escape in the list beeps; elsewhere it cancels.
        if (listFocused) {
            BeepRefusal();
        } else {
            OnCancel();
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Runs before the key moves anything. Returning false lets the base class handle the key;
        // the queued call in eventFilter catches the list's own moves.
        FollowFocusLanguage();
        return false;
    default:
        return false;
    }
}

void CPhonemeEditDlg::keyPressEvent(QKeyEvent* event)
{
    // Only keys OnKey did not take reach the base dialog.
    if (!OnKey(event->key())) CBitmapDialog::keyPressEvent(event);
}

bool CPhonemeEditDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Up and Down move the list's focus row; the dictionary follows its language afterwards.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Queued so it runs after the list has handled the key and moved its focus row; a
            // direct call would still read the old row.
            QMetaObject::invokeMethod(this, [this] { FollowFocusLanguage(); }, Qt::QueuedConnection);
        }
    }
    // The key is never consumed here, so the list still moves.
    return CBitmapDialog::eventFilter(watched, event);
}
