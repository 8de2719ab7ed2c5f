// Changing a layout's page size: prepared, asked once, performed and rolled back; the largest
// size, the printable area and the print settings.
#include "components/component_list/component_list.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "layout/pages/page.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/tests/layout_fixture.h"
#include "print/driver/print_driver.h"
#include "runtime/hooks/ask_user_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Sizes are fixed-point with 16 fraction bits, so one point is 0x10000 and kPoint / 2 is exactly
// half a point, 0x8000. The largest side used here, 900 * kPoint, is 0x3840000 and fits a signed
// 32-bit number.
constexpr Fixed kPoint = 0x10000;

// Answers the resize question with 'PRpr' and counts the questions.
class TResizeQuestion final : public IAskUserService {
public:
    // The answer goes back through the record, as the method returns nothing. Any mode the record
    // came with is deleted first, so that the one added is the one found under that key.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        TValue mode(0x3B880, static_cast<uint32_t>(kResizeProportional));
        record->DeleteElement(kElemResizeMode);
        record->AddElement(kElemResizeMode, &mode, true);
    }
    // Kept as a list rather than a counter, so a test can check both which question came and that
    // it came once.
    std::vector<uint32_t> questions;
};

// A page with something on it; it can be told to fail its size change.
class CFullPage : public CPage {
public:
    using CPage::CPage;
    bool IsEmpty() override { return false; }
    // Throws at most once in the object's life: the first call with fail set raises, and later
    // calls reach the base class. A rollback that passes through this page again can therefore
    // finish.
    void UpdatePageSize(TMessage* message, bool fromLayout, TRecord* record) override {
        // The change itself fails, the way back does not.
        if (fail && !rollingBack) {
            // Has to be set before the throw, since nothing after ThrowError runs.
            rollingBack = true;
            ThrowError(kStatusBadParameter);
        }
        CPage::UpdatePageSize(message, fromLayout, record);
    }
    bool fail = false;
    bool rollingBack = false;
};

class PageSizesTest : public LayoutTest {
protected:
    // The base SetUp runs first because the layout used below comes from it. Setting the layout's
    // default is followed by telling each page to take it, so that the tests start with both at
    // 600 by 800. Page numbers count from 1.
    void SetUp() override {
        LayoutTest::SetUp();
        previous = gAskUserService;
        // The global now points into the fixture object, so it must be put back before the fixture
        // is destroyed.
        gAskUserService = &question;
        layout->SetDefaultPageSize(TPoint(600 * kPoint, 800 * kPoint));
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            layout->PageAt(i)->SetDefaultSize();
    }
    void TearDown() override {
        gAskUserService = previous;
        LayoutTest::TearDown();
    }
    // The list holds its own reference once the page is inserted, so the one from new is released
    // here. The pointer returned is borrowed: it is good while the page stays in the layout, and
    // callers must not release it.
    CFullPage* AddFullPage() {
        auto* page = new CFullPage(layout);
        layout->InsertPage(page, kNoPageIndex);
        page->SetDefaultSize();
        page->Release();
        return page;
    }
    // Gives -1 when the message carries no mode, which tells "no mode was decided" apart from the
    // real modes. The case tables below use -1 in that sense.
    static int16_t ModeOf(TMessage* message) {
        TempRef<TValue> mode(message->LookupElement(kElemResizeMode));
        return mode ? static_cast<int16_t>(mode->payload) : int16_t{-1};
    }
    TResizeQuestion question;
    IAskUserService* previous = nullptr;
};

// A side given as 0 means "keep this side", and naming the present width of 600 counts as no
// change either. The answer is then null instead of an empty message, so there is nothing to
// perform or release.
TEST_F(PageSizesTest, AnUnchangedSizeNeedsNoChange) {
    EXPECT_EQ(layout->PreflightPageSize(0, 0, nullptr), nullptr);
    EXPECT_EQ(layout->PreflightPageSize(600 * kPoint, 0, nullptr), nullptr);
}

