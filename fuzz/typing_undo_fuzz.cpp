// Feeds raw bytes as a user's editing to a text with typing undo: each byte pair is one step
// (typing at the caret or elsewhere, backspacing, deleting, a drag to the end, a click), and
// after every step the undo history must go back and forth: undo then redo gives the text
// again, and undo after that the same text as the first undo.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "word/testing/typing_place.h"

namespace {

void TypingFuzzRoundTrip(word_testing::TTypingPlace& typing) {
    if (!typing.undo->CanUndo()) return;
    const std::u16string now = typing.Chars();
    typing.undo->Undo();
    const std::u16string undone = typing.Chars();
    typing.undo->Redo();
    if (typing.Chars() != now) __builtin_trap();
    typing.undo->Undo();
    if (typing.Chars() != undone) __builtin_trap();
    typing.undo->Redo();
    if (typing.Chars() != now) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 2 * 256) return 0;
    CMainThread* main = word_testing::TypingProgramMainThread();
    try {
        word_testing::TTypingPlace typing(main);
        typing.place.Insert(0, u"The quick brown fox.");
        int32_t caret = 4;
        for (size_t i = 0; i + 1 < size; i += 2) {
            const auto length = static_cast<int32_t>(typing.Chars().size());
            const uint8_t op = data[i] & 0x7;
            const int32_t arg = data[i + 1];
            const int32_t at = length > 0 ? arg % (length + 1) : 0;
            caret = std::min(caret, length);
            switch (op) {
            case 0:
            case 1: {
                const int32_t where = op == 0 ? caret : at;
                typing.Key(where, where, std::u16string(1, static_cast<char16_t>(u'a' + arg % 26)));
                caret = where + 1;
                break;
            }
            case 2: {
                const int32_t n = std::min(1 + arg % 3, caret);
                if (n > 0) typing.Key(caret - n, caret, u"");
                caret -= n;
                break;
            }
            case 3: {
                const int32_t n = std::min(1 + arg % 4, length - at);
                if (n > 0) typing.Key(at, at + n, u"");
                caret = at;
                break;
            }
            case 4: {
                const int32_t n = 1 + arg % 2;
                if (length > n) typing.DragToEnd(arg % (length - n), n);
                break;
            }
            case 5:
                typing.Click();
                caret = at;
                break;
            default: {
                // Typing over a selected range.
                const int32_t n = std::min(1 + arg % 5, length - at);
                typing.Key(at, at + std::max(n, 0), u"XY");
                caret = at + 2;
                break;
            }
            }
            TypingFuzzRoundTrip(typing);
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
