// Lists a test hands a program through its environment:
// "NAME=VALUE[;NAME=VALUE...]".
#pragma once

#include <functional>
#include <string>

namespace winsim {

// Each NAME=VALUE of the environment variable, in order (entries without a
// name are passed over); nothing when it is not set.
void forEachEnvironmentPair(const char* variable,
                            const std::function<void(const std::string& name, const std::string& value)>& take);

} // namespace winsim
