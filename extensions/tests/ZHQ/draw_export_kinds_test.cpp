// The drawing exporter over the other kinds of objects: lines as boxes (a hairline one pixel
// high, dashes along the line) or images (diagonal, with arrow heads), groups left to their
// members, text frames handed to the text exporter (a small exporter of the test that answers
// as the text exporter does and writes a marker) or drawn as images, gradient fills drawn
// inside their box; and the exporter's choice in the file dialog, the page a folder receives
// and a selection of two pieces.
#include "extensions/ZHQ/exporters/draw_export.h"
#include "extensions/tests/ZHQ/draw_export_fixture.h"

#include "components/styles/gradient_fill.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value_list.h"
#include "draw/tools/group_tool.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/text_tool.h"
#include "extensions/ZHQ/exporters/text_export.h"
#include "runtime/application/selections/selection.h"
#include "text/text_access/text_access.h"
#include "transfer/tests/translator_fixture.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace draw_export_testing;

// Its own tag: another test exporter of this program (the inline one of the floating-object
// place) registers its constructor under 0x7A0C0042, and the later registration wins.
constexpr uint32_t kMarkerTextExporterClass = 0x7A0D0042;
// Differs from the text put into the frames, so finding it in a page proves that this exporter
// wrote there.
constexpr const char* kTextMarker = "<p>frame text</p>";

// What the marker text exporter was sent.
struct TTextLog {
    // The message methods are static and the exporter object is made elsewhere, so what happened
    // is kept here. SetUp resets the log; a test that exports twice resets it again between the
    // two.
    int queries = 0;
    int translations = 0;
    uint16_t mode = 0;
    bool tokenNamesSmallText = false;
} sText;

// Takes the text exporter's place in two steps: the query decides whether the text may become
// HTML, and only after a yes is the translate message expected. Both are logged, so a test can
// tell a refusal (a query without a translation) from an exporter that was never asked.
class CMarkerTextExporter : public CHTMLTranslator {
public:
    static TClass sClass;
    // The constructor is listed under the class tag that the registry's resource names, and the
    // two message methods are what the drawing exporter reaches the object through.
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        RegisterMessageMethod(&sClass, kMsgTranslate, &Translate);
        RegisterMessageMethod(&sClass, kMsgZHQCanWriteHTML, &Query);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CMarkerTextExporter; }
    // Answers the query as the text exporter does; the weight and the alignment are the writer
    // base's.
    static uintptr_t Query(CObject*, TMessage* message) {
        ++sText.queries;
        TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
        // The order of the conditions matters: the element may be absent, and the cast to a token
        // is valid only once IsToken has confirmed it.
        sText.tokenNamesSmallText =
            token && TToken::IsToken(token.Get()) &&
            CObject::IsA(*static_cast<const TToken&>(*token.Get()), kCSmallTextClassTag);
        // The decision is the real text exporter's own, so a frame refused in a test is refused by
        // the program's rule and not by one made up here.
        TValue answer(kTypeBoolean, ZHQ::CZHQTextExport::CanWriteHTML(message) ? 1u : 0u);
        // The answer travels back in the message that asked; the return value only says that the
        // message was handled.
        message->SetElement(kElemZHQCanWriteHTML, &answer, true);
        return 0;
    }
    static uintptr_t Translate(CObject*, TMessage* message) {
        ++sText.translations;
        TempRef<TValue> flags(message->LookupElement(kElemTranslateFlags));
        // Without a flags element 0 is logged, which a test expecting the inline mode would
        // notice.
        sText.mode = flags ? static_cast<uint16_t>(flags->GetInt32()) : 0;
        TempRef<TValue> stream(message->LookupElement(kElemTranslateTargetObject));
        // Writes into the stream the drawing exporter passes along, so the marker lands at the
        // frame's place within the page. Without a stream the call is logged and nothing is
        // written.
        if (stream && stream->payload)
            CHTMLTranslator::WriteText(reinterpret_cast<TStream*>(stream->payload), kTextMarker,
                                       true);
        return 0;
    }
};
TClass CMarkerTextExporter::sClass(kMarkerTextExporterClass, kCHTMLTranslatorClassTag, 0,
                                   &CMarkerTextExporter::RegisterClass);

