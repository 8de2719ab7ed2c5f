// The reader of the word lists that personal dictionaries import: records, separators, break
// marks and positions, encodings, and lists that are damaged or end early.
#include "text/linguistics/word_list_reader.h"

#include "core/kernel/exception.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace word_list_reader_test {
namespace {

using le_test::TWordList;

// Words and encodings grow in step, one entry of each for a delivered word. The error stays 0 when
// nothing is thrown, and words delivered before a failure are kept, so a test can check both the
// words and the error.
struct TRead {
    std::vector<std::string> words;
    std::vector<int16_t> encodings;
    size_t lastRead = 0;
    int32_t error = 0;
};

// Runs the reader over the whole buffer and turns a thrown error into a plain code. The cast
// relies on the reader throwing a CErrorException.
TRead Read(TWordListKind kind, const std::vector<uint8_t>& bytes) {
    TRead out;
    try {
        ReadWordList(kind, bytes.data(), bytes.size(),
                     [&](const std::string& word, int16_t encoding, size_t read) {
                         out.words.push_back(word);
                         out.encodings.push_back(encoding);
                         // The progress value may repeat but must not go back, nor pass the size
                         // of the list.
                         EXPECT_GE(read, out.lastRead);
                         EXPECT_LE(read, bytes.size());
                         out.lastRead = read;
                     });
    } catch (CException* e) {
        out.error = static_cast<CErrorException*>(e)->ErrorCode();
        // The exception is caught by pointer, so this handler gives it back, and does so after its
        // code has been copied.
        e->Release();
    }
    return out;
}

using Words = std::vector<std::string>;

// A '=' in a word marks a break. In "a CR b CR LF c CR" the word b already counts as Windows text
// because its own end is the first CR LF, and c stays so although it ends in CR alone. An
// exception position p puts the mark before the p-th letter, counted from 1: 3 and 5 turn
// "abcdefg" into "ab=cd=efg". In the four-letter "word", 1 and 5 are the edges and -3 and 9 lie
// outside, so 2 alone is left.
TEST(WordListReader, RecordsOfEachKind) {
    constexpr int16_t kMac = kWordListMacEncoding;
    constexpr int16_t kWin = kWordListWinEncoding;
    const struct {
        const char* what;
        TWordListKind kind;
        std::vector<uint8_t> bytes;
        Words words;
        std::vector<int16_t> encodings;
    } cases[] = {
        {"lines ended by CR LF are Windows text",
         TWordListKind::kLines,
         TWordList::Lines({"alpha", "be=ta"}, "\r\n"),
         {"alpha", "be=ta"},
         {kWin, kWin}},
        {"lines ended by CR alone are Mac text",
         TWordListKind::kLines,
         TWordList::Lines({"alpha", "beta"}, "\r"),
         {"alpha", "beta"},
         {kMac, kMac}},
        {"the first CR LF switches the rest",
         TWordListKind::kLines,
         {'a', '\r', 'b', '\r', '\n', 'c', '\r'},
         {"a", "b", "c"},
         {kMac, kWin, kWin}},
        {"lines ended by LF alone",
         TWordListKind::kLines,
         TWordList::Lines({"one", "two"}, "\n"),
         {"one", "two"},
         {kMac, kMac}},
        {"the last line without its end",
         TWordListKind::kLines,
         TWordList::Lines({"first", "last"}, "\r\n", false),
         {"first", "last"},
         {kWin, kWin}},
        {"empty lines add nothing",
         TWordListKind::kLines,
         TWordList::Lines({"a", "", "b", ""}, "\r\n"),
         {"a", "b"},
         {kWin, kWin}},
        {"version 3 user dictionary",
         TWordListKind::kDictionary3,
         TWordList::Dictionary3({"zeb=ra", "", "ox"}),
         {"zeb=ra", "ox"},
         {kMac, kMac}},
        {"counted words stop at length 0",
         TWordListKind::kCounted,
         [] {
             std::vector<uint8_t> b = TWordList::Counted({"gnu", "y=ak"}, true);
             // A well-formed record behind the zero length: if the reader went on past the end
             // mark, "cow" would appear among the words.
             b.insert(b.end(), {3, 'c', 'o', 'w'});
             return b;
         }(),
         {"gnu", "y=ak"},
         {kMac, kMac}},
        {"counted words to the end of the file",
         TWordListKind::kCounted,
         TWordList::Counted({"gnu"}, false),
         {"gnu"},
         {kMac}},
        {"exception positions 3 and 5 of a seven-letter word",
         TWordListKind::kHyphenation3,
         TWordList::Hyphenation3({{"abcdefg", {3, 5}}, {"plain", {}}}),
         {"ab=cd=efg", "plain"},
         {kMac, kMac}},
        {"positions at the word's edges and outside it are left out",
         TWordListKind::kHyphenation3,
         TWordList::Hyphenation3({{"word", {-3, 1, 9, 2, 5}}}),
         {"w=ord"},
         {kMac}},
        {"an exception record of positions only adds nothing",
         TWordListKind::kHyphenation3,
         TWordList::Hyphenation3({{"", {1, 2}}}),
         {},
         {}},
    };
    for (const auto& c : cases) {
        const TRead read = Read(c.kind, c.bytes);
        EXPECT_EQ(read.error, 0) << c.what;
        EXPECT_EQ(read.words, c.words) << c.what;
        EXPECT_EQ(read.encodings, c.encodings) << c.what;
    }
}

// The buffer's last byte is not available to the word. Of the kWordListRecordBuffer x's the first
// word keeps one less, the last x goes into neither word, and the second record begins at the y.
TEST(WordListReader, AFullRecordKeepsOneByteLessAndTheNextStartsANewOne) {
    std::vector<uint8_t> bytes(kWordListRecordBuffer, 'x');
    bytes.push_back('y');
    bytes.push_back(0);
    const TRead read = Read(TWordListKind::kDictionary3, bytes);
    ASSERT_EQ(read.words.size(), 2u);
    EXPECT_EQ(read.words[0], std::string(kWordListRecordBuffer - 1, 'x'));
    EXPECT_EQ(read.words[1], "y");
}

TEST(WordListReader, ATruncatedCountedListFailsAfterTheWordsBeforeIt) {
    std::vector<uint8_t> bytes = TWordList::Counted({"gnu"}, false);
    // The count promises nine characters and two follow. The word "gnu" has been delivered by
    // then, so a caller gets words first and the error afterwards.
    bytes.insert(bytes.end(), {9, 'c', 'o'});
    const TRead read = Read(TWordListKind::kCounted, bytes);
    EXPECT_EQ(read.words, Words{"gnu"});
    EXPECT_EQ(read.error, kWordListTruncated);
}

// The extension is matched without regard to case and is taken from the file name alone: the
// ".dic" of a folder in "/dir.dic/file" does not count.
TEST(WordListReader, KindsByExtension) {
    EXPECT_EQ(WordListKindOf("/a/b.hyp3"), TWordListKind::kHyphenation3);
    EXPECT_EQ(WordListKindOf("b.DIC3"), TWordListKind::kDictionary3);
    EXPECT_EQ(WordListKindOf("/x/words.dic"), TWordListKind::kLines);
    EXPECT_EQ(WordListKindOf("list.CUdt"), TWordListKind::kCounted);
    EXPECT_EQ(WordListKindOf("mine.vpd"), TWordListKind::kNone);
    EXPECT_EQ(WordListKindOf("/dir.dic/file"), TWordListKind::kNone);
}

} // namespace
} // namespace word_list_reader_test
