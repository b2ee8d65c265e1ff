// The singer editor library as the editor uses it: loaded from the registry's VOICEEDITOR
// "PATH", its four functions bound by name, MOLKA_Init once, then the dialog run through
// MOLKA_OpenDialog and driven by Qt Test input while it is open. Every test runs in a process
// of its own (as CTest runs them), so the library starts uninitialised in each.
#include "voicedb/molka/MOLKA.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDialog>
#include <QMessageBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <array>
#include <functional>
#include <memory>

#include "MolkaFixture.h"

namespace {

using cxtest::MolkaFixture;

// Key under HKEY_LOCAL_MACHINE whose "PATH" value tells the caller where the singer editor library
// is.
constexpr const char* kEditorKey = "SOFTWARE\\CANTORIX\\COMMON\\VOICEEDITOR";

class MolkaExportsTest : public MolkaFixture {
protected:
    // SetUp follows the caller's own steps: write "PATH", read it back through the registry, load
    // the library from what was read, and bind the four functions by name.
    void SetUp() override
    {
        // Opened once per process with RTLD_NODELETE, so the library stays mapped even after
        // m_library is released at each TearDown.
        static void* const pinned = ::dlopen(MOLKA_LIBRARY_PATH, RTLD_NOW | RTLD_NODELETE);
        (void)pinned;
        MolkaFixture::SetUp();
        SetString(kEditorKey, "PATH", MOLKA_LIBRARY_PATH);
        std::string path;
        cx::RegKey key;
        ASSERT_EQ(key.Open(cx::HKEY_LOCAL_MACHINE, kEditorKey), 0);
        ASSERT_EQ(key.QueryString("PATH", path), 0);
        m_library = std::make_unique<cx::DynamicLibrary>(path);
        ASSERT_TRUE(m_library->IsLoaded()) << m_library->Error();
        m_init = m_library->Bind<MOLKA_InitFunc>("MOLKA_Init");
        m_delete = m_library->Bind<MOLKA_DeleteFunc>("MOLKA_Delete");
        m_open = m_library->Bind<MOLKA_OpenDialogFunc>("MOLKA_OpenDialog");
        m_version = m_library->Bind<MOLKA_GetVersionStringFunc>("MOLKA_GetVersionString");
        // A fatal assertion in SetUp ends the test at once, so no test body runs with a missing
        // function.
        ASSERT_TRUE(m_init && m_delete && m_open && m_version);
        m_parent = std::make_unique<QWidget>();
        // The library shows its messages as Qt boxes: read and answered as a user would.
        m_boxAnswerer = std::make_unique<QTimer>();
        // Every 20 ms the timer looks for visible QMessageBox windows, keeps their text in
        // m_qtBoxes and clicks their default button, so a Qt box cannot block the test; boxes that
        // go through the fixture's handler land in m_boxes instead.
        m_boxAnswerer->setInterval(20);
        QObject::connect(m_boxAnswerer.get(), &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible()) continue;
                m_qtBoxes.push_back(box->text().toStdString());
                QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
            }
        });
        m_boxAnswerer->start();
    }
    void TearDown() override
    {
        // The timer and the parent widget go before the library is released, and the fixture's
        // TearDown, which restores the message box handler, comes last.
        m_boxAnswerer.reset();
        m_parent.reset();
        m_library.reset();
        MolkaFixture::TearDown();
    }

    // The caller's side of one call.
    struct Call {
        int bank = 0;
        int program = 0;
        // The starting values differ from anything the tests expect back (flags 99, every cell
        // 0xAB, result 0xEE), so a field the library never wrote shows up.
        int flags = 99;
        std::array<uint8_t, MOLKA_CELL_COUNT> cells{};
        unsigned char result = 0xEE;
        Call(int b, int p) : bank(b), program(p) { cells.fill(0xAB); }
        // What the caller got back: the result, the cell and the flags.
        std::array<int, 4> HandedBack() const { return {result, bank, program, flags}; }
        bool CellsAre(uint8_t value) const
        {
            for (uint8_t c : cells)
                if (c != value) return false;
            return true;
        }
    };

    void Open(Call& call, void* parent)
    {
        // The library answers through these pointers to bank, program, flags and the cell array;
        // the function's return value is kept as the result.
        call.result = m_open(parent, &call.bank, &call.program, &call.flags, call.cells.data());
    }

    // Runs action once the dialog is open (the modal loop is running).
    static void WhenOpen(std::function<void(QDialog&)> action)
    {
        // The 50 ms single shot runs inside the modal loop that m_open starts; it finds the
        // visible dialog named "CSingerEditorDlg" and acts on it.
        QTimer::singleShot(50, [action] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (dialog != nullptr && dialog->objectName() == "CSingerEditorDlg" && dialog->isVisible()) {
                    action(*dialog);
                    return;
                }
            }
            // With no dialog found, any modal widget is closed so that m_open can return and the
            // test does not hang.
            ADD_FAILURE() << "no singer editor dialog open";
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
    }

    static void ClickRow(QDialog& dialog, int row, int column)
    {
        auto* list = dialog.findChild<QTreeWidget*>("1059");
        ASSERT_NE(list, nullptr);
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        // Aims 4 pixels right of the column's left edge in viewport coordinates, at the vertical
        // centre of the row.
        const QPoint point(list->header()->sectionViewportPosition(column) + 4, rect.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        // Runs what the click posted before the caller looks at the dialog again.
        QCoreApplication::processEvents();
    }

    static void Click(QDialog& dialog, const char* id)
    {
        auto* button = dialog.findChild<QPushButton*>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::unique_ptr<cx::DynamicLibrary> m_library;
    MOLKA_InitFunc m_init = nullptr;
    MOLKA_DeleteFunc m_delete = nullptr;
    MOLKA_OpenDialogFunc m_open = nullptr;
    MOLKA_GetVersionStringFunc m_version = nullptr;
    std::unique_ptr<QWidget> m_parent;
    std::unique_ptr<QTimer> m_boxAnswerer;
    std::vector<std::string> m_qtBoxes;
};

TEST_F(MolkaExportsTest, NothingIsTouchedBeforeInitOrWithoutAParent)
{
    // The export MOLKA_SetDialogMode does not exist in this library.
    EXPECT_EQ(m_library->Symbol("MOLKA_SetDialogMode"), nullptr) << "the caller goes on without it";
    // Before MOLKA_Init the version is null and an open call returns 0 without writing through any
    // pointer.
    EXPECT_EQ(m_version(), nullptr);
    Call before(3, 4);
    Open(before, m_parent.get());
    EXPECT_EQ(before.HandedBack(), (std::array<int, 4>{0, 3, 4, 99}));
    EXPECT_TRUE(before.CellsAre(0xAB));

    EXPECT_EQ(m_init(), 0);
    // A second MOLKA_Init also returns 0, and the version string is still given after
    // MOLKA_Delete.
    EXPECT_EQ(m_init(), 0);
    m_delete();
    const char* version = m_version();
    ASSERT_NE(version, nullptr);
    // rfind with position 0 can match only at the start, so this checks that the string begins
    // with that text.
    EXPECT_EQ(std::string(version).rfind("Version 0.0.2.0 Bult 20", 0), 0u) << version;

    Call noParent(3, 4);
    Open(noParent, nullptr);
    EXPECT_EQ(noParent.HandedBack(), (std::array<int, 4>{0, 3, 4, 99})) << "touches nothing";
    EXPECT_TRUE(noParent.CellsAre(0xAB));
    // 100 ms gives the 20 ms box timer several ticks, so a Qt box shown by the call would have
    // been recorded.
    QTest::qWait(100);
    EXPECT_TRUE(m_qtBoxes.empty());
}

TEST_F(MolkaExportsTest, NoVoiceDataGivesBackTheCallersOwnValues)
{
    ASSERT_EQ(m_init(), 0);
    Call call(0, 5);
    Open(call, m_parent.get());
    // The program's handler (the fixture's) answers the library's box.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No Voice Data!!"});
    EXPECT_TRUE(m_qtBoxes.empty());
    // Result 1, the caller's bank 0 and program 5, flags 0; every cell comes back as 0.
    EXPECT_EQ(call.HandedBack(), (std::array<int, 4>{1, 0, 5, 0}));
    EXPECT_TRUE(call.CellsAre(0));
}

TEST_F(MolkaExportsTest, MissingManagerLeavesTheLibraryUsable)
{
    // Points the manager's "Path" at a file that does not exist; MOLKA_Init still returns 0.
    SetString(kDBManagerKey, "Path", (Root() / "nowhere" / "libQPL.so").string());
    ASSERT_EQ(m_init(), 0);
    ASSERT_NE(m_version(), nullptr);
    Call call(-1, -1);
    Open(call, m_parent.get());
    // The program's handler (the fixture's) answers the library's box.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No Voice Data!!"});
    EXPECT_TRUE(m_qtBoxes.empty());
    // Even with the caller's values at -1, the same bank and program come back unchanged.
    EXPECT_EQ(call.HandedBack(), (std::array<int, 4>{1, -1, -1, 0}));
    EXPECT_TRUE(call.CellsAre(0));
}

TEST_F(MolkaExportsTest, OkHandsBackTheMarkedCellAndASecondCallReturnsAtOnce)
{
    ASSERT_EQ(m_init(), 0);
    InstallVoice("alto", 0, "Alto");
    InstallVoice("tenor", 1, "Tenor");
    Call second(0, 0);
    // The action runs while the first call's dialog is open, so the second call meets an open
    // dialog.
    WhenOpen([&](QDialog& dialog) {
        // A second call while the dialog is open: the caller's own values at once.
        second.bank = 1;
        second.program = 0;
        Open(second, m_parent.get());
        EXPECT_TRUE(dialog.isVisible());
        ClickRow(dialog, 1, 0);  // marks (1, 0)
        auto* harmonics = dialog.findChild<QSpinBox*>("1019");
        ASSERT_NE(harmonics, nullptr);
        harmonics->setValue(77);  // saved by OK
        Click(dialog, "1");
    });
    Call call(0, 0);
    Open(call, m_parent.get());
    // The second call returned before the first: result 1, its own (1, 0), flags 0, all cells 0.
    EXPECT_EQ(second.HandedBack(), (std::array<int, 4>{1, 1, 0, 0}));
    EXPECT_TRUE(second.CellsAre(0));

    EXPECT_EQ(call.HandedBack(), (std::array<int, 4>{1, 1, 0, MOLKA_MARKED_CELL_CHANGED}));
    // Cells are indexed bank * 128 + program, so (1, 0) is cells[128].
    EXPECT_EQ(call.cells[1 * 128 + 0], 1) << "the current cell when OK was pressed was (1, 0)";
    EXPECT_EQ(ParameterOf(1, 0, "Harmonics"), "77");
    uint32_t lock = 0;
    // No "under edit" value is left in the manager's key once the dialog has closed.
    EXPECT_FALSE(ReadDword(kUnderEditValue, &lock)) << "the lock goes with the dialog";
    EXPECT_TRUE(m_qtBoxes.empty());
}

TEST_F(MolkaExportsTest, CancelHandsBackTheCallersCellAndUndoes)
{
    ASSERT_EQ(m_init(), 0);
    InstallVoice("alto", 0, "Alto");
    InstallVoice("bass", 0, "Bass");
    WhenOpen([&](QDialog& dialog) {
        auto* harmonics = dialog.findChild<QSpinBox*>("1019");
        ASSERT_NE(harmonics, nullptr);
        // The 99 is only in the spin box until the cell is left.
        harmonics->setValue(99);
        ClickRow(dialog, 1, 3);  // leaving (0, 0) saves it
        ClickRow(dialog, 1, 0);
        // The change is already written while the dialog is still open.
        EXPECT_EQ(ParameterOf(0, 0, "Harmonics"), "99");
        Click(dialog, "2");
    });
    Call call(0, 0);
    Open(call, m_parent.get());
    // Cancel gives back the caller's (0, 0) with flags 0, and the 99 written during the dialog is
    // undone to 10.
    EXPECT_EQ(call.HandedBack(), (std::array<int, 4>{1, 0, 0, 0}));
    EXPECT_TRUE(call.CellsAre(0));
    EXPECT_EQ(ParameterOf(0, 0, "Harmonics"), "10");
}

}  // namespace
