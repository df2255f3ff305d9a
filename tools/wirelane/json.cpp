/*
 * Builds one-line JSON objects as text. Each add call appends a comma when members already exist,
 * then the escaped key, a colon and the value, and str() wraps the members in braces; for example,
 * addText("a","x").addNumber("n",2) gives {"a":"x","n":2}. Nothing checks for repeated keys.
 */
#include "json.h"

#include <cstdio>

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

void JsonObject::key(const char* name) {
    if (!members_.empty())
        members_ += ',';
    members_ += jsonString(name);
    members_ += ':';
}

JsonObject& JsonObject::addText(const char* name, const std::string& text) {
    key(name);
    members_ += jsonString(text);
    return *this;
}

JsonObject& JsonObject::addNumber(const char* name, int64_t number) {
    key(name);
    members_ += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::addBool(const char* name, bool value) {
    key(name);
    members_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::addJson(const char* name, const std::string& json) {
    key(name);
    // Inserted without checks, so the caller must pass text that is already valid JSON.
    members_ += json;
    return *this;
}

// Joins the raw member texts, so an empty side adds no stray comma.
JsonObject& JsonObject::merge(const JsonObject& other) {
    if (!other.members_.empty()) {
        if (!members_.empty())
            members_ += ',';
        members_ += other.members_;
    }
    return *this;
}
