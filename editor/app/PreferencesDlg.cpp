/*
 * Builds the MIDI and audio preference pages and the tabbed sheet that holds them, and the
 * commands that run them against the stored settings. Each page copies its public fields into its
 * controls in OnInitDialog, refreshes labels in OnSetActive and copies the controls back in
 * SaveControls. The sheet initialises every page once before it shows. On OK it saves the pages in
 * order and stays open on the first page that refuses. CPreferenceCommands fills the pages from
 * the settings groups, runs the sheet and writes the accepted values back. It then updates the
 * playback manager, which may be null. The synthesis page and the device page point at each other,
 * so a change of output mode or sample rate on one shows on the other.
 */
#include "editor/app/PreferencesDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/MixerWnd.h"
#include "editor/app/PlaybackManager.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/RtSynthesis.h"
#include "seqlib/audio/WaveOut.h"
#include "seqlib/midi/ArdelMidiFile.h"

namespace {

// Creates a combo box carrying the given control id, so the pages can find their controls by id.
QComboBox* Combo(QWidget* parent, int id)
{
    auto* combo = new QComboBox(parent);
    SetDlgCtrlID(combo, id);
    return combo;
}

// Selects the entry whose item data is the value; the first entry when none is.
void SelectData(QComboBox* combo, int value)
{
    // findData gives -1 when no item carries the value; for example, channels 3 in the channel
    // combo selects Mono.
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Item data is the channel count, 1 for Mono and 2 for Stereo, which SaveControls reads back.
void FillChannels(QComboBox* combo, int channels)
{
    combo->clear();
    combo->addItem("Mono", 1);
    combo->addItem("Stereo", 2);
    SelectData(combo, channels);
}

}  // namespace

// ---- Resolution ------------------------------------------------------------------------------

CPrefMidiResolutionPage::CPrefMidiResolutionPage() : CPreferencePage(277, "Resolution")
{
    auto* form = new QFormLayout(this);
    m_dynamicsCombo = Combo(this, 1053);
    m_vibratoDepthCombo = Combo(this, 1056);
    m_vibratoRateCombo = Combo(this, 1055);
    form->addRow("Dynamics", m_dynamicsCombo);
    form->addRow("Vibrato Depth", m_vibratoDepthCombo);
    form->addRow("Vibrato Rate", m_vibratoRateCombo);
    for (QComboBox* combo : {m_dynamicsCombo, m_vibratoDepthCombo, m_vibratoRateCombo}) {
        // activated is emitted only for the user's choice, so filling and selecting in
        // OnInitDialog does not mark the page modified.
        connect(combo, &QComboBox::activated, this, [this] { m_modified = true; });
    }
}

std::vector<std::pair<QString, int>> CPrefMidiResolutionPage::ResolutionList()
{
    std::vector<std::pair<QString, int>> list;
    // Asks for resolutions by index until the library answers -1. The list then ends with "Free",
    // whose item data is -1, so a stored -1 selects Free and saving Free stores -1.
    for (int i = 0;; ++i) {
        const int value = CxArdelMidiFile::GetExtractResolution(i);
        if (value == -1) break;
        list.emplace_back(QString::number(value), value);
    }
    list.emplace_back("Free", -1);
    return list;
}

void CPrefMidiResolutionPage::OnInitDialog()
{
    const auto list = ResolutionList();
    const std::pair<QComboBox*, int> combos[] = {
        {m_dynamicsCombo, m_dynamics}, {m_vibratoDepthCombo, m_vibratoDepth}, {m_vibratoRateCombo, m_vibratoRate}};
    // Each combo is cleared and refilled, so a second initialisation does not duplicate entries; a
    // stored value not in the list selects the first resolution.
    for (const auto& [combo, value] : combos) {
        combo->clear();
        for (const auto& [text, data] : list) combo->addItem(text, data);
        SelectData(combo, value);
    }
}

bool CPrefMidiResolutionPage::SaveControls()
{
    // Stores the item data, not the shown text.
    m_dynamics = m_dynamicsCombo->currentData().toInt();
    m_vibratoDepth = m_vibratoDepthCombo->currentData().toInt();
    m_vibratoRate = m_vibratoRateCombo->currentData().toInt();
    return true;
}

// ---- Option ----------------------------------------------------------------------------------

CPrefMidiOptionPage::CPrefMidiOptionPage() : CPreferencePage(329, "Option")
{
    auto* form = new QFormLayout(this);
    m_presendSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_presendSpin, 1105);
    SetDlgCtrlID(m_presendSpin->Buddy(), 1004);
    m_intervalSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_intervalSpin, 1106);
    SetDlgCtrlID(m_intervalSpin->Buddy(), 1005);
    form->addRow("Pre-send Time (ms)", m_presendSpin);
    form->addRow("Event Interval (ticks)", m_intervalSpin);
    // Only typing in an edit marks the page modified.
    connect(m_presendSpin->Buddy(), &QLineEdit::textEdited, this, [this] { m_modified = true; });
    connect(m_intervalSpin->Buddy(), &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

void CPrefMidiOptionPage::OnInitDialog()
{
    m_presendSpin->Buddy()->setTextMargins(4, 0, 0, 0);
    // The presend range is 500..5000 ms and the interval range is 0..255 ticks.
    m_presendSpin->SetRange32(500, 5000);
    m_presendSpin->SetPos32(m_presend);
    m_intervalSpin->Buddy()->setTextMargins(4, 0, 0, 0);
    m_intervalSpin->SetRange32(0, 255);
    m_intervalSpin->SetPos32(m_interval);
}

bool CPrefMidiOptionPage::SaveControls()
{
    bool ok = false;
    // The presend is checked from the edit's text itself. For example, "400" or "abc" shows the
    // message naming 500 and 5000 and returns false, so the sheet switches to this page and stays
    // open.
    const QString text = m_presendSpin->Buddy()->text().trimmed();
    const int presend = text.toInt(&ok);
    if (!ok || presend < 500 || presend > 5000) {
        ShowInvalidParameter(500, 5000);
        m_presendSpin->Buddy()->setFocus();
        m_presendSpin->Buddy()->selectAll();
        return false;
    }
    m_presend = presend;
    // The interval is taken from the control's position without a check of its own.
    m_interval = m_intervalSpin->GetPos32();
    return true;
}

// ---- Synthesis Engine ------------------------------------------------------------------------

CPrefEpRSynthesisPage::CPrefEpRSynthesisPage() : CPreferencePage(328, "Synthesis Engine")
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_rateCombo = Combo(this, 1061);
    form->addRow("Sampling Rate", m_rateCombo);
    form->addRow("Sample Bit", new QLabel("16  bit", this));
    layout->addLayout(form);
    auto* box = new QGroupBox("Synthesis Engine Version", this);
    auto* radios = new QVBoxLayout(box);
    m_version11 = new QRadioButton("1.1", box);
    SetDlgCtrlID(m_version11, 1170);
    m_version10 = new QRadioButton("1.0", box);
    SetDlgCtrlID(m_version10, 1171);
    radios->addWidget(m_version11);
    radios->addWidget(m_version10);
    layout->addWidget(box);
    layout->addStretch();
    // A rate choice goes through OnRateSelected so the other audio pages learn it at once, not
    // only on OK.
    connect(m_rateCombo, &QComboBox::activated, this, &CPrefEpRSynthesisPage::OnRateSelected);
    connect(m_version11, &QRadioButton::clicked, this, [this] { m_modified = true; });
    connect(m_version10, &QRadioButton::clicked, this, [this] { m_modified = true; });
}

