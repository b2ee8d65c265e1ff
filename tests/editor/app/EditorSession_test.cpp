// The editor in-process on the demo song, driven through its own windows as a new user drives
// it: the demo sings its lyrics' phonetic symbols; an imported song's verses get the singers of
// their languages and their symbols, and lyrics a singer cannot say are named (at the import and
// on the status line when typed); a double click on a vibrato or a note body, Track > Track
// Manager and Help > Contents each open what they name; every expression of the icon palette
// shows a picture of its own; the wave export offers the song's name.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <iterator>

#include "editor/app/AboutDlg.h"
#include "editor/app/BeatChangeDlg.h"
#include "editor/app/CrescendoParamDlg.h"
#include "editor/app/CustomizeWindowDlg.h"
#include "editor/app/DeleteBarsDlg.h"
#include "editor/app/DynamicsModeDlg.h"
#include "editor/app/DynamicsParamDlg.h"
#include "editor/app/GlobalTempoDlg.h"
#include "editor/app/HostTempoImportDlg.h"
#include "editor/app/HostTempoIntervalDlg.h"
#include "editor/app/IconBrowserDlg.h"
#include "editor/app/IconNameDlg.h"
#include "editor/app/IconPaletteDlg.h"
#include "editor/app/IconPropertyDlg.h"
#include "editor/app/ImportOptionsDlg.h"
#include "editor/app/InsertBarsDlg.h"
#include "editor/app/NormalizeNotesDlg.h"
#include "editor/app/NoteIconParamDlg.h"
#include "editor/app/PhonemeEditDlg.h"
#include "editor/app/PhonemeParamDlg.h"
#include "editor/app/PhonemePropertyDlg.h"
#include "editor/app/PreMeasureDlg.h"
#include "editor/app/PreferencesDlg.h"
#include "editor/app/RandomizeDlg.h"
#include "editor/app/ReWireSynthesisWaitDlg.h"
#include "editor/app/ScoreSequenceFiles.h"
#include "editor/app/SkinManager.h"
#include "editor/app/SplashDlg.h"
#include "editor/app/SynthesisProgressDlg.h"
#include "editor/app/TrackManagerDlg.h"
#include "editor/app/VibratoParamDlg.h"
#include "editor/app/VibratoSettingDlg.h"
#include "editor/score/BPEditDlg.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/model/EditTrack.h"
#include "editor/score/PianoRoll.h"
#include "platform/MachineRoot.h"
#include "seqlib/icons/ArdelDBIF.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/SampaTransformer.h"
#include "tests/editor/app/EditorDemoFixture.h"

