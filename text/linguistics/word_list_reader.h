// The word lists of older formats that personal dictionaries import: a hyphenation-exception
// list and a user dictionary of version 3 of the product (NUL-separated records), a plain list
// with one word per line, and a list of length-prefixed words. The reader turns the file's bytes
// into words with "=" at their break points; it reads every byte at most once and never beyond
// the end, whatever the bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class TWordListKind {
    kNone,
    kHyphenation3, // "hyp3": NUL-separated; 0x01 starts the word's list of break positions
    kDictionary3,  // "dic3": NUL-separated; 0x1F marks a break point
    kLines,        // "dic": one word per line (CR, or CR LF); 0x1F marks a break point
    kCounted,      // "CUdt": a length byte and the word; length 0 ends the list
};

// Encodings of the words: the older lists are Mac Roman, a line list from its first CR LF on
// Windows Latin-1.
constexpr int16_t kWordListMacEncoding = 0x100;
constexpr int16_t kWordListWinEncoding = 0x200;
// The longest record of the NUL and line separated lists: a record that fills the buffer keeps
// one byte less.
constexpr size_t kWordListRecordBuffer = 255;
// The most break positions an exception record lists.
constexpr size_t kWordListMostPositions = 64;

// A list of length-prefixed words whose last word runs past the end of the file.
constexpr int32_t kWordListTruncated = static_cast<int32_t>(0x800CC038);

// The kind of a word list by the file name's extension.
TWordListKind WordListKindOf(const std::string& path);

// Called with each word (in its encoding) and the number of bytes read so far; an exception
// thrown from it ends the reading.
using TWordListSink = std::function<void(const std::string& word, int16_t encoding, size_t read)>;

// Reads every word of the list; a truncated list of length-prefixed words throws
// kWordListTruncated after the words before the damage.
void ReadWordList(TWordListKind kind, const uint8_t* bytes, size_t length,
                  const TWordListSink& sink);
