// The formula and floating-object ranges of the Word 97 text accesses, and the pictures behind
// the objects, on documents written here byte by byte.
#include "extensions/tests/wordio97/word97_fixture.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "storage/tests/document_file_fixture.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/typography/font_interfaces.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_text_access.h"
#include "text/engine/text_block_list.h"
#include "core/strings/str.h"
#include "text/styles/text_styles.h"
#include "word/word_contents.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace word97_ranges_test {

using namespace Word97;
using namespace Word97Fixture;

// One point in 16.16 fixed point, the unit of every width and height checked below. The records
// give sizes in twentieths of a point, so 1440 becomes 72 * kPt.
constexpr int32_t kPt = 0x10000;
const std::vector<uint8_t> kSpecial = {0x55, 0x08, 0x01};

struct TReader {
    // The handler starts with one reference, which the destructor gives back. Declared before the
    // access in each test, a TReader goes out of scope only after the access has been released.
    explicit TReader(const TWord97Streams& s) : reader(new TWord97HeaderHandler(s)) {}
    ~TReader() { reader->Release(); }
    TWord97HeaderHandler* reader;
};

// Reads the block the access stands on, so a NextRun that returned true must come first. The
// buffer holds 256 characters; a longer block takes several rounds, and the loop ends at the first
// count that is not positive.
std::u16string Block(XWord97TextAccess* access) {
    std::u16string out;
    char16_t buffer[256];
    int32_t got = 0;
    while ((got = access->GetCharacters(buffer, 256)) > 0)
        out.append(buffer, size_t(got));
    return out;
}

// Every block of the access, joined.
std::u16string Pull(XWord97TextAccess* access) {
    // Walks the access to its end, so it works once per access. Range iterators acquired
    // beforehand collect their ranges during this walk and can be examined afterwards.
    std::u16string out;
    while (access->NextRun())
        out += Block(access);
    return out;
}

// A character run of the special flag with more modifiers after it.
std::vector<uint8_t> SpecialWith(std::initializer_list<uint8_t> more) {
    // Works on a copy, so the shared kSpecial keeps its bytes for the other tests.
    std::vector<uint8_t> g = kSpecial;
    g.insert(g.end(), more.begin(), more.end());
    return g;
}
std::vector<uint8_t> PicLocation(uint32_t fcPic) {
    return {0x03,
            0x6A,
            uint8_t(fcPic),
            uint8_t(fcPic >> 8),
            uint8_t(fcPic >> 16),
            uint8_t(fcPic >> 24)};
}

// Each special character is read twice, with and without a formula iterator on the access. The
// placeholder text must come out the same both times, while the range may exist only where the
// iterator was asked for.
TEST(Word97FormulaRangeTest, SpecialCharactersGiveTheirPlaceholdersAndFormulas) {
    struct TCase {
        char16_t code;
        std::u16string placeholder, formula, picture;
    };
    const TCase cases[] = {
        {30, u"{DATE}", u"NOW()", u"SYSSHORTDATE"},
        {29, u"{DATE}", u"NOW()", u"D'. 'MMMM' 'YYYY"},
        {0, u"{PAGENUMBER}", u"VLPAGE()", u""},
        {31, u"{NEXT PAGENUMBER}", u"VLPAGE()+1", u""},
        {11, u"{TIME}", u"NOW()", u"SYSLONGTIME"},
        {37, u"{MONTH}", u"NOW()", u"MMMM"},
        {12, u"1", u"", u""}, // the section number: no formula
    };
    for (const TCase& c : cases) {
        for (bool asked : {true, false}) {
            // Gives each pass its own number in a failure message: code 30 traces as 61 when the
            // iterator was asked for and as 60 when it was not.
            SCOPED_TRACE(int(c.code) * 2 + asked);
            TDoc doc;
            doc.main = u"ab" + std::u16string(1, c.code) + u"\r";
            // Each run is given by the position where it ends and its property bytes. Here 0 to 2
            // is plain "ab", position 2 is the special character, and position 3 is the paragraph
            // end, so the access delivers three blocks.
            doc.charRuns = {{2, {}}, {3, kSpecial}, {4, {}}};
            TReader r(Build(doc));
            auto* access = new XWord97MainTextAccess(r.reader);
            // The iterator has to be acquired before the first NextRun, since ranges are recorded
            // while the access walks the text.
            ISorvexTextRangeIterator* formulas =
                asked
                    ? access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator)
                    : nullptr;
            ASSERT_TRUE(access->NextRun());
            EXPECT_EQ(Block(access), u"ab");
            EXPECT_FALSE(access->RunHasRanges());
            ASSERT_TRUE(access->NextRun());
            EXPECT_EQ(Block(access), c.placeholder);
            // Both conditions are needed: the section number (code 12) yields its placeholder "1"
            // but no range, even with an iterator present.
            const bool made = asked && !c.formula.empty();
            EXPECT_EQ(access->RunHasRanges(), made);
            if (formulas) {
                // A single AcquireNext while the access stands on the special character's block;
                // it answers null when that block has no formula.
                ISorvexTextRange* range = formulas->AcquireNext();
                ASSERT_EQ(range != nullptr, made);
                if (range) {
                    // Offsets count from the start of the current block and cover the whole
                    // placeholder: "{DATE}" gives 0 to 6, "{NEXT PAGENUMBER}" gives 0 to 17.
                    EXPECT_EQ(range->RunStartOffset(), 0);
                    EXPECT_EQ(range->RunEndOffset(), int32_t(c.placeholder.size()));
                    auto* formula = static_cast<IVLTextFormulaAccess*>(
                        range->AcquireInterface(IID_IVLTextFormulaAccess));
                    ASSERT_TRUE(formula);
                    CStr* text = formula->GetFormulaText(nullptr);
                    EXPECT_EQ(text->ToUTF16(), c.formula);
                    text->Release();
                    formula->Release();
                    // The format picture is asked of the access, not of the range, and so is read
                    // while the access still stands on this block. It tells apart codes 29 and 30,
                    // which share the formula NOW().
                    EXPECT_EQ(access->FormatPicture(), c.picture);
                    range->Release();
                }
            }
            ASSERT_TRUE(access->NextRun());
            EXPECT_EQ(Block(access), u"\r");
            EXPECT_FALSE(access->NextRun());
            if (formulas) formulas->Release();
            access->Release();
        }
    }
}

