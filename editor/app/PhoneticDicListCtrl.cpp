/*
 * Lists every phonetic symbol of language 0 or 1 in a grid, one row per dictionary entry, and
 * paints each row's sample word over the grid's own painting with a line under the letters the
 * sample table marks. The rows come from CxPhoneticDic and the sample words from the local tables
 * indexed by the same row, so both must keep the same order. SetLanguage refills only on a change,
 * and Fill rebuilds columns, fonts and rows. paintEvent and UnderlineRect share the sample font
 * and the 6-pixel left inset, so the line sits under the drawn word.
 */
#include "editor/app/PhoneticDicListCtrl.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include "editor/controls/PointFont.h"
#include "seqlib/model/PhoneticDic.h"

namespace {

// The symbol text is the grid's own item text; the sample column is left empty in the grid and
// painted over in paintEvent.
constexpr int kSymbolColumn = 0;
constexpr int kSampleColumn = 1;

// Dictionary order; the underline marks the letters that carry the sound.
constexpr CPhoneticDicListCtrl::Sample kJapanese[] = {
    {"a", "a i", 0, 1},           {"i", "i ma", 0, 1},          {"M", "u ta", 0, 1},
    {"e", "e ga o", 0, 1},        {"o", "o mo i", 0, 1},        {"n", "na mi da", 0, 1},
    {"J", "ni o i", 0, 1},        {"m", "ma na ko", 0, 1},      {"N", "o n ga ku", 4, 1},
    {"m'", "mi ra i", 0, 1},      {"N'", "ji n gi", 3, 1},      {"N\\", "ji ka n", 6, 1},
    {"g", "ge n ki", 0, 1},       {"g'", "gi ri", 0, 1},        {"d", "da i chi", 0, 1},
    {"d'", "me ro di", 6, 1},     {"b", "bo ku", 0, 1},         {"b'", "bi ji n", 0, 1},
    {"z", "ki zu", 3, 1},         {"Z", "i ji", 2, 1},          {"h\\", "ma ho u", 3, 1},
    {"dz", "zu bo shi", 0, 1},    {"dZ", "ji bu n", 0, 1},      {"4", "so ra", 3, 1},
    {"4'", "ri ku tsu", 0, 1},    {"j", "yu me", 0, 1},         {"w", "wa ta shi", 0, 1},
    {"k", "ko ko ro", 0, 1},      {"k'", "ki bo u", 0, 1},      {"t", "ta i do", 0, 1},
    {"t'", "ba ra e ti", 8, 1},   {"p", "po su to", 0, 1},      {"p'", "pi a no", 0, 1},
    {"s", "sa da me", 0, 1},      {"S", "shi a wa se", 0, 2},   {"h", "ha na", 0, 1},
    {"C", "hi na gi ku", 0, 1},   {"p\\", "hu shi gi", 0, 1},   {"p\\'", "fi a n se", 0, 1},
    {"ts", "tsu ki", 0, 2},       {"tS", "i no chi", 5, 2},
};

constexpr CPhoneticDicListCtrl::Sample kEnglish[] = {
    {"@", "aline", 0, 1},    {"V", "strut", 3, 1},   {"e", "them", 2, 1},     {"I", "kit", 1, 1},
    {"i:", "beef", 1, 2},    {"{", "trap", 2, 1},    {"O:", "taught", 1, 2},  {"Q", "lot", 1, 1},
    {"U", "put", 1, 1},      {"u:", "boot", 1, 2},   {"@r", "maker", 3, 2},   {"eI", "pay", 1, 2},
    {"aI", "buy", 1, 2},     {"OI", "boy", 1, 2},    {"@U", "oat", 0, 2},     {"aU", "loud", 1, 2},
    {"I@", "player", 3, 3},  {"e@", "bear", 1, 3},   {"U@", "poor", 1, 3},    {"O@", "pour", 1, 3},
    {"Q@", "star", 2, 2},    {"p", "dip", 2, 1},     {"t", "sit", 2, 1},      {"k", "rock", 3, 1},
    {"tS", "touch", 3, 2},   {"f", "feel", 0, 1},    {"T", "think", 0, 1},    {"s", "sleep", 0, 1},
    {"S", "share", 0, 2},    {"h", "hat", 0, 1},     {"ph", "peace", 0, 1},   {"th", "tree", 0, 1},
    {"kh", "kiss", 0, 1},    {"w", "way", 0, 1},     {"j", "yell", 0, 1},     {"b", "rob", 2, 1},
    {"d", "bad", 2, 1},      {"dZ", "jeans", 0, 1},  {"v", "vote", 0, 1},     {"D", "their", 0, 2},
    {"z", "resort", 2, 1},   {"Z", "Asia", 1, 1},    {"m", "mind", 0, 1},     {"n", "night", 0, 1},
    {"N", "hunger", 2, 2},   {"r", "rip", 0, 1},     {"l", "feel", 3, 1},     {"g", "bag", 2, 1},
    {"bh", "big", 0, 1},     {"dh", "dog", 0, 1},    {"gh", "god", 0, 1},     {"l0", "list", 0, 1},
    {"hv", "the hat", 4, 1},
};

// The counts are pinned, so adding or removing a row fails to compile until this check changes
// too.
static_assert(std::size(kJapanese) == 41 && std::size(kEnglish) == 53);

// Language 1 gets Arial and every other language the other face, each at its own size.
QFont MakeSampleFont(int language)
{
    return language == 1 ? PointFont(90, QStringLiteral("Arial")) : PointFont(110, QStringLiteral("ＭＳ ゴシック"));
}

}  // namespace

