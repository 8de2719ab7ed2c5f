// Bytes as a formatted disk page of a Word 6/95 document. The first byte chooses the page kind
// (even: character, odd: paragraph); the rest is read as a page through the stream (a short one
// is refused), and every run index the page can name, and some it cannot, is asked for its
// grpprl, which is copied out and decoded. Every answer must lie inside the page.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/wordio95/word6_fkp.h"
#include "extensions/wordio95/word6_sprms.h"
#include "fuzz/fuzz_kernel.h"

namespace {

using namespace Word6;

// The largest grpprl a page can hold: everything before the run count but its first word.
constexpr int kMostGrpprl = kFkpRunCountAt - 1;

template <class Page, class Decoder>
void Runs(const Page& page) {
    for (int run = -2; run <= 130; ++run) {
        const int16_t length = page.GrpprlLength(run);
        if (length < -2 || length > kMostGrpprl) __builtin_trap();
        uint8_t grpprl[kFkpBytes];
        const int16_t copied = page.CopyGrpprl(run, int16_t(kFkpBytes), grpprl);
        if (copied < 0 || copied > (length > 0 ? length : 0)) __builtin_trap();
        Decoder decoder;
        decoder.ApplyGrpprl(uint16_t(copied), grpprl);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 2 * kFkpBytes) return 0;
    const bool paragraphs = data[0] & 1;
    uint8_t bytes[kFkpBytes] = {};
    bool read = false;
    Guarded([&] {
        TempRef<TStream> in(new TPtrStream(data + 1, int32_t(size - 1)));
        ReadFkpPage(*in.Get(), bytes);
        read = true;
    });
    if (read != (size - 1 >= kFkpBytes)) __builtin_trap();
    if (!read) return 0;
    if (paragraphs) {
        Word6PapxPage page;
        std::memcpy(page.bytes, bytes, kFkpBytes);
        Runs<Word6PapxPage, CWordParagraphStyle>(page);
        for (int run = 0; run < page.RunCount(); ++run)
            if (page.GrpprlLength(run) < 0 && page.Istd(run) != 0) __builtin_trap();
    } else {
        Word6ChpxPage page;
        std::memcpy(page.bytes, bytes, kFkpBytes);
        Runs<Word6ChpxPage, CWordCharacterStyle>(page);
    }
    return 0;
}
