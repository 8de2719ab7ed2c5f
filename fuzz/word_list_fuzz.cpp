// Bytes as a word list that a personal dictionary imports: the first byte picks the list's kind
// (a version 3 exception list or user dictionary, lines, length-prefixed words), the rest is the
// file. Each word is turned into the engine's text as the import does; a word is never empty,
// the reading never goes past the end and moves only forwards.
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "text/linguistics/word_list_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr TWordListKind kKinds[] = {TWordListKind::kHyphenation3, TWordListKind::kDictionary3,
                                    TWordListKind::kLines, TWordListKind::kCounted};
constexpr int16_t kEngineEncoding = 0x300;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const TWordListKind kind = kKinds[data[0] % 4];
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    size_t last = 0;
    try {
        ReadWordList(kind, bytes, length,
                     [&](const std::string& word, int16_t encoding, size_t read) {
                         if (word.empty() || read < last || read > length) std::abort();
                         if (word.size() >= kWordListRecordBuffer + kWordListMostPositions)
                             std::abort();
                         last = read;
                         CStr text;
                         text.Set(word.data(), static_cast<int32_t>(word.size()), encoding);
                         char buffer[4 * 66] = {};
                         const int32_t n =
                             text.Get(buffer, static_cast<int32_t>(sizeof buffer), kEngineEncoding);
                         if (n < 0 || n >= static_cast<int32_t>(sizeof buffer)) std::abort();
                     });
    } catch (CException* e) {
        // A list that ends inside a word is refused with its status.
        if (static_cast<CErrorException*>(e)->ErrorCode() != kWordListTruncated) std::abort();
        e->Release();
    }
    return 0;
}
