#include "object_names.h"

namespace winsim {
namespace {

// Compares at most prefix.size() characters from the start, so a text shorter than the prefix is
// simply unequal.
bool startsWith(const std::u16string& text, const std::u16string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool parseObjectName(LPCWSTR text, ObjectName& parsed, DWORD& error) {
    std::u16string whole(text);
    if (whole.size() > MAX_PATH) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    static const std::u16string globalPrefix = u"Global\\";
    static const std::u16string localPrefix = u"Local\\";
    if (startsWith(whole, globalPrefix)) {
        parsed.global = true;
        parsed.name = whole.substr(globalPrefix.size());
    } else if (startsWith(whole, localPrefix)) {
        parsed.name = whole.substr(localPrefix.size());
    } else {
        parsed.name = whole;
    }
    if (parsed.name.find(u'\\') != std::u16string::npos) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    return true;
}

} // namespace winsim
