// A drawing in a document file: saved, closed and read back with its records, references,
// groups, matrices, transparency and guides; the run-time flags cleared; hidden objects without
// master reference deleted once the document is open; a tenant whose component went dropped;
// the overlap flags of an older document recomputed; a selection of the drawing stored in
// either byte order.
#include "draw/tests/draw_fixture.h"

#include "components/component_list/component_list.h"
#include "components/styles/draw_style_list.h"
#include "components/kernel/tenants.h"
#include "core/lists/fixed_list.h"
#include "core/lists/var_list.h"
#include "core/numeric/code_version.h"
#include "core/tests/application_fixture.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/text_tool.h"
#include "word/small_text.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/group_tool.h"
#include "core/kernel/token.h"
#include "draw/tools/poly_tool.h"
#include "draw/tools/rect_tool.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/item_addresses/address.h"
#include "storage/tests/document_file_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes the buffer from the drawing's own count and fetches the whole record, so a comparison of
// two results covers the common header and whatever the tool keeps behind it. The result is a copy
// and stays usable after the document it came from is closed, which is what the tests rely on when
// they compare before and after.
Bytes RecordOf(CDrawContents* in, int32_t index) {
    Bytes r(in->ObjectDataSize(index));
    uint32_t size = 0;
    in->GetObjectData(index, r.data(), static_cast<uint32_t>(r.size()), &size);
    return r;
}

// Runs the store tests against a real save and reopen. `document` and `contents` are replaced
// whenever the file is reopened, while `module` and its tools stay the same through the whole
// test. Object indexes, reference numbers and matrix numbers are plain integers, so tests carry
// those across a reopen and leave object pointers behind.
class DrawStore : public DocumentFileTest {
protected:
    DrawStore() : DocumentFileTest("drawing.vld", "C#+D", 0x6D042) {}
    // The order matters: the classes and test tools are registered before the module exists, and
    // the lookup with `true` makes the tool before the document's part is asked for its index.
    // Records built later carry that index in their header.
    void SetUp() override {
        DocumentFileTest::SetUp();
        gToolLog = TToolLog();
        CDrawStyleList::RegisterClass();
        RegisterTestTools();
        module = new CDrawModule;
        ASSERT_NE(module->LookupTool(kToolA, true), nullptr);
        NewDrawingDocument();
    }
    // A new document with the drawing module's part and one drawing.
    void NewDrawingDocument() {
        // Also called in the middle of a test, after the earlier document was closed. The part is
        // released at once because the document holds it from then on. `toolIndex` belongs to the
        // part just made, so it is fetched again here; a record must be built with the index of
        // the document it goes into.
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        auto* part = new CDrawModuleDocument(document);
        document->AddModuleDocument(part);
        part->Release();
        toolIndex = part->GetDrawToolInfoIndex(kToolA);
        drawing = MakeDrawing(document);
        contents = Drawing(document, drawing);
    }
    // The document closes first, while the module and its tools still exist, because its drawings
    // refer to those tools. The duplicate selection is reset through the class and not through an
    // object, so it is cleared here before the next test starts.
    void TearDown() override {
        Close();
        module->Release();
        CDrawModule::ResetDuplSelection(nullptr);
        DocumentFileTest::TearDown();
    }
    // Answers the component's position in the list and not the object. A position can be looked up
    // again in the reopened document, where the object made here no longer exists.
    static int32_t MakeDrawing(CMivoDocument* in) {
        auto* list = static_cast<CComponentList*>(in->ComponentList());
        const RClusterItem item = list->CreateComponent(in, kCDrawContentsClassTag, kCompUnnamed,
                                                        nullptr, nullptr, nullptr);
        return list->IndexOfItem(item);
    }
    // Answers null when the component at that position is of another class. The tests therefore
    // assert on the result before they use it, and a component that could not be read as a drawing
    // fails there and not in a bad cast.
    static CDrawContents* Drawing(CMivoDocument* in, int32_t index) {
        auto* list = static_cast<CComponentList*>(in->ComponentList());
        CObject* object = list->ComponentObjectAt(index);
        return CObject::IsA(object, kCDrawContentsClassTag) ? static_cast<CDrawContents*>(object)
                                                            : nullptr;
    }
    // A record of the test tool: the common record and its own 32-bit field.
    Bytes Record(const TRect& bounds, uint32_t flags = 0, uint32_t own = 0xA1B2C3D4) {
        Bytes r(kDrawObjHeaderBytes + 4);
        // Zeroed first, so a fresh record has no group, own reference, matrix, tenant or master
        // link. Tests that need one of these write it afterwards with `Patch`, and a nonzero value
        // found later was put there by the test or by the drawing.
        TDrawObjHeader h{};
        h.flags = flags;
        h.toolInfoIndex = toolIndex;
        h.drawStyle = 3;
        h.bounds = bounds;
        std::memcpy(r.data(), &h, sizeof h);
        // The tool's own field starts right behind the common header. Its default has four
        // different bytes, so a shift or a swap of bytes on the way through the file would show in
        // the comparison.
        std::memcpy(r.data() + kDrawObjHeaderBytes, &own, 4);
        return r;
    }
    // Objects are numbered from 1 and a higher number lies further on top, so inserting before
    // `Count() + 1` adds the object as the topmost one. The index answered is the one the other
    // calls take.
    int32_t Append(CDrawContents* in, const Bytes& r) {
        return in->InsertBefore(in->Count() + 1, r.data(), static_cast<uint32_t>(r.size()));
    }
    // Reads just the common header, though the record may be longer. The answer is a copy:
    // changing it does not change the drawing, for which `Patch` is used.
    static TDrawObjHeader HeadOf(CDrawContents* in, int32_t index) {
        TDrawObjHeader h{};
        uint32_t size = 0;
        in->GetObjectData(index, &h, sizeof h, &size);
        return h;
    }
    // Overwrites bytes inside the stored record through its handle. Taking and giving back the
    // handle must stay paired, both with `true` since the record is changed. The bytes go in raw:
    // the caller has to supply a value of the width the header field has, as with the 2-byte
    // matrix number and the 4-byte group reference.
    static void Patch(CDrawContents* in, int32_t index, size_t offset, const void* value,
                      size_t size) {
        THandle h;
        in->GetObjectData(index, &h, nullptr, true);
        std::memcpy(h.Lock() + offset, value, size);
        in->ReleaseObjectData(index, &h, true);
    }
    // Everything obtained from the former document is stale afterwards, including a `part` pointer
    // a test took earlier. Answers null if the file does not open or the component is no drawing.
    // The drawing is looked up immediately, so a test that must change the document before its
    // drawing is read calls `Save` and `Reopen` itself.
    CDrawContents* SaveAndReopen() {
        Save(document);
        document = Reopen();
        if (!document) return nullptr;
        contents = Drawing(document, drawing);
        return contents;
    }

    CDrawModule* module = nullptr;
    CMivoDocument* document = nullptr;
    CDrawContents* contents = nullptr;
    // The drawing's position in the document's component list, the one handle on it that is
    // carried from the saved document to the reopened one.
    int32_t drawing = 0;
    int16_t toolIndex = 0;
};

