// The PostScript focus: its writer and formatters, the document structure, the standard
// insertions and its failures.
#include "print/postscript/ps_focus.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/test_domain_list.h"
#include "print/postscript/page_ref_insertion.h"
#include "core/tests/exception_expect.h"
#include "print/info/print_notifiers.h"
#include "print/postscript/ps_save_level.h"
#include "print/postscript/ps_std_insertions.h"
#include "print/tests/job/print_job_fixture.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Sorvex::kPSArgFixed;
using Sorvex::kPSArgInt;
using Sorvex::kPSArgStr;
using Sorvex::XPSFocus;

// Moves on by one character after each hit, so overlapping occurrences count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The length is compared first because the subtraction would wrap round for a text shorter than
// `end`, and compare would then throw for a position outside the text.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- the writer ----

TEST(PSFixedText, CasesOfTheNumberFormat) {
    // The values are 16.16 fixed point and come out with at most four decimals, without trailing
    // zeros but always with the point. So 0x5555 is 21845 / 65536 and gives 0.3333, while 1 is
    // about 0.000015 and gives "0.". The smallest value has no positive counterpart in 32 bits, so
    // it cannot be written by negating it and putting a minus in front.
    struct TCase {
        Fixed value;
        const char* text;
    } cases[] = {
        {0, "0."},
        {-0x8000, "-0.5"},
        {0x10000, "1."},
        {-(12 * 0x10000 + 0x4000), "-12.25"},
        {0x5555, "0.3333"},
        {0x7FFFFFFF, "32767.9999"}, // no bias at the largest value
        {static_cast<Fixed>(0x80000000u), "-32768."},
        {72 << 16, "72."},
        {1, "0."},
    };
    for (const TCase& c : cases) {
        char text[16];
        // The returned length alone decides how much of the buffer is compared, so the test does
        // not rely on a terminating zero.
        const int n = FormatPSFixed(c.value, text);
        EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.text) << c.value;
    }
}

TEST(PSFocusWriter, FormattedFixedAndPlaceholders) {
    TPSFocusFixture f(false);
    // A placeholder names an argument by its index, so ^0 can stand twice in the format while its
    // value, 0x8000 or 0.5, is passed once.
    f.Writer()->WriteFormatted("[ /ca ^0 /CA ^0 /SetTransparency pdfmark\n", Sorvex::kPSArgFixed,
                               int32_t{0x8000}, 0u);
    const double number = 2.5;
    CStr name("Gold");
    // The placeholders take the arguments out of order: ^1 is the double, passed by address, and
    // ^0 is -7. The code 0x12345 is unknown and comes without a value; it still uses up index 3,
    // so ^3 stays in the text as it is and ^4 finds the 9.
    f.Writer()->WriteFormatted("^1 ^0 ^2 ^3 ^4\n", Sorvex::kPSArgInt, int32_t{-7},
                               Sorvex::kPSArgDouble, &number, Sorvex::kPSArgStr, &name,
                               uint32_t{0x12345}, Sorvex::kPSArgInt, int32_t{9}, 0u);
    // Eleven values make index 10 reachable. The digits after the caret have to be read as one
    // number: ^10 gives "3.", whereas reading ^1 and then a plain 0 would give "-0.50".
    f.Writer()->WriteFixed("^0 ^1 ^10 :T\n", 11, 0x10000, -0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 3 << 16);
    EXPECT_EQ(f.Text(), "[ /ca 0.5 /CA 0.5 /SetTransparency pdfmark\n"
                        "2.5 -7 Gold ^3 9\n"
                        "1. -0.5 3. :T\n");
}

TEST(PSFocusWriter, NamesAndStrings) {
    TPSFocusFixture f(false);
    f.Writer()->WriteName("name");
    f.Writer()->WriteText(" ");
    // A name with a space cannot follow a slash as one token, so it is written as a string and
    // converted with cvn. "1st", which begins with a digit, is treated the same way, and the empty
    // name becomes a bare slash.
    f.Writer()->WriteName("a b");
    f.Writer()->WriteText(" ");
    f.Writer()->WriteName("");
    f.Writer()->WriteText(" ");
    f.Writer()->WriteName("1st");
    f.Writer()->WriteText("\n");
    // An octal escape takes up to three digits, so the character 1 before a '7' has to be written
    // in full as \001; a shorter form would swallow the 7. The line feed below has nothing after
    // it and gets by with \12.
    const uint8_t digitAfter[] = {0x01, '7'};
    f.Writer()->WriteString(digitAfter, 2, 0);
    const uint8_t lineFeed[] = {'\n'};
    f.Writer()->WriteString(lineFeed, 1, 0);
    const uint8_t parens[] = {'(', 'x', ')', '\\', 0xE9, 0x41};
    f.Writer()->WriteString(parens, 6, 0);
    const uint8_t wide[] = {'h', 0, 'i', 0};
    // The length counts characters, not bytes: 2 stands for the four bytes of "hi" in 16-bit
    // units, and the last argument marks them as wide.
    f.Writer()->WriteString(wide, 2, 1);
    EXPECT_EQ(f.Text(), "/name (a b)cvn / (1st)cvn\n(\\0017)(\\12)(\\(x\\)\\\\\\351A)(hi)");
}

TEST(PSFocusWriter, HexadecimalBreaksAfter160Digits) {
    TPSFocusFixture f(false);
    std::string bytes(100, '\xAB');
    f.Writer()->BeginEncodedData(Sorvex::kPSDataHex);
    // A hundred bytes make 200 digits. The break after digit 160 brings the text to 201 characters
    // and leaves 40 digits on the second line, which is the column reported below.
    f.Writer()->WriteData(100, bytes.data());
    std::string text = f.Text();
    ASSERT_EQ(text.size(), 201u);
    EXPECT_EQ(text[160], '\n');
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(f.Writer()->GetColumn(), 40);
    // Ending the data closes the line that was still open, which gives the second line feed.
    f.Writer()->EndEncodedData();
    text = f.Text();
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(Count(text, "\n"), 2u);
}