// Half a point more (600.5 against 600) counts as small and is decided without the user; a whole
// point (601) is asked about. Two full pages are added so that a question put per page would show
// up as two entries.
TEST_F(PageSizesTest, ASmallChangeIsNotAskedAndALargeOneIsAskedOnce) {
    AddFullPage();
    AddFullPage();
    TMessage* small = layout->PreflightPageSize(600 * kPoint + kPoint / 2, 0, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(ModeOf(small), kResizeSmall);
    EXPECT_FALSE(small->IsQuery());
    EXPECT_TRUE(question.questions.empty());
    // Released without being performed, so the layout is still at 600 when the large change is
    // prepared.
    small->Release();

    TMessage* large = layout->PreflightPageSize(601 * kPoint, 0, nullptr);
    ASSERT_NE(large, nullptr);
    // Comparing with a one-element list checks the question's number and that it was put once for
    // both full pages.
    EXPECT_EQ(question.questions, std::vector<uint32_t>{0x014BB887});
    EXPECT_EQ(ModeOf(large), kResizeProportional);
    // Preflight only prepares and asks; the sizes change here. The height was given as 0, so it
    // stays at 800.
    layout->UpdatePageSize(large, nullptr);
    EXPECT_EQ(layout->DefaultPageSize(), TPoint(601 * kPoint, 800 * kPoint));
    EXPECT_EQ(layout->PageAt(2)->PageSize(), TPoint(601 * kPoint, 800 * kPoint));
    large->Release();
}

// With a full page and a change of 100 points the user would normally be asked; a mode named in
// the record takes the place of that question. The messages are never performed, so each case
// starts from the same 600 by 800.
TEST_F(PageSizesTest, TheResizeModeComesFromTheRecord) {
    AddFullPage();
    struct TCase {
        uint32_t named;
        int16_t mode;
    } cases[] = {{0x50526E6F, kResizeNone},
                 {0x50527072, kResizeProportional},
                 {0x5052636F, kResizeContents}};
    for (const TCase& c : cases) {
        // A new record for each case, so that a mode from the case before cannot be the one found.
        TRecord record;
        TValue named(kTypeTag, c.named);
        record.AddElement(kPropResizeMode, &named, true);
        TMessage* message = layout->PreflightPageSize(700 * kPoint, 0, &record);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(ModeOf(message), c.mode);
        message->Release();
    }
    EXPECT_TRUE(question.questions.empty());
    TRecord bad;
    TValue other(kTypeTag, 0x50527878u);
    bad.AddElement(kPropResizeMode, &other, true);
    // A tag outside the three known ones raises an error and does not fall back to asking. The
    // cast is needed because the hexadecimal constant is above INT32_MAX and so is unsigned.
    EXPECT_ERROR_STATUS(layout->PreflightPageSize(700 * kPoint, 0, &bad),
                        static_cast<int32_t>(0x8007D118));
}

// The flag kPageOwnPrint keeps the page out of the layout's change: page 1 goes to 500 by 500 and
// this one stays at 900 by 900. It still counts for the largest size. No question comes although
// this page is full, as its content is not being resized.
TEST_F(PageSizesTest, APageWithItsOwnSizeKeepsItButCountsForTheLargest) {
    CFullPage* own = AddFullPage();
    own->SetPageFlags(own->PageFlags() | kPageOwnPrint);
    own->SetPageSize(TPoint(900 * kPoint, 900 * kPoint));
    TMessage* message = layout->PreflightPageSize(500 * kPoint, 500 * kPoint, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(question.questions.empty());
    layout->UpdatePageSize(message, nullptr);
    message->Release();
    EXPECT_EQ(own->PageSize(), TPoint(900 * kPoint, 900 * kPoint));
    EXPECT_EQ(layout->PageAt(1)->PageSize(), TPoint(500 * kPoint, 500 * kPoint));
    EXPECT_EQ(layout->LargestPageSize(), TPoint(900 * kPoint, 900 * kPoint));
}

// The failing page is the third, so the two before it have a change to undo. The mode is named in
// the record so that no question gets in the way.
TEST_F(PageSizesTest, AFailingPagePutsThePagesDoneBack) {
    AddFullPage();
    CFullPage* failing = AddFullPage();
    failing->fail = true;
    TRecord record;
    TValue mode(0x3B880, static_cast<uint32_t>(kResizeNone));
    record.AddElement(kElemResizeMode, &mode, true);
    TMessage* message = layout->PreflightPageSize(650 * kPoint, 0, &record);
    ASSERT_NE(message, nullptr);
    EXPECT_ERROR_STATUS(layout->UpdatePageSize(message, nullptr), kStatusBadParameter);
    // The message survives the error and still belongs to the caller, who releases it on this path
    // too.
    message->Release();
    for (int32_t i = 1; i <= 2; ++i)
        EXPECT_EQ(layout->PageAt(i)->PageSize(), TPoint(600 * kPoint, 800 * kPoint)) << i;
    // The layout's own default must go back with the pages; otherwise pages added later would take
    // a size the others do not have.
    EXPECT_EQ(layout->DefaultPageSize(), TPoint(600 * kPoint, 800 * kPoint));
}

// Sizes a point away from a paper format are moved onto it. Against A4 at 595 by 842, the default
// 596 by 841 is one point off on each side, and 843 by 596 is one point off the turned sheet, 842
// by 595. The page of 300 by 300 is near no format and is left alone.
TEST_F(PageSizesTest, OlderSizesBecomeThePaperFormatsTheDriverGuesses) {
    CPage* first = layout->PageAt(1);
    CFullPage* own = AddFullPage();
    own->SetPageFlags(own->PageFlags() | kPageOwnPrint);
    own->SetPageSize(TPoint(843 * kPoint, 596 * kPoint));
    CFullPage* far = AddFullPage();
    far->SetPageFlags(far->PageFlags() | kPageOwnPrint);
    far->SetPageSize(TPoint(300 * kPoint, 300 * kPoint));
    layout->SetDefaultPageSize(TPoint(596 * kPoint, 841 * kPoint));
    // Without a print driver nothing changes.
    layout->FixPageSize();
    EXPECT_EQ(layout->DefaultPageSize(), TPoint(596 * kPoint, 841 * kPoint));
    // The driver's A4: the program's table row when its resources are there, else the test's.
    TPaperFormat a4;
    {
        // The driver is in place only inside this block, so the size is fixed and the format read
        // before it ends. Here a4 is declared outside, as the checks below compare with what the
        // driver really answered.
        const TScopedPrintDriver print({kPaperA4, 595 * kPoint, 842 * kPoint, {9}});
        layout->FixPageSize();
        ASSERT_TRUE(print.Driver()->GetPaperFormat(kPaperA4, &a4));
    }
    EXPECT_EQ(layout->DefaultPageSize(), TPoint(a4.width, a4.height));
    EXPECT_EQ(first->PageSize(), TPoint(a4.width, a4.height));
    EXPECT_EQ(own->PageSize(), TPoint(a4.height, a4.width)) << "turned A4";
    // Moving a page onto a paper format must not turn it into one that follows the layout's
    // default.
    EXPECT_NE(own->PageFlags() & kPageOwnPrint, 0) << "still a size of its own";
    EXPECT_EQ(far->PageSize(), TPoint(300 * kPoint, 300 * kPoint)) << "no paper that close";
}

TEST_F(PageSizesTest, WithoutPrintHandlerTheWholePageIsPrintable) {
    TRect area;
    layout->GetDefaultPrintableArea(&area);
    EXPECT_EQ(area, TRect(0, 0, 600 * kPoint, 800 * kPoint));
}

// Walks the whole behavior chain, because looking one up by its class tag would not show that a
// second is there.
int PrintHandlersOf(CPages* pages) {
    int n = 0;
    for (CBehavior* b = pages->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCLayoutPrintHandlerClassTag)) ++n;
    return n;
}

// The handler takes printed page numbers, not list positions. With the first number at 5, number 5
// is page 1 and number 6 is page 2, the large one. A number that names no page, such as -1, gets
// the default size.
TEST_F(PageSizesTest, TheLayoutsPrintHandlerAnswersSizesAndTheArea) {
    ASSERT_EQ(PrintHandlersOf(layout), 1);
    auto* handler =
        static_cast<CLayoutPrintHandler*>(layout->FindBehavior(kCLayoutPrintHandlerClassTag));
    CFullPage* large = AddFullPage();
    large->SetPageFlags(large->PageFlags() | kPageOwnPrint);
    large->SetPageSize(TPoint(700 * kPoint, 900 * kPoint));
    layout->SetFirstPageNumber(5);
    EXPECT_EQ(handler->PageSize(6), TPoint(700 * kPoint, 900 * kPoint));
    EXPECT_EQ(handler->PageSize(5), TPoint(600 * kPoint, 800 * kPoint));
    EXPECT_EQ(handler->PageSize(-1), TPoint(600 * kPoint, 800 * kPoint));
    TRect area;
    handler->SelectPrintedPage(large);
    EXPECT_EQ(*handler->PrintedArea(&area), TRect(0, 0, 700 * kPoint, 900 * kPoint));
    // The selection is cleared and the area forgotten before the layout is asked; the answer must
    // then be the default page's 600 by 800, not the 700 by 900 of the page selected before.
    handler->SelectPrintedPage(nullptr);
    layout->ForgetPrintableArea();
    EXPECT_EQ(*layout->GetDefaultPrintableArea(&area), TRect(0, 0, 600 * kPoint, 800 * kPoint));
    // Read back, the layout has one handler still.
    CPages* back = SaveAndReopen();
    ASSERT_NE(back, nullptr);
    // Reading must not add a handler of its own beside the one the layout already has.
    EXPECT_EQ(PrintHandlersOf(back), 1);
}

// With the create flag false a missing dictionary gives null; with true it is made. Key 0 stands
// for the print handler's own key, so the second lookup, by the key spelled out, finds the same
// object.
TEST_F(PageSizesTest, PrintSettingsLiveUnderThePrintHandlersKey) {
    EXPECT_EQ(layout->AcquirePrintDict(0, false), nullptr);
    CPropertyDict* made = layout->AcquirePrintDict(0, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ListKey(), 0x01492042u);
    EXPECT_NE(made->Defaults(), nullptr);
    CPropertyDict* again = layout->AcquirePrintDict(0x01492042, false);
    EXPECT_EQ(again, made);
    // Both pointers name one object, but each call handed out its own reference, so there are two
    // releases.
    again->Release();
    made->Release();
}

} // namespace

