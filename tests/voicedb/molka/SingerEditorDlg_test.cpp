// The singer editor dialog driven headless against the real manager library: the edit lock and
// its ages, the change stamp, OK and Cancel with their results, the changed-cell block, Add,
// Copy, Inactivate and Reset with their messages, and the in-place editors.
#include "voicedb/molka/SingerEditorDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <fstream>
#include <memory>
#include <optional>

#include "MolkaFixture.h"
#include "platform/Clock.h"
#include "voicedb/molka/AddNewVoiceDlg.h"
#include "voicedb/molka/CopyVoiceDlg.h"

#include "support/PeerProcess.h"

namespace {

using cxtest::MolkaFixture;

// Indices into ParameterSpin, in the order of the names in ParameterName.
constexpr int kHarmonics = 0;
constexpr int kNoise = 1;

// Dialogs are made and driven by direct calls to their handlers, without exec, against voices
// installed through the manager; the lock helpers read and write the manager's "under edit" value.
class SingerEditorTest : public MolkaFixture {
protected:
    // Three voices: "Alto" at (0, 0), "Bass" at (0, 1), "Tenor" (English) at (1, 0).
    // Every voice carries all 17 parameters (Harmonics 10, Noise 20, the others 30 + index).
    void InstallThree()
    {
        // Harmonics, index 0, is never written here, so it keeps 10; the loop adds index 2 and up,
        // e.g. "Brightness" = "32" for i = 2.
        std::string all = "\"Noise\" = \"20\"\r\n";
        for (int i = 2; i < CSingerEditorDlg::kParameterCount; ++i) {
            all += std::string("\"") + ParameterName(i) + "\" = \"" + std::to_string(30 + i) + "\"\r\n";
        }
        // Only Alto carries "singing style", a parameter the dialog does not show; the OK test
        // checks that it survives a save.
        InstallVoice("alto", 0, "Alto", all + "\"singing style\" = \"2\"\r\n");
        InstallVoice("bass", 0, "Bass", all);
        InstallVoice("tenor", 1, "Tenor", all);
        // Each voice takes the first empty cell of its bank: Alto (0, 0), Bass (0, 1) after it,
        // Tenor alone in bank 1 at (1, 0).
        ASSERT_EQ(NameOf(0, 0), "Alto");
        ASSERT_EQ(NameOf(0, 1), "Bass");
        ASSERT_EQ(NameOf(1, 0), "Tenor");
    }

    static const char* ParameterName(int index)
    {
        // Seventeen names, so the index must be below 17; kNames[0] and kNames[1] match kHarmonics
        // and kNoise.
        static const char* const kNames[] = {
            "Harmonics", "Noise", "Brightness", "Clearness", "Gender Factor", "Resonance1 Frequency",
            "Resonance1 Band Width", "Resonance1 Amplitude", "Resonance2 Frequency", "Resonance2 Band Width",
            "Resonance2 Amplitude", "Resonance3 Frequency", "Resonance3 Band Width", "Resonance3 Amplitude",
            "Resonance4 Frequency", "Resonance4 Band Width", "Resonance4 Amplitude"};
        return kNames[index];
    }

    std::unique_ptr<CSingerEditorDlg> Open(int bank, int program)
    {
        // OnInitDialog is called directly instead of showing the dialog; by the time Open returns
        // the lock has been tried and the list filled.
        auto dlg = std::make_unique<CSingerEditorDlg>(Module(), bank, program);
        dlg->OnInitDialog();
        return dlg;
    }

    static void SetParameter(CSingerEditorDlg& dlg, int index, int value) { dlg.ParameterSpin(index)->setValue(value); }

    // How many of the editing controls (the four buttons and a parameter) are enabled.
    static int EditControlsEnabled(CSingerEditorDlg& dlg)
    {
        // Five controls are counted, so 5 means all enabled and 0 all disabled; a mix matches
        // neither helper.
        int enabled = dlg.ParameterSpin(kHarmonics)->isEnabled() ? 1 : 0;
        for (int id : {CSingerEditorDlg::IDC_ADD_NEW_VOICE, CSingerEditorDlg::IDC_COPY_VOICE,
                       CSingerEditorDlg::IDC_INACTIVATE_VOICE, CSingerEditorDlg::IDC_RESET}) {
            if (dlg.Button(id)->isEnabled()) ++enabled;
        }
        return enabled;
    }
    static bool EditingEnabled(CSingerEditorDlg& dlg) { return EditControlsEnabled(dlg) == 5; }
    static bool EditingDisabled(CSingerEditorDlg& dlg) { return EditControlsEnabled(dlg) == 0; }

