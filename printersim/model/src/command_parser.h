// Splits the queued byte stream into printer commands, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "printersim/status.h"

namespace printersim {

struct Command {
    enum class Kind {
        Text,          // printable bytes in `text`
        Tab,           // horizontal tab
        LineFeed,      // LF: print the line buffer, feed one line
        FeedLines,     // ESC d n: print the line buffer, feed `value` lines
        Initialize,    // ESC @
        Align,         // ESC a n
        Emphasize,     // ESC E n
        PrintMode,     // ESC ! n
        CharacterSize, // GS ! n
        Cut,           // GS V; `partial`, paper fed by `value` dots first
        AutoStatus,    // GS a n
        Completion,    // ESC GS ETX p1 p2 p3 in `params`
        Etb,           // ETB byte
        EtbClear,      // ESC RS E 0
        StatusRequest, // ESC RS a 2
        Graphic,       // image or code, description in `text`
        Ignored,       // understood and without effect here (incl. preamble)
    };
    Kind kind = Kind::Ignored;
    std::string text;
    int value = 0;
    bool partial = false;
    std::uint8_t params[3] = {0, 0, 0};
};

class CommandParser {
  public:
    void append(const std::uint8_t* data, std::size_t size);
    // The next complete command, or nullopt until more bytes arrive.
    std::optional<Command> next();
    std::size_t buffered() const { return buf_.size(); }
    bool empty() const { return buf_.empty() && skip_ == 0; }
    void clear();
    // Puts bytes back in front of what is buffered (a command the printer
    // took and could not process yet).
    void unread(const std::uint8_t* data, std::size_t size);

  private:
    bool have(std::size_t n) const { return buf_.size() >= n; }
    std::uint8_t at(std::size_t i) const { return buf_[i]; }
    Command consume(std::size_t n, Command c);
    Command consumeAndSkip(std::size_t n, std::size_t skip, Command c);
    std::optional<Command> parseEsc();
    std::optional<Command> parseGs();
    std::optional<Command> parseDle();
    std::optional<Command> parseFs();
    std::optional<Command> parseBarcode();
    std::optional<Command> parseText();

    std::deque<std::uint8_t> buf_;
    std::size_t skip_ = 0; // bytes of a command body still to be thrown away
};

} // namespace printersim
