// What programs set on their stream sockets, kept for the test side after the
// sockets are gone: tests check the options a transport chose by the address
// it connected to, since they never hold its sockets.
#pragma once

#include "../testing/sockets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace winsim::ws2 {

using OptionRecord = std::shared_ptr<testing::SocketOptionsSet>;

OptionRecord newOptionRecord();
// Applies a successful option call to the socket's record.
void noteOption(const OptionRecord& record, const std::function<void(testing::SocketOptionsSet&)>& change);
// The socket connected, or began to connect, to the address and port (both in
// network byte order): its record is found by them from now on.
void noteConnect(const OptionRecord& record, uint32_t address, uint16_t port);
std::vector<testing::SocketOptionsSet> optionsOfSocketsConnectedTo(uint32_t address, uint16_t port);
void forgetConnectedOptions();

} // namespace winsim::ws2
