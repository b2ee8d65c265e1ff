// Skins from fixture folders registered in a test registry: the built-in skin, enumeration and
// its fall-backs, colours and pictures of an installed skin, note skins, failed changes, the
// choice kept across runs, and the skinned button.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <map>

#include "editor/controls/SkinButton.h"
#include "editor/app/SkinManager.h"
#include "editor/controls/ControlsTest.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

// Top-left pixel of a picture with the alpha byte masked off, or 0 for a null pointer or an empty
// image, so a missing picture compares as 0 instead of being dereferenced.
QRgb Pixel(const QImage* image) { return image && !image->isNull() ? image->pixel(0, 0) & 0xFFFFFF : 0; }

// Each test writes skin keys under the manager's registry root and builds the skin folders under a
// "skins" folder of the test root.
class SkinManagerTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // RegisterKey points SKINDIR at this folder, so only skins created here can be found.
        m_skinDir = Root() / "skins";
        fs::create_directories(m_skinDir);
    }

    // Creates the root key if needed; the ASSERTs stop the test when the registry write fails, so
    // later expectations never run on a half-built setup.
    void SetRoot(const char* name, const std::string& value)
    {
        cx::RegKey key;
        ASSERT_EQ(key.Create(cx::HKEY_LOCAL_MACHINE, CSkinManager::kRegistryKey), 0);
        ASSERT_EQ(key.SetString(name, value), 0);
    }
    // The two markers tell a missing root key apart from a missing value when an expectation about
    // the stored choice fails.
    std::string GetRoot(const char* name)
    {
        cx::RegKey key;
        std::string value;
        if (key.Open(cx::HKEY_LOCAL_MACHINE, CSkinManager::kRegistryKey) != 0) return "(no key)";
        return key.QueryString(name, value) == 0 ? value : "(none)";
    }
    // A skin key with its NAME (none when name is null).
    void RegisterKey(const std::string& key, const char* name)
    {
        // Every registered key also rewrites SKINDIR, so the order of RegisterKey calls does not
        // matter.
        SetRoot("SKINDIR", m_skinDir.string());
        cx::RegKey sub;
        // The skin key is a subkey of the root, joined with a backslash, e.g. "...\\Blue".
        ASSERT_EQ(sub.Create(cx::HKEY_LOCAL_MACHINE, std::string(CSkinManager::kRegistryKey) + "\\" + key), 0);
        if (name) {
            ASSERT_EQ(sub.SetString("NAME", name), 0);
        }
    }
    // A candidate folder in the key's folder: its strings and one solid picture per id.
    void MakeCandidate(const std::string& key, const std::string& candidate, const std::string& name,
                       const std::map<int, std::string>& strings, const std::map<int, QRgb>& pictures)
    {
        // Layout is skins/<key>/<candidate>, so one key can hold several candidate folders.
        const fs::path folder = m_skinDir / key / candidate;
        fs::create_directories(folder);
        std::ofstream out(folder / CSkinManager::kStringsFile);
        // Id 100 holds the name the manager compares with the key's NAME; the other ids follow in
        // the same "id = text" form.
        out << "[Strings]\n100 = " << name << "\n";
        for (const auto& [id, text] : strings) out << id << " = " << text << "\n";
        for (const auto& [id, colour] : pictures) {
            // Ids 115 and 117 get 16-pixel-wide pictures, 116 a 32-pixel one and every other id 20
            // pixels, all 8 high.
            QImage image(id == 115 || id == 117 ? 16 : id == 116 ? 32 : 20, 8, QImage::Format_RGB32);
            image.fill(colour);
            // Each picture is saved as "<id>.png" in the candidate folder.
            ASSERT_TRUE(image.save(QString::fromStdString((folder / (std::to_string(id) + ".png")).string())));
        }
    }
    // A whole skin "key" named name whose pictures are all one colour.
    void InstallSkin(const std::string& key, const std::string& name, QRgb colour,
                     const std::map<int, std::string>& strings = {})
    {
        // One candidate folder named "skin" whose strings name matches the key's NAME.
        RegisterKey(key, name.c_str());
        MakeCandidate(key, "skin", name, strings,
                      {{101, colour}, {102, colour}, {103, colour}, {104, colour}, {107, colour}, {115, colour},
                       {116, colour}, {117, colour}, {118, colour}, {119, colour}, {120, colour}});
    }
    // Colour of the first image in the second note list, or 0 when that list is empty.
    static QRgb NoteImagePixel(const CSkinManager& skins)
    {
        std::array<const CImageList*, 3> lists{};
        std::array<COLORREF, 16> colours{};
        skins.GetNoteImages(lists, colours);
        return lists[1]->GetImageCount() > 0 ? lists[1]->Image(0).pixel(0, 0) & 0xFFFFFF : 0;
    }
    // Colour of the first panel bitmap, used to tell which skin's pictures are loaded.
    static QRgb PanelPixel(const CSkinManager& skins)
    {
        std::array<const QImage*, 3> panel{};
        skins.GetPanelBitmaps(panel);
        return Pixel(panel[0]);
    }

    fs::path m_skinDir;
};

