// The database manager over the stand-in voice database manager: opening with parts missing,
// routing and copies of icons, enumeration, singers, and user icons across a restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "DBFixture.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/icons/TruxApp.h"
#include "seqlib/model/CrossReferenceMap.h"
#include "seqlib/model/TypedFile.h"

using namespace icontest;

namespace {

// Enumeration callback. param carries the address of a live std::vector<std::string> cast to long,
// and each call appends "status/articulation/variation name", for example "7/1/256 Alto". It
// always returns 1.
int Collect(int status, int articulation, int variation, const char* name, long param)
{
    reinterpret_cast<std::vector<std::string>*>(param)->push_back(std::to_string(status) + "/" +
                                                                  std::to_string(articulation) + "/" +
                                                                  std::to_string(variation) + " " + name);
    return 1;
}

}  // namespace

// The fixture adds nothing. environment, boxes, Open, Write, Root, RegisterLibrary and
// WriteIconDatabase used below come from DBFixture.
class DBManager : public DBFixture {};

// Each case breaks one piece of the setup, then checks OpenDatabase's result and the message boxes
// shown. The manager, QPL and singer cases fail without a box. The library and icon database cases
// still open but each show one box.
TEST_F(DBManager, OpeningWithPartsMissing)
{
    // what labels the case in traces. prepare breaks the setup. result is the expected
    // OpenDatabase value, and messages are the expected box texts in order.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {"everything", [] {}, 1, {}},
        {"no manager path",
         [] {
             // Deleting PATH under the manager key leaves OpenDatabase with no library to load, so
             // the case expects 0.
             cx::RegKey reg;
             reg.Open(cx::HKEY_LOCAL_MACHINE, CArdelDBManager::kManagerKey, cx::KEY_ALL_ACCESS);
             reg.DeleteValue("PATH");
         },
         0, {}},
        {"manager file missing", [this] { RegisterLibrary(CArdelDBManager::kManagerKey, "libnone.so"); }, 0, {}},
        {"manager without QPL_Init",
         [this] { RegisterLibrary(CArdelDBManager::kManagerKey, "libtrux_fakeqpl_no_init.so"); }, 0, {}},
        {"QPL_Init fails", [] { ::setenv("FAKEQPL_INIT_RESULT", "3", 1); }, 0, {}},
        {"no singer", [this] { Write("fakeqpl/state.txt", ""); }, 0, {}},
        {"no Japanese library", [this] { environment.japaneseLibrary = "K4RO_NONE.DLL"; }, 1,
         {"Could not load \"K4RO_NONE.DLL\" !"}},
        {"no English library", [this] { environment.englishLibrary = "K4RO_NONE.DLL"; }, 1,
         {"Could not load \"K4RO_NONE.DLL\" !"}},
        {"no icon database", [this] { std::filesystem::remove(Root() / "icons/AiconDB.def"); }, 1,
         {"File not found !\n\n" + (std::filesystem::path("icons") / "AiconDB.def").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case uses the fixture's own setup. Every later case rebuilds it, so one case's
        // damage does not leak into the next.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        // Cleared so that only this case's boxes are counted.
        boxes.texts.clear();
        c.prepare();
        CArdelDBManager manager(environment);
        EXPECT_EQ(manager.OpenDatabase(), c.result);
        // The count is asserted before the loop indexes texts. On a mismatch the last box text is
        // printed.
        ASSERT_EQ(boxes.texts.size(), c.messages.size()) << (boxes.texts.empty() ? "" : boxes.texts.back());
        // Only the text after the last newline is matched as a suffix. For "File not found
        // !\n\nicons/AiconDB.def" that is "icons/AiconDB.def". For "Could not load ..." there is
        // no newline, so find_last_of gives npos, npos + 1 wraps to 0, and the whole message is
        // matched.
        for (size_t i = 0; i < c.messages.size(); ++i) {
            // Paths are absolute: compare their ends.
            EXPECT_TRUE(boxes.texts[i].ends_with(c.messages[i].substr(c.messages[i].find_last_of('\n') + 1)))
                << boxes.texts[i];
        }
        if (std::string(c.what) == "no Japanese library") {
            EXPECT_EQ(TruxApp().GetK4ROLibrary(1), nullptr);  // the English one is not tried
        }
        // For every case that opens, the dialog failure must be the last box, after any messages
        // from opening.
        if (c.result) {
            EXPECT_EQ(manager.OpenVoiceEditDialog(nullptr, nullptr, nullptr), -1);  // no singer editor
            EXPECT_EQ(boxes.texts.back(), "Cannot open Voice Edit Dialog !");
        }
        // Closing and unsetting FAKEQPL_INIT_RESULT on each pass confine the forced QPL_Init
        // result to its own case.
        manager.CloseDatabase();
        ::unsetenv("FAKEQPL_INIT_RESULT");
    }
}

// IDs pack status into the top byte, articulation into the next and variation into the low 16
// bits: 0x07010105 is status 7, articulation 1, variation 0x105 = 261.
TEST_F(DBManager, RoutingCopiesAndDefaults)
{
    auto m = Open();
    // known means VerifyIconID returns 1 and CreateIconObject returns a copy. idString is the
    // copy's expected ID string and is null for unknown IDs.
    struct Case {
        uint32_t id;
        bool known;
        const char* idString;
    } cases[] = {
        {CArdelDBManager::MakeIconID(1, 1, 1), true, "soft"},
        {CArdelDBManager::MakeIconID(4, 4, 1), true, "wide"},
        {CArdelDBManager::MakeIconID(2, 2, 1), false, nullptr},  // never transitions or releases
        {CArdelDBManager::MakeIconID(3, 3, 1), false, nullptr},
        {CArdelDBManager::MakeIconID(5, 1, 2), true, "f"},
        {CArdelDBManager::MakeIconID(5, 2, 1), true, "cresc"},
        {CArdelDBManager::MakeIconID(5, 2, 0x8003), false, nullptr},  // the user database
        {CArdelDBManager::MakeIconID(6, 1, 1), false, nullptr},
        {CArdelDBManager::MakeSingerIconID(1, 5), true, "Bass"},
        {CArdelDBManager::MakeSingerIconID(1, 6), false, nullptr},
    };
    // VerifyIconID and CreateIconObject must agree for each ID. The copy belongs to the test and
    // is freed by unique_ptr.
    for (const Case& c : cases) {
        EXPECT_EQ(m->VerifyIconID(c.id), c.known ? 1 : 0) << std::hex << c.id;
        std::unique_ptr<CIconObject> copy(m->CreateIconObject(c.id));
        ASSERT_EQ(copy != nullptr, c.known) << std::hex << c.id;
        if (copy) {
            EXPECT_EQ(copy->GetIconID(), c.id);
            EXPECT_EQ(copy->GetIDString(), c.idString);
        }
    }
    std::unique_ptr<CIconObject> vibrato(m->CreateIconObject(CArdelDBManager::MakeIconID(4, 4, 1)));
    // The static_cast below is reached only after this dynamic_cast check has passed.
    ASSERT_NE(dynamic_cast<CIconVibrato*>(vibrato.get()), nullptr);
    EXPECT_EQ(static_cast<CIconVibrato*>(vibrato.get())->GetStartDepth(), 90);
    EXPECT_EQ(vibrato->GetCaption(), "wide vibrato");  // the item's caption
    // Status 2 with articulation 3 matches no model item, so creating from an object also yields
    // null.
    CIconNoteTransit odd(2, 3, 1);
    EXPECT_EQ(m->CreateIconObject(&odd), nullptr);

    tagArdelIconOverview overview;
    // mask sets the low seven bits to select the overview fields that LookupIconOverview fills.
    overview.mask = 0x7F;
    ASSERT_EQ(m->LookupIconOverview(CArdelDBManager::MakeIconID(5, 2, 1), &overview), 1);
    EXPECT_EQ(overview.statusName, "Dynamics");
    EXPECT_EQ(overview.articulationName, "Crescendo");
    EXPECT_EQ(overview.length, 960u);
    EXPECT_NE(overview.button, nullptr);  // the built-in picture stands in for a missing one
    int w = 0, h = 0;
    // The size is static and returned through the references. Only the width is checked.
    EXPECT_EQ(CArdelDBManager::GetButtonBitmapSize(w, h), 1);
    EXPECT_EQ(w, 32);

    // A user variation such as 0x8004 falls back to variation 1 of the same status and
    // articulation.
    EXPECT_EQ(m->ConvertToDefaultIconID(5, 2, 0x8004), CArdelDBManager::MakeIconID(5, 2, 1));
    // For status 9 the articulation is reset as well: (9, 4, 4) becomes (9, 1, 1).
    EXPECT_EQ(m->ConvertToDefaultIconID(9, 4, 4), CArdelDBManager::MakeIconID(9, 1, 1));
    // (2, 2, 5) has no default and gives 0.
    EXPECT_EQ(m->ConvertToDefaultIconID(2, 2, 5), 0u);

    std::string name;
    // The name comes back as a C string, and an unknown pair such as (3, 3) gives null.
    EXPECT_STREQ(m->GetSingerName(name, 0, 0), "Sakura");
    EXPECT_EQ(m->GetSingerName(name, 3, 3), nullptr);
    tagVoiceChangeParam voice{};
    ASSERT_EQ(m->GetVoiceDB()->GetVoiceChangeParam(&voice, 0, 0), 1);
    EXPECT_EQ(voice.harmonics, 70);
    // Only the low byte survives: 300 & 0xFF = 44.
    EXPECT_EQ(voice.genderFactor, 300 & 0xFF);
    EXPECT_EQ(voice.noise, 64);
    EXPECT_EQ(m->GetDefaultSingerVariation(1), 0x100u);
    // Status 2 gives all bits set.
    EXPECT_EQ(m->GetDefaultSingerVariation(2), 0xFFFFFFFFu);
    CIconSinger singer;
    // The existing singer object is refilled in place with the (1, 5) item.
    EXPECT_EQ(m->ReloadSingerIcon(&singer, 1, 5), 1);
    EXPECT_EQ(singer.GetIDString(), "Bass");
    EXPECT_EQ(singer.GetIconID(), 0x07010105u);
}

// The default singer variation is 0 under a Japanese LANG and 0x100 otherwise. LC_ALL is unset so
// it cannot take precedence over LANG.
TEST_F(DBManager, DefaultSingerFollowsTheLocale)
{
    const char* saved = std::getenv("LANG");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    ::unsetenv("LC_ALL");
    struct Case {
        const char* lang;
        uint32_t variation;
    } cases[] = {{"ja_JP.UTF-8", 0x000}, {"en_GB.UTF-8", 0x100}, {"C", 0x100}};
    auto m = Open();
    for (const Case& c : cases) {
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(m->GetVoiceDB()->GetDefaultSingerVariation(), c.variation) << c.lang;
        // MakeDefaultIconID uses the same variation, so en_GB gives (7, 1, 0x100).
        EXPECT_EQ(m->MakeDefaultIconID(7, 1), CArdelDBManager::MakeIconID(7, 1, static_cast<int>(c.variation)));
    }
    // Puts LANG back, or removes it if it was unset before the test.
    saved ? ::setenv("LANG", keep.c_str(), 1) : ::unsetenv("LANG");
}

TEST_F(DBManager, Enumeration)
{
    auto m = Open();
    // The counts are pinned as observed: 4 statuses with a callback returning 1, and 3 with one
    // returning 0.
    EXPECT_EQ(m->EnumIconStatus([](int, const char*, long) { return 1; }, 0), 4);
    EXPECT_EQ(m->EnumIconStatus([](int, const char*, long) { return 0; }, 0), 3);
    std::vector<std::string> seen;
    EXPECT_EQ(m->EnumIconArticulation(9, [](int s, int a, const char* n, long p) { return Collect(s, a, 0, n, p); },
                                      reinterpret_cast<long>(&seen)),
              1);
    // Status 9 has only the default articulation. The variation shows 0 because the lambda passes
    // 0 to Collect.
    EXPECT_EQ(seen, (std::vector<std::string>{"9/1/0 DEFAULT_ARTICURATION"}));
    // With a callback returning 1 only for articulation 1, the enumeration of status 5 returns 2.
    EXPECT_EQ(m->EnumIconArticulation(5, [](int, int a, const char*, long) { return a < 2 ? 1 : 0; }, 0), 2);

    seen.clear();
    EXPECT_EQ(m->EnumIconVariation(7, 1, Collect, reinterpret_cast<long>(&seen)), 3);
    // Variations print in decimal: 256 is 0x100 and 261 is 0x105, matching the singer IDs above.
    EXPECT_EQ(seen, (std::vector<std::string>{"7/1/0 Sakura", "7/1/256 Alto", "7/1/261 Bass"}));
    EXPECT_EQ(m->EnumIconVariation(7, 1, [](int, int, int, const char*, long) { return 0; }, 0), 0);

    CCrossReferenceMap map;
    // The (5, 1) variation map holds two entries, and Lookup by full icon ID fills the name.
    m->GetVariationReferenceMap(map, 5, 1);
    std::string name;
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.Lookup(CArdelDBManager::MakeIconID(5, 1, 2), &name), 1);
    EXPECT_EQ(name, "f");
    CCrossReferenceMap statuses;
    m->GetStatusReferenceMap(statuses);
    EXPECT_EQ(statuses.GetCount(), 4);
    // Status keys carry only the status byte: 5 << 24 is 0x05000000 for Dynamics.
    EXPECT_EQ(statuses.Lookup(5u << 24, &name), 1);
    EXPECT_EQ(name, "Dynamics");
}

