// The CSS boxes: colour boxes write a colour declaration, a colour-image id or nothing; opacity
// gives an id and, for an irregular container, one more div level; bordered boxes write their
// fill and their strips (dashed and cut at the strip's end); container boxes hand their content
// to the component's exporter (a small exporter of the test that writes a marker) and throw
// what it fails with.
#include "extensions/ZHQ/boxes/css_boxes.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

// Ids private to the fixture. The class tag ties the registered exporter to the resource loaded in
// SetUp, whose one entry goes from the source kind to the target kind.
constexpr uint32_t kMarkerExporterClass = 0x7A0B0042;
constexpr uint32_t kKindMarked = 0x7A0B0140;
constexpr uint32_t kKindMarkPage = 0x7A0B0240;
constexpr const char* kMarker = "<p>marker</p>";

// What the marker exporter was sent, and how it answers.
struct TExporterLog {
    // Message ids in arrival order, translate and weight requests mixed. Unlike translateKeys, the
    // list grows until SetUp replaces the whole log.
    std::vector<uint32_t> messages;
    std::vector<uint32_t> translateKeys; // of the last translate message, in order
    // The three arrays hold raw 16-bit values in the order the message carries them, so the tests
    // check the layout as well as the numbers.
    int16_t range[4] = {0, 0, 0, 0};
    int16_t content[2] = {0, 0};
    int16_t text[2] = {0, 0};
    uint16_t mode = 0;
    // When false, the exporter still succeeds but sets no weight element, which lets a test reach
    // the default weight.
    bool weightGiven = true;
    int32_t weight = 1;
    int32_t translateStatus = 0;
} sLog;

// Copies an element's bytes only if it is present and at least as large as asked. Otherwise out
// keeps what it held, so a field of the log may still show an earlier message's value.
void CopyBytes(TMessage* message, uint32_t key, void* out, size_t bytes) {
    TempRef<TValue> value(message->LookupElement(key));
    if (value && value->payload && static_cast<size_t>(value->size) >= bytes)
        std::memcpy(out, reinterpret_cast<const void*>(value->payload), bytes);
}

// Keeps no state of its own: the handlers are static and ignore the object they are sent to.
// Everything goes through sLog, so it does not matter which instance answers, and a test can steer
// the answer before it writes a box.
class CMarkerExporter : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        RegisterMessageMethod(&sClass, kMsgTranslate, &Translate);
        RegisterMessageMethod(&sClass, kMsgZHQContainerBox, &Weight);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CMarkerExporter; }
    static uintptr_t Translate(CObject*, TMessage* message) {
        sLog.messages.push_back(kMsgTranslate);
        // Cleared per message, so the keys describe the last translation alone; the empty list
        // also marks the first element for the mode check below.
        sLog.translateKeys.clear();
        // Elements are numbered from 1, and the walk keeps their order, which the container test
        // compares.
        for (int32_t i = 1; i <= message->ElementCount(); ++i) {
            uint32_t key = 0;
            TempRef<TValue> element(message->NthElement(i, &key));
            // The mode is taken only when the flags are the very first element. Flags in a later
            // place would leave the mode as it was.
            if (key == kElemTranslateFlags && sLog.translateKeys.empty())
                sLog.mode = static_cast<uint16_t>(element->payload);
            sLog.translateKeys.push_back(key);
        }
        CopyBytes(message, kElemZHQBoxRect, sLog.range, sizeof sLog.range);
        CopyBytes(message, kElemZHQContentOffset, sLog.content, sizeof sLog.content);
        CopyBytes(message, kElemZHQTextOffset, sLog.text, sizeof sLog.text);
        // A set failure returns before the marker is written, but after the message is logged. The
        // cast to 32 unsigned bits keeps a status such as 0x80001234 from being sign-extended
        // where uintptr_t has 64 bits.
        if (sLog.translateStatus != 0) return static_cast<uint32_t>(sLog.translateStatus);
        TempRef<TValue> stream(message->LookupElement(kElemTranslateTargetObject));
        if (stream && stream->payload)
            CHTMLTranslator::WriteText(reinterpret_cast<TStream*>(stream->payload), kMarker, true);
        return 0;
    }
    static uintptr_t Weight(CObject*, TMessage* message) {
        sLog.messages.push_back(kMsgZHQContainerBox);
        // The answer travels in the message, not in the return value: 0 is returned with or
        // without a weight, and a missing element is what tells the caller that none was given.
        if (sLog.weightGiven) {
            TValue weight(kTypeInt32, static_cast<uint32_t>(sLog.weight));
            message->SetElement(kElemZHQContainerBox, &weight, true);
        }
        return 0;
    }
};
TClass CMarkerExporter::sClass(kMarkerExporterClass, kCTranslatorClassTag, 0,
                               &CMarkerExporter::RegisterClass);

