// The structuring-comment scanner of EPS pictures over hand-made PostScript, with the module's
// keyword texts, and the EPS reader's answers that come from it.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/eps_reader.h"
#include "extensions/Picture/readers/eps_streams.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/Picture/readers/ps_scanner.h"
#include "extensions/tests/module_load_fixture.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "graphics/values/colour.h"
#include "pictures/eps/eps_preview_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// 1.0 as a 16.16 fixed number, 65536. Expected values are built from it: 12.25 is 12 * 65536 +
// 16384.
constexpr Fixed kOne = 0x10000;

// SetUp points the picture module at a domain made from its own library file, so that the scanner
// finds its keyword texts. The tests then work at three levels: a scanner with info objects added
// to it, static functions of the EPS reader on a stream, and a whole reader on a record in memory.
// The member data holds the bytes behind the streams, so it can serve one text at a time.
class PSScannerTest : public ModuleLoadTest {
protected:
    PSScannerTest() : ModuleLoadTest("Picture") {}
    void SetUp() override {
        ModuleLoadTest::SetUp();
        // Has to be read before the next line replaces it, as TearDown puts this domain back.
        before = PictModuleDomain();
        __QuibExtInit(CDomain::Add(LibraryFile()));
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the earlier domain returns first, while the base fixture
        // is still set up, so later tests in the same process do not start with this test's
        // domain.
        __QuibExtInit(before);
        ModuleLoadTest::TearDown();
    }

    // A scanner over the text that has read its header line.
    std::unique_ptr<TPSScanner> ScannerOf(const std::string& text) {
        // The text is copied into the member so that the bytes given to the stream stay in place
        // after this method returns. The next call replaces them, so a scanner has to be finished
        // with before another text is loaded.
        data = std::vector<uint8_t>(text.begin(), text.end());
        TempRef<TStream> stream;
        stream.Attach(new TPtrStream(data.data(), int32_t(data.size())));
        // Throws kStatusEPSNoHeader if the text has no usable header line. Otherwise the scanner
        // stands behind that line, ready for info objects and Scan.
        return std::unique_ptr<TPSScanner>(CEPSFReader::AcquirePSScanner(stream.Get()));
    }
    // The bounding box of the text, through the reader's reading of it.
    std::vector<Fixed> BoxOf(const std::string& text) {
        data = std::vector<uint8_t>(text.begin(), text.end());
        TempRef<TStream> stream;
        stream.Attach(new TPtrStream(data.data(), int32_t(data.size())));
        // No expected box contains the raw value -1, so a number that the reader leaves unset
        // shows up in the comparison.
        Fixed box[4] = {-1, -1, -1, -1};
        CEPSFReader::ReadBoundingBox(stream.Get(), box);
        return {box[0], box[1], box[2], box[3]};
    }

    CDomain* before = nullptr;
    std::vector<uint8_t> data;
};

// The list counts from 1, as does the colour list below, so the same index names a colour and
// gives its value.
std::string Name(CStrList* names, int32_t i) {
    CStr s;
    names->GetAt(i, &s);
    return s.ToUTF8();
}

TDirectColor ColourAt(CFixedList* colours, int32_t i) {
    TDirectColor c;
    colours->GetAt(i, &c);
    return c;
}

TEST_F(PSScannerTest, TheHeaderLineGivesVersionAndEPSFPart) {
    struct TCase {
        const char* text;
        int32_t result;
        Fixed version;
        bool epsf;
        // The offset just behind the version text, before the line end: "%!PS-Adobe-3.0" has 14
        // characters, and " EPSF-3.0" adds 9 to make 23.
        int32_t end;
    } const cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n", kScanReadAtComment, 3 * kOne, true, 23},
        {"%!PS-Adobe-2.0\n%%EndComments\n", kScanReadAtComment, 2 * kOne, false, 14},
        // A version with two fraction digits, to the nearest 1/65536.
        {"%!PS-Adobe-2.15\n%%EndComments\n", kScanReadAtComment, 2 * kOne + 9830, false, 15},
        // A header line followed by PostScript ends the header there.
        {"%!PS-Adobe-3.0 EPSF-3.0\nnewpath\n", kScanHeaderEnd, 3 * kOne, true, 23},
    };
    for (const TCase& c : cases) {
        data.assign(c.text, c.text + std::string(c.text).size());
        TempRef<TStream> stream;
        stream.Attach(new TPtrStream(data.data(), int32_t(data.size())));
        // Built directly and not through ScannerOf, which would already have read the header line
        // that is tested here.
        TPSScanner scanner(stream.Get());
        // Starts as the opposite of the expected answer, so the case fails if the scanner does not
        // set it.
        bool epsf = !c.epsf;
        int32_t end = -1;
        Fixed version = 0;
        // The result tells what follows the header line: a further comment, or PostScript that
        // ends the header.
        EXPECT_EQ(scanner.ReadHeaderLine(&epsf, &end, &version), c.result) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
        EXPECT_EQ(epsf, c.epsf) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
    // Data that is no PostScript is refused with the reader's error.
    EXPECT_ERROR_STATUS(ScannerOf("GIF89a and so on\n\n\n"), kStatusEPSNoHeader);
    // Beginning with "%!" is not enough; the line has to go on as a PS-Adobe header.
    EXPECT_ERROR_STATUS(ScannerOf("%!FontType1-1.0\n%%EOF\n"), kStatusEPSNoHeader);
}

