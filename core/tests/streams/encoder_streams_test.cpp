/*
 * Checks two filters that encode what they read from a source stream, one by run lengths and one
 * as base-85 text. Encode puts a filter over bytes in memory and Drain reads it to its end in
 * pieces of a chosen size, which must not change the output. Results are compared with fixed
 * encodings or decoded back, and the last test stacks one filter on the other to check
 * repositioning.
 */
#include "core/streams/encoder_streams.h"
#include "core/kernel/ptr_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole filter in pieces of `piece` bytes.
Bytes Drain(TStream* filter, int32_t piece) {
    Bytes out;
    std::vector<uint8_t> chunk(static_cast<size_t>(piece));
    for (;;) {
        const int32_t n = filter->ReadMax(piece, chunk.data());
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        // A short read is the only sign of the end, so output that is an exact multiple of the
        // piece takes one more read, which returns 0. The piece must be above zero or the loop
        // never ends.
        if (n < piece) return out;
    }
}

template <typename Encoder>
Bytes Encode(const Bytes& input, bool marker, int32_t piece = 1000) {
    Bytes copy = input;
    auto* source = new TPtrStream(copy.data(), static_cast<int32_t>(copy.size()), false);
    auto* filter = new Encoder(source, marker);
    source->Release(); // the filter holds its own reference
    Bytes out = Drain(filter, piece);
    filter->Release();
    return out;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The decoder of the PostScript language's RunLengthDecode filter.
Bytes RunLengthDecode(const Bytes& in) {
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t length = in[i++];
        if (length == 128) break;
        if (length < 128) {
            out.insert(out.end(), in.begin() + static_cast<long>(i),
                       in.begin() + static_cast<long>(i) + length + 1);
            i += length + 1u;
        } else {
            // A length of 254 repeats the next byte 257 - 254 = 3 times, while one below 128
            // copies length + 1 bytes as they are.
            out.insert(out.end(), 257u - length, in[i++]);
        }
    }
    return out;
}

// The same pseudo-random bytes the expected outputs were computed from, with an all-zero
// group every seventh group.
Bytes Generated(int n) {
    Bytes out;
    uint32_t x = 1;
    for (int i = 0; i < n; ++i) {
        // The generator advances for zeroed bytes too, so they do not shift the others. Bytes 12
        // to 15 are the first zero group, aligned to the four bytes that base-85 encodes together.
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        out.push_back((i / 4) % 7 == 3 ? 0 : static_cast<uint8_t>((x >> 16) & 0xFF));
    }
    return out;
}

TEST(RunlengthEncoder, RunsLiteralBlocksAndTheEndMarker) {
    struct Case {
        Bytes input;
        Bytes withoutMarker;
    };
    // The run of 200 exceeds the longest one, 128, so it splits: 0x81 stands for 128 copies and
    // 0xB9 for the other 72.
    const std::vector<Case> cases = {
        {{0x41, 0x41, 0x41}, {0xFE, 0x41}},
        {{0x41, 0x42, 0x43}, {0x02, 0x41, 0x42, 0x43}},
        {{0x41, 0x42, 0x42}, {0x00, 0x41, 0xFF, 0x42}},
        {Bytes(200, 0x17), {0x81, 0x17, 0xB9, 0x17}},
        {{0x41}, {0x00, 0x41}},
        {{0x41, 0x42, 0x43, 0x43, 0x43, 0x44}, {0x01, 0x41, 0x42, 0xFE, 0x43, 0x00, 0x44}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode<TRunlengthEncoder>(c.input, false), c.withoutMarker);
        Bytes marked = c.withoutMarker;
        marked.push_back(0x80);
        EXPECT_EQ(Encode<TRunlengthEncoder>(c.input, true), marked);
    }
}

