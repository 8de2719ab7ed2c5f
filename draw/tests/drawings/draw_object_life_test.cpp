// The life of drawing objects: deletion with what they hold, copies into the same or another
// document with the values kept beside the record, copies over an existing object, and page
// copies of master-page objects that follow their master until they are deleted on the page,
// and the uses that objects of a missing extension tool keep through copies and recounts.
#include "draw/tests/tools/rect_fixture.h"

#include "components/styles/draw_style_list.h"
#include "core/lists/list32.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object_life.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

// Exercises what happens to a drawing object's record, and to the values stored beside it under
// its own reference, when the object is deleted, cloned, copied over another object or tied to a
// master. Most tests dress a rectangle, run one operation through the rectangle tool and compare
// the text that Kept makes of source and result, or read use counts and links from the drawing. A
// scoped second document is the target for copies that cross documents. The later fixture points
// the object at a changed tool entry and runs clone, copy, recount and delete once per row of its
// table.
constexpr uint32_t kLifeName = 0x0007D01A;
constexpr uint32_t kLifeOpacity = 0x0007D42A;

// Another document with its styles, its module part and one drawing, released at the end of
// the scope.
struct OtherDocument {
    // Members are initialised in the order of declaration, so the document has to stay first: the
    // three below are constructed with its pointer.
    CMivoDocument* document = new CMivoDocument;
    CDrawStyleList* styles = new CDrawStyleList(nullptr, document);
    CDrawModuleDocument* module = new CDrawModuleDocument(document);
    CDrawContents* drawing = new CDrawContents(document);
    OtherDocument() { module->AddDrawing(drawing); }
    ~OtherDocument() {
        // The releases run in the reverse order of creation, so the document goes only after
        // everything that was built with it.
        drawing->Release();
        module->Release();
        styles->Release();
        document->Release();
    }
    // A copied struct would release the same four pointers a second time from its own destructor.
    OtherDocument(const OtherDocument&) = delete;
    OtherDocument& operator=(const OtherDocument&) = delete;
};

class ObjectLife : public RectTools {
protected:
    // A rectangle with a name, two distances, opacity and a matrix.
    int32_t Dressed() {
        // Left, top, right, bottom: 40 wide and 20 high, unlike the rectangle Make gives by
        // default, so a copy that fell back to default geometry would show.
        const TRect r(F(20), F(30), F(60), F(50));
        const int32_t index = Make(rectTool, &r);
        CStr* name = new CStr(u"Lid");
        TValue v;
        v.Set(name, kTypeCStr);
        // The value is still used after this release, which relies on Set having taken a reference
        // of its own.
        name->Release();
        EXPECT_EQ(Set(index, kLifeName, v), kStatusDrawChanged);
        EXPECT_EQ(Set(index, kPropVerticalMargin, FixedValue(3)), kStatusDrawChanged);
        EXPECT_EQ(Set(index, kPropHorizontalStandoff, FixedValue(7)), kStatusDrawChanged);
        // The opacity must differ from 1, because an opacity of 1 is not stored and there would be
        // nothing to copy or delete.
        EXPECT_EQ(Set(index, kLifeOpacity, TValue(0xB6000, static_cast<uint32_t>(F(0.25)))),
                  kStatusDrawChanged);
        TMatrix m;
        // Only the x scale differs from 1. That is enough to make the matrix more than an
        // identity, so the drawing has to store one for the object.
        m.Scale(F(2), F(1));
        m.UpdateComplexity();
        Transform(index, m);
        return index;
    }
    // The kept values of an object of a drawing, as one comparable text.
    std::string Kept(CDrawContents* drawing, int32_t index) {
        TDrawObjHeader h{};
        drawing->GetObjectData(index, &h, sizeof h, nullptr);
        // Flag bits outside the mask stay out of the text, so a difference there does not make two
        // objects unequal. The reference itself is not written either, which lets a copy under
        // another reference compare equal.
        std::string out = "flags " + std::to_string(h.flags & 0x419800);
        // NameOfKey answers null for an object without a name; otherwise it hands over a reference
        // that has to be released here.
        if (CStr* name = drawing->NameOfKey(h.ownReference, nullptr)) {
            const std::u16string s = name->ToUTF16();
            // Narrowing unit by unit keeps only plain ASCII intact, which is enough for the names
            // used here, such as "Lid".
            out += " name " + std::string(s.begin(), s.end());
            name->Release();
        }
        for (const TAreaDistance& d : kAreaDistances) {
            TValue v;
            drawing->ReadProperty(d.tag, h.ownReference, &v);
            // The shift drops the fraction of the fixed value: a margin of 3 is stored as 3 << 16
            // and printed as 3. A distance that is not set adds nothing, and no tag is printed, so
            // the text shows the values in array order but not which distance each belongs to.
            if (!v.IsEmpty()) out += " " + std::to_string(v.GetFixed() >> 16);
        }
        out += " alpha " + std::to_string(drawing->GetAlpha(static_cast<int32_t>(h.ownReference)));
        // Counting the uses as well catches a copy that has all its values but too many or too few
        // uses on its reference.
        out +=
            " uses " + std::to_string(drawing->ReferenceUses(static_cast<int32_t>(h.ownReference)));
        return out;
    }
};

