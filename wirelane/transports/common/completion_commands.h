// The printer's completion protocol: six-byte commands sent raw, and the
// eight-byte answers to its two polls.
#pragma once

#include <cstdint>

constexpr uint32_t kCompletionCommandLength = 6;
using CompletionCommand = uint8_t[kCompletionCommandLength];

constexpr CompletionCommand kFirstBeginCommand = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
constexpr CompletionCommand kSecondBeginCommand = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
constexpr CompletionCommand kBeginPoll = {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00};
constexpr CompletionCommand kEndCommand = {0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01};
constexpr CompletionCommand kEndPoll = {0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01};
constexpr CompletionCommand kFinalCommand = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};

constexpr uint32_t kCompletionAnswerLength = 8;
constexpr uint32_t kCompletionAnswerResultIndex = 6;

// 1B 1D 03 00 00 00 r 00
inline bool isBeginAnswer(const uint8_t* a) {
    return a[0] == 0x1B && a[1] == 0x1D && a[2] == 0x03 && a[3] == 0x00 && a[4] == 0x00 && a[5] == 0x00 && a[7] == 0x00;
}

// 1B 1D 03 x 01 01 r 00; x is not examined.
inline bool isEndAnswer(const uint8_t* a) {
    return a[0] == 0x1B && a[1] == 0x1D && a[2] == 0x03 && a[4] == 0x01 && a[5] == 0x01 && a[7] == 0x00;
}

enum class CompletionAnswer { Begin, End };

// The result byte of the answer of that kind nearest the end of `count`
// bytes; -1 when none stands there.
inline int findCompletionAnswer(const uint8_t* bytes, uint32_t count, CompletionAnswer kind) {
    if (count < kCompletionAnswerLength)
        return -1;
    for (uint32_t at = count - kCompletionAnswerLength + 1; at-- > 0;) {
        const uint8_t* answer = bytes + at;
        if (kind == CompletionAnswer::End ? isEndAnswer(answer) : isBeginAnswer(answer))
            return answer[kCompletionAnswerResultIndex];
    }
    return -1;
}