// The placement every box writes, for a rectangle at (left, top) of the size.
std::string Placement(int left, int top, int width, int height) {
    // The text is compared character by character, so the doubled semicolon and the trailing blank
    // matter. For a 30 x 20 box at left 5, top 7 it starts "position: absolute; top: 7px; left:
    // 5px; width: 30px; height: 20px".
    return "position: absolute; top: " + std::to_string(top) + "px; left: " + std::to_string(left) +
           "px; width: " + std::to_string(width) + "px; height: " + std::to_string(height) +
           "px; vertical-align: top; padding: 0px;; font-size: 0; ";
}

// An opening tag only; the caller adds the closing one. An empty id leaves the attribute out
// altogether, and a given id is written without quotes. For nested divs the rectangle must be
// relative to the enclosing div.
std::string Div(const std::string& id, const TPixelRect& r, const std::string& declarations) {
    return "<div" + (id.empty() ? std::string() : " id=" + id) + " style=\"" +
           Placement(r.left, r.top, r.Width(), r.Height()) + declarations + "\">";
}

// The rectangles of every div the text opens, in order.
std::vector<TPixelRect> DivRects(const std::string& text) {
    // The captures come in the order top, left, width, height. [^>]* keeps a match inside one tag,
    // and a div without a placement, like the one that carries only an opacity id, is passed over.
    static const std::regex div(
        "<div[^>]*top: (-?\\d+)px; left: (-?\\d+)px; width: (-?\\d+)px; height: (-?\\d+)px;");
    std::vector<TPixelRect> rects;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), div);
         it != std::sregex_iterator(); ++it) {
        const int top = std::stoi((*it)[1]);
        const int left = std::stoi((*it)[2]);
        // Width and height are turned back into right and bottom: top 3, left 2, width 24, height
        // 12 gives (2, 3, 26, 15).
        rects.emplace_back(TPixelRect(int16_t(left), int16_t(top),
                                      int16_t(left + std::stoi((*it)[3])),
                                      int16_t(top + std::stoi((*it)[4]))));
    }
    return rects;
}

// Counting "<div" does not pick up "</div>", because of the slash, so comparing the two counts
// shows whether the divs are balanced.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class CSSBoxesTest : public zhq_testing::ZHQWriterTest {
protected:
    void SetUp() override {
        ZHQWriterTest::SetUp();
        registry = new CTranslators(true);
        previousRegistry = CTranslators::ReplaceInstance(registry);
        // The registry's single entry gets index 1, which is the number the container boxes of the
        // tests pass to name their exporter.
        TransferTest::TTranResource resource(kMarkerExporterClass);
        resource.Add(TransferTest::TTranEntry(0x10, u"Marker")
                         .Types(kDetailSourceTypes, {kKindMarked})
                         .Types(kDetailTargetTypes, {kKindMarkPage}));
        const std::vector<uint8_t> bytes = resource.Bytes();
        registry->AddResourceData(bytes.data(), int32_t(bytes.size()), "test");
        ASSERT_TRUE(registry->LoadErrors().empty());
        // The log is a global that outlives each test, so it is put back to its defaults here;
        // otherwise a failure status or weight set by one test would carry over to the next.
        sLog = TExporterLog();
    }
    void TearDown() override {
        // The former registry goes back in place before this one is released, so that the current
        // instance never refers to a released object.
        CTranslators::ReplaceInstance(previousRegistry);
        registry->Release();
        ZHQWriterTest::TearDown();
    }

    // What the box writes, released after.
    std::string Box(TCSSBox* box) {
        const std::string text = Written("box.html", [&](TStream* s) { box->Write(s); });
        // Uses up the caller's reference, so a box can be created right in the call but must not
        // be touched afterwards.
        box->Release();
        return text;
    }

    CTranslators* registry = nullptr;
    CTranslators* previousRegistry = nullptr;
};