TEST_F(ObjectLife, DeletingRemovesEverythingTheObjectHeld) {
    const int32_t index = Dressed();
    // Read before the deletion, since the header is gone afterwards and the reference is the only
    // key to what may have been left behind.
    const uint32_t own = Header(index).ownReference;
    // Both lists must exist beforehand, or finding them null after the deletion would prove
    // nothing.
    ASSERT_NE(contents->MatrixList(), nullptr);
    ASSERT_NE(contents->Transparency(), nullptr);
    rectTool->Delete(contents, index, 0);
    EXPECT_EQ(contents->Count(), 0);
    EXPECT_EQ(contents->ReferenceUses(static_cast<int32_t>(own)), 0);
    EXPECT_EQ(contents->Transparency(), nullptr);
    EXPECT_EQ(contents->MatrixList(), nullptr);
    // Every distance is tried, not just the two that Dressed sets, so the check does not depend on
    // which ones it chose.
    for (const TAreaDistance& d : kAreaDistances) {
        TValue v;
        contents->ReadProperty(d.tag, own, &v);
        EXPECT_TRUE(v.IsEmpty()) << std::hex << d.tag;
    }
    EXPECT_EQ(contents->NameOfKey(own, nullptr), nullptr);
}

TEST_F(ObjectLife, ACloneCarriesTheKeptValuesUnderItsOwnReference) {
    const int32_t index = Dressed();
    TDrawCloneBlock block;
    block.destination = contents;
    // Position -1 appends. Indices count from 1, so the copy of the only object becomes number 2.
    const int32_t copy = rectTool->DoClone(contents, index, &block, -1);
    EXPECT_EQ(copy, 2);
    EXPECT_NE(Header(copy).ownReference, Header(index).ownReference);
    EXPECT_EQ(Kept(contents, copy), Kept(contents, index));
    EXPECT_EQ(DefRect(copy), DefRect(index));
    EXPECT_NE(Header(copy).transformation, Header(index).transformation) << "a matrix of its own";
    // Deleting the original leaves the copy's values.
    const std::string before = Kept(contents, copy);
    rectTool->Delete(contents, index, 0);
    // With the original gone the copy moves up from index 2 to 1, while its reference and the
    // values under it stay as they were.
    EXPECT_EQ(Kept(contents, 1), before);
}

TEST_F(ObjectLife, ACloneLeavingTheComponentBehindHasNone) {
    const int32_t index = Make(rectTool);
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    // The component number is written straight into the record through the handle, without a
    // property or a tool taking part.
    drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 1);
    contents->ReleaseObjectData(index, &handle, true);
    // No destination is given, so the clone goes into the drawing of its source.
    TDrawCloneBlock block;
    block.options = kCloneLeaveComponent;
    // Inserting at position 1 pushes the source from index 1 to 2, which is why its header is read
    // at 2 below.
    const int32_t copy = rectTool->DoClone(contents, index, &block, 1);
    EXPECT_EQ(copy, 1) << "inserted before the position";
    EXPECT_EQ(Header(copy).tenant, 0);
    EXPECT_EQ(Header(2).tenant, 1) << "the source keeps its own";
}

