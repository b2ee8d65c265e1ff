#include "editor/controls/ResourceTable.h"

#include <QPixmap>
#include <map>

// The pictures live in this static library's resource object; register it before first use.
static void InitEditorResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(editor);
        return true;
    }();
    (void)registered;
}

namespace {

struct BuiltIn {
    int id;
    const char* path;
};

constexpr BuiltIn kBitmaps[] = {
    {IDB_SPIN_ARROWS, ":/editor/spin_arrows.png"},     {IDB_CHECK_ON, ":/editor/check_on.png"},
    {IDB_CHECK_OFF, ":/editor/check_off.png"},         {IDB_VSCROLL_DOWN, ":/editor/vscroll_down.png"},
    {IDB_HSCROLL_RIGHT, ":/editor/hscroll_right.png"}, {IDB_HSCROLL_LEFT, ":/editor/hscroll_left.png"},
    {IDB_VSCROLL_UP, ":/editor/vscroll_up.png"},       {IDB_VSCROLL_THUMB, ":/editor/vscroll_thumb.png"},
    {IDB_HSCROLL_THUMB, ":/editor/hscroll_thumb.png"}, {IDB_VSCROLL_TRACK, ":/editor/vscroll_track.png"},
    {IDB_HSCROLL_TRACK, ":/editor/hscroll_track.png"},
};

struct BuiltInCursor {
    int id;
    const char* path;
    int hotX;
    int hotY;
};

constexpr BuiltInCursor kCursors[] = {
    {IDC_COLUMN_SIZE, ":/editor/cursor_column_size.png", 16, 16},
    {IDC_DRAG_VALUE, ":/editor/cursor_drag_value.png", 16, 16},
};

std::map<int, QImage>& Table()
{
    static std::map<int, QImage> table = [] {
        InitEditorResources();
        std::map<int, QImage> built;
        for (const BuiltIn& entry : kBitmaps) {
            QImage image(QString::fromLatin1(entry.path));
            if (!image.isNull()) built[entry.id] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        return built;
    }();
    return table;
}

}  // namespace

QImage LoadBitmapResource(int id)
{
    const auto& table = Table();
    const auto found = table.find(id);
    return found != table.end() ? found->second : QImage();
}

void SetBitmapResource(int id, const QImage& image)
{
    if (image.isNull()) {
        Table().erase(id);
    } else {
        Table()[id] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

QCursor LoadCursorResource(int id)
{
    InitEditorResources();
    for (const BuiltInCursor& entry : kCursors) {
        if (entry.id != id) continue;
        const QPixmap picture(QString::fromLatin1(entry.path));
        if (picture.isNull()) break;
        return QCursor(picture, entry.hotX, entry.hotY);
    }
    return QCursor(Qt::ArrowCursor);
}