// Left differs from top and width (30) from height (20), so swapped coordinates show up in the
// text.
const TPixelRect kRect(5, 7, 35, 27);

TEST_F(CSSBoxesTest, ColourBoxesWriteADeclarationAnIdOrNothing) {
    struct TCase {
        uint32_t color;
        std::string id;
        std::string declarations;
    };
    const TCase cases[] = {
        {0x00000000, "", ""},
        {0x00FF8040, "", ""},                            // alpha 0: no colour at all
        {0xFF000000, "", "background-color: #000000; "}, // opaque black is a colour
        {0xFF3366CC, "", "background-color: #3366cc; "},
        {0x80112233, "col_80112233", ""},
        {0x01FFFFFF, "col_01ffffff", ""},
        {0xFEABCDEF, "col_feabcdef", ""},
    };
    // Alpha is the high byte. 0 writes nothing and 0xFF a plain declaration, while anything
    // between needs the id, made of all eight hex digits in lower case; 0x01 and 0xFE test the two
    // ends of that range.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.color);
        const std::string text = Box(MakeColorBox(kRect, c.color));
        EXPECT_EQ(text, Div(c.id, kRect, c.declarations) + "</div>\r\n");
    }
}

TEST_F(CSSBoxesTest, OpacityGivesAnIdAndAnIrregularContainerOneMoreLevel) {
    const std::string half = THTMLClassRegistries::OpacityClassName(0.5);
    // With an empty name the half-opaque case would expect the same text as the opaque one and
    // prove nothing.
    ASSERT_FALSE(half.empty());
    for (double opacity : {1.0, 0.5}) {
        SCOPED_TRACE(opacity);
        const std::string text =
            Box(new TCSSBoxWithBorders(kRect, kRect, kRect, 0, 0xFF00FF00, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 0, opacity));
        const std::string id = opacity < 1.0 ? half : "";
        // Only the first tag is compared. If the text held no '>', npos + 1 would wrap to 0 and
        // the empty string would fail the comparison.
        EXPECT_EQ(text.substr(0, text.find('>') + 1), Div(id, kRect, ""));
    }
    for (double opacity : {1.0, 0.5}) {
        SCOPED_TRACE(opacity);
        TSMatrix identity;
        TValue token;
        const std::string text = Box(new TCSSIrregularContainerBox(
            kRect, kRect, 1, &token, nullptr, identity, identity, 0, 0, nullptr,
            TPixelRect(0, 0, 30, 20), nullptr, nullptr, opacity));
        // The opacity div has an id but no style, as the placement stays on the outer div.
        const std::string inner = "<div id=" + half + ">\r\n";
        if (opacity < 1.0) {
            // outer div (the shape's image), the opacity div, the content, both closed in order
            const size_t at = text.find(inner);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.substr(at + inner.size()),
                      std::string(kMarker) + "\r\n</div>\r\n</div>\r\n");
        } else {
            // At full opacity the extra level is absent: one div, with the content straight after
            // its tag.
            EXPECT_EQ(Count(text, "<div"), 1) << text;
            EXPECT_EQ(text.substr(text.find('>') + 1), std::string(kMarker) + "\r\n</div>\r\n");
        }
    }
}