// Selects two objects of the drawing.
class CTwoPieceSelection : public CSelection {
public:
    // Keeps a plain pointer to the drawing, which therefore has to outlive the selection.
    explicit CTwoPieceSelection(CDrawContents* contents) : contents(contents) {}
    // Answers with a list of two tokens, for the objects 1 and 2, where an export needs a single
    // piece. The test has to create two objects first.
    void GetSelectionToken(TValue* out) override {
        for (int32_t index : {1, 2}) {
            TValue* code = contents->MakePartCode(index, 0, 0);
            TToken t(contents, code);
            code->Release();
            out->AddToList(&t, true, true);
        }
    }
    CDrawContents* contents;
};

// A dialog that keeps the description it is shown.
class CSummaryTarget : public CObject {
public:
    // Counts how often the description arrives, not what it says. Other properties go on to the
    // base class.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropZHQModeDescription) return CObject::SetProperty(tag, value, parameter);
        ++shown;
        return 0;
    }
    int shown = 0;
};

// Adds lines, text frames, groups and stored drawings to the rectangle fixture. The translator
// registry is replaced for each test, so a text exporter is known only after RegisterTextExporter.
class DrawKindsTest : public DrawExportTest {
protected:
    void SetUp() override {
        DrawExportTest::SetUp();
        lineTool = static_cast<CLineDTool*>(module->LookupTool(kCLineDToolClassTag, true));
        textTool = static_cast<CTextDTool*>(module->LookupTool(kCTextDToolClassTag, true));
        ASSERT_NE(lineTool, nullptr);
        ASSERT_NE(textTool, nullptr);
        // Only its presence is checked here; the group test looks the tool up again when it needs
        // it.
        ASSERT_NE(module->LookupTool(kCGroupDToolClassTag, true), nullptr);
        registry = new CTranslators(true);
        // The previous registry is kept, because the instance is shared by the whole program.
        previousRegistry = CTranslators::ReplaceInstance(registry);
        sText = TTextLog();
    }
    void TearDown() override {
        // Comes first, because the base class's TearDown expects its own drawing and styles back
        // in place.
        TearDownStoredDrawing();
        // The old registry goes back before the test's own is released, so the program's instance
        // does not point to a released object.
        CTranslators::ReplaceInstance(previousRegistry);
        registry->Release();
        DrawExportTest::TearDown();
    }
    // Registers the marker text exporter as the program's text exporter.
    void RegisterTextExporter() {
        // The registry reads its entries from resource bytes, so one entry is built in memory:
        // from text access to a web page, translated into an existing page.
        TransferTest::TTranResource resource(kMarkerTextExporterClass);
        resource.Add(TransferTest::TTranEntry(ZHQ::kTranslateIntoPage | 0x10, u"Text")
                         .Types(kDetailSourceTypes, {kCTextAccessClassTag})
                         .Types(kDetailTargetTypes, {ZHQ::kKindWebPage}));
        const std::vector<uint8_t> bytes = resource.Bytes();
        registry->AddResourceData(bytes.data(), int32_t(bytes.size()), "test");
        // A malformed resource would otherwise show only later, as a missing text exporter.
        ASSERT_TRUE(registry->LoadErrors().empty());
    }
    // A new object of the tool made as the drawing makes it, printing.
    int32_t MakeObject(CDrawTool* tool, const TValue* value, uint32_t flags = kDrawObjPrints) {
        // The header is zeroed apart from the tool's index. The record is appended first, because
        // Create works on an object that already has an index in the drawing.
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(tool->Class()->tag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        EXPECT_EQ(tool->Create(contents, index, value, nullptr), 0);
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        // The flags are added to those Create has set. Without the printing flag the object would
        // not count as a printing one for the export.
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | flags);
        contents->ReleaseObjectData(index, &handle, true);
        return index;
    }
    // A line from a to b in the line style.
    int32_t Line(const TPoint& a, const TPoint& b, int16_t style, uint32_t flags = kDrawObjPrints) {
        // The rectangle carries two points, not an ordered area: a line drawn from 60 to 10 has
        // its left beyond its right, which the right-to-left case depends on.
        const TRect span(a.x, a.y, b.x, b.y);
        TValue value(kTypeRect, &span, sizeof span, false);
        const int32_t index = MakeObject(lineTool, &value, flags);
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, drawStyle), style);
        contents->ReleaseObjectData(index, &handle, true);
        // Runs after the style is stored and the record released, so the recalculation sees the
        // new style.
        lineTool->Recalc(contents, index, true);
        return index;
    }
    // A fixed text frame over the rectangle holding the text.
    int32_t Frame(const TRect& r, const char16_t* text) {
        TempRef<CStr> chars(new CStr(text));
        TValue value;
        value.Set(chars.Get(), kCStrClassTag);
        const int32_t index = MakeObject(textTool, &value);
        TValue rect(kTypeRect, &r, sizeof r, false);
        // Success of a property change is reported as kStatusDrawChanged, not as 0.
        EXPECT_EQ(Set(index, kPropObjectRect, rect), kStatusDrawChanged);
        return index;
    }
    // From here on the drawing stands in a store of clusters, which its small text needs.
    void UseStoredDrawing() {
        // Has to be called before objects are made: it exchanges the drawing, the style list and
        // the two fill indices, and objects made earlier would stay behind in the fixture's
        // drawing.
        world.emplace();
        stored = world->Make<CStoredDrawing>("drawing");
        moduleDoc->AddDrawing(stored);
        fixtureContents = contents;
        contents = stored;
        // The store's document has draw styles of its own, with the same red and black.
        fixtureStyles = styles;
        // Fill indices count within one list, so red and black are made anew here. The old indices
        // would mean nothing in this list.
        styles = new CDrawStyleList(nullptr, world->document);
        black = FillStyle(TDirectColor(kColorRGB, 0, 0, 0));
        red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    }
    void TearDownStoredDrawing() {
        // Tests that never asked for a stored drawing leave here, so TearDown can call this every
        // time.
        if (!stored) return;
        contents = fixtureContents;
        // The drawing leaves the module's document and the style list is released while the store
        // still exists; the store goes last, since both were made from it.
        moduleDoc->RemoveDrawing(stored);
        stored = nullptr;
        styles->Release();
        styles = fixtureStyles;
        world.reset();
    }
    // Only the two scale factors are set. ScaledBy(2, 1) doubles the width and keeps the height,
    // the uneven case a text exporter declines.
    static TMessage ScaledBy(double x, double y) {
        TMessage elements(kMsgTranslate, nullptr);
        TMatrix m;
        m.a = F(x);
        m.d = F(y);
        m.complexity = kMatrixScale;
        TValue value(kTMatrixClassTag, &m, kMatrixStoredBytes, false);
        elements.AddElement(kElemZHQTransformation, &value, true);
        return elements;
    }

    // Gives the drawing the constructor arguments the store's Make calls with; the name is not
    // used.
    class CStoredDrawing : public CDrawContents {
    public:
        CStoredDrawing(const CObject* owner, const char*) : CDrawContents(owner, 0) {}
    };
    // Stays empty until UseStoredDrawing fills it.
    std::optional<tenant_host::TComponentStore> world;
    CDrawContents* stored = nullptr;
    CDrawContents* fixtureContents = nullptr;
    CDrawStyleList* fixtureStyles = nullptr;
    CLineDTool* lineTool = nullptr;
    CTextDTool* textTool = nullptr;
    CTranslators* registry = nullptr;
    CTranslators* previousRegistry = nullptr;
};

