// The script manager's handle and stream forms, Mac scripts, encodings named by values, and the
// character services over handles.
#include "text/encodings/script_manager.h"

#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/strings/character.h"
#include "core/strings/str.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/value_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/hooks/ask_user_service.h"
#include "text/encodings/script_manager_startup.h"
#include "text/tests/no_unicode_service.h"
#include "text/tests/program_tables_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

CScriptManager& Scripts() {
    return *CScriptManager::BuiltIn();
}

constexpr uint16_t kJapaneseEncoding = 0xA280;

// 'a', HIRAGANA LETTER A (82 A0), 'b', then a lone lead byte.
const std::vector<uint8_t> kJapanese = {'a', 0x82, 0xA0, 'b', 0x82};

// Rewinds first, so the result is the whole stream wherever writing stopped, and leaves the
// position at the end. An empty stream skips the read, because data() of an empty vector may be
// null.
std::vector<uint8_t> StreamBytes(TStream* s) {
    s->SetPos(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(s->EoF()));
    if (!bytes.empty()) s->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

class ScriptManagerForms : public ProgramTablesTest {};

} // namespace

// Handle and stream give what the pointer form gives; the source moves on by what was consumed,
// so a lead byte at the end stays for the next call.
TEST_F(ScriptManagerForms, ToUnicodeFromAHandleOrAStreamAsFromMemory) {
    // Five source bytes can give at most five units here, so the arrays of eight have room to
    // spare. The count includes the lone lead byte, which is why four bytes are consumed and not
    // five.
    const auto count = static_cast<int32_t>(kJapanese.size());
    char16_t expected[8] = {};
    int32_t expectedConsumed = 0;
    const int32_t n = Scripts().TranslateToUnicode(kJapaneseEncoding, kJapanese.data(), expected,
                                                   count, &expectedConsumed);
    // These are assertions because n and the consumed count are the yardstick for the handle and
    // stream calls below.
    ASSERT_EQ(std::u16string(expected, static_cast<size_t>(n)), u"a\u3042b");
    ASSERT_EQ(expectedConsumed, 4);

    // A handle takes a pointer to writable memory, so the constant bytes are copied first.
    std::vector<uint8_t> bytes = kJapanese;
    THandle source(bytes.data());
    char16_t units[8] = {};
    THandle target(units);
    // Starting at -1 shows up a call that returns without writing the count; 0 could pass for a
    // real answer.
    int32_t consumed = -1;
    // The source handle goes in by address and is moved on by the call. The target goes in by
    // value, so its own offset stays and units can be read from the start.
    EXPECT_EQ(
        Scripts().TranslateToUnicode(kJapaneseEncoding, &source, nullptr, target, count, &consumed),
        n);
    EXPECT_EQ(std::u16string(units, 3), u"a\u3042b");
    EXPECT_EQ(consumed, 4);
    EXPECT_EQ(source.offset, 4);

    TPtrStream stream(kJapanese.data(), count);
    char16_t fromStream[8] = {};
    EXPECT_EQ(Scripts().TranslateToUnicode(kJapaneseEncoding, nullptr, &stream, THandle(fromStream),
                                           count, &consumed),
              n);
    EXPECT_EQ(std::u16string(fromStream, 3), u"a\u3042b");
    EXPECT_EQ(stream.GetPos(), 4) << "the lead byte is left in the stream";

    // At most dstCount units, from memory or from the stream.
    const void* at = kJapanese.data();
    char16_t two[2] = {};
    // The four bytes hold three characters, 'a', 82 A0 and 'b', but there is room for two units,
    // so 'b' is dropped.
    EXPECT_EQ(Scripts().TranslateToUnicode(kJapaneseEncoding, &at, nullptr, 4, two, 2), 2);
    EXPECT_EQ(std::u16string(two, 2), u"a\u3042");
    TPtrStream again(kJapanese.data(), count);
    // The address passed is not null but the pointer behind it is, and that is what sends the call
    // to the stream.
    const void* none = nullptr;
    EXPECT_EQ(Scripts().TranslateToUnicode(kJapaneseEncoding, &none, &again, 4, two, 2), 2);
    EXPECT_EQ(std::u16string(two, 2), u"a\u3042");

    // UTF-16 is copied: whole units only, never more than the room.
    const char16_t wide[] = u"xyz";
    const void* wideAt = wide;
    char16_t copy[3] = {};
    // Five bytes hold two whole units and one odd byte, so the result is 2 although there is room
    // for three.
    EXPECT_EQ(Scripts().TranslateToUnicode(kEncodingUnicode, &wideAt, nullptr, 5, copy, 3), 2);
    // Six bytes hold three units, but the room of two decides. Reading "xy" again also shows that
    // the call before left wideAt where it was; a pointer moved on by four bytes would start at
    // 'z'.
    EXPECT_EQ(Scripts().TranslateToUnicode(kEncodingUnicode, &wideAt, nullptr, 6, copy, 2), 2);
    EXPECT_EQ(std::u16string(copy, 2), u"xy");
    THandle wideSource(const_cast<char16_t*>(wide));
    EXPECT_EQ(Scripts().TranslateToUnicode(kEncodingUnicode, &wideSource, nullptr, THandle(copy), 5,
                                           &consumed),
              2);
    EXPECT_EQ(consumed, 4);
    EXPECT_EQ(wideSource.offset, 4);
    // Zero bytes must set the consumed count to 0, not leave the 4 of the call before.
    EXPECT_EQ(
        Scripts().TranslateToUnicode(kJapaneseEncoding, &source, nullptr, target, 0, &consumed), 0);
    EXPECT_EQ(consumed, 0);
}

