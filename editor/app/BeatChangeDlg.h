// "Beat Change": a time signature (numerator 1..255, denominator 1..32 as an exponent of two)
// from a measure, or over a range of measures with "To". Measures are shown with the first
// real measure as 1 and the pre-measures counting down from 0; the caller's are absolute.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "editor/app/ModalDialog.h"

class CUpDownCtrl;
class QCheckBox;
class QComboBox;

class CBeatChangeDlg : public CModalDialog {
    Q_OBJECT

public:
    static constexpr int kLastMeasure = 999;
    static constexpr std::array<const char*, 6> kDenominators{"1", "2", "4", "8", "16", "32"};

    explicit CBeatChangeDlg(QWidget* parent = nullptr);

    uint8_t m_numerator = 4;
    uint8_t m_exponent = 2;
    int m_startMeasure = 0;
    int m_endMeasure = 0;
    int m_toFlag = 0;
    int m_measureEditable = 1;
    int m_preMeasures = 4;

    bool OnOK() override;
    void OnToClicked();
    void OnFromChanged();
    CUpDownCtrl* NumeratorSpin() const { return m_numeratorSpin; }
    QComboBox* DenominatorList() const { return m_denominator; }
    CUpDownCtrl* FromSpin() const { return m_fromSpin; }
    CUpDownCtrl* ToSpin() const { return m_toSpin; }
    QCheckBox* ToBox() const { return m_toBox; }
    // What the position edits take: control characters, digits, and "-" with more than one
    // pre-measure.
    bool IsPositionChar(char32_t ch) const;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableTo();

    CUpDownCtrl* m_numeratorSpin;
    QComboBox* m_denominator;
    CUpDownCtrl* m_fromSpin;
    CUpDownCtrl* m_toSpin;
    QCheckBox* m_toBox;
};
