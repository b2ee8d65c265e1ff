/*
 * Serves bitmaps from an id-to-image table built lazily and cursors straight from the compiled
 * resources, registering those resources before either is read. The table is built once, on first
 * use, from kBitmaps. SetBitmapResource then edits that same table, so overrides and removals last
 * for the rest of the run.
 */
#include "editor/controls/ResourceTable.h"

#include <QPixmap>
#include <map>

// The pictures live in this static library's resource object; register it before first use.
static void InitEditorResources()
{
    // The static's initializer runs once, so registration happens on the first call only; the
    // macro cannot be used inside a namespace, which is why this helper sits outside the anonymous
    // one.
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

// Ids with no entry here, such as the piano-roll glyph ids, stay null until an owner sets them.
constexpr BuiltIn kBitmaps[] = {
    {IDB_SPIN_ARROWS, ":/editor/spin_arrows.png"},     {IDB_CHECK_ON, ":/editor/check_on.png"},
    {IDB_CHECK_OFF, ":/editor/check_off.png"},         {IDB_VSCROLL_DOWN, ":/editor/vscroll_down.png"},
    {IDB_HSCROLL_RIGHT, ":/editor/hscroll_right.png"}, {IDB_HSCROLL_LEFT, ":/editor/hscroll_left.png"},
    {IDB_VSCROLL_UP, ":/editor/vscroll_up.png"},       {IDB_VSCROLL_THUMB, ":/editor/vscroll_thumb.png"},
    {IDB_HSCROLL_THUMB, ":/editor/hscroll_thumb.png"}, {IDB_VSCROLL_TRACK, ":/editor/vscroll_track.png"},
    {IDB_HSCROLL_TRACK, ":/editor/hscroll_track.png"},
    {IDB_PANEL_FILE, ":/editor/panel_file.png"},
    {IDB_PANEL_EDIT, ":/editor/panel_edit.png"},
    {IDB_PANEL_TOOLS, ":/editor/panel_tools.png"},
    {IDB_PANEL_NOTE_LENGTHS, ":/editor/panel_note_lengths.png"},
    {IDB_PANEL_LENGTH_MODIFIERS, ":/editor/panel_length_modifiers.png"},
    {IDB_PANEL_REGION, ":/editor/panel_region.png"},
    {IDB_PANEL_STOP_PLAY, ":/editor/panel_stop_play.png"},
    {IDB_PANEL_TRANSPORT, ":/editor/panel_transport.png"},
    {IDB_PANEL_TRIPLET_OFF, ":/editor/panel_triplet_off.png"},
    {IDB_PANEL_DROP_DOWN, ":/editor/panel_drop_down.png"},
    {IDB_PANEL_VIEW, ":/editor/panel_view.png"},
    {IDB_PANEL_SYNTHESIS, ":/editor/panel_synthesis.png"},
    {IDB_TAB_MARKS, ":/editor/tab_marks.png"},
    {IDB_TAB_INSERT_MARK, ":/editor/tab_insert_mark.png"},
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
    {IDC_TAB_SPLITTER, ":/editor/cursor_tab_splitter.png", 16, 16},
    {IDC_TAB_MOVE, ":/editor/cursor_tab_move.png", 12, 10},
    {IDC_TAB_COPY, ":/editor/cursor_tab_copy.png", 12, 9},
};

std::map<int, QImage>& Table()
{
    static std::map<int, QImage> table = [] {
        InitEditorResources();
        std::map<int, QImage> built;
        for (const BuiltIn& entry : kBitmaps) {
            QImage image(QString::fromLatin1(entry.path));
            // Pictures that fail to load are left out and so read as unknown ids; the rest share
            // one premultiplied ARGB format.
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
    // Returned by value; QImage shares the pixels until one side writes.
    return found != table.end() ? found->second : QImage();
}

void SetBitmapResource(int id, const QImage& image)
{
    if (image.isNull()) {
        // Erasing a built-in entry is never undone, since the table is built only once.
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
        // A picture that fails to load gives the arrow cursor, the same as an unknown id.
        if (picture.isNull()) break;
        return QCursor(picture, entry.hotX, entry.hotY);
    }
    return QCursor(Qt::ArrowCursor);
}