TEST_F(ScriptManagerForms, WithoutTheUnicodeServiceTheHandleFormUsesTheBuiltInTables) {
    TNoUnicodeService none;
    // BD and DB lie above ASCII, so they need a real table: BD becomes U+2126 OHM SIGN, not the
    // Greek capital omega U+03A9, and DB becomes the euro sign.
    std::vector<uint8_t> mac = {0xBD, 0xDB, 'A'};
    THandle source(mac.data());
    char16_t units[3] = {};
    int32_t consumed = 0;
    EXPECT_EQ(Scripts().TranslateToUnicode(kEncodingMacRoman, &source, nullptr, THandle(units), 3,
                                           &consumed),
              3);
    EXPECT_EQ(std::u16string(units, 3), (std::u16string{0x2126, 0x20AC, u'A'}));
    EXPECT_EQ(source.offset, 3);
    // Without the service this encoding has no table to fall back on, so the call raises an error
    // status instead of returning 0. The source already stands after its last byte, so the failure
    // must come before any read.
    EXPECT_ERROR_STATUS(
        Scripts().TranslateToUnicode(0x2CC, &source, nullptr, THandle(units), 3, &consumed),
        0x8003B018);
}

TEST_F(ScriptManagerForms, FromUnicodeFromAHandleOrAStream) {
    std::u16string text = u"a\u3042b";
    THandle source(text.data());
    uint8_t bytes[16] = {};
    // Each map has one entry more than it has positions, for the end: three units need four
    // entries, four bytes need five.
    int16_t toBytes[4] = {}, toUnits[5] = {};
    int32_t lost = -1;
    ASSERT_EQ(Scripts().TranslateFromUnicode(kJapaneseEncoding, source, bytes, 3, toBytes, toUnits,
                                             &lost),
              4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{'a', 0x82, 0xA0, 'b'}));
    // Entry i is the byte where unit i starts, and the last is the total: 'a' at 0, the kana at 1,
    // 'b' at 3, end at 4.
    EXPECT_EQ(std::vector<int16_t>(toBytes, toBytes + 4), (std::vector<int16_t>{0, 1, 3, 4}));
    // The way back: entry i is the unit that starts at byte i. Byte 2 is the second half of the
    // kana, so it starts no unit and gets -1.
    EXPECT_EQ(std::vector<int16_t>(toUnits, toUnits + 5), (std::vector<int16_t>{0, 1, -1, 2, 3}));
    EXPECT_EQ(lost, 0);

    // The Cyrillic letter has no code in Latin 1. It still takes one byte in the output, so two
    // bytes are written, 'a' stays at index 1, and the loss shows in the lost count alone.
    std::u16string lossy = u"\u0431a";
    TPtrStream stream(lossy.data(), 4);
    uint8_t latin[16] = {};
    EXPECT_EQ(Scripts().TranslateFromUnicode(kEncodingWinLatin1, nullptr, &stream, THandle(latin),
                                             2, &lost),
              2);
    EXPECT_EQ(latin[1], 'a');
    EXPECT_EQ(lost, 1);

    // UTF-16 is copied, with maps of two bytes a unit.
    uint8_t copy[6] = {};
    int16_t wideToUnits[7] = {};
    // The source handle went in by value above, so it still stands at the start of the text and
    // can be used again.
    ASSERT_EQ(Scripts().TranslateFromUnicode(kEncodingUnicode, source, copy, 3, toBytes,
                                             wideToUnits, &lost),
              6);
    EXPECT_EQ(std::memcmp(copy, text.data(), 6), 0);
    EXPECT_EQ(std::vector<int16_t>(toBytes, toBytes + 4), (std::vector<int16_t>{0, 2, 4, 6}));
    // Every second byte is the middle of a unit and gets -1; the seventh entry, at byte 6, is the
    // end.
    EXPECT_EQ(std::vector<int16_t>(wideToUnits, wideToUnits + 7),
              (std::vector<int16_t>{0, -1, 1, -1, 2, -1, 3}));
}