TEST_F(CSSBoxesTest, ABorderedBoxWithoutBorderWritesOuterAndFillOnly) {
    // The border colour is opaque, yet no strip is written, since inner and outer rectangles are
    // equal. The fill covers the whole box and is placed relative to it, hence (0, 0, 30, 20).
    const std::string text =
        Box(new TCSSBoxWithBorders(kRect, kRect, kRect, 0xFF000000, 0xFF112233, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, 0, 1.0));
    EXPECT_EQ(text, Div("", kRect, "") +
                        Div("", TPixelRect(0, 0, 30, 20), "background-color: #112233; ") +
                        "</div>\r\n</div>\r\n");
}

TEST_F(CSSBoxesTest, BorderStripsAreLeftTopRightBottom) {
    // A 30 x 20 box with a border of 2 left, 3 top, 4 right and 5 bottom.
    const TPixelRect outer(5, 7, 35, 27);
    // Relative to the outer corner (5, 7) this is il = 2, it = 3, ir = 26, ib = 15, the values
    // used in the strip checks below.
    const TPixelRect inner(7, 10, 31, 22);
    const std::string text = Box(new TCSSBoxWithBorders(
        outer, inner, inner, 0xFF0000FF, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1.0));
    const std::vector<TPixelRect> rects = DivRects(text);
    // The box, its fill and four strips. The fill's div is there even though its colour is 0. Left
    // and right strips run only from it to ib, so the corners belong to top and bottom and are not
    // painted twice.
    ASSERT_EQ(rects.size(), 6u) << text;
    EXPECT_EQ(rects[0], outer);
    EXPECT_EQ(rects[1], TPixelRect(2, 3, 26, 15)) << "the fill, relative to the box";
    EXPECT_EQ(rects[2], TPixelRect(0, 3, 2, 15));   // left (0, it, il, ib)
    EXPECT_EQ(rects[3], TPixelRect(0, 0, 30, 3));   // top (0, 0, w, it)
    EXPECT_EQ(rects[4], TPixelRect(26, 3, 30, 15)); // right (ir, it, w, ib)
    EXPECT_EQ(rects[5], TPixelRect(0, 15, 30, 20)); // bottom (0, ib, w, h)
    EXPECT_EQ(Count(text, "background-color: #0000ff; "), 4);
    // The fill's div closes before the strips, the box's after them.
    EXPECT_LT(text.find("</div>"), text.find(Div("", rects[2], "background-color: #0000ff; ")));
    EXPECT_EQ(Count(text, "<div"), Count(text, "</div>"));
}

TEST_F(CSSBoxesTest, ASideWithoutBorderGivesAStripOfZeroSize) {
    // Only a left border of 3: the top, right and bottom strips have no height or width.
    const TPixelRect outer(0, 0, 20, 10);
    const TPixelRect inner(3, 0, 20, 10);
    const std::string text = Box(new TCSSBoxWithBorders(
        outer, inner, inner, 0xFF000000, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1.0));
    const std::vector<TPixelRect> rects = DivRects(text);
    // Three divs are enough: box, fill and left strip. Whatever follows must have no width or no
    // height, so the number of empty strips is left open.
    ASSERT_GE(rects.size(), 3u) << text;
    EXPECT_EQ(rects[2], TPixelRect(0, 0, 3, 10));
    for (size_t i = 3; i < rects.size(); ++i)
        EXPECT_TRUE(rects[i].Width() == 0 || rects[i].Height() == 0) << i;
    EXPECT_EQ(Count(text, "<div"), Count(text, "</div>"));
}