TEST_F(ObjectLife, ACopyIntoAnotherDocumentEqualsTheFirst) {
    const int32_t index = Dressed();
    OtherDocument other;
    CDrawModuleDocument* otherModule = other.module;
    CDrawContents* drawing = other.drawing;
    otherModule->GetDrawToolInfoIndex(kToolA); // the rectangle gets another entry there
    TDrawCloneBlock block;
    block.destination = drawing;
    const int32_t copy = rectTool->DoClone(contents, index, &block, -1);
    TDrawObjHeader h{};
    drawing->GetObjectData(copy, &h, sizeof h, nullptr);
    // Tool entries are numbered per document, so the record must carry the number valid in the
    // destination, not the one it had in the source.
    EXPECT_EQ(h.toolInfoIndex, otherModule->GetDrawToolInfoIndex(kCRectDToolClassTag));
    EXPECT_EQ(drawing->GetPrimitiveToolClass(copy), rectTool);
    EXPECT_EQ(Kept(drawing, copy), Kept(contents, index));
    TMatrix m;
    // The transformation number is looked up in the destination drawing, so this fails if only the
    // number was copied and not the matrix behind it.
    drawing->GetTransformation(h.transformation, &m);
    EXPECT_EQ(m.a, F(2));
}

TEST_F(ObjectLife, CopyingOntoAnObjectKeepsItsPlace) {
    const int32_t source = Dressed();
    const int32_t target = Make(ovalTool);
    // The source has no vertical standoff and the target has only this one. The result must
    // therefore be the union: 3 and 7 from the source, 9 from the target.
    EXPECT_EQ(Set(target, kPropVerticalStandoff, FixedValue(9)), kStatusDrawChanged);
    const uint32_t targetOwn = Header(target).ownReference;
    THandle handle;
    contents->GetObjectData(target, &handle, nullptr, true);
    // These bits belong to the object's place in the drawing, so the copied header must not
    // overwrite them with those of the source.
    drawrec::PutFlags(&handle, drawrec::Flags(&handle) | 0x05000000);
    contents->ReleaseObjectData(target, &handle, true);
    // The part code names the object to be overwritten. It is held until the copy is done and then
    // released here.
    TValue* code = contents->MakePartCode(target, false);
    TDrawCloneBlock block;
    block.target = code;
    // With a target in the block, -1 does not append: the answer is the target's index and the
    // count stays at 2.
    EXPECT_EQ(rectTool->CopyObjectData(contents, source, &block, -1), target);
    code->Release();
    EXPECT_EQ(contents->Count(), 2) << "nothing inserted";
    EXPECT_EQ(Header(target).ownReference, targetOwn);
    EXPECT_EQ(Header(target).flags & kDrawObjPlaceBits, 0x05000000u);
    // The target was made as an oval, so the overwrite changes its class too and not just its
    // geometry.
    EXPECT_EQ(contents->GetPrimitiveToolClass(target), rectTool);
    EXPECT_EQ(DefRect(target), DefRect(source));
    EXPECT_EQ(FixedProp(target, kPropVerticalMargin), F(3));
    EXPECT_EQ(FixedProp(target, kPropVerticalStandoff), F(9)) << "its own value stays";
    EXPECT_EQ(FixedProp(target, kPropHorizontalStandoff), F(7));
}