    static QString Text(CSingerEditorDlg& dlg, int row, int column)
    {
        QTreeWidgetItem* item = dlg.List()->topLevelItem(row);
        // A row that does not exist reads as an empty string.
        return item != nullptr ? item->text(column) : QString();
    }

    static void WriteLock(uint32_t value) { WriteStamp(kUnderEditValue, value); }
    static std::optional<uint32_t> Lock()
    {
        uint32_t value = 0;
        // No "under edit" value at all gives nullopt, not 0.
        return ReadDword(kUnderEditValue, &value) ? std::optional<uint32_t>(value) : std::nullopt;
    }

    // Answers the Add New Voice dialog: the voice of that name into (bank, program).
    static std::function<int(CAddNewVoiceDlg&)> ChooseVoice(const std::string& name, int bank, int program)
    {
        // Runs the Add New Voice dialog's handlers in the order a user would: fill, pick the voice
        // by its shown name, set the cell, press OK; a name not listed gives index -1.
        return [=](CAddNewVoiceDlg& add) {
            add.OnInitDialog();
            const int index = add.VoiceList()->findText(QString::fromStdString(name));
            add.VoiceList()->setCurrentIndex(index);
            add.OnSelectVoice(index);
            add.BankEdit()->setValue(bank);
            add.ProgramEdit()->setValue(program);
            return add.OnOK() ? QDialog::Accepted : QDialog::Rejected;
        };
    }

