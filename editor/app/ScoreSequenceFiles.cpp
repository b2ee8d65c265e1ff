/*
 * Carries out the score window's file commands by building a fresh CSequenceFileIO for each call,
 * with its environment filled from the application's system settings and database, or left to the
 * file object's defaults when there is no application. Open and import record what the read
 * reported in m_info, which GetReadInfo returns until the next open or import. The save dialog and
 * the Import Options dialog go through the test hooks when those are set, and otherwise appear
 * only on a visible platform. Singers, verifiers and MIDI settings fall back to the global
 * database and default settings without an application.
 */
#include "editor/app/ScoreSequenceFiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <fstream>
#include <iterator>

#include "editor/app/EditorApp.h"
#include "editor/app/EventVerifier.h"
#include "editor/app/ImportOptions.h"
#include "editor/app/ImportOptionsDlg.h"
#include "editor/app/MainFrame.h"
#include "editor/app/SequenceFileIO.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// The event verifier as the score window sees it.
class ScoreEventVerifier : public IEventVerifier {
public:
    explicit ScoreEventVerifier(CArdelDBManager* database) : m_verifier(database) {}
    // Gives CreateVerifier access to Init, which IEventVerifier does not offer.
    CEventVerifier& Verifier() { return m_verifier; }
    int Verify(CEditTrack* track, int mask) override { return m_verifier.Verify(track, mask); }
    int GetErrorCode() const override { return m_verifier.GetErrorCode(); }
    uint32_t GetErrorClock() const override { return m_verifier.GetErrorClock(); }
    POSITION GetErrorItem() const override { return m_verifier.GetErrorItem(); }
    int GetErrorList() const override { return m_verifier.GetErrorList(); }
    // Calls the static text lookup, so the answer does not depend on this verifier's last check.
    std::string GetErrorText(int code) const override { return CEventVerifier::GetErrorText(code); }
    bool IsPresendAdjusted() const override { return m_verifier.IsPresendAdjusted(); }
    int GetPresendTime() const override { return m_verifier.GetPresendTime(); }

private:
    CEventVerifier m_verifier;
};

// Whether a file carries the editor's own data (false also for a file that cannot be read:
// the reader reports that itself).
bool IsEditorFile(const std::string& path)
{
    // Reads the whole file into memory; an unopenable or unparsable file counts as not the
    // editor's.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CMidiFileImage image;
    if (image.Parse(bytes.data(), bytes.size()) != 0) return false;
    return CSequenceFileIO::Classify(image) == 1;
}

}  // namespace

// The Import Options dialog, or the hook in its place.
class CScoreSequenceFiles::ImportOptionsHost : public IImportOptionsHost {
public:
    explicit ImportOptionsHost(CScoreSequenceFiles& owner) : m_owner(owner) {}
    int RunImportOptions(CImportOptions& options) override
    {
        // A set hook replaces the dialog entirely; without an application the dialog gets no
        // parent and no database.
        if (m_owner.m_importOptionsDialog) return m_owner.m_importOptionsDialog(options);
        QWidget* parent = m_owner.m_app ? m_owner.m_app->GetMainFrame() : nullptr;
        CImportOptionsDlg dialog(parent, m_owner.m_app ? &m_owner.m_app->Database() : nullptr);
        return dialog.RunImportOptions(options);
    }

private:
    CScoreSequenceFiles& m_owner;
};

CScoreSequenceFiles::CScoreSequenceFiles(CEditorApp* app) : m_app(app) {}

CScoreSequenceFiles::~CScoreSequenceFiles() = default;

bool CScoreSequenceFiles::DialogsShown() const
{
    // Needs a QGuiApplication, not just a core application, and a platform other than "offscreen"
    // or "minimal", which have no visible display.
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && platform != "offscreen" &&
           platform != "minimal";
}

tagSequenceFileEnvironment CScoreSequenceFiles::Environment(tagSystemSettings& system, IImportOptionsHost* options) const
{
    // system is filled here and must outlive the file object, so each caller keeps it as a local
    // beside its CSequenceFileIO.
    if (m_app) m_app->GetSystemSettings(system);
    tagSequenceFileEnvironment environment;
    environment.database = m_app ? &m_app->Database() : nullptr;
    environment.system = &system;
    // Without a hook or a visible display, the null options host makes the file object confirm the
    // options' initial choice.
    environment.importOptions = options && (m_importOptionsDialog || DialogsShown()) ? options : nullptr;
    return environment;
}

std::unique_ptr<CSequence> CScoreSequenceFiles::OpenFile(const std::string& path)
{
    tagSystemSettings system;
    ImportOptionsHost options(*this);
    CSequenceFileIO io(Environment(system, &options));
    std::unique_ptr<CSequence> sequence = io.OpenFile(path);
    // Reset first so nothing from an earlier read survives; an open leaves preMeasureTicks at its
    // default.
    m_info = {};
    m_info.editorData = io.GetFileKind() == 0;
    m_info.version = io.GetVersion();
    m_info.measureOffset = io.GetImportOffset();
    return sequence;
}

