// The editor's drag-and-drop format "ArdelChartClipboard": 8 bytes, {u32 kind, u32 value},
// little-endian. Kind 2 carries an icon id from the icon palette, kind 3 the handle of an icon
// object of the current track dragged within the piano roll. The icon palette packs it, the
// score window accepts only this format. Pure functions, any thread; unpacking refuses data of
// any other length.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <cstdint>
#include <optional>

namespace chartclip {

inline constexpr const char* kFormatName = "ArdelChartClipboard";
inline constexpr const char* kMimeType = "application/x-ArdelChartClipboard";
inline constexpr int kDataSize = 8;

inline constexpr uint32_t kKindIcon = 2;        // value: an icon id
inline constexpr uint32_t kKindIconObject = 3;  // value: an icon object's handle in the current track

struct ChartClipData {
    uint32_t kind = 0;
    uint32_t value = 0;
    bool operator==(const ChartClipData&) const = default;
};

inline QByteArray Pack(const ChartClipData& data)
{
    QByteArray bytes(kDataSize, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(data.kind >> (8 * i) & 0xFF);
        bytes[4 + i] = static_cast<char>(data.value >> (8 * i) & 0xFF);
    }
    return bytes;
}

inline std::optional<ChartClipData> Unpack(const QByteArray& bytes)
{
    if (bytes.size() != kDataSize) return std::nullopt;
    ChartClipData data;
    for (int i = 0; i < 4; ++i) {
        data.kind |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
        data.value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 + i])) << (8 * i);
    }
    return data;
}

inline bool HasFormat(const QMimeData* mime) { return mime != nullptr && mime->hasFormat(QString(kMimeType)); }

// The data of a drag in this format; nothing for any other format or a malformed payload.
inline std::optional<ChartClipData> FromMime(const QMimeData* mime)
{
    if (!HasFormat(mime)) return std::nullopt;
    return Unpack(mime->data(QString(kMimeType)));
}

// New mime data carrying the record (the caller owns it, usually a QDrag).
inline QMimeData* ToMime(const ChartClipData& data)
{
    auto* mime = new QMimeData;
    mime->setData(QString(kMimeType), Pack(data));
    return mime;
}

}  // namespace chartclip
