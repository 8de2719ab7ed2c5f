// Pages through the clipboard and into other documents: Edit > Copy puts the selected pages on
// the clipboard as a layout of a clipboard document, Edit > Paste copies that layout's pages
// into the layout, and pages dropped from another document are copied, that document's file
// becoming the page library.
#include "calc/format/format_list.h"
#include "components/component_list/component_list.h"
#include "core/collections/property_dict.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "host/alerts/alert_log.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "layout/tests/layout_fixture.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_scrap_document.h"
#include "transfer/files/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The program's clipboard for a test: it holds what the last copy put there and gives the
// clipboard document's piece for pasting.
class TPageClipboard final : public TScrapServiceStandIn {
public:
    bool HasData() override { return Kept() != nullptr; }
    int32_t GetData(TValue* out) override {
        if (!Kept()) return kStatusRefused;
        return Kept()->GetProperty(kPropScrapValue, out, nullptr, false);
    }
    // The layout the clipboard holds, or null.
    CPages* Layout() {
        TValue data;
        if (GetData(&data) < 0 || !TToken::IsToken(&data)) return nullptr;
        CObject* object = static_cast<TToken&>(data).Object();
        return CObject::IsA(object, kCPagesClassTag) ? static_cast<CPages*>(object) : nullptr;
    }
    CDocument* Document() {
        return CObject::IsA(Kept(), kCDocuScrapClassTag)
                   ? static_cast<CDocuScrap*>(Kept())->RealScrap()
                   : nullptr;
    }
};

class PagesClipboardTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        application = new CApplication;
        ClearHostAlertLog();
    }
    void TearDown() override {
        ClearHostAlertLog();
        clipboard.SetScrap(nullptr);
        for (CObject* object : kept)
            object->Release();
        kept.clear();
        application->Release();
        LayoutTest::TearDown();
    }
    // A page selection of the layout with the pages at the indices.
    static CPagesSelection* Selecting(CPages* pages, const std::vector<int32_t>& indices) {
        auto* selection = new CPagesSelection(nullptr, pages, nullptr, nullptr);
        for (const int32_t i : indices)
            selection->AddPage(pages->PageAt(i));
        return selection;
    }
    // Edit > Copy and Edit > Paste, as the menu sends them to the current selection.
    static int32_t Copy(CPagesSelection* selection) {
        TMessage copy(kMsgSelCopy, nullptr);
        return selection->Message(&copy);
    }
    static int32_t Paste(CPagesSelection* selection) {
        TMessage paste(kMsgSelPaste, nullptr);
        return selection->Message(&paste);
    }
    // A layout of a document of its own (a clipboard document made for the purpose), with n
    // pages; the clipboard is left empty.
    CPages* LayoutOfAnotherDocument(int32_t n) {
        TempRef<CPagesSelection> selection;
        selection.Attach(Selecting(layout, {1}));
        EXPECT_EQ(Copy(selection.Get()), 0);
        CPages* other = clipboard.Layout();
        if (!other) return nullptr;
        other->AddRef();
        kept.push_back(clipboard.Kept());
        kept.back()->AddRef();
        clipboard.SetScrap(nullptr);
        other->Release();
        Grow(other, n);
        return other;
    }
    // A message dropping the selection at the end of the layout.
    static TMessage Drop(CPages* pages, CPagesSelection* selection, int16_t* mode) {
        TToken target(pages, nullptr);
        TToken source(selection, nullptr);
        TValue modePointer(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(mode));
        return TMessage(kMsgSetDataFromToken, nullptr, 0, 3, kElemDirectObject, kEncodeCopy,
                        &target, kElemSourceToken, kEncodeCopy, &source, kElemModePointer,
                        kEncodeCopy, &modePointer);
    }
    static std::vector<CPage*> PagesOf(CPages* pages) {
        std::vector<CPage*> out;
        for (int32_t i = 1; i <= pages->PageCount(); ++i)
            out.push_back(pages->PageAt(i));
        return out;
    }
    static int32_t Cautions() {
        int32_t n = 0;
        for (const THostAlertEntry& entry : HostAlertLog())
            if (entry.kind == THostAlertKind::kMessageBox) ++n;
        return n;
    }

    CApplication* application = nullptr;
    TPageClipboard clipboard;
    std::vector<CObject*> kept; // clipboard documents made for a test
};

