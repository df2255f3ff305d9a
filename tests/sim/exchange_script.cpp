/*
 * Records each host delivery and matches it against the current step's expected bytes: byte by
 * byte across any split for Stream, or one whole delivery per step for StepPerDelivery. Each
 * finished step adds its reply and fault to the returned Reaction and moves on. The first
 * mismatch, or any byte after the last step, leaves the script for good, and later deliveries are
 * only recorded. report() rebuilds expected against received from the recorded bytes, delivery
 * sizes and step start offsets; every public call holds the one mutex.
 */
#include "exchange_script.h"

#include <utility>

namespace exchange {

// Two uppercase digits per byte, high nibble first, one space between bytes: {0x1B, 0x07} gives
// "1B 07", and an empty input gives "".
std::string hexBytes(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

const char* linkName(Link link) {
    switch (link) {
    case Link::Data:
        return "data";
    case Link::NewData:
        return "new data connection";
    case Link::StatusService:
        return "status service";
    }
    // Reached only for a value outside the three named cases, since each of them returns.
    return "?";
}

ExchangeScript::ExchangeScript(std::vector<Step> steps, Framing framing)
    : steps_(std::move(steps)), framing_(framing) {}

void ExchangeScript::leaveScript(std::size_t at) {
    // Nothing clears this, so every later received() stops at the offScript_ check; `at` is an
    // offset into received_.
    offScript_ = true;
    offScriptAt_ = at;
}

Reaction ExchangeScript::received(const std::uint8_t* data, std::size_t size) {
    std::lock_guard<std::mutex> guard(mutex_);
    Reaction reaction;
    // Offset of this delivery's first byte in received_, the base for stepStarts_ and the
    // off-script position.
    const std::size_t start = received_.size();
    received_.insert(received_.end(), data, data + size);
    deliveries_.push_back(size);
    // In Stream framing one delivery can finish several steps, so replies and faults accumulate in
    // order: the test delivery 00 1B 01 yields step 2's stall, then step 3's reply and link
    // failure.
    auto completeStep = [&] {
        reaction.reply.insert(reaction.reply.end(), steps_[step_].reply.begin(), steps_[step_].reply.end());
        if (steps_[step_].fault != Fault::None)
            reaction.faults.push_back(steps_[step_].fault);
        ++step_;
        stepOffset_ = 0;
    };
    if (offScript_) {
        reaction.offScript = true;
        return reaction;
    }
    if (framing_ == Framing::StepPerDelivery) {
        // Recorded even when the delivery then fails, so report() can show what came for that
        // step.
        if (step_ < steps_.size())
            stepStarts_.push_back(start);
        const Bytes delivery(data, data + size);
        if (step_ == steps_.size() || delivery != steps_[step_].expect) {
            // Off the script from the first byte that differs; a delivery
            // that stops short is off it where it stops.
            std::size_t same = 0;
            // Past the last step there is nothing to compare, so `same` stays 0 and the host left
            // at the delivery's first byte.
            if (step_ < steps_.size()) {
                const Bytes& expected = steps_[step_].expect;
                while (same < size && same < expected.size() && data[same] == expected[same])
                    ++same;
            }
            // Expecting 10 04 01 and getting 10 04 at offset 0: `same` is 2, so offScriptAt_ is 2,
            // one past the last byte received.
            leaveScript(start + same);
            reaction.offScript = true;
            return reaction;
        }
        completeStep();
        return reaction;
    }
    // Progress carries over between deliveries in step_ and stepOffset_, so a step may span any
    // number of deliveries.
    for (std::size_t i = 0; i < size; ++i) {
        if (step_ < steps_.size() && stepOffset_ == 0)
            stepStarts_.push_back(start + i);
        // Testing step_ against the step count first keeps the index in range; it also relies on
        // each step's expect being non-empty.
        if (step_ == steps_.size() || data[i] != steps_[step_].expect[stepOffset_]) {
            leaveScript(start + i);
            reaction.offScript = true;
            return reaction;
        }
        if (++stepOffset_ == steps_[step_].expect.size())
            completeStep();
    }
    return reaction;
}

bool ExchangeScript::followed() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // An early stop leaves step_ short and extra bytes set offScript_, so either one fails this
    // check.
    return !offScript_ && step_ == steps_.size();
}

std::size_t ExchangeScript::stepsDone() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return step_;
}

std::size_t ExchangeScript::byteCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_.size();
}

Bytes ExchangeScript::bytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

std::string ExchangeScript::report() const {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::string total = std::to_string(steps_.size());
    std::string text;
    // The byte is counted from the step's start: in the test, step 2 starts at offset 3, the
    // mismatch is at 4, so it reports byte 4 - 3 + 1 = 2.
    if (offScript_ && step_ < steps_.size())
        text += "the host left the script at step " + std::to_string(step_ + 1) + " of " + total + ", byte " +
                std::to_string(offScriptAt_ - stepStarts_[step_] + 1) + " of the step\n";
    else if (offScript_)
        text += "the host went on after the script's " + total + " steps\n";
    else if (step_ < steps_.size())
        text += "the host stopped after step " + std::to_string(step_) + " of " + total + "\n";
    else
        text += "the host followed all " + total + " steps\n";
    for (std::size_t k = 0; k < steps_.size(); ++k) {
        const Step& s = steps_[k];
        text += "step " + std::to_string(k + 1) + ", " + s.what + "\n";
        text += "  expected " + hexBytes(s.expect) + "\n";
        if (k < stepStarts_.size()) {
            const std::size_t from = stepStarts_[k];
            // A step's slice runs to the next step's start or, for the last step begun, to the end
            // of received_, so bytes after a mismatch are shown under the step they broke.
            const std::size_t to = k + 1 < stepStarts_.size() ? stepStarts_[k + 1] : received_.size();
            const Bytes got(received_.begin() + static_cast<std::ptrdiff_t>(from),
                            received_.begin() + static_cast<std::ptrdiff_t>(to));
            text += "  received " + hexBytes(got) + "\n";
        } else {
            text += "  received nothing\n";
        }
        if (k < step_)
            text += "  answered " + (s.reply.empty() ? std::string("nothing") : hexBytes(s.reply)) + "\n";
    }
    // With every step done first, offScriptAt_ marks where the extra bytes begin.
    if (offScript_ && step_ == steps_.size()) {
        const Bytes after(received_.begin() + static_cast<std::ptrdiff_t>(offScriptAt_), received_.end());
        text += "after the script: " + hexBytes(after) + "\n";
    }
    text += "deliveries:";
    std::size_t at = 0;
    // The sizes sum to received_.size(), since received() grows both together, so each slice stays
    // in range.
    for (std::size_t size : deliveries_) {
        const Bytes piece(received_.begin() + static_cast<std::ptrdiff_t>(at),
                          received_.begin() + static_cast<std::ptrdiff_t>(at + size));
        text += " [" + hexBytes(piece) + "]";
        at += size;
    }
    return text + "\n";
}

} // namespace exchange
