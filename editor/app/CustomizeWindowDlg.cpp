/*
 * Sets up five colour buttons (index i uses id kBackgroundId + i and m_colours[i]), two grid check
 * boxes and a note-skin list. OnInitDialog runs on the first show: it fills the list with
 * "Default" and the skin manager's names, then copies the fields into the controls. A colour click
 * goes through m_picker straight into its button. OnOK copies the controls back into the fields
 * before accept, while Cancel rejects without that copy. OnReset writes the skin's colours into
 * both fields and controls.
 */
#include "editor/app/CustomizeWindowDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "editor/app/ColorButton.h"
#include "editor/app/SkinManager.h"
#include "editor/controls/ControlIds.h"

namespace {

std::optional<COLORREF> PickWithQt(QWidget* parent)
{
    // Starts at white; cancelling gives an invalid colour, reported as no colour.
    const QColor colour = QColorDialog::getColor(Qt::white, parent);
    if (!colour.isValid()) return std::nullopt;
    return RGB(colour.red(), colour.green(), colour.blue());
}

}  // namespace

CCustomizeWindowDlg::CCustomizeWindowDlg(CSkinManager* skins, QWidget* parent)
    : QDialog(parent), m_skins(skins), m_picker(PickWithQt)
{
    setWindowTitle(QStringLiteral("Customize Window"));
    auto* layout = new QGridLayout(this);
    static const char* const labels[5] = {"Background", "Horizontal Grid", "Measure Grid", "Beat Grid", "Vertical Grid"};
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new CColorButton(this);
        m_buttons[i]->setText(QString::fromLatin1(labels[i]));
        m_buttons[i]->setMinimumSize(180, 22);
        // Keeps the buttons from becoming the default on focus, so Enter stays with OK.
        m_buttons[i]->setAutoDefault(false);
        SetDlgCtrlID(m_buttons[i], kBackgroundId + i);
        layout->addWidget(m_buttons[i], i, 0, 1, 2);
        // i is captured by value, so each button reports its own index.
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { OnPickColor(i); });
    }
    m_stripe = new QCheckBox(QStringLiteral("Stripe Horizontal Grid"), this);
    SetDlgCtrlID(m_stripe, kStripeId);
    m_vertGrid = new QCheckBox(QStringLiteral("Show Vertical Grid"), this);
    SetDlgCtrlID(m_vertGrid, kShowVertGridId);
    layout->addWidget(m_stripe, 5, 0, 1, 2);
    layout->addWidget(m_vertGrid, 6, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Note Color"), this), 7, 0);
    m_noteSkin = new QComboBox(this);
    SetDlgCtrlID(m_noteSkin, kNoteSkinId);
    layout->addWidget(m_noteSkin, 7, 1);
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setAutoDefault(false);
    SetDlgCtrlID(reset, kResetId);
    layout->addWidget(reset, 8, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 9, 0, 1, 2);
    connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool CCustomizeWindowDlg::OnInitDialog()
{
    m_initialised = true;
    // Left text puts each swatch at the right edge of its button.
    for (CColorButton* button : m_buttons) button->SetStyle(button->GetStyle() | CColorButton::BS_LEFTTEXT);
    // "Default" is always entry 0; skin names follow.
    m_names = QStringList{QStringLiteral("Default")};
    if (m_skins) {
        std::vector<std::string> names;
        m_skins->GetSkinNames(names);
        for (const std::string& name : names) m_names << QString::fromStdString(name);
    }
    m_noteSkin->clear();
    m_noteSkin->addItems(m_names);
    // A name not in the list (-1) becomes 0, "Default".
    m_noteSkinIndex = std::max(0, static_cast<int>(m_names.indexOf(m_noteSkinName)));
    DoDataExchange(false);
    return true;
}

void CCustomizeWindowDlg::DoDataExchange(bool save)
{
    if (save) {
        m_showVertGrid = m_vertGrid->isChecked();
        m_stripeHorzGrid = m_stripe->isChecked();
        m_noteSkinIndex = m_noteSkin->currentIndex();
        // An empty list gives -1 and keeps the previous name.
        if (m_noteSkinIndex >= 0) m_noteSkinName = m_noteSkin->itemText(m_noteSkinIndex);
        for (int i = 0; i < 5; ++i) m_colours[i] = m_buttons[i]->GetColor();
        return;
    }
    m_vertGrid->setChecked(m_showVertGrid);
    m_stripe->setChecked(m_stripeHorzGrid);
    m_noteSkin->setCurrentIndex(m_noteSkinIndex);
    // No repaint here; the dialog is not shown yet.
    for (int i = 0; i < 5; ++i) m_buttons[i]->SetColor(m_colours[i], false);
}

void CCustomizeWindowDlg::OnReset()
{
    // values[1..5] go to the five buttons, values[6] to the stripe flag and values[7] to the
    // vertical-grid flag; values[0] is not used here. Without a manager, or when the skin is not
    // found, nothing changes.
    COLORREF values[8] = {};
    if (m_skins == nullptr || !m_skins->GetSkinColors(m_skinName.toUtf8().constData(), values)) return;
    for (int i = 0; i < 5; ++i) {
        m_colours[i] = values[i + 1];
        m_buttons[i]->SetColor(m_colours[i], true);
    }
    m_stripeHorzGrid = values[6] != 0;
    m_showVertGrid = values[7] != 0;
    m_noteSkinName = m_skinName;
    // A skin missing from the list gives -1, which leaves the combo with no selection.
    m_noteSkinIndex = static_cast<int>(m_names.indexOf(m_skinName));
    m_stripe->setChecked(m_stripeHorzGrid);
    m_vertGrid->setChecked(m_showVertGrid);
    m_noteSkin->setCurrentIndex(m_noteSkinIndex);
}

void CCustomizeWindowDlg::OnPickColor(int index)
{
    // An out-of-range index or a missing picker is ignored.
    if (index < 0 || index >= 5 || !m_picker) return;
    // No colour, meaning the user cancelled, leaves the button's colour as it was.
    if (const std::optional<COLORREF> colour = m_picker(this)) m_buttons[index]->SetColor(*colour, true);
}

void CCustomizeWindowDlg::OnOK()
{
    DoDataExchange(true);
    accept();
}

void CCustomizeWindowDlg::showEvent(QShowEvent* event)
{
    // m_initialised is set at the start of OnInitDialog, so a call made before the first show also
    // stops a second run here.
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}