namespace {

// What of a dialog shown at its own size the user cannot see whole: every visible control lies
// inside its parent (and so inside the dialog), and the text of labels, buttons, group titles and
// tabs fits the control that shows it.
std::vector<std::string> HiddenParts(QWidget& dialog)
{
    // Collects one message for each control or text that does not fit; an empty result means
    // everything visible in the dialog fits.
    std::vector<std::string> hidden;
    // Labels a control for messages by its class name and its text or title; controls of other
    // kinds get empty quotes.
    const auto name = [](QWidget* w) {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\"";
    };
    // Measures text as it is drawn: '&' is removed because Qt does not draw it as a character, and
    // multi-line text takes its widest line, so "Start\nEnd bar" measures "End bar". The text is a
    // copy, so the widget's own text is unchanged.
    const auto textWidth = [](QWidget* w, QString text) {
        text.remove(QLatin1Char('&'));
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
        return widest;
    };
    // Held in a std::function so the lambda can call itself for each child widget.
    std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        for (QObject* child : parent->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // Skips children that are not widgets (such as layouts), separate windows, and
            // controls not visible in the shown dialog; a tab widget's other pages are skipped
            // too, which is why ShownWhole visits each page.
            if (!w || w->isWindow() || !w->isVisibleTo(&dialog)) continue;
            // The geometry is in the parent's coordinates and rect() starts at 0,0. A child at x
            // 300 that is 120 wide, in a parent 400 wide, ends at 420 and is reported.
            const QRect inParent = w->geometry();
            if (!parent->rect().contains(inParent)) {
                // 160 characters hold the text and six numbers; snprintf cuts the message short
                // rather than write past the buffer.
                char where[160];
                std::snprintf(where, sizeof where, " at %d,%d %dx%d outside its parent's %dx%d", inParent.x(),
                              inParent.y(), inParent.width(), inParent.height(), parent->width(), parent->height());
                hidden.push_back(name(w) + where);
            }
            // Stays 0 for widgets that have no text rule below, so they can never be reported as
            // too narrow.
            int needed = 0;
            // Word-wrapped labels wrap instead of being cut, and rich text (marked as such or
            // starting with '<') is skipped because its markup is not its drawn width.
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty() &&
                                                     l->textFormat() != Qt::RichText && !l->text().startsWith('<')) {
                // The margin counts on both sides and a negative indent counts as none: text 60 px
                // wide with margin 2 and indent -1 needs 64.
                needed = textWidth(w, l->text()) + 2 * l->margin() + std::max(0, l->indent());
            } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                auto* b = qobject_cast<QAbstractButton*>(w);
                if (!b->text().isEmpty()) {
                    needed = textWidth(w, b->text()) + w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                             w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
                }
            } else if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
                // Push buttons and group titles get small fixed allowances over their text, 4 and
                // 8 pixels.
                needed = textWidth(w, b->text()) + 4;
            } else if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) {
                needed = textWidth(w, g->title()) + 8;
            } else if (auto* bar = qobject_cast<QTabBar*>(w); bar && bar->count() > 0) {
                for (int i = 0; i < bar->count(); ++i) {
                    if (!bar->rect().contains(bar->tabRect(i)) ||
                        bar->tabRect(i).width() < textWidth(w, bar->tabText(i))) {
                        hidden.push_back("tab \"" + bar->tabText(i).toStdString() + "\" cut off");
                    }
                }
            }
            // Strictly greater, so text exactly as wide as its control passes.
            if (needed > w->width()) {
                hidden.push_back(name(w) + " needs " + std::to_string(needed) + " pixels, has " + std::to_string(w->width()));
            }
            // What a scrolling view holds scrolls into sight.
            if (!qobject_cast<QAbstractScrollArea*>(w)) walk(w);
        }
    };
    // Starts at the dialog, so its direct children are checked against the dialog's own rectangle.
    walk(&dialog);
    return hidden;
}

// Shows the dialog at its own size (without running its job or event loop) and names what is
// hidden; every page of a tab widget in turn.
std::vector<std::string> ShownWhole(QDialog& dialog)
{
    // show, not exec: the layout sets the children's sizes and they become visible, but no modal
    // loop takes over the test.
    dialog.show();
    std::vector<std::string> hidden = HiddenParts(dialog);
    // findChildren searches at every depth, so nested tab widgets are included; each page is made
    // current in turn because HiddenParts skips hidden pages.
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            for (const std::string& h : HiddenParts(dialog)) hidden.push_back("page " + std::to_string(i) + ": " + h);
        }
    }
    // The dialog is hidden again, but the last page of each tab widget stays current.
    dialog.hide();
    return hidden;
}

