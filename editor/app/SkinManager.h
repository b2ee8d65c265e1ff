// The score window's look: CSkinManager finds the installed skins, loads the chosen skin and
// note skin and hands the panes its bitmaps, image lists and colours; theSkinManager is the
// one the program uses. A skin is either the built-in "Default" (our own pictures compiled into
// the program) or a folder installed under the skin folder that the registry names:
//
//   HKEY_LOCAL_MACHINE "Software\CANTORIX\SKIN": SKINDIR (the skin folder), STANDARD, SKIN and
//   NOTE (key names; "Default" for the built-in skin), and one subkey per skin with its NAME.
//   The subkey's folder SKINDIR/<key> holds candidate skin folders (searched in name order);
//   a candidate holds "strings.txt", a section text whose [Strings] maps string ids to texts
//   (100 the skin's name, colours as RRGGBB), and one "<bitmap id>.png" per picture. The first
//   candidate whose string 100 equals NAME is the skin.
//
// A missing picture leaves its member empty; a missing colour keeps the built-in skin's colour.
// A failed change keeps the current skin, its name and its pictures together. The pointers the
// getters hand out stay valid for the manager's life (a skin change replaces the pictures they
// point to); callers must not delete them and should repaint after a change. User-interface
// thread only; failures are false results, never messages. Until a skin is loaded (EnumerateSkins
// at start-up) the pictures are empty and the colours are the built-in skin's.
#pragma once

#include <QImage>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/app/Colorref.h"
#include "editor/controls/ImageList.h"
#include "editor/score/ScoreHost.h"


class CSkinManager : public ISkinSource {
public:
    static constexpr const char* kRegistryKey = "Software\\CANTORIX\\SKIN";
    static constexpr const char* kDefaultSkin = "Default";
    static constexpr const char* kStringsFile = "strings.txt";

    CSkinManager();
    // Writes the chosen skin and note skin to the registry when the skins were enumerated and
    // SaveChoice has not run yet.
    ~CSkinManager() override;
    CSkinManager(const CSkinManager&) = delete;
    CSkinManager& operator=(const CSkinManager&) = delete;

    bool EnumerateSkins();
    bool LoadSkin(const char* name);
    bool LoadNoteSkin(const char* name);
    // The standard skin's name first (when there is one), then the others in the order found;
    // "Default" is not among them.
    void GetSkinNames(std::vector<std::string>& names) const;
    bool GetSkinColors(const char* name, COLORREF out[8]) const;
    void GetScoreColors(COLORREF out[8]) const;
    void SetScoreColors(const COLORREF in[8]);
    // "SKIN" and "NOTE" to the registry (only when the key exists).
    void SaveChoice();

    const std::string& GetSkinName() const { return m_skinName; }
    const std::string& GetNoteSkinName() const { return m_noteSkinName; }

    int GetPanelBitmapHeight() const { return m_panel[0].height(); }
    bool GetPanelBitmaps(std::array<const QImage*, 3>& bitmaps) const;
    bool GetPianoRollBitmaps(std::array<const QImage*, 3>& bitmaps) const;
    bool GetRulerResources(std::array<const QImage*, 2>& bitmaps, std::array<COLORREF, 7>& colours) const;
    bool GetNoteImages(std::array<const CImageList*, 3>& lists, std::array<COLORREF, 16>& colours) const;
    bool GetCtrlPaneResources(std::array<const QImage*, 3>& bitmaps, std::array<COLORREF, 17>& colours) const;
    bool GetTabBarResources(const CImageList*& tabs, const CImageList*& scrollButtons, const QImage*& splitter,
                            COLORREF& colour) const;
    bool GetScoreWndResources(std::array<const QImage*, 4>& horzFrame, COLORREF& horzColour,
                              std::array<const QImage*, 4>& vertFrame, COLORREF& vertColour) const;
    bool GetButtonBitmaps(std::array<const QImage*, 9>& bitmaps) const;
    // The time ruler's pictures and colours as the score window's panes take them.
    RulerResources GetRulerResources() const override;
    // The control-track pane's pictures and colours as the score window's panes take them.
    CtrlPaneResources GetCtrlPaneResources() const override;
    // The score window's own pictures and the score values as the window takes them.
    ScoreWndResources GetScoreWindowResources() const override;
    // The piano roll's pictures, the note images and colours, and the score colour set.
    PianoRollResources GetPianoRollResources() const override;
    NoteImageResources GetNoteImageResources() const override;
    ScoreColourSet GetScoreColourSet() const override;
    // The button panel's and the track tab bar's pictures as the panes take them.
    PanelResources GetPanelResources() const override;
    TabBarResources GetTabBarResources() const override;

    // A built-in picture of the "Default" skin by bitmap id; null when there is none.
    static QImage DefaultBitmap(int id);

private:
    struct Skin;  // one loaded skin folder
    int FindSkin(const std::string& name) const;
    bool OpenSkin(const std::string& name, Skin& skin) const;
    void LoadDefaultObjects();
    void LoadDefaultNoteObjects();
    void LoadObjects(const Skin& skin);
    void LoadNoteObjects(const Skin& skin);
    std::string KeyOf(const std::string& name) const;

    std::string m_skinName = kDefaultSkin;
    std::string m_noteSkinName = kDefaultSkin;
    std::array<QImage, 3> m_panel;
    std::array<QImage, 3> m_pianoRoll;
    std::array<QImage, 2> m_ruler;
    std::array<COLORREF, 7> m_rulerColours{};
    std::array<COLORREF, 6> m_scoreColours{};
    COLORREF m_stripeHorzGrid = 1;
    COLORREF m_showVertGrid = 0;
    std::array<CImageList, 3> m_noteImages;
    std::array<COLORREF, 16> m_noteColours{};
    std::array<QImage, 3> m_ctrlPane;
    std::array<COLORREF, 17> m_ctrlPaneColours{};
    CImageList m_tabImages;
    CImageList m_tabScrollImages;
    QImage m_tabSplitter;
    COLORREF m_tabColour = 0;
    std::array<QImage, 4> m_horzFrame;
    COLORREF m_horzFrameColour = 0;
    std::array<QImage, 4> m_vertFrame;
    COLORREF m_vertFrameColour = 0;
    std::array<QImage, 9> m_buttons;
    std::string m_standardName;
    std::vector<std::string> m_names;
    std::vector<std::filesystem::path> m_paths;
    std::vector<std::string> m_keys;
    bool m_enumerated = false;
    bool m_choiceSaved = false;
};

// The program's skin manager.
extern CSkinManager theSkinManager;
