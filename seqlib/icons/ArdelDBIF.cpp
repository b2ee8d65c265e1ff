/*
 * Builds and keeps the identity and 32x32 button images of the icons behind CArdelDBIF. Preset
 * icons are read from a folder's .aic file, whose Common/Button entry names a picture. User icons
 * come from a section of an already loaded typed file and get a plain user button, with their name
 * drawn on it by MakeUserButton or RedrawUserButtons. Button images are owned by a map keyed by
 * icon ID, and RemoveAll empties it. Failures show an exclamation message box, filled from fixed
 * texts with %1..%3 inserts, and return 0.
 */
#include "seqlib/icons/ArdelDBIF.h"

#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <filesystem>

#include "platform/MessageBox.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/icons/QplEntries.h"
#include "seqlib/icons/SectionNumbers.h"
#include "seqlib/model/TypedFile.h"

namespace {

constexpr int kButtonSize = 32;

// Replaces each %1, %2 and %3 in text by a1, a2 and a3, one mark after another. The search resumes
// after the insert, so an insert that contains its own mark is not expanded again. Example:
// Fill("[%1] %2", "A", "B", "") gives "[A] B".
std::string Fill(std::string text, const std::string& a1, const std::string& a2, const std::string& a3)
{
    const std::string inserts[] = {a1, a2, a3};
    for (int i = 0; i < 3; ++i) {
        const std::string mark = "%" + std::to_string(i + 1);
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + inserts[i].size())) {
            text.replace(at, mark.size(), inserts[i]);
        }
    }
    return text;
}

// Width of the UTF-8 character starting at byte b: 1 for ASCII and half-width katakana, 2 else.
int CharWidth(const std::string& s, size_t i, size_t& length)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte: 0xE3 (1110xxxx) gives 3. A stray continuation byte or
    // an invalid lead byte counts as one byte of width 1.
    length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + length > s.size()) {
        length = s.size() - i;
        return 0;  // a cut character is dropped
    }
    if (length == 3) {
        // Example: bytes EF BD B1 decode to 0xF000 | 0xF40 | 0x31 = 0xFF71, which is inside the
        // range and so has width 1.
        const char32_t c = (b & 0x0F) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6 |
                           (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        if (c >= 0xFF61 && c <= 0xFF9F) {
            return 1;
        }
    }
    return length == 1 ? 1 : 2;
}

}  // namespace

CArdelDBIF::CArdelDBIF() = default;
CArdelDBIF::~CArdelDBIF() = default;

int CArdelDBIF::LoadDatabase(const char* path)
{
    // Only records the path. It is refused when path is null or when HasPath reports a path
    // already held; RemoveAll clears the stored path.
    if (HasPath() || !path) {
        return 0;
    }
    m_path = path;
    return 1;
}

CIconObject* CArdelDBIF::GetModelIconObject(int, int, int)
{
    return nullptr;
}

void CArdelDBIF::RemoveAll()
{
    // Frees the QPL table and every button image. Pointers from GetButtonBitmap become invalid.
    FreeQplItemTable();
    m_buttons.clear();
    m_path.clear();
    m_lastResult = 0;
}

int CArdelDBIF::LookupIconOverview(int status, int articulation, int variation, tagArdelIconOverview* out)
{
    // Returns 0 when no icon matches; with a null out, 1 only reports that the icon exists. Each
    // bit of out->mask asks for one field (1 status name, 2 articulation name, 4 ID string, 8
    // caption, 16 button, 32 length, 64 original variation). Fields whose bit is clear keep their
    // values.
    CIconObject* icon = GetModelIconObject(status, articulation, variation);
    if (!icon) {
        return 0;
    }
    if (!out) {
        return 1;
    }
    if (out->mask & 1) {
        out->statusName = CIconObject::GetStatusName(icon->GetStatus());
    }
    if (out->mask & 2) {
        out->articulationName = CIconObject::GetArticulationName(icon->GetStatus(), icon->GetArticulation());
    }
    if (out->mask & 4) {
        out->idString = icon->GetIDString();
    }
    if (out->mask & 8) {
        out->caption = icon->GetCaption();
    }
    if (out->mask & 16) {
        // Null when the icon has no button. The pointer points into m_buttons and lives only until
        // that ID's button is replaced or removed.
        out->button = GetButtonBitmap(icon->GetIconID());
    }
    if (out->mask & 32) {
        out->length = icon->GetLength();
    }
    if (out->mask & 64) {
        out->originalVariation = static_cast<uint32_t>(icon->GetOriginalVariation());
    }
    return 1;
}

