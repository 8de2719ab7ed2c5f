// The tool-info list of a document: entries made by their tools, fallbacks for missing tools,
// the tool table every drawing dispatches through, copies between documents and the stored
// form in both byte orders, with damaged lists refused.
#include "draw/tests/draw_fixture.h"

#include "core/kernel/ptr_stream.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/application_fixture.h"
#include "core/tests/exception_expect.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using DrawToolInfo = DrawTest;

// Appends an entry as a document without the tool would have stored it.
int16_t AppendEntry(CDrawToolInfoList* list, uint32_t tag, int16_t fallback, uint16_t safeCount = 0,
                    uint32_t size = 0) {
    // Zeroed first, so the head fields that are not set below are stored as 0.
    TDrawToolInfo head{};
    head.toolClass = tag;
    head.fallback = fallback;
    head.safeCount = safeCount;
    // A size of 0 asks for the size that fits the head and its tag count. An explicit size may
    // disagree with the head, and tags are left as zeros.
    std::vector<uint8_t> element(size ? size : DrawToolInfoSize(head));
    std::memcpy(element.data(), &head, std::min<size_t>(element.size(), sizeof head));
    // Inserting before Count() + 1 appends, and the result is the entry's index, counted from 1.
    // The entry goes straight into the list, past the module document's GetDrawToolInfoIndex.
    return static_cast<int16_t>(list->InsertBefore(list->Count() + 1, element.data(),
                                                   static_cast<uint32_t>(element.size()), true));
}