TEST_F(DrawKindsTest, AxisParallelLinesAreBoxesAndOthersImages) {
    const int16_t hairline = BlackLine(kLineWidthPixel, 0);
    const int16_t thick = BlackLine(F(3), 0);
    struct TCase {
        const char* name;
        TPoint a, b;
        int16_t style;
        uint32_t flags;
        TPixelRect box; // empty: an image
    };
    // A 3 wide vertical line at x 30 covers 28.5 to 31.5 and lands on the pixels 29 to 32. A
    // hairline at y 20 covers the row from 20 to 21, so it does not vanish although its height is
    // 0. The flags 0x1 and 0x2 add the arrow heads, which turn even a horizontal line into an
    // image.
    const TCase cases[] = {
        {"hairline of height 0", TPoint(F(10), F(20)), TPoint(F(60), F(20)), hairline,
         kDrawObjPrints, TPixelRect(10, 20, 60, 21)},
        {"vertical, 3 wide", TPoint(F(30), F(10)), TPoint(F(30), F(50)), thick, kDrawObjPrints,
         TPixelRect(29, 10, 32, 50)},
        {"drawn right to left", TPoint(F(60), F(20)), TPoint(F(10), F(20)), hairline,
         kDrawObjPrints, TPixelRect(10, 20, 60, 21)},
        {"diagonal", TPoint(F(10), F(10)), TPoint(F(50), F(40)), thick, kDrawObjPrints,
         TPixelRect()},
        {"arrow head at the start", TPoint(F(10), F(20)), TPoint(F(60), F(20)), thick,
         kDrawObjPrints | 0x1, TPixelRect()},
        {"arrow head at the end", TPoint(F(10), F(20)), TPoint(F(60), F(20)), thick,
         kDrawObjPrints | 0x2, TPixelRect()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t index = Line(c.a, c.b, c.style, c.flags);
        const std::string text = Body(kZHQModeAbsolute);
        const std::vector<TDiv> divs = Divs(text);
        // Removed before the checks, so each body holds a single line and one div can be expected.
        contents->DeleteAt(index);
        ASSERT_EQ(divs.size(), 1u) << text;
        if (c.box.IsEmpty()) {
            // An image's div has no background colour, so Divs reports its id instead, which does
            // not begin with "#".
            EXPECT_EQ(divs[0].colour.rfind("#", 0), std::string::npos) << "an image: " << text;
            EXPECT_NE(text.find("image"), std::string::npos) << text;
        } else {
            EXPECT_EQ(divs[0].rect, c.box);
            EXPECT_EQ(divs[0].colour, "#000000");
        }
    }
}

TEST_F(DrawKindsTest, ADashedLineIsCutIntoDashesAlongIt) {
    // Dashes of 4 with gaps of 2 over a length of 15 start at 10, 16 and 22. The last would reach
    // 26 and is cut at 25.
    const int16_t dashed = DashedLine(kLineWidthPixel, {F(4), F(2)});
    Line(TPoint(F(10), F(20)), TPoint(F(25), F(20)), dashed);
    std::vector<TDiv> divs = Divs(Body(kZHQModeAbsolute));
    ASSERT_EQ(divs.size(), 3u);
    EXPECT_EQ(divs[0].rect, TPixelRect(10, 20, 14, 21));
    EXPECT_EQ(divs[1].rect, TPixelRect(16, 20, 20, 21));
    EXPECT_EQ(divs[2].rect, TPixelRect(22, 20, 25, 21)) << "the last dash cut at the end";
    // Scaled twice as wide by the export, the dashes grow with the line.
    const TMessage twice = ScaledBy(2, 2);
    // The count stays at three: the line is 30 long now and a dash with its gap takes 12, so
    // dashes start at 0, 12 and 24 from its beginning.
    divs = Divs(Body(kZHQModeAbsolute, &twice));
    ASSERT_EQ(divs.size(), 3u);
    EXPECT_EQ(divs[0].rect.Width(), 8);
}

TEST_F(DrawKindsTest, AGroupIsLeftToItsMembers) {
    // The members come first, because the group's record refers to them.
    const int32_t one = Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    const int32_t two = Rectangle(TRect(F(60), F(10), F(90), F(40)), black, 0);
    // The group's record lists the two members by reference; each names the group.
    TDrawObjHeader h{};
    h.flags = kDrawObjPrints;
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCGroupDToolClassTag);
    // Room for the fixed part and two member entries, zeroed so that whatever is not set below is
    // 0.
    std::vector<uint8_t> record(kGroupFirstMemberOffset + 2 * kGroupMemberBytes, 0);
    std::memcpy(record.data(), &h, sizeof h);
    const int32_t count = 2;
    std::memcpy(record.data() + kGroupMemberCountOffset, &count, sizeof count);
    const int32_t group = Append(record);
    // Members and group point to each other by reference, not by index, so the group needs a
    // reference of its own before the members can name it.
    const int32_t groupRef = contents->CreateObjectDataRef(group, 0);
    THandle handle;
    contents->GetObjectData(group, &handle, nullptr, true);
    int32_t at = kGroupFirstMemberOffset;
    for (const int32_t member : {one, two}) {
        // Each entry starts with the member's reference; the next one follows kGroupMemberBytes
        // further on.
        drawrec::PutFieldAt<int32_t>(&handle, at, contents->CreateObjectDataRef(member, 0));
        at += kGroupMemberBytes;
    }
    contents->ReleaseObjectData(group, &handle, true);
    for (const int32_t member : {one, two}) {
        contents->GetObjectData(member, &handle, nullptr, true);
        drawrec::PutFieldAt<uint32_t>(&handle, offsetof(TDrawObjHeader, parentRef),
                                      static_cast<uint32_t>(groupRef));
        contents->ReleaseObjectData(member, &handle, true);
    }
    // The group's bounds are worked out only now, when both directions of the links are in place.
    module->LookupTool(kCGroupDToolClassTag, false)->Recalc(contents, group, true);
    ASSERT_TRUE(contents->IsGroupObject(group));
    // The union of the members: 10 to 50 and 60 to 90 give 10 to 90 across.
    EXPECT_EQ(Header(group).bounds, TRect(F(10), F(10), F(90), F(40)));

    const std::vector<TDiv> divs = Divs(Body(kZHQModeAbsolute));
    // A group exported as an object of its own would add a third div or repeat a member.
    ASSERT_EQ(divs.size(), 2u) << "the members, nothing of the group";
    EXPECT_EQ(divs[0].colour, "#ff0000");
    EXPECT_EQ(divs[1].colour, "#000000");
}