TEST(PSFocusWriter, EexecBeginAndEndWriteTheFourLeadingBytes) {
    TPSFocusFixture f(false);
    f.Writer()->BeginEncodedData(Sorvex::kPSDataEexec);
    f.Writer()->EndEncodedData();
    const std::string text = f.Text();
    // Four encrypted bytes make eight hexadecimal digits, and the line feed is the ninth
    // character.
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[8], '\n');
    // Decrypting gives the four percent signs back.
    uint16_t key = 55665;
    for (int i = 0; i < 4; ++i) {
        const uint8_t cipher = static_cast<uint8_t>(std::stoi(text.substr(i * 2, 2), nullptr, 16));
        EXPECT_EQ(cipher ^ (key >> 8), '%');
        // The next key depends on the cipher byte just read, so the bytes have to be decrypted in
        // order. At the start 55665 >> 8 is 0xD9, and a percent sign, 0x25, is therefore written
        // as 0xFC. The unsigned factors keep the product from overflowing a signed int, and the
        // cast keeps the low 16 bits.
        key = static_cast<uint16_t>((cipher + key) * 52845u + 22719u);
    }
}

TEST(PSFocusWriter, SpotColoursAsProcessAnswersNoChangeTheSecondTime) {
    TPSFocusFixture f(false);
    TValue on;
    on.Set(kTypeBoolean, uintptr_t{1});
    EXPECT_EQ(f.focus->SetProperty(kPropSpotColorsAsProcess, &on, nullptr), kStatusChangedDone);
    // Setting the value it already has is a success without a change, so the status is 0 and not
    // kStatusChangedDone.
    EXPECT_EQ(f.focus->SetProperty(kPropSpotColorsAsProcess, &on, nullptr), 0);
    TValue answer;
    EXPECT_EQ(f.focus->GetProperty(kPropSpotColorsAsProcess, &answer, nullptr, false), 0);
    EXPECT_TRUE(answer.GetBoolean());
    // The screen kind is refused when it comes as a boolean; given as an enumeration, as in
    // AScreenGivenBeforeTheSetupIsThePagesScreen, it is taken.
    EXPECT_EQ(f.focus->SetProperty(kPropScreenKind, &on, nullptr), kStatusRefused);
    EXPECT_EQ(f.focus->GetProperty(0x12345, &answer, nullptr, false), kStatusRefused);
    // The page being printed belongs to a print job, which this focus has not.
    EXPECT_EQ(f.focus->GetProperty(0x8682A, &answer, nullptr, false), kStatusNotAvailable);
}

TEST(PSFocusWriter, TheDefaultSpaceMatrixTurnsThePageUp) {
    TPSFocusFixture f(false);
    f.focus->Translate(10 << 16, 20 << 16);
    TValue answer;
    ASSERT_EQ(f.focus->GetProperty(kPropDefaultSpaceMatrix, &answer, nullptr, false), 0);
    // The type is checked with an assertion because the payload is read as the address of a matrix
    // just below; with another type those bits need not be an address.
    ASSERT_EQ(answer.Type(), kTMatrixClassTag);
    TSMatrix m;
    std::memcpy(&m, reinterpret_cast<const void*>(answer.payload), sizeof m);
    EXPECT_EQ(m.a, kFixedOne);
    // The negative d turns the y axis over, because user coordinates grow downwards and
    // PostScript's default space grows upwards. The user point 0 5 therefore lands at 792 - 20 -
    // 5, or 767.
    EXPECT_EQ(m.d, -kFixedOne);
    // The user point 0 0 lies at 10 20 on the page: 10 right, 772 up in default space.
    EXPECT_EQ(m.tx, 10 << 16);
    EXPECT_EQ(m.ty, 772 << 16);
}

// ---- the document structure ----

TEST(PSFocusDocument, HeaderAndCloseAloneHaveNoEndComments) {
    TPSFocusFixture f;
    CStr title("Plan");
    f.focus->WriteHeader(false, 2, 0, &title, nullptr, nullptr);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // text begins and not merely that the lines occur.
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n%%Title: Plan\n", 0), 0u) << text;
    EXPECT_EQ(text.find("%%EndComments"), std::string::npos);
    // No setup opened vhDict, so the trailer has no "end" to close it with.
    EXPECT_TRUE(EndsWith(text, "%%Trailer\n%%EOF\n")) << text;
    EXPECT_EQ(text.find("%%Pages:"), std::string::npos);
}

TEST(PSFocusDocument, TheTrailerClosesTheSetupDictionary) {
    TPSFocusFixture f;
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    // EndSetup is called without BeginSetup and still leaves a setup that began vhDict, so the
    // trailer has to write the matching "end".
    f.focus->EndSetup();
    f.focus->Close(nullptr);
    EXPECT_TRUE(EndsWith(f.Text(), "%%EndSetup\n%%Trailer\nend\n%%EOF\n")) << f.Text();
}

TEST(PSFocusDocument, FirstPageBringsCommentsPrologAndSetup) {
    TPSFocusFixture f;
    f.manager->needed = "font Courier";
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    // No prolog or setup has been asked for. Starting the first page is what makes the focus write
    // the missing sections, and closing it ends the page and the document.
    f.focus->BeginPage(nullptr, nullptr);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    // The parts are listed in the order in which they must appear. The page count stands in the
    // header although it is known only at the end, which works because the fixture holds the
    // output back until Close.
    const char* order[] = {"%!PS-Adobe-3.0\n",
                           "%%Pages: 1\n",
                           "%%DocumentNeededResources: font Courier\n",
                           "%%EndComments\n",
                           "%%BeginProlog\n",
                           "/vhDict",
                           "%%EndProlog\n",
                           "%%BeginSetup\n",
                           "vhDict begin\n",
                           ("2 dict dup/PageSize[612. 792.]put dup/ImagingBBox null put "
                            "setpagedevice\n"),
                           "%%EndSetup\n",
                           "%%Page: 1 1\n",
                           "%%BeginPageSetup\n/vhSV save def\n",
                           "1. -1. scale 0. -792. :T\noMtx currentmatrix pop\n%%EndPageSetup\n",
                           "showpage\nvhSV restore\n",
                           "%%Trailer\nend\n%%EOF\n"};
    size_t at = 0;
    for (const char* part : order) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n---\n" << text;
        // Each search begins after the start of the previous hit, so a part that occurs only
        // earlier in the text is not found and the test fails.
        at = found + 1;
    }
    // The page of the document's size asks for no page device of its own.
    EXPECT_EQ(Count(text, "setpagedevice"), 1u);
    EXPECT_EQ(f.focus->DocState(), kDocEnd);
}