// The room the manager asks for holds what the encoding's translator writes: two bytes a
// character of a double-byte encoding, where the manager's own form writes one.
TEST_F(ScriptManagerForms, RoomForTheBytesHoldsWhatTheTranslatorWrites) {
    const std::u16string text(13, u'\u3042');
    const int32_t room = Scripts().MaxDestBytesForString(kJapaneseEncoding, 13);
    std::vector<uint8_t> bytes(static_cast<size_t>(room));
    int32_t lost = -1;
    // The buffer is exactly as large as the manager's answer, so an answer that is too small would
    // make this call write past it: 13 kana take 26 bytes.
    const int32_t written =
        Scripts().TranslateFromUnicode(kJapaneseEncoding, text.data(), bytes.data(), 13, &lost);
    EXPECT_EQ(written, 26);
    EXPECT_GE(room, written);
    EXPECT_EQ(Scripts().MaxDestBytesForString(kEncodingWinLatin1, 13), 13);
    EXPECT_EQ(Scripts().MaxDestBytesForString(kEncodingUnicode, 13), 26);
    // Three bytes a unit are enough for UTF-8: a unit of its own takes at most three, and a
    // surrogate pair takes four for its two units.
    EXPECT_EQ(Scripts().MaxDestBytesForString(kEncodingUTF8, 13), 39);
    TNoUnicodeService none;
    EXPECT_EQ(Scripts().MaxDestBytesForString(0x2CC, 13), 13) << "no translator: one a character";
}

TEST_F(ScriptManagerForms, FittingCountingAndTheFakedForm) {
    std::u16string text = u"\u3042\u3042a";
    THandle source(text.data());
    EXPECT_EQ(Scripts().FitFromUnicode(kJapaneseEncoding, &source, nullptr, 3, 6), 3)
        << "room for all";
    // The three characters take 2 + 2 + 1 bytes. Three bytes hold the first kana and half of the
    // second, and a character is never split, so one fits.
    EXPECT_EQ(Scripts().FitFromUnicode(kJapaneseEncoding, &source, nullptr, 3, 3), 1);
    EXPECT_EQ(Scripts().FitFromUnicode(kEncodingUnicode, &source, nullptr, 3, 5), 2);
    EXPECT_EQ(Scripts().FitFromUnicode(kJapaneseEncoding, &source, nullptr, 0, 3), 0);

    std::vector<uint8_t> bytes = kJapanese;
    int32_t used = -1;
    THandle at(bytes.data());
    // The first argument is the most characters to count. Two characters, 'a' and 82 A0, use three
    // of the four bytes. The handle goes in by address but is not moved on, as the calls below
    // start from the same byte.
    EXPECT_EQ(Scripts().CountCharacters(2, kJapaneseEncoding, &at, nullptr, 4, &used), 2);
    EXPECT_EQ(used, 3);
    TPtrStream stream(kJapanese.data(), 5);
    EXPECT_EQ(Scripts().CountCharacters(10, kJapaneseEncoding, nullptr, &stream, 4, &used), 3);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(stream.GetPos(), 0) << "counting leaves the stream where it was";
    // The same bytes read as UTF-16: five bytes make two units, and the odd byte is not used.
    EXPECT_EQ(Scripts().CountCharacters(10, kEncodingUnicode, &at, nullptr, 5, &used), 2);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(Scripts().CountCharacters(3, kEncodingWinLatin1, &at, nullptr, 5, &used), 3);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(Scripts().CountCharacters(kEncodingWinLatin1, &at, nullptr, 5, &used), 5);
    EXPECT_EQ(Scripts().CountCharacters(10, kJapaneseEncoding, &at, nullptr, 0, &used), 0);
    EXPECT_EQ(used, 0);

    int32_t lost = -1;
    const char16_t units[] = {u'a', 0x4E00, u'b', 0x3042};
    // The two characters that Latin 1 lacks still count one byte each, so the total is 4 with 2
    // lost. In the Japanese encoding the same units take 1 + 2 + 1 + 2 = 6 bytes and none is lost.
    EXPECT_EQ(Scripts().CountFromUnicode(kEncodingWinLatin1, units, 4, &lost), 4);
    EXPECT_EQ(lost, 2);
    EXPECT_EQ(Scripts().CountFromUnicode(kJapaneseEncoding, units, 4, &lost), 6);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(Scripts().CountFromUnicode(kEncodingUnicode, units, 4, &lost), 8);
    // This is the length of the leading run that has codes, not how many units have one: 'b' has a
    // code too, but counting stops at U+4E00 before it.
    EXPECT_EQ(Scripts().CodesAvailable(kEncodingWinLatin1, units, 4), 1);
    EXPECT_EQ(Scripts().CodesAvailable(kJapaneseEncoding, units, 4), 4);
    int32_t consumed = -1;
    EXPECT_EQ(Scripts().CountToUnicode(kJapaneseEncoding, kJapanese.data(), 4, &consumed), 3);
    EXPECT_EQ(consumed, 4);
    EXPECT_EQ(Scripts().CountToUnicode(kEncodingUnicode, kJapanese.data(), 5, &consumed), 2);
    EXPECT_EQ(consumed, 4);

    // The faked double-byte form and back.
    THandle from(bytes.data());
    // Each character takes a cell of two bytes, and a single-byte character has a zero in front of
    // it. The result counts cells, not bytes: 3 cells fill 6 bytes.
    uint8_t cells[8] = {};
    EXPECT_EQ(Scripts().TranslateToFakedDouble(kJapaneseEncoding, &from, nullptr, THandle(cells), 4,
                                               &consumed),
              3);
    EXPECT_EQ(consumed, 4);
    EXPECT_EQ(std::vector<uint8_t>(cells, cells + 6),
              (std::vector<uint8_t>{0, 'a', 0x82, 0xA0, 0, 'b'}));
    TempRef<TTempStream> out(new TTempStream());
    // On the way back the zero in front is dropped, so three cells give four bytes again. Null
    // cells give 0 and write nothing that is counted.
    EXPECT_EQ(CScriptManager::TranslateFromFakedDouble(cells, 3, out.Get()), 4);
    EXPECT_EQ(StreamBytes(out.Get()), (std::vector<uint8_t>{'a', 0x82, 0xA0, 'b'}));
    EXPECT_EQ(CScriptManager::TranslateFromFakedDouble(nullptr, 3, out.Get()), 0);

    // Each character carries its own encoding, so one array can mix them: 0x80 is the euro sign in
    // Latin 1, while 0x3042 is taken as it is.
    const TChar chars[] = {{u'A', 0}, {0x80, kEncodingWinLatin1}, {0x3042, kEncodingUnicode}};
    char16_t fromChars[3] = {};
    EXPECT_EQ(CScriptManager::TranslateToUnicode(chars, fromChars, 3), 3);
    EXPECT_EQ(std::u16string(fromChars, 3), u"A\u20AC\u3042");
}

