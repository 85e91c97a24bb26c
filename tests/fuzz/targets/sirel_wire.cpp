// The session wire codec: a body decodes or is refused, and what decodes
// encodes to a frame that decodes to the same message; the frame splitter
// takes any byte stream.
#include <sirel/sirelwire.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

using namespace sirel::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (auto message = Decode(bytes)) {
        const auto frame = Encode(*message);
        if (!frame || frame->size() < 4)
            std::abort();
        const auto again = Decode(std::string_view(*frame).substr(4));
        if (!again || again->index() != message->index() || Encode(*again) != frame)
            std::abort();
    }

    FrameSplitter splitter;
    // In two pieces, as a socket may deliver them.
    const size_t half = size / 2;
    splitter.Feed(std::span<const char>(bytes.data(), half));
    std::string body;
    for (int piece = 0; piece < 2; ++piece) {
        if (piece == 1)
            splitter.Feed(std::span<const char>(bytes.data() + half, size - half));
        for (;;) {
            const auto result = splitter.Next(body);
            if (result != FrameSplitter::Result::Frame)
                break;
            (void)Decode(body);
        }
    }
    return 0;
}