TEST_F(PSScannerTest, TheBoundingBoxIsReadFromHeaderOrTrailer) {
    struct TCase {
        const char* text;
        // The four numbers in the order of the comment, as fixed values: -5.5 is -(5 * 65536 +
        // 32768) = -360448.
        std::vector<Fixed> box;
    } const cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: test\n%%BoundingBox: 10 20 110 70\n%%EndComments\n"
         "newpath\n",
         {10 * kOne, 20 * kOne, 110 * kOne, 70 * kOne}},
        // Signs, fractions, tabs and CR line ends.
        {"%!PS-Adobe-3.0 EPSF-3.0\r%%BoundingBox:\t-5.5 +0 12.25 7\r%%EndComments\r",
         {-(5 * kOne + kOne / 2), 0, 12 * kOne + 16384, 7 * kOne}},
        // Deferred to the trailer.
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n0 0 moveto\n"
         "%%Trailer\n%%BoundingBox: 1 2 3 4\n%%EOF\n",
         {kOne, 2 * kOne, 3 * kOne, 4 * kOne}},
        // Deferred without parentheses, the trailer's lines after other PostScript.
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: atend\n%%EndComments\nshowpage\r\n"
         "%%Trailer\r\nend\r\n%%BoundingBox: 0 0 612 792\r\n%%EOF\r\n",
         {0, 0, 612 * kOne, 792 * kOne}},
        // Deferred with no trailer comment: the comment lines after the header serve.
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n%%BoundingBox: 0 0 8 9\n"
         "%%EOF\n",
         {0, 0, 8 * kOne, 9 * kOne}},
    };
    // Each text runs through a stream of its own, and the four numbers are compared at once, so a
    // wrong one is shown beside the others.
    for (const TCase& c : cases)
        EXPECT_EQ(BoxOf(c.text), c.box) << c.text;
}

TEST_F(PSScannerTest, AMissingOrUnusableBoundingBoxIsRefused) {
    // In order: a box after the header that the header did not defer to, a box with three numbers,
    // a box after PostScript has ended the header, and a deferred box that the trailer lacks. The
    // first differs from the last accepted case above only in that its header has no "(atend)".
    const char* const texts[] = {
        "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: test\n%%EndComments\n%%BoundingBox: 0 0 1 1\n",
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1\n%%EndComments\n",
        "%!PS-Adobe-3.0 EPSF-3.0\nnewpath\n%%BoundingBox: 0 0 1 1\n",
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n%%EOF\n",
    };
    for (const char* text : texts)
        EXPECT_ERROR_STATUS(BoxOf(text), kStatusEPSNoBoundingBox);
    // A number beyond 32 bits is refused, not wrapped.
    EXPECT_ERROR_STATUS(
        BoxOf("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 99999999999 1\n%%EndComments\n"),
        kStatusEPSNumberOverflow);
}