// Whether the statement was cancelled (the exception is let go).
bool Cancelled(const std::function<void()>& statement) {
    try {
        statement();
    } catch (CException* e) {
        const bool cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
        return cancelled;
    }
    return false;
}

TEST_F(PagesClipboardTest, CopiedPagesAreALayoutOfTheClipboardDocument) {
    Grow(layout, 3);
    TempRef<CPagesSelection> selection;
    selection.Attach(Selecting(layout, {}));
    EXPECT_ERROR_STATUS(Copy(selection.Get()), kErrNothingSelected);
    EXPECT_EQ(clipboard.Kept(), nullptr);
    selection->AddPage(layout->PageAt(3));
    selection->AddPage(layout->PageAt(1));
    ASSERT_EQ(Copy(selection.Get()), 0);
    CPages* held = clipboard.Layout();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(CObject::IsA(clipboard.Document(), kCMivoScrapDocuClassTag));
    EXPECT_EQ(held->Document(), clipboard.Document());
    EXPECT_EQ(held->PageCount(), 2);
    EXPECT_EQ(layout->PageCount(), 3) << "the copied pages stay";
    EXPECT_EQ(selection->Count(), 2);
    // The next copy takes the clipboard's place.
    selection->Clear(false);
    selection->AddPage(layout->PageAt(2));
    ASSERT_EQ(Copy(selection.Get()), 0);
    ASSERT_NE(clipboard.Layout(), nullptr);
    EXPECT_EQ(clipboard.Layout()->PageCount(), 1);
    // The clipboard document describes what it holds: the layout answers for it.
    layout->SetDefaultPageSize(TPoint(300 * 65536, 400 * 65536));
    ASSERT_EQ(Copy(selection.Get()), 0);
    TValue width;
    ASSERT_EQ(clipboard.Document()->GetProperty(kPropPageWidth, &width, nullptr, false), 0);
    EXPECT_EQ(width.payload, 300u * 65536);
    EXPECT_EQ(clipboard.Document()->GetProperty(0x8D84A, &width, nullptr, false), kStatusRefused);
}

// The master page a page follows is not followed by its copy in another document, also when it
// was chosen: the copy is left to the rules of the layout it lands in.
TEST_F(PagesClipboardTest, ACopyInAnotherDocumentLeavesTheChosenMasterPageBehind) {
    auto* components = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        components->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* masters = static_cast<CMasterPages*>(*item);
    TToken list(masters, nullptr);
    ASSERT_GE(layout->SetMasterPages(&list), 0);
    CPage* page = layout->PageAt(1);
    // Another master page than the one the rules give it.
    TToken chosen(masters->NewMasterPage(kNoPageIndex, nullptr), nullptr);
    ASSERT_GE(page->SetProperty(kPropFollowedMasterPage, &chosen, nullptr), 0);
    ASSERT_TRUE(page->PageFlags() & kPageMasterExplicit);
    ASSERT_FALSE(page->MasterLink().IsEmpty());

    TempRef<CPagesSelection> selection;
    selection.Attach(Selecting(layout, {1}));
    ASSERT_EQ(Copy(selection.Get()), 0);
    CPages* held = clipboard.Layout();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->PageCount(), 1);
    EXPECT_TRUE(held->PageAt(1)->MasterLink().IsEmpty());
    EXPECT_FALSE(held->PageAt(1)->PageFlags() & kPageMasterExplicit) << "left to the rules";
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit) << "the source keeps its choice";
}