void CPrefEpRSynthesisPage::OnInitDialog()
{
    // A stored rate that the engine does not accept is replaced by 44100 before the list is
    // filled. The engine's list ends at -1.
    if (!CRtSynthesis::IsValidSampleRate(m_sampleRate)) m_sampleRate = 44100;
    m_rateCombo->clear();
    for (const int32_t* rate = CRtSynthesis::GetSampleRateList(); *rate != -1; ++rate) {
        m_rateCombo->addItem(QString::number(*rate), *rate);
    }
    // If the rate is not in the list, the first rate is selected.
    SelectData(m_rateCombo, static_cast<int>(m_sampleRate));
    (m_engineVersion == 101 ? m_version11 : m_version10)->setChecked(true);
    // The version radios show 1.1 only for 101; any other stored value shows 1.0.
    UpdateRateEnable();
}

void CPrefEpRSynthesisPage::UpdateRateEnable()
{
    // In a ReWire output mode the host decides the rate.
    const int mode = m_devicePage ? m_devicePage->CheckedOutputMode() : 0;
    // Modes 1 and 2 are the two ReWire outputs. Without a device page the mode counts as 0, which
    // leaves the rate combo enabled.
    m_rateCombo->setEnabled(mode != 1 && mode != 2);
}

void CPrefEpRSynthesisPage::OnSetActive()
{
    UpdateRateEnable();
}

