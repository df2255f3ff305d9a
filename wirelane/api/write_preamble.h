// The write preamble: 8 to 200 random-looking bytes a port sends once, ahead
// of its first data, unless its settings string turns it off.
#pragma once

#include <windows.h>

#include <cstdint>

// 1 when the settings carry the no-preamble flag: the sixth comma-separated
// field begins with "np".
int hasNoPreambleFlag(LPCWSTR settings);

// Builds a new preamble in a C-heap buffer the caller frees; returns its
// length, or 0 when memory runs out.
uint32_t buildWritePreamble(uint8_t** buffer);

// The generator the preamble draws from: 15-bit numbers, seeded with the time
// in seconds. It is the library's own, so building a preamble never disturbs
// the application's rand() sequence and both builds draw alike.
class PreambleRandom {
  public:
    explicit PreambleRandom(uint32_t seed) : state_(seed) {}
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

  private:
    uint32_t state_;
};

// The preamble for a given generator; exposed so the shape can be checked
// over many seeds.
uint32_t buildWritePreambleFrom(PreambleRandom& random, uint8_t** buffer);