TEST_F(PSScannerTest, FontListsWithContinuationsAndResources) {
    // A "%%+" line continues the comment before it, so Courier is a needed font and Optima a
    // supplied one. Both can be told apart from the procset line, whose names must not be listed.
    // The "Late" comment stands behind the end of the header.
    auto scanner = ScannerOf("%!PS-Adobe-3.0 EPSF-3.0\n"
                             "%%DocumentNeededFonts: Times-Roman Helvetica\n"
                             "%%+ Courier\n"
                             "%%DocumentSuppliedResources: procset Foo 1 0\n"
                             "%%+ font ABCDEF+Palatino (Zapf)\n"
                             "%%+ font Optima\n"
                             "%%DocumentNeededResources: (font) Symbol\n"
                             "%%EndComments\n%%DocumentFonts: Late\n");
    TPSFontMap fonts;
    // Ends the scan at %%EndComments. Without it "Late" would be read too, since its keyword is
    // registered on the next line.
    scanner->AddInfo(new TEndHeaderInfo);
    // TFontInfo takes each word as a font name, while TResFontInfo takes names only after the word
    // "font", with or without parentheses. All four write into the same map, which has to exist
    // until Scan has returned.
    scanner->AddInfo(new TFontInfo(&fonts, kKeyDocumentFonts, kFontNeeded));
    scanner->AddInfo(new TFontInfo(&fonts, kKeyNeededFonts, kFontNeeded));
    scanner->AddInfo(new TResFontInfo(&fonts, kKeyNeededResources, kFontNeeded));
    scanner->AddInfo(new TResFontInfo(&fonts, kKeySuppliedResources, kFontSupplied));
    scanner->Scan();
    // The subset prefix of ABCDEF+Palatino and the parentheses of (Zapf) are still part of the
    // names here. The prefix is dealt with only when the reader makes its list for display.
    const TPSFontMap expected{
        {"ABCDEF+Palatino", kFontSupplied}, {"Courier", kFontNeeded}, {"Helvetica", kFontNeeded},
        {"Optima", kFontSupplied},          {"Symbol", kFontNeeded},  {"Times-Roman", kFontNeeded},
        {"(Zapf)", kFontSupplied}};
    EXPECT_EQ(fonts, expected);
}

TEST_F(PSScannerTest, CustomColoursKeepNamesAndValuesTogether) {
    // Beta is missing from the list of names and gets its entry from its value comment, while Mid
    // is named but never given a value. The black with an empty name must leave no entry.
    auto scanner = ScannerOf("%!PS-Adobe-3.0 EPSF-3.0\n"
                             "%%DocumentCustomColors: (Zeta Red) (Alpha Blue)\n"
                             "%%+ (Mid)\n"
                             "%%CMYKCustomColor: 0 1 0.5 0 (Zeta Red)\n"
                             "%%+ 1 0.25 (Alpha Blue)\n"
                             "%%RGBCustomColor: 0 0.5 1 (Beta)\n"
                             "%%RGBCustomColor: 0 0 0 ()\n"
                             "%%EndComments\n");
    TempRef<CStrList> names;
    names.Attach(new CStrList(nullptr, 0, 0));
    TempRef<CFixedList> colours;
    // The element size is that of a TDirectColor, because ColourAt copies whole elements out into
    // one.
    colours.Attach(new CFixedList(nullptr, int16_t(sizeof(TDirectColor)), 0, 0, 0, 0));
    scanner->AddInfo(new TEndHeaderInfo);
    // The info objects share both lists: entry i of one belongs to entry i of the other, so
    // whatever adds a name has to add a colour at the same place.
    scanner->AddInfo(new TColorNameInfo(names.Get(), colours.Get(), kKeyCustomColors));
    scanner->AddInfo(new TColorValueInfo(names.Get(), colours.Get(), true));
    scanner->AddInfo(new TColorValueInfo(names.Get(), colours.Get(), false));
    scanner->Scan();
    // Both counts have to hold before the loop reads entries 1 to 4 from each list.
    ASSERT_EQ(names->Count(), 4);
    ASSERT_EQ(colours->Count(), 4);
    // Each name keeps its own colour, wherever the list puts it.
    std::map<std::string, std::vector<uint16_t>> got;
    // Collected by name, so the test does not depend on the order in which the lists keep their
    // entries.
    for (int32_t i = 1; i <= 4; ++i) {
        const TDirectColor c = ColourAt(colours.Get(), i);
        got[Name(names.Get(), i)] = {uint16_t(c.kind), c.components[0], c.components[1],
                                     c.components[2], c.components[3]};
    }
    // Components run from 0 to 0xFFFF and are cut, not rounded: 0.5 * 65535 = 32767.5 becomes
    // 0x7FFF, and 0.25 * 65535 = 16383.75 becomes 0x3FFF. A name without a value, such as Mid,
    // stands as full black in CMYK.
    const std::map<std::string, std::vector<uint16_t>> want{
        // A component that cannot be read stays 0, as do those after it.
        {"Alpha Blue", {kColorCMYK, 0xFFFF, 0x3FFF, 0, 0}},
        {"Beta", {kColorRGB, 0, 0x7FFF, 0xFFFF, 0}},
        {"Mid", {kColorCMYK, 0, 0, 0, 0xFFFF}},
        {"Zeta Red", {kColorCMYK, 0, 0xFFFF, 0x7FFF, 0}},
    };
    EXPECT_EQ(got, want);
}