TEST_F(DrawStore, ADrawingComesBackAsItWasSaved) {
    // Three objects, the first two in a group (the third); a matrix, transparency and guides.
    for (int i = 1; i <= 3; ++i)
        Append(contents, Record(TRect(0, 0, 0x10000 * i, 0x20000 * i), 0, 0x1000u + i));
    // A group link is stored as a reference number and not as an object index. Objects 1 and 2 get
    // the number of object 3's reference in `parentRef`, and resolving that number gives index 3
    // again. Object 3 is an ordinary test record; here the links alone make it the top level
    // group.
    const int32_t group = contents->CreateObjectDataRef(3, 0);
    for (int32_t i : {1, 2}) {
        const auto g = static_cast<uint32_t>(group);
        Patch(contents, i, offsetof(TDrawObjHeader, parentRef), &g, 4);
    }
    // A reference may name a part of an object as well as the object. This one names part 2 of
    // object 1, so after the reopen both halves are checked: `GetRefObject` must give 1 and
    // `GetRefPart` must give 2.
    const int32_t part = contents->CreateObjectDataRef(1, 2);
    TMatrix turned;
    turned.Rotate(0x4000);
    turned.Move(0x50000, -0x30000);
    // The matrix goes into the drawing's matrix list and the call answers its number there. The
    // object has no use of it until that number stands in its header, which the next line does
    // with the 16-bit width of the field.
    const int16_t m = contents->SetTransformation(0, &turned);
    Patch(contents, 2, offsetof(TDrawObjHeader, transformation), &m, 2);
    const int32_t own2 = contents->CreateObjectDataRef(2, 0);
    ASSERT_TRUE(contents->SetAlpha(own2, 0.375f));
    auto* guides = new CVarList(contents, 0, 0, 0, kTypeGuide);
    guides->SetListKey(kListKeyGuides);
    // A guide is a 32-bit fixed-point position, low byte first, and a 16-bit direction. The bytes
    // 0, 0, 3, 0 give 0x00030000, which is 3.0, and the following 1 marks it vertical, which is
    // why the first vertical guide is later found at index 1.
    const uint8_t guide[kGuideBytes] = {0, 0, 3, 0, 1, 0};
    guides->InsertBefore(1, guide, sizeof guide, true);
    guides->InsertBefore(2, nullptr, 0, true); // an empty guide goes when read
    contents->AddPropertyList(guides);
    // Sets 0xC5, a mix of bits that are dropped on reading and one that is kept. Clearing 0x85
    // from 0xC5 leaves 0x40, the exact value expected after the reopen.
    contents->SetDrawingFlag(0x85 | 0x40, true);
    // Taken after the last patch and before the save, so the bytes hold the group links, the
    // matrix number and the references that the calls above put into the headers.
    std::vector<Bytes> written;
    for (int32_t i = 1; i <= 3; ++i)
        written.push_back(RecordOf(contents, i));

    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(contents->Count(), 3);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(RecordOf(contents, i), written[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(contents->DrawingFlags(), 0x40u) << "the run-time flags 0x85 are cleared";
    EXPECT_EQ(contents->GetRefObject(group), 3);
    EXPECT_EQ(contents->GetRefObject(part), 1);
    EXPECT_EQ(contents->GetRefPart(part), 2);
    EXPECT_EQ(contents->ReferenceUses(static_cast<int32_t>(HeadOf(contents, 1).ownReference)), 2);
    EXPECT_EQ(contents->GetTopLevelGroup(1), 3);
    TMatrix back;
    contents->GetTransformation(HeadOf(contents, 2).transformation, &back);
    EXPECT_EQ(back, turned);
    EXPECT_FLOAT_EQ(contents->GetAlpha(own2), 0.375f);
    EXPECT_EQ(contents->GetIndexOfNthGuide(1, true), 1);
    auto* read = static_cast<CVarList*>(contents->GetPropertyList(kListKeyGuides));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Count(), 1) << "the empty guide is gone";
    // A second round keeps it all.
    ASSERT_NE(SaveAndReopen(), nullptr);
    // The second save writes from a drawing that was itself read from the file, with lists that
    // came from there too. Object 2 is checked because it carries a group link, a matrix number
    // and its own reference.
    EXPECT_EQ(RecordOf(contents, 2), written[1]);
    contents->GetTransformation(HeadOf(contents, 2).transformation, &back);
    EXPECT_EQ(back, turned);
}

// A drawing hands on to its document, new and read back, as the other components do: the undo
// records of its edits (a move, a resize) go to the document's undo, which Edit > Undo reaches.
// The bit of objects that came by a piece clone is kept in the file; whether the hilites follow
// the selection is not written and starts off when the drawing is read.
TEST_F(DrawStore, ThePieceTransferBitIsKeptAndTheHiliteRuleIsNotStored) {
    // Both settings are switched on before the save, so each differs from a freshly read drawing's
    // plain state: the first has to survive, the second has to be off again.
    contents->SetDrawingFlag(kDrawingPieceTransferred, true);
    contents->SetHilitesFollowSelection(true);
    ASSERT_NE(SaveAndReopen(), nullptr);
    // Compares the whole flag word and not the one bit, so a further flag set or left over by
    // saving and reading would fail here as well.
    EXPECT_EQ(contents->DrawingFlags(), kDrawingPieceTransferred);
    EXPECT_FALSE(contents->HilitesFollowSelection());
}

TEST_F(DrawStore, ADrawingsEditsAreUndoneThroughItsDocument) {
    Close();
    // The document from `SetUp` is closed and replaced by one made with `true`, in which an undo
    // behaviour can be found. The module's part has to be added again by hand, as in
    // `NewDrawingDocument`, before a drawing is made.
    document = NewDocument(true);
    document->Initialize(nullptr, nullptr);
    auto* part = new CDrawModuleDocument(document);
    document->AddModuleDocument(part);
    part->Release();
    drawing = MakeDrawing(document);
    contents = Drawing(document, drawing);
    ASSERT_NE(contents, nullptr);
    CBehavior* undo = document->FindBehavior(kCUndoBehaviorClassTag);
    ASSERT_NE(undo, nullptr);
    // The search starts at the drawing and goes on along its chain. Finding the very object that
    // hangs on the document shows that the drawing is linked to it and that no other undo
    // behaviour stands in between.
    EXPECT_EQ(contents->FindBehaviorInChain(kCUndoBehaviorClassTag), undo);
    ASSERT_NE(SaveAndReopen(), nullptr);
    // `document` was replaced by the reopen, so the comparison is with the new document: the link
    // is set up on reading too, and not just when the drawing is created.
    EXPECT_EQ(contents->NextActor(), static_cast<CActor*>(document));
}

// The user's edits of a drawing change its document, so that closing it asks to save them:
// a new object counts one change.
TEST_F(DrawStore, ADrawingsNewObjectChangesItsDocument) {
    // Creating the drawing may already have counted as a change. Clearing the count here makes the
    // 1 expected below belong to the create message alone.
    document->DocuResetDirty(); // as just saved
    ASSERT_EQ(contents->Document(), static_cast<CDocument*>(document));
    TValue cls(kTypeTag, kCRectDToolClassTag);
    TMessage create(kMsgCreateElement, nullptr, 0, 1, kParamCreateClass, kEncodeCopy, &cls);
    TRect r(0x10000, 0x20000, 0x300000, 0x400000);
    TValue data(kTypeRect, &r, sizeof r, false);
    create.AddElement(kParamCreateData, &data, true);
    ASSERT_EQ(contents->Message(&create), 0);
    ASSERT_EQ(contents->Count(), 1);
    EXPECT_EQ(document->ChangeCount(), 1) << "the close asks by this count";
    EXPECT_TRUE(document->IsChanged());
}

// Rectangles and ovals made by their tools, with a name, stored distances and opacity: the
// records and the values kept beside them come back as saved.
TEST_F(DrawStore, RectanglesAndOvalsComeBackWithTheirKeptValues) {
    CDrawModuleDocument* part = contents->ModuleDocument();
    ASSERT_NE(part, nullptr);
    // Changes one property as the tool does it, on the record's handle taken for writing and given
    // back afterwards. The tool comes from the object itself through the index in its header, so
    // the same helper serves rectangles and ovals. The status is handed back after the release, so
    // a refused value does not leave the record held.
    auto set = [&](int32_t index, uint32_t tag, const TValue& v) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        THandle h;
        uint32_t size = 0;
        contents->GetObjectData(index, &h, &size, true);
        const int32_t status = tool->SetObjProperty(contents, index, &h, size, tag, &v, 0, 0);
        contents->ReleaseObjectData(index, &h, true);
        return status;
    };
    for (const uint32_t tag : {kCRectDToolClassTag, kCOvalDToolClassTag}) {
        auto* tool = static_cast<CRectOrOvalDTool*>(module->LookupTool(tag, true));
        ASSERT_NE(tool, nullptr);
        TDrawObjHeader h{};
        h.toolInfoIndex = part->GetDrawToolInfoIndex(tag);
        // An object is made in two steps. A bare header with just the tool's index is inserted so
        // that the object has an index, then the tool's `Create` fills that record from the value.
        // The other tests that call a tool directly follow the same two steps.
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        TRect r(0x10000 * index, 0x20000, 0x300000, 0x400000);
        const TValue value(kTypeRect, &r, sizeof r, false);
        ASSERT_EQ(tool->Create(contents, index, &value, nullptr), 0);
        // The value takes its own hold on the string, so the one from `new` is given back at once.
        // The string then lives as long as a value or the drawing still holds it.
        CStr* name = new CStr(index == 1 ? u"Box" : u"Ring");
        TValue text;
        text.Set(name, kTypeCStr);
        name->Release();
        EXPECT_EQ(set(index, 0x0007D01A, text), kStatusDrawChanged);
        // The distance depends on the index: 0x30000 is 3.0 for the first object and 6.0 for the
        // second. Values swapped between the two objects would therefore be noticed.
        EXPECT_EQ(set(index, kPropVerticalMargin, TValue(kTypeFixed, 0x30000u * index)),
                  kStatusDrawChanged);
        EXPECT_EQ(set(index, kPropHorizontalStandoff, TValue(kTypeFixed, 0x8000u)),
                  kStatusDrawChanged);
        // 0x4000 is a quarter of 0x10000, so the opacity reads back as 0.25, the number `kept`
        // compares with.
        EXPECT_EQ(set(index, 0x0007D42A, TValue(0xB6000, 0x4000u)), kStatusDrawChanged);
    }
    // Gathers what is kept beside the record under the object's own reference: name, area
    // distances and opacity. These are not in the record's bytes, so comparing records alone would
    // miss their loss. The result is one text, which makes a failing comparison readable.
    auto kept = [&](int32_t index) {
        const TDrawObjHeader h = HeadOf(contents, index);
        std::u16string out;
        if (CStr* name = contents->NameOfKey(h.ownReference, nullptr)) {
            out = name->ToUTF16();
            name->Release();
        }
        for (const TAreaDistance& d : kAreaDistances) {
            TValue v;
            contents->ReadProperty(d.tag, h.ownReference, &v);
            // Shifting a fixed-point number right by 15 counts its halves, and the count is added
            // to 0x40 to get a letter. 3.0 is 0x30000, giving 6 and "F"; 0.5 is 0x8000, giving 1
            // and "A". A distance that is not stored shows as "-", while a stored zero would show
            // as "@".
            out += u" " + (v.IsEmpty() ? std::u16string(u"-")
                                       : std::u16string(1, char16_t(0x40 + (v.GetFixed() >> 15))));
        }
        out += contents->GetAlpha(static_cast<int32_t>(h.ownReference)) == 0.25f ? u" a" : u" ?";
        return out;
    };
    std::vector<Bytes> written;
    std::vector<std::u16string> values;
    for (int32_t i = 1; i <= 2; ++i) {
        written.push_back(RecordOf(contents, i));
        values.push_back(kept(i));
    }
    // Pins the first object's values to a written-out text. Without it the comparison after the
    // reopen would also pass if nothing had been kept at all, since two empty results are equal.
    // The two dashes are the distances that were not set.
    EXPECT_EQ(values[0], u"Box F - - A a");
    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(contents->Count(), 2);
    for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(RecordOf(contents, i), written[static_cast<size_t>(i - 1)]) << i;
        EXPECT_EQ(kept(i), values[static_cast<size_t>(i - 1)]) << i;
    }
    // Looked up with `false`, so no tool is made for the question. The object's stored index must
    // lead, through the reopened document's tool table, to the oval tool the module had from the
    // start.
    EXPECT_EQ(contents->GetPrimitiveToolClass(2), module->LookupTool(kCOvalDToolClassTag, false));
}

