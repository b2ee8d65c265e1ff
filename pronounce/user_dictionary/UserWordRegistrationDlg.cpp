/*
 * Builds the user word registration dialog, places its controls in dialog units and keeps them in
 * step with the manager. The combo box lists the dictionary files without their extension, and
 * adds a placeholder entry when there is no current one and a new-dictionary entry at the end. The
 * word list shows a copy of the manager's table and is refilled after each change. The dialog
 * keeps its own current name and writes it to the registry when Close is pressed. In Auto mode,
 * each edit of the word is sent through the letter-to-sound library to fill the pronunciation.
 * g_openDialog points to the one open dialog from its constructor to its destructor.
 */
#include "pronounce/user_dictionary/UserWordRegistrationDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstring>

#include "platform/MessageBox.h"
#include "pronounce/user_dictionary/CreateUserDictionaryDlg.h"
#include "pronounce/user_dictionary/UserDictionaryManager.h"
#include "pronounce/user_dictionary/WordTable.h"
#include "voicedb/widgets/DialogUnits.h"

namespace {

constexpr const char* kRegistrationCaption = "User Word Registration";
constexpr int kLetterToSoundValue = 1042;
// Mode 1 makes the library use k4roCreateWithoutUDC.
constexpr int kWithoutUserDictionary = 1;

// Set by the constructor; the destructor clears it only when it still points to that dialog.
CUserWordRegistrationDlg* g_openDialog = nullptr;

void Place(QWidget* widget, int x, int y, int width, int height)
{
    // x, y, width and height are dialog units, turned into pixels by DluX and DluY.
    widget->setGeometry(DluX(x), DluY(y), DluX(width), DluY(height));
}

QPushButton* MakeButton(QWidget* parent, const char* text, int id, int x, int y, int width, int height)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(id));
    // With auto-default off, only the Close button, made the default below, answers Enter.
    button->setAutoDefault(false);
    Place(button, x, y, width, height);
    return button;
}

// A report list: full-row, single selection, two columns of half the client width each.
QTreeWidget* MakeList(QWidget* parent, int id, const char* first, const char* second)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->header()->setSectionsMovable(true);
    list->setHeaderLabels({QString::fromUtf8(first), QString::fromUtf8(second)});
    return list;
}

void SizeColumns(QTreeWidget* list)
{
    // The viewport width less 18 is split between the two columns; a 300-pixel viewport gives 141
    // each.
    const int width = (list->viewport()->width() - 18) / 2;
    list->setColumnWidth(0, width);
    list->setColumnWidth(1, width);
}

}  // namespace

const CUserWordRegistrationDlg::Symbol CUserWordRegistrationDlg::kSymbols[kSymbolCount] = {
    {"@", "aline"},  {"V", "strut"},  {"e", "them"},    {"I", "kit"},       {"i:", "beef"},   {"{", "trap"},
    {"O:", "taught"}, {"Q", "lot"},   {"U", "put"},     {"u:", "boot"},     {"@r", "maker"},  {"eI", "pay off"},
    {"aI", "buy"},   {"OI", "boy"},   {"@U", "oat"},    {"aU", "loud"},     {"I@", "player"}, {"e@", "bear"},
    {"U@", "poor"},  {"O@", "pour"},  {"Q@", "star"},   {"w", "way"},       {"j", "yell"},    {"b", "rob"},
    {"d", "bad"},    {"g", "bag"},    {"bh", "big"},    {"dh", "dog"},      {"gh", "god"},    {"hv", "ahead"},
    {"dZ", "jeans"}, {"v", "vote"},   {"D", "their"},   {"z", "resort"},    {"Z", "Asia"},    {"m", "mind"},
    {"n", "night"},  {"N", "hunger"}, {"r", "rip"},     {"l", "feel"},      {"l0", "list"},   {"p", "dip"},
    {"t", "sit"},    {"k", "rock"},   {"ph", "peace"},  {"th", "tree"},     {"kh", "kiss"},   {"tS", "touch"},
    {"f", "feel"},   {"T", "think"},  {"s", "sleep"},   {"S", "share"},     {"h", "hat"},
};