TEST_F(DrawKindsTest, ATextFrameIsABoxWhoseTextTheTextExporterWrites) {
    RegisterTextExporter();
    // Needed before the frame is made: its text goes into the drawing's small text, which only the
    // stored drawing can hold.
    UseStoredDrawing();
    const int32_t frame = Frame(TRect(F(20), F(30), F(120), F(50)), u"Hello");
    ASSERT_NE(contents->GetSmallText(false), nullptr);
    const TRect bounds = Header(frame).bounds;
    ASSERT_EQ(bounds.left, F(20));
    ASSERT_EQ(bounds.right, F(120));
    const std::string text = Body(kZHQModeAbsolute);
    EXPECT_NE(text.find(kTextMarker), std::string::npos) << text;
    // The text has to be written as a part of the page; a whole-page mode would put a second
    // document inside the frame's div.
    EXPECT_EQ(sText.mode, kZHQTranslateInline);
    EXPECT_TRUE(sText.tokenNamesSmallText) << "the frame's text in the drawing's small text";
    const std::vector<TDiv> divs = Divs(text);
    ASSERT_GE(divs.size(), 1u);
    // Half a pixel beyond the frame on every side, rounded outward.
    EXPECT_EQ(divs[0].rect.left, 19);
    // 30 less half a pixel is 29.5, rounded outward to 29; on the right 120.5 becomes 121.
    EXPECT_EQ(divs[0].rect.top, 29);
    EXPECT_EQ(divs[0].rect.right, 121);

    // Scaled unevenly, the text exporter declines: the frame becomes an image.
    sText = TTextLog();
    const TMessage uneven = ScaledBy(2, 1);
    const std::string image = Body(kZHQModeAbsolute, &uneven);
    // One query and no translation: the exporter was found and asked, and its refusal led to the
    // image.
    EXPECT_EQ(sText.queries, 1);
    EXPECT_EQ(sText.translations, 0);
    EXPECT_EQ(image.find(kTextMarker), std::string::npos) << image;
    EXPECT_EQ(Divs(image).size(), 1u) << image;
}