// Arcs, wedges and rounded rectangles made by their tools and changed by their own
// properties come back byte for byte, the arc's unused last byte as it was.
TEST_F(DrawStore, AGroupComesBackHoldingItsMembers) {
    CDrawModuleDocument* part = contents->ModuleDocument();
    ASSERT_NE(part, nullptr);
    CDrawTool* rects = module->LookupTool(kCRectDToolClassTag, true);
    CDrawTool* groups = module->LookupTool(kCGroupDToolClassTag, true);
    ASSERT_NE(rects, nullptr);
    ASSERT_NE(groups, nullptr);
    TValueList tokens;
    for (int32_t k = 0; k < 3; ++k) {
        TDrawObjHeader h{};
        h.toolInfoIndex = part->GetDrawToolInfoIndex(kCRectDToolClassTag);
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        // The squares are 10 wide and start at 0, 20 and 40. The different left edges serve at the
        // end of the test to tell which member is left.
        const TRect r(k * 0x140000, 0, k * 0x140000 + 0xA0000, 0xA0000);
        TValue v(kTypeRect, &r, sizeof r, false);
        ASSERT_EQ(rects->Create(contents, index, &v, nullptr), 0);
        // The group tool takes its members as tokens that point into the drawing, so an object
        // index is first packed into a part code. The token stays usable after the code is
        // released.
        TValue* code = contents->MakePartCode(index, false);
        TToken token(contents, code);
        code->Release();
        tokens.AddElement(&token, true);
    }
    TDrawObjHeader h{};
    h.toolInfoIndex = part->GetDrawToolInfoIndex(kCGroupDToolClassTag);
    const int32_t g = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
    ASSERT_EQ(groups->Create(contents, g, &tokens, nullptr), 0);
    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(contents->Count(), 4);
    ASSERT_TRUE(contents->IsGroupObject(4));
    EXPECT_EQ(contents->GroupMembers(4), (std::vector<int32_t>{1, 2, 3}));
    // The uses came back with it: members leaving one by one dissolve the group at the last
    // but one, and the last member stands alone.
    for (int32_t n = 0; n < 2; ++n)
        contents->GetPrimitiveToolClass(1)->Delete(contents, 1, 0);
    // Deleting moves the later objects down, so index 1 names the next member both times. The
    // first deletion leaves two members and the group, three objects. The second leaves one
    // member, the group is dissolved with it, and the count drops from three to one.
    ASSERT_EQ(contents->Count(), 1);
    EXPECT_FALSE(contents->IsGroupObject(1));
    // The survivor must not keep a link to the group that is gone. A number left in `parentRef`
    // would still name a reference whose object no longer exists.
    EXPECT_EQ(HeadOf(contents, 1).parentRef, 0u);
    // 0x280000 is 40.0, the left edge of the third square: the two deletions took the first and
    // the second member, and the last kept its place when the group went.
    EXPECT_EQ(HeadOf(contents, 1).bounds.left, 0x280000);
}

TEST_F(DrawStore, ArcsWedgesAndRoundedRectanglesComeBackAsSaved) {
    CDrawModuleDocument* part = contents->ModuleDocument();
    ASSERT_NE(part, nullptr);
    struct TMade {
        uint32_t tag, property;
        int32_t value;
    } const made[] = {{kCArcDToolClassTag, 0x014EA02A, -0x6000},
                      {kCWedgeDToolClassTag, 0x014EA01A, 0x3000},
                      {kCRRectDToolClassTag, 0x014E982A, 0x2A0000}};
    // The objects are created in the order of the table, so object `i` belongs to entry `i - 1`.
    // The check of the tools after the reopen depends on that order.
    for (const TMade& m : made) {
        CDrawTool* tool = module->LookupTool(m.tag, true);
        ASSERT_NE(tool, nullptr);
        TDrawObjHeader h{};
        h.toolInfoIndex = part->GetDrawToolInfoIndex(m.tag);
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        ASSERT_EQ(tool->Create(contents, index, nullptr, nullptr), 0);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        // The table holds signed numbers and a value takes unsigned ones, so a negative entry goes
        // in by its two's complement bits: -0x6000 becomes 0xFFFFA000, and stands for -0.375 in
        // fixed point.
        const TValue v(kTypeFixed, static_cast<uint32_t>(m.value));
        EXPECT_EQ(tool->SetObjProperty(contents, index, &handle, size, m.property, &v, 0, 0),
                  kStatusDrawChanged);
        // Puts a recognisable nonzero byte at the very end of the arc's record. If that byte were
        // zeroed or cut off on the way through the file, the byte comparison below would show it.
        // It is written while the handle is still held, before the record is given back.
        if (m.tag == kCArcDToolClassTag) handle.Lock()[kArcRecordBytes - 1] = 0x5A;
        contents->ReleaseObjectData(index, &handle, true);
    }
    std::vector<Bytes> written;
    for (int32_t i = 1; i <= 3; ++i)
        written.push_back(RecordOf(contents, i));
    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(contents->Count(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(RecordOf(contents, i), written[static_cast<size_t>(i - 1)]) << i;
        EXPECT_EQ(contents->GetPrimitiveToolClass(i), module->LookupTool(made[i - 1].tag, false))
            << i;
    }
}

TEST_F(DrawStore, LinesAndTextFramesComeBackWithTheirEndsArrowsAndText) {
    CDrawModuleDocument* part = contents->ModuleDocument();
    ASSERT_NE(part, nullptr);
    // The lambda returns an index, so it uses EXPECT: GoogleTest's ASSERT macros return without a
    // value and would not compile here. A failed step is thus reported but does not stop the test.
    // `Create` is accepted with a status of zero or above, not just with zero.
    auto make = [&](uint32_t tag, const TValue* value) {
        CDrawTool* tool = module->LookupTool(tag, true);
        EXPECT_NE(tool, nullptr);
        TDrawObjHeader h{};
        h.toolInfoIndex = part->GetDrawToolInfoIndex(tag);
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        EXPECT_GE(tool->Create(contents, index, value, nullptr), 0);
        return index;
    };
    // In whole units the rectangle is 20, 30, 120, 80. The line tool reads it as two points, so
    // the line runs from (20, 30) to (120, 80), which is what the two ends read from the record
    // are compared with below.
    const TRect span(0x140000, 0x1E0000, 0x780000, 0x500000);
    const TValue rect(kTypeRect, &span, sizeof span, false);
    const int32_t line = make(kCLineDToolClassTag, &rect);
    {
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(line, &handle, &size, true);
        const TValue both(kTypeTag, kArrowBoth);
        EXPECT_EQ(contents->GetPrimitiveToolClass(line)->SetObjProperty(
                      contents, line, &handle, size, kPropArrowMode, &both, 0, 0),
                  kStatusDrawChanged);
        contents->ReleaseObjectData(line, &handle, true);
    }
    CStr typed(u"Typed into the frame");
    TValue text;
    text.Set(&typed, kTypeCStr);
    const int32_t frame = make(kCTextDToolClassTag, &text);
    const Bytes lineBytes = RecordOf(contents, line);
    const Bytes frameBytes = RecordOf(contents, frame);
    // The frame, made without a width, took the size of its text from its origin.
    TRect framed;
    // The text rectangle lies in the part of the record behind the common header, for which no
    // structure is used here, so it is copied out by its offset. Its right and bottom edges depend
    // on the measured text, so those are checked just for being beyond the origin at (10, 10).
    std::memcpy(&framed, frameBytes.data() + kTextFrameTextRectOffset, sizeof framed);
    EXPECT_EQ(framed.left, 0xA0000);
    EXPECT_EQ(framed.top, 0xA0000);
    EXPECT_GT(framed.right, framed.left);
    EXPECT_GT(framed.bottom, framed.top);
    // The words know their drawing (where a page number among them finds its page), made and
    // read back.
    auto ownedByTheDrawing = [&] {
        // Reads `contents` at the time of the call, so the second call looks at the drawing from
        // the reopened file. A failing ASSERT in here ends the lambda but not the test around it.
        CSmallText* words = contents->GetSmallText(false);
        ASSERT_NE(words, nullptr);
        // The link to the owner exists twice, as an object pointer and as the drawing's cluster
        // item. Both are compared, since after the reopen the pointer has to name the new object
        // and the item has to name that drawing's own cluster.
        EXPECT_EQ(words->Owner(), static_cast<CObject*>(contents));
        EXPECT_EQ(words->OwnerItem().Item().Record(), contents->ClusterItem());
    };
    ownedByTheDrawing();
    ASSERT_NE(SaveAndReopen(), nullptr);
    ownedByTheDrawing();
    ASSERT_EQ(contents->Count(), 2);
    EXPECT_EQ(RecordOf(contents, line), lineBytes);
    EXPECT_EQ(RecordOf(contents, frame), frameBytes);
    EXPECT_EQ(HeadOf(contents, line).flags & kLineArrowFlags, kLineArrowFlags);
    // The ends come from the bytes saved before the reopen. That is enough, because the record
    // read back was already found equal to them.
    TPoint ends[2];
    std::memcpy(ends, lineBytes.data() + kLineStartOffset, sizeof ends);
    EXPECT_EQ(ends[0], TPoint(span.left, span.top));
    EXPECT_EQ(ends[1], TPoint(span.right, span.bottom));
    uint32_t textPart = 0;
    // The record does not hold the characters but a number for them in the drawing's shared text.
    // Looking that number up in the reopened drawing shows that the record and the text still fit
    // together.
    std::memcpy(&textPart, frameBytes.data() + kTextFrameTextRefOffset, 4);
    CSmallText* small = contents->GetSmallText(false);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->Text(textPart), u"Typed into the frame");
}