TEST_F(CSSBoxesTest, DashesStartWithADashRestartAndAreCutAtTheEnd) {
    struct TCase {
        // Alternating dash and gap lengths. Each repeat starts again at the first entry as a dash,
        // so with {2, 1, 3} the dash 3..6 is followed at once by 6..8, giving 3..8, then a gap to
        // 9 and a dash cut at 11.
        std::vector<int16_t> dashes;
        std::vector<std::pair<int, int>> top; // x ranges of the top strip's dashes
    };
    // The top strip is 0..11 along x; the pattern alternates dash and gap from its start.
    const TCase cases[] = {
        {{3, 2}, {{0, 3}, {5, 8}, {10, 11}}}, // the last dash cut at the end
        // odd: the dash of 2 follows the dash of 3 at once (the two join), gap 1, dash 3 cut
        {{2, 1, 3}, {{0, 2}, {3, 8}, {9, 11}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.dashes.size());
        const TPixelRect outer(0, 0, 11, 11);
        const TPixelRect inner(1, 1, 11, 10); // no right border that the top's end could join
        const std::string text = Box(
            new TCSSBoxWithBorders(outer, inner, inner, 0xFF000000, 0, nullptr, nullptr, nullptr,
                                   c.dashes.data(), nullptr, int32_t(c.dashes.size()), 1.0));
        std::vector<std::pair<int, int>> top;
        // The top strip is one pixel high at y 0. The left strip starts at y 1 and the bottom one
        // at y 10, so this filter keeps the top dashes alone.
        for (const TPixelRect& r : DivRects(text))
            if (r.top == 0 && r.bottom == 1) top.emplace_back(r.left, r.right);
        EXPECT_EQ(top, c.top) << text;
    }
}

TEST_F(CSSBoxesTest, AContainerHandsItsContentToTheExporter) {
    TSMatrix identity;
    TValue token;
    const TPixelRect content(8, 9, 35, 27);
    const TIntPoint textOffset{2, 3};
    const std::string text = Box(new TCSSContainerBox(kRect, content, 1, &token, nullptr, identity,
                                                      0, 0, nullptr, &textOffset));
    EXPECT_EQ(text, Div("", kRect, "") + kMarker + "\r\n</div>\r\n");
    EXPECT_EQ(sLog.mode, kZHQTranslateInline);
    const std::vector<uint32_t> keys = {kElemTranslateFlags,       kElemTranslateTargetObject,
                                        kElemTranslateSourceToken, kElemZHQContainerAddress,
                                        kElemZHQBoxRect,           kElemZHQContentOffset,
                                        kElemZHQTransformation,    kElemZHQTextOffset};
    // Guards the iterator range below. Only the leading keys and their order are fixed; more
    // elements may follow them.
    ASSERT_GE(sLog.translateKeys.size(), keys.size());
    EXPECT_EQ(std::vector<uint32_t>(sLog.translateKeys.begin(),
                                    sLog.translateKeys.begin() + long(keys.size())),
              keys);
    EXPECT_EQ(std::vector<int16_t>(sLog.range, sLog.range + 4),
              (std::vector<int16_t>{35, 27, 5, 7}))
        << "right, bottom, left, top";
    // The content's corner relative to the box, horizontal first: 8 - 5 = 3 and 9 - 7 = 2. The
    // range above holds the box's own corner, 5 and 7, not the content's.
    EXPECT_EQ(sLog.content[0], 3);
    EXPECT_EQ(sLog.content[1], 2);
    EXPECT_EQ(sLog.text[0], 2);
    EXPECT_EQ(sLog.text[1], 3);
}

TEST_F(CSSBoxesTest, AlignmentWrapsTheContentInACell) {
    struct TCase {
        int32_t horizontal;
        int32_t vertical;
        std::string cell;
    };
    const TCase cases[] = {
        {0, 2, "<td align=\"left\" valign=\"middle\">"}, // only vertical: A(1) horizontally
        {3, 0, "<td align=\"right\" valign=\"middle\">"},
        {2, 3, "<td align=\"center\" valign=\"bottom\">"},
        {1, 1, "<td align=\"left\" valign=\"top\">"},
    };
    // 0 means no alignment on that axis. As soon as the other axis has one, the table is written
    // and 0 falls back to left or middle; with both 0, as in the test before, there is no table.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.cell);
        TSMatrix identity;
        TValue token;
        const std::string text =
            Box(new TCSSContainerBox(kRect, kRect, 1, &token, nullptr, identity, c.horizontal,
                                     c.vertical, nullptr, nullptr));
        EXPECT_EQ(text, Div("", kRect, "") +
                            "<table cellpadding=\"0\" cellspacing=\"0\" width=\"30\" "
                            "height=\"20\">\r\n<tr>\r\n" +
                            c.cell + "\r\n" + kMarker +
                            "\r\n</td>\r\n</tr>\r\n</table>\r\n</div>\r\n");
    }
}