void CPrefEpRSynthesisPage::OnRateSelected(int index)
{
    // For example, choosing 48000 here sets the rate field of the device and mixdown pages. Their
    // rate labels then show 48000 when next activated, through OnSetActive.
    m_sampleRate = m_rateCombo->itemData(index).toUInt();
    m_modified = true;
    if (m_devicePage) m_devicePage->m_sampleRate = m_sampleRate;
    if (m_mixDownPage) m_mixDownPage->m_sampleRate = m_sampleRate;
}

bool CPrefEpRSynthesisPage::SaveControls()
{
    UpdateRateEnable();
    m_sampleRate = m_rateCombo->currentData().toUInt();
    // Stores 101 when 1.1 is checked and 100 otherwise, the two values SetEngineVersion tells
    // apart.
    m_engineVersion = m_version11->isChecked() ? 101 : 100;
    return true;
}

// ---- Device ----------------------------------------------------------------------------------

CPrefAudioDevicePage::CPrefAudioDevicePage(const cx::WaveOutDevices& devices)
    : CPreferencePage(327, "Device"), m_devices(devices)
{
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Output", this);
    auto* radios = new QVBoxLayout(box);
    m_rewireMaster = new QRadioButton("ReWire (Master)", box);
    SetDlgCtrlID(m_rewireMaster, 1134);
    m_rewireAll = new QRadioButton("ReWire (All Tracks)", box);
    SetDlgCtrlID(m_rewireAll, 1135);
    m_audioDevice = new QRadioButton("Audio Device", box);
    SetDlgCtrlID(m_audioDevice, 1136);
    radios->addWidget(m_rewireMaster);
    radios->addWidget(m_rewireAll);
    radios->addWidget(m_audioDevice);
    layout->addWidget(box);
    auto* form = new QFormLayout;
    m_deviceCombo = Combo(this, 1087);
    m_channelCombo = Combo(this, 1090);
    m_latencyEdit = new QLineEdit(this);
    SetDlgCtrlID(m_latencyEdit, 1142);
    m_rateLabel = new QLabel(this);
    SetDlgCtrlID(m_rateLabel, 1058);
    m_bitLabel = new QLabel(this);
    SetDlgCtrlID(m_bitLabel, 1059);
    form->addRow("Device", m_deviceCombo);
    form->addRow("Channels", m_channelCombo);
    form->addRow("Buffer Size (ms)", m_latencyEdit);
    form->addRow("Sampling Rate", m_rateLabel);
    form->addRow("Sample Bit", m_bitLabel);
    layout->addLayout(form);
    for (QRadioButton* radio : {m_rewireMaster, m_rewireAll, m_audioDevice}) {
        // A click on any output radio immediately enables or disables the rate combo on the
        // synthesis page, when that page is present.
        connect(radio, &QRadioButton::clicked, this, [this] {
            m_modified = true;
            if (m_synthesisPage) m_synthesisPage->UpdateRateEnable();
        });
    }
    connect(m_deviceCombo, &QComboBox::activated, this, [this] { m_modified = true; });
    connect(m_channelCombo, &QComboBox::activated, this, [this] { m_modified = true; });
    connect(m_latencyEdit, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

int CPrefAudioDevicePage::CheckedOutputMode() const
{
    // These are the stored output mode numbers: 1 for ReWire Master, 2 for ReWire All Tracks and 0
    // for the audio device. With no radio checked, the mode given to the page is kept.
    if (m_rewireMaster->isChecked()) return 1;
    if (m_rewireAll->isChecked()) return 2;
    if (m_audioDevice->isChecked()) return 0;
    return m_outputMode;
}

void CPrefAudioDevicePage::OnInitDialog()
{
    (m_outputMode == 1 ? m_rewireMaster : m_outputMode == 2 ? m_rewireAll : m_audioDevice)->setChecked(true);
    std::vector<std::string> names;
    CWaveOut::EnumWaveOutDevices(m_devices, names);
    m_deviceCombo->clear();
    for (const std::string& name : names) m_deviceCombo->addItem(QString::fromStdString(name));
    if (names.empty()) {
        // No device: the stored name stays.
        m_deviceCombo->setEnabled(false);
    } else {
        const int index = m_deviceCombo->findText(QString::fromStdString(m_deviceName), Qt::MatchExactly);
        if (index >= 0) {
            m_deviceCombo->setCurrentIndex(index);
        } else {
            // A stored name that the system no longer has is replaced by the first device, and the
            // page counts as modified even though the user did nothing.
            m_deviceCombo->setCurrentIndex(0);
            m_deviceName = names.front();
            m_modified = true;
        }
    }
    FillChannels(m_channelCombo, m_channels);
    m_latencyEdit->setText(QString::number(m_latency));
    OnSetActive();
}

void CPrefAudioDevicePage::OnSetActive()
{
    // Shows the current m_sampleRate, which the synthesis page may have changed since the sheet
    // opened.
    m_rateLabel->setText(QString::asprintf("%d Hz", static_cast<int>(m_sampleRate)));
    m_bitLabel->setText(QString::asprintf("%d bit", m_sampleBit));
}

bool CPrefAudioDevicePage::SaveControls()
{
    m_outputMode = CheckedOutputMode();
    if (m_deviceCombo->isEnabled() && m_deviceCombo->currentIndex() >= 0) {
        m_deviceName = m_deviceCombo->currentText().toStdString();
    }
    // Item data gives the channel count, 1 or 2.
    m_channels = m_channelCombo->currentData().toInt();
    // Out of range is corrected without a message; the edit shows the number kept.
    const int latency = std::clamp(m_latencyEdit->text().trimmed().toInt(), 100, 500);
    m_latencyEdit->setText(QString::number(latency));
    m_latency = latency;
    return true;
}

// ---- Wave File Output ------------------------------------------------------------------------

CPrefAudioMixDownPage::CPrefAudioMixDownPage() : CPreferencePage(307, "Wave File Output")
{
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox("Source", this);
    auto* radios = new QVBoxLayout(box);
    m_currentTrack = new QRadioButton("Current Track", box);
    SetDlgCtrlID(m_currentTrack, 1134);
    m_masterTrack = new QRadioButton("Master Track", box);
    SetDlgCtrlID(m_masterTrack, 1135);
    radios->addWidget(m_currentTrack);
    radios->addWidget(m_masterTrack);
    layout->addWidget(box);
    auto* form = new QFormLayout;
    m_channelCombo = Combo(this, 1090);
    m_rateLabel = new QLabel(this);
    SetDlgCtrlID(m_rateLabel, 1058);
    m_bitLabel = new QLabel(this);
    SetDlgCtrlID(m_bitLabel, 1059);
    form->addRow("Channels", m_channelCombo);
    form->addRow("Sampling Rate", m_rateLabel);
    form->addRow("Sample Bit", m_bitLabel);
    layout->addLayout(form);
    connect(m_currentTrack, &QRadioButton::clicked, this, [this] { m_modified = true; });
    connect(m_masterTrack, &QRadioButton::clicked, this, [this] { m_modified = true; });
    connect(m_channelCombo, &QComboBox::activated, this, [this] { m_modified = true; });
}

void CPrefAudioMixDownPage::OnInitDialog()
{
    (m_exportSource == 1 ? m_currentTrack : m_masterTrack)->setChecked(true);
    FillChannels(m_channelCombo, m_channels);
    OnSetActive();
}

void CPrefAudioMixDownPage::OnSetActive()
{
    m_rateLabel->setText(QString::asprintf("%d Hz", static_cast<int>(m_sampleRate)));
    m_bitLabel->setText(QString::asprintf("%d bit", m_sampleBit));
}

bool CPrefAudioMixDownPage::SaveControls()
{
    m_exportSource = m_currentTrack->isChecked() ? 1 : 0;
    m_channels = m_channelCombo->currentData().toInt();
    return true;
}

// ---- sheet -----------------------------------------------------------------------------------

CPreferenceSheet::CPreferenceSheet(const QString& caption, QWidget* parent, int startPage)
    : QDialog(parent), m_startPage(startPage)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // Every tab's caption whole: the sheet is at least as wide as its tabs.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    SetDlgCtrlID(ok, cx::IDOK);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    SetDlgCtrlID(cancel, cx::IDCANCEL);
    // The sheet has an Apply button only in name: it stays hidden.
    QPushButton* apply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    // The Apply button carries its id but is never shown.
    SetDlgCtrlID(apply, kApplyButtonId);
    apply->hide();
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Each switch of tab refreshes the newly shown page, for example the rate labels.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (CPreferencePage* page = GetPage(index)) page->OnSetActive();
    });
}