// Adds helpers for driving the editor's windows and reading the sequence data behind them.
class EditorSession : public cxtest::EditorOnDemoSong {
protected:
    // Runs action; the modal dialog it opens is recorded and closed with Cancel. Null when none
    // opened.
    template <class Dialog>
    bool OpensModal(const std::function<void()>& action, QString* title = nullptr)
    {
        // A 20 ms timer polls for a modal window while action runs. The modal's exec runs its own
        // event loop, so the timer fires inside it, and reject lets exec return and action finish.
        // Any QDialog modal is closed, but only one of type Dialog counts; title holds the last
        // modal seen. Returns false when no such dialog opened.
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            // Once set, seen stays true even if a modal of another type appears afterwards.
            seen = seen || qobject_cast<Dialog*>(modal) != nullptr;
            if (title) *title = modal->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        });
        // Started before action because action blocks in the modal's exec until it is closed.
        poll.start();
        action();
        poll.stop();
        return seen;
    }

    // The symbols of every syllable of a track, in order.
    static std::vector<std::string> Symbols(CSequenceObject* track)
    {
        // Walks the note events of the track; each note's lyric object adds the phoneme string of
        // each element. A note with no lyric object adds nothing, and the walk ends at the first
        // result other than kEventNote.
        std::vector<std::string> out;
        CCsqEventAnote note;
        note.Attach(track);
        while (note.GetNext() == kEventNote) {
            const CLyricObject* lyric = track->LookupLyricObject(note.GetLyricHandle());
            for (int i = 0; lyric && i < lyric->GetElementCount(); ++i) {
                out.push_back(lyric->GetElementAt(i)->GetPhonemeString());
            }
        }
        return out;
    }
    // The symbols the converter makes of the track's lyrics now (the track is converted).
    static std::vector<std::string> Converted(CSequenceObject* track)
    {
        // Converts the track again and expects success with nothing left unconverted; comparing
        // this with Symbols read earlier shows the stored symbols equal a fresh conversion.
        CxSampaTransformer transformer;
        EXPECT_EQ(transformer.DoTransform(track, 0), 1);
        EXPECT_TRUE(transformer.GetUnconverted().empty());
        return Symbols(track);
    }
    // Reads the first event from the start of the track; -1 when it is not a singer or its icon is
    // not a CIconSinger.
    static int SingerLanguage(CSequenceObject* track)
    {
        CCsqEventSinger view;
        view.Attach(track);
        view.SeekToBegin();
        if (view.GetNext() != kEventSinger) return -1;
        const auto* singer = dynamic_cast<const CIconSinger*>(track->LookupIconObject(view.GetIconHandle()));
        return singer ? singer->GetLanguageCode() : -1;
    }
    // Brings the item into view and gives its part's centre in the score window.
    static QPoint PartCentre(CScoreWnd& score, uint16_t part, int element, CEditNoteItem* note)
    {
        // Scrolls the note into view first because the target rectangle is read from the current
        // view; processEvents handles the scroll's pending events before it is read.
        CPianoRoll& roll = score.GetPianoRoll();
        const QPoint at = roll.GetScrollPositionFor(note);
        score.ScrollTo(at.x(), at.y());
        QApplication::processEvents();
        return roll.TargetRect(part, element, note).center();
    }
    // Scans the track's notes in order; null when none matches.
    static CEditNoteItem* FirstNote(CEditTrack& track, const std::function<bool(CEditNoteItem*)>& wanted)
    {
        for (POSITION pos = track.GetFirstNotePosition(); pos;) {
            CEditNoteItem* note = track.GetNextNote(pos);
            if (wanted(note)) return note;
        }
        return nullptr;
    }
};

// The demo's stored symbols must equal a fresh conversion and be mostly real words rather than the
// default vowel.
TEST_F(EditorSession, TheDemoSingsThePhoneticSymbolsOfItsLyrics)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    CSequence* song = score->GetSequence();
    // The demo has two tracks; the loop counter doubles as the language code passed to
    // GetDefaultPhoneme.
    ASSERT_EQ(song->GetObjectCount(), 2);
    int language = 0;
    for (TrackPosition at = song->GetHeadObjectPosition(); at; ++language) {
        CSequenceObject* track = song->GetNextObject(at);
        SCOPED_TRACE(language);
        const std::vector<std::string> opened = Symbols(track);
        // More than 20 syllables, so the comparison cannot pass on an almost empty track.
        ASSERT_GT(opened.size(), 20u);
        EXPECT_EQ(opened, Converted(track));
        // Not the default vowel on every syllable: the words themselves.
        const std::string fallback = CLyricObject::GetDefaultPhoneme(language);
        // Integer arithmetic: with 40 symbols the bound is 30, so at least 31 must differ from the
        // default phoneme.
        EXPECT_GT(std::count_if(opened.begin(), opened.end(), [&](const std::string& s) { return s != fallback; }),
                  static_cast<long>(opened.size() * 3 / 4));
    }
}

