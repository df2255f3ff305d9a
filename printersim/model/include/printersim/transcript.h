// What came out of the printer, one item per printed line, feed or cut.
#pragma once

#include <string>

namespace printersim {

enum class Alignment { Left, Center, Right };

struct PrintedItem {
    enum class Kind {
        Line,    // a line of text (possibly empty: a line feed)
        Feed,    // paper fed by `lines` without printing
        Cut,     // the paper was cut (`partial` for a partial cut)
        Graphic, // an image or a code; `text` describes it
    };
    Kind kind = Kind::Line;
    std::string text; // the printed bytes as received (not re-encoded)
    Alignment alignment = Alignment::Left;
    bool emphasized = false;
    int widthScale = 1;
    int heightScale = 1;
    int lines = 0;        // Feed
    bool partial = false; // Cut
};

} // namespace printersim