void CPreferenceSheet::AddPage(CPreferencePage* page)
{
    m_pages.push_back(page);
    m_tabs->addTab(page, page->Caption());
}

CPreferencePage* CPreferenceSheet::GetPage(int index) const
{
    // An index outside the page list gives null, which SetActivePage and the tab handler both
    // check.
    return index >= 0 && index < GetPageCount() ? m_pages[size_t(index)] : nullptr;
}

CPreferencePage* CPreferenceSheet::GetActivePage() const
{
    return GetPage(m_tabs->currentIndex());
}

void CPreferenceSheet::SetActivePage(int index)
{
    // An invalid index leaves the current tab as it is.
    if (GetPage(index)) m_tabs->setCurrentIndex(index);
}

void CPreferenceSheet::InitPages()
{
    // InitPages runs at most once per sheet. It is called from showEvent, OnOK and the commands,
    // and a second pass would overwrite the controls the user has changed.
    if (m_initialised) return;
    m_initialised = true;
    for (CPreferencePage* page : m_pages) page->OnInitDialog();
    // The start page is held to the pages present. For example, start 7 with two pages gives 1;
    // with no pages GetPage gives null and nothing is activated.
    SetActivePage(std::clamp(m_startPage, 0, std::max(0, GetPageCount() - 1)));
    // Called directly because setCurrentIndex with the index already current emits no
    // currentChanged.
    if (CPreferencePage* page = GetActivePage()) page->OnSetActive();
}