CUserWordRegistrationDlg::CUserWordRegistrationDlg(CUserDictionaryManager& manager, QWidget* parent)
    : QDialog(parent), m_manager(manager), m_currentName(manager.CurrentName())
{
    setObjectName("CUserWordRegistrationDlg");
    setWindowTitle(QString::fromUtf8(kRegistrationCaption));
    resize(DluX(287), DluY(290));
    // Made before the controls, so that Auto can use it from the first edit.
    m_letterToSound = std::make_unique<CLetterToSoundLibrary>(kLetterToSoundValue, kWithoutUserDictionary);

    Place(new QGroupBox(this), 19, 7, 241, 29);
    Place(new QLabel(QStringLiteral("User Dictionary"), this), 23, 19, 49, 8);
    m_dictionaries = new QComboBox(this);
    m_dictionaries->setObjectName(QStringLiteral("1001"));
    Place(m_dictionaries, 78, 17, 122, 14);
    m_del = MakeButton(this, "Del", 1013, 204, 17, 50, 14);
    Place(new QGroupBox(this), 19, 43, 152, 140);
    m_words = MakeList(this, 1000, "Word", "Pronunciation");
    // Rows show sorted by word, whatever order FillWordList adds them in.
    m_words->setSortingEnabled(true);
    m_words->sortByColumn(0, Qt::AscendingOrder);
    Place(m_words, 22, 51, 145, 111);
    m_delWord = MakeButton(this, "Del Word", 1012, 69, 165, 60, 14);
    Place(new QGroupBox(this), 19, 183, 152, 71);
    Place(new QLabel(QStringLiteral("Word"), this), 26, 196, 19, 10);
    m_word = new QLineEdit(this);
    m_word->setObjectName(QStringLiteral("1004"));
    Place(m_word, 69, 194, 95, 14);
    Place(new QLabel(QStringLiteral("Pronunciation"), this), 23, 211, 45, 8);
    m_pronunciation = new QLineEdit(this);
    m_pronunciation->setObjectName(QStringLiteral("1005"));
    Place(m_pronunciation, 69, 213, 95, 14);
    m_auto = MakeButton(this, "Auto", 1007, 22, 220, 20, 10);
    m_auto->setCheckable(true);
    m_add = MakeButton(this, "Add", 1011, 69, 234, 50, 14);
    m_symbols = MakeList(this, 1002, "Symbol", "Sample");
    Place(m_symbols, 176, 47, 84, 210);
    m_close = MakeButton(this, "Close", 1, 109, 264, 50, 14);
    m_close->setDefault(true);

    connect(m_auto, &QPushButton::toggled, this, &CUserWordRegistrationDlg::OnAuto);
    connect(m_add, &QPushButton::clicked, this, &CUserWordRegistrationDlg::OnAdd);
    connect(m_delWord, &QPushButton::clicked, this, &CUserWordRegistrationDlg::OnDelWord);
    connect(m_del, &QPushButton::clicked, this, &CUserWordRegistrationDlg::OnDel);
    connect(m_words, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDblClkWord(item); });
    connect(m_word, &QLineEdit::textChanged, this, &CUserWordRegistrationDlg::OnChangeWord);
    connect(m_symbols, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDblClkSymbol(item); });
    // Fires only on a change of selection; FillDictionaryList blocks the combo box's signals, so
    // rebuilding it does not call the handler.
    connect(m_dictionaries, &QComboBox::currentIndexChanged, this, &CUserWordRegistrationDlg::OnSelChangeDictionary);
    connect(m_close, &QPushButton::clicked, this, &CUserWordRegistrationDlg::OnOK);

    // Registered before OnInitDialog, so the dialog counts as open while it is filled.
    g_openDialog = this;
    OnInitDialog();
}

CUserWordRegistrationDlg::~CUserWordRegistrationDlg()
{
    if (g_openDialog == this) g_openDialog = nullptr;
    m_letterToSound->Put(nullptr);
    m_letterToSound.reset();
}

CUserWordRegistrationDlg* CUserWordRegistrationDlg::OpenDialog()
{
    return g_openDialog;
}

void CUserWordRegistrationDlg::OnInitDialog()
{
    // FillDictionaryList also enables or disables the buttons. The columns are sized from the
    // viewport before the rows go in.
    FillDictionaryList();
    SizeColumns(m_words);
    FillWordList();
    SizeColumns(m_symbols);
    for (const Symbol& s : kSymbols) {
        m_symbols->addTopLevelItem(new QTreeWidgetItem({QString::fromUtf8(s.symbol), QString::fromUtf8(s.sample)}));
    }
    // Puts the button in step with the flag.
    m_auto->setChecked(m_autoFlag);
}