    // Answers the Copy Voice dialog: the copy goes to program in its bank, with that name.
    static std::function<int(CCopyVoiceDlg&)> CopyTo(int program, const QString& name)
    {
        // The copy's program and name are set; the bank is left alone, since the copy dialog keeps
        // a copy in its source bank.
        return [=](CCopyVoiceDlg& copy) {
            copy.OnInitDialog();
            copy.Control(CCopyVoiceDlg::IDC_DEST_PROGRAM)->setValue(program);
            copy.NameEdit()->setText(name);
            return copy.OnOK() ? QDialog::Accepted : QDialog::Rejected;
        };
    }
};

TEST_F(SingerEditorTest, LockAgeDecidesWhetherTheDialogEdits)
{
    InstallThree();
    // now is read from the manual clock, which starts at the real time and moves only when
    // advanced; a taken lock is stamped with exactly this now.
    cx::ManualClock clock(0, cx::UnixTimeNow());
    auto installed = clock.Install();
    const uint32_t now = static_cast<uint32_t>(clock.UnixTime());
    // A stamp 239 s old is refused and one 240 s old is free; a stamp 30 s ahead is honoured but
    // one 120 s ahead counts as free.
    const struct {
        const char* what;
        std::optional<int64_t> offset;  // of another holder's "under edit", seconds from now
        bool taken;
    } cases[] = {
        {"no lock", std::nullopt, true},
        {"3 minutes 59 seconds old", -239, false},
        {"4 minutes old", -240, true},
        {"just renewed", 0, false},
        {"30 seconds ahead", 30, false},
        {"2 minutes ahead", 120, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no lock, then writes another holder's stamp if the case has one.
        RegDeleteValueName(kDBManagerKey, kUnderEditValue);
        // Unsigned addition wraps, so now + (-239) is the stamp 239 s before now.
        if (c.offset) WriteLock(static_cast<uint32_t>(now + *c.offset));
        {
            auto dlg = Open(0, 0);
            EXPECT_EQ(dlg->IsLockHeld(), c.taken);
            if (c.taken) {
                EXPECT_EQ(Lock(), now);
                EXPECT_TRUE(EditingEnabled(*dlg));
            } else {
                EXPECT_EQ(Lock(), static_cast<uint32_t>(now + *c.offset)) << "a refused lock is left alone";
                EXPECT_TRUE(EditingDisabled(*dlg));
                // Nor does a click start an in-place edit.
                dlg->OnClickVoiceList(0, 3);
                EXPECT_FALSE(dlg->IsEditing());
            }
            EXPECT_EQ(dlg->List()->topLevelItemCount(), 3) << "read-only or not, the list is filled";
        }
        // A refused dialog is not checked here, since it left the other holder's stamp as it was.
        if (c.taken) {
            EXPECT_EQ(Lock(), std::nullopt) << "the dialog's end releases its lock";
        }
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SingerEditorTest, LockIsRenewedEverySecondAndTakenOnceFree)
{
    InstallThree();
    cx::ManualClock clock(0, cx::UnixTimeNow());
    auto installed = clock.Install();
    const uint32_t start = static_cast<uint32_t>(clock.UnixTime());
    WriteLock(start - 200);  // another holder, 200 s ago
    auto dlg = Open(0, 0);
    EXPECT_FALSE(dlg->IsLockHeld());
    // The manual clock advances in milliseconds: 39'000 makes the stamp 239 s old, still refused;
    // one more second makes it 240 s, and the tick takes the lock, stamping start + 40.
    clock.Advance(39'000);
    dlg->OnLockTick(true);
    EXPECT_FALSE(dlg->IsLockHeld()) << "239 s old";
    clock.Advance(1'000);
    dlg->OnLockTick(true);
    ASSERT_TRUE(dlg->IsLockHeld()) << "240 s old";
    EXPECT_TRUE(EditingEnabled(*dlg)) << "taken by a tick: the list and the controls are refreshed";
    EXPECT_EQ(Lock(), start + 40);
    clock.Advance(1'000);
    // Each tick by the holder writes the clock's time again: start + 41 after one more second.
    dlg->OnLockTick(true);
    EXPECT_EQ(Lock(), start + 41);

    // The dialog's own timer renews it while the dialog is open.
    dlg->show();
    clock.Advance(5'000);
    for (int waited = 0; waited < 5'000 && Lock() != start + 46; waited += 50) QTest::qWait(50);
    EXPECT_EQ(Lock(), start + 46);
    dlg->reject();
    dlg.reset();
    EXPECT_EQ(Lock(), std::nullopt);
}

// The peer is another process on the real clock, driven line by line over its standard input.
TEST_F(SingerEditorTest, AnotherProcessesChangesAreFollowedWhileItHoldsTheLock)
{
    InstallThree();
    cxtest::PeerProcess peer(MOLKA_PEER_PATH, {});
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.ReadLine(), "ready 0");
    // "lock 0" stamps "under edit" with the peer's now, a fresh lock the dialog must refuse.
    ASSERT_EQ(peer.Ask("lock 0"), "ok");
    auto dlg = Open(0, 0);
    ASSERT_FALSE(dlg->IsLockHeld());
    EXPECT_EQ(Text(*dlg, 0, 3), QStringLiteral("Alto"));

    // The peer answers with QPL_SetVirtualVoiceName's result, 0 here.
    ASSERT_EQ(peer.Ask("rename 0 0 Contralto"), "0");
    // A tick while refused still compares the change stamp and refills the list when it is newer.
    dlg->OnLockTick(true);
    EXPECT_EQ(Text(*dlg, 0, 3), QStringLiteral("Contralto")) << "the newer stamp refills the list";
    EXPECT_EQ(Text(*dlg, 0, 4), QStringLiteral("Alto")) << "the installed voice's own name";
    EXPECT_FALSE(dlg->IsLockHeld());

    // With the value deleted, the next tick takes the lock and enables editing.
    ASSERT_EQ(peer.Ask("unlock"), "ok");
    dlg->OnLockTick(true);
    EXPECT_TRUE(dlg->IsLockHeld());
    EXPECT_TRUE(EditingEnabled(*dlg));
    // Now the peer sees the dialog's lock, renewed just now.
    uint32_t value = 0;
    ASSERT_TRUE(ReadDword(kUnderEditValue, &value));
    // Real time, not a manual clock, so up to one second may pass between the tick and this read.
    EXPECT_LE(static_cast<int64_t>(cx::UnixTimeNow()) - value, 1);
    // Closing the peer's input ends its read loop; it must exit with 0 within 5000 ms.
    peer.CloseInput();
    EXPECT_EQ(peer.Wait(5000), 0);
}

TEST_F(SingerEditorTest, FailedBackupIsSaidAndTheDialogStaysReadOnly)
{
    InstallThree();
    // A file where the backup folder belongs: the manager cannot back up.
    std::ofstream(m_voiceDir + "/work") << "in the way";
    // Opening tries the backup; its failure is shown in one box naming BackupAllVoice, and no lock
    // is written.
    auto dlg = Open(0, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("BackupAllVoice["), std::string::npos) << m_boxes[0].text;
    EXPECT_FALSE(dlg->IsLockHeld());
    EXPECT_EQ(Lock(), std::nullopt) << "no lock is left behind";
    EXPECT_TRUE(EditingDisabled(*dlg));
    dlg->OnLockTick(true);
    dlg->OnLockTick(true);
    // Two further ticks add no box and still take no lock.
    EXPECT_EQ(m_boxes.size(), 1u) << "said once, not every second";
    EXPECT_FALSE(dlg->IsLockHeld());
    dlg->done(QDialog::Accepted);
    // Accepting a dialog that never edited reports no flags.
    EXPECT_EQ(dlg->ResultFlags(), 0u);
}

TEST_F(SingerEditorTest, CancelUndoesAddCopyAndEditsAndReturnsTheCallersCell)
{
    InstallThree();
    // Opened on (0, 1), the caller's cell, which Cancel must give back as the marked one.
    auto dlg = Open(0, 1);
    ASSERT_TRUE(dlg->IsLockHeld());
    ASSERT_EQ(dlg->CurrentBank(), 0);
    ASSERT_EQ(dlg->CurrentProgram(), 1);
    SetParameter(*dlg, kHarmonics, 55);
    dlg->OnClickVoiceList(0, 3);  // another row: (0, 1) is saved, (0, 0) becomes current
    ASSERT_EQ(ParameterOf(0, 1, "Harmonics"), "55");
    // The add and copy dialogs are replaced by functions that drive them, so no dialog is shown.
    dlg->m_runAddNewVoice = ChooseVoice("Tenor", 1, 5);
    dlg->OnAddNewVoice();
    ASSERT_EQ(NameOf(1, 5), "Tenor");
    // Add made the new cell (1, 5) current, so the copy that follows stays in bank 1.
    dlg->m_runCopyVoice = CopyTo(7, QStringLiteral("Tenor Copy"));
    dlg->OnCopyVoice();
    ASSERT_EQ(NameOf(1, 7), "Tenor Copy");
    dlg->OnClickVoiceList(0, 0);  // marks (0, 0)
    // Something was flagged before Cancel, so the zero after it comes from the undo.
    ASSERT_NE(dlg->ResultFlags(), 0u);

    // Cancel undoes through the manager's backup: the added and copied cells are empty again, (0,
    // 1) has its 10 back and the marked cell returns to the caller's (0, 1).
    dlg->done(QDialog::Rejected);
    EXPECT_EQ(NameOf(1, 5), "");
    EXPECT_EQ(NameOf(1, 7), "");
    EXPECT_EQ(ParameterOf(0, 1, "Harmonics"), "10");
    EXPECT_EQ(dlg->MarkedBank(), 0);
    EXPECT_EQ(dlg->MarkedProgram(), 1);
    EXPECT_EQ(dlg->ResultFlags(), 0u);
    // No cell is reported changed after a full undo.
    for (uint8_t byte : dlg->ChangedCells()) ASSERT_EQ(byte, 0);
    dlg.reset();
    EXPECT_EQ(Lock(), std::nullopt);
}

TEST_F(SingerEditorTest, FailedUndoOnCancelIsSaidAndTheChangesAreReported)
{
    InstallThree();
    auto dlg = Open(0, 0);
    ASSERT_TRUE(dlg->IsLockHeld());
    SetParameter(*dlg, kHarmonics, 44);
    dlg->OnClickVoiceList(1, 0);  // marks (0, 1)
    dlg->OnClickVoiceList(1, 1);  // saves (0, 0)
    ASSERT_EQ(ParameterOf(0, 0, "Harmonics"), "44");
    // The backup loses its registration file: the restore cannot be done.
    std::filesystem::remove(m_voiceDir + "/work/regtmp");
    // The failed undo is shown once, naming UndoAllVoice, and the 44 stays in (0, 0).
    dlg->done(QDialog::Rejected);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("UndoAllVoice["), std::string::npos) << m_boxes[0].text;
    EXPECT_EQ(ParameterOf(0, 0, "Harmonics"), "44");
    // ChangedCells()[0] is (0, 0): bank 0 times 128 plus program 0.
    EXPECT_EQ(dlg->ChangedCells()[0], 1) << "what stays changed is reported as changed";
    EXPECT_EQ(dlg->MarkedProgram(), 1);
    // The click at row 1, column 0 marked (0, 1), and that mark stands.
    EXPECT_EQ(dlg->ResultFlags(), CSingerEditorDlg::kMarkedCellChanged);
}

TEST_F(SingerEditorTest, OkKeepsChangesAndReportsOnlyCellsThatDiffer)
{
    InstallThree();
    auto dlg = Open(0, 0);
    ASSERT_TRUE(dlg->IsLockHeld());
    // The spin boxes show the current cell's stored values: Noise 20 for Alto.
    EXPECT_EQ(dlg->ParameterSpin(kNoise)->value(), 20);
    // (0, 0) is changed for good.
    SetParameter(*dlg, kHarmonics, 60);
    // Clicking row 1 makes (0, 1) current and saves (0, 0) first.
    dlg->OnClickVoiceList(1, 1);
    ASSERT_EQ(dlg->CurrentProgram(), 1);
    EXPECT_EQ(ParameterOf(0, 0, "Harmonics"), "60");
    EXPECT_EQ(ParameterOf(0, 0, "singing style"), "2") << "parameters the dialog does not show are kept";
    // (0, 1) is changed and changed back.
    SetParameter(*dlg, kHarmonics, 70);
    dlg->OnClickVoiceList(2, 1);
    ASSERT_EQ(ParameterOf(0, 1, "Harmonics"), "70");
    // Back on (0, 1) to set its Harmonics to 10 again, as before the dialog.
    dlg->OnClickVoiceList(1, 1);
    SetParameter(*dlg, kHarmonics, 10);
    // (1, 0) is marked; the last change is saved by OK itself.
    dlg->OnClickVoiceList(2, 0);
    // Row 2, (1, 0), now has state 2, the marked row's state; row 0 has state 1.
    EXPECT_EQ(dlg->RowState(2), 2);
    EXPECT_EQ(dlg->RowState(0), 1);
    // OK saves the current cell and compares each cell with its state before the dialog: (0, 0) at
    // index 0 differs, (0, 1) at index 1 is back to 10, and (1, 0) at index 128 was only marked.
    dlg->done(QDialog::Accepted);

    EXPECT_EQ(ParameterOf(0, 1, "Harmonics"), "10");
    EXPECT_EQ(dlg->ChangedCells()[0], 1);
    EXPECT_EQ(dlg->ChangedCells()[1], 0);
    EXPECT_EQ(dlg->ChangedCells()[128], 0);
    EXPECT_EQ(dlg->MarkedBank(), 1);
    EXPECT_EQ(dlg->MarkedProgram(), 0);
    EXPECT_EQ(dlg->ResultFlags(), CSingerEditorDlg::kMarkedCellChanged);
    dlg.reset();
    EXPECT_EQ(ParameterOf(0, 0, "Harmonics"), "60") << "OK keeps what was done";
}

TEST_F(SingerEditorTest, ResetWritesTheInstalledValuesWhenTheCellIsLeft)
{
    InstallThree();
    auto dlg = Open(0, 0);
    SetParameter(*dlg, kNoise, 90);
    dlg->OnClickVoiceList(1, 1);
    ASSERT_EQ(ParameterOf(0, 0, "Noise"), "90");
    // Back on (0, 0), Reset puts the installed values into the controls only.
    dlg->OnClickVoiceList(0, 1);
    dlg->OnReset();
    EXPECT_EQ(dlg->ParameterSpin(kNoise)->value(), 20);
    EXPECT_EQ(ParameterOf(0, 0, "Noise"), "90") << "nothing is written until the cell is left";
    // Accepting saves the current cell, which writes the reset 20; equal to its value before the
    // dialog, (0, 0) is not reported.
    dlg->done(QDialog::Accepted);
    EXPECT_EQ(ParameterOf(0, 0, "Noise"), "20");
    EXPECT_EQ(dlg->ChangedCells()[0], 0) << "back to what it was before the dialog";
}

TEST_F(SingerEditorTest, AddNewVoiceOverwritesOnlyWhenTheNewVoiceCanBeCreated)
{
    InstallThree();
    auto dlg = Open(0, 0);
    ASSERT_TRUE(dlg->IsLockHeld());

    // An English voice into a Japanese cell would be refused: the old voice stays.
    m_answers = {cx::IDYES};
    dlg->m_runAddNewVoice = ChooseVoice("Tenor", 0, 1);
    dlg->OnAddNewVoice();
    // Yes answers the overwrite question; the manager then refuses to create an English voice in
    // bank 0, which is told in a second box.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"overwrite?", "Can not Create Voice!!"}));
    EXPECT_EQ(NameOf(0, 1), "Bass");
    // No flags are set when the voice could not be created.
    EXPECT_EQ(dlg->ResultFlags(), 0u);

    // No keeps the old voice.
    m_boxes.clear();
    // Each box takes the next queued answer; with the queue empty a box gets its default button.
    m_answers = {cx::IDNO};
    dlg->m_runAddNewVoice = ChooseVoice("Alto", 0, 1);
    dlg->OnAddNewVoice();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"overwrite?"}));
    EXPECT_EQ(NameOf(0, 1), "Bass");

    // Yes with a voice of the cell's bank replaces it.
    m_boxes.clear();
    m_answers = {cx::IDYES};
    // The Alto chooser from the No case is reused, this time answered Yes.
    dlg->OnAddNewVoice();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"overwrite?"}));
    EXPECT_EQ(NameOf(0, 1), "Alto");
    EXPECT_EQ(dlg->CurrentProgram(), 1);
    EXPECT_EQ(dlg->ResultFlags(), 7u);