TEST_F(DrawKindsTest, ATextFrameWithoutATextExporterFails) {
    // RegisterTextExporter is left out on purpose, so the registry of this test has nobody for the
    // frame's text.
    Frame(TRect(F(20), F(30), F(120), F(50)), u"Hello");
    EXPECT_ERROR_STATUS(Body(kZHQModeAbsolute), ZHQ::kStatusZHQNoTextExporter);
    // In the image mode the frame is painted with the rest of the drawing, so the missing exporter
    // does not matter.
    EXPECT_EQ(Body(kZHQModeImages).find("frame text"), std::string::npos)
        << "a whole image asks no exporter";
}

TEST_F(DrawKindsTest, AGradientFillIsAnImageInsideTheBorder) {
    TTaggedMallocAccess a(0);
    const TDirectColor colour(kColorRGB, 0xFFFF, 0, 0);
    a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, sizeof colour);
    const uint32_t radial = kCodeGradientRadial;
    a.SetTypedData(kGradientPropKind, kTypeEnumeration, &radial, sizeof radial);
    // The index of the new style is used like that of a plain fill; the gradient is known only by
    // its style class.
    const auto gradient = static_cast<int16_t>(styles->AddStyleElement(
        kCGradientFillClassTag, kFillRootIndex, nullptr, a.Buffer(), a.BufferSize()));
    // The border lies inside the rectangle, so its four strips cover the edge of the fill's image
    // and the image keeps the full 40 by 30 size.
    Rectangle(TRect(F(10), F(10), F(50), F(40)), gradient, BlackLine(F(2), kCodeFrameInside));
    const std::string text = Body(kZHQModeAbsolute);
    const std::vector<TDiv> divs = Divs(text);
    // One image for the fill and four strips for the border.
    ASSERT_EQ(divs.size(), 5u) << text;
    EXPECT_EQ(divs[0].rect, TPixelRect(10, 10, 50, 40)) << "the fill's image";
    EXPECT_EQ(divs[0].colour.rfind("#", 0), std::string::npos) << text;
    // Either format is accepted, since the test is about the image being there and not about its
    // kind.
    EXPECT_TRUE(std::filesystem::exists(out + "/image1.png") ||
                std::filesystem::exists(out + "/image1.jpg"))
        << text;
    for (size_t i = 1; i < divs.size(); ++i)
        EXPECT_EQ(divs[i].colour, "#000000") << "the strips stay boxes";
}

