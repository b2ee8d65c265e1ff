// The four databases behind the database manager:
// - CAiconDB: the model dynamics icons, from "AiconDB.def" and its preset folder
//   (AiconDB/Dynamics/<name>.aic with optional button pictures);
// - CUserDB: the user's own dynamics icons, kept in "User.def" (up to 256 per articulation, as
//   many as the file can take back);
// - CExpressionDB: note attacks and vibratos, model and user, kept by the voice database
//   manager as virtual expression items;
// - CVoiceDB: the singers, the virtual voices of the voice database manager with their names
//   and 18 voice parameters.
// Each owns its icon objects and button pictures. User-interface thread only; file and manager
// failures are reported in message boxes and skip what failed.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/icons/ArdelDBIF.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "voicedb/QplTypes.h"

class CCrossReferenceMap;

// Callbacks of the enumerations: nonzero to go on.
using EnumStatusProc = int (*)(int status, const char* name, long param);
using EnumArticulationProc = int (*)(int status, int articulation, const char* name, long param);
using EnumVariationProc = int (*)(int status, int articulation, int variation, const char* name, long param);

class TRUX_API CAiconDB : public CArdelDBIF {
public:
    int LoadDatabase(const char* path) override;
    CIconObject* GetModelIconObject(int status, int articulation, int variation) override;
    void RemoveAll() override;
    const std::string& GetDatabaseName() const { return m_name; }
    const IconList& GetList(int articulation) const { return m_models[articulation - 1]; }

private:
    std::string m_name;
    std::array<IconList, 3> m_models;
};

class TRUX_API CUserDB : public CArdelDBIF {
public:
    // The most user icons of one articulation that "User.def" can hold.
    static constexpr int kMaxUserIcons = 256;

    int LoadDatabase(const char* path) override;
    CIconObject* GetModelIconObject(int status, int articulation, int variation) override;
    int GetNewUserVariation(int status, int articulation) override;
    int RegisterIconObject(CIconObject* icon) override;
    CIconObject* ReplaceIconObject(CIconObject* icon) override;
    int RestoreUserIconObject(CIconObject* icon) override;
    CIconObject* UnregisterIconObject(int status, int articulation, int variation) override;
    void RemoveAll() override;

    int LoadUserDBFile(const char* path);
    // Writes "User.def"; 1 and the changed flag cleared, or 0.
    int SaveDatabase();
    int IsChanged() const { return m_changed; }
    // Draws the names onto the buttons; 0 without a GUI.
    int DrawNames();
    const IconList& GetList(int articulation) const { return m_users[articulation - 1]; }

private:
    IconList* ListOf(int status, int articulation);
    int LoadSection(CxTypedFile& file, int articulation);

    int m_changed = 0;
    std::array<IconList, 3> m_users;
};

class TRUX_API CExpressionDB : public CArdelDBIF {
public:
    int OpenDatabase() override;
    CIconObject* GetModelIconObject(int status, int articulation, int variation) override;
    int GetNewUserVariation(int status, int articulation) override;
    int RegisterIconObject(CIconObject* icon) override;
    CIconObject* ReplaceIconObject(CIconObject* icon) override;
    int RestoreUserIconObject(CIconObject* icon) override { return RegisterUserExpression(icon); }
    CIconObject* UnregisterIconObject(int status, int articulation, int variation) override;
    void RemoveAll() override;

    int FindVirtualExpItemIndex(const tagExpressionEntry& entry, const char* name);
    int FindVirtualExpItemID(const tagExpressionEntry& entry, const char* name);
    const IconList& GetModelList(int articulation) const { return m_models[articulation - 1]; }
    const IconList& GetUserList(int articulation) const { return m_users[articulation - 1]; }
    // The file a user icon's preset is handed to the manager in ("ua%02x_" + the name's bytes
    // complemented, in hexadecimal, ".aic") in folder.
    static std::string UserPresetFileName(const std::string& folder, int category, const std::string& name);
    int DrawNames();

private:
    int LoadKind(int articulation);
    int LoadItem(CIconExpression* icon, const QPLExpRecord& item);
    int RegisterUserExpression(CIconObject* icon);
    CIconObject* UnregisterUserExpression(int status, int articulation, int variation);
    int Find(const tagExpressionEntry& entry, const char* name, bool wantIndex);

    std::array<IconList, 4> m_models;
    std::array<IconList, 4> m_users;
};

class TRUX_API CVoiceDB : public CArdelDBIF {
public:
    struct Singer {
        std::string name;
        bool hasName = false;
        tagVoiceChangeParam parameters;
    };

    CVoiceDB();
    int OpenDatabase() override;
    CIconObject* GetModelIconObject(int status, int articulation, int variation) override;
    void RemoveAll() override;

    int GetSingerName(std::string& name, int languageCode, int programCode) const;
    int GetVoiceChangeParam(tagVoiceChangeParam* param, int languageCode, int programCode) const;
    int ReloadSingerIcon(CIconSinger* icon, int languageCode, int programCode) const;
    // The first singer at or after the locale's language (0 for Japanese, else 1), else the
    // first of all; 0xFFFFFFFF without singers.
    uint32_t GetDefaultSingerVariation() const;
    uint32_t GetDefaultSingerVariation(int languageCode) const;
    // 0 when LC_ALL (or else LANG) starts with "ja", else 1.
    static int LocaleLanguage();
    const std::map<uint16_t, Singer>& GetSingers() const { return m_singers; }

private:
    std::map<uint16_t, Singer> m_singers;  // language << 8 | program, in cell order
    CIconSinger m_model;
};