// A page without print settings of its own that is more than 5 points smaller than the layout
// its copy goes to keeps its paper: the copy takes a copy of its layout's settings.
TEST_F(PagesClipboardTest, ACopiedPageSmallerThanTheLayoutKeepsItsLayoutsPaper) {
    constexpr Fixed kPoint = 1 << 16;
    layout->SetDefaultPageSize(TPoint(600 * kPoint, 842 * kPoint));
    TempRef<CPropertyDict> paper(layout->AcquirePrintDict(0, true));
    struct TCase {
        const char* what;
        TPoint size; // of the page copied
        bool takesPaper;
    };
    const TCase cases[] = {
        {"narrower by 6 points", TPoint(594 * kPoint, 842 * kPoint), true},
        {"lower by 6 points", TPoint(600 * kPoint, 836 * kPoint), true},
        {"smaller by 5 points", TPoint(595 * kPoint, 837 * kPoint), false},
        {"as large", TPoint(600 * kPoint, 842 * kPoint), false},
        {"no size", TPoint(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        layout->PageAt(1)->SetPageSize(c.size);
        TempRef<CPagesSelection> selection;
        selection.Attach(Selecting(layout, {1}));
        ASSERT_EQ(Copy(selection.Get()), 0);
        CPages* held = clipboard.Layout();
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(held->DefaultPageSize(), layout->DefaultPageSize());
        CPage* copy = held->PageAt(1);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ((copy->PageFlags() & kPageOwnPrint) != 0, c.takesPaper);
        EXPECT_EQ(copy->PrintProps() != nullptr, c.takesPaper);
        EXPECT_NE(copy->PrintProps(), paper.Get()) << "a copy of its own";
    }
    EXPECT_EQ(layout->PageAt(1)->PrintProps(), nullptr) << "the page copied keeps none";
}

// A copied page takes a copy of its drawing along, made in the document the copy goes to;
// pages that show one drawing are copied with one copy of it, and so are they when pasted.
TEST_F(PagesClipboardTest, CopiedPagesTakeACopyOfTheirDrawingOncePerDrawing) {
    Grow(layout, 3);
    CPage* first = layout->PageAt(1);
    CMivoComponent* drawing = first->Contents();
    ASSERT_NE(drawing, nullptr);
    CPage* third = layout->PageAt(3);
    const TAddress ownOfThird = third->ContentsAddress();
    third->SetContentsAddress(first->ContentsAddress()); // page 3 shows page 1's drawing
    TempRef<CPagesSelection> selection;
    selection.Attach(Selecting(layout, {1, 2, 3}));
    ASSERT_EQ(Copy(selection.Get()), 0);
    CPages* held = clipboard.Layout();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->PageCount(), 3);
    CMivoComponent* copy = held->PageAt(1)->Contents();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, drawing);
    EXPECT_EQ(copy->Document(), clipboard.Document());
    EXPECT_EQ(copy->ClassTag(), drawing->ClassTag());
    EXPECT_EQ(held->PageAt(3)->Contents(), copy) << "one copy of the shared drawing";
    ASSERT_NE(held->PageAt(2)->Contents(), nullptr);
    EXPECT_NE(held->PageAt(2)->Contents(), copy);
    EXPECT_NE(held->PageAt(2)->Contents(), layout->PageAt(2)->Contents());

    // Pasted back, the pages get copies of their own again, one for the shared drawing.
    selection->Clear(false);
    selection->SetInsertMark(layout->PageAt(3), kPageRefAfter);
    ASSERT_EQ(Paste(selection.Get()), 0);
    ASSERT_EQ(layout->PageCount(), 6);
    std::vector<CMivoComponent*> drawings;
    for (int32_t i = 1; i <= 6; ++i)
        drawings.push_back(layout->PageAt(i)->Contents());
    EXPECT_EQ(std::count(drawings.begin(), drawings.end(), drawing), 2) << "the sources keep it";
    std::sort(drawings.begin(), drawings.end());
    EXPECT_EQ(std::unique(drawings.begin(), drawings.end()) - drawings.begin(), 4);
    third->SetContentsAddress(ownOfThird);
}