void CUserWordRegistrationDlg::FillDictionaryList()
{
    const QSignalBlocker blocker(m_dictionaries);
    m_dictionaries->clear();
    int current = -1;
    for (const std::string& name : m_manager.DictionaryNames()) {
        // The index is taken before addItem, so it is the index of the item added next; the last
        // four characters, ".udc", are cut from the shown name.
        if (CWordTable::CompareWords(name, m_currentName) == 0) current = m_dictionaries->count();
        m_dictionaries->addItem(QString::fromStdString(name.substr(0, name.size() - 4)));
    }
    const bool found = current >= 0;
    m_add->setEnabled(found);
    m_delWord->setEnabled(found);
    m_del->setEnabled(found);
    // With no current dictionary, a placeholder is added and selected, and Add, Del Word and Del
    // stay disabled.
    if (!found) {
        current = m_dictionaries->count();
        m_dictionaries->addItem(QString::fromUtf8(kNoDictionary));
    }
    // The new-dictionary entry is always last.
    m_dictionaries->addItem(QString::fromUtf8(kNewDictionary));
    m_dictionaries->setCurrentIndex(current);
}

void CUserWordRegistrationDlg::FillWordList()
{
    m_words->clear();
    const CWordTable table = m_manager.Table();
    for (const CWordEntry& e : table.Entries()) {
        m_words->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(e.word), QString::fromStdString(e.pronunciation)}));
    }
}

void CUserWordRegistrationDlg::OnAuto(bool checked)
{
    m_autoFlag = checked;
}

void CUserWordRegistrationDlg::OnAdd()
{
    const std::string word = m_word->text().toStdString();
    // An empty word is skipped without a message. The fields are cleared only when the
    // registration succeeds, and the list is refilled in every case, so an undone change shows
    // too.
    if (!word.empty() && m_manager.RegisterWord(word, m_pronunciation->text().toStdString(), true) == 0) {
        m_word->clear();
        m_pronunciation->clear();
    }
    FillWordList();
}

void CUserWordRegistrationDlg::OnDelWord()
{
    const QList<QTreeWidgetItem*> selected = m_words->selectedItems();
    if (selected.isEmpty()) return;
    // The word is cut to its first 255 bytes.
    m_manager.DeleteWord(selected.first()->text(0).toStdString().substr(0, 255));
    FillWordList();
}

void CUserWordRegistrationDlg::OnDel()
{
    const std::string text = m_dictionaries->currentText().toStdString();
    // Neither added entry names a file, so there is nothing to delete.
    if (text == kNoDictionary || text == kNewDictionary) return;
    if (cx::MessageBox("Do you really want to delete current user dictionary?", kRegistrationCaption,
                       cx::MB_YESNO | cx::MB_ICONQUESTION) == cx::IDNO) {
        return;
    }
    // The combo box shows names without their extension, so ".udc" is added back.
    m_manager.DeleteDictionary(text + ".udc");
    // After a successful delete the manager has no current name, and the dialog takes that; after
    // a failed one it takes the manager's name as it stands.
    m_currentName = m_manager.CurrentName();
    // Reload lists the files again, so a deleted file drops out of the combo box refilled below.
    m_manager.Reload();
    FillWordList();
    FillDictionaryList();
}

void CUserWordRegistrationDlg::SwitchTo(const std::string& name)
{
    m_currentName = name;
    m_manager.SetCurrentName(name);
    // A failed load clears the manager's current name, and the dialog follows it, so the
    // placeholder is shown.
    if (m_manager.Reload() != 0) m_currentName = m_manager.CurrentName();
    FillWordList();
    FillDictionaryList();
}

void CUserWordRegistrationDlg::OnSelChangeDictionary()
{
    const std::string text = m_dictionaries->currentText().toStdString();
    // Choosing the placeholder changes nothing.
    if (text == kNoDictionary) return;
    if (text == kNewDictionary) {
        CCreateUserDictionaryDlg create(m_manager.Folder(), this);
        // On cancel the combo box is rebuilt, which selects the current dictionary again.
        if (create.exec() != QDialog::Accepted) {
            FillDictionaryList();
            return;
        }
        m_manager.CreateDictionaryFile(create.FileName());
        SwitchTo(create.FileName());
        return;
    }
    const std::string name = text + ".udc";
    // Picking the dictionary already current does nothing.
    if (CWordTable::CompareWords(name, m_currentName) == 0) return;
    SwitchTo(name);
}

void CUserWordRegistrationDlg::OnDblClkWord(QTreeWidgetItem* item)
{
    if (item == nullptr) return;
    m_word->setText(item->text(0));
    m_pronunciation->setText(item->text(1));
}

