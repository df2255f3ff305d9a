// A strict reader of the JSON the command writes, so tests check that its
// output parses and what it says, not only that some text appears.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool has(const std::string& key) const { return members.count(key) != 0; }
    const JsonValue& operator[](const std::string& key) const;
};

// Parses one JSON value filling the whole text (white space aside); false
// with the position of the fault in `error` when it is not valid JSON.
bool parseJson(const std::string& text, JsonValue& value, std::string& error);