TEST_F(ObjectLife, PageCopiesFollowTheirMasterUntilDeletedOnThePage) {
    const int32_t master = Dressed();
    auto* page = new CDrawContents(document);
    moduleDoc->AddDrawing(page);
    TDrawCloneBlock block;
    // This purpose makes the clone a follower: the copy records its master's reference and the
    // page's link list gains an entry for it.
    block.purpose = kClonePurposeMaster;
    block.destination = page;
    const int32_t copy = rectTool->DoClone(contents, master, &block, -1);
    TDrawObjHeader h{};
    page->GetObjectData(copy, &h, sizeof h, nullptr);
    const uint32_t masterOwn = Header(master).ownReference;
    EXPECT_EQ(h.masterLink, masterOwn);
    EXPECT_TRUE(h.flags & kDrawObjMasterCopy);
    CList32* links = MasterLinkList(page, false);
    ASSERT_NE(links, nullptr);
    // The link runs both ways. The list is indexed by the master's own reference and holds that of
    // the copy, while the copy's record holds the master's.
    EXPECT_EQ(links->At(static_cast<int32_t>(masterOwn)), static_cast<int32_t>(h.ownReference));
    // The master changes; its copy follows.
    EXPECT_EQ(Set(master, kPropRectWidth, FixedValue(80)), kStatusDrawChanged);
    // The list is read from the page and the changes from the master drawing, so the order of the
    // two arguments matters.
    UpdateMasterCopies(contents, page);
    // The whole rectangle record is read as bytes and the rectangle copied out at its offset, so
    // no unaligned access is needed.
    std::vector<uint8_t> r(kRectDefRecordBytes);
    page->GetObjectData(copy, r.data(), kRectDefRecordBytes, nullptr);
    TRect followed;
    std::memcpy(&followed, r.data() + kRectDefRectOffset, sizeof followed);
    EXPECT_EQ(followed, DefRect(master));
    // The header is read afresh, because the update may have rewritten the record; the flag and
    // the link must survive it or the next update would lose the copy.
    page->GetObjectData(copy, &h, sizeof h, nullptr);
    EXPECT_TRUE(h.flags & kDrawObjMasterCopy);
    EXPECT_EQ(h.masterLink, masterOwn);
    // Deleted on the page, it stays deleted.
    rectTool->Delete(page, copy, 0);
    // The entry is marked instead of emptied. The mark tells a deleted copy from a master that has
    // none yet, so the update below leaves the page empty.
    EXPECT_EQ(links->At(static_cast<int32_t>(masterOwn)), kMasterLinkDeleted);
    EXPECT_EQ(Set(master, kPropRectWidth, FixedValue(10)), kStatusDrawChanged);
    UpdateMasterCopies(contents, page);
    EXPECT_EQ(page->Count(), 0);
    EXPECT_EQ(links->At(static_cast<int32_t>(masterOwn)), kMasterLinkDeleted);
    moduleDoc->RemoveDrawing(page);
    page->Release();
}

// Objects of an extension tool missing here: the uses of their own reference that the entry
// asks for are made again by clones and copies (option 0x20) and by a recount (option 0x40).
struct ExtensionUsesCase {
    const char* what;
    bool missing;   // the entry's tool is not available here
    uint16_t flags; // the entry's unavailable-object flags
    int cloneUses;  // uses of the copy's own reference after a clone or a copy
    // Uses of the object's own reference after CheckMembers has counted again.
    int recountUses;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const ExtensionUsesCase& c, std::ostream* os) {
    *os << c.what;
}

class ExtensionUses : public ObjectLife, public ::testing::WithParamInterface<ExtensionUsesCase> {
protected:
    static constexpr uint32_t kMissingTool = kToolExt + 0x800; // no constructor
    // Different from 0 and 1, so the kept uses cannot be mistaken for none or for one ordinary
    // use.
    static constexpr uint16_t kCount = 3;

    // A plain rectangle whose entry carries the case's extension information: the
    // rectangle's own entry, or an entry of a missing tool served by the rectangle.
    int32_t Object() {
        const int32_t index = Make(rectTool);
        const ExtensionUsesCase& c = GetParam();
        CDrawToolInfoList* list = moduleDoc->ToolInfoList();
        TDrawToolInfo head{};
        int16_t entry = rectIndex;
        if (c.missing) {
            head.toolClass = kMissingTool;
            // The fallback entry lets the rectangle tool serve the object although the entry's own
            // tool is missing; both halves are checked at the end.
            head.fallback = rectIndex;
            head.unavailableFlags = c.flags;
            head.extensionCount = kCount;
            // Inserting before Count() + 1 appends, so the numbers of existing entries do not
            // shift. The cast fits the 16-bit field in the record.
            entry = static_cast<int16_t>(
                list->InsertBefore(list->Count() + 1, &head, sizeof head, true));
            moduleDoc->ListReplaced();
        } else {
            EXPECT_TRUE(list->Head(rectIndex, &head));
            // An element can be longer than its head, so all of it is read and written back with
            // only the head changed.
            std::vector<uint8_t> element(list->ElementSize(rectIndex));
            list->GetAt(rectIndex, element.data(), static_cast<uint32_t>(element.size()), nullptr);
            head.unavailableFlags = c.flags;
            head.extensionCount = kCount;
            std::memcpy(element.data(), &head, sizeof head);
            list->ReplaceAt(rectIndex, element.data(), static_cast<uint32_t>(element.size()));
        }
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, toolInfoIndex), entry);
        contents->ReleaseObjectData(index, &handle, true);
        EXPECT_EQ(moduleDoc->ToolIsNotAvailable(entry), c.missing);
        EXPECT_EQ(contents->GetPrimitiveToolClass(index), rectTool);
        return index;
    }
    // An object without a reference passes 0 here, and the tests expect 0 uses for it.
    static int Uses(CDrawContents* drawing, int32_t index) {
        TDrawObjHeader h{};
        drawing->GetObjectData(index, &h, sizeof h, nullptr);
        return drawing->ReferenceUses(static_cast<int32_t>(h.ownReference));
    }
};