void CUserWordRegistrationDlg::ShowError(const char* text)
{
    cx::MessageBox(text != nullptr ? text : "", kRegistrationCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

void CUserWordRegistrationDlg::OnChangeWord()
{
    // Only in Auto mode does editing the word ask the library.
    if (!m_autoFlag) return;
    std::string word = m_word->text().toStdString();
    // A typed word is a whole word: a trailing "-" would leave it open in the converter and
    // join it to the next word typed.
    while (!word.empty() && word.back() == '-') word.pop_back();
    if (word.empty()) return;
    k4ro_in in{};
    // The zeroed record and the copy limit of one byte less than the field keep the text
    // terminated; a longer word is cut.
    std::strncpy(in.text, word.c_str(), sizeof in.text - 1);
    // A failed Put shows the library's error text, and the pronunciation is left as it was.
    if (m_letterToSound->Put(&in) != 0) {
        ShowError(m_letterToSound->GetErrorText());
        return;
    }
    std::string text;
    // Get is called until it answers 1 or 2. Each 0 answer adds up to 16 phonemes, separated by
    // spaces, so answers with "a b" and then "c", followed by 1, give "a b c". Any other code
    // shows the error text and leaves the field unchanged.
    for (;;) {
        k4ro_out out{};
        const int32_t rc = m_letterToSound->Get(&out);
        if (rc == 0) {
            for (int i = 0; i < out.count && i < 16; ++i) {
                if (!text.empty()) text += ' ';
                // strnlen is bounded by the field size, so a phoneme that fills its field is taken
                // whole without a terminator.
                text.append(out.phoneme[i], strnlen(out.phoneme[i], sizeof out.phoneme[i]));
            }
        } else if (rc == 1 || rc == 2) {
            m_pronunciation->setText(QString::fromStdString(text));
            return;
        } else {
            ShowError(m_letterToSound->GetErrorText());
            return;
        }
    }
}

void CUserWordRegistrationDlg::OnDblClkSymbol(QTreeWidgetItem* item)
{
    if (item == nullptr) return;
    const QString symbol = item->text(0);
    QString text = m_pronunciation->text();
    const int caret = m_pronunciation->cursorPosition();
    QString insert;
    // The spaces keep symbols apart. For "a b" with the caret at the end, " x" gives "a b x"; with
    // the caret at 0, "x " gives "x a b".
    if (text.isEmpty()) {
        insert = symbol;
    } else if (caret >= text.size() || text[caret] == QLatin1Char(' ')) {
        insert = QLatin1Char(' ') + symbol;
    } else {
        insert = symbol + QLatin1Char(' ');
    }
    text.insert(caret, insert);
    m_pronunciation->setText(text);
    // The caret moves to just after the inserted text.
    m_pronunciation->setCursorPosition(caret + static_cast<int>(insert.size()));
}

void CUserWordRegistrationDlg::OnOK()
{
    // Written first, so the lookup below reads this choice; an empty current name writes an empty
    // value.
    CUserDictionaryManager::WriteRegistryName(m_currentName);
    const std::string word = m_word->text().toStdString();
    const std::string pronunciation = m_pronunciation->text().toStdString();
    if (!word.empty() && !pronunciation.empty()) {
        char found[256] = {};
        // With a 256-byte buffer, a pronunciation of more than 255 bytes is not copied, the buffer
        // stays empty, and the comparison differs.
        const int32_t length = m_manager.LookUp(word.c_str(), found, sizeof found);
        // A length of 0 or less means no entry or no answer, and a different pronunciation means
        // the edited text is not yet stored: both ask.
        if (length <= 0 || CWordTable::CompareWords(found, pronunciation) != 0) {
            // Any answer but No registers.
            if (cx::MessageBox("The word is not registered. Do you want to regist?", kRegistrationCaption,
                               cx::MB_YESNO | cx::MB_ICONQUESTION) != cx::IDNO) {
                // With ask set, a word that already exists asks before it is overwritten.
                m_manager.RegisterWord(word, pronunciation, true);
            }
        }
    }
    // Ends with Accepted; when the dialog was opened through HWX_ActivateDialog, its finished
    // signal schedules its deletion.
    QDialog::done(QDialog::Accepted);
}

void CUserWordRegistrationDlg::EndByMessage()
{
    // The flag is set before done, so code run by done can tell an end by message from Close.
    m_endedByMessage = true;
    QDialog::done(QDialog::Rejected);
}