// With no SKINDIR in the registry, enumeration still succeeds and lists no skins, and every getter
// hands out the built-in resources.
TEST_F(SkinManagerTest, WithoutRegistryTheBuiltInSkinHasEveryPicture)
{
    CSkinManager skins;
    ASSERT_TRUE(skins.EnumerateSkins());
    EXPECT_EQ(skins.GetSkinName(), "Default");
    EXPECT_EQ(skins.GetNoteSkinName(), "Default");
    std::vector<std::string> names;
    skins.GetSkinNames(names);
    EXPECT_TRUE(names.empty());

    std::array<const QImage*, 3> three{};
    skins.GetPanelBitmaps(three);
    for (const QImage* i : three) EXPECT_FALSE(i->isNull());
    EXPECT_EQ(skins.GetPanelBitmapHeight(), three[0]->height());
    skins.GetPianoRollBitmaps(three);
    for (const QImage* i : three) EXPECT_FALSE(i->isNull());
    // The piano roll keyboard height must divide by 12; e.g. a 96-pixel picture gives 8-pixel
    // keys.
    EXPECT_EQ(three[0]->height() % 12, 0) << "the keyboard is one octave of equal keys";
    std::array<const QImage*, 2> ruler{};
    std::array<COLORREF, 7> rulerColours{};
    skins.GetRulerResources(ruler, rulerColours);
    EXPECT_EQ(ruler[1]->size(), QSize(12, 8));
    EXPECT_EQ(rulerColours[5], RGB(243, 142, 0));
    // The interface form of the ruler getter must agree with the array form.
    const RulerResources forPanes = static_cast<const ISkinSource&>(skins).GetRulerResources();
    EXPECT_EQ(forPanes.bitmaps[1].size(), QSize(12, 8));
    EXPECT_EQ(forPanes.colours[RulerResources::kCursorLine1], qRgb(243, 142, 0));
    std::array<COLORREF, 17> paneColours{};
    skins.GetCtrlPaneResources(three, paneColours);
    for (const QImage* i : three) EXPECT_FALSE(i->isNull());
    EXPECT_EQ(paneColours[16], RGB(65, 65, 65));
    std::array<const CImageList*, 3> notes{};
    std::array<COLORREF, 16> noteColours{};
    skins.GetNoteImages(notes, noteColours);
    // 48 images per list is three states times 16 track colours.
    for (const CImageList* l : notes) EXPECT_EQ(l->GetImageCount(), 48) << "three states for 16 track colours";
    EXPECT_EQ(noteColours[15], RGB(181, 126, 123));
    const CImageList* tabs = nullptr;
    const CImageList* scroll = nullptr;
    const QImage* splitter = nullptr;
    COLORREF tabColour = 0;
    skins.GetTabBarResources(tabs, scroll, splitter, tabColour);
    EXPECT_EQ(tabs->GetImageCount(), 6);
    EXPECT_EQ(scroll->GetImageCount(), 16);
    EXPECT_EQ(qAlpha(tabs->Image(0).pixel(0, 0)), 0) << "magenta is transparent";
    EXPECT_EQ(tabColour, RGB(52, 39, 8));
    // The same pictures as the button panel and the tab bar take them.
    const ISkinSource& source = skins;
    const PanelResources panel = source.GetPanelResources();
    for (const QImage& i : panel.bitmaps) EXPECT_FALSE(i.isNull());
    EXPECT_EQ(panel.bitmaps[0].height(), skins.GetPanelBitmapHeight());
    const TabBarResources tabBar = source.GetTabBarResources();
    EXPECT_EQ(tabBar.tabs.GetImageCount(), 6);
    EXPECT_EQ(tabBar.scrollButtons.GetImageCount(), 16);
    EXPECT_EQ(tabBar.splitter.size(), splitter->size());
    EXPECT_EQ(tabBar.colour, qRgb(52, 39, 8));
    std::array<const QImage*, 4> horz{}, vert{};
    COLORREF hc = 1, vc = 1;
    // Only the pictures are checked here; hc and vc start at 1 but their values are not asserted.
    skins.GetScoreWndResources(horz, hc, vert, vc);
    for (const QImage* i : horz) EXPECT_FALSE(i->isNull());
    for (const QImage* i : vert) EXPECT_FALSE(i->isNull());
    std::array<const QImage*, 9> buttons{};
    skins.GetButtonBitmaps(buttons);
    for (const QImage* i : buttons) EXPECT_FALSE(i->isNull());
    EXPECT_EQ(buttons[0]->size(), QSize(17, 17));
    EXPECT_EQ(buttons[8]->size(), QSize(18, 18));
    // score is not initialised, so the asserted values in elements 6 and 7 are written by
    // GetScoreColors itself.
    COLORREF score[8];
    skins.GetScoreColors(score);
    EXPECT_EQ(score[0], RGB(112, 112, 112));
    EXPECT_EQ(score[1], RGB(240, 235, 214));
    EXPECT_EQ(score[6], 1u);
    EXPECT_EQ(score[7], 0u);
}