// Imports a second song through the real Import Options dialog, then again with a singer that
// cannot sing one verse.
TEST_F(EditorSession, ImportedVersesGetTheSingersOfTheirLanguagesAndTheirLyricsSymbols)
{
    // The file dialog of the import is answered with the example song, so no window asks.
    m_env.openFileDialog = [] { return std::string(CX_EXAMPLES_DIR "/twinkle.mid"); };
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    // The Import Options dialog itself, as the user sees it: the singers of its rows.
    std::vector<QString> singers;
    // The real dialog is used; the zero-delay timer fires once its event loop runs inside
    // RunImportOptions, reads column 4 of every row, then presses OK.
    m_app->GetSequenceFiles()->m_importOptionsDialog = [&](CImportOptions& options) {
        CImportOptionsDlg dialog(m_app->GetMainFrame(), &m_app->Database());
        QTimer::singleShot(0, &dialog, [&] {
            QTreeWidget* list = dialog.List();
            for (int row = 0; row < list->topLevelItemCount(); ++row) singers.push_back(list->topLevelItem(row)->text(4));
            dialog.OnOK();
        });
        return dialog.RunImportOptions(options);
    };
    // Imported tracks go right after the current track: with current 0, they land at indices 1 and
    // 2 and the count rises by two.
    const int before = score->GetSequence()->GetObjectCount();
    const int current = score->GetCurrentTrackIndex();
    ASSERT_TRUE(m_app->OnFileImport()) << LastBox();
    // Three rows; only rows 1 and 2, the two verses, are checked.
    ASSERT_EQ(singers.size(), 3u);
    EXPECT_EQ(singers[1], "Cantorix Japanese");
    EXPECT_EQ(singers[2], "Cantorix English");
    CSequence* song = score->GetSequence();
    ASSERT_EQ(song->GetObjectCount(), before + 2);
    std::vector<CSequenceObject*> tracks;
    for (TrackPosition at = song->GetHeadObjectPosition(); at;) tracks.push_back(song->GetNextObject(at));
    for (int i = 0; i < 2; ++i) {
        CSequenceObject* track = tracks[static_cast<size_t>(current + 1 + i)];
        SCOPED_TRACE(i);
        // i is also the expected language: the first imported track matches the Japanese row and
        // the second the English row.
        EXPECT_EQ(track->GetInitialLanguage(), i);
        EXPECT_EQ(SingerLanguage(track), i);
        const std::vector<std::string> imported = Symbols(track);
        ASSERT_GT(imported.size(), 20u);
        EXPECT_EQ(imported, Converted(track));
    }
    // The first import gave every verse a fitting singer, so no message about unsayable lyrics may
    // have appeared.
    for (const std::string& box : Boxes()) EXPECT_EQ(box.find("Some lyrics"), std::string::npos) << box;

    // Given the Japanese singer, the English verse is named as a verse that singer cannot say.
    m_app->GetSequenceFiles()->m_importOptionsDialog = [](CImportOptions& options) {
        // Puts row 2, shown with the English singer, on another singer instead.
        options.SetRowSinger(2, 0, 0);
        // Answers IDOK only when OnOK accepts the options.
        return options.OnOK() ? cx::IDOK : cx::IDCANCEL;
    };
    ASSERT_TRUE(m_app->OnFileImport());
    const std::string said = LastBox();
    // rfind with position 0 only matches at the start, so this tests that the message begins with
    // the text.
    EXPECT_EQ(said.rfind("Some lyrics cannot be sung as written and sing the default vowel:\n\nMTrk 3 (Japanese singer): ",
                         0),
              0u)
        << said;
    // A word of the English verse must be named in the message.
    EXPECT_NE(said.find("light"), std::string::npos) << said;
}