// Tearing off copies the pages of the tear-off range (either way round, bounds past the pages
// falling back) or all of them into the other document, as a kept layout of the same name whose
// page library is the source; kind 2 makes the layout its own library; a kind 0 of a layout not
// made for it does nothing.
TEST_F(PagesClipboardTest, TearingOffCopiesTheRangeAsALayoutOfTheOtherDocument) {
    CPages* other = LayoutOfAnotherDocument(1);
    ASSERT_NE(other, nullptr);
    CMivoDocument* into = other->MivoDocument();
    Grow(layout, 5);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    list->SetComponentName(layout->ComponentIndex(), CStr(u"Brochure"));
    auto* theirs = static_cast<CComponentList*>(into->ComponentList());
    const struct {
        const char* name;
        uint16_t first, last;
        bool all;
        int32_t pages;
    } cases[] = {
        {"five to three", 5, 3, false, 3},
        {"a last page past the pages", 2, 9, false, 1},
        {"a first page of 0", 0, 0, false, 1},
        {"all pages", 2, 3, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layout->SetTearRange(c.first, c.last);
        const uint16_t flags = layout->PagesFlags();
        layout->SetPagesFlags(c.all ? flags | kPagesTearAll : flags & ~kPagesTearAll);
        const int32_t before = theirs->Count();
        layout->TearOff(into, 1);
        // The new layout, among the drawings of its pages.
        CPages* torn = nullptr;
        for (int32_t i = before + 1; i <= theirs->Count() && !torn; ++i)
            if (CObject* made = theirs->ComponentObjectAt(i); CObject::IsA(made, kCPagesClassTag))
                torn = static_cast<CPages*>(made);
        ASSERT_NE(torn, nullptr);
        EXPECT_EQ(torn->PageCount(), c.pages);
        EXPECT_EQ(torn->LibraryLayout(), layout->ComponentIndex());
        EXPECT_FALSE(theirs->ComponentFlags(torn->ComponentIndex()) & kCompAutoDelete);
        CStr name;
        ASSERT_NE(theirs->GetComponentName(torn->ComponentIndex(), &name), nullptr);
        EXPECT_EQ(name.ToUTF16(), u"Brochure");
    }
    const int32_t count = theirs->Count();
    layout->SetComponentFlags(static_cast<uint16_t>(layout->ComponentFlags() & ~kCompTornOff));
    layout->TearOff(into, 0);
    layout->TearOff(into, 3);
    EXPECT_EQ(theirs->Count(), count)
        << "nothing for kind 3, nor for 0 of a layout not made for it";
    layout->TearOff(nullptr, 2);
    EXPECT_EQ(layout->LibraryLayout(), layout->ComponentIndex());
}

TEST_F(PagesClipboardTest, CopiedPagesTakeTheirNumberFormatIntoTheOtherDocument) {
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr plain(u"0.00"), day(u"dd/mm/yyyy");
    const int16_t two = formats->AddFormat(&plain, 1, nullptr);
    const int16_t date = formats->AddFormat(&day, 1, nullptr);
    ASSERT_GT(date, two);
    layout->SetNumberFormat(static_cast<uint16_t>(date));
    TempRef<CPagesSelection> selection;
    selection.Attach(Selecting(layout, {1}));
    ASSERT_EQ(Copy(selection.Get()), 0);
    CPages* held = clipboard.Layout();
    ASSERT_NE(held, nullptr);
    auto* other = dynamic_cast<CMivoDocument*>(held->Document());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->FormatList(), nullptr);
    EXPECT_TRUE(other->FormatList()->FormatHasDatePart(static_cast<int16_t>(held->NumberFormat())));
    EXPECT_EQ(layout->NumberFormat(), date);
}

TEST_F(PagesClipboardTest, PastedPagesGoToTheMarkOrInPlaceOfTheSelectedPages) {
    Grow(layout, 2);
    CPages* into = NewLayout(document);
    Grow(into, 3);
    const std::vector<CPage*> before = PagesOf(into);
    TempRef<CPagesSelection> selection;
    selection.Attach(Selecting(layout, {1, 2}));
    ASSERT_EQ(Copy(selection.Get()), 0);
    TempRef<CPagesSelection> pasting;
    pasting.Attach(Selecting(into, {}));
    EXPECT_EQ(Paste(pasting.Get()), kErrNothingSelected);
    // At a mark after page 1: between pages 1 and 2.
    pasting->SetInsertMark(into->PageAt(1), kPageRefAfter);
    ASSERT_EQ(Paste(pasting.Get()), 0);
    ASSERT_EQ(into->PageCount(), 5);
    EXPECT_EQ(into->PageAt(1), before[0]);
    EXPECT_EQ(into->PageAt(4), before[1]);
    EXPECT_EQ(into->PageAt(5), before[2]);
    // With pages selected, the pasted pages take their place (without undo the replaced page
    // goes at once) and the selection lets them go.
    pasting->AddPage(into->PageAt(5));
    ASSERT_EQ(Paste(pasting.Get()), 0);
    ASSERT_EQ(into->PageCount(), 6);
    EXPECT_EQ(into->VisiblePageCount(), 6);
    EXPECT_EQ(into->PageAt(4), before[1]);
    for (int32_t i = 5; i <= 6; ++i)
        EXPECT_EQ(std::count(before.begin(), before.end(), into->PageAt(i)), 0) << i;
    EXPECT_EQ(pasting->Count(), 0);
    EXPECT_EQ(layout->PageCount(), 2);
    // An empty clipboard has nothing to paste.
    clipboard.SetScrap(nullptr);
    EXPECT_EQ(pasting->Paste(nullptr), kStatusSelScrapEmpty);
}