    // An empty cell needs no question.
    m_boxes.clear();
    // Program 9 of bank 0 is empty, so no box is shown and the list grows from 3 rows to 4.
    dlg->m_runAddNewVoice = ChooseVoice("Bass", 0, 9);
    dlg->OnAddNewVoice();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(NameOf(0, 9), "Bass");
    EXPECT_EQ(dlg->CurrentProgram(), 9);
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 4);
}

TEST_F(SingerEditorTest, AddNewVoiceDialogTakesTheChosenVoicesBank)
{
    // The dialog on its own: the voice list is filled directly, without the manager.
    CAddNewVoiceDlg add;
    add.m_voices = {{"alto", "Alto", 0}, {"tenor", "Tenor", 1}};
    add.OnInitDialog();
    EXPECT_EQ(add.VoiceList()->count(), 2);
    EXPECT_EQ(add.BankEdit()->value(), 0);
    add.VoiceList()->setCurrentIndex(1);
    add.OnSelectVoice(1);
    // Choosing Tenor puts its bank, 1, into the bank field.
    EXPECT_EQ(add.BankEdit()->value(), 1);
    add.ProgramEdit()->setValue(12);
    EXPECT_TRUE(add.OnOK());
    EXPECT_EQ(add.m_voiceID, "tenor");
    EXPECT_EQ(add.m_bank, 1);
    EXPECT_EQ(add.m_program, 12);

    CAddNewVoiceDlg none;
    none.OnInitDialog();
    EXPECT_FALSE(none.OnOK()) << "without a voice the dialog stays open";
}