// Starts with the language-0 sample font, matching the default m_language.
CPhoneticDicListCtrl::CPhoneticDicListCtrl(QWidget* parent) : CGridWnd(parent), m_sampleFont(MakeSampleFont(0))
{
    // The focus row is marked only by white text, since the focus fill matches the black
    // background and no focus rectangle is drawn.
    m_background = QColor(0, 0, 0);
    m_focusFill = QColor(0, 0, 0);
    m_gridLine = QColor(129, 135, 146);
    m_cellText = QColor(153, 153, 153);
    m_focusText = QColor(255, 255, 255);
    m_showFocusRect = false;
}

const CPhoneticDicListCtrl::Sample* CPhoneticDicListCtrl::GetSample(int row, int language)
{
    // Static, so it can be called without a list; a row outside the table of the given language,
    // or any language but 0 and 1, gives null.
    if (language == 0 && row >= 0 && row < static_cast<int>(std::size(kJapanese))) return &kJapanese[row];
    if (language == 1 && row >= 0 && row < static_cast<int>(std::size(kEnglish))) return &kEnglish[row];
    return nullptr;
}

int CPhoneticDicListCtrl::SetLanguage(int language)
{
    // Anything but 0 or 1 returns 0 and leaves the current rows as they are.
    if (language != 0 && language != 1) return 0;
    // The same language is accepted at once only when rows exist; an empty list of that language
    // is still filled.
    if (language == m_language && GetItemCount() > 0) return 1;
    m_language = language;
    DeleteAllItems();
    return Fill();
}

int CPhoneticDicListCtrl::Fill()
{
    // Columns are added only on the first fill, so later refills keep them.
    if (GetColumnCount() == 0) {
        InsertColumn(kSymbolColumn, QStringLiteral("PHONETIC SYMBOLS"), 0, 120, 0);
        InsertColumn(kSampleColumn, QStringLiteral("SAMPLE"), 0, 182, 1);
    }
    ShowHorzScrollBar(false);
    m_rowHeight = 26;
    // The vertical line value is set equal to the row height.
    m_vertLine = m_rowHeight;
    SetHeaderFont(80, QStringLiteral("Arial"));
    if (m_language == 1) {
        SetItemFont(160, QStringLiteral("Arial"));
    } else {
        SetItemFont(200, QStringLiteral("ＭＳ ゴシック"));
    }
    m_sampleFont = MakeSampleFont(m_language);
    // Clears again so that calling Fill directly also starts from an empty list.
    DeleteAllItems();
    const int count = CxPhoneticDic::GetDicSize(m_language);
    for (int row = 0; row < count; ++row) {
        const char* symbol = CxPhoneticDic::GetSAMPAString(row, m_language);
        // Stops at the first missing symbol or failed insert and returns 0, keeping the rows
        // already inserted.
        if (symbol == nullptr || InsertItem(row, QString::fromUtf8(symbol)) < 0) return 0;
    }
    Layout();
    update();
    return 1;
}

QString CPhoneticDicListCtrl::GetFocusSymbol() const
{
    const int row = GetFocusItem();
    // Without a focus row (a negative index) the result is an empty string.
    const char* symbol = row < 0 ? nullptr : CxPhoneticDic::GetSAMPAString(row, m_language);
    return symbol ? QString::fromUtf8(symbol) : QString();
}

QRect CPhoneticDicListCtrl::UnderlineRect(int row) const
{
    const Sample* sample = GetSample(row, m_language);
    QRect cell;
    if (sample == nullptr || !GetSubItemRect(row, kSampleColumn, LVIR_BOUNDS, cell)) return QRect();
    const QString word = QString::fromUtf8(sample->word);
    const QFontMetrics metrics(m_sampleFont);
    // Skips the 6-pixel inset that drawText uses, then the width of the letters before the marked
    // ones: for "kit" with start 1 and length 1 the line begins after the width of "k" and is as
    // wide as "i".
    const int left = cell.left() + 6 + metrics.horizontalAdvance(word.left(sample->start));
    const int width = metrics.horizontalAdvance(word.mid(sample->start, sample->length));
    // The baseline of text centred vertically in the cell; the line goes 2 pixels below it and is
    // 1 pixel tall.
    const int baseline = cell.top() + (cell.height() + metrics.ascent() - metrics.descent()) / 2;
    return QRect(left, baseline + 2, width, 1);
}

void CPhoneticDicListCtrl::paintEvent(QPaintEvent* event)
{
    // The grid is painted first so that the sample words land on top of it.
    CGridWnd::paintEvent(event);
    // The sample words are drawn over the grid in their own font, with their underlines.
    QPainter painter(this);
    // Clipping to the items area keeps the overlay off the header.
    painter.setClipRect(GetItemsRect().intersected(event->rect()));
    painter.setFont(m_sampleFont);
    painter.setPen(m_cellText);
    for (int row = 0; row < GetItemCount(); ++row) {
        QRect cell;
        // Rows outside the area being repainted are skipped.
        if (!GetSubItemRect(row, kSampleColumn, LVIR_BOUNDS, cell) || !cell.intersects(event->rect())) continue;
        const Sample* sample = GetSample(row, m_language);
        if (sample == nullptr) continue;
        // Inset 6 pixels on the left to match UnderlineRect and 3 on the right.
        painter.drawText(cell.adjusted(6, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromUtf8(sample->word));
        painter.fillRect(UnderlineRect(row), m_cellText);
    }
}