// Types lyrics into the first note of track 0 through the in-place entry box and reads the status
// line after each.
TEST_F(EditorSession, ALyricTheSingerCannotSayIsToldOnTheStatusLine)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    CPianoRoll& roll = score->GetPianoRoll();
    CEditNoteItem* note = FirstNote(*roll.GetTrackAt(0), [](CEditNoteItem*) { return true; });
    ASSERT_NE(note, nullptr);
    QStatusBar* status = m_app->GetMainFrame()->statusBar();
    struct Case {
        const char* typed;
        bool told;
    };
    // An English word is reported on the Japanese track; a Japanese syllable is not, and leaves
    // the status line empty even after the earlier message.
    for (const Case& c : {Case{"sky", true}, Case{"そ", false}}) {
        SCOPED_TRACE(c.typed);
        // A double click on the lyric part of the note opens the entry box.
        QTest::mouseDClick(score, Qt::LeftButton, Qt::NoModifier, PartCentre(*score, CPianoRoll::kPartLyric, 0, note));
        CInPlaceEdit* box = roll.GetEntryBox();
        ASSERT_NE(box, nullptr);
        box->selectAll();
        // A key event carrying the whole text types it in one go, including characters no single
        // key gives.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString::fromUtf8(c.typed), Qt::NoModifier);
        // Return commits the entry, which sets the status message read below.
        QTest::keyClick(box, Qt::Key_Return);
        const std::string shown = status->currentMessage().toStdString();
        if (c.told) {
            EXPECT_EQ(shown.rfind("\"sky\" is not Japanese: the Japanese singer sings \"a\" for it.", 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown, "");
        }
    }
}

// A vibrato is double-clicked, then the lower part of a note; each must open its own dialog.
TEST_F(EditorSession, DoubleClicksOnAVibratoAndANoteBodyOpenTheirDialogs)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    // Automatic vibrato is applied first so some note carries a vibrato icon to click.
    score->ApplyAutoVibrato(0, -1);
    CEditTrack& track = *score->GetPianoRoll().GetTrackAt(0);
    CEditNoteItem* vibrato = FirstNote(track, [](CEditNoteItem* n) { return n->GetVibratoIcon() != nullptr; });
    ASSERT_NE(vibrato, nullptr) << "the demo's long notes take the automatic vibrato";
    QString title;
    EXPECT_TRUE(OpensModal<CVibratoParamDlg>(
        [&] {
            QTest::mouseDClick(score, Qt::LeftButton, Qt::NoModifier,
                               PartCentre(*score, CPianoRoll::kPartVibrato, -1, vibrato));
        },
        &title))
        << title.toStdString();

    // The first note, vibrato or not, is reused for the body click.
    CEditNoteItem* note = FirstNote(track, [](CEditNoteItem*) { return true; });
    // The body below the lyric band: the note rectangle's lower part.
    const QPoint at = PartCentre(*score, CPianoRoll::kPartNote, -1, note);
    // The click keeps the note part's x but moves to just above the bottom edge of the note's
    // rectangle, below the lyric band.
    const QRect body = score->GetPianoRoll().ItemRect(note);
    EXPECT_TRUE(OpensModal<CPhonemeEditDlg>(
        [&] { QTest::mouseDClick(score, Qt::LeftButton, Qt::NoModifier, QPoint(at.x(), body.bottom() - 1)); }, &title))
        << title.toStdString();
}