TEST_F(ScriptManagerForms, SingleByteEncodingsAndSimplifiedTexts) {
    EXPECT_TRUE(Scripts().SingleByte(kEncodingWinLatin1));
    EXPECT_TRUE(Scripts().SingleByte(0x2CC));
    EXPECT_FALSE(Scripts().SingleByte(kJapaneseEncoding));
    EXPECT_FALSE(Scripts().SingleByte(kEncodingUnicode));
    EXPECT_FALSE(Scripts().SingleByte(kEncodingUTF8));
    char16_t text[] = u"\u00C9t\u00E9 \u0161";
    // Source and target are the same buffer, so the simplified text may not be longer than the
    // original. Accents go, and spaces and plain letters stay.
    Scripts().Simplify(text, text, 5);
    EXPECT_EQ(std::u16string(text, 5), u"Ete s");
}

TEST_F(ScriptManagerForms, ReadUnicodeFromAHandleTakesWholeCharactersOnly) {
    std::vector<uint8_t> bytes = {'A', 0x82, 0xA0, 0x82};
    THandle at(bytes.data());
    int32_t remaining = 4;
    // The remaining count goes down by what each character takes: 4 to 3 for 'A', then to 1 for
    // the two-byte kana. The last byte is an incomplete character, so 0xFFFF comes back and both
    // the count and the handle stay.
    EXPECT_EQ(Scripts().ReadUnicode(kJapaneseEncoding, &at, nullptr, &remaining), u'A');
    EXPECT_EQ(Scripts().ReadUnicode(kJapaneseEncoding, &at, nullptr, &remaining), u'\u3042');
    EXPECT_EQ(Scripts().ReadUnicode(kJapaneseEncoding, &at, nullptr, &remaining), 0xFFFF);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(at.offset, 3) << "the lead byte is put back";
    EXPECT_EQ(Scripts().ReadUnicode(kJapaneseEncoding, nullptr, nullptr, &remaining), 0xFFFF);
}