TEST(Word97FormulaRangeTest, TwoFormulasAtOnePositionGiveOneRangeAndResetAnswersAll) {
    TDoc doc;
    // The literal is split because "a" is a hexadecimal digit: written in one piece, the escape
    // would swallow it and give one character, 0x1EA.
    doc.main = u"\x1E"
               u"a\x1D\r";
    doc.charRuns = {{1, kSpecial}, {2, {}}, {3, kSpecial}, {4, {}}};
    TReader r(Build(doc));
    auto* access = new XWord97MainTextAccess(r.reader);
    // The cast to the concrete class gives access to Place and Ranges, which the tests use to add
    // ranges by hand and to count them.
    auto* formulas = static_cast<XWord97FormulaRangeIterator*>(
        access->AcquireRangeIterator(kFormulaRangeKind, IID_ISorvexTextRangeIterator));
    ASSERT_TRUE(access->NextRun());
    formulas->Place(1, u"NOW()"); // a second formula at the same block start
    EXPECT_EQ(formulas->Ranges().Count(), 1);
    // Nothing is read here; stepping over the runs is enough for the second formula, code 29, to
    // be recorded.
    while (access->NextRun()) {
    }
    EXPECT_EQ(formulas->Ranges().Count(), 2);
    // During a walk AcquireNext answers for the current block. After Reset it hands out the
    // collected ranges one after another from the first, wherever the access stands.
    formulas->Reset();
    for (int i = 0; i < 2; ++i) {
        ISorvexTextRange* range = formulas->AcquireNext();
        ASSERT_TRUE(range);
        // With the walk over, the ranges no longer lie in a current block: the start offset is -1,
        // where a range inside its block gave 0 in the test above.
        EXPECT_EQ(range->RunRelation(), 5);
        EXPECT_EQ(range->RunStartOffset(), -1);
        range->Release();
    }
    EXPECT_FALSE(formulas->AcquireNext());
    // Other kinds and interfaces are not served.
    EXPECT_FALSE(access->AcquireRangeIterator(kNameRangeKind, IID_ISorvexTextRangeIterator));
    // The kind is the right one here and only the interface is wrong. Both refusals answer null,
    // so there is nothing to release.
    EXPECT_FALSE(access->AcquireRangeIterator(kFormulaRangeKind, IID_IVLUnknown));
    formulas->Release();
    access->Release();
}

// The header with a cbHeader below its fixed part.
std::vector<uint8_t> ShortHeader(std::vector<uint8_t> picf) {
    // Offset 4 holds the 16-bit header length, the same field that the hand-built header of the
    // line-height test sets to kPicfBytes. The table comes in by value, so the caller's bytes stay
    // as they were.
    Set16(picf, 4, 10);
    return picf;
}

// A metafile that announces an embedded Macintosh picture of `length` bytes at `at`.
std::vector<uint8_t> MacMetafile(uint32_t at, uint32_t length) {
    static const uint8_t comment[60] = {
        0x14, 0x00, 0x00, 0x00, 0x26, 0x06, 0x0F, 0x00, 0x1E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x04,
        0x00, 0x14, 0x00, 0x00, 0x00, 0x57, 0x6F, 0x72, 0x64, 0x0E, 0x00, 0x4D, 0x69, 0x63, 0x72,
        0x6F, 0x73, 0x6F, 0x66, 0x74, 0x20, 0x57, 0x6F, 0x72, 0x64, 0x0E, 0x00, 0x00, 0x00, 0x26,
        0x06, 0x0F, 0x00, 0x12, 0x00, 0x57, 0x6F, 0x72, 0x64, 0xFF, 0xFF, 0x08, 0x00, 0x00, 0x00};
    // The layout is fixed by position: 18 zero bytes, the 60 comment bytes, then `at` at offset 78
    // and `length` at offset 82.
    std::vector<uint8_t> m(18, 0);
    m.insert(m.end(), comment, comment + 60);
    Put32(m, at);
    Put32(m, length);
    // Pads the metafile to 120 bytes, the length the cases announce. A picture at 100 with 12
    // bytes therefore ends at 112, inside the data.
    m.resize(120, 0xAB);
    return m;
}

