// The identifier every foundation interface is asked for by.
#pragma once

#include <cstdint>

namespace com {
namespace KeloVantrix {

// Laid out like a GUID. Identifiers are compared for equality only.
struct _InterfaceId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

static_assert(sizeof(_InterfaceId) == 16, "an identifier is 16 bytes");

bool operator==(const _InterfaceId& left, const _InterfaceId& right);
bool operator!=(const _InterfaceId& left, const _InterfaceId& right);

} // namespace KeloVantrix
} // namespace com