TEST_F(DrawStore, PolygonsComeBackWithTheirPointsAndTheirCopiesToo) {
    auto* tool = static_cast<CPolyDTool*>(module->LookupTool(kCPolyDToolClassTag, true));
    ASSERT_NE(tool, nullptr);
    CDrawModuleDocument* part = contents->ModuleDocument();
    // One path is open with three points and stays unsmoothed. The other has four, the last equal
    // to the first, and is smoothed, so the two records differ in length and in setting.
    struct {
        std::vector<TPoint> points;
        bool smoothed;
    } made[] = {
        {{TPoint(0, 0), TPoint(0x140000, 0x8000), TPoint(0x280000, 0x320000)}, false},
        {{TPoint(0x10000, 0x10000), TPoint(0x500000, 0x10000), TPoint(0x300000, 0x400000),
          TPoint(0x10000, 0x10000)},
         true},
    };
    for (const auto& m : made) {
        TDrawObjHeader h{};
        h.toolInfoIndex = part->GetDrawToolInfoIndex(kCPolyDToolClassTag);
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        TValueList list(static_cast<int>(m.points.size()), false);
        for (const TPoint& p : m.points) {
            TValue v(kTypePoint, &p, sizeof p, false);
            list.AddElement(&v, true);
        }
        ASSERT_EQ(tool->Create(contents, index, &list, nullptr), 0);
        if (m.smoothed) {
            THandle record;
            uint32_t size = 0;
            contents->GetObjectData(index, &record, &size, true);
            const TValue on(kTypeBoolean, 1u);
            EXPECT_EQ(
                tool->SetObjProperty(contents, index, &record, size, kPropSmoothed, &on, 0, 0),
                kStatusDrawChanged);
            contents->ReleaseObjectData(index, &record, true);
        }
    }
    // A copy made as pasting makes it, in the same drawing.
    TDrawCloneBlock block;
    // The copy goes into the drawing it comes from, so the source and the copy stand side by side
    // in one file. `DoClone` answers the index of the new object; zero or less would mean that
    // there is none. The records are collected after this step so that the copy is compared after
    // the reopen as well.
    block.destination = contents;
    const int32_t copy = tool->DoClone(contents, 1, &block, -1);
    ASSERT_GT(copy, 0);
    std::vector<Bytes> written;
    for (int32_t i = 1; i <= contents->Count(); ++i)
        written.push_back(RecordOf(contents, i));
    // The comparison starts behind the common header, where the tool keeps its points. The header
    // is left out because source and copy are separate objects and need not agree there.
    const Bytes copied = RecordOf(contents, copy);
    EXPECT_EQ(Bytes(copied.begin() + kDrawObjHeaderBytes, copied.end()),
              Bytes(written[0].begin() + kDrawObjHeaderBytes, written[0].end()))
        << "the copy has the same points";
    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(contents->Count(), static_cast<int32_t>(written.size()));
    for (int32_t i = 1; i <= contents->Count(); ++i) {
        EXPECT_EQ(RecordOf(contents, i), written[static_cast<size_t>(i - 1)]) << i;
        EXPECT_EQ(contents->GetPrimitiveToolClass(i), tool) << i;
    }
    // The second polygon was given four points of which the last repeats the first. The size for
    // four shows that the repeated point is stored as a point of its own and not folded into the
    // start.
    EXPECT_EQ(RecordOf(contents, 2).size(), kPolyRecordBytes(4));
}

TEST_F(DrawStore, BezierPathsComeBackWithTheirPointsAndTheirCopiesToo) {
    auto* tool = static_cast<CBezierDTool*>(module->LookupTool(kCBezierDToolClassTag, true));
    ASSERT_NE(tool, nullptr);
    CDrawModuleDocument* part = contents->ModuleDocument();
    // Each path is a single curve of four points: start, two control points and end. The first has
    // a negative coordinate and different ends, so it is open. The second ends where it starts and
    // is closed.
    const std::vector<std::vector<TPoint>> made = {
        {TPoint(0, 0), TPoint(0x140000, -0x80000), TPoint(0x280000, 0x320000),
         TPoint(0x300000, 0x300000)},
        {TPoint(0x10000, 0x10000), TPoint(0x500000, 0x10000), TPoint(0x300000, 0x400000),
         TPoint(0x10000, 0x10000)},
    };
    for (const auto& points : made) {
        TDrawObjHeader h{};
        h.toolInfoIndex = part->GetDrawToolInfoIndex(kCBezierDToolClassTag);
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        TValueList list(static_cast<int>(points.size()), false);
        for (const TPoint& p : points) {
            TValue v(kTypePoint, &p, sizeof p, false);
            list.AddElement(&v, true);
        }
        ASSERT_EQ(tool->Create(contents, index, &list, nullptr), 0);
    }
    {
        // The open one gets both arrow heads.
        THandle record;
        uint32_t size = 0;
        contents->GetObjectData(1, &record, &size, true);
        const TValue both(kTypeEnumeration, 0x6172626Fu);
        EXPECT_EQ(tool->SetObjProperty(contents, 1, &record, size, kPropArrows, &both, 0, 0),
                  kStatusDrawChanged);
        contents->ReleaseObjectData(1, &record, true);
    }
    TDrawCloneBlock block;
    block.destination = contents;
    const int32_t copy = tool->DoClone(contents, 1, &block, -1);
    ASSERT_GT(copy, 0);
    std::vector<Bytes> written;
    for (int32_t i = 1; i <= contents->Count(); ++i)
        written.push_back(RecordOf(contents, i));
    const Bytes copied = RecordOf(contents, copy);
    // As with the polygons, just the tool's part is compared. The arrow heads were set before the
    // copy was made, so whatever the tool stores for them behind the header has to be in the copy
    // too.
    EXPECT_EQ(Bytes(copied.begin() + kDrawObjHeaderBytes, copied.end()),
              Bytes(written[0].begin() + kDrawObjHeaderBytes, written[0].end()))
        << "the copy has the same points";
    ASSERT_NE(SaveAndReopen(), nullptr);
    ASSERT_EQ(contents->Count(), static_cast<int32_t>(written.size()));
    for (int32_t i = 1; i <= contents->Count(); ++i) {
        EXPECT_EQ(RecordOf(contents, i), written[static_cast<size_t>(i - 1)]) << i;
        EXPECT_EQ(contents->GetPrimitiveToolClass(i), tool) << i;
    }
    EXPECT_EQ(RecordOf(contents, 2).size(), kBezierRecordBytes(4));
}