// Each case writes a differently broken AiconDB.def plus preset files, opens the database, and
// checks list 1 (marks), the size of list 2 (crescendos) and the one box shown.
TEST_F(DBManager, IconDatabaseFileFaults)
{
    struct Case {
        const char* def;
        std::vector<const char*> presets;
        std::vector<std::string> marks;
        size_t crescendos;
        std::string message;
    } cases[] = {
        {"[Dynamics]\nDynaff = a, b ,c\nCrescendo = x\nDecrescendo = y\n", {"a", "c", "x", "y"}, {"a", "c"}, 1,
         "File not found !"},
        {"[Dynamics]\nDynaff = a\n", {"a"}, {"a"}, 0, "Entry key \"Crescendo\" not found"},
        {"[Other]\nDynaff = a\n", {"a"}, {}, 0, "Section key \"[Dynamics]\" not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def);
        // Removed so that preset files from the previous case are gone.
        std::filesystem::remove_all(Root() / "icons");
        // An empty preset list writes only the definition, and each later call adds the named
        // preset. In the first case "b" gets no preset, so it drops out of the marks and causes
        // the "File not found" box.
        WriteIconDatabase(c.def, {});
        for (const char* p : c.presets) {
            WriteIconDatabase(c.def, {p});
        }
        boxes.texts.clear();
        auto m = Open();
        const IconList& marks = m->GetIconDB()->GetList(1);
        ASSERT_EQ(marks.size(), c.marks.size());
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i]->GetIDString(), c.marks[i]);
            // Variations are numbered from 1 after dropped entries, so "c" gets 2, not 3.
            EXPECT_EQ(marks[i]->GetVariation(), static_cast<int>(i + 1));
        }
        EXPECT_EQ(m->GetIconDB()->GetList(2).size(), c.crescendos);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].starts_with(c.message)) << boxes.texts[0];
        m->CloseDatabase();
    }
}

