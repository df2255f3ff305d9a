/*
 * Turns printed items into UTF-8 lines for showing a receipt. Text and graphic descriptions are
 * padded to their alignment, a feed becomes blank lines, and a cut becomes a dashed rule with a
 * label.
 */
#include "transcript_format.h"

namespace printersim {
namespace {

// The printed bytes are single-byte characters; show the upper half as the
// Latin-1 characters of the same value.
std::string toUtf8(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Two-byte UTF-8 for values 0x80..0xFF. For example, 0xE9 gives 0xC3 0xA9, because
            // 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string aligned(const std::string& bytes, int width, Alignment a, int columns) {
    // A line as wide as the receipt or wider gets no padding. For example, width 10 centred on 48
    // columns gets 19 spaces.
    const int room = columns - width;
    int pad = 0;
    if (room > 0 && a == Alignment::Center)
        pad = room / 2;
    else if (room > 0 && a == Alignment::Right)
        pad = room;
    return std::string(static_cast<std::size_t>(pad), ' ') + toUtf8(bytes);
}

std::string rule(const std::string& label, int columns) {
    // For example, "cut" on 48 columns has (48 - 3 - 2) / 2 = 21 dashes on each side.
    const int side = (columns - static_cast<int>(label.size()) - 2) / 2;
    const std::string dashes(static_cast<std::size_t>(side > 0 ? side : 0), '-');
    return dashes + " " + label + " " + dashes;
}

} // namespace

std::vector<std::string> formatItem(const PrintedItem& item, int columns) {
    switch (item.kind) {
    case PrintedItem::Kind::Line:
        // The width is the byte count times widthScale, so double-width text is placed as if twice
        // as long. A graphic's description uses the byte count alone.
        return {aligned(item.text, static_cast<int>(item.text.size()) * item.widthScale, item.alignment, columns)};
    case PrintedItem::Kind::Feed:
        return std::vector<std::string>(static_cast<std::size_t>(item.lines), std::string());
    case PrintedItem::Kind::Cut:
        return {rule(item.partial ? "partial cut" : "cut", columns)};
    case PrintedItem::Kind::Graphic:
        return {aligned(item.text, static_cast<int>(item.text.size()), item.alignment, columns)};
    }
    return {};
}

} // namespace printersim