// Key "Two" has two matching candidates, "NoName" has no NAME value, "Other" has a candidate whose
// strings name differs, "Empty" has no folder, and "Last" is named "Zed"; only "Zed" and "Twice"
// pass.
TEST_F(SkinManagerTest, EnumerationOffersOnlySkinsWithAMatchingFolder)
{
    RegisterKey("Two", "Twice");
    MakeCandidate("Two", "a", "Twice", {}, {{101, 0x112233}});
    MakeCandidate("Two", "b", "Twice", {}, {{101, 0x445566}});
    RegisterKey("NoName", nullptr);
    MakeCandidate("NoName", "a", "NoName", {}, {});
    RegisterKey("Other", "Other");
    MakeCandidate("Other", "a", "Not the name", {}, {});
    RegisterKey("Empty", "Empty");
    RegisterKey("Last", "Zed");
    MakeCandidate("Last", "x", "Zed", {}, {});
    // STANDARD names a key, compared without regard to case, and that skin is listed ahead of the
    // others.
    SetRoot("STANDARD", "last");  // key names match in any case
    SetRoot("SKIN", "Two");

    CSkinManager skins;
    ASSERT_TRUE(skins.EnumerateSkins());
    std::vector<std::string> names;
    skins.GetSkinNames(names);
    // The order is "Zed" before "Twice" although "Twice" is the current skin.
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Twice"})) << "the standard skin first";
    EXPECT_EQ(skins.GetSkinName(), "Twice");
    // Of two folders with the same name, candidate "a" with colour 0x112233 is the one loaded.
    EXPECT_EQ(PanelPixel(skins), 0x112233u) << "the first candidate found";
}

// SKIN "Default" keeps the built-in pictures even with a skin installed, while NOTE still selects
// "Blue" for the note images.
TEST_F(SkinManagerTest, SkinDefaultKeepsTheBuiltInSkin)
{
    InstallSkin("Blue", "Blue Steel", 0x0000FF);
    SetRoot("SKIN", "Default");
    SetRoot("NOTE", "Blue");
    CSkinManager skins;
    skins.EnumerateSkins();
    EXPECT_EQ(skins.GetSkinName(), "Default");
    const QImage builtIn = CSkinManager::DefaultBitmap(8000);
    EXPECT_EQ(PanelPixel(skins), Pixel(&builtIn));
    EXPECT_EQ(skins.GetNoteSkinName(), "Blue Steel") << "the note skin is chosen on its own";
    EXPECT_EQ(NoteImagePixel(skins), 0x0000FFu);
}