TEST_F(DBManager, UserFileFaults)
{
    // IconID is accepted in hex after "$" or in decimal: 83984386 is 0x05018002.
    Write("user/User.def",
          "[Dynaff]\n300 = #USER0001\n1 = #USER0002\n2 = #USER0003\n3 = #USER0004\n4 = #USER0005\n"
          "[#USER0001]\nIconID = $05018001\nIDS = big\nOriginal = 1\n"
          "[#USER0002]\nIconID = $05018001\nIDS = hex id\nOriginal = 1\nStartDyn = 500\n"
          "[#USER0003]\nIconID = 83984386\nIDS = decimal id\nOriginal = 2\n"
          "[#USER0004]\nIconID = $05028003\nIDS = other kind\nOriginal = 1\n"
          "[#USER0005]\nIconID = $05018005\nIDS = \nOriginal = 1\n");
    auto m = Open();
    const IconList& list = m->GetUserDB()->GetList(1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetIDString(), "hex id");
    // A StartDyn of 500 in the file is read back as 127.
    EXPECT_EQ(static_cast<CIconDynamics*>(list[0].get())->GetStartDynamics(), 127);
    EXPECT_EQ(list[1]->GetIDString(), "decimal id");
    EXPECT_EQ(list[1]->GetOriginalVariation(), 2);
    ASSERT_EQ(boxes.texts.size(), 3u);  // the key 300, the wrong kind, the empty name
    for (const std::string& text : boxes.texts) {
        EXPECT_TRUE(text.starts_with("Invalid section")) << text;
    }
    // IsChanged stays 0 even though sections were dropped while loading.
    EXPECT_EQ(m->GetUserDB()->IsChanged(), 0);
}