TEST_F(EditorSession, TrackManagerAndHelpContentsOpenWhatTheirMenusName)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    CMainFrame* frame = m_app->GetMainFrame();
    QAction* manager = frame->Action(CScoreWnd::kCmdTrackManager);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->text(), "Track Manager(&T)...");
    // Menu state is refreshed so the action's enabled flag reflects the loaded song.
    frame->UpdateMenus();
    ASSERT_TRUE(manager->isEnabled());
    EXPECT_TRUE(OpensModal<CTrackManagerDlg>([&] { manager->trigger(); }));

    // Help > Contents opens the installed help, whose contents lead to the README as a page.
    std::vector<std::filesystem::path> opened;
    // Replaces opening a browser: the requested page is only recorded.
    frame->m_openHelpPage = [&](const std::filesystem::path& page) {
        opened.push_back(page);
        return true;
    };
    QAction* contents = frame->Action(CMainFrame::kCmdHelpContents);
    ASSERT_NE(contents, nullptr);
    contents->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], cx::ProgramFolder() / "help" / "index.html");
    // The installed page itself is read to check it links to the README.
    std::ifstream index(opened[0]);
    const std::string page{std::istreambuf_iterator<char>(index), std::istreambuf_iterator<char>()};
    EXPECT_NE(page.find("href=\"readme.html\""), std::string::npos);
    std::ifstream readme(cx::ProgramFolder() / "help" / "readme.html");
    const std::string guide{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    EXPECT_NE(guide.find("<title>CANTORIX</title>"), std::string::npos) << guide.substr(0, 400);
}

// Starts the wave export and records what the save dialog would be given.
TEST_F(EditorSession, TheWaveExportOffersTheSongsNameInItsFolder)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    std::vector<SaveFileDialogFields> asked;
    // Records the fields and answers with an empty name.
    m_app->GetSequenceFiles()->m_saveFileDialog = [&](const SaveFileDialogFields& fields) {
        asked.push_back(fields);
        return std::string();
    };
    score->OnCommand(CScoreWnd::kCmdExportWave);
    ASSERT_EQ(asked.size(), 1u) << LastBox();
    // The song's own name with a .wav ending, in the song's folder.
    const std::string expected = CX_EXAMPLES_DIR "/twinkle-sequence.wav";
    EXPECT_EQ(asked[0].proposedName, expected);
    // The file dialog made of those fields shows that name in that folder.
    std::unique_ptr<QFileDialog> dialog = CScoreSequenceFiles::CreateSaveDialog(m_app->GetMainFrame(), asked[0]);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), CX_EXAMPLES_DIR);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(dialog->selectedFiles().front().toStdString(), expected);
}

// The singer's expressions in the icon palette: several attacks and vibratos, each with a
// picture of its own, none the plain button a preset without a picture gets.
TEST_F(EditorSession, EachExpressionInThePaletteHasAPictureOfItsOwn)
{
    // Compares every attack and vibrato picture with the plain button and with each other.
    ASSERT_NE(Start(), nullptr);
    CIconPaletteDlg* palette = m_app->GetMainFrame()->GetIconPalette();
    ASSERT_NE(palette, nullptr);
    // The plain button, compared with each expression's picture.
    const std::unique_ptr<QImage> plain = CArdelDBIF::LoadBuiltInBitmap(1000);
    std::map<int, int> counts;
    std::vector<std::pair<uint32_t, QImage>> pictures;
    for (int row = 0; row < palette->RowCount(); ++row) {
        const IconPaletteGroup& group = palette->Row(row);
        // Only rows whose status lies from kIconNoteAttack to kIconVibrato, both included, are
        // checked.
        if (group.status < kIconNoteAttack || group.status > kIconVibrato) continue;
        for (int column = 0; column < group.ids->GetSize(); ++column) {
            const uint32_t id = group.ids->GetAt(column);
            const QImage* picture = m_app->Database().GetButtonBitmap(id);
            ASSERT_NE(picture, nullptr) << std::hex << id;
            EXPECT_NE(*picture, *plain) << std::hex << id << " has no picture of its own";
            // Each picture is compared with all before it, so n pictures take n(n-1)/2
            // comparisons.
            for (const auto& [other, seen] : pictures) EXPECT_NE(*picture, seen) << std::hex << id << " looks like " << other;
            pictures.emplace_back(id, *picture);
            ++counts[int(group.status)];
        }
    }
    // Only attacks and vibratos are required to reach four, though other statuses in the range are
    // counted too.
    EXPECT_GE(counts[kIconNoteAttack], 4);
    EXPECT_GE(counts[kIconVibrato], 4);
}

