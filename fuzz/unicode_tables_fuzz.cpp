// Feeds raw bytes to the readers of the program's character tables, as a damaged resource file
// would hand them over: the first byte picks the reader, the rest is the table. Each table that
// reads is then used: lookups, breaks, mapping, composition, comparison and translation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "text/unicode/break_finder.h"
#include "text/encodings/script_translator.h"
#include "text/encodings/sorting_table.h"
#include "text/unicode/unicode_composer.h"
#include "text/unicode/unicode_table.h"

namespace {

// Characters over the pages the readers treat differently.
const char16_t kSample[] = {0x0000, 0x0041, 0x00E9, 0x0100, 0x0301, 0x0410, 0x1100, 0x1161,
                            0x11A8, 0x3001, 0x3042, 0x4E00, 0xAC00, 0xD800, 0xFF0C, 0xFFFF};
constexpr int32_t kSampleCount = static_cast<int32_t>(sizeof kSample / sizeof kSample[0]);

// The values are discarded, since the input decides them and none can be expected; the lookups
// themselves are the test.
void Use(const TUnicodeTable& t) {
    for (char16_t c : kSample)
        (void)t.Value(c);
}

void Run(uint8_t which, const uint8_t* data, int32_t size) {
    TPtrStream stream(data, size);
    // The byte wraps onto seven readers: 7 gives 0 again, and 13 gives 6, which lands in default,
    // the script translator.
    switch (which % 7) {
    case 0: {
        TUnicodeTable t;
        ReadByteTable(&stream, &t, nullptr);
        Use(t);
        break;
    }
    case 1: {
        TUniBreakFinder f;
        f.Read(&stream, nullptr);
        // out counts from at, so with at 14 it may be 0 to 2, and 3 traps. A result of 0 still
        // advances by one, or the loop would not end.
        for (int32_t at = 0; at < kSampleCount;) {
            int32_t out = 0;
            f.FindBreak(kSample + at, kSampleCount - at, &out);
            if (out < 0 || out > kSampleCount - at) __builtin_trap();
            at += out > 0 ? out : 1;
        }
        // The characters the finder reads as one piece wherever they stand, in runs of every
        // length: each run is one piece.
        std::vector<char16_t> plain;
        for (int32_t i = 0; i < 200; ++i) {
            // As 7 and 16 share no factor, each full block of 16 steps visits every sample once,
            // and i / kSampleCount shifts the next block by one: i of 0, 1, 2 picks 0, 7, 14, and
            // i of 16 picks 1.
            const char16_t c = kSample[(i * 7 + i / kSampleCount) % kSampleCount];
            if (f.PlainRun(&c, 1) == 1) plain.push_back(c);
        }
        for (int32_t n = 1; n <= static_cast<int32_t>(plain.size()); ++n) {
            int32_t out = 0;
            f.FindBreak(plain.data(), n, &out);
            if (f.PlainRun(plain.data(), n) != n || out != n) __builtin_trap();
        }
        break;
    }
    case 2: {
        TDeltaMapper m;
        m.Read(&stream);
        for (char16_t c : kSample)
            (void)m.Map(c);
        break;
    }
    case 3: {
        TUnicodeAliases a;
        a.Read(&stream);
        TUnicodeTable t;
        t.Initialize(1, 0);
        // U+4E00 is also in kSample, so Use looks this entry up after the aliases have been
        // applied.
        t.SetValue(0x4E00, 3);
        a.ApplyTo(&t);
        t.Finish();
        Use(t);
        break;
    }
    case 4: {
        TUnicodeComposer c;
        c.Read(data, size);
        // Compose takes a writable buffer, so it gets a copy of the constant sample. The second
        // call is given just the n units the first one reported.
        std::vector<char16_t> text(kSample, kSample + kSampleCount);
        int32_t remaining = 0;
        const int32_t n = c.Compose(text.data(), kSampleCount, &remaining);
        if (n < 0 || n > kSampleCount) __builtin_trap();
        c.Compose(text.data(), n, nullptr);
        break;
    }
    case 5: {
        TSortingTable t;
        t.Read(&stream);
        // All sixteen units against the last fifteen: texts that differ must not compare equal,
        // whatever the table holds.
        if (t.Compare(kSample, kSampleCount, kSample + 1, kSampleCount - 1) == 0) __builtin_trap();
        break;
    }
    default: {
        TempRef<TScriptTranslator> t(TScriptTranslator::FromStream(&stream, 0x302, nullptr));
        // The extra unit keeps the vector from being empty when size is 0; the limit passed on and
        // checked is still size.
        std::vector<char16_t> units(static_cast<size_t>(size) + 1);
        int32_t used = 0;
        const int32_t n = t->TranslateToUnicode(0, data, units.data(), size, &used);
        if (n < 0 || n > size || used > size) __builtin_trap();
        std::vector<uint8_t> bytes(static_cast<size_t>(t->MaxDestBytesForString(kSampleCount)));
        int32_t missing = 0;
        const int32_t written =
            t->TranslateFromUnicode(kSample, bytes.data(), kSampleCount, &missing);
        // The translator's own bound for sixteen units sized the buffer, so a larger count means
        // that bound was wrong.
        if (written > static_cast<int32_t>(bytes.size())) __builtin_trap();
        t->TranslateToUnicode(0x4000, data, units.data(), size, &used);
        t->CountToUnicode(size, 0, data, size, &used);
        t->SniffScore(data, nullptr, size);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    try {
        Run(data[0], data + 1, static_cast<int32_t>(size - 1));
    } catch (CException* e) {
        // Exceptions are thrown by pointer and released here, so a table refused by its reader
        // ends the run normally, while __builtin_trap is no exception and still stops the process.
        e->Release();
    }
    return 0;
}