// Here the page is asked, not the layout. The height is given as 0 in each case, so the extent in
// the message keeps 800. For the empty page a message still comes, as its size would change, but
// it carries no mode: there is no content to decide about.
TEST_F(PageSizesTest, APageOfItsOwnSizeAsksOnlyWhenItHoldsSomethingAndTheChangeIsLarge) {
    struct TCase {
        const char* what;
        bool full;
        Fixed width;
        int16_t mode;
        size_t questions;
    } cases[] = {
        {"half a point", true, 600 * kPoint + kPoint / 2, kResizeSmall, 0},
        {"a large change of a full page", true, 650 * kPoint, kResizeProportional, 1},
        {"a large change of an empty page", false, 650 * kPoint, -1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The list lives as long as the fixture, so it is emptied to count each case by itself.
        question.questions.clear();
        CPage* page = c.full ? AddFullPage() : layout->PageAt(1);
        EXPECT_EQ(page->PreflightPageSize(0, 0, nullptr), nullptr) << "unchanged";
        TMessage* message = page->PreflightPageSize(c.width, 0, nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->Sender(), page);
        EXPECT_EQ(ModeOf(message), c.mode);
        EXPECT_EQ(question.questions.size(), c.questions);
        TempRef<TValue> extent(message->LookupElement(kElemPageExtent));
        // The payload is the address of a point, so it is checked before it is read through.
        ASSERT_TRUE(extent && extent->payload);
        EXPECT_EQ(*reinterpret_cast<const TPoint*>(extent->payload), TPoint(c.width, 800 * kPoint));
        message->Release();
    }
}

TEST_F(PageSizesTest, APageWhoseSizeChangesRenewsTheGridOnceAndAnUnchangedOneDoesNot) {
    CFullPage* page = AddFullPage();
    // Building the layout and adding the page may renew the grid as well, so the test counts from
    // here.
    const int32_t before = layout->GridRenewals();
    TMessage* message = page->PreflightPageSize(650 * kPoint, 0, nullptr);
    ASSERT_NE(message, nullptr);
    page->UpdatePageSize(message, false, nullptr);
    EXPECT_EQ(page->PageSize(), TPoint(650 * kPoint, 800 * kPoint));
    EXPECT_EQ(layout->GridRenewals(), before + 1);
    // Performing the same message twice finds the page already at 650 by 800, so the grid is left
    // as it is.
    page->UpdatePageSize(message, false, nullptr);
    EXPECT_EQ(layout->GridRenewals(), before + 1) << "the same size again";
    message->Release();
    // A page not in the list tells it nothing.
    auto* loose = new CFullPage(layout);
    // This page was never inserted, so the layout must take no notice of it, nor of a null page.
    // It is held by the reference from new alone, which is dropped below.
    layout->PageSizeChanged(loose);
    layout->PageSizeChanged(nullptr);
    EXPECT_EQ(layout->GridRenewals(), before + 1);
    loose->Release();
}

namespace {

// A point value of a page size.
TValue PointValue(const TPoint& p) {
    return TValue(kTypePoint, &p, static_cast<int16_t>(sizeof p), false);
}

// Gives a default-constructed point when the value has no payload or fewer bytes than a point
// needs. The copy by memcpy asks nothing of the payload's alignment.
TPoint PointOf(const TValue& value) {
    TPoint p;
    if (value.payload && value.size >= static_cast<int16_t>(sizeof p))
        std::memcpy(&p, reinterpret_cast<const void*>(value.payload), sizeof p);
    return p;
}

} // namespace

// The size given, 612 by 792, differs from the fixture's 600 by 800, so a value taken from the
// other layout would be noticed. The default, the single page and the largest size must agree from
// the start, without a later resize.
TEST_F(PageSizesTest, TheCreationRecordGivesTheLayoutAndItsPageTheirSize) {
    TRecord record(kTypeRecord);
    TValue size = PointValue(TPoint(612 * kPoint, 792 * kPoint));
    record.SetElement(kPropPageSize, &size, true);
    TValue noFrame(kTypeBoolean, 0u);
    record.SetElement(kElemAutomaticFrame, &noFrame, true);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCPagesClassTag, 0, nullptr, &record, nullptr);
    auto* made = static_cast<CPages*>(*item);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->PageCount(), 1);
    EXPECT_EQ(made->DefaultPageSize(), TPoint(612 * kPoint, 792 * kPoint));
    EXPECT_EQ(made->PageAt(1)->PageSize(), TPoint(612 * kPoint, 792 * kPoint));
    EXPECT_EQ(made->LargestPageSize(), TPoint(612 * kPoint, 792 * kPoint));
}

