/*
 * Most calls copy the caller's field struct into the matching dialog's members, run the dialog
 * modally and, on OK, copy the edited values back and answer cx::IDOK. Any other ending answers
 * cx::IDCANCEL without writing the edited values back. The icon dialogs go through RunIconDialog,
 * which edits a clone and writes it onto the caller's icon only when the dialog reports a change.
 * Randomize converts between the score's position arrays and the dialog's tagSongPosition, and
 * NoteRandomizer puts CNoteRandomizer behind IScoreRandomizer. VerifyTrack and SingerEditor
 * instead hand their work to the score window and to the icon database manager.
 */
#include "editor/app/ScoreDialogs.h"

#include "editor/app/BeatChangeDlg.h"
#include "editor/app/Colorref.h"
#include "editor/app/CrescendoParamDlg.h"
#include "editor/app/CustomizeWindowDlg.h"
#include "editor/app/DeleteBarsDlg.h"
#include "editor/app/DynamicsModeDlg.h"
#include "editor/app/DynamicsParamDlg.h"
#include "editor/app/GlobalTempoDlg.h"
#include "editor/app/IconNameDlg.h"
#include "editor/app/InsertBarsDlg.h"
#include "editor/app/NoteRandomizer.h"
#include "editor/app/NormalizeNotesDlg.h"
#include "editor/app/NoteIconParamDlg.h"
#include "editor/app/PhonemeEditDlg.h"
#include "editor/app/PreMeasureDlg.h"
#include "editor/app/RandomizeDlg.h"
#include "editor/app/SkinManager.h"
#include "editor/app/TrackManagerDlg.h"
#include "editor/app/VibratoParamDlg.h"
#include "editor/app/VibratoSettingDlg.h"
#include "editor/model/EditTrack.h"
#include "editor/score/ScoreWnd.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconCopy.h"

#include <QColor>
#include <algorithm>
#include <type_traits>

