/*
 * Checks the write preamble builder, both from a seeded PreambleRandom and from the clock. Each
 * result must start with a fixed three-byte prefix, have no byte below 0x20 after it, and have a
 * length that the header itself encodes. expectWellFormed holds the shape rules that both builders
 * share. The draw test runs 5000 seeds to check the length spread and which byte values appear.
 * The generator test pins down determinism and the 15-bit output range.
 */
#include "api/write_preamble.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdlib>

namespace {

void expectWellFormed(const uint8_t* preamble, uint32_t length) {
    ASSERT_GE(length, 8u);
    ASSERT_LE(length, 200u);
    EXPECT_EQ(preamble[0], 0x1B);
    EXPECT_EQ(preamble[1], 0x1D);
    EXPECT_EQ(preamble[2], 0x21);
    for (int i = 3; i < 8; ++i)
        EXPECT_GE(preamble[i], 0x20) << "header byte " << i;
    // The body length is the sum of header bytes 4 to 6 taken mod 256; for example three bytes of
    // 0x20 give 96, so the preamble must be 104 bytes, and the 192 cap keeps every length within
    // the 8 to 200 checked above.
    const uint32_t n = (preamble[4] + preamble[5] + preamble[6]) % 256u;
    EXPECT_LE(n, 192u);
    EXPECT_EQ(length, n + 8);
    for (uint32_t i = 8; i < length; ++i)
        EXPECT_GE(preamble[i], 0x20) << "body byte " << i;
}

TEST(WritePreamble, ShapeAndLengthOverManyDraws) {
    uint32_t shortest = 1000, longest = 0;
    std::bitset<256> drawn;
    for (uint32_t seed = 0; seed < 5000; ++seed) {
        PreambleRandom random(seed * 7919u);
        // The builder hands back storage that the caller frees with std::free, as the loop does
        // below.
        uint8_t* preamble = nullptr;
        const uint32_t length = buildWritePreambleFrom(random, &preamble);
        ASSERT_NE(preamble, nullptr);
        expectWellFormed(preamble, length);
        shortest = length < shortest ? length : shortest;
        longest = length > longest ? length : longest;
        // The prefix is skipped because two of its three bytes lie below 0x20 and would spoil the
        // only-those check that follows.
        for (uint32_t i = 3; i < length; ++i)
            drawn.set(preamble[i]);
        std::free(preamble);
        // HasFailure sees failures from any earlier seed too, so the first bad seed ends the test
        // and is named, instead of thousands of repeated messages.
        if (testing::Test::HasFailure())
            FAIL() << "seed " << seed;
    }
    // The draws cover the range, not one fixed length.
    EXPECT_LT(shortest, 40u);
    EXPECT_GT(longest, 180u);
    // Every byte from 0x20 to 0xFF is drawn, and only those.
    for (int value = 0; value < 256; ++value)
        EXPECT_EQ(drawn.test(value), value >= 0x20) << "byte " << value;
}

TEST(WritePreamble, SameSeedSameBytesAndFifteenBitNumbers) {
    // Two generators with the same seed must give equal numbers in 0 to 32767, which is what makes
    // buildWritePreambleFrom repeatable per seed.
    PreambleRandom first(1234), second(1234);
    for (int i = 0; i < 1000; ++i) {
        const int a = first.next();
        ASSERT_EQ(a, second.next());
        ASSERT_GE(a, 0);
        ASSERT_LE(a, 32767);
    }
    // The generator's first numbers for seed 1, as the classic 15-bit run-time
    // generator gives them.
    PreambleRandom one(1);
    EXPECT_EQ(one.next(), 41);
    EXPECT_EQ(one.next(), 18467);
    EXPECT_EQ(one.next(), 6334);
}

TEST(WritePreamble, BuiltFromTheClock) {
    uint8_t* preamble = nullptr;
    const uint32_t length = buildWritePreamble(&preamble);
    ASSERT_NE(preamble, nullptr);
    expectWellFormed(preamble, length);
    std::free(preamble);
}

} // namespace
