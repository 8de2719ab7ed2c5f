// Reads arbitrary bytes as a QuickDraw colour table, then builds a chain of up to four pixel
// converters that the next bytes choose (the colour table feeds the index converter) over the
// bytes that follow, bounded to 64 KB, and reads the chain twice: in large reads, then after a
// restart in reads of the size the input picks. Both passes must give the same bytes. Only the
// system's exceptions may come out.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "core/strings/str.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/shapes/colour_tables.h"
#include "graphics/shapes/converter_streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kMostOutput = 256 << 10;
constexpr size_t kMostSource = 64 << 10;

// One converter over `s`, chosen by `choice` with parameters from `p` and `q`.
TStream* MakeConverter(TStream* s, uint8_t choice, uint8_t p, uint8_t q, Sorvex::ICLUT* table) {
    const int32_t small = 1 + (p & 7);
    const int32_t rows = 1 + (q & 15);
    switch (choice % 20) {
    case 0: return new C32To24Cut(s, p & 1);
    case 1: return new C24To32AddLast(s, q);
    case 2: return new CGray8ToColor8(s, p & 7, q & 3);
    case 3: return new CGray8ToCMYK(s, p & 1, uint16_t(q * 257), uint16_t(p * 131), 0, 65535, p & 2);
    case 4: return new CRGB24ToGray8(s, p & 3);
    case 5: return new CCMYK32ToRGB24(s, p & 3);
    case 6: return new CRGB24ToCMYK(s, nullptr, p & 1, (p >> 1) % 3);
    case 7: return new CRGBtoBGR(s, rows * 3 + (p & 7), rows);
    case 8: return new C32bppOrderSwapper(s, p & 3, (p >> 2) & 3, (p >> 4) & 3, (p >> 6) & 3);
    case 9: return new CRGB16ToRGB24(s, p & 1);
    case 10: return new CDepthTo8(s, 1 << (p & 3), rows, small, q & 31);
    case 11: return new CDepth16To8(s, 0, 0, 0);
    case 12: return new CPadRows(s, rows, 1 + (p & 31));
    case 13: return new CDivideAlphaOut(s);
    case 14: return new CCMYK32Inverter(s);
    case 15: return new CConvertToMask(s, small, rows, q);
    case 16: return new CBitmapAlphaMaskBit(s, small, int32_t(q & 7) - 1, rows, p, q, 1);
    case 17: return new CBitmapAlphaMaskGrayAlpha(s, small, int32_t(q & 7) - 1, 0, p, q);
    case 18: return new CCLUTNToDirect(s, table, 1 << (p & 3), p & 4, p & 8, rows, q & 31);
    default: {
        // A world of no profiles matches nothing: the layouts and the alpha still run.
        static CColorWorld* const world = new CColorWorld(nullptr, 0);
        const CStr codes[] = {CStr("argb"), CStr("rgba"), CStr("BGRA"), CStr("cmyk"), CStr("rgb"),
                              CStr("lab"), CStr(""), CStr("srgb")};
        const int32_t kinds[] = {4, 5, 6, 8, 3};
        return new CColorWorldConverter(s, kinds[p % 5], (p >> 3) % 3, 8 * (1 + (q & 3)),
                                        &codes[(q >> 2) & 7], 4 + ((q >> 5) & 1), (q >> 6) % 3,
                                        (p & 0x80) ? 32 : 24, &codes[(p >> 4) & 7], world);
    }
    }
}

std::vector<uint8_t> ReadThrough(TStream* chain, int32_t size) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    int32_t position = 0;
    while (position < kMostOutput) {
        const int32_t n = chain->BSRead(size, position, buffer.data());
        if (n < 0 || n > size) __builtin_trap();
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        position += n;
        if (n < size) break;
    }
    return out;
}

void CheckTable(Sorvex::ICLUT* table) {
    const int32_t n = table->Count();
    if (n < 0 || n > 256 || table->ChannelCount() != 3) __builtin_trap();
    std::vector<float> entries(256 * 3, -1.0f);
    if (table->GetEntries(0, 300, entries.data()) != n) __builtin_trap();
    for (int32_t i = 0; i < n * 3; ++i)
        if (!(entries[size_t(i)] >= 0.0f && entries[size_t(i)] <= 1.0f)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > (1u << 20)) return 0;
    TStream* stream = new TPtrStream(static_cast<const void*>(data + 1), static_cast<int32_t>(size - 1));
    stream->SetSex((data[0] & 1) != 0);
    Sorvex::ICLUT* table = nullptr;
    size_t rest = 1;
    try {
        auto* read = new Sorvex::XQDClut(stream);
        table = read;
        CheckTable(read);
        rest = 1 + size_t(std::clamp<int32_t>(stream->GetPos(), 0, int32_t(size - 1)));
    } catch (CException* e) {
        e->Release();
        // Without a readable table the chain goes on from the second byte with a fixed one.
        if (!table) table = new Sorvex::XBlackWhiteCLUT(0, 1, 1, 0.5f);
    }
    stream->Release();

    const size_t specBytes = std::min<size_t>(size - rest, 13);
    const uint8_t* spec = data + rest;
    const size_t sourceAt = rest + specBytes;
    const size_t sourceSize = std::min(size - sourceAt, kMostSource);
    const std::vector<uint8_t> pixels(data + sourceAt, data + sourceAt + sourceSize);
    TStream* chain = new TPtrStream(static_cast<const void*>(pixels.data()), int32_t(pixels.size()));
    try {
        const int32_t links = specBytes > 0 ? 1 + (spec[0] & 3) : 1;
        for (int32_t i = 0; i < links; ++i) {
            const size_t at = 1 + size_t(i) * 3;
            const uint8_t c = at < specBytes ? spec[at] : uint8_t(i);
            const uint8_t p = at + 1 < specBytes ? spec[at + 1] : 0;
            const uint8_t q = at + 2 < specBytes ? spec[at + 2] : 0;
            TStream* next = MakeConverter(chain, c, p, q, table);
            chain->Release();
            chain = next;
        }
        const std::vector<uint8_t> whole = ReadThrough(chain, 65536);
        const int32_t pieces = 1 + (specBytes > 0 ? (spec[0] >> 2) % 9 : 0);
        std::vector<uint8_t> again = ReadThrough(chain, pieces);
        // Both passes stop near the output bound; up to there they agree.
        const size_t common = std::min(whole.size(), again.size());
        if (!std::equal(whole.begin(), whole.begin() + std::ptrdiff_t(common), again.begin()))
            __builtin_trap();
        if (whole.size() < size_t(kMostOutput) && again.size() != whole.size()) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    chain->Release();
    table->Release();
    return 0;
}