// Three sessions: open and close with no changes, then register, replace, unregister and restore,
// then reload from User.def.
TEST_F(DBManager, UserIconsSurviveARestart)
{
    const std::filesystem::path userFile = Root() / "user/User.def";
    {
        auto m = Open();
        m->CloseDatabase();
        EXPECT_FALSE(std::filesystem::exists(userFile));  // nothing changed, nothing written
    }
    uint32_t ids[3] = {};
    {
        auto m = Open();
        // An icon that names no model could not be read back: refused, still the caller's.
        CIconDynamics orphan(5, 2, 1);
        EXPECT_EQ(m->RegisterIconObject(&orphan), 0u);
        // ids[0] is unregistered right away, ids[1] is later replaced, and ids[2] is removed and
        // restored.
        for (uint32_t& id : ids) {
            auto* icon = new CIconDynamics(5, 2, 1);
            // &id - ids is the loop index, 0 to 2.
            icon->SetIDString("mine " + std::to_string(&id - ids));
            icon->SetOriginalVariation(1);
            id = m->RegisterIconObject(icon);
            if (&id == ids) {
                std::unique_ptr<CIconObject> removed(m->UnregisterIconObject(id));
                ASSERT_EQ(removed.get(), icon);
            }
        }
        // User variations start at 0x8001 and freed ones are not handed out again in the same
        // session: ids[1] gets 0x8002 although 0x8001 was freed.
        EXPECT_EQ(ids[0], 0x05028001u);
        EXPECT_EQ(ids[1], 0x05028002u);
        EXPECT_EQ(ids[2], 0x05028003u);
        // The replacement carries the ID of the icon it replaces. The old object comes back to the
        // caller to delete.
        auto* replacement = new CIconDynamics(5, 2, 0x8002);
        replacement->SetIDString("mine 1");
        replacement->SetOriginalVariation(1);
        replacement->SetCaption("replaced");
        std::unique_ptr<CIconObject> old(m->ReplaceIconObject(replacement));
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(m->GetModelIconObject(ids[1])->GetCaption(), "replaced");
        std::unique_ptr<CIconObject> gone(m->UnregisterIconObject(ids[2]));
        // Restore takes the object back, so release keeps the unique_ptr from deleting it.
        EXPECT_EQ(m->RestoreUserIconObject(gone.get()), 1);
        gone.release();
        m->CloseDatabase();
    }
    CxTypedFile saved;
    ASSERT_EQ(saved.Load(userFile.string(), 0), 1);
    // The saved file names its sections afresh from #USER0001. The icon with variation 0x8003 is
    // stored as #USER0002, still with IconID $05028003.
    EXPECT_EQ(saved.ReadAt("Crescendo", "2", nullptr), "#USER0001");
    EXPECT_EQ(saved.ReadAt("Crescendo", "3", nullptr), "#USER0002");
    EXPECT_EQ(saved.ReadAt("#USER0002", "IconID", nullptr), "$05028003");
    {
        auto m = Open();
        // The icon unregistered in the last session stays unknown, and no boxes means the written
        // file loads cleanly.
        EXPECT_EQ(m->VerifyIconID(ids[0]), 0);
        EXPECT_EQ(m->GetModelIconObject(ids[1])->GetCaption(), "replaced");
        EXPECT_EQ(m->GetModelIconObject(ids[2])->GetIDString(), "mine 2");
        EXPECT_TRUE(boxes.texts.empty());
    }
}

