/*
 * Reads the named environment variable, splits its value at each ';' and hands every entry that
 * has a name to the callback, split at the entry's first '='; an unset variable calls nothing.
 */
#include "environment_pairs.h"

#include <cstdlib>

namespace winsim {

void forEachEnvironmentPair(const char* variable,
                            const std::function<void(const std::string& name, const std::string& value)>& take) {
    const char* list = std::getenv(variable);
    if (list == nullptr)
        return;
    const std::string text(list);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        // For "A=1;;B;=v;C=x=y" this yields (A,1) and (C,x=y): empty entries, entries without '='
        // and entries starting with '=' are passed over.
        if (equals != std::string::npos && equals > 0)
            take(entry.substr(0, equals), entry.substr(equals + 1));
        start = end + 1;
    }
}

} // namespace winsim