int CArdelDBIF::LoadPresetModelIcon(CIconObject* icon, const std::string& folder, const std::string& name)
{
    // Example: folder "presets" and name "cresc" give "presets/cresc.aic".
    const std::string path = folder + "/" + name + ".aic";
    CxTypedFile file;
    if (!LoadSectionFile(file, path, "CArdelDBIF::LoadPresetModelIcon")) {
        return 0;
    }
    // The Button entry names a picture file relative to folder.
    const std::string button = file.ReadAt("Common", "Button", nullptr);
    auto picture = std::make_unique<QImage>();
    if (button.empty() || !picture->load(QString::fromStdString(folder + "/" + button))) {
        // A picture that cannot be read gets the plain button rather than none.
        picture = LoadBuiltInBitmap(1000);
    }
    SetButton(icon->GetIconID(), std::move(picture));
    icon->SetIDString(name);
    // The preset's own variation becomes the original variation it reports.
    icon->SetOriginalVariation(icon->GetVariation());
    return icon->LoadPreset(path.c_str());
}

int CArdelDBIF::LoadUserModelIcon(CIconObject* icon, CxTypedFile* file, const std::string& section)
{
    // Checks run in order: the section exists, IDS is not empty, IconID equals the icon's ID, and
    // Original is 1 to 256. Any failure names the section and the database path.
    if (!file->GetEntryMap(section)) {
        ShowMessage(kMsgSectionNotFound, section, m_path);
        return 0;
    }
    const std::string ids = file->ReadAt(section, "IDS", nullptr);
    if (ids.empty()) {
        ShowMessage(kMsgInvalidSection, section, m_path);
        return 0;
    }
    if (ParseIconNumber(file->ReadAt(section, "IconID", nullptr)) != icon->GetIconID()) {
        ShowMessage(kMsgInvalidSection, section, m_path);
        return 0;
    }
    const uint32_t original = ParseIconNumber(file->ReadAt(section, "Original", nullptr));
    if (original < 1 || original > 256) {
        ShowMessage(kMsgInvalidSection, section, m_path);
        return 0;
    }
    icon->SetIDString(ids);
    icon->SetOriginalVariation(static_cast<int>(original));
    // The plain user picture, with no name drawn on it.
    SetButton(icon->GetIconID(), LoadBuiltInBitmap(1044));
    if (!icon->ConstructParameter(file, section.c_str())) {
        // Only the button is undone. The ID string and original variation stay set on the icon.
        RemoveButton(icon->GetIconID());
        ShowMessage(kMsgFunctionError, "CArdelDBIF::LoadUserModelIcon");
        return 0;
    }
    return 1;
}

int CArdelDBIF::LoadSectionFile(CxTypedFile& file, const std::string& path, const char* operation)
{
    std::error_code ec;
    // The error_code form does not throw, and a missing path and a folder are both reported as
    // file not found.
    if (!std::filesystem::is_regular_file(path, ec)) {
        ShowMessage(kMsgFileNotFound, path);
        return 0;
    }
    if (!file.Load(path, 0)) {
        ShowMessage(kMsgFunctionError, operation);
        return 0;
    }
    return 1;
}

int CArdelDBIF::RedrawUserButtons(const IconList* lists, size_t count)
{
    // The results are ANDed, so the result is 1 only if every name was drawn. Buttons are replaced
    // even when drawing fails. Null entries are skipped.
    int drawn = 1;
    for (size_t i = 0; i < count; ++i) {
        for (const auto& icon : lists[i]) {
            if (icon) {
                auto button = LoadBuiltInBitmap(1044);
                drawn &= DrawNameOnButton(*button, icon->GetIDString());
                SetButton(icon->GetIconID(), std::move(button));
            }
        }
    }
    return drawn;
}

const QImage* CArdelDBIF::GetButtonBitmap(uint32_t id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second.get();
}

void CArdelDBIF::SetButton(uint32_t id, std::unique_ptr<QImage> button)
{
    // Replacing an entry frees the previous image.
    m_buttons[id] = std::move(button);
}

void CArdelDBIF::RemoveButton(uint32_t id)
{
    m_buttons.erase(id);
}

