// The common base of the four icon and singer databases: the file a database came from, the
// result of the last voice database manager call made through it, one button picture per
// icon id (owned here), the loading of model icons from preset files and of user icons from
// "User.def" sections, and the database messages (an exclamation box after a beep). Also the
// built-in button pictures and the drawing of a user icon's name onto its button, which happens
// only in a program with a GUI (as a window was needed for it). User-interface thread only;
// failures are reported in message boxes and give 0 or null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/SeqObject.h"

class CIconObject;
class CxTypedFile;
class QImage;

using IconList = std::vector<std::unique_ptr<CIconObject>>;

// Overview of one icon, filled by what its mask selects.
struct tagArdelIconOverview {
    uint32_t mask = 0;
    std::string statusName;        // 1
    std::string articulationName;  // 2
    std::string idString;          // 4
    std::string caption;           // 8
    const QImage* button = nullptr;  // 16; the database's
    uint32_t length = 0;           // 32
    uint32_t originalVariation = 0;  // 64
};

// Message ids of the database messages.
inline constexpr int kMsgFileNotFound = 10105;
inline constexpr int kMsgSectionNotFound = 10106;
inline constexpr int kMsgFunctionError = 10107;
inline constexpr int kMsgEntryNotFound = 10108;
inline constexpr int kMsgFolderNotFound = 10109;
inline constexpr int kMsgInvalidSection = 10111;

class TRUX_API CArdelDBIF : public CObject {
public:
    CArdelDBIF();
    ~CArdelDBIF() override;
    CArdelDBIF(const CArdelDBIF&) = delete;
    CArdelDBIF& operator=(const CArdelDBIF&) = delete;

    virtual int LoadDatabase(const char* path);
    virtual int OpenDatabase() { return 0; }
    virtual CIconObject* GetModelIconObject(int status, int articulation, int variation);
    virtual int GetNewUserVariation(int, int) { return 0; }
    virtual int RegisterIconObject(CIconObject*) { return 0; }
    virtual CIconObject* ReplaceIconObject(CIconObject*) { return nullptr; }
    virtual int RestoreUserIconObject(CIconObject*) { return 0; }
    virtual CIconObject* UnregisterIconObject(int, int, int) { return nullptr; }
    // Empties the database (icons, pictures, path).
    virtual void RemoveAll();

    int LookupIconOverview(int status, int articulation, int variation, tagArdelIconOverview* out);
    int LoadPresetModelIcon(CIconObject* icon, const std::string& folder, const std::string& name);
    int LoadUserModelIcon(CIconObject* icon, CxTypedFile* file, const std::string& section);
    const QImage* GetButtonBitmap(uint32_t id) const;
    const std::string& GetDatabasePath() const { return m_path; }
    int GetLastResult() const { return m_lastResult; }

    // The database messages, with their inserts.
    static void ShowMessage(int id, const std::string& a1 = {}, const std::string& a2 = {},
                            const std::string& a3 = {});
    static std::string MessageText(int id, const std::string& a1, const std::string& a2, const std::string& a3);
    // The name as drawn on a button: control characters dropped, cut to width units (a wide
    // character counts two, as in the byte count of the old Japanese code page), ". . ." added
    // when something was cut.
    static std::string ButtonCaption(const std::string& name, int width = 22);
    // Built-in pictures: 1000 (a dynamics icon without a picture of its own), 1044 (the base of
    // a user icon's button).
    static std::unique_ptr<QImage> LoadBuiltInBitmap(int id);

protected:
    void SetButton(uint32_t id, std::unique_ptr<QImage> button);
    void RemoveButton(uint32_t id);
    // A copy of picture 1044 with the icon's name on it (no name without a GUI).
    void MakeUserButton(const CIconObject& icon);
    // Draws a name onto a button; 0 without a GUI.
    static int DrawNameOnButton(QImage& button, const std::string& name);
    // New user buttons with their names for every icon of the lists; 0 without a GUI.
    int RedrawUserButtons(const IconList* lists, size_t count);
    // Loads path as a section text, reporting a missing file (10105) or an unreadable one
    // (10107 with operation).
    static int LoadSectionFile(CxTypedFile& file, const std::string& path, const char* operation);
    int& LastResult() { return m_lastResult; }
    bool HasPath() const { return !m_path.empty(); }

private:
    std::string m_path;
    int m_lastResult = 0;
    std::map<uint32_t, std::unique_ptr<QImage>> m_buttons;
};
