// The frames a device of another program's simulated machine exchanges with
// its far end, over a Unix stream socket the far end listens on: LPT devices
// named at the program's start in WINSIM_PARALLEL_DEVICES="NAME=/socket/path[;...]",
// and the COM (WINSIM_SERIAL_DEVICES, a DTR pulse as INIT), vendor-USB
// (WINSIM_USB_VENDOR_DEVICES) and USB printer-class (WINSIM_USB_DEVICES)
// devices, which speak the same frames. Lengths are four
// bytes, least significant first. Each request is answered before the next is
// sent; data frames come at any time. far_end_socket.h reads and writes them.
#pragma once

#include <cstdint>

namespace winsim::testing {

constexpr std::uint8_t kParallelFrameWrite = 'W';    // to the printer: length, the bytes written
constexpr std::uint8_t kParallelFrameQuery = 'Q';    // to the printer: the status byte is asked for
constexpr std::uint8_t kParallelFrameInit = 'I';     // to the printer: INIT was pulsed
constexpr std::uint8_t kParallelFrameTaken = 'A';    // answer to W: length, the bytes the printer took
constexpr std::uint8_t kParallelFrameStatus = 'S';   // answer to Q: the status byte
constexpr std::uint8_t kParallelFrameInitDone = 'K'; // answer to I
constexpr std::uint8_t kParallelFrameData = 'D';     // from the printer: length, bytes for the host's reads

} // namespace winsim::testing