TEST_F(DrawStore, ADrawingReadWithoutReferencesMakesAndKeepsNewOnes) {
    // Saved before a reference or a matrix was asked for. Both are then added to a drawing that
    // came from the file, a different path from adding them to one just created in memory.
    Append(contents, Record(TRect(0, 0, 0x10000, 0x10000)));
    ASSERT_NE(SaveAndReopen(), nullptr);
    // The lists read with the drawing keep their new elements in the document's container.
    const int32_t own = contents->CreateObjectDataRef(1, 0);
    ASSERT_NE(own, 0);
    TMatrix scaled;
    scaled.Scale(0x20000, 0x20000);
    const int16_t m = contents->SetTransformation(0, &scaled);
    ASSERT_NE(SaveAndReopen(), nullptr);
    EXPECT_EQ(contents->GetRefObject(own), 1);
    // Making a reference for the whole object, part 0, also writes its number into the object's
    // header. Both sides of the link have to come back: the table must lead to object 1, and the
    // object must carry the same number.
    EXPECT_EQ(HeadOf(contents, 1).ownReference, static_cast<uint32_t>(own));
    TMatrix back;
    contents->GetTransformation(m, &back);
    EXPECT_EQ(back, scaled);
}

TEST_F(DrawStore, HiddenObjectsWithoutMasterGoThroughThePostedDelete) {
    // Must exist before the reopen, because reading the drawing posts the delete message and the
    // application is what holds it until it is delivered below.
    TTestApplication application;
    Append(contents, Record(TRect(0, 0, 0x10000, 0x10000)));
    Append(contents, Record(TRect(), kDrawObjHidden));
    Append(contents, Record(TRect(), kDrawObjHidden));
    // Objects 2 and 3 are both hidden. The nonzero master link given to object 3 is the one
    // difference that decides between being deleted and staying.
    const uint32_t master = 5;
    Patch(contents, 3, offsetof(TDrawObjHeader, masterLink), &master, 4);
    const int32_t shown = contents->CreateObjectDataRef(1, 0);
    const int32_t hidden = contents->CreateObjectDataRef(2, 0);
    ASSERT_NE(SaveAndReopen(), nullptr);
    EXPECT_EQ(contents->Count(), 3) << "the deletion waits for its message";
    EXPECT_GE(application.DeliverNotifications(), 1);
    // Object 2 is gone and the former object 3 has moved down to index 2, which is why the master
    // link is read there. The reference to the visible object still gives 1, while the one to the
    // deleted object gives 0, the answer for a reference that names nothing.
    ASSERT_EQ(contents->Count(), 2);
    EXPECT_EQ(contents->GetRefObject(shown), 1);
    EXPECT_EQ(contents->GetRefObject(hidden), 0);
    EXPECT_EQ(HeadOf(contents, 2).masterLink, master) << "a hidden master copy stays";
}

TEST_F(DrawStore, ATenantWhoseComponentWentIsDroppedAndItsContainerCleared) {
    const int32_t other = MakeDrawing(document);
    CDrawContents* tenant = Drawing(document, other);
    ASSERT_NE(tenant, nullptr);
    Append(contents, Record(TRect(0, 0, 0x10000, 0x10000), kDrawObjCanHoldComponent));
    int32_t ref = contents->CreateObjectDataRef(1, 0);
    const TAddress slot(tenant, 0x90000001);
    TAddress tenantAddress;
    // The tenant is entered in the drawing's list with the reference of the object that contains
    // it. The number answered is then narrowed and written to the header, so list and object name
    // each other before the component is taken away.
    const int32_t t = contents->InitTenants()->NewTenant(&slot, &ref, &tenantAddress);
    const auto index16 = static_cast<int16_t>(t);
    Patch(contents, 1, offsetof(TDrawObjHeader, tenant), &index16, 2);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    // Removes the component's stored cluster behind the drawing's back: at the time of the save
    // both the header and the tenant list still name it. Clearing them is therefore the work of
    // saving and reading, not of this deletion.
    list->ComponentItemAt(other).DeleteCluster();
    ASSERT_NE(SaveAndReopen(), nullptr);
    // Zero stands for no tenant. The list itself is still there after the reopen, but its element
    // `t` must no longer be valid; checking just one of the two would leave a half-removed link
    // unnoticed.
    EXPECT_EQ(HeadOf(contents, 1).tenant, 0);
    ASSERT_NE(contents->Tenants(), nullptr);
    EXPECT_FALSE(contents->Tenants()->ElementValid(t));
}

TEST_F(DrawStore, ADocumentBeforeOnePointFiveRecomputesTheOverlapsOfItsContainers) {
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "1.4" : "current");
        // The first pass uses the document from `SetUp`. It is closed at the end of the loop, so
        // the second pass needs a new one with its own drawing.
        if (!old) NewDrawingDocument();
        const int32_t other = MakeDrawing(document);
        // A container under a later object that meets it, stored without the overlap flag.
        Append(contents, Record(TRect(0, 0, 0x40000, 0x40000), kDrawObjCanHoldComponent));
        // The container covers 0 to 4 in both directions and the later object 1 to 5, so they
        // share the square from 1 to 4. Being later in the list, the second object lies on top.
        Append(contents, Record(TRect(0x10000, 0x10000, 0x50000, 0x50000)));
        int32_t ref = contents->CreateObjectDataRef(1, 0);
        const TAddress slot(Drawing(document, other), 0x90000001);
        TAddress tenantAddress;
        const int32_t t = contents->InitTenants()->NewTenant(&slot, &ref, &tenantAddress);
        const auto index16 = static_cast<int16_t>(t);
        Patch(contents, 1, offsetof(TDrawObjHeader, tenant), &index16, 2);
        // `SaveAndReopen` would not do here, because it looks up the drawing at once. The version
        // has to be stamped between the reopening of the document and the first look at the
        // drawing, since the drawing decides by it on reading whether to work out the overlap.
        Save(document);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        if (old) {
            // The stamp of the document's container as an older program writes it.
            TCodeVersion code{};
            code.Set(1, 0x40, 0, 0);
            document->UpdateDocuVersion("Vorlano", code, 1, 4);
        }
        int major = 0, minor = 0;
        document->GetDocuVersion("Vorlano", &major, &minor);
        contents = Drawing(document, drawing);
        ASSERT_NE(contents, nullptr);
        // One comparison serves both passes. With the old stamp the flag must have been worked out
        // and set; with the current one the stored record is taken as it is, so the missing flag
        // stays missing although the objects do overlap.
        EXPECT_EQ((HeadOf(contents, 1).flags & kDrawObjOverlapped) != 0, old)
            << major << "." << minor;
        // The older document is to be saved again, without a counted change.
        EXPECT_EQ((document->DocuFlags() & kDocuChangedUncounted) != 0, old);
        Close();
    }
}