TEST_F(ScriptManagerForms, VisibleLengthOfBytesDropsTrailingWhiteSpace) {
    const char latin[] = "ab \xE9  \t ";
    // The space before E9 is inside the text and counts; the four white bytes after it do not.
    EXPECT_EQ(Scripts().VisibleLength(kEncodingWinLatin1, latin, 8), 4);
    // U+3000 (81 40) is white space, a double-byte character counts its two bytes.
    const uint8_t japanese[] = {'a', 0x82, 0xA0, 0x81, 0x40, ' '};
    EXPECT_EQ(Scripts().VisibleLength(kJapaneseEncoding, japanese, 6), 3);
    const char16_t wide[] = u"ab \u3000";
    // The result is in bytes for UTF-16 too: two visible units are 4.
    EXPECT_EQ(Scripts().VisibleLength(kEncodingUnicode, wide, 8), 4);
    EXPECT_EQ(Scripts().VisibleLength(kEncodingWinLatin1, "   ", 3), 0);
    // A byte that is no character comes back as a longer substitution: never past the text.
    EXPECT_EQ(Scripts().VisibleLength(kEncodingUTF8, "a\x80", 2), 2);
    EXPECT_EQ(Scripts().VisibleLength(kEncodingWinLatin1, latin, 0), 0);
    // A length of zero or less comes back unchanged, so a caller can get a negative number here.
    EXPECT_EQ(Scripts().VisibleLength(kEncodingWinLatin1, latin, -3), -3);
    TNoUnicodeService none;
    EXPECT_ERROR_STATUS(Scripts().VisibleLength(kEncodingWinLatin1, latin, 8), 0x80041018);
    EXPECT_EQ(Scripts().VisibleLength(kEncodingUnicode, wide, 8), 4) << "needs no service";
}

TEST_F(ScriptManagerForms, MacScriptsAndFonts) {
    struct TCase {
        uint16_t encoding;
        int16_t script;
    };
    // The first element names its type because bare braces alone would not tell the compiler what
    // the list holds.
    for (const TCase& c : {TCase{0x100, 0},
                           {0x8000, 126},
                           {0x107, 7},
                           {0xA101, 1},
                           {0x11D, 29},
                           {0x200, -1},
                           {0x400, -1},
                           {0, -1}}) {
        EXPECT_EQ(CScriptManager::Encoding2MacScript(c.encoding), c.script)
            << std::hex << c.encoding;
    }
    EXPECT_EQ(CScriptManager::MacScript2Encoding(0), 0x100);
    EXPECT_EQ(CScriptManager::MacScript2Encoding(126), 0x8000);
    // Numbers outside the known scripts fall back to 0x100 instead of failing, so that result does
    // not prove the script was 0.
    EXPECT_EQ(CScriptManager::MacScript2Encoding(-1), 0x100);
    EXPECT_EQ(CScriptManager::MacScript2Encoding(33), 0x100);
    EXPECT_EQ(CScriptManager::MacScript2Encoding(7), 0x107) << "Mac Cyrillic";
    EXPECT_EQ(CScriptManager::MacScript2Encoding(32), 0x100) << "no translator of its own";
    EXPECT_EQ(CScriptManager::MacScript2Encoding(31), 0x11F) << "keeps its own number";
    // Font numbers from 0x4000 on belong to the scripts, 512 numbers each.
    EXPECT_EQ(CScriptManager::MacFont2Encoding(16384), CScriptManager::MacScript2Encoding(1));
    // Dividing by 512 and taking off 31 gives the script: 0x4000 is 32 * 512, so script 1, and 38
    // * 512 is script 7. Numbers below 0x4000 take 0x100.
    EXPECT_EQ(CScriptManager::MacFont2Encoding((7 + 31) << 9), 0x107);
    EXPECT_EQ(CScriptManager::MacFont2Encoding(100), 0x100);
    EXPECT_EQ(CScriptManager::MacFont2Encoding(0x3FFF), 0x100);
}