TEST_F(SingerEditorTest, CopyVoiceDialogRefusesRangeAndSameCell)
{
    // Source (0, 3): program 128 is past the last program, 127, program 3 is the source itself,
    // and program 4 is accepted with the given name.
    const struct {
        int program;
        const char* box;
    } cases[] = {{128, "range over!!"}, {3, "same value!!"}, {4, nullptr}};
    for (const auto& c : cases) {
        // Boxes are cleared per case so that each case sees only its own message.
        m_boxes.clear();
        CCopyVoiceDlg copy;
        copy.m_sourceBank = 0;
        copy.m_sourceProgram = 3;
        copy.m_destBank = 0;
        copy.m_voiceName = "Alto";
        copy.OnInitDialog();
        EXPECT_FALSE(copy.Control(CCopyVoiceDlg::IDC_DEST_BANK)->isEnabled()) << "a copy stays in its bank";
        copy.Control(CCopyVoiceDlg::IDC_DEST_PROGRAM)->setValue(c.program);
        EXPECT_EQ(copy.OnOK(), c.box == nullptr);
        if (c.box != nullptr) {
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
        } else {
            EXPECT_EQ(copy.m_voiceName, "Alto");
        }
    }
}

TEST_F(SingerEditorTest, CopyVoiceAsksBeforeOverwriting)
{
    InstallThree();
    auto dlg = Open(0, 0);
    // The copy starts from the current cell, Alto at (0, 0), onto Bass's (0, 1).
    dlg->m_runCopyVoice = CopyTo(1, QString());  // an empty name
    m_answers = {cx::IDNO};
    dlg->OnCopyVoice();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"overwrite?"}));
    EXPECT_EQ(NameOf(0, 1), "Bass");
    m_boxes.clear();
    // With Yes the copy replaces Bass and its cell becomes current.
    m_answers = {cx::IDYES};
    dlg->OnCopyVoice();
    EXPECT_EQ(NameOf(0, 1), "Alto") << "an empty name keeps the source's";
    EXPECT_EQ(dlg->CurrentProgram(), 1);
    // A copy flags both a name change and a move.
    EXPECT_EQ(dlg->ResultFlags(), CSingerEditorDlg::kNameChanged | CSingerEditorDlg::kVoiceMoved);
}

