// Feeds raw bytes to the script manager's handle and stream translations, as text files reach
// them through the encodings' translators: the first byte picks the encoding, the second the
// size of the pieces, the rest is the text. Translated piece by piece from a handle the text
// must give what it gives at once; character by character it must give no more characters; its
// faked double-byte form must come back to the bytes consumed.
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "text/encodings/script_manager.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kEncodings[] = {0x200, 0x2CC, 0x400, 0x752, 0xA280, 0x100, 5, 0x8000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    const uint16_t encoding = kEncodings[data[0] & 7];
    const int32_t piece = 1 + data[1] % 64;
    std::vector<uint8_t> text(data + 2, data + size);
    const auto count = static_cast<int32_t>(text.size());
    const CScriptManager& scripts = *CScriptManager::BuiltIn();
    // The manager keeps its translators for the program's life: they go at the end of the run.
    static const bool sFreeAtExit = (std::atexit([] { CScriptManager::FreeTables(); }), true);
    (void)sFreeAtExit;
    try {
        std::vector<char16_t> whole(text.size() + 1);
        int32_t wholeConsumed = 0;
        const int32_t n =
            scripts.TranslateToUnicode(encoding, text.data(), whole.data(), count, &wholeConsumed);
        if (n < 0 || n > count || wholeConsumed < 0 || wholeConsumed > count) __builtin_trap();

        // Piece by piece from a handle: a piece that consumes nothing (a character cut at its
        // end) is taken again with more bytes.
        std::vector<char16_t> pieces(text.size() + 1);
        THandle source(text.data());
        int32_t made = 0;
        for (int32_t span = piece; source.offset < count;) {
            const int32_t take = std::min(span, count - source.offset);
            int32_t consumed = 0;
            const int32_t before = source.offset;
            made += scripts.TranslateToUnicode(encoding, &source, nullptr, THandle(&pieces[made]),
                                               take, &consumed);
            if (consumed < 0 || consumed > take || source.offset != before + consumed)
                __builtin_trap();
            if (consumed > 0) {
                span = piece;
                continue;
            }
            if (take == count - before) break; // a character cut by the end of the text
            span += piece;
        }
        if (made != n || std::memcmp(pieces.data(), whole.data(), size_t(n) * 2) != 0)
            __builtin_trap();

        // Character by character from a stream.
        TempRef<TPtrStream> stream(new TPtrStream(text.data(), count));
        int32_t remaining = count, characters = 0;
        while (remaining > 0 && characters <= count) {
            const int32_t left = remaining;
            scripts.ReadUnicode(encoding, nullptr, stream.Get(), &remaining);
            if (remaining >= left) break;
            ++characters;
        }
        if (characters > count) __builtin_trap();

        int32_t used = 0;
        THandle counted(text.data());
        const int32_t chars = scripts.CountCharacters(encoding, &counted, nullptr, count, &used);
        if (chars < 0 || used < 0 || used > count) __builtin_trap();
        if (scripts.VisibleLength(encoding, text.data(), count) > count) __builtin_trap();

        // Back through a stream of the units, and the fitting that goes with it.
        std::vector<uint8_t> bytes(size_t(scripts.MaxDestBytesForString(encoding, n)) + 8);
        TempRef<TPtrStream> units(new TPtrStream(whole.data(), n * 2));
        int32_t lost = 0;
        const int32_t written = scripts.TranslateFromUnicode(encoding, nullptr, units.Get(),
                                                             THandle(bytes.data()), n, &lost);
        if (written < 0 || written > int32_t(bytes.size()) || lost < 0 || lost > n)
            __builtin_trap();
        THandle unitsAt(whole.data());
        const int32_t fit = scripts.FitFromUnicode(encoding, &unitsAt, nullptr, n, piece);
        if (fit < 0 || fit > n) __builtin_trap();

        // The faked double-byte form and back.
        if (encoding != 0x8000 && encoding != 5) {
            std::vector<uint8_t> cells(text.size() * 2 + 2);
            THandle from(text.data());
            int32_t consumed = 0;
            const int32_t pairs = scripts.TranslateToFakedDouble(
                encoding, &from, nullptr, THandle(cells.data()), count, &consumed);
            if (pairs < 0 || pairs > count || consumed > count) __builtin_trap();
            TempRef<TTempStream> real(new TTempStream());
            if (CScriptManager::TranslateFromFakedDouble(cells.data(), pairs, real.Get()) !=
                consumed)
                __builtin_trap();
            std::vector<uint8_t> back(size_t(consumed) + 1);
            real->SetPos(0);
            if (consumed > 0) real->Read(consumed, back.data());
            if (std::memcmp(back.data(), text.data(), size_t(consumed)) != 0) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