TEST_F(ScriptManagerForms, ResolveEncodingTakesNumbersAndTranslatorNames) {
    auto number = [](uint32_t type, uint16_t n) {
        TValue value(type, uintptr_t{n});
        return CScriptManager::ResolveEncoding(&value);
    };
    EXPECT_EQ(number(kTypeInt16, 0x2CC), 0x2CC);
    EXPECT_EQ(number(kTypeUInt16, 0x400), 0x400);
    // As a signed 16-bit number this is negative; the result must still be 0x8000, so the sign may
    // not spread or make it invalid.
    EXPECT_EQ(number(kTypeInt16, 0x8000), 0x8000);
    EXPECT_EQ(number(kTypeInt16, 0x300), 0) << "never available";
    EXPECT_EQ(number(kTypeInt32, 0x2CC), 0) << "not a 16-bit number";
    auto named = [](const char* name) {
        TempRef<CStr> text(CStr::Create(name));
        TValue value;
        value.Set(text.Get(), kCStrClassTag);
        return CScriptManager::ResolveEncoding(&value);
    };
    EXPECT_EQ(named("CP1252"), 0x200);
    EXPECT_EQ(named("macintosh"), 0x100) << "case is ignored";
    EXPECT_EQ(named("cp932"), 0xA301) << "a double-byte table";
    // A common name for Japanese text, but not one that resolves here: an unknown name gives 0, as
    // do the empty name and a null value.
    EXPECT_EQ(named("Shift_JIS"), 0);
    EXPECT_EQ(named(""), 0);
    EXPECT_EQ(CScriptManager::ResolveEncoding(nullptr), 0);
}

TEST_F(ScriptManagerForms, PrepareReadsTheCommonTablesAtOnce) {
    // This must run while the fixture's resources are still in place, since the tables are looked
    // up after those are gone.
    CScriptManager::Prepare();
    // No resources from here on: only what Prepare read is there.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("vorlano-prepare-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty / "EN");
    // Dropping the old list first matters: assigning alone would build the new list while the old
    // one still lives.
    domains.reset();
    domains = std::make_unique<TTestDomainList>(empty.string());
    // Removes the folder when the test ends, also when it is left early.
    struct TRemove {
        std::filesystem::path folder;
        ~TRemove() { std::filesystem::remove_all(folder); }
    } removeAtEnd{empty};
    EXPECT_NE(CScriptManager::GetLineBreakFinder(), nullptr);
    EXPECT_NE(CScriptManager::GetWordBreakFinder(), nullptr);
    EXPECT_NE(CScriptManager::GetCharTyper(), nullptr);
    EXPECT_NE(CScriptManager::GetUpperMapper(), nullptr);
    EXPECT_NE(CScriptManager::GetSortingTable(), nullptr);
    EXPECT_EQ(CScriptManager::GetCharRanges(), nullptr) << "not one of them";
    EXPECT_EQ(CScriptManager::GetStaticTextLineBreakFinder(), nullptr);
    CScriptManager::FreeTables(); // nothing found missing here stays so
}

// The class registry links each class to its base: without it the manager is no object.
class ScriptManagerObject : public KernelTest {};

TEST_F(ScriptManagerObject, TheStartupActionsManagerIsAnObjectOfItsClass) {
    TScriptManagerCreationAction action;
    ASSERT_TRUE(action.DoStartup());
    CScriptManager* manager = action.Manager();
    EXPECT_TRUE(manager->IsA(kCScriptManagerClassTag));
    EXPECT_TRUE(manager->IsA(kCObjectClassTag));
    EXPECT_EQ(CScriptManager::BuiltIn()->Class(), &CScriptManager::sClass);
    EXPECT_TRUE(action.DoShutdown(false)); // the sanitizer build reports a manager left behind
}

// ---- characters over handles ----

class CharacterServicesOverHandles : public ProgramTablesTest {};

TEST_F(CharacterServicesOverHandles, SkipWhiteSpaceStopsAtTheFirstOtherCharacterBeforeTheEnd) {
    std::u16string text = u"  \tab";
    // Offsets and the end are in bytes: two spaces and a tab are six bytes, so the handle stops at
    // 'a'. True means that another character was found before the end.
    THandle at(text.data());
    EXPECT_TRUE(Scripts().SkipWhiteSpace(&at, 10));
    EXPECT_EQ(at.offset, 6);
    THandle noTab(text.data());
    EXPECT_TRUE(Scripts().SkipWhiteSpaceNoTab(&noTab, 10));
    EXPECT_EQ(noTab.offset, 4) << "a tab is no white space here";
    THandle limited(text.data());
    EXPECT_FALSE(Scripts().SkipWhiteSpace(&limited, 5));
    EXPECT_EQ(limited.offset, 4) << "the next unit would end after the end";
    std::u16string blank = u"\u3000 ";
    THandle all(blank.data());
    // A text of nothing but white space gives false, with the handle moved to the end.
    EXPECT_FALSE(Scripts().SkipWhiteSpace(&all, 4));
    EXPECT_EQ(all.offset, 4);
    EXPECT_FALSE(Scripts().SkipWhiteSpace(nullptr, 4));
}