TEST_F(DrawKindsTest, AContainerWhoseComponentHasNoExporterIsAnImage) {
    UseStoredDrawing();
    // The rectangle has a plain red fill, which alone would be a coloured box. Only the component
    // put into it below can make it an image.
    const int32_t frame = Rectangle(TRect(F(40), F(40), F(140), F(90)), red, 0);
    // A component in the container: it has no web exporter, so the container with its
    // contents is drawn as an image.
    TValue* code = contents->MakePartCode(frame, 0, 0);
    TToken container(contents, code);
    code->Release();
    CObject* tenant = world->Make<tenant_host::CTestTenant>("text");
    // The slot and the tenant's address are handed over as pointers to these two locals, so both
    // must live until the message has returned.
    TAddress slot(tenant, 0x90000001);
    TAddress at;
    TValue slotValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&slot));
    TValue atValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&at));
    // Three elements follow the count, each as tag, encoding and value: the container, the slot's
    // address and the place of the tenant's address.
    TMessage install(kMsgInstallTenant, tenant, 0, 3, kElemContTarget, kEncodeCopy, &container,
                     kElemContSlotAddress, kEncodeCopy, &slotValue, kElemContTenantAddress,
                     kEncodeCopy, &atValue);
    ASSERT_EQ(contents->Message(&install), 0);
    // Proves that the container really holds the component; without it the plain red box would be
    // the right result and the test would show nothing.
    ASSERT_NE(Header(frame).tenant, 0);
    const std::string text = Body(kZHQModeAbsolute);
    const std::vector<TDiv> divs = Divs(text);
    ASSERT_EQ(divs.size(), 1u) << text;
    EXPECT_EQ(divs[0].colour.rfind("#", 0), std::string::npos) << "an image: " << text;
    EXPECT_EQ(divs[0].rect, TPixelRect(40, 40, 140, 90));
}