// A plate comment that names a file counts, whereas one that gives a position and length inside
// the same file ("#20480 1024") does not. A plate without a name is passed over, and a keyword
// that appears only as the text of another comment is no plate comment.
TEST_F(PSScannerTest, PlateCommentsTellWhetherPlatesLieInFilesOfTheirOwn) {
    struct TCase {
        const char* comment;
        bool ownFiles;
    } const cases[] = {
        {"%%CyanPlate: pic.c\n", true},
        {"%%BlackPlate: pic.k\n", true},
        {"%%PlateFile: (Cyan) EPS LOCAL pic.c\n", true},
        {"%%PlateFile: (Cyan) EPS #20480 1024\n", false},
        {"%%PlateFile: (Cyan) eps #20480 1024\n", false},
        {"%%PlateFile: (Cyan) DOS 0\n", false},
        {"%%PlateFile: () EPS LOCAL x\n", false},
        {"%%Creator: CyanPlate\n", false},
    };
    for (const TCase& c : cases) {
        auto scanner =
            ScannerOf(std::string("%!PS-Adobe-3.0 EPSF-3.0\n") + c.comment + "%%EndComments\n");
        // Starts as the wrong answer, so the info object has to set the flag for the false cases
        // as well.
        bool ownFiles = !c.ownFiles;
        scanner->AddInfo(new TEndHeaderInfo);
        scanner->AddInfo(new TDCSInfo(nullptr, &ownFiles));
        scanner->Scan();
        EXPECT_EQ(ownFiles, c.ownFiles) << c.comment;
    }
}

TEST_F(PSScannerTest, ThePhotoshopBlockIsFoundAndChecked) {
    // The lines hold 16 and 8 digits, so 8 + 4 = 12 bytes, the count that the first case
    // announces. The second case announces 40, which would take 80 digits.
    const std::string hex = "% 3842494D03ED0000\n% 00000010\n";
    const std::string head =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%EndComments\n"
        "%%BeginProlog\n%%EndProlog\n%ImageData: 1 1 8 3 0 1 2 \"beginimage\"\n";
    struct TCase {
        std::string text;
        // 0 stands for a block that was not found or failed a check.
        int32_t count;
    } const cases[] = {
        {head + "%BeginPhotoshop: 12\n" + hex + "%EndPhotoshop\n1 1 scale\n", 12},
        // More bytes than the block can hold.
        {head + "%BeginPhotoshop: 40\n" + hex + "%EndPhotoshop\n1 1 scale\n", 0},
        // Not hexadecimal.
        {head + "%BeginPhotoshop: 12\n% 38424Z\n%EndPhotoshop\n", 0},
        // No end line.
        {head + "%BeginPhotoshop: 12\n" + hex, 0},
    };
    for (const TCase& c : cases) {
        auto scanner = ScannerOf(c.text);
        TEPSPhotoShopRange range;
        // The block lies behind %%EndComments, yet it has to be found: with the Photoshop info
        // added, the scan must not stop at the end of the header.
        scanner->AddInfo(new TEndHeaderInfo);
        scanner->AddInfo(new TEPSPhotoShopInfo(&range));
        scanner->Scan();
        EXPECT_EQ(range.byteCount, c.count) << c.text;
        // Start and length mean something only for a block that was accepted. Here they cover 29
        // of the 30 characters of hex, all but the first "%".
        if (c.count == 0) continue;
        // From after the first line's "%" to before the end line's.
        EXPECT_EQ(c.text.substr(size_t(range.start), size_t(range.length)), hex.substr(1));
    }
}