int CScoreSequenceFiles::ImportFile(const std::string& path, CSequence* sequence, int after)
{
    tagSystemSettings system;
    ImportOptionsHost options(*this);
    CSequenceFileIO io(Environment(system, &options));
    const int added = io.ImportFile(path, sequence, after);
    m_info = {};
    // Rereads the file to classify it, and only after at least one track was added, so a cancelled
    // (0) or failed (-1) import reports false.
    m_info.editorData = added > 0 && IsEditorFile(path);
    m_info.version = io.GetVersion();
    m_info.measureOffset = io.GetImportOffset();
    // A negative count clamps to 0 before the unsigned cast; -240 gives 0 rather than a huge
    // wrapped value.
    m_info.preMeasureTicks = static_cast<uint32_t>(std::max(0, io.GetPreMeasureTicks()));
    return added;
}

std::vector<std::unique_ptr<CSequenceObject>> CScoreSequenceFiles::LoadBlockFile(const std::string& path)
{
    tagSystemSettings system;
    // Block files and saves pass no options host, so they never show the Import Options dialog.
    CSequenceFileIO io(Environment(system, nullptr));
    return io.LoadBlockFile(path);
}

int CScoreSequenceFiles::SaveFile(const std::string& path, CSequence* sequence)
{
    tagSystemSettings system;
    CSequenceFileIO io(Environment(system, nullptr));
    tagMidiStreamSettings midi;
    if (m_app) m_app->GetMidiSettings(midi);
    // Forces format 1, which CSequenceFileIO::SaveFile requires, whatever the stored MIDI settings
    // say.
    midi.format = 1;
    return io.SaveFile(path, sequence, midi);
}

int CScoreSequenceFiles::SaveBlockFile(const std::string& path, CSequence* sequence)
{
    tagSystemSettings system;
    CSequenceFileIO io(Environment(system, nullptr));
    return io.SaveBlockFile(path, sequence);
}

std::string CScoreSequenceFiles::AskSaveFile(QWidget* parent, const SaveFileDialogFields& fields)
{
    if (m_saveFileDialog) return m_saveFileDialog(fields);
    // An empty path is the caller's "cancelled", also given when no dialog can be shown.
    if (!DialogsShown()) return {};
    std::unique_ptr<QFileDialog> dialog = CreateSaveDialog(parent, fields);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().front().toStdString();
}

std::unique_ptr<QFileDialog> CScoreSequenceFiles::CreateSaveDialog(QWidget* parent, const SaveFileDialogFields& fields)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QString::fromStdString(fields.title), QString(),
                                                QString::fromStdString(fields.filter));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QString::fromStdString(fields.defaultExtension));
    const QString name = QString::fromStdString(fields.proposedName);
    if (!name.isEmpty()) {
        const QFileInfo proposed(name);
        // Only a proposed name containing '/' whose folder exists moves the dialog there; a bare
        // "song.mid" is only preselected in the default folder.
        if (name.contains(QLatin1Char('/')) && proposed.dir().exists()) dialog->setDirectory(proposed.absolutePath());
        dialog->selectFile(proposed.fileName());
    }
    return dialog;
}

std::unique_ptr<CIconObject> CScoreSequenceFiles::CreateDefaultSinger()
{
    // Falls back to the global database manager when there is no application.
    CArdelDBManager& database = m_app ? m_app->Database() : theQPL;
    std::unique_ptr<CIconObject> singer(database.CreateIconObject(database.MakeDefaultIconID(kIconSinger, 1)));
    // Parameters load only when the database made an icon; a null icon is returned as is.
    if (singer) database.LoadIconParameter(singer.get());
    return singer;
}

std::unique_ptr<CIconObject> CScoreSequenceFiles::CreateDefaultSinger(int language)
{
    CArdelDBManager& database = m_app ? m_app->Database() : theQPL;
    const uint32_t variation = database.GetDefaultSingerVariation(language);
    // This variation value leads to a null result before any icon is created.
    if (variation == 0xFFFFFFFF) return nullptr;
    std::unique_ptr<CIconObject> singer(database.CreateIconObject(kIconSinger, 1, static_cast<int>(variation)));
    if (singer) database.LoadIconParameter(singer.get());
    return singer;
}

std::unique_ptr<IEventVerifier> CScoreSequenceFiles::CreateVerifier(QWidget* owner, CMasterTrack* master)
{
    // Without an application the verifier gets no database and is initialised with default
    // settings.
    auto verifier = std::make_unique<ScoreEventVerifier>(m_app ? &m_app->Database() : nullptr);
    tagSystemSettings system;
    tagMidiStreamSettings midi;
    if (m_app) {
        m_app->GetSystemSettings(system);
        m_app->GetMidiSettings(midi);
    }
    verifier->Verifier().Init(owner, master, system, midi);
    return verifier;
}

void CScoreSequenceFiles::StorePresendTime(int milliseconds)
{
    // Without an application nothing is stored; otherwise the read-modify-write keeps the other
    // MIDI settings.
    if (!m_app) return;
    tagMidiStreamSettings midi;
    m_app->GetMidiSettings(midi);
    midi.presend = milliseconds;
    m_app->SetMidiSettings(midi);
}

// The parent is unused; without an application the export is refused with false.
bool CScoreSequenceFiles::ConfirmExportSettings(QWidget*)
{
    // The synthesis-engine and wave-output pages, opened on the wave output.
    return m_app && m_app->ShowAudioPreferences(1 | 4, 4) != 0;
}

int CScoreSequenceFiles::GetExportSource() const
{
    tagSystemSettings system;
    if (m_app) m_app->GetSystemSettings(system);
    // Without an application this is the default settings' export source.
    return system.exportSource;
}