TEST_F(PagesClipboardTest, PagesDroppedFromAnotherDocumentAreCopiedAsLibraryPages) {
    Grow(layout, 2);
    CPages* other = LayoutOfAnotherDocument(1);
    ASSERT_NE(other, nullptr);
    auto* target = dynamic_cast<CMivoDocument*>(other->Document());
    ASSERT_NE(target, nullptr);
    auto* witness = new CPageCloneWitness;
    target->AttachBehavior(witness);
    TempRef<CPagesSelection> selection;
    selection.Attach(Selecting(layout, {2}));
    // The user cancels: nothing is copied and nothing becomes the library.
    ScriptHostMessageBoxAnswers({kIDNo});
    int16_t mode = kModeDefault;
    TMessage drop = Drop(other, selection.Get(), &mode);
    EXPECT_TRUE(Cancelled([&] { other->Message(&drop); }));
    EXPECT_EQ(other->PageCount(), 1);
    EXPECT_EQ(target->LibraryFile(), 0);
    EXPECT_EQ(Cautions(), 1);
    // Agreed: a drop meant as a move copies the page, and this document's file is the library.
    ASSERT_EQ(other->Message(&drop), 0);
    EXPECT_EQ(Cautions(), 2);
    ASSERT_EQ(other->PageCount(), 2);
    EXPECT_EQ(layout->PageCount(), 2) << "the source keeps its pages";
    EXPECT_EQ(mode, 21) << "the sender learns the copy";
    // One run around the copies, each copy's own nested in it.
    EXPECT_EQ(witness->steps,
              (std::vector<std::pair<int, int>>{{0, 21}, {0, 21}, {1, 21}, {1, 21}}));
    ASSERT_GT(target->LibraryFile(), 0);
    TFilePath file;
    ASSERT_NE(document->GetFile(&file), nullptr);
    CStr name;
    ASSERT_NE(target->FileList(false)->GetFileName(target->LibraryFile(), &name), nullptr);
    EXPECT_NE(file.PathString().find(name.ToUTF8()), std::string::npos);
    EXPECT_EQ(other->LibraryLayout(), layout->ComponentIndex());
    // The library is asked for once.
    witness->steps.clear();
    ASSERT_EQ(other->Message(&drop), 0);
    EXPECT_EQ(Cautions(), 2);
    EXPECT_EQ(other->PageCount(), 3);
    EXPECT_EQ(witness->steps,
              (std::vector<std::pair<int, int>>{{0, 21}, {0, 21}, {1, 21}, {1, 21}}));
    target->DetachBehavior(witness);
    witness->Release();
}

TEST_F(PagesClipboardTest, PagesOfADocumentWithoutFileAreCopiedPlainly) {
    Grow(layout, 1);
    CPages* other = LayoutOfAnotherDocument(2);
    ASSERT_NE(other, nullptr);
    TempRef<CPagesSelection> selection;
    selection.Attach(Selecting(other, {1, 2}));
    int16_t mode = kModeDefault;
    TMessage drop = Drop(layout, selection.Get(), &mode);
    ASSERT_EQ(layout->Message(&drop), 0);
    EXPECT_EQ(layout->PageCount(), 3);
    EXPECT_EQ(other->PageCount(), 2);
    EXPECT_EQ(mode, kModeCopy);
    EXPECT_EQ(Cautions(), 0);
    EXPECT_EQ(document->LibraryFile(), 0);
}

} // namespace