TEST_F(PSScannerTest, StringsAndWordsAreCutAndUnescaped) {
    auto scanner =
        ScannerOf("%!PS-Adobe-3.0\n%%X: (a\\(b\\)c\\\\d\\101(e)f) " + std::string(300, 'w') + "\n");
    // The first line takes 15 bytes and "%%X: " another 5, so 20 is the opening parenthesis.
    scanner->SetPosition(20);
    EXPECT_EQ(scanner->ReadString(), kScanRead);
    // Escaped parentheses and the backslash lose their escape, the octal \101 is 65 and so "A",
    // and the balanced inner pair stays in the text without ending the string.
    EXPECT_EQ(scanner->Token(), "a(b)c\\dA(e)f");
    scanner->SkipBlanks();
    EXPECT_EQ(scanner->ReadWord(false), kScanRead);
    // The word of 300 letters is cut to the longest token and still counts as read.
    EXPECT_EQ(scanner->Token(), std::string(kScanLongestToken, 'w'));
    // An empty string is no string.
    auto empty = ScannerOf("%!PS-Adobe-3.0\n()\n\n\n");
    empty->SetPosition(15);
    EXPECT_EQ(empty->ReadString(), 0);
}

// Control characters in comments and binary data in the trailer are read past.
TEST_F(PSScannerTest, BinaryDataIsReadPast) {
    std::string binary;
    // All byte values in rising order, with the zero byte, both line-end characters and a single
    // "%" among them. That "%" is followed by "&", so the data cannot look like a "%%" comment.
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    // The blank after \x02 is needed: a hexadecimal escape takes in every hexadecimal digit that
    // follows, and the "ba" of "bar" would become part of it.
    const std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%Foo\x01\x02 bar\n"
                             "%%EndComments\n" +
                             binary + "\n%%Trailer\n" + binary +
                             "\n%%BoundingBox: 0 0 5 5\n%%EOF\n";
    EXPECT_EQ(BoxOf(text), (std::vector<Fixed>{0, 0, 5 * kOne, 5 * kOne}));
}

// An EPS with a binary preview header: the PostScript section is read from its place.
TEST_F(PSScannerTest, TheBinaryHeaderLeadsToThePostScriptSection) {
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 30 40\n%%EndComments\n";
    // Header, PostScript section and eight bytes for a preview, all zero at first, so header
    // fields that are not set below stay 0.
    std::vector<uint8_t> bytes(kEPSPreviewHeaderSize + ps.size() + 8, 0);
    // Writes the low byte first: 0x01020304 is stored as 04 03 02 01.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, kEPSPreviewMagic);
    // The fields at 4 and 8 are start and length of the PostScript section, those at 20 and 24
    // start and length of the preview, which follows directly behind it.
    put32(4, uint32_t(kEPSPreviewHeaderSize));
    put32(8, uint32_t(ps.size()));
    put32(20, uint32_t(kEPSPreviewHeaderSize + ps.size()));
    put32(24, 8);
    bytes[28] = bytes[29] = 0xFF;
    // The section has to start exactly where the field at 4 says, right behind the header.
    std::copy(ps.begin(), ps.end(), bytes.begin() + kEPSPreviewHeaderSize);
    TempRef<TStream> in;
    in.Attach(new TPtrStream(bytes.data(), int32_t(bytes.size())));
    Fixed box[4] = {};
    CEPSFReader::ReadBoundingBox(in.Get(), box);
    // Only the upper corner is checked, as the lower one is 0 both in the text and in the array
    // before the call.
    EXPECT_EQ(box[2], 30 * kOne);
    EXPECT_EQ(box[3], 40 * kOne);
    // A header whose PostScript section lies beyond the data is refused.
    bytes[8] = 0xFF;
    // The two low bytes of the length now read 0xFFFF, so the section claims 65535 bytes, far more
    // than the data has.
    bytes[9] = 0xFF;
    TempRef<TStream> bad;
    bad.Attach(new TPtrStream(bytes.data(), int32_t(bytes.size())));
    EXPECT_ERROR_STATUS(CEPSFReader::ReadBoundingBox(bad.Get(), box), kStatusEPSNoHeader);
}

