// The score window's dialogs as the editor runs them: the fields go in, the dialog runs modally,
// and on OK the results come back; an icon is changed only when the dialog changed it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "editor/app/GlobalTempoDlg.h"
#include "editor/app/NoteIconParamDlg.h"
#include "editor/app/ScoreDialogs.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/ResultCodes.h"
#include "seqlib/icons/DBFixture.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconVibrato.h"
#include "voicedb/TestApplication.h"

namespace {

// Fixture for the dialog tests. The application runs once for the whole suite, and each test gets
// its own manager from the icon database fixture; the tests build their dialogs and icons through
// it.
class ScoreDialogsTest : public icontest::DBFixture {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }
    void SetUp() override
    {
        DBFixture::SetUp();
        manager = Open();
    }
    // What the user does in the next modal dialog.
    static void Answer(std::function<void(QDialog*)> act)
    {
        // The action is queued with a zero timeout, so it runs from the event loop of the modal
        // dialog that the caller opens next. Run at once, it would find no dialog. Answer must
        // therefore be called just before the dialog is shown.
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // An ASSERT inside the lambda ends only the lambda: with no modal dialog the action is
            // skipped and the failure is recorded.
            ASSERT_NE(dlg, nullptr);
            act(dlg);
        });
    }
    // Presses the dialog's OK button as a user would, so the dialog's own accept path runs. It
    // takes every dialog it is given to be a CModalDialog.
    static void Ok(QDialog* dlg) { static_cast<CModalDialog*>(dlg)->OkButton()->click(); }
    std::unique_ptr<CArdelDBManager> manager;
};

TEST_F(ScoreDialogsTest, AnIconChangesOnlyWhenTheDialogChangedIt)
{
    std::unique_ptr<CIconObject> icon(manager->CreateIconObject(kIconNoteAttack, 1, 1));
    auto* attack = dynamic_cast<CIconNoteAttack*>(icon.get());
    ASSERT_NE(attack, nullptr);
    // The icon's duration before any dialog runs. The cancel case and the unchanged-OK case expect
    // it to be kept.
    const int duration = attack->GetDuration();
    CScoreDialogs dialogs(manager.get());

    // Each case gives the user's action, then NoteIconParam's expected return, the fields'
    // modified flag and the icon's duration afterwards. All cases share one icon, so the
    // typed-duration case has to run last; the first two cases then still see the starting
    // duration.
    struct Case {
        const char* what;
        std::function<void(QDialog*)> act;
        int result, modified, duration;
    } cases[] = {
        {"cancel", [](QDialog* d) { d->reject(); }, cx::IDCANCEL, 0, duration},
        {"OK unchanged", &Ok, cx::IDOK, 0, duration},
        {"a typed duration",
         [](QDialog* d) {
             // Selecting all and then typing replaces the spin box's text with "40" as keystrokes.
             // OK must then carry 40 into the icon and set modified to 1.
             QLineEdit* edit = static_cast<CNoteIconParamDlg*>(d)->DurationSpin()->Buddy();
             edit->selectAll();
             QTest::keyClicks(edit, "40");
             Ok(d);
         },
         cx::IDOK, 1, 40},
    };
    for (const Case& c : cases) {
        // Fresh fields for each case, so a modified flag set in one case cannot leak into the
        // next.
        NoteIconParamFields fields;
        fields.icon = icon.get();
        fields.noteLength = NoteLengthParts::Of(1920);
        Answer(c.act);
        EXPECT_EQ(dialogs.NoteIconParam(nullptr, fields), c.result) << c.what;
        EXPECT_EQ(fields.modified, c.modified) << c.what;
        EXPECT_EQ(attack->GetDuration(), c.duration) << c.what;
    }
    // Fields with no icon make NoteIconParam return IDCANCEL with no dialog shown, so no Answer is
    // queued for this call.
    NoteIconParamFields none;
    EXPECT_EQ(dialogs.NoteIconParam(nullptr, none), cx::IDCANCEL) << "no icon, no dialog";
}

TEST_F(ScoreDialogsTest, TempoAndVibratoFieldsGoThroughUnchangedOnOk)
{
    CScoreDialogs dialogs(manager.get());
    GlobalTempoFields tempo;
    tempo.tempo = 400000;
    tempo.bpm = 150.0f;
    Answer([](QDialog* d) {
        // The dialog shows the bpm field, formatted with two decimals, not the tempo value.
        EXPECT_EQ(static_cast<CGlobalTempoDlg*>(d)->TempoEdit()->text(), "150.00");
        Ok(d);
    });
    ASSERT_EQ(dialogs.GlobalTempo(nullptr, tempo), cx::IDOK);
    // OK with nothing edited hands the tempo back as it went in and leaves modified at 0.
    EXPECT_EQ(tempo.tempo, 400000u);
    EXPECT_EQ(tempo.modified, 0);

    // The vibrato icon is built directly rather than through the manager; the dialog only needs it
    // as the fields' icon.
    auto vibrato = std::make_unique<CIconVibrato>(kIconVibrato, 4, 1);
    VibratoParamFields fields;
    fields.icon = vibrato.get();
    fields.noteLength = 1920;
    fields.delay = 480;
    Answer(&Ok);
    ASSERT_EQ(dialogs.VibratoParam(nullptr, fields), cx::IDOK);
    EXPECT_EQ(fields.delay, 480u);
    EXPECT_EQ(fields.modified, 0);
}

}  // namespace