TEST(PSFocusDocument, ASecondPageEndsTheFirstAndAnotherSizeSetsThePageDevice) {
    TPSFocusFixture f;
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    const TRect landscape(0, 0, 792 << 16, 612 << 16);
    CStr label("ii");
    // No call ends the first page; beginning the second one does it. The label "ii" takes the
    // place of the page's name, while the running number after it is still 2.
    f.focus->BeginPage(&landscape, &label);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    const size_t second = text.find("%%Page: ii 2\n");
    ASSERT_NE(second, std::string::npos) << text;
    // Searches backwards from the second page's comment, so the showpage and restore it finds
    // belong to the first page. Close writes the other showpage.
    EXPECT_NE(text.rfind("showpage\nvhSV restore\n", second), std::string::npos);
    EXPECT_NE(text.find("PageSize[792. 612.]", second), std::string::npos);
    EXPECT_NE(text.find("%%Pages: 2\n"), std::string::npos);
    EXPECT_EQ(Count(text, "showpage"), 2u);
}

TEST(PSFocusDocument, SeparationModeHasPageTrailersAndNoTrailer) {
    TPSFocusFixture f;
    f.focus->SetFlags(kPSOptionSeparations | kPSOptionCMYK, true);
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    EXPECT_EQ(text.find("%%Trailer"), std::string::npos);
    // With separations each page begins two dictionaries, so two are ended in the page trailer
    // before the restore. The document then goes straight from the last restore to its end mark.
    EXPECT_NE(text.find("showpage\n%%PageTrailer\nend end\nvhSV restore\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("setdistillerparams\n"), std::string::npos);
    EXPECT_NE(text.find("end\n%%EndSetup\n"), std::string::npos);
    EXPECT_NE(text.find("HeliosSeparationDict begin\n[][(Cyan)(Magenta)(Yellow)(Black)][]false "
                        "Hsepsetup\n"),
              std::string::npos);
    EXPECT_NE(text.find("/HeliosSeparationDict"), std::string::npos); // procedure set 138
    EXPECT_TRUE(EndsWith(text, "vhSV restore\n%%EOF\n"));
}

TEST(PSFocusDocument, UnknownBoundsKeepThePageOriginAndExtremePagesStayInRange) {
    // Null bounds leave the page height unknown, so the origin is not moved: the translation is
    // "0. 0." where a Letter page has "0. -792.".
    TPSFocusFixture f(true, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    // The width from -32768 to almost 32768 is nearly 65536, more than a 16.16 value can hold. The
    // page size has to stop at the largest value, 32767.9999, instead of wrapping round to a
    // negative number.
    const TRect extreme(static_cast<Fixed>(0x80000000u), 0, 0x7FFFFFFF, 0x7FFFFFFF);
    f.focus->BeginPage(&extreme, nullptr);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    EXPECT_NE(text.find("1. -1. scale 0. 0. :T\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PageSize[32767.9999 32767.9999]"), std::string::npos) << text;
}

TEST(PSFocusDocument, NestedPassThroughWritesOnePair) {
    TPSFocusFixture f(false);
    f.focus->Escape(kPSEscapeBegin);
    // A second begin inside the first only deepens the nesting, so "psb" is written once and "pse"
    // comes with the end that closes the outermost level.
    f.focus->Escape(kPSEscapeBegin);
    const char raw[] = "1 0 0 setrgbcolor\n";
    // The length leaves out the zero that ends the literal, which would otherwise go into the
    // output.
    f.focus->Escape(kPSEscapeBytes, raw, int32_t{sizeof raw - 1});
    f.focus->Escape(kPSEscapeEnd);
    f.focus->Escape(kPSEscapeEnd);
    f.focus->Escape(kPSEscapeEnd); // one end too many changes nothing
    // This begin follows a surplus end and still writes its mark, so the depth did not drop below
    // zero. The end that follows has to match the kind of begin, hence "pse-nosave".
    f.focus->Escape(kPSEscapeBeginNoSave);
    f.focus->Escape(kPSEscapeEnd);
    EXPECT_EQ(f.Text(), "psb\n1 0 0 setrgbcolor\npse\npsb-nosave\npse-nosave\n");
}

TEST(PSFocusDocument, StoredItemsAndResourceTemplatesPassThroughRaw) {
    TEnglishProgramResources resources;
    TPSFocusFixture f(false);
    const char raw[] = "0 0 moveto 10 10 lineto stroke\n";
    RItem item;
    item.New(static_cast<int32_t>(sizeof raw - 1), 0);
    THandle bytes;
    item.Lock(&bytes, true);
    std::memcpy(bytes.Lock(), raw, sizeof raw - 1);
    item.Unlock(&bytes, true);
    // The whole item goes out first; a length of 8 then gives "0 0 move", and 1000 is cut down to
    // what is there. The length 0 and the item without data add nothing, so the expected text has
    // three pieces.
    f.focus->Escape(kPSEscapeItem, &item, kPSEscapeWholeItem);
    f.focus->Escape(kPSEscapeItem, &item, int32_t{8});
    f.focus->Escape(kPSEscapeItem, &item, int32_t{1000}); // no more than the item holds
    f.focus->Escape(kPSEscapeItem, &item, int32_t{0});
    RItem none;
    f.focus->Escape(kPSEscapeItem, &none, kPSEscapeWholeItem);
    EXPECT_EQ(f.Text(), std::string(raw) + "0 0 move" + raw);

    TPSFocusFixture g(false);
    const CStr address("http://example.org/");
    // The template is named by its list and its index, and the pairs of code and value after it
    // fill its placeholders up to the closing 0. The fixed value 0x8000 becomes 0.5, so the
    // rectangle reads [1 0.5 3 4].
    g.focus->Escape(kPSEscapeResourceString, kResTypeStringList, int{kPSFragmentsList}, int32_t{1},
                    kPSArgInt, int32_t{1}, kPSArgFixed, int32_t{0x8000}, kPSArgInt, int32_t{3},
                    kPSArgInt, int32_t{4}, kPSArgStr, &address, uint32_t{0});
    CStr fragment;
    ResGetString(kPSFragmentsList, 1, &fragment, nullptr);
    // The template has to be there for the comparison below to mean anything, so an empty one
    // stops the test.
    ASSERT_FALSE(fragment.IsEmpty());
    EXPECT_EQ(g.Text(), "[ /Rect [1 0.5 3 4] /Border [0 0 0] /Action << /Subtype /URI /URI "
                        "(http://example.org/) >> /Subtype /Link /ANN pdfmark\n");
}

TEST(PSFocusDocument, OutsideTextStaysOnItsCommentLine) {
    TPSFocusFixture f;
    // A line feed in the title would end the comment and leave the rest to be run as PostScript.
    // The title is therefore written as a string in which the line feed becomes \012 and the
    // parentheses are escaped; a plain title such as "Plan" stays bare.
    CStr title("Plan\n) showpage (");
    CStr user("Ann\r\nB");
    std::string longName(400, 'x');
    CStr creator(longName.c_str());
    f.focus->WriteHeader(false, 2, 0, &title, &creator, &user);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    EXPECT_NE(text.find("%%Title: (Plan\\012\\) showpage \\()\n"), std::string::npos) << text;
    EXPECT_NE(text.find("%%For: (Ann\\015\\012B)\n"), std::string::npos) << text;
    size_t start = 0;
    // Measures each line without its line feed. The 400 characters of the creator are what would
    // break the limit of 255 if they were written in one piece.
    for (size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        EXPECT_LE(end - start, 255u);
    EXPECT_EQ(text.find("\n) showpage"), std::string::npos);
}

TEST(PSFocusDocument, EPSHeaderAndSetupWithoutPageDevice) {
    TPSFocusFixture f;
    f.focus->WriteHeader(true, 1, 0, nullptr, nullptr, nullptr);
    // The header stays open for further comments until the setup begins, so the caller can add the
    // bounding box here and it still comes before %%EndComments.
    f.focus->WriteFormatted("%%BoundingBox: ^0 ^1 ^2 ^3\n", Sorvex::kPSArgInt, int32_t{0},
                            Sorvex::kPSArgInt, int32_t{0}, Sorvex::kPSArgInt, int32_t{612},
                            Sorvex::kPSArgInt, int32_t{792}, 0u);
    f.focus->BeginSetup();
    // With false the setup asks for no page device, so setpagedevice must not appear anywhere in
    // the text.
    f.focus->WriteSetup(false);
    f.focus->EndSetup();
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    EXPECT_EQ(text.find("setpagedevice"), std::string::npos);
    EXPECT_LT(text.find("%%BoundingBox: 0 0 612 792\n"), text.find("%%EndComments\n"));
}

TEST(PSFocusDocument, EmbeddedPageIsSelfContained) {
    TPSFocusFixture f;
    // The scale 0x8000 is 0.5 in both directions, and the shift is 0 across and 10 up. These
    // values come back in the expected "0.5 0.5 scale" and "0. 10. :T".
    f.focus->BeginEmbeddedPage(0x8000, 0x8000, 0, 10 << 16, true);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    EXPECT_EQ(text.rfind("userdict/vhSV save put\n%%BeginProlog\n", 0), 0u) << text;
    EXPECT_NE(text.find("%%EndProlog\nvhDict begin\n0.5 0.5 scale\n0. 10. :T\n"
                        "oMtx currentmatrix pop\n"),
              std::string::npos);
    // The closing lines undo the opening ones in reverse: "end" takes off vhDict and the restore
    // goes back to the state saved in the first line.
    EXPECT_TRUE(EndsWith(text, "end\nvhSV restore\n"));
}

// ---- insertions through the focus ----

TEST(PSFocusInsertions, ProcSetsAreWrittenOnceInAscendingOrder) {
    TPSFocusFixture f;
    f.focus->WriteProlog();
    ASSERT_NE(f.focus->ProcSetInsertion(), nullptr);
    f.Writer()->MarkProcSetIncluded(134, BaseDomain());
    f.Writer()->MarkProcSetIncluded(134, BaseDomain());
    f.Writer()->MarkProcSetIncluded(130, BaseDomain());
    // Taken after the valid marks, so the later ones can be shown to change nothing: 127 and 160
    // lie outside the range the mask covers, and 130 comes with no domain.
    const uint32_t mask = f.focus->ProcSetInsertion()->Mask();
    f.Writer()->MarkProcSetIncluded(127, BaseDomain());
    f.Writer()->MarkProcSetIncluded(160, BaseDomain());
    f.Writer()->MarkProcSetIncluded(130, nullptr);
    EXPECT_EQ(f.focus->ProcSetInsertion()->Mask(), mask);
    // A set's bit is its number less 128, so 130 is bit 2 and 134 is bit 6. With the two lowest
    // bits, which were not marked here, the mask is 0x47. On this scale 160 would be bit 32, one
    // more than the mask has.
    EXPECT_EQ(mask, 0x3u | (1u << 2) | (1u << 6));
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    // Set 134 was marked twice and before 130, yet it is written once and after it: the output
    // follows the bits of the mask and not the order of the calls.
    EXPECT_EQ(Count(text, "procset VorlanoGlyphs "), 1u);
    EXPECT_EQ(Count(text, "procset VorlanoPatterns "), 1u);
    EXPECT_LT(text.find("VorlanoBase"), text.find("VorlanoPage"));
    EXPECT_LT(text.find("VorlanoPage"), text.find("VorlanoGlyphs"));
    EXPECT_LT(text.find("VorlanoGlyphs"), text.find("VorlanoPatterns"));
    EXPECT_LT(text.find("VorlanoPatterns"), text.find("%%EndProlog"));
}

TEST(PSFocusInsertions, ScreeningWritesOnlyWithAScreen) {
    TPSFocusFixture f;
    // This insertion gets no screen, so nothing may appear in front of the bar.
    auto* keep = new TScreeningInsertion;
    f.Writer()->SendInsertion(keep);
    f.Writer()->WriteText("|");
    auto* spot = new TScreeningInsertion;
    CStr body("pop");
    TValue function;
    function.Set(&body, kCStrClassTag);
    EXPECT_EQ(spot->SetProperty(kPropScreenKind, &function), kStatusChangedDone);
    TValue frequency;
    // The frequency is 16.16 fixed point in lines per centimetre: 0x190000 is 25, and 25 times
    // 2.54 gives the 63.5 lines per inch that are written. No angle is set, so the 45 is the
    // insertion's own.
    frequency.Set(kTypeFixed, uintptr_t{0x190000});
    EXPECT_EQ(spot->SetProperty(kPropScreenFrequency, &frequency), kStatusChangedDone);
    f.Writer()->SendInsertion(spot);
    f.focus->Close(nullptr);
    keep->Release();
    spot->Release();
    // A body without braces gets them: setscreen takes a procedure.
    EXPECT_EQ(f.Text(), "|63.5 45.{pop} setscreen\n");
}

TEST(PSFocusInsertions, AScreenWritesItsKindsProcedureOrItsOwn) {
    constexpr uint32_t kOtherKind = 0x43507878; // 'CPxx'
    // A spot function that is not blank wins over the kind, even over kScreenKeepPrinter. Without
    // one the kind picks the procedure, and a kind that has none writes nothing. A frequency of
    // zero or less writes nothing either, whatever the kind.
    const struct {
        const char* name;
        uint32_t kind;
        const char* spot; // null: none
        double frequency, angle;
        const char* written;
    } cases[] = {
        {"round dots", kScreenRoundDot, nullptr, 63.5, 45,
         "63.5 45.{dup mul exch dup mul add 1 exch sub} setscreen\n"},
        {"lines", kScreenLine, nullptr, 100, 0, "100. 0.{exch pop abs 1 exch sub} setscreen\n"},
        {"the printer's own", kScreenKeepPrinter, nullptr, 63.5, 45, ""},
        {"a kind of no screen", kOtherKind, nullptr, 63.5, 45, ""},
        {"blanks are no spot function", kScreenLine, " \t ", 80, 30,
         "80. 30.{exch pop abs 1 exch sub} setscreen\n"},
        {"a spot function of its own", kScreenKeepPrinter, "{abs exch abs add 1 sub}", 60, 15,
         "60. 15.{abs exch abs add 1 sub} setscreen\n"},
        {"no lines at all", kScreenRoundDot, nullptr, 0, 45, ""},
        {"a negative frequency", kScreenRoundDot, nullptr, -10, 45, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPSFocusFixture f(false);
        const CStr spot(c.spot ? c.spot : "");
        // The spot is passed as null when the case has none, which keeps a missing spot function
        // apart from one that holds only blanks.
        f.Writer()->SetScreen(&c.frequency, &c.angle, c.kind, c.spot ? &spot : nullptr);
        f.focus->Close(nullptr);
        EXPECT_EQ(f.Text(), c.written);
    }
}

TEST(PSFocusInsertions, AScreenGivenBeforeTheSetupIsThePagesScreen) {
    // The document hands its screen over when the focus is set up, before the focus makes the
    // screening insertion of its set-up or its page.
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "an embedded page" : "a document set-up");
        TPSFocusFixture f;
        const TValue kind(kTypeEnumeration, kScreenLine);
        EXPECT_EQ(f.focus->SetProperty(kPropScreenKind, &kind, nullptr), kStatusChangedDone);
        // 40 lines per centimetre, 16.16; a quarter turn.
        const TValue frequency(kTypeFixed, uint32_t{40 << 16});
        EXPECT_EQ(f.focus->SetProperty(kPropScreenFrequency, &frequency, nullptr),
                  kStatusChangedDone);
        const TValue angle(kTypeFixed, uint32_t{0x4000});
        EXPECT_EQ(f.focus->SetProperty(kPropScreenAngle, &angle, nullptr), kStatusChangedDone);
        // The two ways create their screening insertion at different points, so each has to pick
        // up the values that were set on the focus beforehand.
        if (embedded) {
            f.focus->BeginEmbeddedPage(0x10000, 0x10000, 0, 0, false);
        } else {
            f.focus->BeginSetup();
            f.focus->WriteSetup(false);
            f.focus->EndSetup();
        }
        f.focus->Close(nullptr);
        const std::string text = f.Text();
        // 40 lines per centimetre times 2.54 are 101.6 per inch. The angle is a fraction of a full
        // turn: 0x4000 / 0x10000 is a quarter, or 90 degrees.
        EXPECT_NE(text.find("101.6 90.{exch pop abs 1 exch sub} setscreen\n"), std::string::npos)
            << text;
    }
    // A focus given no screen writes none.
    TPSFocusFixture plain;
    plain.focus->BeginEmbeddedPage(0x10000, 0x10000, 0, 0, false);
    plain.focus->Close(nullptr);
    EXPECT_EQ(plain.Text().find("setscreen"), std::string::npos);
}

TEST(PSFocusInsertions, SeparationDictionaryFollowsTheBlackAndSpotsBit) {
    for (bool blackAndSpots : {false, true}) {
        TPSFocusFixture f;
        // The second argument sets or clears the bit, and the bit comes out as the last operand
        // before Hsepsetup. It is in place before the insertion is sent.
        f.focus->SetFlags(0x4, blackAndSpots);
        auto* dict = new TColorSepDictInsertion;
        f.Writer()->SendInsertion(dict);
        dict->Release();
        f.focus->Close(nullptr);
        EXPECT_EQ(f.Text(), std::string("HeliosSeparationDict begin\n[][(Cyan)(Magenta)(Yellow)"
                                        "(Black)][]") +
                                (blackAndSpots ? "true" : "false") + " Hsepsetup\n");
    }
}

TEST(PSFocusInsertions, PlateOfOneSpotColour) {
    TPSFocusFixture f;
    f.focus->SetFlags(kPSOptionSeparations, true);
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    CStr gold("Gold");
    TValue names;
    names.Set(&gold, kCStrClassTag);
    // The plate names are set after the page has begun and still reach its separation dictionary,
    // since the output is held back until Close. Gold lands in the first list, in front of the
    // four process colours.
    EXPECT_EQ(f.focus->SetProperty(kPropPlateColorNames, &names, nullptr), kStatusChangedDone);
    EXPECT_EQ(f.focus->SetProperty(kPropPlateColor, &names, nullptr), kStatusChangedDone);
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    EXPECT_NE(text.find("%%PlateColor: Gold\nHeliosSeparationDict begin\n"
                        "[(Gold)][(Cyan)(Magenta)(Yellow)(Black)][]false Hsepsetup\n"),
              std::string::npos)
        << text;
}

// Writes the same text each time it is sent, which lets a test read from the output how often and
// where that happened. It keeps the pointer and no copy, so the text has to outlive it; the tests
// pass literals.
class TCountingInsertion final : public TPSInsertion {
public:
    explicit TCountingInsertion(const char* text) : text(text) {}
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) override {
        focus->WriteText(text);
    }
    const char* text;
};

TEST(PSFocusInsertions, MultiInsertionWritesOnceAndReferenceForwards) {
    TPSFocusFixture f;
    auto* multi = new TMultiPSInsertion;
    auto* a = new TCountingInsertion("a");
    auto* b = new TCountingInsertion("b");
    multi->Add(a);
    multi->Add(b);
    // The multi-insertion holds references of its own after Add, so the creator's references to
    // both parts can go before it is sent.
    a->Release();
    b->Release();
    f.Writer()->SendInsertion(multi);
    f.Writer()->WriteText("|");
    f.Writer()->SendInsertion(multi);
    f.Writer()->WriteText("|");
    auto* target = new TCountingInsertion("t");
    auto* reference = new TPSInsertionReference(target);
    target->Release();
    f.Writer()->SendInsertion(reference);
    f.Writer()->SendInsertion(reference);
    reference->Release();
    multi->Release();
    f.focus->Close(nullptr);
    // The first sending gives "ab" and the second nothing, hence the two bars side by side. The
    // reference, by contrast, forwards on both sendings and gives "tt".
    EXPECT_EQ(f.Text(), "ab||tt");
}

TEST(PSFocusInsertions, AddInsertionAfterAndRemove) {
    TPSFocusFixture f;
    auto* first = new TCountingInsertion("1");
    auto* last = new TCountingInsertion("3");
    auto* gone = new TCountingInsertion("x");
    f.Writer()->WriteText("<");
    f.Writer()->SendInsertion(first);
    f.Writer()->SendInsertion(last);
    f.Writer()->SendInsertion(gone);
    f.Writer()->WriteText(">");
    f.focus->RemoveInsertion(gone);
    f.focus->RemoveInsertion(gone); // not recorded any more: nothing happens
    TempRef<Sorvex::IPSInsertion> between(
        new Sorvex::XOldPSInsertionAdaptor(new TCountingInsertion("2")));
    // The adaptor's own reference to the new insertion is the one it keeps.
    Sorvex::XOldPSInsertionAdaptor* adaptor =
        static_cast<Sorvex::XOldPSInsertionAdaptor*>(between.Get());
    adaptor->Insertion()->Release();
    // The record of `first` is found through its adaptor only by identity of the adaptor; so
    // the new one goes after the record of `between`'s neighbour recorded as an interface.
    TempRef<Sorvex::IPSInsertion> anchor(new Sorvex::XOldPSInsertionAdaptor(first));
    // The anchor wraps `first` a second time and is added at the current end, after the ">", so
    // another "1" appears there. The "2" goes right behind that anchor, not behind the "1"
    // recorded earlier. With the "x" removed, the result is "<13>12".
    f.Writer()->AddInsertion(anchor.Get());
    f.Writer()->AddInsertionAfter(between.Get(), anchor.Get());
    first->Release();
    last->Release();
    gone->Release();
    f.focus->Close(nullptr);
    EXPECT_EQ(f.Text(), "<13>12");
}

// Names what it is told and keeps back the insertions whose text starts with "-".
class XNamingNotifier final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSInsertionNotifier>> {
public:
    bool AboutToSendInsertion(Sorvex::IPSInsertion* insertion, Sorvex::IPSFocus*) override {
        auto* adaptor = dynamic_cast<Sorvex::XOldPSInsertionAdaptor*>(insertion);
        auto* counting =
            adaptor ? dynamic_cast<TCountingInsertion*>(adaptor->Insertion()) : nullptr;
        // An insertion that is not a TCountingInsertion behind an adaptor is let through. The null
        // test has to come first, because the text is read through the pointer.
        return !counting || counting->text[0] != '-';
    }
    void DidSendInsertion(Sorvex::IPSInsertion*, Sorvex::IPSFocus*) override { ++sent; }
    void SetTaskText(const CStr& name, uint32_t kind, Sorvex::IPSInsertion* insertion,
                     Sorvex::IPSFocus*) override {
        tasks += name.ToUTF8();
        lastKind = kind;
        namedAdaptor = dynamic_cast<Sorvex::XOldPSInsertionAdaptor*>(insertion) != nullptr;
    }
    int sent = 0;
    std::string tasks;
    uint32_t lastKind = 0;
    bool namedAdaptor = false;
};

// Tells its notifier what it sends.
class TTellingInsertion final : public TPSInsertion {
public:
    void SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier* notifier) override {
        // A focus may be closed without a notifier, so the pointer is tested before use; the text
        // is written either way.
        if (notifier) notifier->SetTaskText(CStr("font F"), 0x237827, this, focus);
        focus->WriteText("t");
    }
};

TEST(PSFocusInsertions, TheCloseNotifierKeepsBackAndHearsTheTasks) {
    TPSFocusFixture f;
    auto* kept = new TCountingInsertion("-kept-");
    auto* sent = new TCountingInsertion("s");
    auto* telling = new TTellingInsertion;
    f.Writer()->WriteText("<");
    f.Writer()->SendInsertion(kept);
    f.Writer()->WriteText("|");
    f.Writer()->SendInsertion(sent);
    f.Writer()->SendInsertion(telling);
    f.Writer()->WriteText(">");
    kept->Release();
    sent->Release();
    telling->Release();
    TempRef<XNamingNotifier> notifier(new XNamingNotifier);
    // The insertions were only recorded until now. Close asks the notifier about each one, so
    // "-kept-" can still be held back although it was sent earlier.
    f.focus->Close(notifier.Get());
    EXPECT_EQ(f.Text(), "<|st>");
    // The insertion that was kept back is not reported as sent, so two of the three are counted.
    EXPECT_EQ(notifier->sent, 2);
    EXPECT_EQ(notifier->tasks, "font F");
    EXPECT_EQ(notifier->lastKind, 0x237827u);
    // The task names the adaptor that stands for the old-style insertion.
    EXPECT_TRUE(notifier->namedAdaptor);
}

TEST(PSFocusInsertions, ThePrintJobsNotifierLetsEverythingThrough) {
    TPSFocusFixture f;
    auto* telling = new TTellingInsertion;
    f.Writer()->SendInsertion(telling);
    telling->Release();
    // The notifier is built with a null argument, and TTellingInsertion names a task to it on the
    // way, so it has to cope with that call and still let the text through.
    XPrintInsertionNotifier notifier(nullptr);
    f.focus->Close(&notifier);
    EXPECT_EQ(f.Text(), "t");
}

TEST(PSFocusInsertions, ANotifierSourceWithoutTheInterfaceIsRefused) {
    TPSFocusFixture f;
    TempRef<XTestFontManager> notANotifier(new XTestFontManager);
    // The font manager is a valid object but does not answer for the notifier's interface. Close
    // has to report an error instead of treating it as a notifier.
    EXPECT_NE(ErrorStatusOf([&] { f.focus->Close(notANotifier.Get()); }), 0);
    // The outputs went all the same: a second close has nothing to write.
    f.focus->Close(nullptr);
}

TEST(PSFocusInsertions, SaveLevelsWriteTheirInsertionsWhereTheyBegan) {
    TPSFocusFixture f;
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    f.Writer()->WriteText("drawing\n");
    TempRef<Sorvex::IPSSaveLevel> level(
        static_cast<Sorvex::IPSSaveLevel*>(f.Writer()->AcquireSaveLevel(Sorvex::IID_IPSSaveLevel)));
    ASSERT_TRUE(level);
    TempRef<Sorvex::IPSInsertion> font(
        new Sorvex::XOldPSInsertionAdaptor(new TCountingInsertion("%%font\n")));
    // The adaptor holds a reference of its own, so the one from new is given back here and the
    // adaptor alone keeps the insertion alive.
    static_cast<Sorvex::XOldPSInsertionAdaptor*>(font.Get())->Insertion()->Release();
    level->AddInsertion(font.Get());
    EXPECT_ERROR_STATUS(level->AddInsertion(nullptr), kStatusMissing);
    TempRef<Sorvex::IPSSaveLevel> parent(level->AcquireParent());
    ASSERT_TRUE(parent);
    // The common level of a level and its own parent is the parent. The comparison below is made
    // on the levels behind the interfaces, not on the interface pointers.
    TempRef<IVLUnknown> common(
        f.Writer()->CommonSaveLevel(level.Get(), parent.Get(), Sorvex::IID_IPSSaveLevel));
    EXPECT_TRUE(Sorvex::SaveLevelOf(common.Get()) == Sorvex::SaveLevelOf(parent.Get()));
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    // The level was acquired after "drawing" had been written, yet its insertion comes out ahead
    // of it, straight after the page's save, where the level began.
    EXPECT_LT(text.find("/vhSV save def\n%%font\n"), text.find("drawing\n")) << text;
}

// ---- events ----

// Records what it hears; may take itself or a neighbour off, or add one, while it is called.
class XEventSink final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSFocusEvents>> {
public:
    XEventSink(std::string* log, char name) : log(log), name(name) {}
    void OnFocusClose(IVLUnknown*) override {
        *log += name;
        *log += 'c';
        // The token for Unadvise is the address of the sink's IPSFocusEvents base, so the
        // static_cast has to come before the conversion to an integer. `join` is cleared after
        // use, so a second close event would not add the same sink twice.
        if (point && leave)
            point->Unadvise(
                reinterpret_cast<uintptr_t>(static_cast<Sorvex::IPSFocusEvents*>(leave)));
        if (point && join) {
            point->Advise(join);
            join = nullptr;
        }
    }
    void OnFocusDetach() override {
        *log += name;
        *log += 'd';
    }
    std::string* log;
    char name;
    Sorvex::IVLConnectionPoint* point = nullptr;
    XEventSink* leave = nullptr;
    XEventSink* join = nullptr;
};

TEST(PSFocusEvents, SinksHearCloseAndDetachAndMayChangeTheListMeanwhile) {
    std::string log;
    TempRef<XEventSink> a(new XEventSink(&log, 'a'));
    TempRef<XEventSink> b(new XEventSink(&log, 'b'));
    TempRef<XEventSink> c(new XEventSink(&log, 'c'));
    TempRef<XEventSink> d(new XEventSink(&log, 'd'));
    TempRef<Sorvex::IVLConnectionPoint> point;
    {
        TPSFocusFixture f;
        point.Attach(f.focus->FindConnectionPoint(Sorvex::IID_IPSFocusEvents));
        ASSERT_TRUE(point);
        // The focus has no connection point for an interface it does not send events through, and
        // says so with null.
        EXPECT_EQ(f.focus->FindConnectionPoint(kIID_IFocus), nullptr);
        TGUID iid{};
        point->GetConnectionInterface(&iid);
        EXPECT_TRUE(iid == Sorvex::IID_IPSFocusEvents);
        TempRef<Sorvex::IVLConnectionPointContainer> container(
            point->GetConnectionPointContainer());
        EXPECT_TRUE(container);
        EXPECT_ERROR_STATUS(point->Advise(nullptr), kStatusMissing);
        point->Advise(a.Get());
        point->Advise(b.Get());
        point->Advise(c.Get());
        a->point = point.Get();
        a->leave = b.Get(); // the next one leaves before its turn
        c->point = point.Get();
        c->join = d.Get(); // the last one adds one, which is still called
        f.focus->Close(nullptr);
    }
    // Read in pairs of sink and event: ac, cc, dc, then ad, cd, dd. Sink a removes b before its
    // turn, so b is missing from both rounds, while d, added by c during the close round, is still
    // called in it and takes part in the detach.
    EXPECT_EQ(log, "acccdcadcddd");
    // `point` is declared outside the block and outlives the focus through its own reference. Its
    // container is gone by then, so the answer must be null and not a stale pointer.
    TempRef<Sorvex::IVLConnectionPointContainer> gone(point->GetConnectionPointContainer());
    EXPECT_FALSE(gone);
}

class PSFocusJobTest : public PrintJobTest {};

TEST_F(PSFocusJobTest, TheInfoContextIsThePrintJobs) {
    MakeJob();
    TempRef<XPSFocus> focus(new XPSFocus);
    TempRef<XTestFontManager> manager(new XTestFontManager);
    TVectorStream out;
    TempRef<Sorvex::IAcquireInfoContext> acquire(static_cast<Sorvex::IPSFocus*>(focus.Get()),
                                                 Sorvex::IID_IAcquireInfoContext);
    ASSERT_TRUE(acquire);
    EXPECT_EQ(acquire->AcquireInfoContext(), nullptr) << "no print job yet";
    focus->Open(nullptr, job, manager.Get(), &out, nullptr);
    TempRef<Sorvex::IInfoContext> mine(acquire->AcquireInfoContext());
    TempRef<Sorvex::IInfoContext> jobs(
        static_cast<Sorvex::IInfoContext*>(job->AcquireInterface(Sorvex::IID_IInfoContext)));
    ASSERT_TRUE(mine);
    // The same pointer is expected, not merely an equal one: the focus passes on the job's context
    // instead of making its own.
    EXPECT_EQ(mine.Get(), jobs.Get());
    mine.Clear();
    acquire.Clear();
    focus->Close(nullptr);
}

// ---- text ----

TEST(PSFocusText, TextShapesAreShownUprightAtTheirPlaceEscaped) {
    TPSFocusFixture f(false);
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    f.focus->Translate(10 << 16, 20 << 16);
    const char16_t units[] = u"a(b)\\\u00E9\u4E2D";
    const TPoint anchor(5 << 16, 7 << 16);
    RShape text(kShapeText);
    // The length is in bytes: seven 16-bit units without the terminating zero make 14.
    text.SetText(static_cast<int16_t>(kEncodingUnicode), 2 * 7, units, &anchor, kShapeCopy);
    // Remembers how much the header and the page have written, so that only the output of the two
    // shapes is compared.
    const size_t before = f.Text().size();
    f.focus->DrawShape(text);
    TRect box(0, 0, 10 << 16, 10 << 16);
    f.focus->DrawShape(RShape(kShapeRect, &box, 0));
    // The anchor 5 7 and the translation 10 20 add up to the "15. 27. moveto" of the text. The
    // rectangle keeps its own coordinates and gets the translation through concat.
    const std::string written = f.Text().substr(before);
    // At the translated point, 12 points without a style size, turned back upright; the
    // parentheses and the backslash escaped, é as its octal byte, the CJK character as "?".
    // The rectangle goes through the translation as a concatenated matrix instead, in the
    // black the text set already.
    EXPECT_EQ(written, "0. g\ngsave 15. 27. moveto/Helvetica findfont[12. 0 0 -12. 0 0]makefont "
                       "setfont\n(a\\(b\\)\\\\\\351?) show grestore\n"
                       "gS\n[1. 0. 0. 1. 10. 20.] concat\ngS\n0. 0. 0. 10. 10. sfix\nrp\n"
                       "eofill\ngR\ngR\n")
        << written;
    f.focus->Close(nullptr);
}

// ---- failures ----

TEST(PSFocusFailures, StatusCodes) {
    TEnglishProgramResources resources;
    TempRef<XPSFocus> focus(new XPSFocus);
    TempRef<XTestFontManager> manager(new XTestFontManager);
    TVectorStream out;
    // A missing stream and a missing font manager are each refused, and a save level cannot be had
    // before a successful Open. The proper Open further down shows that the refusals leave the
    // focus usable.
    EXPECT_ERROR_STATUS(focus->Open(nullptr, nullptr, manager.Get(), nullptr, nullptr),
                        kStatusMissing);
    EXPECT_ERROR_STATUS(focus->Open(nullptr, nullptr, nullptr, &out, nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(focus->AcquireSaveLevel(Sorvex::IID_IPSSaveLevel), kStatusMissing);
    focus->Open(nullptr, nullptr, manager.Get(), &out, nullptr);
    focus->BeginDeferredOutput();
    focus->WriteSetup(true);
    TempRef<IVLUnknown> setupLevel(focus->AcquireSaveLevel(Sorvex::IID_IPSSaveLevel));
    focus->BeginEmbeddedPage(kFixedOne, kFixedOne, 0, 0, false);
    TempRef<IVLUnknown> embeddedLevel(focus->AcquireSaveLevel(Sorvex::IID_IPSSaveLevel));
    // The set-up and the embedded page begin separate levels with no ancestor in common, so the
    // question has no answer and is refused as a bad parameter.
    EXPECT_ERROR_STATUS(
        focus->CommonSaveLevel(setupLevel.Get(), embeddedLevel.Get(), Sorvex::IID_IPSSaveLevel),
        kStatusBadParameter);
    EXPECT_ERROR_STATUS(focus->AddInsertion(nullptr), kStatusMissing);
    focus->Close(nullptr);

    TempRef<ISorvexClassFactory> factory(new TSorvexClassFactory<XPSFocus>);
    EXPECT_ERROR_STATUS(
        factory->CreateInstance(static_cast<Sorvex::IPSFocus*>(focus.Get()), IID_IVLUnknown),
        kStatusBadParameter);
    // The count is taken relative to the present because `focus` from above is still alive.
    const int32_t living = XPSFocus::Living();
    TempRef<IVLUnknown> made(factory->CreateInstance(nullptr, Sorvex::IID_IPSFocus));
    EXPECT_TRUE(made);
    EXPECT_EQ(XPSFocus::Living(), living + 1);
    // Dropping the only reference has to destroy the focus, which brings the count back to where
    // it started.
    made.Clear();
    EXPECT_EQ(XPSFocus::Living(), living);
}

TEST(PSFocusFailures, TheRegistryMakesTheFocusByItsClass) {
    TEnglishProgramResources resources;
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    ASSERT_TRUE(factories);
    // The object is requested as kIID_IFocus, and that is what makes the static_cast from
    // IVLUnknown to IFocus below valid.
    TempRef<IVLUnknown> made(
        factories->CreateInstance(Sorvex::kPSFocusClassId, nullptr, kIID_IFocus));
    ASSERT_TRUE(made);
    EXPECT_TRUE(IsPostScriptFocus(static_cast<IFocus*>(made.Get())));
}

} // namespace