// A drawing of rectangles, lines, dashed borders, a text frame, a translucent shape and a turned
// ellipse: its pages in 'ZHQa' and 'ZHQs' pass tidy and a strict parse, and the boxes of the
// 'ZHQa' page painted by a script of their own (Pillow) look like the drawing view's own picture
// of the drawing.
TEST_F(DrawKindsTest, ThePagesBoxesPaintTheDrawingsPicture) {
    // Both preparations come before the first object: the frame needs an exporter for its text and
    // a stored drawing to keep it in.
    RegisterTextExporter();
    UseStoredDrawing();
    Rectangle(TRect(F(10), F(10), F(60), F(40)), red, BlackLine(F(3), kCodeFrameCentred));
    Rectangle(TRect(F(80), F(10), F(150), F(60)), black, DashedLine(F(2), {F(6), F(3)}));
    Line(TPoint(F(10), F(80)), TPoint(F(150), F(80)), BlackLine(F(2), 0));
    Line(TPoint(F(170), F(10)), TPoint(F(170), F(120)), BlackLine(F(4), 0));
    const int32_t faint = Rectangle(TRect(F(20), F(100), F(90), F(130)), red, 0);
    SetOpacity(faint, 0.5f);
    // A full turn is 0x10000, so 0x2000 is an eighth of it, 45 degrees.
    TurnedOval(TRect(F(100), F(90), F(160), F(120)), black, 0x2000);
    Frame(TRect(F(20), F(140), F(60), F(150)), u"x");

    // Each page gets a folder of its own, because the image files are numbered alike and would
    // overwrite one another in a shared one.
    auto page = [&](const std::string& folder, uint32_t mode) {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/page.html";
        EXPECT_EQ(TranslatePage(path, mode), 0);
        return path;
    };
    const std::string boxes = page(out + "/boxes", kZHQModeAbsolute);
    const std::string simple = page(out + "/simple", kZHQModeSimple);
    // The whole drawing as one image is the reference for the comparison; its path is put together
    // below.
    page(out + "/whole", kZHQModeImages);
    // Both pages of boxes are sound HTML.
    for (const std::string& path : {boxes, simple}) {
        SCOPED_TRACE(path);
        // Tidy ends with 0 only when it has neither warnings nor errors to report, so a warning
        // fails the test too.
        const ZHQTest::TToolRun tidy = ZHQTest::RunTool({"/usr/bin/tidy", "-q", "-e", path});
        EXPECT_EQ(tidy.status, 0) << tidy.output;
        // The strict parser raises an exception at a parse error, which ends the script with a
        // status other than 0.
        const ZHQTest::TToolRun parsed = ZHQTest::RunPython(
            "import sys, html5lib\n"
            "html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], 'rb'))\n",
            {path});
        EXPECT_EQ(parsed.status, 0) << parsed.output;
    }
    const std::string picture = out + "/whole/image1.png";
    // Stops here if the reference is missing, so the comparison does not fail for a less obvious
    // reason.
    ASSERT_TRUE(std::filesystem::exists(picture));
    // The script gets the page of boxes, the reference picture and a path for its own painting.
    const ZHQTest::TToolRun compared = ZHQTest::RunTool(
        {"/usr/bin/python3", TestSourcePath("extensions/tests/ZHQ/paint_page_divs.py"), boxes,
         picture, out + "/painted.png"});
    // The page is added to the message only when the check fails, so its boxes can be read in the
    // test's log.
    EXPECT_EQ(compared.status, 0) << compared.output << ZHQTest::RunTool({"/bin/cat", boxes}).output;
    // The output must name the measured share as well, so a script that ended early with status 0
    // would not pass.
    EXPECT_NE(compared.output.find("differing share"), std::string::npos) << compared.output;
}