TEST_F(SingerEditorTest, InactivatingTheMarkedVoiceMarksTheFirstListedVoice)
{
    InstallThree();
    auto dlg = Open(0, 1);
    // Opened on (0, 1), Bass is the marked voice; Yes answers the confirmation.
    m_answers = {cx::IDYES};
    dlg->OnInactivateVoice();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Inactivate voice BS 0, PC 1 ?");
    EXPECT_EQ(m_boxes[0].caption, "Inactivate Voice");
    EXPECT_EQ(m_boxes[0].flags, cx::MB_YESNO | cx::MB_ICONEXCLAMATION);
    EXPECT_EQ(NameOf(0, 1), "");
    // With its voice gone, the mark moves to the first listed row, (0, 0).
    EXPECT_EQ(dlg->MarkedBank(), 0);
    EXPECT_EQ(dlg->MarkedProgram(), 0);
    EXPECT_EQ(dlg->RowState(0), 2);
    EXPECT_EQ(dlg->ResultFlags(), 7u);

    // The last voice of a bank is refused.
    m_boxes.clear();
    // Row 1 is now Tenor at (1, 0), the only voice of bank 1.
    dlg->OnClickVoiceList(1, 1);
    ASSERT_EQ(dlg->CurrentBank(), 1);
    m_answers = {cx::IDYES};
    dlg->OnInactivateVoice();
    // The confirmation is asked first; the refusal is the second box, and Tenor stays.
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, "Can not inactivate voice!!");
    EXPECT_EQ(m_boxes[1].caption, "Inactivate Voice");
    EXPECT_EQ(m_boxes[1].flags, cx::MB_OK | cx::MB_ICONSTOP);
    EXPECT_EQ(NameOf(1, 0), "Tenor");
}