void CPreferenceSheet::showEvent(QShowEvent* event)
{
    InitPages();
    QDialog::showEvent(event);
}

bool CPreferenceSheet::OnOK()
{
    // Makes sure the controls hold the fields before they are read, even when the sheet was never
    // shown, as with a hook.
    InitPages();
    for (int i = 0; i < GetPageCount(); ++i) {
        // Pages save in tab order. When one refuses, the pages before it have already copied their
        // controls into their fields, and the refusing page is brought to the front.
        if (!m_pages[size_t(i)]->SaveControls()) {
            SetActivePage(i);
            return false;
        }
    }
    return true;
}

void CPreferenceSheet::accept()
{
    // The dialog closes only when every page has saved.
    if (OnOK()) QDialog::accept();
}

// ---- the application's commands --------------------------------------------------------------

CPreferenceCommands::CPreferenceCommands(CAppSettingGroups& settings, CPlaybackManager* manager,
                                         const cx::WaveOutDevices& devices)
    : m_settings(settings), m_manager(manager), m_devices(devices)
{
}

bool CPreferenceCommands::Run(CPreferenceSheet& sheet)
{
    // A hook, when set, replaces the modal run and its answer counts as OK or Cancel.
    if (m_hook) return m_hook(sheet, m_hookContext);
    return sheet.exec() == QDialog::Accepted;
}

