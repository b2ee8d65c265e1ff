// The phonetic dictionary list of the Phoneme Edit dialog: every phonetic symbol of one language
// (41 Japanese, 53 English) with a sample word whose sounding letters are underlined. A double
// click is told to the parent as notify(id, -3); the focus row is the grid's. Owns nothing but
// its rows and fonts. GUI thread only; an unknown language is refused with FALSE.
#pragma once

#include <QFont>
#include <QString>

#include "editor/controls/GridWnd.h"

class CPhoneticDicListCtrl : public CGridWnd {
    Q_OBJECT

public:
    struct Sample {
        const char* symbol;
        const char* word;
        int start;   // first underlined character
        int length;  // underlined characters
    };

    explicit CPhoneticDicListCtrl(QWidget* parent = nullptr);

    // Only 0 and 1; the same language again is TRUE at once, another refills the rows.
    int SetLanguage(int language);
    int GetLanguage() const { return m_language; }
    // Header, columns, fonts and one row per symbol of the language.
    int Fill();
    // The sample of a row of a language; null out of range.
    static const Sample* GetSample(int row, int language);
    // The symbol of the focus row, empty without one.
    QString GetFocusSymbol() const;
    // Where a row's underline runs, in list coordinates; empty without one.
    QRect UnderlineRect(int row) const;
    const QFont& SampleFont() const { return m_sampleFont; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_language = 0;
    QFont m_sampleFont;
};
