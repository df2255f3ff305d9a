// A small writer of one-line JSON objects.
#pragma once

#include <cstdint>
#include <string>

// `text` (UTF-8) as a quoted, escaped JSON string.
std::string jsonString(const std::string& text);

class JsonObject {
  public:
    JsonObject& addText(const char* key, const std::string& text);
    JsonObject& addNumber(const char* key, int64_t number);
    JsonObject& addBool(const char* key, bool value);
    // `json` is already JSON (an object, an array).
    JsonObject& addJson(const char* key, const std::string& json);
    // Appends the members of `other`.
    JsonObject& merge(const JsonObject& other);
    std::string str() const { return "{" + members_ + "}"; }

  private:
    void key(const char* name);
    std::string members_;
};