int CPreferenceCommands::ShowMidiPreferences(int mask, int activePage, QWidget* parent)
{
    tagMidiStreamSettings midi;
    m_settings.GetMidiSettings(midi);
    CPreferenceSheet sheet("CANTORIX MIDI", parent, 0);
    CPrefMidiResolutionPage* resolution = nullptr;
    CPrefMidiOptionPage* option = nullptr;
    int page = 0, active = 0;
    // Bit 1 adds Resolution and bit 2 adds Option. activePage names a page by its bit, and that is
    // turned into its tab index: mask 2 with activePage 2 makes Option tab 0.
    if (mask & 1) {
        resolution = new CPrefMidiResolutionPage;
        resolution->m_dynamics = midi.dynamicsReso;
        resolution->m_vibratoDepth = midi.vibratoDepthReso;
        resolution->m_vibratoRate = midi.vibratoRateReso;
        sheet.AddPage(resolution);
        if (activePage == 1) active = page;
        ++page;
    }
    if (mask & 2) {
        option = new CPrefMidiOptionPage;
        option->m_presend = midi.presend;
        option->m_interval = midi.interval;
        sheet.AddPage(option);
        // No count follows, as no page comes after this one.
        if (activePage == 2) active = page;
    }
    sheet.SetActivePage(active);
    sheet.InitPages();
    // InitPages switches to the sheet's start page 0, so the requested page is selected again
    // here.
    sheet.SetActivePage(active);
    // Cancel returns 0 and leaves the settings and the manager untouched.
    if (!Run(sheet)) return 0;
    if (resolution) {
        midi.dynamicsReso = resolution->m_dynamics;
        midi.vibratoDepthReso = resolution->m_vibratoDepth;
        midi.vibratoRateReso = resolution->m_vibratoRate;
    }
    if (option) {
        midi.presend = option->m_presend;
        midi.interval = option->m_interval;
    }
    // The whole MIDI group is written back; the fields of a page that was not shown keep their
    // stored values.
    m_settings.SetMidiSettings(midi);
    if (m_manager) {
        // Any accepted MIDI change invalidates the manager's track waves, tells the callback when
        // one is set, and resends the play mode.
        m_manager->InvalidateTrackWaves(-1);
        if (m_onWavesInvalidated) m_onWavesInvalidated(m_onWavesContext);
        m_manager->SendPlayMode();
    }
    return 1;
}