void CArdelDBIF::MakeUserButton(const CIconObject& icon)
{
    auto button = LoadBuiltInBitmap(1044);
    DrawNameOnButton(*button, icon.GetIDString());
    SetButton(icon.GetIconID(), std::move(button));
}

std::string CArdelDBIF::MessageText(int id, const std::string& a1, const std::string& a2, const std::string& a3)
{
    // An unknown id gives an empty text.
    switch (id) {
    case kMsgFileNotFound: return Fill("File not found !\n\n%1", a1, a2, a3);
    case kMsgSectionNotFound: return Fill("Section key \"[%1]\" not found !\n\nfile : %2", a1, a2, a3);
    case kMsgFunctionError: return Fill("Function error - '%1'", a1, a2, a3);
    case kMsgEntryNotFound: return Fill("Entry key \"%1\" not found in section \"[%2]\" !\n\nfile : %3", a1, a2, a3);
    case kMsgFolderNotFound: return Fill("Folder not found !\n\n%1", a1, a2, a3);
    case kMsgInvalidSection: return Fill("Invalid section \"[%1]\".\n\nfile : %2", a1, a2, a3);
    default: return {};
    }
}

void CArdelDBIF::ShowMessage(int id, const std::string& a1, const std::string& a2, const std::string& a3)
{
    cx::MessageBeep(cx::MB_ICONEXCLAMATION);
    cx::MessageBox(MessageText(id, a1, a2, a3), "CANTORIX", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

std::string CArdelDBIF::ButtonCaption(const std::string& name, int width)
{
    // Width is counted in half-width units. Control bytes and cut characters are skipped. At the
    // first character that would overflow, ". . ." is appended. Example: width 4 and name "ABCDE"
    // give "ABCD. . .".
    std::string out;
    int used = 0;
    bool cut = false;
    for (size_t i = 0; i < name.size();) {
        size_t length = 1;
        const int w = CharWidth(name, i, length);
        const auto b = static_cast<unsigned char>(name[i]);
        if (w == 0 || b < 0x20 || b == 0x7F) {
            i += length;
            continue;
        }
        if (used + w > width) {
            cut = true;
            break;
        }
        out.append(name, i, length);
        used += w;
        i += length;
    }
    return cut ? out + ". . ." : out;
}

std::unique_ptr<QImage> CArdelDBIF::LoadBuiltInBitmap(int id)
{
    auto image = std::make_unique<QImage>(kButtonSize, kButtonSize, QImage::Format_ARGB32);
    // Only 1044 gives the beige user face with a brown edge. Any other id gives the grey face with
    // the hairpin.
    const bool user = id == 1044;
    image->fill(user ? QColor(236, 226, 196) : QColor(214, 214, 214));
    const QColor edge = user ? QColor(150, 130, 80) : QColor(120, 120, 120);
    for (int i = 0; i < kButtonSize; ++i) {
        image->setPixelColor(i, 0, edge);
        image->setPixelColor(i, kButtonSize - 1, edge);
        image->setPixelColor(0, i, edge);
        image->setPixelColor(kButtonSize - 1, i, edge);
    }
    if (!user) {
        // A hairpin, the mark of the dynamics icons.
        for (int x = 6; x < 26; ++x) {
            // The spread grows from 0 at x=6 to (25-6)*6/20 = 5 at x=25, so the two lines open to
            // the right, from y=16 out to y=11 and y=21.
            const int spread = (x - 6) * 6 / 20;
            image->setPixelColor(x, 16 - spread, QColor(40, 40, 40));
            image->setPixelColor(x, 16 + spread, QColor(40, 40, 40));
        }
    }
    return image;
}

int CArdelDBIF::DrawNameOnButton(QImage& button, const std::string& name)
{
    // Text needs the GUI's fonts: a library used without one leaves the button plain.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return 0;
    }
    QPainter painter(&button);
    QFont font;
    font.setPointSizeF(5.0);
    painter.setFont(font);
    painter.setPen(QColor(67, 55, 28));
    // Leaves 10 pixels at the top for the button face and 2 on the other sides. Text is centred
    // and word-wrapped within that area.
    const QRect area = button.rect().adjusted(2, 10, -2, -2);
    const QString text = QString::fromStdString(ButtonCaption(name));
    painter.drawText(area, Qt::AlignHCenter | Qt::TextWordWrap, text);
    return 1;
}