TEST_F(CharacterServicesOverHandles, ComparisonsTypesAndSearchAsOnMemory) {
    std::u16string a = u"Stra\u00DFe ab", b = u"STRASSE", c = u"ab cd ab";
    // The comparisons take lengths in bytes, whereas Find and CharType below take units.
    const auto bytes = [](const std::u16string& s) { return static_cast<int32_t>(s.size() * 2); };
    const auto* pa = reinterpret_cast<const uint8_t*>(a.data());
    const auto* pb = reinterpret_cast<const uint8_t*>(b.data());
    THandle ha(a.data()), hb(b.data()), hc(c.data());
    // The two forms are compared with each other, not with a fixed answer, so this checks that
    // they agree under each option and not what the options mean.
    for (uint16_t options : {0, 1, 2, 3}) {
        EXPECT_EQ(Scripts().Equal(ha, bytes(a), kEncodingUnicode, hb, bytes(b), kEncodingUnicode,
                                  options),
                  Scripts().Equal(pa, bytes(a), kEncodingUnicode, pb, bytes(b), kEncodingUnicode,
                                  options));
        EXPECT_EQ(Scripts().HashValue(ha, bytes(a), kEncodingUnicode, options),
                  Scripts().HashValue(pa, bytes(a), kEncodingUnicode, options));
    }
    EXPECT_EQ(Scripts().Compare(ha, bytes(a), kEncodingUnicode, hb, bytes(b), kEncodingUnicode, 0),
              Scripts().Compare(pa, bytes(a), kEncodingUnicode, pb, bytes(b), kEncodingUnicode, 0));
    EXPECT_TRUE(
        Scripts().Equal(hc, 4, kEncodingUnicode, THandle(c.data() + 6), 4, kEncodingUnicode, 0));

    std::u16string pattern = u"AB";
    int32_t position = -1, length = -1;
    // "ab" stands at units 0 and 6 when case is ignored; with the 0x8000 bit set the later match
    // is the one reported.
    EXPECT_TRUE(Scripts().Find(THandle(pattern.data()), 2, hc, 8, 0, kEqualIgnoreCase | 0x8000,
                               &position, &length));
    EXPECT_EQ(position, 6);
    EXPECT_EQ(length, 2);
    EXPECT_FALSE(Scripts().Find(THandle(pattern.data()), 2, hc, 8, 0, 0, &position, &length));
    // A failed search still writes the position. Two units fit for the last time at 6, so the
    // search ends at 7.
    EXPECT_EQ(position, 7);

    uint8_t types[8] = {};
    CScriptManager::CharType(hc, types, 8);
    EXPECT_EQ(std::vector<uint8_t>(types, types + 8),
              (std::vector<uint8_t>{4, 4, 1, 4, 4, 1, 4, 4}));
}

TEST_F(CharacterServicesOverHandles, FindWordGivesTheFirstPieceOfTheWordOrLineFinder) {
    const std::u16string text = u"ab cd";
    const auto n = static_cast<int32_t>(text.size());
    EXPECT_EQ(CScriptManager::FindWord(text.data(), n, false), 2);
    EXPECT_EQ(CScriptManager::FindWord(text.data(), n, true), 3) << "a line piece keeps its space";
    EXPECT_EQ(CScriptManager::FindWord(text.data(), 0, true), 0);
}

TEST_F(NoProgramTablesTest, FindWordWithoutTheTablesTakesPlainWordRuns) {
    const std::u16string text = u"ab cd";
    EXPECT_EQ(CScriptManager::FindWord(text.data(), 5, false), 2);
    // With the tables this gives 3; without them the space after the word is left out for lines as
    // well.
    EXPECT_EQ(CScriptManager::FindWord(text.data(), 5, true), 2);
}

// ---- asking for an encoding ----

namespace {

// Records what the encoding dialog is given, and picks another converter as a user would.
class TRecordingAskUser final : public IAskUserService {
public:
    // The member is set before the body runs, so it holds the service that was there earlier.
    // Recorders that overlap must end in reverse order, or the wrong service is put back.
    TRecordingAskUser() : before(gAskUserService) { gAskUserService = this; }
    ~TRecordingAskUser() override { gAskUserService = before; }
    // A copy would restore the service a second time when it is destroyed, so copying is ruled
    // out.
    TRecordingAskUser(const TRecordingAskUser&) = delete;
    TRecordingAskUser& operator=(const TRecordingAskUser&) = delete;

