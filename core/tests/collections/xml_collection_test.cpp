// The XML property lists: the writer's exact bytes, reading back to the same tree, text that
// survives whatever it holds, the reader's answers to broken files and to files written by
// other programs.
#include "core/collections/plist_text.h"
#include "core/collections/xml_collection_formatter.h"
#include "core/collections/xml_collection_reader.h"
#include "core/tests/exception_expect.h"
#include "core/tests/plist_fixture.h"
#include "core/streams/file_stream.h"
#include "testing/test_paths.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace Sorvex;
using namespace PlistTesting;

namespace {

std::string DataFile(const char* name) {
    return TestSourcePath("core/tests/data/" + std::string(name));
}

// Binary mode keeps the CR LF pairs as they are on every platform, which the byte comparison with
// the golden file needs. A file that cannot be opened gives an empty string, not an error, so
// callers first assert that something was read.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the expected time with the library's own PlistDateTime. Tests that compare with it
// therefore check the date text and the round trip, not the calendar arithmetic on its own.
double TimeOf(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, double s) {
    TPlistDateText date;
    date.year = y;
    date.month = mo;
    date.day = d;
    date.hour = h;
    date.minute = mi;
    date.seconds = s;
    return PlistDateTime(date);
}

// AcquireText hands over a reference, which the TempRef gives back. A value without a text and a
// value with an empty text both come out as an empty string here.
std::u16string UnitsOf(ICollectionTextString* value) {
    TempRef<CStr> text(value->AcquireText());
    return text ? text->ToUTF16() : std::u16string();
}

// The exact opening bytes, with CR LF line ends. Tests put the expected body after it and compare
// the whole file, so any change to the writer's head has to be made here and in the golden file as
// well.
constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                         "<!DOCTYPE plist PUBLIC \"-//Vorlano//DTD PLIST 1.0//EN\" "
                         "\"http://www.vorlano.com/DTDs/PropertyList-1.0.dtd\">\r\n"
                         "<plist version=\"1.0\">\r\n";

// The tree of the golden file: every kind of value, in an array so that the order is fixed.
void FillGoldenTree(ICollectionContainer* container) {
    // The position of each append matters: the golden test reads values back by index, 0 for the
    // first dictionary up to 19 for the last text string. A value inserted in the middle shifts
    // every later index and changes the golden bytes.
    auto root = NewRoot<IMutableArray>(container, kCollectionKindArray, IID_IMutableArray);
    {
        // AppendNew returns an untyped reference owned by the caller, so the cast holds only while
        // the interface id names the same type as the TempRef. The inner braces release the
        // reference once the item is filled.
        TempRef<IMutableDictionary> one(static_cast<IMutableDictionary*>(
            root->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
        one->SetInteger(Atom("a"), 5, false);
    }
    // There is nothing to set on a null value, so the returned reference is released at once and
    // the array keeps the item.
    root->AppendNew(kCollectionKindNull, IID_IVLUnknown)->Release();
    root->AppendBoolean(true);
    root->AppendBoolean(false);
    // The lowest 32-bit integer has no positive counterpart in 32 bits, so a writer or reader that
    // negates the value in that width would fail here.
    root->AppendInteger(INT32_MIN);
    root->AppendNumber(0.1f);
    root->AppendNumber(1e20f);
    // This float has more digits than the writer keeps. It is written as 1234.57 and reads back as
    // 1234.57f, so the tree read back differs from this one in that value.
    root->AppendNumber(1234.5678f);
    root->AppendNumber(-0.000123f);
    // The seconds are rounded to 59.1235 in the file, and the zone of 3600 comes back as 0. The
    // date in the next line has no zone at all, which must stay distinct from a zone of 0.
    root->AppendDate(TimeOf(2004, 8, 16, 12, 34, 59.1234567), 3600.0);
    root->AppendDate(TimeOf(1999, 12, 31, 23, 59, 5), kCollectionNoZone);
    root->AppendName(Atom("Window Frame"));
    // The first text has the markup characters and then characters that take two, three and four
    // bytes in UTF-8, the last being a surrogate pair in UTF-16. The second mixes a CR LF, a
    // vertical tab, which XML 1.0 cannot carry, and a tab.
    const std::u16string texts[] = {
        u"<&\"'> \u00E9\u20AC\U0001F600",
        u"a\r\nb\vc\td",
    };
    for (const auto& units : texts) {
        TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(
            root->AppendNew(kCollectionKindTextString, IID_ICollectionTextString)));
        TempRef<CStr> s(NewText(units));
        text->SetText(s.Get());
    }
    // Sizes around one full Base64 line: 60 bytes make exactly 80 characters, 61 spill over into a
    // second line, and 0 gives an empty element.
    for (uint32_t length : {61u, 60u, 0u}) {
        std::vector<uint8_t> bytes(length);
        // The pattern wraps at 256, so byte 60 holds 420 - 256 = 164. The golden test repeats the
        // same formula to check the last byte of the longest block.
        for (uint32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        TempRef<ICollectionData> data(static_cast<ICollectionData*>(
            root->AppendNew(kCollectionKindData, IID_ICollectionData)));
        data->SetData(bytes.data(), length);
    }
    root->AppendNew(kCollectionKindArray, IID_IVLUnknown)->Release();
    {
        TempRef<IMutableDictionary> nested(static_cast<IMutableDictionary*>(
            root->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
        // The key itself contains markup characters, so keys have to be escaped like texts, and an
        // array inside a dictionary inside an array exercises the nesting.
        TempRef<IMutableArray> inner(static_cast<IMutableArray*>(
            nested->SetNew(Atom("Key <&>"), kCollectionKindArray, IID_IMutableArray, false)));
        inner->AppendInteger(1);
    }
    // A text string that was never given a text must still be written as a value, or the array
    // would come back one item short.
    root->AppendNew(kCollectionKindTextString, IID_IVLUnknown)->Release();
}

} // namespace

TEST(PlistWriter, WritesTheGoldenBytesAndReadsThemBackToTheSameTree) {
    auto container = NewContainer();
    FillGoldenTree(container.Get());
    const std::string written = Write(container.Get());
    const std::string golden = ReadFileBytes(DataFile("golden.plist"));
    // Stops here when the data file is missing, which would otherwise show up only as a confusing
    // difference in the next comparison.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(written, golden);
    // Writing leaves the container marked as unmodified, although the tree was only just filled.
    EXPECT_FALSE(container->IsModified());

    // Reads the golden bytes, not the text just written, so the reader is checked against the
    // fixed file even when the writer has changed.
    auto again = Read(golden);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->IsModified());
    auto root = RootOf<IArray>(again.Get(), IID_IArray);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Count(), 20);
    EXPECT_EQ(root->KindAt(1), kCollectionKindNull);
    // For both booleans the fallback is the opposite of the expected value, so a call that merely
    // hands its fallback back fails.
    EXPECT_TRUE(root->GetBooleanAt(2, false));
    EXPECT_FALSE(root->GetBooleanAt(3, true));
    EXPECT_EQ(root->GetIntegerAt(4, 0), INT32_MIN);
    EXPECT_EQ(root->GetNumberAt(5, 0), 0.1f);
    EXPECT_EQ(root->GetNumberAt(6, 0), 1e20f);
    EXPECT_EQ(root->GetNumberAt(7, 0), 1234.57f); // six significant digits
    EXPECT_EQ(root->GetNameAt(11, 0), Atom("Window Frame"));
    {
        TempRef<ICollectionDate> date(
            static_cast<ICollectionDate*>(root->AcquireAt(9, IID_ICollectionDate)));
        // The expected seconds are the rounded 59.1235. They differ from the original 59.1234567
        // by about 4e-5, far more than the tolerance of 1e-6, so this also proves that the rounded
        // value is what was stored.
        EXPECT_NEAR(date->GetTime(), TimeOf(2004, 8, 16, 12, 34, 59.1235), 1e-6);
        EXPECT_TRUE(date->HasZone());
        EXPECT_EQ(date->GetZone(), 0.0); // a given zone reads back as 0
        TempRef<ICollectionDate> plain(
            static_cast<ICollectionDate*>(root->AcquireAt(10, IID_ICollectionDate)));
        EXPECT_FALSE(plain->HasZone());
    }
    {
        TempRef<ICollectionData> data(
            static_cast<ICollectionData*>(root->AcquireAt(14, IID_ICollectionData)));
        uint32_t length = 0;
        const auto* bytes = static_cast<const uint8_t*>(data->GetData(&length));
        ASSERT_EQ(length, 61u);
        EXPECT_EQ(bytes[60], static_cast<uint8_t>(60 * 7));
    }
    // Reading what was written and writing it again gives the same bytes.
    EXPECT_EQ(Write(again.Get()), golden);
}

TEST(PlistWriter, DictionaryEntryIsKeyAndValueOnOneLine) {
    auto container = NewContainer();
    auto root = NewRoot<IMutableDictionary>(container.Get(), kCollectionKindDictionary,
                                            IID_IMutableDictionary);
    root->SetInteger(Atom("a"), 5, false);
    // Compares the complete file, because the point is where the line ends fall: after the opening
    // tag and after the value, but not between key and value.
    EXPECT_EQ(Write(container.Get()),
              std::string(kHead) + "<dict>\r\n<key>a</key><integer>5</integer>\r\n</dict>\r\n"
                                   "</plist>\r\n");
    // A container without a root writes only the head and the tail.
    auto empty = NewContainer();
    EXPECT_EQ(Write(empty.Get()), std::string(kHead) + "</plist>\r\n");
}

TEST(PlistWriter, NumbersAndSecondsHaveSixSignificantDigits) {
    // The width is a minimum filled with leading zeros, as the seconds of a date need: 5 becomes
    // 05, while 0.5 already has three characters and stays. Values from a million up, once rounded
    // to six digits, and below 0.0001 take an exponent of at least two digits, so 123456789
    // becomes 1.23457E+08 and 1e-5 becomes 1E-05.
    const struct {
        double value;
        int width;
        const char* text;
    } cases[] = {
        {0.1f, 0, "0.1"},
        {1e20f, 0, "1E+20"},
        {1234.5678, 0, "1234.57"},
        {59.1234567, 2, "59.1235"},
        {5, 2, "05"},
        {0.5, 2, "0.5"},
        {-3, 0, "-3"},
        {1e-5, 0, "1E-05"},
        {INFINITY, 0, "INF"},
        {123456789, 0, "1.23457E+08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPlistReal(c.value, c.width), c.text) << c.value;
}

TEST(PlistWriter, DatesBeyondTheCalendarStillWrite) {
    // An unset date holds the largest double; the file must still be written and readable.
    auto container = NewContainer();
    auto root = NewRoot<IMutableArray>(container.Get(), kCollectionKindArray, IID_IMutableArray);
    root->AppendNew(kCollectionKindDate, IID_IVLUnknown)->Release();
    // Far before the first year, so it is held at the start of year 1. Converting such a double to
    // calendar fields without a limit would overflow the integers.
    root->AppendDate(-1e300, 0.0);
    // NaN compares false with every bound, so a plain range check does not catch it. The test does
    // not fix which date is written, only that the file can be read and still has four entries.
    root->AppendDate(NAN, kCollectionNoZone);
    // A year of five digits that lies inside the range must not be cut back; it is compared
    // exactly after reading.
    root->AppendDate(TimeOf(12345, 6, 7, 8, 9, 10), 0.0);
    const std::string written = Write(container.Get());
    EXPECT_NE(written.find("<date>29999-12-31T23:59:59Z</date>"), std::string::npos) << written;
    EXPECT_NE(written.find("<date>0001-01-01T00:00:00Z</date>"), std::string::npos) << written;
    auto again = Read(written);
    auto back = RootOf<IArray>(again.Get(), IID_IArray);
    ASSERT_EQ(back->Count(), 4);
    EXPECT_EQ(back->GetDateAt(3, 0), TimeOf(12345, 6, 7, 8, 9, 10));
}

TEST(PlistWriter, Base64LinesHoldEightyCharacters) {
    // Every 3 bytes become 4 characters, so 60 bytes fill a line of 80. At 120 bytes there must be
    // two full lines and no empty third one, and at 0 bytes no line at all.
    const struct {
        size_t length;
        std::vector<size_t> lines;
    } cases[] = {{0, {}}, {1, {4}}, {60, {80}}, {61, {80, 4}}, {120, {80, 80}}, {121, {80, 80, 4}}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.length, 0xAB);
        std::string text;
        AppendBase64Lines(&text, bytes.data(), bytes.size());
        std::vector<size_t> lines;
        // Walks from one line end to the next. The assertion fails if any line, the last one
        // included, lacks its CR LF.
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            lines.push_back(end - at);
            at = end + 2;
        }
        EXPECT_EQ(lines, c.lines) << c.length;
        if (c.length == 61) {
            // The 61st byte stands alone in its group: 0xAB is 10101011, which splits into 101010
            // (42, q) and 110000 (48, w), followed by two padding characters.
            EXPECT_EQ(text.substr(text.size() - 6), "qw==\r\n");
        }
    }
}

// Text of every kind comes back unchanged: returns stay returns, control characters (0x0B is
// the program's line separator) keep the file well formed, and the escape mark itself survives.
TEST(PlistText, StringsSurviveTheRoundTripWhateverTheyHold) {
    // The text with a zero inside needs its length of 10 given, or it would end after "nul".
    // U+E000 is the escape mark: followed by 000B it looks like an escaped vertical tab but must
    // come back as those five characters, and followed by zz it is no escape at all. The unpaired
    // surrogates, U+FFFE and U+FFFF are not XML characters, and "&#13;" as plain text must not
    // turn into a return.
    const std::u16string texts[] = {
        u"a\rb",
        u"a\r\nb\n\rc",
        u"line\u000Bseparator",
        std::u16string(u"nul\0inside", 10),
        u"\u0001\u0008\u000C\u000E\u001F\u007F",
        u"\t leading and trailing white \t",
        u"\uE000",
        u"\uE000000B",
        u"\uE000zz",
        u"\uFFFE\uFFFF",
        std::u16string(1, char16_t(0xD800)) + u"x" + std::u16string(1, char16_t(0xDC00)),
        u"\U0001F600 pair",
        u"]]> <![CDATA[ &amp; &#13;",
        u"",
    };
    auto container = NewContainer();
    auto root = NewRoot<IMutableArray>(container.Get(), kCollectionKindArray, IID_IMutableArray);
    for (const auto& units : texts) {
        TempRef<ICollectionTextString> value(static_cast<ICollectionTextString*>(
            root->AppendNew(kCollectionKindTextString, IID_ICollectionTextString)));
        TempRef<CStr> s(NewText(units));
        value->SetText(s.Get());
    }
    const std::string written = Write(container.Get());
    auto again = Read(written);
    auto back = RootOf<IArray>(again.Get(), IID_IArray);
    // The loop below indexes the source table by position, so the counts must agree before it
    // starts.
    ASSERT_EQ(back->Count(), static_cast<int32_t>(std::size(texts)));
    for (int32_t i = 0; i < back->Count(); ++i) {
        TempRef<ICollectionTextString> value(
            static_cast<ICollectionTextString*>(back->AcquireAt(i, IID_ICollectionTextString)));
        EXPECT_EQ(UnitsOf(value.Get()), texts[i]) << "text " << i;
    }
    // Only characters XML can carry appear in the file.
    for (unsigned char c : written)
        EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n' || c == '\t') << int(c);
}

TEST(PlistText, NamesAndKeysSurviveTheRoundTrip) {
    // Names are byte strings, so even bytes that are not valid UTF-8, such as 0xFF 0xC0, must come
    // back exactly. The literal with the escape mark is split in two because a hex escape would
    // otherwise swallow the digits 0041 that follow it.
    const std::string names[] = {"plain",
                                 "with\rreturn",
                                 "vt\x0Bsep",
                                 "bad\xFF\xC0utf8",
                                 "\xEE\x80\x80"
                                 "0041",
                                 "<&>\"'"};
    auto container = NewContainer();
    auto root = NewRoot<IMutableDictionary>(container.Get(), kCollectionKindDictionary,
                                            IID_IMutableDictionary);
    for (const auto& name : names)
        root->SetName(Atom("key " + name), Atom(name), false);
    auto again = Read(Write(container.Get()));
    auto back = RootOf<IDictionary>(again.Get(), IID_IDictionary);
    ASSERT_EQ(back->Count(), static_cast<int32_t>(std::size(names)));
    // Each name is used twice: the lookup succeeds only if the key survived, and the comparison
    // only if the value did.
    for (const auto& name : names)
        EXPECT_EQ(NameOf(back->GetName(Atom("key " + name), 0)), name);
}

TEST(PlistReader, ReadsPropertyListsOfOtherPrograms) {
    const std::string file = ReadFileBytes(DataFile("other_program.plist"));
    ASSERT_FALSE(file.empty());
    auto container = Read(file);
    auto root = RootOf<IDictionary>(container.Get(), IID_IDictionary);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetInteger(Atom("Count"), 0), 42);
    EXPECT_EQ(root->GetInteger(Atom("Negative"), 0), -17);
    // 0.75 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(root->GetNumber(Atom("Ratio"), 0), 0.75f);
    EXPECT_TRUE(root->GetBoolean(Atom("Enabled"), false));
    EXPECT_FALSE(root->GetBoolean(Atom("Hidden"), true));
    EXPECT_EQ(root->GetDate(Atom("Modified"), 0), TimeOf(2023, 11, 5, 8, 30, 15));
    {
        TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(
            root->AcquireFor(Atom("Title"), IID_ICollectionTextString)));
        EXPECT_EQ(UnitsOf(text.Get()), u"Caf\u00E9 & \"Bar\"");
        TempRef<ICollectionData> data(
            static_cast<ICollectionData*>(root->AcquireFor(Atom("Blob"), IID_ICollectionData)));
        uint32_t length = 0;
        // The bytes carry no terminating zero to rely on, so the string is built with the length
        // that GetData reports.
        const auto* bytes = static_cast<const char*>(data->GetData(&length));
        EXPECT_EQ(std::string(bytes, length), "Hello, world!");
    }
    TempRef<IArray> list(static_cast<IArray*>(root->AcquireFor(Atom("List"), IID_IArray)));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetIntegerAt(0, 0), 1);
    EXPECT_EQ(list->KindAt(1), kCollectionKindTextString);
    EXPECT_EQ(list->KindAt(2), kCollectionKindDictionary);
}