// The drawing's cluster as a machine that writes high byte first stores it: the cluster item
// turned field by field, the reference and matrix lists' items element by element.
class DrawHiLo : public DrawTest {
protected:
    // Builds the cluster by hand in a store held in memory. The cluster item is made with a
    // placeholder as head, the drawing is constructed on that placeholder and then takes its
    // place. The tool table is handed over explicitly, since here the drawing is not made through
    // a document's component list.
    void SetUp() override {
        DrawTest::SetUp();
        ASSERT_NE(module->LookupTool(kToolA, true), nullptr);
        toolIndex = moduleDoc->GetDrawToolInfoIndex(kToolA);
        store = new CMemoryClusterStore;
        store->SetDocument(document);
        document->AddModuleDocument(moduleDoc);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store, &placeholder, 0x64726177, 1);
        drawing = new CDrawContents(placeholder, 0);
        cluster.SetClusterHead(drawing, &placeholder);
        drawing->Release(); // the cluster holds its head
        drawing->SetDrawToolPtrList(moduleDoc->GetDrawToolPtrList(),
                                    moduleDoc->ToolInfoList()->Count());
    }
    // The objects go before the store that holds their data, and assigning an empty item drops the
    // last hold on the cluster. The base class comes last because the document and the module part
    // belong to it.
    void TearDown() override {
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        store->Release();
        DrawTest::TearDown();
    }
    Bytes Object(const TRect& bounds, uint32_t group, uint32_t own) {
        Bytes r(kDrawObjHeaderBytes + 4);
        TDrawObjHeader h{};
        h.flags = 0x4000;
        h.toolInfoIndex = toolIndex;
        h.drawStyle = 2;
        h.parentRef = group;
        h.bounds = bounds;
        std::memcpy(r.data(), &h, sizeof h);
        std::memcpy(r.data() + kDrawObjHeaderBytes, &own, 4);
        return r;
    }
    // A matrix list of the older form: no element type, so no element description is stored.
    void AddUndescribedMatrixList(const TSMatrix& m) {
        // Passes 0 as the element type, where a described list names one. A list without a type
        // cannot tell how its elements are laid out. The matrix inserted first gets number 1, and
        // the test asks for it by that number.
        auto* list = new CFixedList(drawing, kMatrixStoredBytes, 0, 0, kListReuseSlots, 0);
        list->SetListKey(kListKeyMatrices);
        uint8_t bytes[kMatrixStoredBytes];
        std::memcpy(bytes, &m, kMatrixStoredBytes);
        list->InsertBefore(1, bytes, true);
        drawing->AddPropertyList(list);
    }
    // Writes the cluster; with `hiLo` the stored bytes are turned as the other machine has them.
    void Write() {
        // The reference and matrix lists keep their elements in items of their own, outside the
        // cluster's item. Those items are noted now because `ReadBack` discards the list objects
        // before it needs them. Without a matrix list the item is empty, and `TurnItem` skips it.
        references = drawing->ReferenceList()->DataItem();
        CList* matrices = drawing->GetPropertyList(kListKeyMatrices);
        matrixItem = matrices ? static_cast<CFixedList*>(matrices)->DataItem() : RItem();
        gClassList->FlattenCluster(&cluster);
        lo = cluster_item_bytes::ItemBytes(cluster.Item());
    }
    // Discards the objects, so `drawing` and the pointers taken from it are stale from here on,
    // and then reads the head anew from the stored bytes. The separate items are turned in place:
    // a second call with `true` would turn them back, so the tests read the low order first and
    // the high order once, unless they restore the items.
    CDrawContents* ReadBack(bool hiLo) {
        cluster.DisposeClusterObjects();
        if (hiLo) {
            cluster_item_bytes::SetItemBytes(cluster.Item(), HiLo(), false);
            TurnItem(references, {4, 4, 2});
            TurnItem(matrixItem, {4, 4, 4, 4, 4, 4, 4, 4, 2});
        }
        CObject* head = *cluster;
        return CObject::IsA(head, kCDrawContentsClassTag) ? static_cast<CDrawContents*>(head)
                                                          : nullptr;
    }
    // The field widths add up to one element. For references 4, 4 and 2 make 10 bytes, so fields
    // are reversed at offsets 0, 4, 8, then 10, 14, 18 and so on. An incomplete element at the end
    // is left as it is.
    static void TurnItem(const RItem& item, const std::vector<size_t>& fields) {
        if (item.IsEmpty()) return;
        Bytes b = cluster_item_bytes::ItemBytes(item);
        size_t element = 0;
        for (size_t f : fields)
            element += f;
        for (size_t at = 0; at + element <= b.size(); at += element)
            for (size_t k = 0, p = at; k < fields.size(); p += fields[k++])
                cluster_byte_order::Reverse(&b[p], fields[k]);
        cluster_item_bytes::SetItemBytes(item, b, false);
    }
    Bytes HiLo() {
        using cluster_byte_order::Reverse;
        // The class tag chooses between the two layouts a variable list can have in a drawing: a
        // guide with a 32-bit position and a 16-bit direction, or an object record.
        auto element = [&](uint32_t classTag, uint8_t* p, size_t size) {
            if (classTag == kCVarListClassTag) { // a guide
                Reverse(p, 4);
                Reverse(p + 4, 2);
                return;
            }
            // An object record: the head, the indexes, the bounds and the tool's field.
            for (size_t at : {0, 4, 8, 12})
                Reverse(p + at, 4);
            for (size_t at : {16, 18, 20, 22})
                Reverse(p + at, 2);
            // From offset 24 to the end the record is treated as 32-bit fields, which covers the
            // bounds and the one field of the test tool. A tool that keeps 16-bit fields behind
            // the header could not be turned by this loop.
            for (size_t at = 24; at + 4 <= size; at += 4)
                Reverse(p + at, 4);
        };
        // An entry's own entries {tag, packed length, data}: the lists embedded in the drawing.
        std::function<void(uint32_t, uint8_t*, size_t)> other;
        // Calls `other`, which in turn calls this for nested entries; that is why `other` is
        // declared first as a `std::function` and filled in afterwards. The work is done on a copy
        // and written back in place, which is possible because turning bytes does not change the
        // length.
        auto inner = [&](uint8_t* p, size_t size) {
            using cluster_byte_order::Get32At;
            Bytes b(p, p + size);
            size_t at = 0;
            while (at < b.size()) {
                // The tag has to be read before it is reversed on the next line. `Packed` then
                // moves `at` past the length, and the length itself is left unturned.
                const uint32_t tag = Get32At(b, at);
                Reverse(&b[at], 4);
                at += 4;
                const size_t length = cluster_byte_order::Packed(b, &at);
                if ((tag & cluster_byte_order::kEntryTagMask) == kCVarListClassTag) {
                    // The embedded list carries the variable list's tag, the same one that means
                    // guides in `element`. The drawing's tag is passed instead, so its elements
                    // are turned by the layout of object records.
                    cluster_byte_order::SwapVarElements(b, at, length, [&](uint8_t* e, size_t n) {
                        element(kCDrawContentsClassTag, e, n);
                    });
                } else {
                    other(tag, &b[at], length);
                }
                at += length;
            }
            std::copy(b.begin(), b.end(), p);
        };
        // Knows just the entries these drawings store. Another tag, or a structure index that is
        // not 2 bytes long, sets `unexpected`, so a change to the stored form fails a test that
        // checks the flag. Tags are compared after masking on both sides, because the stored tag
        // and the constants may carry further bits.
        other = [&](uint32_t tag, uint8_t* p, size_t size) {
            const uint32_t bare = tag & cluster_byte_order::kEntryTagMask;
            if (bare == kEntryStructureIndex && size == 2)
                Reverse(p, 2);
            else if (bare == cluster_byte_order::kFreeSlotsEntry && size >= 4)
                Reverse(p, 4);
            else if (bare == (kFieldDrawingPrimitives & cluster_byte_order::kEntryTagMask) ||
                     bare == (kFieldDrawingReferences & cluster_byte_order::kEntryTagMask))
                inner(p, size);
            else
                unexpected = true;
        };
        return cluster_byte_order::ToHiLo(lo, store->DocuClassList(), element, &unexpected, other);
    }

    static constexpr uint32_t kEntryStructureIndex = 0xCF817;
    int16_t toolIndex = 0;
    CMemoryClusterStore* store = nullptr;
    RClusterItem cluster;
    // Belongs to the cluster, which holds it as its head. It is valid until the cluster's objects
    // are disposed, so what a test wants to compare with is taken from it before the first
    // `ReadBack`.
    CDrawContents* drawing = nullptr;
    RItem references;
    RItem matrixItem;
    Bytes lo;
    // Set by the turning helpers and not cleared again within a test, so one check after the
    // turning covers the steps before it.
    bool unexpected = false;
};

TEST_F(DrawHiLo, ADrawingWithGroupsMatricesTransparencyAndGuidesComesBackInEitherByteOrder) {
    drawing->InsertBefore(1, Object(TRect(0, 0, 0x30000, 0x40000), 0, 0x11223344).data(),
                          kDrawObjHeaderBytes + 4);
    drawing->InsertBefore(2, Object(TRect(-0x10000, 0, 0x50000, 0x60000), 0, 0x55667788).data(),
                          kDrawObjHeaderBytes + 4);
    // Object 2 acts as the group and object 1 is its member. The number has to be known before it
    // can be written into object 1's header, so the records are inserted first with no group.
    const int32_t group = drawing->CreateObjectDataRef(2, 0);
    const auto g = static_cast<uint32_t>(group);
    THandle h;
    drawing->GetObjectData(1, &h, nullptr, true);
    std::memcpy(h.Lock() + offsetof(TDrawObjHeader, parentRef), &g, 4);
    drawing->ReleaseObjectData(1, &h, true);
    // The part number has two different bytes. If its 16 bits were not turned it would read as
    // 0x0201, and the later search for 0x0102 would find no reference.
    drawing->CreateObjectDataRef(1, 0x0102);
    TMatrix turned;
    turned.Rotate(0x2000);
    turned.Move(0x12345, -0x54321);
    const int16_t m = drawing->SetTransformation(0, &turned);
    drawing->GetObjectData(2, &h, nullptr, true);
    std::memcpy(h.Lock() + offsetof(TDrawObjHeader, transformation), &m, 2);
    drawing->ReleaseObjectData(2, &h, true);
    // Two alphas, so that the turned keys must stay paired with their turned values.
    const int32_t own1 = drawing->CreateObjectDataRef(1, 0);
    ASSERT_TRUE(drawing->SetAlpha(group, 0.625f));
    ASSERT_TRUE(drawing->SetAlpha(own1, 0.1f));
    auto* guides = new CVarList(drawing, 0, 0, 0, kTypeGuide);
    guides->SetListKey(kListKeyGuides);
    const uint8_t guide[kGuideBytes] = {0x00, 0x80, 0x01, 0x00, 0x01, 0x00};
    guides->InsertBefore(1, guide, sizeof guide, true);
    drawing->AddPropertyList(guides);
    // Taken as the drawing holds them in memory. Both passes compare with the same bytes, because
    // after reading the records must be in the order of the running machine, whichever order was
    // stored.
    const Bytes first = RecordOf(drawing, 1), second = RecordOf(drawing, 2);
    Write();
    for (const bool hiLo : {false, true}) {
        SCOPED_TRACE(hiLo ? "HiLo" : "LoHi");
        CDrawContents* back = ReadBack(hiLo);
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(unexpected);
        ASSERT_EQ(back->Count(), 2);
        EXPECT_EQ(RecordOf(back, 1), first);
        EXPECT_EQ(RecordOf(back, 2), second);
        EXPECT_EQ(back->GetRefObject(group), 2);
        EXPECT_EQ(back->GetTopLevelGroup(1), 2);
        EXPECT_EQ(back->GetObjectDataRef(1, 0x0102) != 0, true);
        TMatrix read;
        back->GetTransformation(m, &read);
        EXPECT_EQ(read, turned) << "the described list is converted once, by the list";
        EXPECT_FLOAT_EQ(back->GetAlpha(group), 0.625f);
        EXPECT_FLOAT_EQ(back->GetAlpha(own1), 0.1f);
        // Asks for a key that is larger than both references and so cannot be either of them: with
        // 1 and 3 it would be 5. A search that answered a neighbouring entry would give 0.625 or
        // 0.1 and not 1.0.
        EXPECT_FLOAT_EQ(back->GetAlpha(group + own1 + 1), 1.0f) << "no alpha stored: opaque";
        EXPECT_EQ(back->GetIndexOfNthGuide(1, true), 1);
    }
}

