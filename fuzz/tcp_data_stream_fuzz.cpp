// libFuzzer target: the reading of the network data stream (status blocks,
// extension lengths and identifiers, printer data), with the printer's bytes
// arriving in receives of every size, cut short, closed or failing.
#include "transports/tcp/data_stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The first bytes of the input shape the receives; the rest is the stream.
class FuzzSource : public DataStreamSource {
  public:
    FuzzSource(const uint8_t* data, size_t size) {
        const size_t control = size < 16 ? size : 16;
        control_ = data;
        controlSize_ = control;
        stream_ = data + control;
        streamSize_ = size - control;
    }
    int receive(uint8_t* buffer, uint32_t count) override {
        const uint8_t shape = controlSize_ > 0 ? control_[next_++ % controlSize_] : 0xFF;
        if (shape == 0)
            return -1; // an error or time-out
        if (at_ >= streamSize_)
            return 0; // the printer closed the connection
        uint32_t n = count;
        if (shape < 0x80)
            n = shape % (count + 1); // a short receive (0 reads as closed)
        if (n > streamSize_ - at_)
            n = static_cast<uint32_t>(streamSize_ - at_);
        // Only what was asked for may be written.
        std::memcpy(buffer, stream_ + at_, n);
        at_ += n;
        return static_cast<int>(n);
    }
    size_t consumed() const { return at_; }

  private:
    const uint8_t* control_ = nullptr;
    size_t controlSize_ = 0;
    size_t next_ = 0;
    const uint8_t* stream_ = nullptr;
    size_t streamSize_ = 0;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSource source(data, size);
    for (int steps = 0; steps < 1000; ++steps) {
        const size_t before = source.consumed();
        DataStreamChunk chunk;
        const DataStreamStep step = readDataStream(source, chunk);
        const size_t taken = source.consumed() - before;
        // A chunk is never longer than what arrived, nor than a chunk may be.
        if (chunk.length > taken || (step == DataStreamStep::Data && chunk.bytes == nullptr) ||
            chunk.blockLength > sizeof chunk.block || (chunk.blockLength != 0 && chunk.blockLength < 7))
            std::abort();
        if (step == DataStreamStep::Data && chunk.length > 0) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < chunk.length; ++i)
                sum ^= chunk.bytes[i]; // every delivered byte is readable
            (void)sum;
        }
        std::free(chunk.bytes);
        if (step == DataStreamStep::Failed || step == DataStreamStep::OutOfStep)
            break;
    }
    return 0;
}
