// The application's side of the score window's document commands: a file object
// (CSequenceFileIO) per operation over the application's settings and databases, what the last
// read reported, the Save As and export file dialogs, the default singer,
// the event verifier (CEventVerifier) and the audio preferences before an export. Owns nothing
// the score window keeps. The file dialogs and the Import Options dialog are shown only on a
// display someone sees (or through the hooks tests set); elsewhere a save dialog answers
// "cancelled" and the import options take their first choice. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "editor/score/ScoreFileHost.h"

class CEditorApp;
class QFileDialog;
class CImportOptions;
class IImportOptionsHost;
struct tagSequenceFileEnvironment;
struct tagSystemSettings;

class CScoreSequenceFiles : public ISequenceFiles {
public:
    // app may be null: the default settings and the global database.
    explicit CScoreSequenceFiles(CEditorApp* app);
    ~CScoreSequenceFiles() override;
    CScoreSequenceFiles(const CScoreSequenceFiles&) = delete;
    CScoreSequenceFiles& operator=(const CScoreSequenceFiles&) = delete;

    std::unique_ptr<CSequence> OpenFile(const std::string& path) override;
    int ImportFile(const std::string& path, CSequence* sequence, int after) override;
    SequenceReadInfo GetReadInfo() const override { return m_info; }
    std::vector<std::unique_ptr<CSequenceObject>> LoadBlockFile(const std::string& path) override;
    int SaveFile(const std::string& path, CSequence* sequence) override;
    int SaveBlockFile(const std::string& path, CSequence* sequence) override;
    std::string AskSaveFile(QWidget* parent, const SaveFileDialogFields& fields) override;
    std::unique_ptr<CIconObject> CreateDefaultSinger() override;
    std::unique_ptr<CIconObject> CreateDefaultSinger(int language) override;
    std::unique_ptr<IEventVerifier> CreateVerifier(QWidget* owner, CMasterTrack* master) override;
    void StorePresendTime(int milliseconds) override;
    bool ConfirmExportSettings(QWidget* parent) override;
    int GetExportSource() const override;

    // The save-file dialog of the fields: their title, filter and default extension, the
    // proposed name selected (in its folder when it names one).
    static std::unique_ptr<QFileDialog> CreateSaveDialog(QWidget* parent, const SaveFileDialogFields& fields);

    // Hooks in place of the dialogs (null: the dialogs themselves).
    std::function<std::string(const SaveFileDialogFields&)> m_saveFileDialog;
    std::function<int(CImportOptions&)> m_importOptionsDialog;

private:
    class ImportOptionsHost;
    bool DialogsShown() const;
    // A file object's surroundings: the application's [System] values read into system (which
    // must outlive the file object), its database, and the import options when given and a
    // dialog can be shown.
    tagSequenceFileEnvironment Environment(tagSystemSettings& system, IImportOptionsHost* options) const;

    CEditorApp* m_app;
    SequenceReadInfo m_info;
};