TEST(RunlengthEncoder, FullLiteralBlocksAndRoundTripsThroughTheDecoder) {
    Bytes input;
    for (int i = 0; i < 300; ++i)
        input.push_back(static_cast<uint8_t>(i)); // no two equal neighbours
    const Bytes out = Encode<TRunlengthEncoder>(input, true);
    // A full block takes one length byte and 128 data bytes, so the second length is at index 129,
    // which must exist before it is read.
    ASSERT_GT(out.size(), 129u);
    EXPECT_EQ(out[0], 127); // a full block of 128
    EXPECT_EQ(out[129], 127);
    EXPECT_EQ(RunLengthDecode(out), input);
    for (int piece : {1, 7, 4096}) {
        const Bytes data = Generated(5000);
        Bytes mixed = data;
        mixed.insert(mixed.begin() + 100, 300, 0x55);
        EXPECT_EQ(RunLengthDecode(Encode<TRunlengthEncoder>(mixed, true, piece)), mixed);
    }
}

TEST(Ascii85Encoder, MatchesTheReferenceEncoding) {
    // Expected outputs from Python's base64.a85encode, with the final all-zero group written
    // as !!!!! in place of z.
    struct Case {
        Bytes input;
        std::string expected;
    };
    // A short last group of n bytes is padded with zeros and gives n + 1 characters: 0x41 becomes
    // 0x41000000, whose first two base-85 digits, 20 and 75, are added to '!' to give "5l".
    const std::vector<Case> cases = {
        {{}, ""},
        {{0, 0, 0, 1}, "!!!!\""},
        {{0x41}, "5l"},
        {{0, 0, 0, 0, 'a', 'b', 'c'}, "z@:E^"},
        {Text("Hello, world!"), "87cURD_*#TDfTZ)+T"},
        {{'a', 'b', 0, 0, 0, 0, 0, 0}, "@:B3:!!!!!"},
        {{0, 0, 0, 0}, "!!!!!"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "s8W-!"},
        {Bytes(8, 0), "z!!!!!"},
        {Generated(203),
         "`dWJS9Dd`G<;+#_z!P^AG<cS^@B4cp%We`c?l;eRFdY4CIz2m-^rg&cPebi9UbNaLJ-NupSEmR)4nzg>n!"
         "KgaR)8s&S)t+T%5)=9Xf*$/AJ(z;U\\O7#+t1g_?L[@8[8@<X>5SdS5MhAzp,O-/qM97dR!]]T6+^uRNXp)"
         "3`rR,4z*Mj2SX##`a?B7;4BQU+4Z,;b;W+<s'zo=kS3B;4E4THQ%FeRHLr:OXn"},
    };
    for (const auto& c : cases) {
        // Pieces of 1 and 3 split the five-character groups, so the filter must keep the rest for
        // the next read.
        for (int piece : {1, 3, 1000}) {
            EXPECT_EQ(Encode<TAscii85Encoder>(c.input, false, piece), Text(c.expected));
            EXPECT_EQ(Encode<TAscii85Encoder>(c.input, true, piece), Text(c.expected + "~>"));
        }
    }
}

TEST(EncoderStreams, ReadingAgainFromTheStartGivesTheSameBytes) {
    Bytes input = Generated(70000);
    auto* source = new TPtrStream(input.data(), static_cast<int32_t>(input.size()), false);
    auto* ascii = new TAscii85Encoder(source, true);
    auto* chain = new TRunlengthEncoder(ascii, true);
    source->Release();
    ascii->Release();
    const Bytes first = Drain(chain, 5000);
    // Going back to the start has to restart both filters and the source beneath them.
    chain->SetPos(0, 0);
    EXPECT_EQ(Drain(chain, 333), first);
    // Moving back past the buffer is refused; forward skips.
    chain->SetPos(0, 0);
    chain->SetPos(10000, 0);
    uint8_t b;
    chain->Read(1, &b);
    // Positions count encoded bytes, so this compares with the first pass, not with the input.
    EXPECT_EQ(b, first[10000]);
    try {
        chain->SetPos(10, 0);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusStreamNoPosition);
        e->Release();
    }
    chain->Release();
}

} // namespace
