/*
 * Finds the installed skin folders listed in the registry, loads one skin's pictures and colours
 * (or the built-in set), and hands them to views through resource getters. EnumerateSkins fills
 * the parallel name, path and key lists that FindSkin, LoadSkin and KeyOf search, and then loads
 * the chosen skin and note skin. Note images and colours can come from a different skin than the
 * rest, tracked by m_noteSkinName. SaveChoice writes both choices back as registry keys. The
 * pointer getters return addresses of members, so a later load changes what those pointers show.
 */
#include "editor/app/SkinManager.h"

#include <QFile>
#include <algorithm>
#include <strings.h>

#include "editor/controls/ResourceTable.h"
#include "platform/Registry.h"
#include "seqlib/model/TypedFile.h"

CSkinManager theSkinManager;

// The function-local static registers the compiled-in skins resource on the first call only, and
// later calls do nothing.
static void InitSkinResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(skins);
        return true;
    }();
    (void)registered;
}

namespace {

namespace fs = std::filesystem;

// Resource ids of an installed skin and of the built-in one, member by member.
constexpr std::array<int, 3> kPanelIds = {101, 102, 103};
constexpr std::array<int, 3> kPanelDefaults = {8000, 8001, 8002};
constexpr std::array<int, 3> kPianoRollIds = {106, 104, 105};
constexpr std::array<int, 3> kPianoRollDefaults = {8003, 8006, 8005};
constexpr std::array<int, 2> kRulerIds = {107, 108};
constexpr std::array<int, 2> kRulerDefaults = {8004, 141};
// Colour ids are keys in a skin's Strings section. The default colour at the same index is used
// when a key is missing.
constexpr std::array<int, 7> kRulerColourIds = {44, 1, 2, 3, 4, 5, 6};
constexpr std::array<int, 6> kScoreColourIds = {7, 45, 46, 8, 9, 10};
constexpr std::array<int, 3> kNoteImageIds = {115, 116, 117};
constexpr std::array<int, 3> kNoteImageDefaults = {8052, 8054, 8053};
// The note image strips are cut into frames 4, 8 and 4 pixels wide and 8 high, and the first and
// third have their key colour cut out.
constexpr std::array<int, 3> kNoteImageWidths = {4, 8, 4};
constexpr std::array<bool, 3> kNoteImageMasked = {true, false, true};
constexpr std::array<int, 3> kCtrlPaneIds = {111, 109, 110};
constexpr std::array<int, 3> kCtrlPaneDefaults = {8018, 8016, 8017};
constexpr std::array<int, 17> kCtrlPaneColourIds = {47, 48, 27, 28, 29, 30, 31, 34, 33, 32, 35, 38, 37, 36, 41, 40, 39};
constexpr int kTabImagesId = 113, kTabImagesDefault = 8037;
constexpr int kTabScrollId = 114, kTabScrollDefault = 133;
constexpr int kTabSplitterId = 112, kTabSplitterDefault = 8019;
constexpr int kTabColourId = 49, kHorzFrameColourId = 42, kVertFrameColourId = 43;
constexpr std::array<int, 4> kHorzFrameIds = {127, 130, 129, 128};
constexpr std::array<int, 4> kHorzFrameDefaults = {9492, 9491, 9497, 9495};
constexpr std::array<int, 4> kVertFrameIds = {126, 131, 125, 132};
constexpr std::array<int, 4> kVertFrameDefaults = {9493, 9490, 9496, 9494};
// Ids 120 and 123 each appear twice, so two button slots share each of those pictures.
constexpr std::array<int, 9> kButtonIds = {120, 119, 120, 121, 123, 122, 123, 124, 118};
constexpr std::array<int, 9> kButtonDefaults = {8011, 8010, 8011, 8012, 8014, 8013, 8014, 8015, 235};

constexpr std::array<COLORREF, 7> kDefaultRulerColours = {RGB(0, 0, 0),       RGB(65, 65, 65),   RGB(104, 104, 104),
                                                          RGB(104, 104, 104), RGB(65, 65, 65),   RGB(243, 142, 0),
                                                          RGB(89, 88, 88)};
constexpr std::array<COLORREF, 6> kDefaultScoreColours = {RGB(112, 112, 112), RGB(240, 235, 214), RGB(210, 205, 172),
                                                          RGB(161, 157, 136), RGB(209, 204, 172), RGB(209, 204, 172)};
constexpr std::array<COLORREF, 16> kDefaultNoteColours = {
    RGB(181, 162, 123), RGB(179, 181, 123), RGB(157, 181, 123), RGB(135, 181, 123),
    RGB(123, 181, 133), RGB(123, 181, 154), RGB(123, 181, 176), RGB(123, 164, 181),
    RGB(123, 142, 181), RGB(125, 123, 181), RGB(169, 123, 181), RGB(181, 123, 171),
    RGB(181, 123, 149), RGB(181, 123, 127), RGB(181, 140, 123), RGB(181, 126, 123)};
constexpr std::array<COLORREF, 17> kDefaultCtrlPaneColours = {
    RGB(129, 135, 146), RGB(103, 108, 117), RGB(84, 96, 105),  RGB(229, 230, 232), RGB(192, 194, 198),
    RGB(41, 46, 55),    RGB(118, 123, 138), RGB(65, 65, 65),   RGB(156, 161, 169), RGB(65, 65, 65),
    RGB(42, 42, 42),    RGB(42, 42, 42),    RGB(185, 190, 199), RGB(42, 42, 42),   RGB(65, 65, 65),
    RGB(156, 161, 169), RGB(65, 65, 65)};
constexpr COLORREF kDefaultTabColour = RGB(52, 39, 8);
constexpr COLORREF kDefaultFrameColour = RGB(0, 0, 0);

// Builds a list of frames of the given size from one strip, first cutting out the key colour when
// masked.
CImageList MakeImageList(const QImage& strip, QSize size, bool masked)
{
    CImageList list(size);
    list.Add(masked ? CImageList::CutKeyColour(strip) : strip);
    return list;
}

bool SameName(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string RegString(const cx::RegKey& key, const char* name)
{
    std::string value;
    // QueryString returns 0 on success. Any failure gives an empty string, which EnumerateSkins
    // treats as unset.
    return key.QueryString(name, value) == 0 ? value : std::string();
}

// A key name that stays one folder below the skin folder.
bool IsPlainFolderName(const std::string& name)
{
    // For example, "blue" passes, while "", "..", and "a/b" are rejected.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// A candidate skin folder, read: its strings, and its pictures on demand.
struct CSkinManager::Skin {
    fs::path folder;
    CxTypedFile strings;

    // Records the folder even on failure, and succeeds only when the strings file is a regular
    // file and loads.
    bool Open(const fs::path& path)
    {
        folder = path;
        std::error_code ec;
        return fs::is_regular_file(path / kStringsFile, ec) && strings.Load((path / kStringsFile).string(), 0) != 0;
    }
    std::string String(int id) const { return strings.ReadAt("Strings", std::to_string(id), nullptr); }
    // "RRGGBB"; the fallback when the string is missing.
    COLORREF Colour(int id, COLORREF fallback) const
    {
        const std::string text = String(id);
        if (text.empty()) return fallback;
        // Only the first 31 characters are parsed as hex, with the top byte as red. For example,
        // "FF8000" gives RGB(255, 128, 0).
        const uint32_t v = static_cast<uint32_t>(CxTypedFile::ahextol(text.substr(0, 31)));
        return RGB(static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF));
    }
    QImage Bitmap(int id) const
    {
        const fs::path file = folder / (std::to_string(id) + ".png");
        QImage image(QString::fromStdString(file.string()));
        // A missing or unreadable file gives a null image, returned unconverted.
        return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

// Only the colours here: the pictures are read when a skin is loaded (at the latest by
// EnumerateSkins at start-up), so that the program's global manager reads no file before main.
CSkinManager::CSkinManager()
    : m_rulerColours(kDefaultRulerColours),
      m_scoreColours(kDefaultScoreColours),
      m_noteColours(kDefaultNoteColours),
      m_ctrlPaneColours(kDefaultCtrlPaneColours),
      m_tabColour(kDefaultTabColour)
{
}

CSkinManager::~CSkinManager()
{
    // Saves only when EnumerateSkins has run and the choice has not been saved since.
    if (m_enumerated && !m_choiceSaved) SaveChoice();
}

QImage CSkinManager::DefaultBitmap(int id)
{
    // Looks in the built-in skins resource first. Found images are converted to the same
    // premultiplied format as skin pictures.
    InitSkinResources();
    QImage image(QStringLiteral(":/skins/default/%1.png").arg(id));
    if (image.isNull()) return LoadBitmapResource(id);  // the shared controls' pictures
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool CSkinManager::EnumerateSkins()
{
    // Cleared first so a repeated call does not keep skins that have since been removed.
    m_names.clear();
    m_paths.clear();
    m_keys.clear();
    m_standardName.clear();
    cx::RegKey root;
    std::string skinDir, standardKey, skinKey, noteKey;
    if (root.Open(cx::HKEY_LOCAL_MACHINE, kRegistryKey, cx::KEY_READ) == 0) {
        skinDir = RegString(root, "SKINDIR");
        standardKey = RegString(root, "STANDARD");
        skinKey = RegString(root, "SKIN");
        noteKey = RegString(root, "NOTE");
        std::string subkey;
        for (uint32_t i = 0; root.EnumKey(i, subkey) == 0; ++i) {
            cx::RegKey key;
            if (key.Open(cx::HKEY_LOCAL_MACHINE, std::string(kRegistryKey) + "\\" + subkey, cx::KEY_READ) != 0) continue;
            std::string name;
            // A subkey is used only if it has a NAME value, a skin folder is set, and the subkey
            // passes IsPlainFolderName.
            if (key.QueryString("NAME", name) != 0 || skinDir.empty() || !IsPlainFolderName(subkey)) continue;
            std::error_code ec;
            std::vector<fs::path> candidates;
            for (const auto& entry : fs::directory_iterator(fs::path(skinDir) / subkey, ec)) {
                if (entry.is_directory(ec)) candidates.push_back(entry.path());
            }
            // Subfolders are sorted so the pick does not depend on directory order. The first
            // whose string 100 equals NAME is taken, and a subkey with no match adds no skin.
            std::sort(candidates.begin(), candidates.end());
            for (const fs::path& candidate : candidates) {
                Skin skin;
                if (skin.Open(candidate) && skin.String(100) == name) {
                    m_names.push_back(name);
                    m_paths.push_back(candidate);
                    m_keys.push_back(subkey);
                    break;
                }
            }
        }
    }
    // Maps a registry key to a skin name, comparing keys case-insensitively. kDefaultSkin maps to
    // itself, and an unknown key maps to an empty name.
    auto nameOfKey = [this](const std::string& key) -> std::string {
        if (key == kDefaultSkin) return kDefaultSkin;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (SameName(m_keys[i], key)) return m_names[i];
        }
        return {};
    };
    m_standardName = standardKey.empty() ? std::string() : nameOfKey(standardKey);
    // The built-in skin is never recorded as the standard one.
    if (m_standardName == kDefaultSkin) m_standardName.clear();
    const std::string chosen = nameOfKey(skinKey);
    const std::string chosenNote = nameOfKey(noteKey);
    // A missing or unloadable choice falls back to the built-in skin. LoadSkin also loads that
    // skin's notes, so the note skin is loaded separately only when it names another skin.
    if (!LoadSkin(chosen.c_str())) LoadSkin(kDefaultSkin);
    if (chosenNote != m_skinName && !LoadNoteSkin(chosenNote.c_str())) LoadNoteSkin(kDefaultSkin);
    m_enumerated = true;
    // Left false so the destructor saves the choice unless SaveChoice runs first.
    m_choiceSaved = false;
    return true;
}

int CSkinManager::FindSkin(const std::string& name) const
{
    for (size_t i = 0; i < m_names.size(); ++i) {
        // Names are matched exactly, case included, and -1 means no such skin.
        if (m_names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

bool CSkinManager::OpenSkin(const std::string& name, Skin& skin) const
{
    const int index = FindSkin(name);
    return index >= 0 && skin.Open(m_paths[static_cast<size_t>(index)]);
}

bool CSkinManager::LoadSkin(const char* name)
{
    // A null name is treated as empty. The built-in name loads the built-in set and sets both skin
    // names.
    const std::string wanted = name ? name : "";
    if (wanted == kDefaultSkin) {
        LoadDefaultObjects();
        m_skinName = kDefaultSkin;
        m_noteSkinName = kDefaultSkin;
        return true;
    }
    // The name is taken only once the skin has loaded, so that a failed change never leaves
    // the current pictures under another skin's name.
    Skin skin;
    if (!OpenSkin(wanted, skin)) return false;
    LoadObjects(skin);
    m_skinName = wanted;
    LoadNoteObjects(skin);
    m_noteSkinName = wanted;
    return true;
}

// Like LoadSkin, but replaces only the note images and colours.
bool CSkinManager::LoadNoteSkin(const char* name)
{
    const std::string wanted = name ? name : "";
    if (wanted == kDefaultSkin) {
        LoadDefaultNoteObjects();
        m_noteSkinName = kDefaultSkin;
        return true;
    }
    Skin skin;
    if (!OpenSkin(wanted, skin)) return false;
    LoadNoteObjects(skin);
    m_noteSkinName = wanted;
    return true;
}

void CSkinManager::LoadDefaultObjects()
{
    for (size_t i = 0; i < 3; ++i) m_panel[i] = DefaultBitmap(kPanelDefaults[i]);
    for (size_t i = 0; i < 3; ++i) m_pianoRoll[i] = DefaultBitmap(kPianoRollDefaults[i]);
    for (size_t i = 0; i < 2; ++i) m_ruler[i] = DefaultBitmap(kRulerDefaults[i]);
    m_rulerColours = kDefaultRulerColours;
    m_scoreColours = kDefaultScoreColours;
    // Built-in grid settings: horizontal stripes on, vertical grid off. LoadObjects sets the same
    // values.
    m_stripeHorzGrid = 1;
    m_showVertGrid = 0;
    for (size_t i = 0; i < 3; ++i) m_ctrlPane[i] = DefaultBitmap(kCtrlPaneDefaults[i]);
    m_ctrlPaneColours = kDefaultCtrlPaneColours;
    // The tab strip is cut into 8x15 frames with its key colour removed, and the scroll strip into
    // unmasked 15x15 frames.
    m_tabImages = MakeImageList(DefaultBitmap(kTabImagesDefault), QSize(8, 15), true);
    m_tabScrollImages = MakeImageList(DefaultBitmap(kTabScrollDefault), QSize(15, 15), false);
    m_tabSplitter = DefaultBitmap(kTabSplitterDefault);
    m_tabColour = kDefaultTabColour;
    for (size_t i = 0; i < 4; ++i) m_horzFrame[i] = DefaultBitmap(kHorzFrameDefaults[i]);
    m_horzFrameColour = kDefaultFrameColour;
    for (size_t i = 0; i < 4; ++i) m_vertFrame[i] = DefaultBitmap(kVertFrameDefaults[i]);
    m_vertFrameColour = kDefaultFrameColour;
    for (size_t i = 0; i < 9; ++i) m_buttons[i] = DefaultBitmap(kButtonDefaults[i]);
    LoadDefaultNoteObjects();
}

void CSkinManager::LoadDefaultNoteObjects()
{
    for (size_t i = 0; i < 3; ++i) {
        m_noteImages[i] = MakeImageList(DefaultBitmap(kNoteImageDefaults[i]), QSize(kNoteImageWidths[i], 8),
                                        kNoteImageMasked[i]);
    }
    m_noteColours = kDefaultNoteColours;
}

void CSkinManager::LoadObjects(const Skin& skin)
{
    // Does not touch the notes, so LoadSkin follows it with LoadNoteObjects. A missing picture
    // becomes a null image, and a missing colour its default.
    for (size_t i = 0; i < 3; ++i) m_panel[i] = skin.Bitmap(kPanelIds[i]);
    for (size_t i = 0; i < 3; ++i) m_pianoRoll[i] = skin.Bitmap(kPianoRollIds[i]);
    for (size_t i = 0; i < 2; ++i) m_ruler[i] = skin.Bitmap(kRulerIds[i]);
    for (size_t i = 0; i < 7; ++i) m_rulerColours[i] = skin.Colour(kRulerColourIds[i], kDefaultRulerColours[i]);
    for (size_t i = 0; i < 6; ++i) m_scoreColours[i] = skin.Colour(kScoreColourIds[i], kDefaultScoreColours[i]);
    for (size_t i = 0; i < 3; ++i) m_ctrlPane[i] = skin.Bitmap(kCtrlPaneIds[i]);
    for (size_t i = 0; i < 17; ++i) {
        m_ctrlPaneColours[i] = skin.Colour(kCtrlPaneColourIds[i], kDefaultCtrlPaneColours[i]);
    }
    m_tabImages = MakeImageList(skin.Bitmap(kTabImagesId), QSize(8, 15), true);
    m_tabScrollImages = MakeImageList(skin.Bitmap(kTabScrollId), QSize(15, 15), false);
    m_tabSplitter = skin.Bitmap(kTabSplitterId);
    m_tabColour = skin.Colour(kTabColourId, kDefaultTabColour);
    for (size_t i = 0; i < 4; ++i) m_horzFrame[i] = skin.Bitmap(kHorzFrameIds[i]);
    m_horzFrameColour = skin.Colour(kHorzFrameColourId, kDefaultFrameColour);
    for (size_t i = 0; i < 4; ++i) m_vertFrame[i] = skin.Bitmap(kVertFrameIds[i]);
    m_vertFrameColour = skin.Colour(kVertFrameColourId, kDefaultFrameColour);
    for (size_t i = 0; i < 9; ++i) m_buttons[i] = skin.Bitmap(kButtonIds[i]);
    m_stripeHorzGrid = 1;
    m_showVertGrid = 0;
}

void CSkinManager::LoadNoteObjects(const Skin& skin)
{
    for (size_t i = 0; i < 3; ++i) {
        m_noteImages[i] =
            MakeImageList(skin.Bitmap(kNoteImageIds[i]), QSize(kNoteImageWidths[i], 8), kNoteImageMasked[i]);
    }
    // Note colours are string ids 11 through 26, one for each default note colour.
    for (size_t i = 0; i < 16; ++i) m_noteColours[i] = skin.Colour(11 + static_cast<int>(i), kDefaultNoteColours[i]);
}

void CSkinManager::GetSkinNames(std::vector<std::string>& names) const
{
    // Appends without clearing. The standard skin comes first, then the others in enumeration
    // order, skipping the standard one so it appears once.
    if (!m_standardName.empty()) names.push_back(m_standardName);
    for (const std::string& n : m_names) {
        if (n != m_standardName) names.push_back(n);
    }
}

bool CSkinManager::GetSkinColors(const char* name, COLORREF out[8]) const
{
    const std::string wanted = name ? name : "";
    // Entries 6 and 7 always take the current grid settings, even when the name is unknown and
    // false is returned.
    out[6] = m_stripeHorzGrid;
    out[7] = m_showVertGrid;
    if (wanted == kDefaultSkin) {
        // For the built-in skin, entry 0 is the current first score colour and entries 1 to 5 are
        // the defaults.
        out[0] = m_scoreColours[0];
        for (size_t i = 1; i < 6; ++i) out[i] = kDefaultScoreColours[i];
        return true;
    }
    Skin skin;
    if (!OpenSkin(wanted, skin)) return false;
    // For an installed skin, entries 1 to 5 come from its strings.
    for (size_t i = 1; i < 6; ++i) out[i] = skin.Colour(kScoreColourIds[i], kDefaultScoreColours[i]);
    return true;
}

void CSkinManager::GetScoreColors(COLORREF out[8]) const
{
    // The eight values are the six score colours, then the stripe flag and the vertical-grid flag.
    // SetScoreColors takes the same layout.
    std::copy(m_scoreColours.begin(), m_scoreColours.end(), out);
    out[6] = m_stripeHorzGrid;
    out[7] = m_showVertGrid;
}

void CSkinManager::SetScoreColors(const COLORREF in[8])
{
    std::copy(in, in + 6, m_scoreColours.begin());
    m_stripeHorzGrid = in[6];
    m_showVertGrid = in[7];
}

std::string CSkinManager::KeyOf(const std::string& name) const
{
    const int index = FindSkin(name);
    // The built-in name and any unknown name both give kDefaultSkin.
    return index < 0 ? std::string(kDefaultSkin) : m_keys[static_cast<size_t>(index)];
}

void CSkinManager::SaveChoice()
{
    // Marked as saved before the registry is opened, so a failed open still counts as saved and
    // the destructor does not retry.
    m_choiceSaved = true;
    cx::RegKey key;
    if (key.Open(cx::HKEY_LOCAL_MACHINE, kRegistryKey, cx::KEY_WRITE) != 0) return;
    key.SetString("SKIN", KeyOf(m_skinName));
    key.SetString("NOTE", KeyOf(m_noteSkinName));
}

bool CSkinManager::GetPanelBitmaps(std::array<const QImage*, 3>& bitmaps) const
{
    // Each pointer getter returns addresses of members and always returns true.
    for (size_t i = 0; i < 3; ++i) bitmaps[i] = &m_panel[i];
    return true;
}

bool CSkinManager::GetPianoRollBitmaps(std::array<const QImage*, 3>& bitmaps) const
{
    for (size_t i = 0; i < 3; ++i) bitmaps[i] = &m_pianoRoll[i];
    return true;
}

bool CSkinManager::GetRulerResources(std::array<const QImage*, 2>& bitmaps, std::array<COLORREF, 7>& colours) const
{
    for (size_t i = 0; i < 2; ++i) bitmaps[i] = &m_ruler[i];
    colours = m_rulerColours;
    return true;
}

RulerResources CSkinManager::GetRulerResources() const
{
    RulerResources resources;
    resources.bitmaps = m_ruler;
    // Each COLORREF is converted to a Qt colour channel by channel.
    for (size_t i = 0; i < m_rulerColours.size(); ++i) {
        const COLORREF c = m_rulerColours[i];
        resources.colours[i] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
    return resources;
}

CtrlPaneResources CSkinManager::GetCtrlPaneResources() const
{
    CtrlPaneResources resources;
    resources.bitmaps = m_ctrlPane;
    for (size_t i = 0; i < m_ctrlPaneColours.size(); ++i) {
        const COLORREF c = m_ctrlPaneColours[i];
        resources.colours[i] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
    resources.valid = true;
    return resources;
}

ScoreWndResources CSkinManager::GetScoreWindowResources() const
{
    ScoreWndResources resources;
    // The score window reuses the first ruler picture as its corner, and the second and third
    // piano-roll pictures as its left strip and bottom-left piece.
    resources.corner = m_ruler[0];
    resources.leftStrip = m_pianoRoll[1];
    resources.bottomLeft = m_pianoRoll[2];
    resources.horzFrame = m_horzFrame;
    resources.horzFrameColour = m_horzFrameColour;
    resources.vertFrame = m_vertFrame;
    resources.vertFrameColour = m_vertFrameColour;
    resources.buttons = m_buttons;
    COLORREF values[8];
    GetScoreColors(values);
    std::copy(values, values + 8, resources.scoreValues.begin());
    resources.panelHeight = GetPanelBitmapHeight();
    return resources;
}

namespace {

QRgb ToRgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

PianoRollResources CSkinManager::GetPianoRollResources() const
{
    PianoRollResources resources;
    resources.bitmaps = m_pianoRoll;
    return resources;
}

NoteImageResources CSkinManager::GetNoteImageResources() const
{
    NoteImageResources resources;
    resources.lists = m_noteImages;
    for (size_t i = 0; i < m_noteColours.size(); ++i) resources.colours[i] = ToRgb(m_noteColours[i]);
    return resources;
}

ScoreColourSet CSkinManager::GetScoreColourSet() const
{
    ScoreColourSet set;
    for (size_t i = 0; i < m_scoreColours.size(); ++i) set.colours[i] = ToRgb(m_scoreColours[i]);
    // A nonzero stored value means the setting is on.
    set.stripeHorzGrid = m_stripeHorzGrid != 0;
    set.showVertGrid = m_showVertGrid != 0;
    return set;
}

PanelResources CSkinManager::GetPanelResources() const
{
    PanelResources resources;
    resources.bitmaps = m_panel;
    return resources;
}

TabBarResources CSkinManager::GetTabBarResources() const
{
    TabBarResources resources;
    resources.tabs = m_tabImages;
    resources.scrollButtons = m_tabScrollImages;
    resources.splitter = m_tabSplitter;
    resources.colour = qRgb(GetRValue(m_tabColour), GetGValue(m_tabColour), GetBValue(m_tabColour));
    return resources;
}

bool CSkinManager::GetNoteImages(std::array<const CImageList*, 3>& lists, std::array<COLORREF, 16>& colours) const
{
    for (size_t i = 0; i < 3; ++i) lists[i] = &m_noteImages[i];
    colours = m_noteColours;
    return true;
}

bool CSkinManager::GetCtrlPaneResources(std::array<const QImage*, 3>& bitmaps,
                                        std::array<COLORREF, 17>& colours) const
{
    for (size_t i = 0; i < 3; ++i) bitmaps[i] = &m_ctrlPane[i];
    colours = m_ctrlPaneColours;
    return true;
}

bool CSkinManager::GetTabBarResources(const CImageList*& tabs, const CImageList*& scrollButtons,
                                      const QImage*& splitter, COLORREF& colour) const
{
    tabs = &m_tabImages;
    scrollButtons = &m_tabScrollImages;
    splitter = &m_tabSplitter;
    colour = m_tabColour;
    return true;
}

bool CSkinManager::GetScoreWndResources(std::array<const QImage*, 4>& horzFrame, COLORREF& horzColour,
                                        std::array<const QImage*, 4>& vertFrame, COLORREF& vertColour) const
{
    for (size_t i = 0; i < 4; ++i) {
        horzFrame[i] = &m_horzFrame[i];
        vertFrame[i] = &m_vertFrame[i];
    }
    horzColour = m_horzFrameColour;
    vertColour = m_vertFrameColour;
    return true;
}

bool CSkinManager::GetButtonBitmaps(std::array<const QImage*, 9>& bitmaps) const
{
    for (size_t i = 0; i < 9; ++i) bitmaps[i] = &m_buttons[i];
    return true;
}