TEST_F(SingerEditorTest, InPlaceNameEditChangesOnlyWithNewText)
{
    InstallThree();
    auto dlg = Open(0, 0);
    dlg->show();
    const struct {
        const char* what;
        const char* typed;
        Qt::Key key;
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"Escape", "Soprano", Qt::Key_Escape, "Alto", 0},
        {"Enter with the same text", "Alto", Qt::Key_Return, "Alto", 0},
        {"Enter with a new name", "Soprano", Qt::Key_Return, "Soprano", CSingerEditorDlg::kNameChanged},
    };
    // Each case opens a fresh editor on Alto's name; the flags carry over between cases, so only
    // the last case sets kNameChanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg->OnClickVoiceList(0, 3);
        // Column 3 is the name column; the held lock lets a click start an editor.
        ASSERT_TRUE(dlg->IsEditing());
        ASSERT_NE(dlg->Editor(), nullptr);
        QLineEdit* box = dlg->Editor()->EditBox();
        box->selectAll();
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, c.key);
        EXPECT_FALSE(dlg->IsEditing());
        EXPECT_EQ(NameOf(0, 0), c.name);
        EXPECT_EQ(Text(*dlg, 0, 3).toStdString(), c.name);
        EXPECT_EQ(dlg->ResultFlags(), c.flags);
        EXPECT_TRUE(dlg->isVisible()) << "the keys never reach OK or Cancel";
        // Each editor deletes itself later; the deferred delete runs before the next case opens
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The name edited is what a later parameter save writes.
    SetParameter(*dlg, kHarmonics, 33);
    dlg->OnClickVoiceList(1, 1);
    EXPECT_EQ(NameOf(0, 0), "Soprano");
    dlg->reject();
}

