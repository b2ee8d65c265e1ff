/*
 * Base class of the icon parameter dialogs. It owns a copy of the icon being edited and builds the
 * shared header: picture, overview, "Variation..." button and comment. It fills that header from
 * the icon database and runs the icon browser and the curve editor through replaceable callbacks.
 * The constructor installs modal dialogs as the default callbacks, and SetBrowser or
 * SetCurveEditor can swap them out. The m_modified flag is raised by a successful variation
 * change, a confirmed curve edit, or an OK after the comment or values were typed. ApplyCommon is
 * the one path that writes the copy back into a target icon.
 */
#include "editor/app/IconParamDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "editor/app/IconBrowserDlg.h"
#include "editor/app/IconCurveHandOver.h"
#include "editor/score/BPEditDlg.h"
#include "editor/controls/ControlIds.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"

namespace {

// Bitmap 319's stand-in: a framed question mark at the database's button size.
QPixmap DefaultButtonPicture()
{
    // Stays 32×32 if the database does not set a size; std::max keeps a zero size from producing
    // an empty pixmap.
    int width = 32, height = 32;
    CArdelDBManager::GetButtonBitmapSize(width, height);
    QPixmap picture(std::max(width, 1), std::max(height, 1));
    picture.fill(QColor(240, 240, 240));
    QPainter p(&picture);
    p.setPen(QColor(128, 128, 128));
    // The rectangle is shrunk by one pixel so its right and bottom edges are drawn inside the
    // pixmap rather than just outside it.
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return picture;
}

}  // namespace

// A null manager falls back to theQPL, so m_manager is never null after construction.
CIconParamDlg::CIconParamDlg(QWidget* parent, CArdelDBManager* manager)
    : CModalDialog(parent), m_manager(manager ? manager : &theQPL)
{
    // Opens the browser at the icon's current status, articulation and variation, and returns 0
    // for anything but OK, which OnVariation treats as "nothing chosen".
    m_browse = [this](int status, int articulation, int variation) -> uint32_t {
        CIconBrowserDlg browser(this, m_manager);
        browser.SetIcon(status, articulation, variation);
        return browser.DoModal() == cx::IDOK ? browser.GetIconId() : 0;
    };
    // The editor works on its own copy of the points, so the caller's list changes only when the
    // edit is accepted and the graph reports a modification.
    m_editCurve = [this](const QString& title, const tagBPEditGraphParams& range, const QColor& colour,
                         CBreakPointList& points) {
        CBPEditDlg editor(this);
        editor.m_title = title;
        editor.m_curve = points;
        editor.Graph().SetGraphParams(range);
        editor.Graph().SetCurveColor(colour);
        editor.Graph().SetBackColor(QColor(240, 240, 240));
        if (editor.exec() != QDialog::Accepted || !editor.Graph().IsModified()) return false;
        points = editor.m_curve;
        return true;
    };
}

CIconParamDlg::~CIconParamDlg() = default;

void CIconParamDlg::SetIcon(std::unique_ptr<CIconObject> icon)
{
    m_icon = std::move(icon);
}

