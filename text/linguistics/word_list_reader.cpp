/*
 * Turns the bytes of an imported word list into single words and hands each to a sink, with break
 * points written as "=". WordListKindOf picks the format from the file name, and ReadWordList
 * takes that kind to choose between length-prefixed words and records cut at a separator. Both
 * paths walk the bytes once, front to back, and tell the sink how far they have read.
 */
#include "text/linguistics/word_list_reader.h"

#include "core/kernel/exception.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint8_t kSeparatorNul = 0;
constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kBreakMark = 0x1F;
constexpr uint8_t kPositionsStart = 0x01;
constexpr char kHyphen = '=';

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void MarkBreaks(std::string* word) {
    std::replace(word->begin(), word->end(), static_cast<char>(kBreakMark), kHyphen);
}

// An exception record: the word up to the byte 0x01, then its break positions (counted from 1),
// each an "=" before that letter. A break before the first letter or behind the last is none.
std::string ExceptionWord(const std::string& record) {
    const size_t start = record.find(static_cast<char>(kPositionsStart));
    if (start == std::string::npos) return record;
    std::string word = record.substr(0, start);
    const size_t count = std::min(record.size() - start - 1, kWordListMostPositions);
    long inserted = 0;
    for (size_t j = 0; j < count; ++j) {
        // Read as a signed byte, so a value from 0x80 up turns negative and is skipped below. With
        // positions 2 and 3, "abcd" becomes "a=bcd" and then, shifted by one, "a=b=cd".
        const long p = static_cast<int8_t>(record[start + 1 + j]);
        // The marks put in before shift the later positions by one each.
        const long at = p - 1 + inserted;
        if (at < 1 + inserted || at >= static_cast<long>(word.size())) continue;
        word.insert(static_cast<size_t>(at), 1, kHyphen);
        ++inserted;
    }
    return word;
}

} // namespace

TWordListKind WordListKindOf(const std::string& path) {
    // A dot before the last slash belongs to a folder name: "lists.dic/words" has no extension.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return TWordListKind::kNone;
    const std::string extension = Lower(path.substr(dot + 1));
    if (extension == "hyp3") return TWordListKind::kHyphenation3;
    if (extension == "dic3") return TWordListKind::kDictionary3;
    if (extension == "dic") return TWordListKind::kLines;
    if (extension == "cudt") return TWordListKind::kCounted;
    return TWordListKind::kNone;
}

void ReadWordList(TWordListKind kind, const uint8_t* bytes, size_t length,
                  const TWordListSink& sink) {
    if (kind == TWordListKind::kNone || !bytes) return;
    int16_t encoding = kWordListMacEncoding;
    if (kind == TWordListKind::kCounted) {
        size_t at = 0;
        while (at < length) {
            const size_t count = bytes[at++];
            if (count == 0) return;
            // at is never above length here, so the subtraction cannot wrap; the words before this
            // one have already reached the sink.
            if (count > length - at) ThrowError(kWordListTruncated);
            std::string word(reinterpret_cast<const char*>(bytes + at), count);
            at += count;
            MarkBreaks(&word);
            sink(word, encoding, at);
        }
        return;
    }
    const uint8_t separator = kind == TWordListKind::kLines ? kCR : kSeparatorNul;
    std::string record;
    size_t at = 0;
    while (at < length) {
        record.clear();
        while (at < length) {
            const uint8_t c = bytes[at++];
            if (c == separator) {
                if (kind == TWordListKind::kLines && at < length && bytes[at] == kLF) {
                    ++at;
                    // The switch comes before the sink is called, so the line ended by this first
                    // CR LF already counts as Windows text, and so do all later ones.
                    encoding = kWordListWinEncoding;
                }
                break;
            }
            // A line ended by LF alone, as lists written on this system are.
            if (kind == TWordListKind::kLines && c == kLF) {
                break;
            }
            record.push_back(static_cast<char>(c));
            // The byte that fills the buffer is used up, and the rest of a longer line goes on as
            // a new record.
            if (record.size() == kWordListRecordBuffer) {
                // A full buffer ends the record without its last byte.
                record.pop_back();
                break;
            }
        }
        std::string word = kind == TWordListKind::kHyphenation3 ? ExceptionWord(record) : record;
        if (kind != TWordListKind::kHyphenation3) MarkBreaks(&word);
        // Blank lines and doubled separators give no word.
        if (word.empty()) continue;
        sink(word, encoding, at);
    }
}