TEST_F(SingerEditorTest, InPlaceProgramEditMovesTheVoice)
{
    InstallThree();
    auto dlg = Open(0, 1);
    dlg->show();
    // Onto an occupied program: refused, the list shows the old number again.
    dlg->OnClickVoiceList(1, 2);
    ASSERT_TRUE(dlg->IsEditing());
    ASSERT_NE(dlg->Editor()->SpinButton(), nullptr);
    dlg->Editor()->EditBox()->selectAll();
    QTest::keyClicks(dlg->Editor()->EditBox(), "0");
    QTest::keyClick(dlg->Editor()->EditBox(), Qt::Key_Return);
    EXPECT_EQ(Text(*dlg, 1, 2), QStringLiteral("1"));
    EXPECT_EQ(NameOf(0, 1), "Bass");
    EXPECT_EQ(dlg->ResultFlags(), 0u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dlg->OnClickVoiceList(1, 2);
    ASSERT_TRUE(dlg->IsEditing());
    dlg->Editor()->EditBox()->selectAll();
    // Program 9 is empty; the voice moves there and (0, 1) is left empty.
    QTest::keyClicks(dlg->Editor()->EditBox(), "9");
    QTest::keyClick(dlg->Editor()->EditBox(), Qt::Key_Return);
    EXPECT_EQ(NameOf(0, 9), "Bass");
    EXPECT_EQ(NameOf(0, 1), "");
    EXPECT_EQ(dlg->CurrentProgram(), 9) << "the current cell follows its voice";
    EXPECT_EQ(dlg->MarkedProgram(), 9) << "and so does the marked cell";
    EXPECT_EQ(dlg->ResultFlags(), CSingerEditorDlg::kVoiceMoved);
    // RowOf finds the row now showing (0, 9), whose program column reads 9.
    EXPECT_EQ(Text(*dlg, dlg->RowOf(0, 9), 2), QStringLiteral("9"));
    dlg->accept();
    // Accepting keeps the mark on the moved voice.
    EXPECT_EQ(dlg->MarkedProgram(), 9);
}

TEST_F(SingerEditorTest, MouseClicksOnTheListMarkAndSelect)
{
    InstallThree();
    auto dlg = Open(0, 0);
    dlg->show();
    QTreeWidget* list = dlg->List();
    // Row 2 is Tenor at (1, 0).
    QTreeWidgetItem* third = list->topLevelItem(2);
    const QRect rect = list->visualItemRect(third);
    // Column 0 marks the row; a click on another column makes its cell current.
    const QPoint markPoint(list->header()->sectionViewportPosition(0) + 4, rect.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, markPoint);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->MarkedBank(), 1);
    EXPECT_EQ(dlg->RowState(2), 2);
    const QPoint namePoint(list->header()->sectionViewportPosition(3) + 4, list->visualItemRect(list->topLevelItem(1)).center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, namePoint);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->CurrentBank(), 0);
    EXPECT_EQ(dlg->CurrentProgram(), 1);
    // Moving the mark from (0, 0) to (1, 0) sets kMarkedCellChanged; making (0, 1) current adds no
    // flag.
    EXPECT_EQ(dlg->ResultFlags(), CSingerEditorDlg::kMarkedCellChanged);
    dlg->reject();
}

TEST_F(SingerEditorTest, MovingTheSelectionWithTheKeysSavesAndShowsTheNextCell)
{
    InstallThree();
    auto dlg = Open(0, 0);
    dlg->show();
    SetParameter(*dlg, kNoise, 66);
    QTest::keyClick(dlg->List(), Qt::Key_Down);
    QCoreApplication::processEvents();  // the posted selection sync
    EXPECT_EQ(dlg->CurrentProgram(), 1);
    // Leaving (0, 0) saved the 66, and the controls now show (0, 1)'s stored 20.
    EXPECT_EQ(ParameterOf(0, 0, "Noise"), "66");
    EXPECT_EQ(dlg->ParameterSpin(kNoise)->value(), 20);
    QTest::keyClick(dlg->List(), Qt::Key_Down);
    QCoreApplication::processEvents();
    // A second Down reaches row 2, (1, 0).
    EXPECT_EQ(dlg->CurrentBank(), 1);
    EXPECT_EQ(dlg->MarkedBank(), 0) << "selecting does not mark";
    EXPECT_EQ(dlg->MarkedProgram(), 0);
    dlg->reject();
}

}  // namespace