// Until this runs, all four control pointers are null and RefreshAll and ApplyCommon skip them. In
// the grid, the picture spans rows 0–1 of column 0, and the comment edit fills row 2 across all
// three columns.
QLayout* CIconParamDlg::MakeIconHeader()
{
    m_picture = new QLabel(this);
    m_overview = new QPlainTextEdit(this);
    m_variation = new QPushButton(QStringLiteral("Variation..."), this);
    m_comment = new QLineEdit(this);
    SetDlgCtrlID(m_picture, 1069);
    SetDlgCtrlID(m_overview, 1070);
    SetDlgCtrlID(m_variation, 1022);
    SetDlgCtrlID(m_comment, 1049);
    m_overview->setReadOnly(true);
    m_overview->setMaximumHeight(48);
    m_comment->setTextMargins(1, 1, 1, 1);
    connect(m_variation, &QPushButton::clicked, this, [this] { OnVariation(); });
    auto* grid = new QGridLayout;
    grid->addWidget(m_picture, 0, 0, 2, 1);
    grid->addWidget(m_overview, 0, 1);
    grid->addWidget(m_variation, 0, 2, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Comment"), this), 1, 1);
    grid->addWidget(m_comment, 2, 0, 1, 3);
    return grid;
}

QString CIconParamDlg::OverviewText(CArdelDBManager& manager, const CIconObject& icon)
{
    tagArdelIconOverview overview;
    overview.mask = 4;
    if (!manager.LookupIconOverview(icon.GetIconID(), &overview)) return QStringLiteral("??????");
    QString text = QString::fromStdString(overview.idString);
    if (icon.IsUserIcon()) {
        tagArdelIconOverview original;
        original.mask = 4;
        if (manager.LookupIconOverview(icon.GetStatus(), icon.GetArticulation(), icon.GetOriginalVariation(),
                                       &original)) {
            text += QStringLiteral("\r\n(Original is \"%1\".)").arg(QString::fromStdString(original.idString));
        } else {
            text += QStringLiteral("\r\nOriginal not found !");
        }
    }
    return text;
}

// Does nothing without an icon. Each header control is refreshed only if it exists, and the
// subclass fields are refreshed last.
void CIconParamDlg::RefreshAll()
{
    if (!m_icon) return;
    if (m_picture) {
        const QImage* button = m_manager->GetButtonBitmap(m_icon->GetIconID());
        m_picture->setPixmap(button ? QPixmap::fromImage(*button) : DefaultButtonPicture());
    }
    if (m_overview) m_overview->setPlainText(OverviewText(*m_manager, *m_icon));
    if (m_comment) {
        m_comment->setText(QString::fromStdString(m_icon->GetCaption()));
        // Clearing the modified state means OnOK sees only edits typed after this refresh, not the
        // caption loaded here.
        m_comment->setModified(false);
    }
    RefreshFields();
}

// With a kept copy, only the variation taken from the chosen ID changes. Otherwise a new object
// from the database replaces the copy, and a failed creation keeps the old one. Once the preset
// loads, the dialog is refreshed and marked modified.
void CIconParamDlg::OnVariation()
{
    if (!m_icon) return;
    const uint32_t id = m_browse(m_icon->GetStatus(), m_icon->GetArticulation(), m_icon->GetVariation());
    if (id == 0) return;
    if (KeepsCopyOnVariation()) {
        m_icon->SetVariation(CIconObject::VariationFromID(id));
    } else {
        std::unique_ptr<CIconObject> copy(m_manager->CreateIconObject(id));
        if (!copy) return;
        m_icon = std::move(copy);
    }
    // A preset that cannot be loaded leaves the fields as they were.
    if (!m_manager->LoadIconParameter(m_icon.get())) return;
    RefreshAll();
    m_modified = 1;
}

// The flag is set before the base OnOK runs, so it is already in place when the dialog closes.
bool CIconParamDlg::OnOK()
{
    if ((m_comment && m_comment->isModified()) || ValuesTyped()) m_modified = 1;
    return CModalDialog::OnOK();
}

bool CIconParamDlg::EditCurve(const QString& title, uint32_t length, const tagBPEditGraphParams& range,
                              const QColor& colour, CBreakPointList& points)
{
    // A curve shorter than kMinCurveLength ticks only beeps: the editor is not opened and
    // m_modified is untouched.
    if (length < kMinCurveLength) {
        cx::MessageBeep(cx::MB_OK);
        return false;
    }
    if (!m_editCurve(title, range, colour, points)) return false;
    m_modified = 1;
    return true;
}

bool CIconParamDlg::ApplyCommon(CIconObject* target, const std::function<void(CIconObject*)>& write) const
{
    // Fails without touching target if target is null, there is no copy, or ReplaceParameter
    // refuses. The order matters: parameters first, then the subclass values via write, then the
    // caption.
    if (!target || !m_icon || !target->ReplaceParameter(m_icon.get())) return false;
    write(target);
    // Without a header the comment edit does not exist, so the copy's own caption is written
    // instead.
    target->SetCaption(m_comment ? m_comment->text().toStdString() : m_icon->GetCaption());
    return true;
}
