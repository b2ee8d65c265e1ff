// The "Phoneme Property" dialog of one syllable: the note's song position, note name, lyric and
// phonetic symbols, and the phoneme list where each consonant's adjustment is edited. The
// caller fills the public fields, runs it and, after OK with IsChanged, writes the table's
// adjustments back. The table is the caller's. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "editor/app/PhonemeListCtrl.h"
#include "seqlib/model/GridManager.h"

class QLabel;

class CPhonemePropertyDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kListId = 1018;

    explicit CPhonemePropertyDlg(QWidget* parent = nullptr);

    // Fills the list and the read-outs from the fields; FALSE without a table.
    bool OnInitDialog();
    bool IsChanged() const { return m_list != nullptr && m_list->IsModified(); }
    CPhonemeListCtrl* GetList() const { return m_list; }
    // The text of read-out 1058..1062.
    QString ReadOut(int id) const;

    int m_language = 0;
    std::vector<tagPhonemeRecord>* m_table = nullptr;
    tagSongPosition m_position{};
    int m_noteNumber = 0;
    QString m_property;
    QString m_lyric;
    QString m_phonemes;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CPhonemeListCtrl* m_list = nullptr;
    QLabel* m_readOuts[5] = {};
    bool m_initialised = false;
};