// The reader's font list and custom colours, from a picture held in memory.
TEST_F(PSScannerTest, TheReaderListsFontsAndCustomColours) {
    // Needed, supplied and subset fonts together. A subset prefix is six capital letters and "+",
    // so ABCDEF+Optima has one, whereas abcdef+Futura only looks similar.
    const std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                             "%%DocumentNeededResources: font Times-Roman\n"
                             "%%DocumentSuppliedResources: font ABCDEF+Optima abcdef+Futura\n"
                             "%%DocumentSuppliedFonts: Garamond\n"
                             "%%DocumentCustomColors: (Spot)\n"
                             "%%CMYKCustomColor: 0.5 0 0 0 (Spot)\n%%EndComments\n";
    RItem item;
    item.New(int32_t(text.size()), 0);
    item.Record()->Write(0, text.data(), int32_t(text.size()));
    TempRef<CEPSFReader> reader;
    reader.Attach(new CEPSFReader);
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TValue list;
    // The list arrives with a status of its own, kStatusPropertyAdded, not with a plain zero.
    EXPECT_EQ(reader->GetProperty(kPropEPSFontNames, &list, nullptr, false), kStatusPropertyAdded);
    std::vector<std::string> got;
    const auto& elements = static_cast<const TValueList&>(list);
    // Elements count from 1, up to and including ElementCount.
    for (int32_t i = 1; i <= elements.ElementCount(); ++i) {
        TValue* entry = elements.NthElement(i);
        ASSERT_NE(entry, nullptr);
        TempRef<CStr> s;
        // The text and the element are two separate references: the text is taken first, and then
        // the element can be released.
        s.Attach(entry->AcquireStr());
        entry->Release();
        got.push_back(s.Get() ? s->ToUTF8() : "");
    }
    // The order follows the names as shown, by character code: Optima stands behind Garamond
    // although its full name starts with "A", and the small "a" comes after all capitals. A font
    // that is only needed gets no remark.
    EXPECT_EQ(got, (std::vector<std::string>{"Garamond (included)", "Optima (subset included)",
                                             "Times-Roman", "abcdef+Futura (included)"}));
    // Disposed of by the test once the texts have been copied into got.
    list.Dispose();

    TPictNamedColors named;
    // GetInfo fills in the two lists, and the test has to release both, which it does at the end.
    reader->GetInfo(nullptr, &named);
    ASSERT_NE(named.names, nullptr);
    ASSERT_NE(named.colors, nullptr);
    ASSERT_EQ(named.names->Count(), 1);
    EXPECT_EQ(Name(named.names, 1), "Spot");
    // The first component of Spot is 0.5, cut to 0x7FFF as in the scanner test above.
    EXPECT_EQ(ColourAt(named.colors, 1).components[0], 0x7FFF);
    named.names->Release();
    named.colors->Release();
}

// All bytes of a stream, read in pieces of `piece` bytes from `from` on.
std::string ReadAll(TStream* s, int32_t from = 0, int32_t piece = 7) {
    std::string out;
    s->SetPos(from);
    // Bounds the piece size: a caller must not ask for more than 64 bytes at a time.
    char buffer[64];
    // ReadMax may deliver less than was asked for, so only the n bytes it reports are added. A
    // count of 0 ends the loop.
    for (int32_t n; (n = s->ReadMax(piece, buffer)) > 0;)
        out.append(buffer, size_t(n));
    return out;
}

// A picture whose header defers its bounding box and names no EPSF version is shown to
// PostScript tools with the trailer's box in the header and an EPSF version in its first line.
TEST_F(PSScannerTest, TheStreamOfAPictureIsRepairedForPostScriptTools) {
    // The EPSF version added to the first line repeats the PS-Adobe version, 2.1 in the second
    // case. A picture that already has both must come through unchanged.
    struct TCase {
        std::string text;
        std::string expected;
    } const cases[] = {
        {"%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\nshowpage\n%%Trailer\n"
         "%%BoundingBox: 1 2 300 220\n%%EOF\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 1 2 300 220\n%%EndComments\nshowpage\n"
         "%%Trailer\n%%BoundingBox: 1 2 300 220\n%%EOF\n"},
        {"%!PS-Adobe-2.1\n%%BoundingBox: 0 0 5 5\n",
         "%!PS-Adobe-2.1 EPSF-2.1\n%%BoundingBox: 0 0 5 5\n"},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 5 5\n",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 5 5\n"},
    };
    for (const TCase& c : cases) {
        data.assign(c.text.begin(), c.text.end());
        auto* source = new TPtrStream(data.data(), int32_t(data.size()));
        TempRef<TStream> repaired;
        repaired.Attach(CEPSFReader::AcquireRepairedStream(source));
        ASSERT_NE(repaired.Get(), nullptr);
        // The length has to count the inserted text: in the first case 9 bytes for " EPSF-3.0" and
        // 4 because "1 2 300 220" is longer than "(atend)", 13 more than the source.
        EXPECT_EQ(repaired->EoF(), int32_t(c.expected.size())) << c.text;
        // Reads that span source, inserted text and source again.
        for (const int32_t piece : {1, 5, 13, 64})
            EXPECT_EQ(ReadAll(repaired.Get(), 0, piece), c.expected);
        // Where the version is inserted it takes up offsets 14 to 22, so these starts lie before
        // it, at its first byte, inside it and behind it.
        for (const int32_t from : {3, 14, 20, 30})
            EXPECT_EQ(ReadAll(repaired.Get(), from), c.expected.substr(size_t(from))) << from;
    }
    // Data that is no PostScript, or has no bounding box, is refused.
    for (const char* bad : {"not PostScript at all\n\n", "%!PS-Adobe-3.0\n%%EndComments\n"}) {
        data.assign(bad, bad + std::string(bad).size());
        // Any error status is accepted here, as the two texts fail for different reasons.
        EXPECT_NE(ErrorStatusOf([&] {
                      TempRef<TStream> r;
                      r.Attach(CEPSFReader::AcquireRepairedStream(
                          new TPtrStream(data.data(), int32_t(data.size()))));
                  }),
                  0)
            << bad;
    }
}