namespace {

// Splits the packed value into red, green and blue bytes with the GetRValue family. QColor's
// three-argument form leaves the colour opaque.
QColor ColourOf(uint32_t colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// Runs an icon dialog on a copy of the caller's icon; on OK with a change the copy's values go
// onto the caller's icon and modified is set. prepare fills the dialog's own fields and may
// give back what reads them after OK.
template <typename Dialog, typename Fields, typename Prepare>
int RunIconDialog(QWidget* parent, CArdelDBManager* manager, Fields& fields, Prepare prepare)
{
    // A null icon cancels before any dialog is built, so fields.modified is left as it was.
    if (!fields.icon) return cx::IDCANCEL;
    Dialog dlg(parent, manager);
    // The dialog works on a clone, so a cancelled dialog leaves the caller's icon untouched.
    dlg.SetIcon(CloneIconObject(*fields.icon));
    // prepare's return type picks the branch at compile time. A void lambda only fills the dialog.
    // A lambda that returns a callable has that callable run after OK, while dlg is still alive,
    // so it can read values the icon does not carry.
    if constexpr (std::is_void_v<decltype(prepare(dlg))>) {
        prepare(dlg);
        if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    } else {
        auto finish = prepare(dlg);
        if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
        finish();
    }
    // Two things must both hold: the dialog's change flag and a successful ApplyToIcon. An OK
    // without a change still answers IDOK but leaves modified unchanged.
    if (dlg.m_modified && dlg.ApplyToIcon(fields.icon)) fields.modified = 1;
    return cx::IDOK;
}

tagNoteLengthText LengthText(const NoteLengthParts& parts) { return {parts.measures, parts.beats, parts.ticks}; }

// Score positions are {measure, beat, tick} arrays. These two overloads convert them to and from
// tagSongPosition in that order.
tagSongPosition Position(const std::array<int, 3>& p) { return {p[0], p[1], p[2]}; }
std::array<int, 3> Position(const tagSongPosition& p) { return {p.measure, p.beat, p.tick}; }

// Randomize's two operations over the class that carries them out.
class NoteRandomizer : public IScoreRandomizer {
public:
    // Each of the three overrides passes its arguments unchanged to the wrapped CNoteRandomizer.
    void SetSpread(uint32_t regionStart, uint32_t regionLength, uint32_t songStart) override
    {
        m_randomizer.SetSpread(regionStart, regionLength, songStart);
    }
    int ApplyToEvent(CEditTrack* track, int shiftLevel) override { return m_randomizer.ApplyToEvent(track, shiftLevel); }
    int ApplyPitchFluctuation(CEditTrack* track, int resolution, int pattern, int value) override
    {
        return m_randomizer.ApplyPitchFluctuation(track, resolution, pattern, value);
    }

private:
    CNoteRandomizer m_randomizer;
};

}  // namespace

// Grid manager, position editability, pre-measures and tempo go in. Tempo, clock, bpm (narrowed to
// float) and the dialog's own modified flag come back.
int CScoreDialogs::GlobalTempo(QWidget* parent, GlobalTempoFields& fields)
{
    CGlobalTempoDlg dlg(parent);
    dlg.m_gridManager = fields.gridManager;
    dlg.m_tempo = fields.tempo;
    dlg.m_clock = fields.clock;
    dlg.m_positionEditable = fields.positionEditable;
    dlg.m_preMeasures = fields.preMeasures;
    dlg.m_bpm = fields.bpm;
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    fields.tempo = dlg.m_tempo;
    fields.clock = dlg.m_clock;
    fields.bpm = static_cast<float>(dlg.m_bpm);
    fields.modified = dlg.m_modified;
    return cx::IDOK;
}

// measureEditable and preMeasures only configure the dialog. The five edited values come back
// without a modified flag.
int CScoreDialogs::BeatChange(QWidget* parent, BeatChangeFields& fields)
{
    CBeatChangeDlg dlg(parent);
    dlg.m_numerator = fields.numerator;
    dlg.m_exponent = fields.exponent;
    dlg.m_startMeasure = fields.startMeasure;
    dlg.m_endMeasure = fields.endMeasure;
    dlg.m_toFlag = fields.toFlag;
    dlg.m_measureEditable = fields.measureEditable;
    dlg.m_preMeasures = fields.preMeasures;
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    fields.numerator = dlg.m_numerator;
    fields.exponent = dlg.m_exponent;
    fields.startMeasure = dlg.m_startMeasure;
    fields.endMeasure = dlg.m_endMeasure;
    fields.toFlag = dlg.m_toFlag;
    return cx::IDOK;
}

int CScoreDialogs::NoteIconParam(QWidget* parent, NoteIconParamFields& fields)
{
    // The note attribute and both lengths are inputs the dialog shows. Only the icon itself comes
    // back, through RunIconDialog.
    return RunIconDialog<CNoteIconParamDlg>(parent, m_manager, fields, [&](CNoteIconParamDlg& dlg) {
        dlg.m_noteAttribute = fields.noteAttribute;
        dlg.m_noteLength = LengthText(fields.noteLength);
        dlg.m_nextNoteLength = LengthText(fields.nextNoteLength);
    });
}

int CScoreDialogs::VibratoParam(QWidget* parent, VibratoParamFields& fields)
{
    // A copy of the delay, so the value read after OK can be compared with the original.
    uint32_t delay = fields.delay;
    const int result = RunIconDialog<CVibratoParamDlg>(parent, m_manager, fields, [&](CVibratoParamDlg& dlg) {
        // A note length of 0 is raised to 1; e.g. 0 becomes 1 while 480 stays 480.
        dlg.m_noteLength = std::max<uint32_t>(fields.noteLength, 1);
        dlg.m_delay = fields.delay;
        dlg.m_curveColour = ColourOf(fields.colour);
        // The returned lambda captures dlg by reference. RunIconDialog calls it right after OK,
        // while the dialog still exists, and it copies the edited delay out.
        return [&dlg, &delay] { delay = dlg.m_delay; };
    });
    // A changed delay marks the fields modified even when the icon itself did not change; e.g. 120
    // edited to 200 stores 200 and sets modified to 1.
    if (result == cx::IDOK && delay != fields.delay) {
        fields.delay = delay;
        fields.modified = 1;
    }
    return result;
}

int CScoreDialogs::DynamicsParam(QWidget* parent, DynamicsParamFields& fields)
{
    // No extra fields: the dialog edits only the cloned icon.
    return RunIconDialog<CDynamicsParamDlg>(parent, m_manager, fields, [](CDynamicsParamDlg&) {});
}

int CScoreDialogs::CrescendoParam(QWidget* parent, CrescendoParamFields& fields)
{
    return RunIconDialog<CCrescendoParamDlg>(parent, m_manager, fields, [&](CCrescendoParamDlg& dlg) {
        dlg.m_startDynamics = fields.startDynamics;
        // The maximum length is never below the dialog's own minimum; e.g. a span of 10 with
        // m_minLength 30 gives 30.
        dlg.m_maxLength = std::max<uint32_t>(fields.span, dlg.m_minLength);
        dlg.m_curveColour = ColourOf(fields.colour);
    });
}

int CScoreDialogs::IconName(QWidget* parent, IconNameFields& fields)
{
    // The existing names are input only. Name, comment and the overwrite flag come back.
    CIconNameDlg dlg(parent);
    dlg.m_names = fields.names;
    dlg.m_name = QString::fromStdString(fields.name);
    dlg.m_comment = QString::fromStdString(fields.comment);
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    fields.name = dlg.m_name.toStdString();
    fields.comment = dlg.m_comment.toStdString();
    fields.overwrite = dlg.m_overwrite;
    return cx::IDOK;
}

int CScoreDialogs::PhonemeEdit(QWidget* parent, PhonemeEditFields& fields)
{
    // Without a track there is nothing to edit, so the call cancels.
    if (!fields.track) return cx::IDCANCEL;
    CPhonemeEditDlg dlg(parent);
    dlg.m_track = fields.track;
    dlg.m_master = fields.master;
    dlg.m_preMeasures = fields.preMeasures;
    dlg.m_focusNote = fields.noteIndex;
    if (dlg.exec() != QDialog::Accepted) return cx::IDCANCEL;
    // Changes are committed only after Accept and only when there are any. A failed commit still
    // answers IDOK but leaves modified unset.
    if (dlg.HasChanges() && dlg.CommitChanges()) fields.modified = 1;
    return cx::IDOK;
}

int CScoreDialogs::InsertBars(QWidget* parent, InsertBarsFields& fields)
{
    CInsertBarsDlg dlg(parent);
    // lowest and highest only bound the dialog's choice. Position and count are what come back.
    dlg.m_position = fields.position;
    dlg.m_count = fields.count;
    dlg.m_lowest = fields.lowest;
    dlg.m_highest = fields.highest;
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    fields.position = dlg.m_position;
    fields.count = dlg.m_count;
    return cx::IDOK;
}

int CScoreDialogs::DeleteBars(QWidget* parent, DeleteBarsFields& fields)
{
    CDeleteBarsDlg dlg(parent);
    // lowest and highestEnd bound the range. Only start and end come back.
    dlg.m_start = fields.start;
    dlg.m_end = fields.end;
    dlg.m_lowest = fields.lowest;
    dlg.m_highestEnd = fields.highestEnd;
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    fields.start = dlg.m_start;
    fields.end = dlg.m_end;
    return cx::IDOK;
}

int CScoreDialogs::PreMeasure(QWidget* parent, PreMeasureFields& fields)
{
    CPreMeasureDlg dlg(parent);
    dlg.m_preMeasures = fields.preMeasures;
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    fields.preMeasures = dlg.m_preMeasures;
    // The dialog's own flag decides whether the caller treats the pre-measure count as changed.
    fields.modified = dlg.m_modified;
    return cx::IDOK;
}

int CScoreDialogs::DynamicsMode(QWidget* parent, int& mode)
{
    CDynamicsModeDlg dlg(parent);
    dlg.m_mode = mode;
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    mode = dlg.m_mode;
    return cx::IDOK;
}

int CScoreDialogs::Randomize(QWidget* parent, RandomizeFields& fields)
{
    // The score's settings are copied field by field into the dialog's parameter struct, with
    // positions converted by Position.
    const ScoreRandomizeSettings& in = fields.settings;
    tagRandomizeParam param;
    param.shiftEnabled = in.shiftEnabled;
    param.shiftLevel = in.shiftLevel;
    param.fluctuationEnabled = in.fluctuationEnabled;
    param.resolution = in.resolution;
    param.pattern = in.pattern;
    param.value = in.value;
    param.limitStart = Position(in.limitStart);
    param.limitEnd = Position(in.limitEnd);
    param.regionStart = Position(in.regionStart);
    param.regionEnd = Position(in.regionEnd);
    CRandomizeDlg dlg(parent);
    dlg.SetParams(param);
    // The dialog only reads the grid.
    dlg.SetGridManager(const_cast<CGridManager*>(fields.gridManager), fields.preMeasures);
    if (dlg.exec() != QDialog::Accepted) return cx::IDCANCEL;
    // Only the shift, fluctuation and region values return. limitStart and limitEnd are inputs
    // that bound the dialog.
    dlg.GetParams(param);
    ScoreRandomizeSettings& out = fields.settings;
    out.shiftEnabled = param.shiftEnabled;
    out.shiftLevel = param.shiftLevel;
    out.fluctuationEnabled = param.fluctuationEnabled;
    out.resolution = param.resolution;
    out.pattern = param.pattern;
    out.value = param.value;
    out.regionStart = Position(param.regionStart);
    out.regionEnd = Position(param.regionEnd);
    return cx::IDOK;
}

int CScoreDialogs::TrackManager(QWidget* parent, TrackManagerFields& fields)
{
    // The build fails if the dialog's record type and the score's track entry ever differ in size.
    static_assert(sizeof(TrackManagerRecord) == sizeof(TrackManagerTrack));
    CTrackManagerDlg dlg(parent);
    dlg.m_maxSynthesisTracks = fields.maxRealtimeTracks;
    dlg.m_waitingTime = fields.playWait;
    dlg.m_chaseEvent = fields.chasePlay;
    for (const TrackManagerTrack& t : fields.tracks) {
        TrackManagerRecord r;
        r.playMode = t.playMode;
        std::copy(std::begin(t.name), std::end(t.name), r.name);
        dlg.m_records.push_back(r);
    }
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    // The index is bounded by both lists, so differing counts cannot index past either one. Only
    // records the dialog flagged as changed are written back, and each one sets the track's
    // changed flag.
    for (size_t i = 0; i < fields.tracks.size() && i < dlg.m_records.size(); ++i) {
        const TrackManagerRecord& r = dlg.m_records[i];
        if (!r.changed) continue;
        TrackManagerTrack& t = fields.tracks[i];
        t.changed = 1;
        t.playMode = r.playMode;
        std::copy(std::begin(r.name), std::end(r.name), t.name);
    }
    // The wait and chase values come back only when the dialog reports a change. maxRealtimeTracks
    // is never written back here.
    if (dlg.m_modified) {
        fields.playWait = dlg.m_waitingTime;
        fields.chasePlay = dlg.m_chaseEvent;
    }
    return cx::IDOK;
}

// Each call makes a new randomizer that the caller owns.
std::unique_ptr<IScoreRandomizer> CScoreDialogs::CreateRandomizer() { return std::make_unique<NoteRandomizer>(); }

int CScoreDialogs::VerifyTrack(QWidget* parent, CEditTrack* track, int mask)
{
    // The parent must be a CScoreWnd. Any other parent, or a null track, answers 0.
    auto* score = qobject_cast<CScoreWnd*>(parent);
    if (!score || !track) return 0;
    CPianoRoll& roll = score->GetPianoRoll();
    for (int i = 0; i < roll.GetTrackCount(); ++i) {
        // The track's piano-roll index is passed to the score window's check. A true result maps
        // to 0 and false to 1; a track not found in the roll also answers 0.
        if (roll.GetTrackAt(i) == track) return score->VerifyTrack(i, mask, true) ? 0 : 1;
    }
    return 0;
}

int CScoreDialogs::NormalizeNotes(QWidget* parent)
{
    CNormalizeNotesDlg dlg(parent);
    // No fields go in or out, so only the dialog's answer is mapped.
    return dlg.exec() == QDialog::Accepted ? cx::IDOK : cx::IDCANCEL;
}

int CScoreDialogs::VibratoSetting(QWidget* parent, EditorAutoVibrato& values, int& modified)
{
    // Cleared first, so a cancel reports no change.
    modified = 0;
    CVibratoSettingDlg dlg(parent);
    // Without an icon database the dialog gets no vibrato type list.
    if (m_manager) dlg.m_types = ListVibratoTypes(*m_manager);
    dlg.m_automatic = values.on;
    // length and type are signed in the settings and unsigned in the dialog, so they are cast each
    // way.
    dlg.m_lengthCode = static_cast<uint32_t>(values.length);
    dlg.m_minNoteBeats = values.noteLength;
    dlg.m_iconId = static_cast<uint32_t>(values.type);
    if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    modified = dlg.m_modified;
    values.on = dlg.m_automatic;
    values.length = static_cast<int32_t>(dlg.m_lengthCode);
    values.noteLength = dlg.m_minNoteBeats;
    values.type = static_cast<int32_t>(dlg.m_iconId);
    return cx::IDOK;
}

int CScoreDialogs::CustomizeWindow(QWidget* parent, CustomizeWindowFields& fields)
{
    // A null m_skins falls back to the global skin manager.
    CCustomizeWindowDlg dlg(m_skins ? m_skins : &theSkinManager, parent);
    dlg.m_skinName = QString::fromStdString(fields.skinName);
    dlg.m_noteSkinName = QString::fromStdString(fields.noteSkinName);
    // Bounded by fields.colours.size(), so dlg.m_colours must hold at least that many entries.
    for (size_t i = 0; i < fields.colours.size(); ++i) dlg.m_colours[i] = fields.colours[i];
    dlg.m_stripeHorzGrid = fields.stripeHorzGrid;
    dlg.m_showVertGrid = fields.showVertGrid;
    if (dlg.exec() != QDialog::Accepted) return cx::IDCANCEL;
    // skinName goes in only. The note skin name, colours and grid flags are what come back.
    fields.noteSkinName = dlg.m_noteSkinName.toStdString();
    for (size_t i = 0; i < fields.colours.size(); ++i) fields.colours[i] = dlg.m_colours[i];
    fields.stripeHorzGrid = dlg.m_stripeHorzGrid;
    fields.showVertGrid = dlg.m_showVertGrid;
    return cx::IDOK;
}

int CScoreDialogs::SingerEditor(QWidget* parent, int mode, int& language, int& program, uint8_t* cells)
{
    (void)parent;
    // -1 reports a missing database or cell buffer, before any mode is set. parent is not used,
    // since the manager's calls take no window.
    if (!m_manager || !cells) return -1;
    m_manager->SetVoiceEditDialogMode(mode);
    return m_manager->OpenVoiceEditDialog(&language, &program, cells);
}