TEST_F(DrawToolInfo, AKnownTagKeepsItsIndexAndANewOneGrowsTheTable) {
    module->LookupTool(kToolA, true);
    module->LookupTool(kToolC, true);
    const int16_t a = moduleDoc->GetDrawToolInfoIndex(kToolA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(moduleDoc->ToolSlots(), 1);
    EXPECT_EQ(moduleDoc->GetDrawToolInfoIndex(kToolA), a);
    EXPECT_EQ(moduleDoc->ToolInfoList()->Count(), 1);
    EXPECT_EQ(moduleDoc->GetDrawToolInfoIndex(kToolC), 2);
    EXPECT_EQ(moduleDoc->ToolSlots(), 2);
    EXPECT_EQ(moduleDoc->GetDrawToolPtrList()[1], module->LookupTool(kToolC, false));
    // The drawing holds a pointer to the table as well, so it has to be given the current one
    // after growth or it would dispatch through an old table.
    EXPECT_EQ(contents->DrawToolPtrList(), moduleDoc->GetDrawToolPtrList())
        << "the drawings get the grown table";
    EXPECT_EQ(moduleDoc->GetDrawToolTag(2), kToolC);
}

TEST_F(DrawToolInfo, AnExtensionToolNamesItsFallbackAndSafeTags) {
    module->LookupTool(kToolA, true);
    module->LookupTool(kToolExt, true);
    // Only the extension is asked for; A gets entry 1 on the way, which is why the head below
    // names 1 as its fallback.
    const int16_t ext = moduleDoc->GetDrawToolInfoIndex(kToolExt);
    EXPECT_EQ(ext, 2) << "the fallback entry comes first";
    EXPECT_EQ(moduleDoc->ToolInfoList()->ElementSize(ext), 124u);
    TDrawToolInfo head;
    ASSERT_TRUE(moduleDoc->ToolInfoList()->Head(ext, &head));
    EXPECT_EQ(head.fallback, 1);
    uint16_t flags = 0;
    moduleDoc->GetExtensionToolInfo(ext, &flags, nullptr, nullptr);
    EXPECT_EQ(flags, 0x10);
    // The same listed tag gives both answers: with false the list decides, and with true even a
    // listed tag counts as not safe.
    EXPECT_FALSE(moduleDoc->PropertyIsNotSafe(ext, kFirstSafeTag + 0x10 * 26, false));
    EXPECT_TRUE(moduleDoc->PropertyIsNotSafe(ext, kFirstSafeTag + 0x10 * 26, true));
    EXPECT_TRUE(moduleDoc->PropertyIsNotSafe(ext, 0x12345678, false));
    EXPECT_FALSE(moduleDoc->ToolIsNotAvailable(ext));
}

// Only A is looked up, so the other entries have no tool of their own. Entry 2 walks to 1 and
// finds A; entry 4 walks to 3 and from there to 0, which ends the walk with none.
TEST_F(DrawToolInfo, AMissingToolIsServedByItsFallbackOrByNone) {
    CDrawTool* a = module->LookupTool(kToolA, true);
    CDrawToolInfoList* list = moduleDoc->ToolInfoList();
    AppendEntry(list, kToolA, 0);
    AppendEntry(list, kToolExt, 1);         // the extension is missing here
    AppendEntry(list, kToolB, 0);           // no tool, no fallback
    AppendEntry(list, kToolExt + 0x800, 3); // falls back to a missing tool
    EXPECT_EQ(moduleDoc->GetNextAvailableTool(2), a);
    // Being served by a fallback does not make an entry available: entry 2 gets A above and is
    // still reported here.
    EXPECT_TRUE(moduleDoc->ToolIsNotAvailable(2));
    EXPECT_EQ(moduleDoc->GetNextAvailableTool(4), nullptr);
    EXPECT_TRUE(moduleDoc->ToolIsNotAvailable(4));
    EXPECT_FALSE(moduleDoc->ToolIsNotAvailable(1));
    EXPECT_TRUE(moduleDoc->ToolIsNotAvailable(9)) << "no such entry";
    EXPECT_TRUE(moduleDoc->UnavailableToolsPossible());
}

// A walk goes on only to a lower index, so it ends for any stored fallback. Here entry 1 names 2,
// entry 2 names 2 and entry 3 names -5; following the first two would circle on entry 2 without
// end.
TEST_F(DrawToolInfo, AFallbackNotLowerThanItsEntryEndsTheWalk) {
    CDrawToolInfoList* list = moduleDoc->ToolInfoList();
    AppendEntry(list, kToolB, 2);         // names the entry behind it
    AppendEntry(list, kToolB + 0x800, 2); // names itself
    AppendEntry(list, kToolB + 0x1000, -5);
    for (int16_t i = 1; i <= 3; ++i)
        EXPECT_EQ(moduleDoc->GetNextAvailableTool(i), nullptr) << i;
    // Source and destination are the same document, so the tag is found at once and its index
    // returned, without following the fallback that names itself.
    EXPECT_EQ(moduleDoc->CloneDrawToolInfoListEntry(moduleDoc, 2), 2) << "present: kept";
}

TEST_F(DrawToolInfo, AMissingTableIsBuiltWholeWhenAnEntryIsAdded) {
    CDrawTool* a = module->LookupTool(kToolA, true);
    module->LookupTool(kToolC, true);
    CDrawToolInfoList* list = moduleDoc->ToolInfoList();
    AppendEntry(list, kToolA, 0);
    AppendEntry(list, kToolExt, 1); // as read from a document, before any table
    // No table exists yet when entry 3 is added, so slots 0 and 1 must be filled along with the
    // new slot 2; otherwise the two entries already listed would have no tool to dispatch to.
    EXPECT_EQ(moduleDoc->GetDrawToolInfoIndex(kToolC), 3);
    CDrawTool** table = moduleDoc->GetDrawToolPtrList();
    EXPECT_EQ(table[0], a);
    EXPECT_EQ(table[1], a) << "every slot from its own fallback walk";
    EXPECT_EQ(table[2], module->LookupTool(kToolC, false));
}

TEST_F(DrawToolInfo, TheUserIsToldOnce) {
    // Has to exist before the first call, since it records the alerts. The return value tells
    // whether this call showed the note.
    TTestApplication application;
    EXPECT_TRUE(moduleDoc->NoteUserAboutUnavailTools());
    EXPECT_FALSE(moduleDoc->NoteUserAboutUnavailTools());
    ASSERT_EQ(application.alerts.size(), 1u);
    EXPECT_EQ(application.alerts[0].first, kAlertNote);
}

TEST_F(DrawToolInfo, ACopiedEntryBringsItsFallbackFirst) {
    module->LookupTool(kToolA, true);
    module->LookupTool(kToolC, true);
    CDrawModuleDocument* source = new CDrawModuleDocument(document);
    CDrawToolInfoList* from = source->ToolInfoList();
    AppendEntry(from, kToolC, 0);
    AppendEntry(from, kToolA, 0);
    // One safe tag makes 16 + 1 * 4 = 20 bytes. In the source, C is entry 1, A is 2 and the
    // extension is 3.
    const int16_t ext = AppendEntry(from, kToolExt, 2, 1, 20);
    moduleDoc->GetDrawToolInfoIndex(kToolC);
    // The destination has only C, as entry 1. Copying the extension first brings A as entry 2,
    // then the extension itself as entry 3, which keeps each fallback lower than the entry that
    // names it.
    const int16_t copy = moduleDoc->CloneDrawToolInfoListEntry(source, ext);
    EXPECT_EQ(copy, 3);
    EXPECT_EQ(moduleDoc->GetDrawToolTag(2), kToolA) << "the fallback came first";
    TDrawToolInfo head;
    ASSERT_TRUE(moduleDoc->ToolInfoList()->Head(copy, &head));
    // The fallback is an index in the destination's own list, where A is entry 2.
    EXPECT_EQ(head.fallback, 2);
    EXPECT_EQ(moduleDoc->ToolInfoList()->ElementSize(copy), 20u);
    // Slot 2 belongs to entry 3, the copied extension. Its tool has not been looked up here, so
    // the slot holds its fallback A.
    EXPECT_EQ(moduleDoc->GetDrawToolPtrList()[2], module->LookupTool(kToolA, false));
    EXPECT_EQ(moduleDoc->CloneDrawToolInfoListEntry(source, ext), copy) << "present: kept";
    EXPECT_EQ(moduleDoc->ToolInfoList()->Count(), 3);
    source->Release();
}

// The parameter is the byte order, passed to SetSex of the writing stream and of both reading
// streams alike.
class ToolInfoStoredForm : public DrawTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ToolInfoStoredForm, ListsReadBackInEitherByteOrder) {
    module->LookupTool(kToolA, true);
    module->LookupTool(kToolExt, true);
    moduleDoc->GetDrawToolInfoIndex(kToolExt);
    std::vector<uint8_t> bytes(4096);
    TPtrStream out(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    out.SetSex(GetParam());
    moduleDoc->ToolInfoList()->WriteElements(out);
    // The position after writing is the stored length; the reading streams are limited to it, so
    // they do not see the unused rest of the buffer.
    const int32_t length = out.GetPos();
    out.Flush();
    CDrawModuleDocument* other = new CDrawModuleDocument(document);
    TPtrStream in(bytes.data(), length);
    in.SetSex(GetParam());
    // Without a dictionary and with index 0 the head is read in its built-in layout; the second
    // read below takes the layout from a dictionary entry instead.
    other->ToolInfoList()->ReadElements(in, nullptr, 0);
    ASSERT_EQ(other->ToolInfoList()->Count(), 2);
    TDrawToolInfo head;
    ASSERT_TRUE(other->ToolInfoList()->Head(2, &head));
    EXPECT_EQ(head.toolClass, kToolExt);
    EXPECT_EQ(head.fallback, 1);
    EXPECT_EQ(head.safeCount, kExtSafeTags);
    EXPECT_FALSE(other->PropertyIsNotSafe(2, kFirstSafeTag + 0x10 * 3, false));
    // The head through the class dictionary that names its structure.
    CDocuClassList* dictionary = new CDocuClassList;
    const int32_t index =
        dictionary->MakeDocuClassIndex(CDrawToolInfoList::HeadStructure(), nullptr);
    TPtrStream again(bytes.data(), length);
    again.SetSex(GetParam());
    other->ToolInfoList()->ReadElements(again, dictionary, static_cast<int16_t>(index));
    ASSERT_TRUE(other->ToolInfoList()->Head(2, &head));
    EXPECT_EQ(head.toolClass, kToolExt);
    EXPECT_EQ(head.safeCount, kExtSafeTags);
    dictionary->Release();
    other->Release();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ToolInfoStoredForm, ::testing::Bool());

TEST_F(DrawToolInfo, DamagedStoredListsAreRefusedAndLeaveTheListAsItWas) {
    // The bytes are a 4-byte count, then for each element a 4-byte size and its contents, low byte
    // first. In the fifth case the head's bytes 14 and 15 claim 2 tags, which need 16 + 2 * 4 = 24
    // bytes, but the size says 16. In the last case the size is the right 24, but only 20 bytes
    // follow.
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no count", {1, 0}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"count beyond the bytes", {9, 0, 0, 0, 16, 0, 0, 0}},
        {"element shorter than its head",
         {1, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"element shorter than 16 + 4n",
         {1, 0, 0, 0, 16, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}},
        {"tags cut short",
         {1, 0, 0, 0, 24, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 9, 9, 9, 9}},
    };
    CDrawToolInfoList* list = moduleDoc->ToolInfoList();
    for (const TCase& c : cases) {
        // One entry is in the list before each read, so a count of 1 afterwards shows that the
        // refused read neither emptied the list nor added to it.
        AppendEntry(list, kToolA, 0);
        TPtrStream in(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        SCOPED_TRACE(c.what);
        EXPECT_ERROR_STATUS(list->ReadElements(in, nullptr, 0), kStatusBadCluster);
        EXPECT_EQ(list->Count(), 1) << c.what << ": the list stays as it was";
        // Takes the entry out again, so the next case also starts from an empty list.
        list->DeleteAt(1);
    }
}

} // namespace