// Builds each dialog and preference sheet with enough data to fill it, shows it at its own size,
// and collects what is hidden.
TEST_F(EditorSession, EveryDialogOfTheEditorShowsItsControlsWholeAtItsOwnSize)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    CMainFrame* frame = m_app->GetMainFrame();
    CArdelDBManager& db = m_app->Database();
    CEditTrack& track = *score->GetPianoRoll().GetTrackAt(0);
    CEditNoteItem* note = FirstNote(track, [](CEditNoteItem*) { return true; });
    ASSERT_NE(note, nullptr);
    CMasterTrack* master = score->GetSequence()->GetMasterTrack();
    CGridManager& grid = score->GetRuler().GetGridManager();
    // Creates an icon object from the database for a dialog to show; the unique_ptr owns it.
    const auto icon = [&](int status, int articulation) {
        return std::unique_ptr<CIconObject>(db.CreateIconObject(CArdelDBManager::MakeIconID(status, articulation, 1)));
    };
    std::map<std::string, std::vector<std::string>> hidden;
    // Results are filed by name, so a repeated name would overwrite an earlier entry.
    const auto check = [&](const char* what, QDialog& dialog) { hidden[what] = ShownWhole(dialog); };

    { CAboutDlg d(frame); check("About", d); }
    { CSplashDlg d(frame); check("Splash", d); }
    { CBeatChangeDlg d(frame); d.m_preMeasures = 4; d.m_startMeasure = d.m_endMeasure = 4; check("Beat Change", d); }
    { CGlobalTempoDlg d(frame); d.m_gridManager = &grid; d.m_preMeasures = 4; d.m_clock = 4 * 1920; check("Global Tempo", d); }
    { CInsertBarsDlg d(frame); d.m_highest = 10; check("Insert Bars", d); }
    { CDeleteBarsDlg d(frame); d.m_highestEnd = 10; check("Delete Bars", d); }
    { CPreMeasureDlg d(frame); d.m_preMeasures = 4; check("Pre-Measure", d); }
    { CDynamicsModeDlg d(frame); check("Dynamics Mode", d); }
    { CNormalizeNotesDlg d(frame); check("Normalize Notes", d); }
    { CHostTempoIntervalDlg d(frame); check("Import ReWire Host Tempo", d); }
    { CImportHostTempoDlg d(frame); check("Host tempo import", d); }
    { CSynthesisProgressDlg d(frame); check("Synthesis progress", d); }
    { CSynthesisWaitDlg d(frame); check("ReWire sending", d); }
    { CIconNameDlg d(frame); check("Icon Name", d); }
    { CIconPropertyDlg d(frame); check("Icon Property", d); }
    { CIconBrowserDlg d(frame, &db); d.SetIcon(4, 4, 1); check("Icon Browser", d); }
    { CNoteIconParamDlg d(frame, &db); d.SetIcon(icon(1, 1)); check("Note Icon", d); }
    { CVibratoParamDlg d(frame, &db); d.SetIcon(icon(4, 4)); d.m_noteLength = 960; check("Vibrato", d); }
    { CDynamicsParamDlg d(frame, &db); d.SetIcon(icon(5, 1)); check("Dynamics", d); }
    { CCrescendoParamDlg d(frame, &db); d.SetIcon(icon(5, 2)); d.m_maxLength = 1920; check("Crescendo", d); }
    {
        CVibratoSettingDlg d(frame);
        // Gives the dialog the vibrato types of the database to list.
        d.m_types = ListVibratoTypes(db);
        check("Vibrato Setting", d);
    }
    { CCustomizeWindowDlg d(&theSkinManager, frame); check("Customize Window", d); }
    {
        // The randomize parameters go through the same helper calls, in this order, before the
        // dialog receives them.
        CRandomizeDlg d(frame);
        tagRandomizeParam param;
        CRandomizeDlg::InitParams(param);
        CRandomizeDlg::ResetRegion(param);
        CRandomizeDlg::SetRegionLimits(param, {10, 0, 0});
        d.SetParams(param);
        d.SetGridManager(&grid, 4);
        check("Randomize", d);
    }
    {
        // One record per piano roll track, named "Track 1", "Track 2" and so on; snprintf keeps
        // each name within its array.
        CTrackManagerDlg d(frame);
        for (int i = 0; i < score->GetPianoRoll().GetTrackCount(); ++i) {
            TrackManagerRecord r;
            r.playMode = 1;
            std::snprintf(r.name, sizeof r.name, "Track %d", i + 1);
            d.m_records.push_back(r);
        }
        check("Track Manager", d);
    }
    {
        CPhonemeEditDlg d(frame);
        d.m_track = &track;
        d.m_master = master;
        d.m_preMeasures = 4;
        check("Phoneme Edit", d);
    }
    // The first note's lyric supplies the text, symbols and phoneme table of the phoneme dialogs.
    const CLyricObject* lyric = track.GetSequenceObject()->LookupLyricObject(note->GetLyricHandle());
    ASSERT_NE(lyric, nullptr);
    std::vector<tagPhonemeRecord> table = MakePhonemeTable(*lyric->GetElementAt(0));
    {
        CPhonemePropertyDlg d(frame);
        d.m_table = &table;
        d.m_lyric = QString::fromStdString(lyric->GetElementAt(0)->GetLyricString());
        d.m_phonemes = QString::fromStdString(lyric->GetElementAt(0)->GetPhonemeString());
        check("Phoneme Property", d);
    }
    {
        CPhonemeParamDlg d(frame);
        // A copy of the lyric with one more element, "a".
        d.m_lyric = std::make_unique<CLyricObject>(lyric);
        d.m_lyric->AddNewElement()->SetLyricString("a");
        d.m_languages = {0, 0};
        d.m_noteLength = 480;
        check("Phoneme Parameter Setup", d);
    }
    {
        CBPEditDlg d(frame);
        d.m_title = "Pitch Bend";
        // The curve editor is initialised explicitly before it is shown.
        d.InitDialog();
        check("Curve editor", d);
    }
    {
        // Reads the whole example song as bytes and parses it for the import options.
        std::ifstream in(CX_EXAMPLES_DIR "/twinkle.mid", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        CMidiFileImage image;
        ASSERT_EQ(image.Parse(bytes.data(), bytes.size()), 0);
        // The two modes are combined with bitwise or.
        CImportOptions options(CImportOptions::kModeImport | CImportOptions::kModeOffset, image, 14, db);
        ASSERT_TRUE(options.Init());
        CImportOptionsDlg d(frame, &db);
        d.Attach(options);
        check("Import Options", d);
    }
    // The preference sheets as their commands build them: every page, and the two the wave
    // export asks on.
    struct Sheets {
        std::map<std::string, std::vector<std::string>>* hidden;
        std::string name;
    } sheets{&hidden, {}};
    m_app->GetPreferences().SetRunHook(
        [](CPreferenceSheet& sheet, void* context) {
            auto* s = static_cast<Sheets*>(context);
            (*s->hidden)[s->name] = ShownWhole(sheet);
            return false;
        },
        &sheets);
    // The name is set before each command so the hook files the sheets that command shows under
    // it.
    sheets.name = "Audio";
    m_app->ShowAudioPreferences(-1, 4);
    sheets.name = "Audio before a wave export";
    m_app->ShowAudioPreferences(1 | 4, 4);
    sheets.name = "CANTORIX MIDI";
    m_app->ShowMidiPreferences(-1, 1);
    // 29 dialogs and three sheet names; a check that does not run, or a repeated name, changes the
    // count.
    EXPECT_EQ(hidden.size(), 32u);

    // Each dialog is reported separately, listing its hidden parts one per line.
    for (const auto& [what, parts] : hidden) {
        std::string all;
        for (const std::string& p : parts) all += p + "\n  ";
        EXPECT_TRUE(parts.empty()) << what << ":\n  " << all;
    }
}

}  // namespace
