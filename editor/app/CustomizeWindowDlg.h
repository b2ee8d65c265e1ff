// The "Customize Window" dialog: the score view's five colours on colour buttons, the striped
// horizontal grid and the vertical grid flags, and the note skin ("Note Color"); "Reset" puts
// the current skin's own colours back. The caller fills the public fields, runs it and applies
// them after OK. The colours are picked through a picker the caller may replace (the program
// uses Qt's colour dialog); the skin manager is the caller's. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "editor/app/Colorref.h"

class CColorButton;
class CSkinManager;
class QCheckBox;
class QComboBox;
class QPushButton;

class CCustomizeWindowDlg : public QDialog {
    Q_OBJECT

public:
    enum : int {
        kBackgroundId = 1121,
        kHorzGridId = 1122,
        kMeasureGridId = 1123,
        kBeatGridId = 1124,
        kVertGridId = 1125,
        kStripeId = 1126,
        kShowVertGridId = 1127,
        kResetId = 1128,
        kNoteSkinId = 1129,
    };
    // The chosen colour, or none when the user cancelled.
    using ColorPicker = std::function<std::optional<COLORREF>(QWidget* parent)>;

    explicit CCustomizeWindowDlg(CSkinManager* skins, QWidget* parent = nullptr);

    void SetColorPicker(ColorPicker picker) { m_picker = std::move(picker); }
    bool OnInitDialog();
    // Fields into the controls (save false) or back (save true).
    void DoDataExchange(bool save);
    void OnReset();
    // A colour button was clicked.
    void OnPickColor(int index);
    void OnOK();

    CColorButton* GetColorButton(int index) const { return m_buttons[index]; }
    QCheckBox* GetStripeCheck() const { return m_stripe; }
    QCheckBox* GetVertGridCheck() const { return m_vertGrid; }
    QComboBox* GetNoteSkinList() const { return m_noteSkin; }

    bool m_showVertGrid = false;
    bool m_stripeHorzGrid = false;
    int m_noteSkinIndex = -1;
    QString m_skinName;
    QString m_noteSkinName;
    COLORREF m_colours[5] = {};
    QStringList m_names;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CSkinManager* m_skins;
    ColorPicker m_picker;
    CColorButton* m_buttons[5] = {};
    QCheckBox* m_stripe = nullptr;
    QCheckBox* m_vertGrid = nullptr;
    QComboBox* m_noteSkin = nullptr;
    bool m_initialised = false;
};