TEST_F(SkinManagerTest, AnInstalledSkinBringsItsPicturesAndColours)
{
    // Colours are read as six hex digits in either case, with an optional leading "#"; e.g.
    // "00ff00" gives RGB(0, 255, 0) in score[2] and "#102030" gives ruler colour 0.
    InstallSkin("Blue", "Blue Steel", 0x0000FF,
                {{45, "FF0000"}, {46, "00ff00"}, {7, "0000FF"}, {44, "#102030"}, {11, "ABCDEF"}, {49, "010203"}});
    SetRoot("SKIN", "Blue");
    SetRoot("NOTE", "Blue");
    CSkinManager skins;
    skins.EnumerateSkins();
    ASSERT_EQ(skins.GetSkinName(), "Blue Steel");
    EXPECT_EQ(skins.GetNoteSkinName(), "Blue Steel");
    COLORREF score[8];
    skins.GetScoreColors(score);
    EXPECT_EQ(score[0], RGB(0, 0, 255));
    EXPECT_EQ(score[1], RGB(255, 0, 0)) << "FF0000 is pure red";
    EXPECT_EQ(score[2], RGB(0, 255, 0));
    EXPECT_EQ(score[3], RGB(161, 157, 136)) << "a missing colour keeps the built-in one";
    std::array<const QImage*, 2> ruler{};
    std::array<COLORREF, 7> rulerColours{};
    skins.GetRulerResources(ruler, rulerColours);
    EXPECT_EQ(rulerColours[0], RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(Pixel(ruler[0]), 0x0000FFu);
    // No picture file is made for the second ruler bitmap, so it stays a null image instead of
    // taking the built-in one.
    EXPECT_TRUE(ruler[1]->isNull()) << "a missing picture stays empty";
    std::array<const CImageList*, 3> notes{};
    std::array<COLORREF, 16> noteColours{};
    skins.GetNoteImages(notes, noteColours);
    EXPECT_EQ(noteColours[0], RGB(0xAB, 0xCD, 0xEF));
    // The note lists hold four images here, not the built-in 48.
    EXPECT_EQ(notes[0]->GetImageCount(), 4);
    EXPECT_EQ(notes[1]->GetImageCount(), 4);

    // The skin's own colours for a Reset, and the built-in ones.
    COLORREF out[8] = {77, 0, 0, 0, 0, 0, 0, 0};
    // For an installed skin only the colours it defines overwrite out, so out[0] keeps the
    // caller's 77.
    ASSERT_TRUE(skins.GetSkinColors("Blue Steel", out));
    EXPECT_EQ(out[0], 77u) << "left as the caller filled it";
    EXPECT_EQ(out[1], RGB(255, 0, 0));
    // "Default" fills out[0] with the frame colour of the loaded skin, blue here, and the rest
    // with built-in colours.
    ASSERT_TRUE(skins.GetSkinColors("Default", out));
    EXPECT_EQ(out[0], RGB(0, 0, 255)) << "the current frame colour";
    EXPECT_EQ(out[1], RGB(240, 235, 214));
    COLORREF none[8] = {5, 5, 5, 5, 5, 5, 9, 9};
    // An unknown name returns false, leaves the first six colours untouched and still writes
    // elements 6 and 7.
    EXPECT_FALSE(skins.GetSkinColors("Missing", none));
    EXPECT_EQ(none[1], 5u);
    EXPECT_EQ(none[6], 1u);
    EXPECT_EQ(none[7], 0u);
}

// Neither an unknown name nor a key whose folder vanished after enumeration may change the shown
// name or pictures.
TEST_F(SkinManagerTest, AFailedChangeKeepsNameAndPicturesTogether)
{
    InstallSkin("Blue", "Blue Steel", 0x0000FF);
    InstallSkin("Red", "Red", 0xFF0000);
    SetRoot("SKIN", "Blue");
    SetRoot("NOTE", "Blue");
    {
        CSkinManager skins;
        skins.EnumerateSkins();
        ASSERT_EQ(skins.GetSkinName(), "Blue Steel");
        EXPECT_FALSE(skins.LoadSkin("Not Installed"));
        fs::remove_all(m_skinDir / "Red");  // installed at start-up, gone since
        EXPECT_FALSE(skins.LoadSkin("Red"));
        EXPECT_FALSE(skins.LoadNoteSkin("Red"));
        EXPECT_EQ(skins.GetSkinName(), "Blue Steel");
        EXPECT_EQ(skins.GetNoteSkinName(), "Blue Steel");
        EXPECT_EQ(PanelPixel(skins), 0x0000FFu);
        EXPECT_EQ(NoteImagePixel(skins), 0x0000FFu);
    }
    // The registry stores key names, "Blue", not the display name "Blue Steel".
    EXPECT_EQ(GetRoot("SKIN"), "Blue") << "the registry keeps the skin that is shown";
    EXPECT_EQ(GetRoot("NOTE"), "Blue");
}

TEST_F(SkinManagerTest, TheChoiceSurvivesTheRunThroughTheRegistry)
{
    InstallSkin("Blue", "Blue Steel", 0x0000FF);
    SetRoot("SKIN", "Default");
    SetRoot("NOTE", "Default");
    {
        CSkinManager skins;
        skins.EnumerateSkins();
        std::array<const QImage*, 3> panel{};
        skins.GetPanelBitmaps(panel);
        const QImage* first = panel[0];
        ASSERT_TRUE(skins.LoadSkin("Blue Steel"));
        // LoadSkin replaces the images in place, so a pointer taken before the change shows the
        // new colour.
        EXPECT_EQ(Pixel(first), 0x0000FFu) << "a pointer handed out shows the new skin";
        ASSERT_TRUE(skins.LoadNoteSkin("Default"));
    }
    EXPECT_EQ(GetRoot("SKIN"), "Blue");
    EXPECT_EQ(GetRoot("NOTE"), "Default");
    // A second manager reads the choice the first one wrote on destruction.
    CSkinManager next;
    next.EnumerateSkins();
    EXPECT_EQ(next.GetSkinName(), "Blue Steel");
    EXPECT_EQ(next.GetNoteSkinName(), "Default");
    // The note images come from "Default" again, so they are no longer the blue ones.
    EXPECT_NE(NoteImagePixel(next), 0x0000FFu);
}

// A manager that never ran EnumerateSkins writes nothing to the registry when destroyed.
TEST_F(SkinManagerTest, AManagerThatNeverEnumeratedLeavesTheRegistryAlone)
{
    SetRoot("SKIN", "Blue");
    { CSkinManager unused; }
    EXPECT_EQ(GetRoot("SKIN"), "Blue");
}

// SKINDIR exists but no key matches "Gone", so both choices fall back to "Default", and a null
// name is refused.
TEST_F(SkinManagerTest, AChosenSkinThatIsGoneFallsBackToDefault)
{
    SetRoot("SKINDIR", m_skinDir.string());
    SetRoot("SKIN", "Gone");
    SetRoot("NOTE", "Gone");
    CSkinManager skins;
    skins.EnumerateSkins();
    EXPECT_EQ(skins.GetSkinName(), "Default");
    EXPECT_EQ(skins.GetNoteSkinName(), "Default");
    EXPECT_FALSE(skins.LoadSkin(nullptr));
}

// The button returns the picture for its current state, or null before SetBitmaps; the third
// picture is passed as null here.
TEST_F(SkinManagerTest, SkinButtonShowsThePictureOfItsState)
{
    QImage normal(17, 17, QImage::Format_RGB32), pressed(normal.size(), normal.format()),
        disabled(normal.size(), normal.format());
    normal.fill(0x010101);
    pressed.fill(0x020202);
    disabled.fill(0x030303);
    CSkinButton button;
    EXPECT_EQ(button.CurrentBitmap(), nullptr);
    button.SetBitmaps(&normal, &pressed, nullptr, &disabled);
    // The size hint comes from the normal picture, 17 by 17.
    EXPECT_EQ(button.sizeHint(), QSize(17, 17));
    EXPECT_EQ(button.CurrentBitmap(), &normal);
    button.setDown(true);
    EXPECT_EQ(button.CurrentBitmap(), &pressed);
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentBitmap(), &disabled);
    button.setEnabled(true);
    // The button keeps the pointer and checks the image when asked, so emptying the image
    // afterwards makes it return null.
    normal = QImage();  // a picture the skin left empty draws nothing
    EXPECT_EQ(button.CurrentBitmap(), nullptr);
}

}  // namespace
