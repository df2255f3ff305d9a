// The completion commands and their answers as the exchange tests expect them
// on the wire. Written out here on purpose rather than taken from the
// library's own command table, so a wrong byte there fails these tests.
#pragma once

#include "exchange_script.h"

#include <cstdint>

namespace completion {

inline const exchange::Bytes kFirstBegin = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
inline const exchange::Bytes kSecondBegin = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
inline const exchange::Bytes kBeginPoll = {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00};
inline const exchange::Bytes kEndCommand = {0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01};
inline const exchange::Bytes kEndPoll = {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01};
inline const exchange::Bytes kFinalCommand = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};

// The printer's answer to a begin poll and to an end command or poll;
// `result` is its verdict, `third` a byte the library must not look at.
inline exchange::Bytes beginAnswer(std::uint8_t result) { return {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, result, 0x00}; }
inline exchange::Bytes endAnswer(std::uint8_t result, std::uint8_t third = 0x00) {
    return {0x1B, 0x1D, 0x03, third, 0x01, 0x01, result, 0x00};
}

} // namespace completion