TEST_F(DrawHiLo, GuidesStoredWithoutTheirTypeTakeItAndComeBackInEitherByteOrder) {
    drawing->InsertBefore(1, Object(TRect(0, 0, 0x10000, 0x10000), 0, 1).data(),
                          kDrawObjHeaderBytes + 4);
    auto* guides = new CVarList(drawing, 0, 0, 0, 0); // an older drawing: no element type
    guides->SetListKey(kListKeyGuides);
    const uint8_t vertical[kGuideBytes] = {0x00, 0x80, 0x05, 0x00, 0x01, 0x00}; // 5.5
    const uint8_t horizontal[kGuideBytes] = {0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    const uint8_t nearer[kGuideBytes] = {0x00, 0x00, 0x03, 0x00, 0x01, 0x00}; // 3
    guides->InsertBefore(1, vertical, sizeof vertical, true);
    guides->InsertBefore(2, horizontal, sizeof horizontal, true);
    guides->InsertBefore(3, nearer, sizeof nearer, true);
    drawing->AddPropertyList(guides);
    Write();
    for (const bool hiLo : {false, true}) {
        SCOPED_TRACE(hiLo ? "HiLo" : "LoHi");
        CDrawContents* back = ReadBack(hiLo);
        ASSERT_NE(back, nullptr);
        auto* read = static_cast<CVarList*>(back->GetPropertyList(kListKeyGuides));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->DataType(), kTypeGuide);
        ASSERT_EQ(read->Count(), 3);
        // The list keeps the order in which the guides were stored; it is not sorted by reading.
        // By position the vertical ones are 3.0 at index 3 and 5.5 at index 1, which is the order
        // the calls below expect.
        const uint8_t* expected[] = {vertical, horizontal, nearer};
        for (int32_t i = 1; i <= 3; ++i) {
            uint8_t guide[kGuideBytes] = {};
            uint32_t size = 0;
            read->GetAt(i, guide, sizeof guide, &size);
            EXPECT_EQ(Bytes(guide, guide + size), Bytes(expected[i - 1], expected[i - 1] + 6)) << i;
        }
        EXPECT_EQ(back->GetIndexOfNthGuide(1, true), 3) << "the nearer vertical guide first";
        EXPECT_EQ(back->GetIndexOfNthGuide(2, true), 1);
        EXPECT_EQ(back->GetIndexOfNthGuide(1, false), 2);
    }
}

TEST_F(DrawHiLo, AMatrixListWithoutItsDescriptionIsTurnedOnceAndOnlyFromTheOtherOrder) {
    drawing->InsertBefore(1, Object(TRect(0, 0, 0x10000, 0x10000), 0, 1).data(),
                          kDrawObjHeaderBytes + 4);
    TSMatrix scaled;
    // The list has no element type to turn it by, so the drawing has to do it, once and just for
    // the other order. A stored 32-bit 0x00018000, which is 1.5, would read as 0x00800100 if it
    // were left unturned or turned when it should not be.
    scaled.Scale(0x18000, 0x28000);
    scaled.Move(0x7000, 0x9000);
    AddUndescribedMatrixList(scaled);
    Write();
    for (const bool hiLo : {false, true}) {
        SCOPED_TRACE(hiLo ? "HiLo" : "LoHi");
        CDrawContents* back = ReadBack(hiLo);
        ASSERT_NE(back, nullptr);
        TMatrix read;
        back->GetTransformation(1, &read);
        EXPECT_EQ(read, TMatrix(scaled));
    }
}

} // namespace

namespace {

TEST_F(DrawHiLo, ARecordShorterThanTheCommonRecordIsRefusedInEitherByteOrder) {
    drawing->InsertBefore(1, Object(TRect(0, 0, 0x10000, 0x10000), 0, 1).data(),
                          kDrawObjHeaderBytes + 4);
    drawing->InsertBefore(2, Object(TRect(), 0, 2).data(), kDrawObjHeaderBytes + 4);
    // Cuts four bytes off the common header itself, not just the tool's field behind it. Object 1
    // stays whole, so one short record among good ones is enough for the refusal.
    drawing->SetObjectDataSize(2, kDrawObjHeaderBytes - 4);
    Write();
    for (const bool hiLo : {false, true}) {
        SCOPED_TRACE(hiLo ? "HiLo" : "LoHi");
        // Does the steps of `ReadBack` itself, because reading is meant to fail and `ReadError` is
        // what turns the failure into a status to compare. There is no matrix list in this
        // drawing, so just the references are turned beside the cluster.
        cluster.DisposeClusterObjects();
        if (hiLo) {
            cluster_item_bytes::SetItemBytes(cluster.Item(), HiLo(), false);
            TurnItem(references, {4, 4, 2});
        }
        EXPECT_EQ(cluster_item_bytes::ReadError(cluster), kStatusBadDrawRecord);
    }
}

TEST_F(DrawHiLo, IndexesBeyondTheirTablesReadAsNothing) {
    // A tool index beyond the tool table, a matrix index beyond the matrix list, a group
    // reference beyond the reference list, and a reference naming an object beyond the count.
    Bytes r = Object(TRect(0, 0, 0x10000, 0x10000), 0x7777, 1);
    const int16_t tool = 99, matrix = 50;
    std::memcpy(r.data() + offsetof(TDrawObjHeader, toolInfoIndex), &tool, 2);
    std::memcpy(r.data() + offsetof(TDrawObjHeader, transformation), &matrix, 2);
    drawing->InsertBefore(1, r.data(), static_cast<uint32_t>(r.size()));
    // Makes a proper reference first and then overwrites its leading 32 bits, the object index,
    // with 999. The reference number stays within the table, so this is the case of a good
    // reference to an object that does not exist, beside the header's numbers that are themselves
    // out of range.
    const int32_t far = drawing->CreateObjectDataRef(1, 0);
    THandle h;
    drawing->ReferenceList()->ComputeAddress(far, &h, true);
    const int32_t beyond = 999;
    std::memcpy(h.Lock(), &beyond, 4);
    drawing->ReferenceList()->ReleaseAddress(far, &h, true);
    Write();
    CDrawContents* back = ReadBack(false);
    // Out-of-range numbers do not stop the drawing from being read, unlike a short record. They
    // are answered at the time of the question: no tool, the unchanged identity matrix, group 0
    // and object 0.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPrimitiveToolClass(1), nullptr);
    TMatrix m;
    back->GetTransformation(matrix, &m);
    EXPECT_EQ(m, TMatrix());
    EXPECT_EQ(back->GetTopLevelGroup(1), 0);
    EXPECT_EQ(back->GetRefObject(far), 0);
    // With `true` the code is built from a reference number and not from an object index. The
    // check accepts a refusal as well as a success with index 0. `index` starts at -1, so a
    // success that left it unwritten would fail.
    TValue* code = back->MakePartCode(far, true);
    int32_t index = -1;
    EXPECT_FALSE(back->ResolvePartCode(code, &index, nullptr, nullptr) && index != 0);
    code->Release();
}

} // namespace