// Bit 1 adds Synthesis Engine, bit 2 adds Device and bit 4 adds Wave File Output. activePage uses
// the same bit values, turned into the tab index as pages are added.
int CPreferenceCommands::ShowAudioPreferences(int mask, int activePage, QWidget* parent)
{
    tagSystemSettings system;
    tagSynthesisSettings synthesis;
    tagAudioSettings audio;
    m_settings.GetSystemSettings(system);
    m_settings.GetSynthesisSettings(synthesis);
    m_settings.GetAudioSettings(audio);
    // Counts the restart messages of this call only.
    m_restartNotices = 0;

    CPreferenceSheet sheet("Audio", parent, 0);
    CPrefEpRSynthesisPage* engine = nullptr;
    CPrefAudioDevicePage* device = nullptr;
    CPrefAudioMixDownPage* wave = nullptr;
    int page = 0, active = 0;
    if (mask & 1) {
        engine = new CPrefEpRSynthesisPage;
        engine->m_sampleRate = static_cast<uint32_t>(synthesis.sampleRate);
        engine->m_engineVersion = synthesis.engineVersion;
        sheet.AddPage(engine);
        if (activePage == 1) active = page;
        ++page;
    }
    if (mask & 2) {
        device = new CPrefAudioDevicePage(m_devices);
        device->m_outputMode = system.outputMode;
        device->m_deviceName = audio.deviceName;
        device->m_channels = audio.audioChannels;
        device->m_latency = audio.latency;
        device->m_sampleRate = static_cast<uint32_t>(synthesis.sampleRate);
        device->m_sampleBit = synthesis.sampleBit;
        sheet.AddPage(device);
        if (activePage == 2) active = page;
        ++page;
    }
    if (mask & 4) {
        wave = new CPrefAudioMixDownPage;
        wave->m_exportSource = system.exportSource;
        wave->m_channels = audio.waveChannels;
        wave->m_sampleRate = static_cast<uint32_t>(synthesis.sampleRate);
        wave->m_sampleBit = synthesis.sampleBit;
        sheet.AddPage(wave);
        if (activePage == 4) active = page;
    }
    if (engine) {
        // The links are made after all pages exist. A page that is absent stays null, which the
        // pages check before using it.
        engine->m_devicePage = device;
        engine->m_mixDownPage = wave;
    }
    if (device) device->m_synthesisPage = engine;
    sheet.InitPages();
    sheet.SetActivePage(active);
    if (!Run(sheet)) return 0;

    if (engine) {
        // Only a real change of rate invalidates the track waves.
        if (static_cast<uint32_t>(synthesis.sampleRate) != engine->m_sampleRate) {
            synthesis.sampleRate = static_cast<int32_t>(engine->m_sampleRate);
            if (m_manager) {
                m_manager->InvalidateTrackWaves(-1);
                if (m_onWavesInvalidated) m_onWavesInvalidated(m_onWavesContext);
            }
        }
        // A version change is only stored and announced, with a request to restart. It is not
        // passed to the manager here.
        if (synthesis.engineVersion != engine->m_engineVersion) {
            synthesis.engineVersion = static_cast<int16_t>(engine->m_engineVersion);
            ++m_restartNotices;
            cx::MessageBox("Restart CANTORIX to make your change of the Synthesis Engine version effective.",
                           "CANTORIX Editor", cx::MB_OK | cx::MB_ICONEXCLAMATION);
        }
        // The synthesis group is written only when its page was part of the sheet.
        m_settings.SetSynthesisSettings(synthesis);
    }
    if (device) {
        system.outputMode = device->m_outputMode;
        audio.deviceName = device->m_deviceName;
        audio.audioChannels = static_cast<int16_t>(device->m_channels);
        audio.latency = device->m_latency;
        // The timing passed on is the stored system timing; no page edits it.
        if (m_manager) {
            m_manager->SetOutputMode(system.outputMode);
            m_manager->SetSynthesisTiming(system.playWait, system.chasePlay);
            m_manager->SetAudioDeviceName(audio.deviceName.c_str());
        }
        if (m_mixer) m_mixer->UpdateOutputLabel();
    }
    if (wave) {
        system.exportSource = wave->m_exportSource;
        audio.waveChannels = static_cast<int16_t>(wave->m_channels);
    }
    // The system and audio groups are always written after OK. Fields of absent pages keep the
    // values read at the start of the call.
    m_settings.SetSystemSettings(system);
    m_settings.SetAudioSettings(audio);
    // Sent after the settings are stored, whichever pages were shown.
    if (m_manager) m_manager->SendPlayMode();
    return 1;
}