TEST_F(PSScannerTest, TheHexadecimalPhotoshopBlockIsDecoded) {
    // The two leading characters lie outside the block, which starts at offset 2. Blanks, both
    // kinds of line end and digits in mixed case have to be read past or accepted: "aB" is 0xAB
    // and "Ff 10" is 0xFF, 0x10.
    const std::string text = "xx% 0102aB\r\n% Ff 10\n%EndPhotoshop\n";
    data.assign(text.begin(), text.end());
    TempRef<TStream> source;
    source.Attach(new TPtrStream(data.data(), int32_t(data.size())));
    struct TCase {
        // The most bytes the stream may deliver; -1 sets no limit, so the data itself has to show
        // the end.
        int32_t limit;
        std::string expected;
    } const cases[] = {
        {5, "\x01\x02\xAB\xFF\x10"},
        {3, "\x01\x02\xAB"},
        // The data ends at the second "%" of a line: the bytes before it.
        {-1, "\x01\x02\xAB\xFF\x10"},
    };
    for (const TCase& c : cases) {
        TempRef<TStream> hex;
        hex.Attach(
            new CPSHexSubStream(source.Get(), false, false, 2, int32_t(text.size()) - 2, c.limit));
        // Asked before anything has been read, so the stream has to work out the number of decoded
        // bytes and not give the length of the hexadecimal text.
        EXPECT_EQ(hex->EoF(), int32_t(c.expected.size())) << c.limit;
        EXPECT_EQ(ReadAll(hex.Get(), 0, 2), c.expected) << c.limit;
        // The same position twice gives the same bytes, also after reading on.
        EXPECT_EQ(ReadAll(hex.Get(), 1, 1), c.expected.substr(1)) << c.limit;
        EXPECT_EQ(ReadAll(hex.Get(), 1, 3), c.expected.substr(1)) << c.limit;
    }
    // A block that is cut short delivers what it holds, then nothing.
    TempRef<TStream> cut;
    // Seven characters from offset 2 are "% 0102a". The last digit has no partner, so it gives no
    // byte.
    cut.Attach(new CPSHexSubStream(source.Get(), false, false, 2, 7, 100));
    EXPECT_EQ(ReadAll(cut.Get()), "\x01\x02");
    // The length follows what could be decoded, not the limit of 100.
    EXPECT_EQ(cut->EoF(), 2);
}