    void AskUser(uint32_t q, CObject* who, TRecord* record) override {
        ++asked;
        question = q;
        asker = who;
        name = Text(record, kElemAskSourceName);
        converter = Text(record, kElemAskConverter);
        // Looking up an element hands over a value that must be released here. If the element is
        // missing, the field keeps what an earlier question left in it.
        if (TValue* v = record->LookupElement(kElemAskLength)) {
            length = v->GetInt32();
            v->Release();
        }
        if (TValue* v = record->LookupElement(kElemAskData)) {
            dataType = v->Type();
            // Type 0x32050 carries a bare pointer in the payload; other types are read as an
            // object. Either way the field holds no reference and serves for comparing addresses.
            data = v->Type() == 0x32050 ? reinterpret_cast<void*>(v->payload)
                                        : static_cast<void*>(v->ObjectPayload());
            v->Release();
        }
        TempRef<CStr> other(CStr::Create("UTF-8"));
        TValue chosen;
        chosen.Set(other.Get(), kCStrClassTag);
        record->SetElement(kElemAskConverter, &chosen, true);
    }

    int asked = 0;
    uint32_t question = 0;
    CObject* asker = nullptr;
    std::string name, converter;
    int32_t length = -1;
    uint32_t dataType = 0;
    void* data = nullptr;

private:
    // Gives "(none)" for a missing element and for one that yields no string, so that neither can
    // be mistaken for an empty name. The string is acquired before the value is released.
    static std::string Text(TRecord* record, uint32_t key) {
        TValue* v = record->LookupElement(key);
        if (!v) return "(none)";
        TempRef<CStr> s(v->AcquireStr());
        v->Release();
        return s ? s->ToUTF8() : "(none)";
    }

    IAskUserService* before;
};

// A transfer that answers its name.
class TNamedTransfer final : public CObject {
public:
    // Answers one property and leaves the others to the base class; 0 is the status for success.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != 0x7D01A) return CObject::GetProperty(tag, out, parameter, flag);
        TempRef<CStr> name(CStr::Create("Clipboard"));
        out->Set(name.Get(), kCStrClassTag);
        return 0;
    }
};

// Asks the service for the name, so the test need not fix its spelling. The interface is used
// unchecked, so call this while the Unicode service is present.
std::string ConverterOf(uint16_t encoding) {
    TempRef<Sorvex::IUnicodeConversion> conversion(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    TempRef<CStr> name(conversion->EncodingToConverterName(encoding));
    return name->ToUTF8();
}

} // namespace

TEST_F(ScriptManagerForms, FindEncodingShowsTheSniffedEncodingInTheDialog) {
    TRecordingAskUser user;
    const char text[] = "Plain text, nothing more.";
    // Leaves out the terminating zero, which is not part of the text.
    const int32_t n = static_cast<int32_t>(sizeof text - 1);
    CStr file("notes.txt");
    EXPECT_EQ(Scripts().FindEncoding(text, nullptr, n, 0x200, nullptr, &file), 0x200)
        << "the sniffed encoding, whatever the dialog chose";
    EXPECT_EQ(user.asked, 1);
    EXPECT_EQ(user.question, 0x9F117u);
    EXPECT_EQ(user.asker, static_cast<CObject*>(CScriptManager::BuiltIn()));
    EXPECT_EQ(user.name, "notes.txt");
    EXPECT_EQ(user.converter, ConverterOf(0x200));
    EXPECT_EQ(user.length, n);
    EXPECT_EQ(user.dataType, 0x32050u);
    // The dialog gets the caller's own pointer, not a copy of the text.
    EXPECT_EQ(user.data, static_cast<const void*>(text));

    // From a stream, which stands where it stood afterwards; the transfer names the source.
    TempRef<TPtrStream> stream(new TPtrStream(text, n));
    // Starting at 3 tells a restored position from a stream that was merely rewound to 0; the
    // length shrinks by the same three bytes.
    stream->SetPos(3);
    TNamedTransfer transfer;
    EXPECT_EQ(Scripts().FindEncoding(nullptr, stream.Get(), n - 3, 0x200, &transfer, nullptr),
              0x200);
    EXPECT_EQ(stream->GetPos(), 3);
    EXPECT_EQ(user.name, "Clipboard");
    EXPECT_EQ(user.data, static_cast<void*>(stream.Get()));
    // Nothing names it: the program's word for it.
    EXPECT_EQ(Scripts().FindEncoding(text, nullptr, n, 0x200, nullptr, nullptr), 0x200);
    EXPECT_EQ(user.name, "Untitled text");

    // With neither memory nor stream the answer is 0 and the dialog is not opened, so the count
    // stays at the three questions before.
    EXPECT_EQ(Scripts().FindEncoding(nullptr, nullptr, n, 0x200, nullptr, nullptr), 0);
    EXPECT_EQ(user.asked, 3) << "nothing to ask about";
    TNoUnicodeService none;
    EXPECT_ERROR_STATUS(Scripts().FindEncoding(text, nullptr, n, 0x200, nullptr, &file),
                        0x80041018);
}