TEST_P(ExtensionUses, AClonePutsTheKeptUsesOnTheCopy) {
    const int32_t index = Object();
    // Both purposes clone the same source, so the second round also shows that the first took
    // nothing from it.
    for (const int16_t purpose : {int16_t{0}, kClonePurposeMove}) {
        TDrawCloneBlock block;
        block.purpose = purpose;
        const int32_t copy = rectTool->DoClone(contents, index, &block, -1);
        EXPECT_EQ(Uses(contents, copy), GetParam().cloneUses) << purpose;
    }
    EXPECT_EQ(Uses(contents, index), 0) << "the source gains none";
}

TEST_P(ExtensionUses, ACopyIntoAnotherDocumentPutsTheKeptUsesOnTheCopy) {
    const int32_t index = Object();
    OtherDocument other;
    CDrawModuleDocument* otherModule = other.module;
    CDrawContents* drawing = other.drawing;
    TDrawCloneBlock block;
    block.destination = drawing;
    // The block names no target, so this call inserts a new object instead of overwriting one.
    const int32_t copy = rectTool->CopyObjectData(contents, index, &block, -1);
    EXPECT_EQ(Uses(drawing, copy), GetParam().cloneUses);
    TDrawObjHeader h{};
    drawing->GetObjectData(copy, &h, sizeof h, nullptr);
    EXPECT_EQ(otherModule->GetDrawToolTag(h.toolInfoIndex),
              GetParam().missing ? kMissingTool : kCRectDToolClassTag)
        << "a missing tool's entry comes along";
}

TEST_P(ExtensionUses, ARecountMakesTheKeptUsesAgain) {
    const int32_t index = Object();
    rectTool->CheckMembers(contents, index, document, 0);
    EXPECT_EQ(Uses(contents, index), GetParam().recountUses);
    // With the table's values, 3 uses keep the reference in the record and 0 clears it.
    EXPECT_EQ(Header(index).ownReference != 0, GetParam().recountUses > 1)
        << "a reference with a single use goes from the record";
}

TEST_P(ExtensionUses, DeletingGivesTheKeptUsesBack) {
    const int32_t index = Object();
    TDrawCloneBlock block;
    const int32_t copy = rectTool->DoClone(contents, index, &block, -1);
    // Read while the copy still exists; its header cannot be asked after the deletion.
    const auto own = static_cast<int32_t>(Header(copy).ownReference);
    ASSERT_EQ(Uses(contents, copy), GetParam().cloneUses);
    // Left, the uses kept the deleted object's reference in the list for ever.
    rectTool->Delete(contents, copy, 0);
    EXPECT_EQ(contents->ReferenceUses(own), 0);
}

// The available tool carries both options and still expects no uses, which shows that they count
// only for a missing tool. The other rows switch 0x20 and 0x40 separately: 0x20 alone gives 3 uses
// to a clone and 0 after a recount, 0x40 alone the reverse. The row names become part of the test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    ObjectLife, ExtensionUses,
    ::testing::Values(ExtensionUsesCase{"Available", false, 0x60, 0, 0},
                      ExtensionUsesCase{"MissingWithoutOptions", true, 0x00, 0, 0},
                      ExtensionUsesCase{"MissingKeepingUses", true, 0x20, 3, 0},
                      ExtensionUsesCase{"MissingRecounting", true, 0x40, 0, 3},
                      ExtensionUsesCase{"MissingWithBoth", true, 0x60, 3, 3}),
    [](const ::testing::TestParamInfo<ExtensionUsesCase>& info) { return info.param.what; });

} // namespace