TEST_F(DBManager, RegistrationOwnershipAndTheUserFileLimit)
{
    auto m = Open();
    // A kind without user icons: 0, and the caller still owns the icon.
    auto singer = std::make_unique<CIconSinger>();
    EXPECT_EQ(m->RegisterIconObject(singer.get()), 0u);
    // Each registration up to kMaxUserIcons succeeds: i | 0x8000 gives 0x8001 for i = 1.
    for (int i = 1; i <= CUserDB::kMaxUserIcons; ++i) {
        auto* icon = new CIconDynamics(5, 1, 1);
        icon->SetIDString("u" + std::to_string(i));
        icon->SetOriginalVariation(1);
        ASSERT_EQ(m->RegisterIconObject(icon), CArdelDBManager::MakeIconID(5, 1, i | 0x8000));
    }
    // The 257th could not be read back from "User.def": refused, and still the caller's.
    auto extra = std::make_unique<CIconDynamics>(5, 1, 7);
    extra->SetOriginalVariation(1);
    EXPECT_EQ(m->RegisterIconObject(extra.get()), 0u);
    // The refused icon keeps its variation 7, so it was not renumbered.
    EXPECT_EQ(extra->GetVariation(), 7);
    m->CloseDatabase();
    auto again = Open();
    // Reopening reads back all kMaxUserIcons icons without a box.
    EXPECT_EQ(again->GetUserDB()->GetList(1).size(), static_cast<size_t>(CUserDB::kMaxUserIcons));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(DBManager, ExpressionUserIconsSurviveARestart)
{
    uint32_t id = 0;
    {
        auto m = Open();
        std::unique_ptr<CIconObject> copy(m->CreateIconObject(CArdelDBManager::MakeIconID(1, 1, 1)));
        // release passes ownership of the copy to the raw pointer, and registration then takes it.
        auto* attack = static_cast<CIconNoteAttack*>(copy.release());
        attack->SetIDString("my attack");
        attack->SetDuration(5);
        id = m->RegisterIconObject(attack);
        ASSERT_EQ(id, CArdelDBManager::MakeIconID(1, 1, 0x8001));
        // Registration also adds a virtual expression item under the icon's ID string. Lookup
        // finds it as 1, and after unregistering it gives -1.
        EXPECT_EQ(m->GetExpressionDB()->FindVirtualExpItemID(*attack->GetExpressionEntry(), "my attack"), 1);
        m->CloseDatabase();
    }
    {
        auto m = Open();
        // dynamic_cast checks that the reloaded model object is still an attack icon.
        auto* attack = dynamic_cast<CIconNoteAttack*>(m->GetModelIconObject(id));
        ASSERT_NE(attack, nullptr);
        EXPECT_EQ(attack->GetDuration(), 5);
        EXPECT_EQ(attack->GetOriginalVariation(), 1);
        // The entry is copied before unregistering, and the later lookup uses the copy.
        const tagExpressionEntry entry = *attack->GetExpressionEntry();
        std::unique_ptr<CIconObject> removed(m->UnregisterIconObject(id));
        ASSERT_NE(removed, nullptr);
        EXPECT_EQ(m->GetExpressionDB()->FindVirtualExpItemID(entry, "my attack"), -1);
        // Restore takes ownership back, so release keeps the unique_ptr from deleting it.
        EXPECT_EQ(m->RestoreUserIconObject(removed.get()), 1);
        removed.release();
        // A model item is the manager's: it cannot be removed as a user icon.
        EXPECT_EQ(m->UnregisterIconObject(CArdelDBManager::MakeIconID(1, 1, 1)), nullptr);
        m->CloseDatabase();
    }
    auto m = Open();
    EXPECT_NE(m->GetModelIconObject(id), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
    // Pins the exact preset file name for directory "/t", number 2 and name "abc".
    EXPECT_EQ(CExpressionDB::UserPresetFileName("/t", 2, "abc"), "/t/ua02_9e9d9c.aic");
}

// ButtonCaption keeps up to 22 display units, with a wide character counting two. A longer name is
// cut and gets ". . .": 30 x's keep 22, and 12 wide characters (24 units) keep 11. Tab and DEL are
// dropped.
TEST(DBButtons, Caption)
{
    auto wide = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += "さ";
        }
        return s;
    };
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {std::string(30, 'x'), std::string(22, 'x') + ". . ."},
        {wide(11), wide(11)},  // 22 units
        {wide(12), wide(11) + ". . ."},
        {"a\tb\x7f", "ab"},
        {"ｻｸﾗ", "ｻｸﾗ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CArdelDBIF::ButtonCaption(c.name), c.shown);
    }
    // The section name is put in brackets, and the file path follows after a blank line.
    EXPECT_EQ(CArdelDBIF::MessageText(kMsgInvalidSection, "Dynaff", "/x/User.def", ""),
              "Invalid section \"[Dynaff]\".\n\nfile : /x/User.def");
}