TEST_F(CSSBoxesTest, WeightsComeFromTheExporterAndFailuresAreThrown) {
    TSMatrix identity;
    TValue token;
    TCSSBoxList list;
    // The list holds its own reference, so the creator's is given up at once and the boxes live
    // until Clear.
    auto add = [&](TCSSBox* box) {
        list.Append(box);
        box->Release();
    };
    add(MakeColorBox(kRect, 0xFF000000));
    add(new TCSSContainerBox(kRect, kRect, 1, &token, nullptr, identity, 0, 0, nullptr, nullptr));
    add(new TCSSRectContainerBox(kRect, kRect, kRect, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, 1, &token, nullptr, identity, 0, 0, nullptr, 1.0));
    sLog.weight = 7;
    // The colour box counts 1 and each of the two containers passes on the exporter's 7, in all
    // 15.
    EXPECT_EQ(list.TotalWeight(), 1 + 7 + 7);
    sLog.weightGiven = false;
    EXPECT_EQ(list.TotalWeight(), 3) << "an exporter that answers no weight counts 1";

    // A failing nested translation comes out of Write; so does an index that names no exporter.
    sLog.translateStatus = static_cast<int32_t>(0x80001234);
    TFileSpec file = Spec(out + "/fail.html");
    TempRef<TStream> stream(file.Create(true, kZHQCreatePermission));
    // At counts from 0: 1 is the plain container and 2 the rectangle container, so both kinds are
    // shown to pass the failure on.
    EXPECT_ERROR_STATUS(list.At(1)->Write(stream.Get()), static_cast<int32_t>(0x80001234));
    EXPECT_ERROR_STATUS(list.At(2)->Write(stream.Get()), static_cast<int32_t>(0x80001234));
    // Reset first, so that the next failures can only come from index 99, which has no entry, and
    // not from the exporter.
    sLog.translateStatus = 0;
    TCSSBox* nowhere =
        new TCSSContainerBox(kRect, kRect, 99, &token, nullptr, identity, 0, 0, nullptr, nullptr);
    EXPECT_ERROR_STATUS(nowhere->Write(stream.Get()), kStatusNoTranslatorForEntry);
    EXPECT_ERROR_STATUS(nowhere->ProgressWeight(), kStatusNoTranslatorForEntry);
    nowhere->Release();
    stream->Close();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(CSSBoxesTest, ARectContainerNestsItsContentInTheFill) {
    TSMatrix identity;
    TValue token;
    const TPixelRect outer(10, 10, 50, 40);
    const TPixelRect inner(12, 12, 48, 38);
    const std::string text = Box(new TCSSRectContainerBox(
        outer, inner, inner, 0xFF000000, 0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
        1, &token, nullptr, identity, 0, 0, nullptr, 1.0));
    // outer, fill (relative), the container at the inner rectangle relative to the fill
    const std::vector<TPixelRect> rects = DivRects(text);
    ASSERT_GE(rects.size(), 3u) << text;
    // Each level is relative to the one around it: the fill lies at 12 - 10 = 2 in the box, and
    // the container at 0 in the fill, with the inner size of 36 x 26.
    EXPECT_EQ(rects[1], TPixelRect(2, 2, 38, 28));
    EXPECT_EQ(rects[2], TPixelRect(0, 0, 36, 26));
    const size_t marker = text.find(kMarker);
    ASSERT_NE(marker, std::string::npos);
    // Exactly two closings, for the container and the fill, stand between the marker and the first
    // strip. The box needs a border here: with no later div, find would give npos and substr would
    // throw.
    EXPECT_EQ(text.substr(marker), std::string(kMarker) + "\r\n</div>\r\n</div>\r\n" +
                                       text.substr(text.find("<div", marker)));
    EXPECT_EQ(sLog.content[0], 0);
    EXPECT_EQ(sLog.content[1], 0);
}

} // namespace