// Places each picture header at offset 10 of the data stream and reads it back. A damaged header
// does not always fail: where the goal size is still usable, the picture is made empty with status
// 0, and only an unknown mode or a cut link name gives kStatusNotMade.
TEST(Word97ObjectTest, InlinePicturesAreReadByTheirMappingMode) {
    // The record carries 40 bytes, of which 17 precede the picture itself, so the stream delivered
    // for it is 40 - 16 - 1 = 23 bytes long.
    const std::vector<uint8_t> png = Cat({Rec(0xF01E, 0x6E0, std::vector<uint8_t>(40, 7))});
    std::vector<uint8_t> bse(kBseBytes, 0);
    bse[0] = kBlipPng;
    // The entry record comes first and the picture record directly after it, as the
    // drawing-records cases expect them behind the header.
    const std::vector<uint8_t> records = Cat({Rec(0xF007, kBlipPng, bse), png});
    // The first byte is the name's length, here 3 for "a.p". The cut case announces 9 characters
    // but supplies one, and is refused.
    std::vector<uint8_t> linkName = {3, 'a', '.', 'p'};
    struct TCase {
        const char* name;
        std::vector<uint8_t> picf;
        int32_t status;
        int32_t streamBytes; // -1: no stream (an empty picture)
        // In fixed-point points, and compared only when the status is 0; the refused cases leave
        // them at 0 as a mere filler.
        int32_t width, height;
        uint32_t dataType = 0; // of the stream, which a Macintosh picture reads high byte first
    };
    // Goal sizes of 200 are 10 pt, and scales are in thousandths: 500 and 2000 give 5 pt by 20 pt.
    // The two "kept" cases show that scaling is dropped for both axes together: with 1000 across
    // and 500 down, the height stays at 10 pt, and with 500 across and 0 down, the width does.
    const TCase cases[] = {
        {"metafile without data", Picf(8, 66, 1440, 720, 0, 0), 0, -1, 72 * kPt, 36 * kPt},
        {"metafile", Picf(8, 66 + 30, 20, 20, 0, 0, std::vector<uint8_t>(30, 1)), 0, 30, kPt, kPt,
         kDataTypeWmf},
        {"embedded Macintosh picture of no bytes",
         Picf(8, 66 + 120, 20, 20, 0, 0, MacMetafile(100, 0)), 0, -1, kPt, kPt},
        {"embedded Macintosh picture", Picf(8, 66 + 120, 20, 20, 0, 0, MacMetafile(100, 12)), 0, 12,
         kPt, kPt, kDataTypePict},
        {"empty", Picf(98, 68, 20, 20, 0, 0), 0, -1, kPt, kPt},
        {"linked", Picf(94, 72, 20, 20, 0, 0, linkName), 0, -1, kPt, kPt},
        {"linked, name cut", Picf(94, 72, 20, 20, 0, 0, {9, 'a'}), kStatusNotMade, -1, 0, 0},
        {"drawing records", Picf(100, 68 + uint32_t(records.size()), 20, 20, 0, 0, records), 0,
         40 - 16 - 1, kPt, kPt, kDataTypePng},
        {"unknown mode", Picf(7, 68, 20, 20, 0, 0), kStatusNotMade, -1, 0, 0},
        // Damaged headers: data are not read, the picture is empty at its goal size.
        {"metafile longer than the stream",
         Picf(8, 66 + 300, 20, 20, 0, 0, std::vector<uint8_t>(30, 1)), 0, -1, kPt, kPt},
        {"metafile with a short header",
         ShortHeader(Picf(8, 96, 20, 20, 0, 0, std::vector<uint8_t>(30, 1))), 0, -1, kPt, kPt},
        {"drawing records longer than the stream",
         Picf(100, 68 + uint32_t(records.size()) + 1, 20, 20, 0, 0, records), 0, -1, kPt, kPt},
        {"scale 1000 kept", Picf(98, 68, 200, 200, 1000, 500), 0, -1, 10 * kPt, 10 * kPt},
        {"scale 0 kept", Picf(98, 68, 200, 200, 500, 0), 0, -1, 10 * kPt, 10 * kPt},
        {"scaled", Picf(98, 68, 200, 200, 500, 2000), 0, -1, 5 * kPt, 20 * kPt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDoc doc;
        doc.main = u"x\r";
        doc.hasData = true;
        // Ten bytes of filler move the header away from the start of the stream, so a reader that
        // ignored the offset passed to it would fail.
        doc.data = std::vector<uint8_t>(10, 0);
        doc.data.insert(doc.data.end(), c.picf.begin(), c.picf.end());
        TReader r(Build(doc));
        TWord97Picture picture;
        ReadInlinePicture(*r.reader, 10, &picture);
        EXPECT_EQ(picture.status, c.status);
        // EoF serves as the stream's length. Using -1 for a missing stream keeps "no stream"
        // distinct from a stream of zero bytes.
        EXPECT_EQ(picture.stream ? picture.stream->EoF() : -1, c.streamBytes);
        if (picture.stream) {
            EXPECT_EQ(picture.stream->TextType(), c.dataType);
            // Only the Macintosh picture is read high byte first; the metafile and PNG streams
            // must not be marked swapped.
            EXPECT_EQ(picture.stream->Swapped(), c.dataType == kDataTypePict);
        }
        if (c.status == 0) {
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
        }
        TWord97Picture beyond;
        // An offset equal to the stream's size is the first one with no byte behind it, the
        // smallest offset that lies wholly beyond the data.
        ReadInlinePicture(*r.reader, uint32_t(doc.data.size()), &beyond);
        EXPECT_EQ(beyond.status, kStatusNotMade);
    }
}

// A linked picture's file is looked for only beside the document (a full path by its last name),
// and only as a regular picture file; otherwise the picture keeps only the file's name.
TEST(Word97ObjectTest, ALinkedPictureIsFoundBesideTheDocumentOrKeepsItsNameOnly) {
    TestChild::TTempFolder temp;
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before anything looks for it.
    std::ofstream(temp.path + "/here.png") << "png";
    std::ofstream(temp.path + "/notes.txt") << "text";
    struct TCase {
        std::string name;
        bool withFolder;
        std::string file; // found, below the folder
        // The name as stored in the header when the file was found, and only its last part when it
        // was not.
        std::u16string kept;
    };
    // here.png exists in the folder throughout, so the "..\" and http cases fail because of the
    // form of the name and not for lack of a file. notes.txt exists too, but does not count as a
    // picture file.
    const TCase cases[] = {
        {"here.png", true, "here.png", u"here.png"},
        {"C:\\Pictures\\here.png", true, "here.png", u"C:\\Pictures\\here.png"},
        {"C:\\Pictures\\gone.png", true, "", u"gone.png"},
        {"..\\here.png", true, "", u"here.png"},
        {"notes.txt", true, "", u"notes.txt"},
        {"http://example.com/here.png", true, "", u"here.png"},
        // A document that came from no file reads nothing.
        {"here.png", false, "", u"here.png"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The length takes one byte, so a name added to the cases must stay below 256 characters.
        std::vector<uint8_t> name = {uint8_t(c.name.size())};
        name.insert(name.end(), c.name.begin(), c.name.end());
        TDoc doc;
        doc.main = u"x\r";
        doc.hasData = true;
        doc.data = std::vector<uint8_t>(10, 0);
        // The total counts the 68 header bytes, the length byte and the name: "here.png" gives 68
        // + 9 = 77.
        const std::vector<uint8_t> picf =
            Picf(94, uint32_t(68 + name.size()), 1440, 720, 0, 0, name);
        doc.data.insert(doc.data.end(), picf.begin(), picf.end());
        TReader r(Build(doc));
        if (c.withFolder) r.reader->SetFolder(temp.path);
        TWord97Picture picture;
        ReadInlinePicture(*r.reader, 10, &picture);
        // A link whose file is not found is still a success: the status is 0, the link is marked,
        // and neither case carries a stream, because only the path is reported.
        EXPECT_EQ(picture.status, 0);
        EXPECT_TRUE(picture.linked);
        EXPECT_FALSE(picture.stream);
        EXPECT_EQ(picture.linkedFile, c.file.empty() ? "" : temp.path + "/" + c.file);
        EXPECT_EQ(picture.linkedName, c.kept);
        // The size comes from the header's goal size, 1440 by 720, and does not depend on whether
        // the file was found.
        EXPECT_EQ(picture.width, 72 * kPt);
        EXPECT_EQ(picture.height, 36 * kPt);
    }
}

TEST(Word97ObjectTest, ObjectSizesAreFittedToTheAvailableHeight) {
    struct TCase {
        int32_t type, available, width, height, fittedWidth, fittedHeight;
    };
    // Fitting leaves 4 pt of the available height free: 300 becomes 296. The second width is 100 *
    // 296 / 500 = 59.2 pt, which is 3879731 after the fraction is cut. In the fourth case a width
    // of half a point is raised to 6 pt while the height stays. An available height of 0 means no
    // limit, so the 2000 pt picture passes unchanged.
    const TCase cases[] = {
        // A picture 500 pt high where 300 pt are available: 296 pt, the width in proportion.
        {kObjectInlinePicture, 300 * kPt, 250 * kPt, 500 * kPt, 148 * kPt, 296 * kPt},
        {kObjectPictureShape, 300 * kPt, 100 * kPt, 500 * kPt, 3879731, 296 * kPt},
        // A text box keeps its width.
        {kObjectShape, 300 * kPt, 100 * kPt, 2000 * kPt, 100 * kPt, 296 * kPt},
        {kObjectInlinePicture, 300 * kPt, kPt / 2, 10 * kPt, 6 * kPt, 10 * kPt},
        {kObjectInlinePicture, 0, 100 * kPt, 2000 * kPt, 100 * kPt, 2000 * kPt},
        {kObjectInlinePicture, 300 * kPt, 10 * kPt, 20 * kPt, 10 * kPt, 20 * kPt},
    };
    for (const TCase& c : cases) {
        // FitObjectSize changes both values in place, so it gets copies and the case keeps its
        // input for the failure message.
        int32_t w = c.width, h = c.height;
        FitObjectSize(c.type, c.available, &w, &h);
        EXPECT_EQ(w, c.fittedWidth) << c.type << " " << c.height;
        EXPECT_EQ(h, c.fittedHeight) << c.type << " " << c.height;
    }
}

// A main text with a picture character, a drawn object anchored at a picture frame, one at a
// text box and one without an anchor.
TDoc ObjectsDoc(uint32_t* pictureAt) {
    TDoc doc;
    // Positions matter here: the inline picture is at 1 and the drawn objects are at 3, 4 and 5.
    // The literal is split after the first escape because "b" is a hexadecimal digit.
    doc.main = u"a\x01"
               u"b\x08\x08\x08\r";
    doc.charRuns = {
        {1, {}}, {2, SpecialWith({0x03, 0x6A, 10, 0, 0, 0})}, {3, {}}, {6, kSpecial}, {7, {}}};
    doc.hasData = true;
    doc.data = std::vector<uint8_t>(10, 0);
    const std::vector<uint8_t> picf = Picf(98, 68, 1440, 10000, 0, 0);
    doc.data.insert(doc.data.end(), picf.begin(), picf.end());
    // Each anchor gives a position, a shape id and a rectangle. 2000 by 12000 is 100 pt by 600 pt.
    // Position 5 has no entry, which makes its character the unanchored one.
    doc.anchors = {{3, 1025, 0, 0, 2000, 12000}, {4, 1026, 0, 0, 400, 400}};
    const std::vector<uint8_t> png = Rec(0xF01E, 0x6E0, std::vector<uint8_t>(40, 7));
    doc.wordTail = png;
    // Build writes the place of the tail bytes through this pointer, so the caller's variable must
    // stay alive for as long as the returned document is built from.
    doc.wordTailAt = pictureAt;
    doc.drawing = Group({{1, 1026}},
                        Cat({Shape(1025, kShapeTypePictureFrame, 1, 0),
                             Shape(1026, kShapeTypeTextBox, 0, 0x10000)}),
                        Bse(kBlipPng, uint32_t(png.size()), 0));
    return doc;
}

TEST(Word97FloatingObjectRangeTest, PicturesAndShapesBecomeFloatingObjects) {
    uint32_t pictureAt = 0;
    TDoc doc = ObjectsDoc(&pictureAt);
    Build(doc); // learns where the picture lands
    // The document is built twice because the drawing has to name the picture's address, which is
    // known only after a build. The second build differs from the first only in the offset handed
    // to Bse.
    const std::vector<uint8_t> png = doc.wordTail;
    doc.drawing = Group({{1, 1026}},
                        Cat({Shape(1025, kShapeTypePictureFrame, 1, 0),
                             Shape(1026, kShapeTypeTextBox, 0, 0x10000)}),
                        Bse(kBlipPng, uint32_t(png.size()), pictureAt));
    TReader r(Build(doc));
    auto* access = new XWord97MainTextAccess(r.reader);
    auto* floaters = static_cast<XWord97FloatingObjectRangeIterator*>(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    ASSERT_TRUE(floaters);
    std::vector<std::u16string> blocks;
    std::vector<int32_t> types;
    while (access->NextRun()) {
        blocks.push_back(Block(access));
        // Asked once for each block, the iterator answers null for a block without an object, in
        // step with RunHasRanges.
        ISorvexTextRange* range = floaters->AcquireNext();
        EXPECT_EQ(range != nullptr, access->RunHasRanges());
        if (!range) continue;
        // Whatever its real size, an object occupies one character in the text, the single space
        // delivered in its place.
        EXPECT_EQ(range->RunEndOffset(), 1);
        types.push_back(static_cast<XWord97FloatingObjectRange*>(range)->Object().type);
        range->Release();
    }
    // The unanchored drawn object gives nothing.
    EXPECT_EQ(blocks, (std::vector<std::u16string>{u"a", u" ", u"b", u" ", u" ", u"\r"}));
    EXPECT_EQ(types,
              (std::vector<int32_t>{kObjectInlinePicture, kObjectPictureShape, kObjectShape}));
    // The first section gave the available height: a letter page less its margins.
    EXPECT_EQ(r.reader->AvailableHeight(), 648 * kPt);

    // Without a document nothing is made; the size is not known before.
    XWord97FloatingObjectRange* shape = floaters->Ranges().At(1);
    TValue answer;
    EXPECT_EQ(shape->GetProperty(kPropRangeSize, &answer, nullptr, false), kStatusPropertyRefused);
    EXPECT_EQ(shape->GetProperty(kPropRangeObject, &answer, nullptr, false), kStatusNotMade);
    EXPECT_TRUE(answer.IsEmpty());
    // With no place for an answer the call returns 0, although the same property could not be made
    // a moment ago: nothing is built in this form.
    EXPECT_EQ(shape->GetProperty(kPropRangeObject, nullptr, nullptr, false), 0);
    EXPECT_EQ(shape->GetProperty(0x1234, &answer, nullptr, false), kStatusPropertyRefused);
    // The exception is thrown as a pointer to a counted object. It is released first and an int is
    // thrown in its stead, so the macro can check that something was thrown without leaking it.
    EXPECT_THROW(
        try { shape->SetProperty(kPropRangeSize, &answer, nullptr); } catch (CException* e) {
            e->Release();
            throw 1;
        },
        int);

    // The picture frame's picture and its anchor's size.
    TWord97Picture framed;
    ReadShapePicture(*r.reader, kStoryMain, 1025, &framed);
    EXPECT_EQ(framed.status, 0);
    ASSERT_TRUE(framed.stream);
    // The same 40-byte record as in the inline cases, so again 23 bytes are left for the picture.
    EXPECT_EQ(framed.stream->EoF(), 40 - 16 - 1);
    // The size is taken from the anchor's rectangle, 2000 by 12000, and is not fitted to the page
    // here: 600 pt stays although only 648 pt less margins of other objects is not at issue.
    EXPECT_EQ(framed.width, 100 * kPt);
    EXPECT_EQ(framed.height, 600 * kPt);
    int32_t w = 0, h = 0;
    ShapeSize(*r.reader, kStoryMain, 999, &w, &h);
    EXPECT_EQ(w, 10 * kPt); // no anchor: 10 pt by 10 pt
    EXPECT_EQ(h, 10 * kPt);
    // Shape 1025 has its anchor in the main story. Asked for in the footnotes it counts as
    // unanchored and falls back to 10 pt, so the story is part of the lookup.
    ShapeSize(*r.reader, kStoryFootnotes, 1025, &w, &h);
    EXPECT_EQ(h, 10 * kPt);
    floaters->Release();
    access->Release();
}

TEST(Word97FloatingObjectRangeTest, AShapeAfterDroppedCharactersIsFoundByItsOwnPosition) {
    TDoc doc;
    // A dropped special 5 before the drawn object, in the same run.
    doc.main = u"a\x05\x08\r";
    doc.charRuns = {{1, {}}, {3, kSpecial}, {4, {}}};
    // The anchor names position 2 of the stored text. Because the character at 1 is dropped, the
    // object comes out as the second delivered character, at offset 1.
    doc.anchors = {{2, 1026, 0, 0, 400, 400}};
    doc.drawing = Group({{1, 1026}}, Shape(1026, kShapeTypeTextBox, 0, 0x10000));
    TReader r(Build(doc));
    auto* access = new XWord97MainTextAccess(r.reader);
    auto* floaters = static_cast<XWord97FloatingObjectRangeIterator*>(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    EXPECT_EQ(Pull(access), u"a \r");
    ASSERT_EQ(floaters->Ranges().Count(), 1);
    // Finding id 1026 shows that the anchor was matched by the stored position; a lookup by the
    // delivered offset would have searched at 1 and found none.
    EXPECT_EQ(floaters->Ranges().At(0)->Object().id, 1026u);
    floaters->Release();
    access->Release();
}

TEST(Word97FloatingObjectRangeTest, AnEmbeddedObjectTakesItsFieldsIdAndAlternativePicture) {
    struct TCase {
        bool separatorOle; // the separator carries the object flag
        int32_t type;
        bool alternative;
    };
    for (const TCase& c :
         {TCase{true, kObjectOle, true}, TCase{false, kObjectInlinePicture, false}}) {
        TDoc doc;
        // A field: begin, code, separator, the picture of its result, end.
        doc.main = u"\x13"
                   u"E\x14\x01\x15\r";
        // Tells the fixture to treat the begin, separator and end characters as a field.
        doc.fields = true;
        const std::vector<uint8_t> ole = {0x0A, 0x08, 0x01, 0x03, 0x6A, 77, 0, 0, 0};
        // The runs isolate the separator at position 2 and the picture at position 3, so each can
        // have its own properties. Without the object flag the separator's run is empty and the
        // field is an ordinary one.
        doc.charRuns = {{2, {}},
                        {3, c.separatorOle ? ole : std::vector<uint8_t>{}},
                        {4, SpecialWith({0x03, 0x6A, 10, 0, 0, 0})},
                        {6, {}}};
        doc.hasData = true;
        doc.data = std::vector<uint8_t>(10, 0);
        const std::vector<uint8_t> picf = Picf(98, 68, 20, 20, 0, 0);
        doc.data.insert(doc.data.end(), picf.begin(), picf.end());
        TReader r(Build(doc));
        auto* access = new XWord97MainTextAccess(r.reader);
        auto* floaters = static_cast<XWord97FloatingObjectRangeIterator*>(
            access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
        while (access->NextRun()) {
        }
        // One range in both cases: an embedded object and the picture of its result are a single
        // object in the text, not two.
        ASSERT_EQ(floaters->Ranges().Count(), 1);
        const TWord97Object& o = floaters->Ranges().At(0)->Object();
        EXPECT_EQ(o.type, c.type);
        // The embedded object takes 77, the location stored at the separator. The plain picture
        // takes 10, the offset of its own header in the data stream; for the embedded object that
        // picture becomes the alternative.
        EXPECT_EQ(o.id, c.separatorOle ? 77u : 10u);
        EXPECT_EQ(o.alternative, c.alternative);
        floaters->Release();
        access->Release();
    }
}

} // namespace word97_ranges_test

namespace word97_paragraph_test {

using namespace Word97;
using namespace Word97Fixture;

// Builds the document, reads the main text in one go and gives back both references, the access
// before the reader it was made on.
std::u16string MainText(const TDoc& doc) {
    TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
    auto* access = new XWord97MainTextAccess(reader);
    const std::u16string out = word97_ranges_test::Pull(access);
    access->Release();
    reader->Release();
    return out;
}

TEST(Word97ParagraphTest, ASectionBreakOpeningAParagraphDeliversNothing) {
    struct TCase {
        std::u16string text;
        std::vector<int32_t> sections;
        std::u16string expected;
    };
    // The section lists hold boundaries, including the start and the end of the text. In the first
    // case the break at position 2 opens a paragraph and closes the section at 3, so it vanishes.
    // In the second, the break at 1 ends the paragraph "a" and becomes its paragraph end. With no
    // sections, the same character as in the first case delivers a paragraph end of its own, hence
    // two in a row.
    const TCase cases[] = {
        // The section ends after the break, inside the paragraph: the break alone goes.
        {u"a\r\x0C"
         u"b\r",
         {0, 3, 5},
         u"a\rb\r"},
        // The section ends with its paragraph: the break ends the paragraph.
        {u"a\x0C"
         u"b\r",
         {0, 2, 4},
         u"a\rb\r"},
        // A page break, no section.
        {u"a\r\x0C"
         u"b\r",
         {},
         u"a\r\rb\r"},
    };
    for (const TCase& c : cases) {
        TDoc doc;
        doc.main = c.text;
        doc.sectionCps = c.sections;
        EXPECT_EQ(MainText(doc), c.expected) << c.sections.size();
    }
}

TEST(Word97ParagraphTest, TheFirstSectionAndColumnsAreKeptForThePageSetup) {
    for (bool columns : {true, false}) {
        TDoc doc;
        doc.main = u"ab\r";
        doc.sectionCps = {0, 3};
        // Two columns with a line between them, a page 10 inches high.
        doc.sectionSprms = {0x20, 0xB0, 0x40, 0x38};
        // The column properties are added only in one pass, so the other proves that both column
        // flags stay off when the section says nothing about them.
        if (columns)
            doc.sectionSprms.insert(doc.sectionSprms.end(), {0x0B, 0x50, 1, 0, 0x19, 0x30, 1});
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
        auto* access = new XWord97MainTextAccess(reader);
        // The section's values are read from the handler only after the walk, so the text itself
        // is skipped.
        while (access->NextRun()) {
        }
        EXPECT_EQ(reader->MultiColumn(), columns);
        EXPECT_EQ(reader->LineBetweenColumns(), columns);
        // The height's bytes 0x40 and 0x38 are stored low byte first: 0x3840 is 14400 twentieths
        // of a point, or 720 pt.
        EXPECT_EQ(reader->FirstSection().yaPage, 14400u);
        // 10 inches less the two 1-inch margins.
        EXPECT_EQ(reader->AvailableHeight(), 576 * 0x10000);
        access->Release();
        reader->Release();
    }
}

TEST(Word97ParagraphTest, AnAtLeastLineHeightBelowTheLargestCharacterAsksForSingleSpacing) {
    struct TCase {
        int16_t dyaLine;
        uint16_t multiple;
        bool single;
    };
    // The line heights are in twentieths of a point: 200 is 10 pt, below the 12 pt character,
    // while 240 equals it and is left alone. A negative value means an exact height, and a
    // multiple is not compared with the characters at all.
    const TCase cases[] = {
        {200, 0, true},   // at least 10 pt with a 12-pt character
        {-200, 0, false}, // exactly 10 pt is kept
        {240, 0, false},  // at least the character's height
        {200, 1, false},  // a multiple
    };
    for (const TCase& c : cases) {
        TDoc doc;
        doc.main = u"ab\rcd\r";
        // The height is split into two bytes, low byte first. The cast to unsigned keeps the bit
        // pattern of a negative value: -200 is 0xFF38 and gives 0x38, 0xFF.
        doc.paraSprms = {
            0x12, 0x64, uint8_t(c.dyaLine), uint8_t(uint16_t(c.dyaLine) >> 8), uint8_t(c.multiple),
            0};
        // Only the second character has a size, 24 half-points or 12 pt. It lies in the run after
        // the first block, so the answer must come from looking ahead through the paragraph.
        doc.charRuns = {{1, {}}, {2, {0x43, 0x4A, 24, 0}}, {6, {}}};
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
        auto* access = new XWord97MainTextAccess(reader);
        ASSERT_TRUE(access->NextRun());
        EXPECT_EQ(access->WantsSingleLineSpacing(), c.single) << c.dyaLine;
        // The scan keeps the block's own properties: the first run has no size of its own.
        EXPECT_EQ(access->CharProps().hps, 0);
        // Going on to the next block shows that looking ahead has not moved the access: the run
        // with the size is still delivered in its turn.
        ASSERT_TRUE(access->NextRun());
        EXPECT_EQ(access->CharProps().hps, 24);
        access->Release();
        reader->Release();
    }
    // A picture 20 pt high raises the line as a character would.
    TDoc doc;
    doc.main = u"a\x01\r";
    doc.paraSprms = {0x12, 0x64, 200, 0, 0, 0};
    // The picture character points to offset 10 of the data stream, where the header built below
    // is placed behind ten filler bytes.
    doc.charRuns = {{1, {}}, {2, {0x55, 0x08, 0x01, 0x03, 0x6A, 10, 0, 0, 0}}, {3, {}}};
    doc.hasData = true;
    doc.data = std::vector<uint8_t>(10, 0);
    // A bare header with no data behind it, so total length and header length are the same. The
    // 400 at offset 30 is the goal height, 20 pt, against a line height of at least 10 pt.
    std::vector<uint8_t> picf(kPicfBytes, 0);
    Set32(picf, 0, kPicfBytes);
    Set16(picf, 4, uint16_t(kPicfBytes));
    Set16(picf, 6, kPicfEmpty);
    Set16(picf, 30, 400);
    doc.data.insert(doc.data.end(), picf.begin(), picf.end());
    TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
    auto* access = new XWord97MainTextAccess(reader);
    // The access stands on the block "a"; the picture that raises the line is still ahead.
    ASSERT_TRUE(access->NextRun());
    EXPECT_TRUE(access->WantsSingleLineSpacing());
    access->Release();
    reader->Release();
}

} // namespace word97_paragraph_test

namespace word97_symbol_test {

using namespace Word97;
using namespace Word97Fixture;

// A symbol font's mapping: a to alpha, b to a control character, the euro sign to a sum.
class XTestMapper final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IUCS2Mapper>> {
public:
    // Replaces the characters in place. The result for "b" is a control character on purpose, to
    // see that the caller refuses it and keeps the letter.
    bool MapCharacters(char16_t* characters, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) {
            char16_t& c = characters[i];
            c = c == u'a'     ? char16_t(0x03B1)
                : c == u'b'   ? char16_t(5)
                : c == 0x20AC ? char16_t(0x2211)
                              : c;
        }
        return true;
    }
};

TEST(Word97SymbolFontTest, CharactersOfASymbolFontGoThroughItsMapper) {
    struct TCase {
        std::u16string text;
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> runs;
        uint8_t charset;
        std::u16string expected;
    };
    // The last two bytes are the symbol's code, low byte first: 0xF061. It replaces the 0x28 that
    // stands in the text, and the mapper turns it into alpha.
    const std::vector<uint8_t> symbol = {0x55, 0x08, 0x01, 0x09, 0x6A, 0, 0, 0x61, 0xF0};
    // In the first case 0x80 becomes a sum sign, which the mapper gives only for the euro sign, so
    // the character is converted to Unicode before mapping. Likewise 0xF061 comes out as alpha, so
    // it reaches the mapper as a plain "a". With charset 0 the mapper is not used and 0x80 stays
    // as it is.
    const TCase cases[] = {
        {u"abc \x80\xF061\r",
         {},
         kSymbolCharset,
         u"\x03B1"
         u"bc \x2211\x03B1\r"},
        {u"abc \x80\r", {}, 0, u"abc \x80\r"}, // not a symbol font
        // A symbol character takes its own font and code, in a block of its own.
        {u"x\x28\r", {{1, {}}, {2, symbol}, {3, {}}}, kSymbolCharset, u"x\x03B1\r"},
    };
    for (const TCase& c : cases) {
        TDoc doc;
        doc.main = c.text;
        doc.charRuns = c.runs;
        doc.font = u"Symbol";
        doc.fontCharset = c.charset;
        TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
        auto* mapper = new XTestMapper;
        // The mapper is set for font 0, the document's one font. The test drops its own reference
        // right after, so the reader must hold one for the reading that follows.
        reader->SetSymbolMapper(0, mapper);
        mapper->Release();
        auto* access = new XWord97MainTextAccess(reader);
        EXPECT_EQ(word97_ranges_test::Pull(access), c.expected)
            << int(c.charset) << " " << c.runs.size();
        access->Release();
        reader->Release();
    }
}

} // namespace word97_symbol_test

namespace word97_text_box_test {

using namespace Word97;
using namespace Word97Fixture;

// Unlike the tests above, these give the reader a real document, because a range can make its
// object only inside one.
class Word97TextBoxTest : public DocumentFileTest {
protected:
    Word97TextBoxTest() : DocumentFileTest("boxes.vld", "C#+D", 0x6D042) {}
};

// A main text with a text box anchored at its second character, and the box's own story.
TDoc TextBoxDoc() {
    TDoc doc;
    doc.main = u"a\x08\r";
    doc.charRuns = {{1, {}}, {2, {0x55, 0x08, 0x01}}, {9, {}}};
    // Word ends the table with an empty box of its own.
    doc.textBoxes = u"inside\r\r";
    // Boundaries within the text-box story: the first box is 0 to 7, "inside" with its paragraph
    // end, and the closing empty box is 7 to 8.
    doc.textBoxCps = {0, 7, 8};
    doc.anchors = {{1, 1026, 0, 0, 2000, 400}};
    doc.drawing = Group({{1, 1026}}, Shape(1026, kShapeTypeTextBox, 0, 0x10000));
    return doc;
}

TEST_F(Word97TextBoxTest, ATextBoxBecomesATextComponentWithTheBoxsText) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(TextBoxDoc()));
    // Without this the ranges have nowhere to make their objects and answer the not-made status,
    // as the floating-object test shows.
    reader->SetDocument(document);
    auto* access = new XWord97MainTextAccess(reader);
    auto* floaters = static_cast<XWord97FloatingObjectRangeIterator*>(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    while (access->NextRun()) {
    }
    ASSERT_EQ(floaters->Ranges().Count(), 1);
    XWord97FloatingObjectRange* box = floaters->Ranges().At(0);
    EXPECT_EQ(box->Object().type, kObjectShape);
    TValue answer;
    // The object must be asked for before the size: making it is what settles the size, and a size
    // asked for earlier is refused.
    ASSERT_EQ(box->GetProperty(kPropRangeObject, &answer, nullptr, false), 0);
    ASSERT_TRUE(TToken::IsToken(&answer));
    // The answer is a token that wraps the new object; `answer` has to stay alive while `made` is
    // used.
    auto* made = dynamic_cast<CWordContents*>(static_cast<TToken*>(&answer)->Object());
    ASSERT_TRUE(made);
    // Only the first six characters are compared, so the paragraph end behind the box's text does
    // not matter.
    EXPECT_EQ(made->TextBlocks()->Text().substr(0, 6), u"inside");
    // Its size comes from the anchor: 100 pt by 20 pt.
    TValue size;
    ASSERT_EQ(box->GetProperty(kPropRangeSize, &size, nullptr, false), 0);
    int32_t rect[4] = {};
    // The value's payload is the address of four 32-bit numbers. They are copied out, and the last
    // two are the width and height.
    std::memcpy(rect, reinterpret_cast<const void*>(size.payload), sizeof rect);
    EXPECT_EQ(rect[2], 100 * 0x10000);
    EXPECT_EQ(rect[3], 20 * 0x10000);
    floaters->Release();
    access->Release();

    reader->Release();
}

// Objects that cannot be made answer the not-made status with an empty answer (the placeholder
// stays in the text): a text box of a footnote, an embedded object of a document read without
// its compound file (with or without an alternative picture), a picture header beyond the
// "Data" stream.
TEST_F(Word97TextBoxTest, ObjectsThatCannotBeMadeLeaveTheirPlaceholder) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    TDoc doc = TextBoxDoc();
    doc.hasData = true;
    // The data stream is 10 filler bytes and a valid 68-byte header, 78 in all. Offset 5000 lies
    // beyond it, while offset 10 is a readable picture.
    doc.data = std::vector<uint8_t>(10, 0);
    const std::vector<uint8_t> picf = word97_ranges_test::Picf(98, 68, 200, 100, 0, 0);
    doc.data.insert(doc.data.end(), picf.begin(), picf.end());
    TWord97HeaderHandler* reader = new TWord97HeaderHandler(Build(doc));
    reader->SetDocument(document);
    struct TCase {
        const char* name;
        TWord97Object object;
        // The type and id expected after the failed attempt. They equal the input in every case: a
        // range that cannot make its object must not turn into something else, even when an
        // alternative picture is at hand.
        int32_t typeAfter;
        uint32_t idAfter;
    };
    const TCase cases[] = {
        {"text box in a footnote",
         {kObjectShape, 1026, false, 0, kStoryFootnotes, 0},
         kObjectShape,
         1026},
        {"embedded object alone", {kObjectOle, 77, false, 0, kStoryMain, 0}, kObjectOle, 77},
        {"picture beyond the data",
         {kObjectInlinePicture, 5000, false, 0, kStoryMain, 0},
         kObjectInlinePicture,
         5000},
        {"embedded object with its alternative",
         {kObjectOle, 77, true, 10, kStoryMain, 0},
         kObjectOle,
         77},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an access and iterator of its own, so that it starts with no ranges and
        // the count of 1 holds.
        auto* access = new XWord97MainTextAccess(reader);
        auto* floaters = static_cast<XWord97FloatingObjectRangeIterator*>(
            access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
        // The object is placed by hand instead of being found in a walk, which allows combinations
        // the document's text does not contain.
        floaters->Place(c.object);
        ASSERT_EQ(floaters->Ranges().Count(), 1);
        XWord97FloatingObjectRange* range = floaters->Ranges().At(0);
        TValue answer;
        const int32_t status = range->GetProperty(kPropRangeObject, &answer, nullptr, false);
        EXPECT_EQ(status, kStatusNotMade);
        EXPECT_TRUE(answer.IsEmpty());
        // A failed attempt settles no size, so the size is refused just as it is before any
        // attempt.
        EXPECT_EQ(range->GetProperty(kPropRangeSize, &answer, nullptr, false),
                  kStatusPropertyRefused);
        EXPECT_EQ(range->Object().type, c.typeAfter);
        EXPECT_EQ(range->Object().id, c.idAfter);
        floaters->Release();
        access->Release();
    }
    reader->Release();
}

TEST_F(Word97TextBoxTest, TheDocumentMakesTextsWithTheirDataAndLeavesOtherKinds) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    // The create-element message as the element makers send it: the class and an empty result.
    const auto create = [&](uint32_t classTag, TValue* result) {
        // The message is given the addresses of these two locals, so the result has to be looked
        // up and copied into `result` before the lambda returns.
        TValue kind(kTypeTag, classTag);
        TValue empty;
        TMessage message(kMsgCreateElement, nullptr, 0, 2, kElemElementClass, kEncodeCopy, &kind,
                         kElemResult, kEncodeCopy, &empty);
        const int32_t status = int32_t(document->Message(&message));
        TempRef<TValue> made(message.LookupElement(kElemResult));
        if (made) result->Set(made.Get(), true);
        return status;
    };
    TValue made;
    // A status of 0 or more means the document handled the message itself; a negative one means it
    // left the message to others.
    ASSERT_GE(create(kCWordContentsClassTag, &made), 0);
    ASSERT_TRUE(TToken::IsToken(&made));
    auto* text = dynamic_cast<CWordContents*>(static_cast<TToken*>(&made)->Object());
    ASSERT_TRUE(text);
    // The new text must already belong to the document that made it.
    EXPECT_EQ(text->MivoDocument(), document);
    // Other kinds pass on to their own makers: the document leaves the message to others.
    for (uint32_t other : {kCStrClassTag, kCTextStylesClassTag}) {
        TValue none;
        EXPECT_LT(create(other, &none), 0) << std::hex << other;
        // The status alone is not enough: the result must not hold an object either, since another
        // maker is still to fill it.
        EXPECT_FALSE(TToken::IsToken(&none) && static_cast<TToken*>(&none)->Object());
    }
}

} // namespace word97_text_box_test
