#include "editor/app/ScoreDialogs.h"

#include "editor/app/BeatChangeDlg.h"
#include "editor/app/Colorref.h"
#include "editor/app/CrescendoParamDlg.h"
#include "editor/app/CustomizeWindowDlg.h"
#include "editor/app/DynamicsParamDlg.h"
#include "editor/app/GlobalTempoDlg.h"
#include "editor/app/IconNameDlg.h"
#include "editor/app/NormalizeNotesDlg.h"
#include "editor/app/NoteIconParamDlg.h"
#include "editor/app/SkinManager.h"
#include "editor/app/VibratoParamDlg.h"
#include "editor/app/VibratoSettingDlg.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconCopy.h"

#include <QColor>
#include <algorithm>
#include <type_traits>

namespace {

QColor ColourOf(uint32_t colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// Runs an icon dialog on a copy of the caller's icon; on OK with a change the copy's values go
// onto the caller's icon and modified is set. prepare fills the dialog's own fields and may
// give back what reads them after OK.
template <typename Dialog, typename Fields, typename Prepare>
int RunIconDialog(QWidget* parent, CArdelDBManager* manager, Fields& fields, Prepare prepare)
{
    if (!fields.icon) return cx::IDCANCEL;
    Dialog dlg(parent, manager);
    dlg.SetIcon(CloneIconObject(*fields.icon));
    if constexpr (std::is_void_v<decltype(prepare(dlg))>) {
        prepare(dlg);
        if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
    } else {
        auto finish = prepare(dlg);
        if (dlg.DoModal() != cx::IDOK) return cx::IDCANCEL;
        finish();
    }
    if (dlg.m_modified && dlg.ApplyToIcon(fields.icon)) fields.modified = 1;
    return cx::IDOK;
}

tagNoteLengthText LengthText(const NoteLengthParts& parts) { return {parts.measures, parts.beats, parts.ticks}; }

}  // namespace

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
    return RunIconDialog<CNoteIconParamDlg>(parent, m_manager, fields, [&](CNoteIconParamDlg& dlg) {
        dlg.m_noteAttribute = fields.noteAttribute;
        dlg.m_noteLength = LengthText(fields.noteLength);
        dlg.m_nextNoteLength = LengthText(fields.nextNoteLength);
    });
}

int CScoreDialogs::VibratoParam(QWidget* parent, VibratoParamFields& fields)
{
    uint32_t delay = fields.delay;
    const int result = RunIconDialog<CVibratoParamDlg>(parent, m_manager, fields, [&](CVibratoParamDlg& dlg) {
        dlg.m_noteLength = std::max<uint32_t>(fields.noteLength, 1);
        dlg.m_delay = fields.delay;
        dlg.m_curveColour = ColourOf(fields.colour);
        return [&dlg, &delay] { delay = dlg.m_delay; };
    });
    if (result == cx::IDOK && delay != fields.delay) {
        fields.delay = delay;
        fields.modified = 1;
    }
    return result;
}

int CScoreDialogs::DynamicsParam(QWidget* parent, DynamicsParamFields& fields)
{
    return RunIconDialog<CDynamicsParamDlg>(parent, m_manager, fields, [](CDynamicsParamDlg&) {});
}

int CScoreDialogs::CrescendoParam(QWidget* parent, CrescendoParamFields& fields)
{
    return RunIconDialog<CCrescendoParamDlg>(parent, m_manager, fields, [&](CCrescendoParamDlg& dlg) {
        dlg.m_startDynamics = fields.startDynamics;
        dlg.m_maxLength = std::max<uint32_t>(fields.span, dlg.m_minLength);
        dlg.m_curveColour = ColourOf(fields.colour);
    });
}

int CScoreDialogs::IconName(QWidget* parent, IconNameFields& fields)
{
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

int CScoreDialogs::NormalizeNotes(QWidget* parent)
{
    CNormalizeNotesDlg dlg(parent);
    return dlg.exec() == QDialog::Accepted ? cx::IDOK : cx::IDCANCEL;
}

int CScoreDialogs::VibratoSetting(QWidget* parent, EditorAutoVibrato& values, int& modified)
{
    modified = 0;
    CVibratoSettingDlg dlg(parent);
    if (m_manager) dlg.m_types = ListVibratoTypes(*m_manager);
    dlg.m_automatic = values.on;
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
    CCustomizeWindowDlg dlg(m_skins ? m_skins : &theSkinManager, parent);
    dlg.m_skinName = QString::fromStdString(fields.skinName);
    dlg.m_noteSkinName = QString::fromStdString(fields.noteSkinName);
    for (size_t i = 0; i < fields.colours.size(); ++i) dlg.m_colours[i] = fields.colours[i];
    dlg.m_stripeHorzGrid = fields.stripeHorzGrid;
    dlg.m_showVertGrid = fields.showVertGrid;
    if (dlg.exec() != QDialog::Accepted) return cx::IDCANCEL;
    fields.noteSkinName = dlg.m_noteSkinName.toStdString();
    for (size_t i = 0; i < fields.colours.size(); ++i) fields.colours[i] = dlg.m_colours[i];
    fields.stripeHorzGrid = dlg.m_stripeHorzGrid;
    fields.showVertGrid = dlg.m_showVertGrid;
    return cx::IDOK;
}

int CScoreDialogs::SingerEditor(QWidget* parent, int mode, int& language, int& program, uint8_t* cells)
{
    (void)parent;
    if (!m_manager || !cells) return -1;
    m_manager->SetVoiceEditDialogMode(mode);
    return m_manager->OpenVoiceEditDialog(&language, &program, cells);
}