// The clip path of a Photoshop block in the picture's comments.
TEST_F(PSScannerTest, ThePhotoshopBlocksClipPathIsThePicturesClipPath) {
    // Nine lines of 32 bytes and one of 8 make the 296 bytes that %BeginPhotoshop announces below.
    // The count has to change together with these lines, or the block is refused.
    const char* const hexLines[] = {
        "3842494D03ED000000000010012C000000010001012C0000000100013842494D",
        "0BB700000000000504436C6970003842494D07D004436C697000000000EA0008",
        "0000000000000000000000000000000000000000000000000000000400020000",
        "0000000000000000000000000000000000000001000000000000000000000000",
        "0000000000000000000000000001000000000100000000000000010000000000",
        "0000010000000001010000000100000001000000010000000100000001000000",
        "0001010000000000000001000000000000000100000000000000000300020001",
        "0000000000000000000000000000000000000000000400000000000000000000",
        "0000000000000000000000000000000501000000010000000100000001000000",
        "0100000001000000",
    };
    std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%EndComments\n"
                       "%ImageData: 1 1 8 3 0 1 2 \"beginimage\"\n%BeginPhotoshop: 296\n";
    for (const char* line : hexLines)
        text += std::string("% ") + line + "\n";
    text += "%EndPhotoshop\n1 1 scale\n";
    // Returns the reader with one reference for the caller to attach. The item ends with the
    // lambda, while the reader goes on being used.
    const auto readerOf = [](const std::string& bytes) {
        RItem item;
        item.New(int32_t(bytes.size()), 0);
        item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
        auto* reader = new CEPSFReader;
        reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
        return reader;
    };
    TempRef<CEPSFReader> reader;
    reader.Attach(readerOf(text));
    // The path belongs to the caller, who frees it.
    TCubics* path = reader->ReadClipPath();
    ASSERT_NE(path, nullptr);
    Free(path);
    // A block whose bytes are no resources gives no clip path and no failure.
    std::string broken = text;
    // The replacement is as long as the text it replaces and is still hexadecimal, so the block
    // passes the scanner's checks and fails only when its content is read. The leading "% " makes
    // find hit the start of the first line.
    broken.replace(broken.find("% 3842494D"), 10, "% 00000000");
    TempRef<CEPSFReader> other;
    other.Attach(readerOf(broken));
    EXPECT_EQ(other->ReadClipPath(), nullptr);
}

// On a PostScript focus the picture's own PostScript, repaired, is placed onto the frame
// between a save and its restore.
TEST_F(PSScannerTest, OnAPostScriptFocusThePicturesOwnPostScriptIsPlaced) {
    // Both repairs are needed here, the EPSF version and the deferred box, so the output shows
    // that the repaired stream is written and not the record as it stands.
    const std::string text = "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\n"
                             "0 0.6 0 setrgbcolor 100 100 200 120 rectfill\nshowpage\n"
                             "%%Trailer\n%%BoundingBox: 100 100 300 220\n%%EOF\n";
    RItem item;
    item.New(int32_t(text.size()), 0);
    item.Record()->Write(0, text.data(), int32_t(text.size()));
    TempRef<CEPSFReader> reader;
    reader.Attach(new CEPSFReader);
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_TRUE(reader->CheckSkills(kPictSkillPostScript, nullptr));

    TempRef<XTestFontManager> fonts;
    fonts.Attach(new XTestFontManager);
    TVectorStream out;
    TempRef<Sorvex::XPSFocus> focus;
    focus.Attach(new Sorvex::XPSFocus);
    // The page is 612 by 792 in fixed numbers, the shift by 16 being the same as a multiplication
    // by kOne.
    const TRect page(0, 0, 612 << 16, 792 << 16);
    focus->Open(&page, nullptr, fonts.Get(), &out, nullptr);
    // A frame twice the box's size.
    const TRect frame(10 * kOne, 20 * kOne, 410 * kOne, 260 * kOne);
    EXPECT_TRUE(reader->Draw(static_cast<IFocus*>(focus.Get()), nullptr, frame, nullptr, 0, nullptr,
                             nullptr));
    // The output has to be flushed before its bytes are looked at.
    out.Flush();
    const std::string written(out.bytes.begin(), out.bytes.end());
    const size_t save = written.find("save def");
    // The frame is 400 by 240 and the box 200 by 120, hence the scale of 2. The origin goes to the
    // frame's lower left corner, and the minus sign turns the y axis round. The box corner (300,
    // 220) becomes (200, 120), then (400, -240), and lands on (410, 20), the frame's upper right.
    const size_t scale = written.find("10. 260. translate 2. -2. scale");
    const size_t corner = written.find("-100. -100. translate");
    const size_t eps = written.find("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 100 300 220\n");
    const size_t restore = written.find("VLEPSState restore");
    // All five have to be found before they are compared: npos is the largest size_t, so a missing
    // later text would pass as "behind" the others.
    ASSERT_NE(save, std::string::npos) << written;
    ASSERT_NE(scale, std::string::npos) << written;
    ASSERT_NE(corner, std::string::npos) << written;
    ASSERT_NE(eps, std::string::npos) << written;
    ASSERT_NE(restore, std::string::npos) << written;
    EXPECT_LT(save, scale);
    EXPECT_LT(scale, corner);
    EXPECT_LT(corner, eps);
    EXPECT_LT(eps, restore);
    // Searched for from the picture's header on, so it is the end of the picture's own text that
    // is found, which shows that it was written to its last line.
    EXPECT_NE(written.find("%%EOF\n", eps), std::string::npos);
    focus->Close(nullptr);
}

} // namespace
