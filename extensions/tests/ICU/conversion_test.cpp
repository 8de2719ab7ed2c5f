// Character-set conversion of the Unicode service: single converters, streams and strings.
#include "extensions/tests/ICU/unicode_service_fixture.h"

#include "core/kernel/ptr_stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "extensions/ICU/icu_service.h"

#include <unicode/ucnv.h>

namespace {

// Reads the whole stream from its start, wherever it stood. A check of the position has to come
// before this call.
std::string BytesOf(TStream* s) {
    s->SetPos(0);
    std::string bytes(static_cast<size_t>(s->EoF()), '\0');
    s->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

// The units in the byte order of the host, without a byte order mark. The tests take this as the
// service's UTF-16, whose order is little-endian, as the first conversion below shows.
std::string Utf16Bytes(const std::u16string& units) {
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

// A stream over the bytes whose read buffer holds `bufferSize` bytes at a time.
TempRef<TTempStream> StreamOf(const std::string& bytes, int32_t bufferSize = 0) {
    TempRef<TTempStream> s(new TTempStream());
    // Zero keeps the stream's default size. The size is set before the first write, so the buffer
    // has it from the start.
    if (bufferSize > 0) s->SetBufferSize(bufferSize);
    s->Write(static_cast<int32_t>(bytes.size()), bytes.data());
    s->SetPos(0);
    return s;
}

// A text of every kind of character that Shift_JIS holds, longer than a write buffer.
std::u16string LongJapaneseText() {
    // Each piece has 22 units, so the loop stops after 9091 of them at 200002 units. Since
    // Shift_JIS has a code for every character used, the round trips can ask for equality.
    std::u16string text;
    while (text.size() < 200000)
        text += u"Vorlano \u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 123\r\n";
    return text;
}

} // namespace

class UnicodeConversion : public ::testing::Test {
protected:
    void SetUp() override {
        conversion = UnicodeInterface<Sorvex::IUnicodeConversion>();
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // the pointer again.
        ASSERT_TRUE(conversion);
    }
    std::string Convert(const std::string& bytes, const char* from, const char* to,
                        int32_t bufferSize = 0) {
        TempRef<TTempStream> in(StreamOf(bytes, bufferSize));
        CStr source(from), target(to);
        TempRef<TTempStream> out(conversion->ConvertStream(in.Get(), &source, &target));
        // Converted streams come back rewound, unlike those of NormalizeStream, which stand after
        // their last unit. This has to be checked before BytesOf sets the position itself.
        EXPECT_EQ(out->GetPos(), 0);
        return BytesOf(out.Get());
    }

    TempRef<Sorvex::IUnicodeConversion> conversion;
};

TEST_F(UnicodeConversion, StreamsBetweenEncodings) {
    // Byte 0x80 is the euro sign, U+20AC, which comes out as AC 20: low byte first and no byte
    // order mark.
    EXPECT_EQ(Convert("\x80", "windows-1252", "UTF-16"), "\xAC\x20");
    // Five bytes are two whole units and a half; the half is dropped even when both sides have the
    // same encoding.
    EXPECT_EQ(Convert("abcde", "UTF-16", "UTF-16"), "abcd");
    EXPECT_EQ(Convert("", "UTF-8", "UTF-16"), "");
    // The expected text is split in two because a hex escape takes every hex digit that follows:
    // \x801 would be one escape.
    EXPECT_EQ(Convert(Utf16Bytes(u"\u20AC1"), "UTF-16", "windows-1252"), "\x80"
                                                                         "1");
    EXPECT_EQ(Convert("\xE2\x82\xAC", "UTF-8", "windows-1252"), "\x80");
    CStr known("UTF-8"), unknown("no-such-encoding");
    TempRef<TTempStream> in(StreamOf("x"));
    // An unknown name is refused whether it stands for the source of a stream or for that of a
    // string.
    EXPECT_ERROR_STATUS(TempRef<TTempStream>(conversion->ConvertStream(in.Get(), &unknown, &known)),
                        kStatusBadParameter);
    EXPECT_ERROR_STATUS(TempRef<CStr>(conversion->StreamToString(in.Get(), &unknown)),
                        kStatusBadParameter);
}

TEST_F(UnicodeConversion, LongTextsGoWholeAndComeBackEqual) {
    const std::u16string text = LongJapaneseText();
    TempRef<CStr> string(NewUnits(text));
    for (const char* encoding : {"UTF-8", "Shift_JIS"}) {
        CStr name(encoding);
        TempRef<TTempStream> encoded(conversion->StringToStream(string.Get(), &name));
        EXPECT_EQ(encoded->GetPos(), 0);
        EXPECT_GT(encoded->EoF(), 200000);
        TempRef<CStr> back(conversion->StreamToString(encoded.Get(), &name));
        // Compared inside EXPECT_TRUE, so a failure prints the encoding and not two texts of
        // 200000 units.
        EXPECT_TRUE(UnitsOf(back.Get()) == text) << encoding;
        // Through small read buffers, so characters straddle the pieces.
        const std::string bytes = BytesOf(encoded.Get());
        // The odd piece size puts a boundary inside a UTF-16 unit or a multi-byte character again
        // and again; the state at the end of one piece has to carry over into the next.
        EXPECT_TRUE(Convert(bytes, encoding, "UTF-16", 1001) == Utf16Bytes(text)) << encoding;
        EXPECT_TRUE(Convert(Utf16Bytes(text), "UTF-16", encoding, 1001) == bytes) << encoding;
        // The way through the other encoding and back uses 999 and 1003 bytes, so the two
        // directions are cut at different places.
        const char* other = std::string(encoding) == "UTF-8" ? "Shift_JIS" : "UTF-8";
        const std::string otherBytes = Convert(bytes, encoding, other, 999);
        EXPECT_TRUE(Convert(otherBytes, other, encoding, 1003) == bytes) << encoding;
    }
}

TEST_F(UnicodeConversion, OddBuffersKeepUTF16UnitsWhole) {
    const std::u16string text = u"\u00C4rger \u00FCber \u20AC und \u00DF, immer wieder.";
    std::u16string longer;
    for (int i = 0; i < 50; ++i)
        longer += text;
    const std::string bytes = Utf16Bytes(longer);
    // Odd sizes split a unit at the boundary: a buffer of 7 bytes holds three units and the first
    // half of a fourth, which has to be kept for the next read.
    for (int32_t buffer : {7, 33, 255}) {
        EXPECT_EQ(Convert(bytes, "UTF-16", "UTF-16", buffer), bytes) << buffer;
        const std::string latin = Convert(bytes, "UTF-16", "windows-1252", buffer);
        EXPECT_EQ(latin, Convert(bytes, "UTF-16", "windows-1252")) << buffer;
        // Each character of this text, the euro sign included, has a one-byte code in
        // windows-1252, so a lost or doubled character would change the length.
        EXPECT_EQ(latin.size(), longer.size());
        TempRef<TTempStream> in(StreamOf(bytes + "!", buffer));
        CStr own("UTF-16");
        TempRef<CStr> string(conversion->StreamToString(in.Get(), &own));
        EXPECT_TRUE(UnitsOf(string.Get()) == longer) << buffer << ": a final odd byte is dropped";
    }
}

TEST_F(UnicodeConversion, SingleConverters) {
    CStr latin("windows-1252");
    // AcquireConverter answers for the interface asked by ID, so the cast has to name the same
    // interface as the ID. TempRef then gives the reference back at the end of the test.
    TempRef<Sorvex::IUnicodeConverter> converter(static_cast<Sorvex::IUnicodeConverter*>(
        conversion->AcquireConverter(&latin, IID_IUnicodeConverter)));
    ASSERT_TRUE(converter);
    uint8_t bytes[4] = {};
    EXPECT_EQ(converter->FromUnicodeChar(0x20AC, bytes, 4), 1);
    EXPECT_EQ(bytes[0], 0x80);
    // A result of 0 bytes means that the character has no code here. It is an answer and not an
    // error: nothing is thrown and no substitution is written.
    EXPECT_EQ(converter->FromUnicodeChar(0x10000, bytes, 4), 0);
    EXPECT_EQ(converter->FromUnicodeChar(0x4E00, bytes, 4), 0) << "no mapping";
    CStr japanese("Shift_JIS");
    TempRef<Sorvex::IUnicodeConverter> sjis(static_cast<Sorvex::IUnicodeConverter*>(
        conversion->AcquireConverter(&japanese, IID_IUnicodeConverter)));
    ASSERT_TRUE(sjis);
    std::string text;
    try {
        // The character needs two bytes and gets room for one. Unlike a missing mapping this
        // throws.
        sjis->FromUnicodeChar(0x65E5, bytes, 1);
    } catch (CException* e) {
        // The text stays empty if nothing is thrown or if the exception is of another class, so
        // the one comparison below covers those cases too.
        if (e->IsA(kCICUErrExceptionClassTag)) {
            TempRef<CStr> error(e->ErrorText(nullptr, 0));
            text = error->ToUTF8();
        }
        e->Release();
    }
    EXPECT_EQ(text, "\nICU internal error: U_BUFFER_OVERFLOW_ERROR")
        << "a room too small throws the library's error";
    // The same converter works again after the failed call, given enough room.
    EXPECT_EQ(sjis->FromUnicodeChar(0x65E5, bytes, 4), 2);
    EXPECT_EQ(sjis->MaxCharSize(), 2);
    EXPECT_EQ(sjis->MinCharSize(), 1);

    // Two bytes for U+65E5, one for a, and 0xFF, which the test does not reach. Each call moves
    // the pointer past the bytes it used, first by two, then by one.
    const uint8_t sjisText[] = {0x93, 0xFA, 'a', 0xFF};
    const uint8_t* at = sjisText;
    EXPECT_EQ(sjis->GetNextChar(&at, sjisText + 4), 0x65E5);
    EXPECT_EQ(at, sjisText + 2);
    EXPECT_EQ(sjis->GetNextChar(&at, sjisText + 4), 'a');
    // Both ends of the range are required; a null for either is refused by status before a
    // character is read.
    EXPECT_ERROR_STATUS(sjis->GetNextChar(&at, nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(sjis->GetNextChar(nullptr, sjisText), kStatusMissing);

    uint8_t substitution[4] = {};
    EXPECT_EQ(converter->GetSubstitutionBytes(substitution, 4), 1);
    EXPECT_EQ(substitution[0], 0x1A);
    const uint8_t question = '?';
    // Replaces the default 0x1A for this converter; the next query has to answer the new byte and
    // its length of 1.
    converter->SetSubstitutionBytes(&question, 1);
    EXPECT_EQ(converter->GetSubstitutionBytes(substitution, 4), 1);
    EXPECT_EQ(substitution[0], '?');
    EXPECT_ERROR_STATUS(converter->GetSubstitutionBytes(nullptr, 4), kStatusMissing);
    EXPECT_ERROR_STATUS(converter->SetSubstitutionBytes(nullptr, 1), kStatusMissing);

    // Each side can be reset alone; the converter decodes from its initial state afterwards.
    CStr jis("ISO-2022-JP");
    TempRef<Sorvex::IUnicodeConverter> shifting(static_cast<Sorvex::IUnicodeConverter*>(
        conversion->AcquireConverter(&jis, IID_IUnicodeConverter)));
    ASSERT_TRUE(shifting);
    // ISO-2022-JP carries a state: ESC $ B switches to two-byte characters, in which 46 7C is
    // U+65E5. In the initial state the same two bytes are the ASCII characters F and |.
    const uint8_t shifted[] = {0x1B, '$', 'B', 0x46, 0x7C};
    const uint8_t pair[] = {0x46, 0x7C};
    // Each call starts at the first byte given, but the shift state stays in the converter from
    // one call to the next, which is what the resets below act on.
    const auto next = [&](const uint8_t* bytes, size_t n) {
        const uint8_t* p = bytes;
        return shifting->GetNextChar(&p, bytes + n);
    };
    EXPECT_EQ(next(shifted, 5), 0x65E5);
    for (auto [toUnicode, fromUnicode] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        shifting->Reset(toUnicode, fromUnicode);
        if (toUnicode) {
            // After a reset of the decoding side the bytes are ASCII again and the first one is F.
            // Without the reset they would still be read as a two-byte character.
            EXPECT_EQ(next(pair, 2), 'F');
        }
        // Decoding the escape again leaves the decoder shifted, so the next round has a state to
        // reset.
        EXPECT_EQ(next(shifted, 5), 0x65E5);
        EXPECT_EQ(shifting->FromUnicodeChar(u'a', bytes, 4), 1);
    }
}

TEST_F(UnicodeConversion, AConverterNotAnsweringLeavesNothingOpen) {
    CStr latin("windows-1252");
    // An interface that the converter does not have is answered with null, while an unknown
    // encoding throws. Callers have to be ready for both.
    EXPECT_EQ(conversion->AcquireConverter(&latin, IID_IUnicodeService), nullptr);
    CStr unknown("no-such-encoding");
    int32_t thrown = 0;
    try {
        conversion->AcquireConverter(&unknown, IID_IUnicodeConverter);
    } catch (CException* e) {
        thrown = 1;
        e->Release();
    }
    EXPECT_EQ(thrown, 1);
}

// Characters an encoding lacks are written as its substitution, default-ignorable ones (zero
// width space, byte order mark, soft hyphen where the encoding has none) as well; where the
// encoding has them they go through.
TEST_F(UnicodeConversion, DefaultIgnorableCharactersAreSubstitutedNotDropped) {
    struct TCase {
        const char* encoding;
        std::u16string text;
        std::string bytes;
    };
    // The expected bytes are split because b is a hex digit: \x1Ab would be one escape. The soft
    // hyphen has its own code AD in windows-1252 and goes through, while the substitution of
    // Shift_JIS is the two bytes FC FC.
    const TCase cases[] = {
        {"windows-1252", u"a\u200Bb",
         "a\x1A"
         "b"},
        {"windows-1252", u"a\uFEFFb",
         "a\x1A"
         "b"},
        {"windows-1252", u"a\u00ADb",
         "a\xAD"
         "b"},
        {"Shift_JIS", u"a\u200Bb",
         "a\xFC\xFC"
         "b"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(Convert(Utf16Bytes(c.text), "UTF-16", c.encoding), c.bytes);
        // Between two library encodings, through the pivot.
        std::string utf8;
        // Built unit by unit, which works because each character in the table is a single unit; a
        // surrogate pair would have to be converted as a whole. One such unit takes three bytes of
        // UTF-8 at most, so four are enough.
        for (char16_t u : c.text) {
            uint8_t buffer[4];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = ucnv_convert("UTF-8", "UTF-16LE", reinterpret_cast<char*>(buffer), 4,
                                           reinterpret_cast<const char*>(&u), 2, &status);
            utf8.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        }
        // Neither side is UTF-16 here, so this takes another way than the conversion above and has
        // to substitute in the same manner.
        EXPECT_EQ(Convert(utf8, "UTF-8", c.encoding), c.bytes);
        TempRef<CStr> string(NewUnits(c.text));
        CStr name(c.encoding);
        // The third way, from a string, has to give the same bytes as the two stream conversions.
        TempRef<TTempStream> out(conversion->StringToStream(string.Get(), &name));
        EXPECT_EQ(BytesOf(out.Get()), c.bytes);
    }
}

// The controls 0x1A, 0x1C and 0x7F keep their own codes in the PC code pages (437, 850, 932)
// through streams, strings and single converters, both ways and between two such encodings,
// although the library's tables place them at each other's code.
TEST_F(UnicodeConversion, PCCodePagesKeepTheirControlsInPlace) {
    // Split before the b, which would otherwise be read as a further digit of \x7F.
    const std::string bytes = "a\x1A\x1C\x7F"
                              "b";
    const std::string units = Utf16Bytes(u"a\x1A\x1C\x7F"
                                         u"b");
    for (uint16_t encoding : {0x400, 0x752, 0xA280}) {
        TempRef<CStr> name(conversion->EncodingToConverterName(encoding));
        ASSERT_TRUE(name);
        const std::string n = name->ToUTF8();
        SCOPED_TRACE(n);
        EXPECT_EQ(Convert(bytes, n.c_str(), "UTF-16"), units);
        // With pieces of three bytes the five bytes are cut between the controls, so 0x1C and 0x7F
        // arrive in different reads.
        EXPECT_EQ(Convert(bytes, n.c_str(), "UTF-16", 3), units);
        EXPECT_EQ(Convert(units, "UTF-16", n.c_str()), bytes);
        // The characters all lie below 0x80, where UTF-8 uses the same single bytes, so input and
        // output are equal in both directions.
        EXPECT_EQ(Convert(bytes, n.c_str(), "UTF-8"), bytes);
        EXPECT_EQ(Convert(bytes, "UTF-8", n.c_str()), bytes);
        // Here source and target are both PC code pages. A control put right on one side alone
        // would come out as another one.
        EXPECT_EQ(Convert(bytes, n.c_str(), "ibm-850", 2), bytes);
        TempRef<TTempStream> in(StreamOf(bytes));
        TempRef<CStr> string(conversion->StreamToString(in.Get(), name.Get()));
        EXPECT_TRUE(UnitsOf(string.Get()) == u"a\x1A\x1C\x7F"
                                             u"b");
        TempRef<TTempStream> out(conversion->StringToStream(string.Get(), name.Get()));
        EXPECT_EQ(BytesOf(out.Get()), bytes);

        TempRef<Sorvex::IUnicodeConverter> converter(static_cast<Sorvex::IUnicodeConverter*>(
            conversion->AcquireConverter(name.Get(), IID_IUnicodeConverter)));
        ASSERT_TRUE(converter);
        for (uint8_t control : {0x1A, 0x1C, 0x7F}) {
            const uint8_t* at = &control;
            // The range is the single byte itself, up to one past it. With the call to
            // FromUnicodeChar below, this checks that byte and character agree in both directions.
            EXPECT_EQ(converter->GetNextChar(&at, &control + 1), control);
            uint8_t code[4] = {};
            EXPECT_EQ(converter->FromUnicodeChar(control, code, 4), 1);
            EXPECT_EQ(code[0], control);
        }
    }
}
