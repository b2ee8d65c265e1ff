// The editor's dialogs as the score window asks for them: the tempo and beat dialogs of the time
// ruler, the icon parameter dialogs and the user-icon name dialog of the piano roll. Each call
// runs the dialog modally over the score window and copies the fields in and, on OK, out; the
// icon dialogs edit a copy and write it onto the caller's icon only when it was changed. What
// the editor does not offer yet answers Cancel (the defaults). The command table's dialogs:
// Normalize Notes, the automatic vibrato's settings, Customize Window (over the skin manager)
// and the voice database's singer editor. GUI thread only.
#pragma once

#include "editor/score/ScoreHost.h"

class CArdelDBManager;
class CSkinManager;

class CScoreDialogs : public IScoreDialogs {
public:
    // manager: the icon database the icon dialogs read (theQPL in the editor); borrowed.
    // skins: the skins Customize Window offers (null: theSkinManager).
    explicit CScoreDialogs(CArdelDBManager* manager, CSkinManager* skins = nullptr)
        : m_manager(manager), m_skins(skins)
    {
    }

    int GlobalTempo(QWidget* parent, GlobalTempoFields& fields) override;
    int BeatChange(QWidget* parent, BeatChangeFields& fields) override;
    int NoteIconParam(QWidget* parent, NoteIconParamFields& fields) override;
    int VibratoParam(QWidget* parent, VibratoParamFields& fields) override;
    int DynamicsParam(QWidget* parent, DynamicsParamFields& fields) override;
    int CrescendoParam(QWidget* parent, CrescendoParamFields& fields) override;
    int IconName(QWidget* parent, IconNameFields& fields) override;
    int NormalizeNotes(QWidget* parent) override;
    int VibratoSetting(QWidget* parent, EditorAutoVibrato& values, int& modified) override;
    int CustomizeWindow(QWidget* parent, CustomizeWindowFields& fields) override;
    int SingerEditor(QWidget* parent, int mode, int& language, int& program, uint8_t* cells) override;

private:
    CArdelDBManager* m_manager;
    CSkinManager* m_skins;
};