TEST(PlistReader, ReadsTheEdgesOfTheFormat) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // A plain value directly in "plist" is dropped; a key that no value follows too.
    auto dropped = Read(head + "<plist><string>x</string></plist>");
    // Asks for the most general interface, so a root of any kind would be found; the null result
    // means that there is no root.
    EXPECT_FALSE(RootOf<IVLUnknown>(dropped.Get(), IID_IVLUnknown));
    auto keyOnly = Read(head + "<plist><dict><key>k</key></dict></plist>");
    EXPECT_EQ(RootOf<IDictionary>(keyOnly.Get(), IID_IDictionary)->Count(), 0);
    // An array without a key in a dictionary goes under the null key.
    auto nullKey = Read(head + "<plist><dict><array/></dict></plist>");
    // The array without a key is found by asking for key 0. Plain values get no such treatment: an
    // integer without a key in a dictionary is refused in the table of broken files.
    EXPECT_EQ(RootOf<IDictionary>(nullKey.Get(), IID_IDictionary)->KindFor(0, nullptr),
              kCollectionKindArray);
    // Integers skip leading blanks and ignore what follows the digits.
    auto integers =
        Read(head + "<plist><array><integer> 12abc</integer><integer>99999999999</integer>"
                    "<real> 2.5e3x</real><date>2001-02-03T04:05:06</date></array></plist>");
    auto values = RootOf<IArray>(integers.Get(), IID_IArray);
    EXPECT_EQ(values->GetIntegerAt(0, 0), 12);
    // 99999999999 does not fit into 32 bits and is held at the largest integer instead of wrapping
    // around or failing the read.
    EXPECT_EQ(values->GetIntegerAt(1, 0), INT32_MAX);
    EXPECT_EQ(values->GetNumberAt(2, 0), 2500.0f);
    TempRef<ICollectionDate> date(
        static_cast<ICollectionDate*>(values->AcquireAt(3, IID_ICollectionDate)));
    // Without a letter after the seconds the time is the same, but the date counts as having no
    // zone.
    EXPECT_EQ(date->GetTime(), TimeOf(2001, 2, 3, 4, 5, 6));
    EXPECT_FALSE(date->HasZone());
    // Base 64 broken by line ends and blanks, and an empty data element.
    auto data = Read(head + "<plist><array><data>SGVs\r\n bG8=\n</data><data></data></array>"
                            "</plist>");
    auto blocks = RootOf<IArray>(data.Get(), IID_IArray);
    TempRef<ICollectionData> hello(
        static_cast<ICollectionData*>(blocks->AcquireAt(0, IID_ICollectionData)));
    uint32_t length = 0;
    // The two groups decode to "Hel" and "lo" even though a line end and a blank stand between
    // them. This call also sets the length that the next check looks at.
    EXPECT_EQ(std::string(static_cast<const char*>(hello->GetData(&length)), 5), "Hello");
    EXPECT_EQ(length, 5u);
    TempRef<ICollectionData> empty(
        static_cast<ICollectionData*>(blocks->AcquireAt(1, IID_ICollectionData)));
    // An empty block answers a null pointer. The length still holds 5 from the block before, so
    // the zero checked next must have been written by this call.
    EXPECT_EQ(empty->GetData(&length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(PlistReader, TheDocumentsOwnDeclarationNamesItsEncoding) {
    // In ISO-8859-1 the single byte 0xE9 is the accented e, but followed by a tag it is not valid
    // UTF-8. The file can be read only if its declaration is followed.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                               "<plist><array><string>caf\xE9</string></array></plist>";
    std::string utf16 = "\xFF\xFE"; // little-endian with its byte-order mark
    // Each ASCII character becomes its own byte followed by a zero byte, which is its
    // little-endian UTF-16 form.
    for (char c : std::string("<plist><array><string>caf</string></array></plist>")) {
        utf16 += c;
        utf16 += '\0';
    }
    // Steps back over the 25 characters of the closing tags, 50 bytes, to land just behind "caf".
    // The length 2 is given because the second byte is zero and would otherwise end the literal.
    utf16.insert(utf16.size() - 2 * std::string("</string></array></plist>").size(),
                 std::string("\xE9\0", 2));
    for (const std::string& file : {latin1, utf16}) {
        auto container = Read(file);
        auto root = RootOf<IArray>(container.Get(), IID_IArray);
        TempRef<ICollectionTextString> text(
            static_cast<ICollectionTextString*>(root->AcquireAt(0, IID_ICollectionTextString)));
        EXPECT_EQ(UnitsOf(text.Get()), u"caf\u00E9");
    }
}

TEST(PlistReader, StreamsOfEveryLengthAroundOnePiece) {
    // The stream is parsed in pieces of 4096 bytes; a document that ends at a piece boundary
    // needs a last, empty piece.
    for (size_t size : {4095u, 4096u, 4097u, 8192u}) {
        const std::string start = "<plist><array><string>";
        const std::string end = "</string></array></plist>";
        // The tags take 22 + 25 = 47 characters, so for 4096 bytes the filler is 4049. The two
        // sizes that are multiples of 4096 end exactly on a boundary, and the sizes beside 4096
        // end just before and just after one.
        const std::string file = start + std::string(size - start.size() - end.size(), 'x') + end;
        ASSERT_EQ(file.size(), size);
        auto container = Read(file);
        auto root = RootOf<IArray>(container.Get(), IID_IArray);
        TempRef<ICollectionTextString> text(
            static_cast<ICollectionTextString*>(root->AcquireAt(0, IID_ICollectionTextString)));
        EXPECT_EQ(UnitsOf(text.Get()).size(), size - start.size() - end.size());
    }
}

TEST(PlistReader, RefusesBrokenFilesWithTheirStatus) {
    // The arrays are never closed, yet the expected status is the one for misplaced elements, not
    // the one for XML that is not well formed. The nesting must thus be refused while parsing,
    // before the missing end tags are noticed.
    const std::string deep = [] {
        std::string s = "<plist>";
        for (int i = 0; i < 100000; ++i)
            s += "<array>";
        return s;
    }();
    // The reference expands to only 8 * 10 * 10 = 800 characters, so the refusal cannot depend on
    // the expansion growing large.
    const std::string billionLaughs =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<plist><array><string>&c;</string></array></plist>";
    // The status tells the kind of failure. Unreadable stands for XML that does not parse and for
    // value text that does not scan, such as February 30, a date with only a year, or Base64 with
    // padding in the wrong place or an incomplete last group. Malformed stands for unknown
    // elements or elements where they do not belong, such as two keys in a row or a second root.
    // Missing stands for known elements outside any "plist".
    const struct {
        std::string file;
        int32_t status;
    } cases[] = {
        {"", kStatusCollectionUnreadable},
        {"<plist><array></plist>", kStatusCollectionUnreadable},
        {"<plist><array>\xFF</array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><integer>abc</integer></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><real>x1</real></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><date>when</date></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><date>2001-02-30T00:00:00Z</date></array></plist>",
         kStatusCollectionUnreadable},
        {"<plist><array><date>2001</date></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><data>A=AA</data></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><data>=AAA</data></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><data>AA=A</data></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><data>AA==AAAA</data></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><data>AAA</data></array></plist>", kStatusCollectionUnreadable},
        {"<plist><array><data>A*AA</data></array></plist>", kStatusCollectionUnreadable},
        {billionLaughs, kStatusCollectionUnreadable},
        {"<plist><foo/></plist>", kStatusCollectionMalformed},
        {"<plist><plist/></plist>", kStatusCollectionMalformed},
        {"<plist><array><integer><integer>1</integer></integer></array></plist>",
         kStatusCollectionMalformed},
        {"<plist><array><integer><array/></integer></array></plist>", kStatusCollectionMalformed},
        {"<plist><array><true><dict/></true></array></plist>", kStatusCollectionMalformed},
        {"<plist><array><true><integer>1</integer></true></array></plist>",
         kStatusCollectionMalformed},
        {"<plist><array><key>k</key></array></plist>", kStatusCollectionMalformed},
        {"<plist><dict><key>a</key><key>b</key></dict></plist>", kStatusCollectionMalformed},
        {"<plist><dict><integer>1</integer></dict></plist>", kStatusCollectionMalformed},
        {"<plist><array/><array/></plist>", kStatusCollectionMalformed},
        {deep, kStatusCollectionMalformed},
        {"<integer>1</integer>", kStatusMissing},
        {"<true/>", kStatusMissing},
        {"<null/>", kStatusMissing},
        {"<plist><array><null><integer>1</integer></null></array></plist>",
         kStatusCollectionMalformed},
        {"<array/>", kStatusMissing},
        {"<key>k</key>", kStatusMissing},
    };
    for (const auto& c : cases) {
        // Only the start of the file goes into the trace, since the deeply nested one is 700007
        // characters long.
        SCOPED_TRACE(c.file.substr(0, 80));
        EXPECT_ERROR_STATUS(Read(c.file), c.status);
    }
}

TEST(PlistReader, HugeValueTextIsRefusedWithinItsLimit) {
    // A stream that makes up a string element of more text than one value may hold, without the
    // test holding it in memory.
    class TEndlessString final : public TStream {
    public:
        // Works out each byte from its position alone: the opening tags first, then x without end.
        // It always fills the whole request, so the reader never sees a short read that would mark
        // the end.
        int32_t BSRead(int32_t count, int32_t position, void* destination) override {
            static const std::string head = "<plist><array><string>";
            auto* out = static_cast<char*>(destination);
            for (int32_t i = 0; i < count; ++i) {
                const size_t at = static_cast<size_t>(position) + i;
                out[i] = at < head.size() ? head[at] : 'x';
            }
            return count;
        }
        // No length is announced either, so the test can finish only because the reader stops at
        // its own limit for the text of one value.
        int32_t BSEoF() override { return kStreamNoLimit; }
    };
    TempRef<ICollectionReader> reader(static_cast<ICollectionReader*>(
        MakeByClass(CLSID_XXMLCollectionReader, IID_ICollectionReader)));
    TempRef<TStream> stream(new TEndlessString);
    EXPECT_ERROR_STATUS(reader->ReadStream(stream.Get(), kCollectionFormatXMLPropertyList, 0,
                                           IID_ICollectionContainer),
                        kStatusCollectionUnreadable);
}

TEST(PlistReader, ArgumentsAndOneReaderForSeveralReads) {
    TempRef<ICollectionReader> reader(static_cast<ICollectionReader*>(
        MakeByClass(CLSID_XXMLCollectionReader, IID_ICollectionReader)));
    const std::string good = "<plist><array><integer>7</integer></array></plist>";
    TempRef<TPtrStream> stream(new TPtrStream(good.data(), static_cast<int32_t>(good.size())));
    EXPECT_ERROR_STATUS(reader->ReadStream(stream.Get(), 2, 0, IID_ICollectionContainer),
                        kStatusCollectionBadFormat);
    EXPECT_ERROR_STATUS(
        reader->ReadStream(nullptr, kCollectionFormatXMLPropertyList, 0, IID_ICollectionContainer),
        kStatusMissing);
    // A failed read leaves the reader fit for the next one.
    const std::string bad = "<plist><array><integer><true/>";
    TempRef<TPtrStream> badStream(new TPtrStream(bad.data(), static_cast<int32_t>(bad.size())));
    EXPECT_ERROR_STATUS(reader->ReadStream(badStream.Get(), kCollectionFormatXMLPropertyList, 0,
                                           IID_ICollectionContainer),
                        kStatusCollectionMalformed);
    // Starts without setting the position, so it relies on the call refused for its format having
    // left this stream at its beginning.
    TempRef<IArray> array(static_cast<IArray*>(
        reader->ReadStream(stream.Get(), kCollectionFormatXMLPropertyList, 0, IID_IArray)));
    EXPECT_FALSE(array); // the container does not answer IArray
    // The read before went through the whole document even though its result was null, so the
    // stream must go back to the start.
    stream->SetPos(0);
    TempRef<ICollectionContainer> container(static_cast<ICollectionContainer*>(reader->ReadStream(
        stream.Get(), kCollectionFormatXMLPropertyList, 0, IID_ICollectionContainer)));
    EXPECT_EQ(RootOf<IArray>(container.Get(), IID_IArray)->GetIntegerAt(0, 0), 7);
    // Neither object answers another interface, nor lets itself be aggregated.
    EXPECT_EQ(reader->AcquireInterface(IID_ICollectionFormatter), nullptr);
    TempRef<IVLUnknown> outer(MakeByClass(CLSID_XXMLCollectionFormatter, IID_IVLUnknown));
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->AcquireInterface(IID_ICollectionReader), nullptr);
    // The third argument offers an outer object to aggregate with, and both classes must refuse it
    // with an error instead of ignoring it.
    for (const TGUID& classId : {CLSID_XXMLCollectionReader, CLSID_XXMLCollectionFormatter})
        EXPECT_ERROR_STATUS(MakeByClass(classId, IID_IVLUnknown, outer.Get()), kStatusBadParameter);
}

TEST(PlistText, Base64DecodesWhatItEncodes) {
    // Lengths 0 to 69 cover the three possible paddings many times over, as well as the step from
    // one line to two after 60 bytes.
    for (size_t length = 0; length < 70; ++length) {
        std::vector<uint8_t> bytes(length);
        // The factor 37 is odd, so the values do not repeat within 256 bytes, and a lost, doubled
        // or swapped byte shows up.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(i * 37 + 11);
        std::string text;
        AppendBase64Lines(&text, bytes.data(), bytes.size());
        // The room is worked out from the text size, line ends included, so it may be more than
        // needed. The decoder returns how many bytes it really wrote, and the buffer is cut to
        // that before comparing.
        std::vector<uint8_t> back(Base64DecodedRoom(text.size()));
        back.resize(DecodeBase64(text.c_str(), back.data()));
        EXPECT_EQ(back, bytes) << length;
    }
}

// The cycle the settings files go through: read a file with the collection service, change
// the tree, and write it only when the container says it was modified.
TEST(PlistFiles, SaveAndLoadThroughTheCollectionService) {
    namespace fs = std::filesystem;
    // The test seed and the address of this local variable go into the name to keep runs that
    // share the temporary folder apart. Only the address is taken in its own initializer, so the
    // path is not read before it exists.
    const fs::path folder =
        fs::temp_directory_path() /
        ("vorlano_plist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + std::to_string(reinterpret_cast<uintptr_t>(&folder)));
    fs::create_directories(folder);
    const TFilePath file((folder / "State.plist").string());
    TempRef<ICollectionService> service(AcquireCollectionService());

    EXPECT_ERROR_STATUS(
        service->ReadContainer(const_cast<TFilePath*>(&file), 2, IID_ICollectionContainer, 0),
        kStatusCollectionBadFormat);
    // A read refused for its format must not leave a new file behind.
    EXPECT_FALSE(fs::exists(folder / "State.plist"));

    auto container = NewContainer();
    auto root = NewRoot<IMutableDictionary>(container.Get(), kCollectionKindDictionary,
                                            IID_IMutableDictionary);
    // Creating an empty root does not count as a change; the integer set next does.
    EXPECT_FALSE(container->IsModified());
    root->SetInteger(Atom("Left"), 120, false);
    TempRef<ICollectionFormatter> formatter(static_cast<ICollectionFormatter*>(
        MakeByClass(CLSID_XXMLCollectionFormatter, IID_ICollectionFormatter)));
    EXPECT_EQ(formatter->FormatKind(), kCollectionFormatXMLPropertyList);
    // From here the formatter's IsModified answers for this container, which is how a caller
    // learns whether a save is needed.
    formatter->SetContainer(container.Get());
    ASSERT_TRUE(formatter->IsModified());
    {
        TempRef<TStream> stream(file.Create(kPermReadWriteShared));
        // Cuts the file to nothing before writing, so that a shorter list would leave no tail of
        // an earlier, longer one behind the closing tag.
        stream->SetEoF(0);
        formatter->WriteTo(stream.Get());
        // Closed before the service opens the same file for reading below.
        stream->Close();
    }
    EXPECT_FALSE(formatter->IsModified());

    TempRef<ICollectionContainer> loaded(static_cast<ICollectionContainer*>(
        service->ReadContainer(const_cast<TFilePath*>(&file), kCollectionFormatXMLPropertyList,
                               IID_ICollectionContainer, 0)));
    ASSERT_TRUE(loaded);
    // The reader fills the tree through many changes, but a freshly loaded container must count as
    // unmodified, or every load would lead to a save.
    EXPECT_FALSE(loaded->IsModified());
    EXPECT_EQ(RootOf<IDictionary>(loaded.Get(), IID_IDictionary)->GetInteger(Atom("Left"), 0), 120);
    fs::remove_all(folder);
}

TEST(PlistWriter, RefusesWhatItCannotWrite) {
    TempRef<ICollectionFormatter> formatter(static_cast<ICollectionFormatter*>(
        MakeByClass(CLSID_XXMLCollectionFormatter, IID_ICollectionFormatter)));
    TempRef<TTempStream> stream(new TTempStream);
    // No container has been set yet, so the stream alone is not enough.
    EXPECT_ERROR_STATUS(formatter->WriteTo(stream.Get()), kStatusMissing);
    EXPECT_ERROR_STATUS(formatter->SetContainer(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(formatter->WriteObject(nullptr), kStatusMissing);
    bool missing = false;
    // Checks the class of the exception, not a status, so it is caught by hand. It arrives as a
    // pointer with a reference that the handler must release.
    try {
        formatter->SetContainer(formatter.Get()); // not a container
    } catch (CException* e) {
        missing = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missing);
    auto container = NewContainer();
    formatter->SetContainer(container.Get());
    // A container is set by now, so the error can come only from the missing stream. The earlier
    // refusals did not keep the formatter from accepting it.
    EXPECT_ERROR_STATUS(formatter->WriteTo(nullptr), kStatusMissing);
    EXPECT_EQ(formatter->AcquireInterface(IID_ICollectionReader), nullptr);
}

TEST(PlistText, NumberAndDateTextsScanAsTheCLibraryDoes) {
    // Numbers too large or too small for a float are still accepted: 1e99 becomes infinity and
    // 1e-99 becomes 0. The scan stops at the first character that does not fit, as at the x in
    // 2.5e3x, and fails only when no number was found before it.
    const struct {
        const char* text;
        bool ok;
        float value;
    } reals[] = {{" 2.5e3x", true, 2500.0f}, {"-0.75", true, -0.75f},
                 {"+1", true, 1.0f},         {"1e99", true, INFINITY},
                 {"-1e99", true, -INFINITY}, {"1e-99", true, 0.0f},
                 {"INF", true, INFINITY},    {"", false, 0},
                 {"+-1", false, 0},          {"x1", false, 0}};
    for (const auto& c : reals) {
        float value = 0;
        EXPECT_EQ(ScanPlistReal(c.text, &value), c.ok) << c.text;
        // After a failed scan the value is left unchecked, because the test makes no promise about
        // it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Kept out of the table because NaN is not equal even to itself.
    float nan = 0;
    EXPECT_TRUE(ScanPlistReal("NAN", &nan));
    EXPECT_TRUE(std::isnan(nan));
    // The count covers the six fields from year to seconds plus the character after them, so a
    // date ending in Z gives 7 and one without gives 6. Scanning stops at the first field that is
    // absent: "2001-02" gives 2, and the seconds stay 0. The year may have more than four digits.
    const struct {
        const char* text;
        int converted;
        uint32_t year;
        double seconds;
        char after;
    } dates[] = {{"2001-02-03T04:05:06.5Z", 7, 2001, 6.5, 'Z'},
                 {" 2001-02-03T04:05:06", 6, 2001, 6, 0},
                 {"12345-01-01T00:00:00z", 7, 12345, 0, 'z'},
                 {"2001", 1, 2001, 0, 0},
                 {"2001-02", 2, 2001, 0, 0},
                 {"x", 0, 0, 0, 0}};
    for (const auto& c : dates) {
        const TPlistDateText date = ScanPlistDate(c.text);
        EXPECT_EQ(date.converted, c.converted) << c.text;
        EXPECT_EQ(date.year, c.year) << c.text;
        EXPECT_EQ(date.seconds, c.seconds) << c.text;
        EXPECT_EQ(date.after, c.after) << c.text;
    }
}
