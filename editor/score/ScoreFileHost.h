// What the score window's document commands need of the editor application: the sequence files'
// reader and writers (open, import, block files, save), the file dialogs of Save As and wave
// export, the default singer of a new song and the event check before
// play, save and export. Thin views of the application's file object and event verifier, so
// that tests give fakes. A reader or writer shows its own messages and answers as below; the
// score window keeps its sequence on any failure. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/model/EditItem.h"

class QWidget;
class CEditTrack;
class CIconObject;
class CMasterTrack;
class CSequence;
class CSequenceObject;

// The check of one track before it is played, saved or exported; one object per run.
class IEventVerifier {
public:
    virtual ~IEventVerifier() = default;
    // The first error of the checks the mask names, 0 for none.
    virtual int Verify(CEditTrack* track, int mask) = 0;
    virtual int GetErrorCode() const = 0;
    virtual uint32_t GetErrorClock() const = 0;
    // The track item of the error (null for none).
    virtual POSITION GetErrorItem() const = 0;
    // Error 13: the break-point list (1..22) of the controller past the end.
    virtual int GetErrorList() const = 0;
    virtual std::string GetErrorText(int code) const = 0;
    // The pre-send time the user let the check adjust (milliseconds).
    virtual bool IsPresendAdjusted() const = 0;
    virtual int GetPresendTime() const = 0;
};

// What the last open or import read.
struct SequenceReadInfo {
    bool editorData = false;       // the file carries the editor's own data
    int version = 0;               // the editor data's version
    int measureOffset = 0;         // the offset in measures the user chose for a plain file
    uint32_t preMeasureTicks = 0;  // an imported editor file's pre-measure, in its clocks
};

// A save-file dialog: the chosen path, or empty when cancelled.
struct SaveFileDialogFields {
    std::string title;             // empty: the dialog's own
    std::string filter;
    std::string defaultExtension;  // without the dot
    std::string proposedName;
};

class ISequenceFiles {
public:
    virtual ~ISequenceFiles() = default;

    // ---- reading
    // A new sequence, or null after the reader's message.
    virtual std::unique_ptr<CSequence> OpenFile(const std::string& path) = 0;
    // Tracks inserted after the track at index `after`: their number, 0 when the user chose none
    // or cancelled, -1 on failure.
    virtual int ImportFile(const std::string& path, CSequence* sequence, int after) = 0;
    virtual SequenceReadInfo GetReadInfo() const = 0;
    // The block file's tracks; empty when it cannot be read.
    virtual std::vector<std::unique_ptr<CSequenceObject>> LoadBlockFile(const std::string& path) = 0;

    // ---- writing: 1 when written, 0 otherwise (the old file untouched)
    // A sequence MIDI file with the application's MIDI-stream settings.
    virtual int SaveFile(const std::string& path, CSequence* sequence) = 0;
    virtual int SaveBlockFile(const std::string& path, CSequence* sequence) = 0;

    // ---- the application around the files
    virtual std::string AskSaveFile(QWidget* parent, const SaveFileDialogFields& fields) = 0;
    // The default singer icon with its parameters; null when the databases have none.
    virtual std::unique_ptr<CIconObject> CreateDefaultSinger() = 0;
    // The default singer of a language (0 Japanese, 1 English); null when it has none.
    virtual std::unique_ptr<CIconObject> CreateDefaultSinger(int language) = 0;
    virtual std::unique_ptr<IEventVerifier> CreateVerifier(QWidget* owner, CMasterTrack* master) = 0;
    // A pre-send time the check adjusted, kept in the MIDI-stream settings.
    virtual void StorePresendTime(int milliseconds) { (void)milliseconds; }

    // ---- wave export
    // The audio preferences on their wave-output page; true when confirmed.
    virtual bool ConfirmExportSettings(QWidget* parent)
    {
        (void)parent;
        return true;
    }
    // [System] export source: 1 the current track only, else every exportable track.
    virtual int GetExportSource() const { return 0; }
};
