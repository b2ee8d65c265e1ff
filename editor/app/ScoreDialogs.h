// The editor's dialogs as the score window asks for them: the tempo and beat dialogs of the time
// ruler, the phoneme edit, icon parameter and user-icon name dialogs of the piano roll, and the
// editing commands' dialogs (Insert Bars, Delete Bars, Pre-Measure, Dynamics Mode, Randomize
// with its randomizer, Track Manager). Each call runs the dialog modally over the score window
// and copies the fields in and, on OK, out; the icon dialogs edit a copy and write it onto the
// caller's icon only when it was changed. The command table's dialogs: Normalize Notes, the
// automatic vibrato's settings, Customize Window (over the skin manager) and the voice
// database's singer editor. The event check runs through the score window it is asked for.
// GUI thread only.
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
    int PhonemeEdit(QWidget* parent, PhonemeEditFields& fields) override;
    int InsertBars(QWidget* parent, InsertBarsFields& fields) override;
    int DeleteBars(QWidget* parent, DeleteBarsFields& fields) override;
    int PreMeasure(QWidget* parent, PreMeasureFields& fields) override;
    int DynamicsMode(QWidget* parent, int& mode) override;
    int Randomize(QWidget* parent, RandomizeFields& fields) override;
    int TrackManager(QWidget* parent, TrackManagerFields& fields) override;
    std::unique_ptr<IScoreRandomizer> CreateRandomizer() override;
    // parent is the score window that holds the track; the check reports its error there.
    int VerifyTrack(QWidget* parent, CEditTrack* track, int mask) override;
    int NormalizeNotes(QWidget* parent) override;
    int VibratoSetting(QWidget* parent, EditorAutoVibrato& values, int& modified) override;
    int CustomizeWindow(QWidget* parent, CustomizeWindowFields& fields) override;
    int SingerEditor(QWidget* parent, int mode, int& language, int& program, uint8_t* cells) override;

private:
    CArdelDBManager* m_manager;
    CSkinManager* m_skins;
};