namespace {

// A selection of the drawing as the head of a cluster of its own in the same store: its object
// and handle lists come back as they were stored, with the entries that validation drops.
class DrawSelectionHiLo : public DrawHiLo {
protected:
    // The selection is set up like the drawing, with a placeholder as head that it then replaces,
    // but in a second cluster of the same store. It can therefore be stored, turned and read
    // without touching the drawing's cluster.
    void SetUp() override {
        DrawHiLo::SetUp();
        CObject* placeholder = nullptr;
        selCluster = RClusterItem(store, &placeholder, kCDrawSelectionClassTag, 1);
        selection = new CDrawSelection(placeholder, drawing, 0, nullptr, nullptr, 0);
        selCluster.SetClusterHead(selection, &placeholder);
        selection->Release(); // the cluster holds its head
    }
    void TearDown() override {
        // The selection goes first: it gives its uses back to a drawing that is still there.
        selCluster.DisposeClusterObjects();
        selCluster = RClusterItem();
        DrawHiLo::TearDown();
    }
    Bytes WriteSelection() {
        (*selCluster)->SetClusterDirty();
        gClassList->FlattenCluster(&selCluster);
        return cluster_item_bytes::ItemBytes(selCluster.Item());
    }
    // The selection's cluster high byte first. Its two lists are embedded: each stands as an
    // entry of the list's own entries, whose 32-bit elements and freed slots are turned.
    Bytes SelectionHiLo(const Bytes& bytes) {
        using cluster_byte_order::Reverse;
        // The same walk as for the drawing's nested entries, with two kinds known: plain 32-bit
        // elements, turned four bytes at a time, and the freed slots, of which the leading 32 bits
        // are turned. The tag is masked on reading, before its stored bytes are reversed.
        auto embedded = [&](uint8_t* p, size_t size) {
            Bytes b(p, p + size);
            size_t at = 0;
            while (at < b.size()) {
                const uint32_t tag =
                    cluster_byte_order::Get32At(b, at) & cluster_byte_order::kEntryTagMask;
                Reverse(&b[at], 4);
                at += 4;
                const size_t length = cluster_byte_order::Packed(b, &at);
                if (tag == kCList32ClassTag)
                    for (size_t k = 0; k + 4 <= length; k += 4)
                        Reverse(&b[at + k], 4);
                else if (tag == cluster_byte_order::kFreeSlotsEntry && length >= 4)
                    Reverse(&b[at], 4);
                else
                    unexpected = true;
                at += length;
            }
            std::copy(b.begin(), b.end(), p);
        };
        return cluster_byte_order::ToHiLo(
            bytes, store->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected,
            [&](uint32_t tag, uint8_t* p, size_t length) {
                const uint32_t bare = tag & cluster_byte_order::kEntryTagMask;
                if (bare == (kFieldDrawSelObjects & cluster_byte_order::kEntryTagMask) ||
                    bare == (kFieldDrawSelHandles & cluster_byte_order::kEntryTagMask))
                    embedded(p, length);
                else
                    unexpected = true;
            });
    }
    // Puts the given bytes into the item each time, so one pass does not depend on the one before.
    // The last argument of `SetItemBytes` tells the order of the bytes, true for low byte first.
    // The former selection is disposed here, which makes `selection` stale.
    CDrawSelection* ReadSelection(const Bytes& bytes, bool hiLo) {
        selCluster.DisposeClusterObjects();
        cluster_item_bytes::SetItemBytes(selCluster.Item(), bytes, !hiLo);
        CObject* head = *selCluster;
        return CObject::IsA(head, kCDrawSelectionClassTag) ? static_cast<CDrawSelection*>(head)
                                                           : nullptr;
    }
    static std::vector<int32_t> Entries(CList32* list) {
        std::vector<int32_t> all;
        for (int32_t k = 1; k <= list->Count(); ++k)
            all.push_back(list->At(k));
        return all;
    }

    RClusterItem selCluster;
    CDrawSelection* selection = nullptr;
};

TEST_F(DrawSelectionHiLo,
       AStoredSelectionComesBackInEitherByteOrderUntilValidationDropsItsStaleEntries) {
    for (int32_t k = 1; k <= 4; ++k)
        drawing->InsertBefore(k, Object(TRect(0, 0, 0x10000 * k, 0x10000), 0, k).data(),
                              kDrawObjHeaderBytes + 4);
    selection->AddToSelection(1);
    // Choosing a handle also selects its object. An object selected with handles is entered under
    // its negated reference, which is why `-second` is expected after validation.
    selection->AddHandleToSelection(2, 3); // selects 2, flagged
    selection->AddHandleToSelection(2, 1);
    selection->AddToSelection(3);
    selection->AddToSelection(4);
    selection->SetCurveEditMode(true, kDeSelectSilent);
    const uint8_t modes = selection->ModeFlags();
    ASSERT_TRUE(selection->EditsHandles());
    // The references are fetched while the four objects are all there. After object 4 is deleted
    // its index no longer leads to the number the selection still holds.
    const int32_t first = drawing->GetObjectDataRef(1, 0), second = drawing->GetObjectDataRef(2, 0);
    const int32_t grouped = drawing->GetObjectDataRef(3, 0), gone = drawing->GetObjectDataRef(4, 0);
    // Object 3 joins a group behind the selection's back; object 4 goes; a stored list may
    // also name a reference beyond the table and one object twice.
    const auto group = static_cast<uint32_t>(drawing->CreateObjectDataRef(1, 0));
    THandle h;
    drawing->GetObjectData(3, &h, nullptr, true);
    std::memcpy(h.Lock() + offsetof(TDrawObjHeader, parentRef), &group, 4);
    drawing->ReleaseObjectData(3, &h, true);
    drawing->DeleteAt(4);
    ASSERT_EQ(drawing->GetRefObject(gone), 0);
    constexpr int32_t kNamesNothing = 0x7777;
    // Goes straight to the list and past `AddToSelection`, to get entries into it that the
    // selection's own calls are not used for. With the four selected objects the list now has six
    // entries: 1, 2 flagged, 3, 4, the unknown number and 1 again.
    selection->PrimitiveSelection()->InsertInOrder(kNamesNothing);
    selection->PrimitiveSelection()->InsertInOrder(first);
    const std::vector<int32_t> objects = Entries(selection->PrimitiveSelection());
    const std::vector<int32_t> handles = Entries(selection->HandleList());
    ASSERT_EQ(objects.size(), 6u);
    ASSERT_EQ(handles.size(), 2u);
    // Counted after the last change to the selection and before the drawing is written, so these
    // are the numbers in the stored table and the base for what validation gives back.
    const int32_t uses[] = {drawing->ReferenceUses(first), drawing->ReferenceUses(second),
                            drawing->ReferenceUses(grouped)};
    Write();
    const Bytes lo = WriteSelection();
    const Bytes hi = SelectionHiLo(lo);
    // The document closes: the selection goes without touching the stored drawing; each
    // reading below starts from the reference table as it was stored.
    selection->SetOwnerObject(nullptr);
    // Kept because each pass ends with a validation that gives uses back to the drawing, and the
    // turned pass also reverses the item in place. Without the copy the second pass would start
    // from a changed table.
    const Bytes storedReferences = cluster_item_bytes::ItemBytes(references);
    EXPECT_FALSE(unexpected);
    // Guards the test itself: if the turning changed nothing, the second pass would just repeat
    // the first and prove nothing about the other order.
    EXPECT_NE(hi, lo);
    for (const bool hiLo : {false, true}) {
        SCOPED_TRACE(hiLo ? "HiLo" : "LoHi");
        CDrawSelection* read = ReadSelection(hiLo ? hi : lo, hiLo);
        ASSERT_NE(read, nullptr);
        // The drawing's objects are discarded before the table is put back, so that no live list
        // stands over the replaced bytes. The table is restored low byte first, and `ReadBack`
        // then turns it if this pass asks for it.
        cluster.DisposeClusterObjects();
        cluster_item_bytes::SetItemBytes(references, storedReferences, true);
        CDrawContents* back = ReadBack(hiLo);
        ASSERT_NE(back, nullptr);
        // The selection's drawing lies in another cluster: the selection is read without it
        // and keeps every stored entry until it is shown in the drawing again.
        EXPECT_EQ(read->Contents(), nullptr);
        // The stale entries are still there at this point. Reading restores the list as stored,
        // and sorting out what no longer fits is left to `Validate`, which needs the drawing.
        EXPECT_EQ(Entries(read->PrimitiveSelection()), objects);
        EXPECT_EQ(Entries(read->HandleList()), handles);
        EXPECT_EQ(read->ModeFlags(), modes);
        EXPECT_EQ(back->GetRefObject(first), 1);
        EXPECT_EQ(back->GetRefObject(second), 2);
        EXPECT_EQ(back->GetRefObject(grouped), 3);
        EXPECT_EQ(back->ReferenceUses(first), uses[0]);
        EXPECT_EQ(back->ReferenceUses(second), uses[1]);
        EXPECT_EQ(back->ReferenceUses(grouped), uses[2]);
        // `Validate` has to look up references and group links and give uses back, so the drawing
        // is set first. The list shrinks from six entries to two, with the negated one in front
        // because the entries are in ascending order.
        read->SetOwnerObject(back);
        read->Validate();
        EXPECT_EQ(Entries(read->PrimitiveSelection()), (std::vector<int32_t>{-second, first}))
            << "the grouped object, the gone one, the nameless entry and the repeat are dropped";
        EXPECT_EQ(Entries(read->HandleList()), handles) << "the handle list is not touched";
        // The uses show which entries were dropped from where: object 1 loses one for the repeat
        // but stays selected, object 2 keeps its count, and object 3 loses the one its selection
        // held because it is now a member of a group.
        EXPECT_EQ(back->ReferenceUses(first), uses[0] - 1) << "the repeat's use went back";
        EXPECT_EQ(back->ReferenceUses(second), uses[1]);
        EXPECT_EQ(back->ReferenceUses(grouped), uses[2] - 1);
        EXPECT_TRUE(read->IsInSelection(1));
        EXPECT_TRUE(read->HandleSelected(2));
        EXPECT_TRUE(read->IsHandleInSelection(2, 3));
        EXPECT_FALSE(read->IsInSelection(3));
        selCluster.DisposeClusterObjects(); // before the drawing it names goes
    }
}

} // namespace