TEST_F(DrawKindsTest, ChosenInTheFileDialogItShowsTheModesDescription) {
    CZHQDrawExport exporter;
    TempRef<CSummaryTarget> dialog(new CSummaryTarget);
    // Being chosen makes the exporter remember the dialog and send it the description at once,
    // exactly one time.
    EXPECT_EQ(exporter.SelectedByUser(true, dialog.Get(), 0, nullptr, nullptr), 1);
    EXPECT_EQ(exporter.OptionSummaryTarget(), dialog.Get());
    EXPECT_EQ(dialog->shown, 1);
    // Given up again, the exporter has to forget the dialog, so that it does not keep a target
    // that may be gone later.
    EXPECT_EQ(exporter.SelectedByUser(false, dialog.Get(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(exporter.OptionSummaryTarget(), nullptr);
}

TEST_F(DrawKindsTest, AFolderReceivesAPageNamedByDefault) {
    Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    // The path is the folder itself. Mode 0 sends no mode element, so the options' own mode
    // applies.
    ASSERT_EQ(TranslatePage(out, 0), 0);
    // The module's default page name, as for a text without a name.
    EXPECT_TRUE(std::filesystem::exists(out + "/index.html"));
    // The current output file must be the page and no longer the folder, because images are placed
    // beside it.
    EXPECT_EQ(CHTMLTranslator::CurrentOutputFile().NativePath(), out + "/index.html");
}

TEST_F(DrawKindsTest, ASelectionOfTwoPiecesFails) {
    Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    Rectangle(TRect(F(60), F(10), F(90), F(40)), black, 0);
    // Made after the rectangles, whose indices 1 and 2 its token list names.
    TempRef<CTwoPieceSelection> selection(new CTwoPieceSelection(contents));
    // The token names the selection without a part code, so the exporter has to ask the selection
    // for its pieces and finds two.
    EXPECT_EQ(TranslateStatus(TToken(selection.Get(), nullptr)), ZHQ::kStatusZHQNotOnePiece);
}

TEST_F(DrawKindsTest, AnImageWithoutAPageToGoBesideIsRefused) {
    Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    TMessage options(kMsgTranslate, nullptr);
    TValue value(kTypeZHQEnumeration, kZHQModeImages);
    options.AddElement(kElemZHQExportMode, &value, true);
    // Body names the output file again after this reset. Here that step is left out, so the image
    // has no page whose folder it could use.
    CHTMLTranslator::ResetExport(&options);
    TempRef<TTempStream> stream(new TTempStream());
    // The image mode makes an image file necessary even for a plain rectangle, which as a box
    // would need none.
    EXPECT_ERROR_STATUS(CZHQDrawExport::WriteBody(contents, 0, nullptr, stream.Get()),
                        kStatusZHQBadOutput);
    stream->Close();
    // A relative path: with an empty output folder the image could otherwise end up wherever the
    // test program runs.
    EXPECT_FALSE(std::filesystem::exists("image1.png")) << "nothing in the working folder";
}

} // namespace
