/*
 * Parses JSON text into JsonValue trees. Reader walks the text with a single cursor: parseValue
 * looks at the first character of each value and recurses for object members and array items. Any
 * error throws std::runtime_error naming the offset it was found at. parseJson turns that
 * exception into false plus the message. operator[] returns a shared empty value for a key that is
 * absent, so lookups such as json["error"]["call"] can be chained without checks.
 */
#include "json_value.h"

#include <cstdlib>
#include <stdexcept>

namespace {

class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    // A complete document is one value followed only by whitespace, so "{} x" fails with "text
    // after the value".
    JsonValue document() {
        JsonValue value = parseValue();
        skipSpace();
        if (at_ != text_.size())
            fail("text after the value");
        return value;
    }

  private:
    // The message ends with the cursor position, e.g. "expected ':' at offset 12".
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(what + " at offset " + std::to_string(at_));
    }
    void skipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    // Skips whitespace first, so separators and closing brackets may be preceded by spaces or
    // newlines.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c))
            fail(std::string("expected '") + c + "'");
    }
    // Does not skip whitespace; parseValue has already done so before trying the literals.
    bool word(const char* w) {
        const std::string s(w);
        if (text_.compare(at_, s.size(), s) != 0)
            return false;
        at_ += s.size();
        return true;
    }

    JsonValue parseValue() {
        skipSpace();
        if (at_ >= text_.size())
            fail("value expected");
        JsonValue value;
        const char c = text_[at_];
        // Object members go into the members map, so a later duplicate key is rejected rather than
        // overwriting the earlier one.
        if (c == '{') {
            value.kind = JsonValue::Kind::Object;
            ++at_;
            if (take('}'))
                return value;
            do {
                // Needed because parseString does not skip whitespace, and a key may follow a
                // comma and a newline.
                skipSpace();
                const std::string key = parseString();
                expect(':');
                if (value.members.count(key) != 0)
                    fail("duplicate key " + key);
                value.members[key] = parseValue();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            value.kind = JsonValue::Kind::Array;
            ++at_;
            if (take(']'))
                return value;
            // Each item is a full value, so arrays of objects and nested arrays recurse through
            // parseValue.
            do
                value.items.push_back(parseValue());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = JsonValue::Kind::String;
            value.text = parseString();
        } else if (word("true")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
        } else if (word("false")) {
            // Only the kind is set, which leaves boolean at its default.
            value.kind = JsonValue::Kind::Bool;
        } else if (word("null")) {
            value.kind = JsonValue::Kind::Null;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value.kind = JsonValue::Kind::Number;
            const size_t start = at_;
            if (text_[at_] == '-')
                ++at_;
            // Collects every character that can occur in a number, then lets strtod decide. For
            // "-12.5e3" strtod consumes all seven characters and gives -12500. For "1-2" it stops
            // after the 1, so the end check below fails with "bad number".
            while (at_ < text_.size() && std::string("0123456789.eE+-").find(text_[at_]) != std::string::npos)
                ++at_;
            char* end = nullptr;
            const std::string number = text_.substr(start, at_ - start);
            value.number = std::strtod(number.c_str(), &end);
            if (end != number.c_str() + number.size())
                fail("bad number");
        } else {
            fail("unexpected character");
        }
        return value;
    }

    std::string parseString() {
        if (at_ >= text_.size() || text_[at_] != '"')
            fail("string expected");
        ++at_;
        std::string out;
        for (;;) {
            if (at_ >= text_.size())
                fail("unterminated string");
            // Read as unsigned so that bytes of 0x80 and above (UTF-8) are not taken for control
            // characters below 0x20.
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size())
                fail("bad escape");
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (at_ + 4 > text_.size())
                    fail("bad \\u escape");
                const unsigned long code = std::strtoul(text_.substr(at_, 4).c_str(), nullptr, 16);
                at_ += 4;
                out += code < 0x80 ? static_cast<char>(code) : '?';
                break;
            }
            default:
                fail("bad escape");
            }
        }
    }

    // A reference only, so the parsed text must outlive the Reader; in parseJson the caller's
    // string does.
    const std::string& text_;
    size_t at_ = 0;
};

} // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    // Shared by every lookup of a missing key; it is a default-constructed value with no members.
    static const JsonValue missing;
    const auto it = members.find(key);
    return it == members.end() ? missing : it->second;
}

// value is assigned only on success and error only on failure.
bool parseJson(const std::string& text, JsonValue& value, std::string& error) {
    try {
        value = Reader(text).document();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
