// The Import Options (and Open Options) dialog: the file's tracks, or a format-0 file's channel
// slots, in a list with check boxes, note counts, remarks and singers; a measure offset with its
// up-down buttons for plain files. Everything it decides lives in a CImportOptions that it
// shows and feeds; the file object reaches it as its IImportOptionsHost. A double-click on a
// row's singer opens the singer editor through the database manager. GUI thread only.
#pragma once

#include <QDialog>

#include "editor/app/ImportOptions.h"
#include "editor/app/SequenceFileIO.h"

class CArdelDBManager;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class CImportOptionsDlg : public QDialog, public IImportOptionsHost {
    Q_OBJECT

public:
    static constexpr int kListId = 1156;
    static constexpr int kUpDownId = 1157;
    static constexpr int kOffsetId = 1158;
    static constexpr int kPromptId = 1169;

    explicit CImportOptionsDlg(QWidget* parent = nullptr, CArdelDBManager* database = nullptr);

    // Shows the options (Init already done by the file object) and runs the dialog.
    int RunImportOptions(CImportOptions& options) override;
    // Fills the controls from the options (the dialog's start without running it).
    void Attach(CImportOptions& options);

    QTreeWidget* List() const { return m_list; }
    QLineEdit* OffsetEdit() const { return m_offset; }
    QLabel* Prompt() const { return m_prompt; }
    // The handlers, callable without showing the window.
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnSpace();
    void OnStep(int delta);
    void OnSingerDoubleClicked(int row);
    void OnOK();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRows();

    CImportOptions* m_options = nullptr;
    CArdelDBManager* m_database;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_offset = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLabel* m_prompt = nullptr;
    bool m_filling = false;
};