// The rows build on each other and their order matters: 500 by 700, the same again, width 400
// giving 400 by 700, then height 300 giving 400 by 300. SetProperty answers kStatusFlagChanged for
// a real change and 0 otherwise; a width of 0 changes nothing.
TEST_F(PageSizesTest, ThePageSizePropertiesReadAndResizeThePages) {
    struct TCase {
        uint32_t tag;
        TPoint given; // a point for the size, x alone for a side
        TPoint after;
        int32_t answer;
    } cases[] = {
        {kPropPageSize, TPoint(500 * kPoint, 700 * kPoint), TPoint(500 * kPoint, 700 * kPoint),
         kStatusFlagChanged},
        {kPropPageSize, TPoint(500 * kPoint, 700 * kPoint), TPoint(500 * kPoint, 700 * kPoint), 0},
        {kPropPageWidth, TPoint(400 * kPoint, 0), TPoint(400 * kPoint, 700 * kPoint),
         kStatusFlagChanged},
        {kPropPageHeight, TPoint(300 * kPoint, 0), TPoint(400 * kPoint, 300 * kPoint),
         kStatusFlagChanged},
        {kPropPageWidth, TPoint(0, 0), TPoint(400 * kPoint, 300 * kPoint), 0},
    };
    for (const TCase& c : cases) {
        // The whole size travels as a point value, a single side as a Fixed taken from x, even
        // when that side is the height.
        TValue value = c.tag == kPropPageSize
                           ? PointValue(c.given)
                           : TValue(kTypeFixed, static_cast<uint32_t>(c.given.x));
        EXPECT_EQ(layout->SetProperty(c.tag, &value, nullptr), c.answer) << std::hex << c.tag;
        EXPECT_EQ(layout->DefaultPageSize(), c.after) << std::hex << c.tag;
        EXPECT_EQ(layout->PageAt(1)->PageSize(), c.after) << std::hex << c.tag;
    }
    TValue point;
    EXPECT_EQ(layout->GetProperty(kPropPageSize, &point, nullptr, false), 0);
    EXPECT_EQ(PointOf(point), TPoint(400 * kPoint, 300 * kPoint));
    TValue width;
    EXPECT_EQ(layout->GetProperty(kPropPageWidth, &width, nullptr, false), 0);
    EXPECT_EQ(width.GetFixed(), 400 * kPoint);
    TValue height;
    EXPECT_EQ(layout->GetProperty(kPropPageHeight, &height, nullptr, false), 0);
    EXPECT_EQ(height.GetFixed(), 300 * kPoint);
    // The fixture's one page holds nothing, so even changes of 100 points and more go through
    // without the user.
    EXPECT_TRUE(question.questions.empty()) << "empty pages are not asked about";
}
