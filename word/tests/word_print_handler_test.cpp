// A text printed on its own: its pages, the page range kept within them, the printable page
// size asked of the job, and each page drawn from its own first character.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/printing/fake_printers.h"
#include "host/tests/printing/printer_test_support.h"
#include "print/driver/print_driver.h"
#include "print/job/print_job.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/tests/reflow/recording_focus.h"
#include "ui/progress/progress.h"
#include "ui/tests/progress/progress_program.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "word/testing/placed_component.h"
#include "word/testing/styled_text_place.h"
#include "word/views/open_word_view.h"
#include "word/word_contents.h"
#include "word/word_print_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace word_print_handler_test {

using word_testing::TStyledTextPlace;

// Prints a text through its print handler onto a recording focus and checks pagination, page size
// and drawing. The fixture takes the handler from the text of a styled place and binds it to a
// test job, which answers the paper questions and counts opened and closed pages. A test inserts
// text, puts a job in use, has the handler prepare, and then reads page counts and starts or
// prints a page by the job's current page number. A job must be taken out of use before it is
// released or replaced. The progress fixture adds a main thread without printers, to watch
// pagination and cancel it.
constexpr Fixed kPoint = 0x10000;

// A job that answers the paper the test gives it and opens pages on a recording focus.
class TWordTestJob final : public CPrintJob {
public:
    TWordTestJob(CPrintDriver* driver, CPrintHandler* handler, TMessage* message)
        : CPrintJob(driver, handler, message) {}
    // The automatic paper is answered first, so it hides nothing of the printable size, which is a
    // separate question. A printable width of zero or less is refused like a missing paper; tags
    // other than these two go to the base class.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropPaperFormat && automatic) {
            if (out) out->AddToList(kTypeEnumeration, kPaperAutomatic, true);
            return 0;
        }
        if (tag == kPropPrintableSize && printable.x > 0) {
            if (out) out->AddToList(kTypePoint, &printable, sizeof printable, false, true);
            return 0;
        }
        if (tag == kPropPaperFormat || tag == kPropPrintableSize) return kStatusRefused;
        return CPrintJob::GetProperty(tag, out, parameter, flag);
    }
    // Counts the call even when it hands out no focus, so a test can check that a page without a
    // focus is closed as well.
    IFocus* OpenPage(uint16_t) override {
        ++opened;
        return withFocus ? &focus : nullptr;
    }
    void ClosePage(uint16_t, IFocus*) override { ++closed; }

    // The printable size in Fixed units; it may be changed while the job is in use, to see whether
    // the handler asks again.
    TPoint printable;
    bool automatic = false;
    bool withFocus = true;
    int32_t opened = 0;
    int32_t closed = 0;
    reflow_test::TRecordingFocus focus{true};
};

class WordPrintHandlerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        handler = static_cast<CWordPrintHandler*>(
            place->Text()->FindBehavior(kCWordPrintHandlerClassTag));
        ASSERT_NE(handler, nullptr) << "every text carries its print handler";
        driver = new CPrintDriver;
        message = new TMessage(0, nullptr);
    }
    // The handler belongs to the text, so the job is taken out of use before the place is deleted.
    // The reflow thread goes after the texts that may use it, and only if one exists.
    void TearDown() override {
        if (job) {
            handler->EndUse(0);
            job->Release();
        }
        message->Release();
        driver->Release();
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // Does not release a job already held: a test that calls it again must first end the use and
    // release the old one. The job kept in the field is the one that TearDown ends.
    TWordTestJob* UseJob(TPoint printable) {
        job = new TWordTestJob(driver, handler, message);
        job->printable = printable;
        handler->BeginUse(0, job, job, false, 0);
        return job;
    }
    // The text's line height on the job's paper.
    Fixed LineHeight() {
        // The view comes with a reference that the holder gives back when the method returns.
        TempRef<COpenWordView> view(handler->PrintView());
        CWordPrintHandler::LayOutPage(view.Get(), 0);
        const TComposedLine* line = view->Reflow()->Lines()->LineAt(kFirstLinePosition);
        // Zero means that no line was laid out, so callers check the height before they build a
        // page size from it.
        return line ? line->bounds.bottom - line->bounds.top : 0;
    }
    // Page numbers begin at 1, so the vector's index k holds the start of page k + 1.
    std::vector<int32_t> Starts() {
        std::vector<int32_t> out;
        for (int32_t page = 1; page <= handler->PageCount(); ++page)
            out.push_back(handler->PageStart(page));
        return out;
    }

    TStyledTextPlace* place = nullptr;
    CWordPrintHandler* handler = nullptr;
    CPrintDriver* driver = nullptr;
    TMessage* message = nullptr;
    TWordTestJob* job = nullptr;
};

// Paragraphs of ten characters (the last before the text's own separator).
std::u16string TenCharacterParagraphs(int32_t count) {
    std::u16string all;
    for (int32_t i = 0; i < count; ++i)
        all += u"abcdefghi\r";
    // Drops the last return because the text ends with a separator of its own: three paragraphs
    // give 29 characters here and 30 in the text. The count must be at least 1, as an empty string
    // has nothing to pop.
    all.pop_back();
    return all;
}

TEST_F(WordPrintHandlerTest, AnEmptyTextHasNoPagesAndARangeIsClampedToThem) {
    // The text holds only its final separator: its body is empty.
    handler->PreparePrint(kPrintPhaseAfterDialog);
    EXPECT_EQ(handler->PageCount(), 0);
    TPageRangeInfo range;
    range.firstPage = 1;
    range.lastPage = 10;
    // The asked range 1 to 10 is cut to the zero pages there are, which leaves 1 to 0: a last page
    // before the first stands for nothing to print.
    EXPECT_EQ(handler->GetPageRangeInfo(&range), 1);
    EXPECT_EQ(range.firstPage, 1);
    EXPECT_EQ(range.lastPage, 0);
    TPageRangeInfo all;
    all.kind = 0;
    EXPECT_EQ(handler->GetPageRangeInfo(&all), 1);
    all.kind = 1;
    EXPECT_EQ(handler->GetPageRangeInfo(&all), 0);
}

TEST_F(WordPrintHandlerTest, WithoutAPaperSizePagesAre500By30000Points) {
    place->Insert(0, TenCharacterParagraphs(300));
    handler->PreparePrint(kPrintPhaseAfterDialog);
    // No job is in use here, so there is no paper to ask about and the default extent applies.
    EXPECT_EQ(handler->PageExtent(), (TPoint{kWordPageDefaultWidth, kWordPageDefaultHeight}));
    EXPECT_EQ(handler->PageCount(), 1) << "a text of moderate length prints on one page";
    EXPECT_EQ(handler->PageStart(1), 0);
}

TEST_F(WordPrintHandlerTest, ACutLastLineBeginsTheNextPageUnlessItIsThePagesOnlyLine) {
    place->Insert(0, TenCharacterParagraphs(30));
    // A first pass on a tall page measures the line height, from which the later page sizes are
    // built; this keeps the test free of any font's real metrics.
    UseJob(TPoint{400 * kPoint, 1000 * kPoint});
    handler->PreparePrint(kPrintPhaseAfterDialog);
    ASSERT_EQ(handler->PageCount(), 1);
    const Fixed line = LineHeight();
    ASSERT_GT(line, 0);
    // Pages of three and a half lines: three lines to a page, the fourth cut and moved on.
    handler->EndUse(0);
    job->Release();
    // Three whole lines fit and the fourth is cut in half, so it moves on: 30 one-line paragraphs
    // at three a page make 10 pages.
    UseJob(TPoint{400 * kPoint, 3 * line + line / 2});
    handler->SetDialogStatus(kDialogStatusPageChanged);
    handler->PreparePrint(kPrintPhaseAfterDialog);
    EXPECT_EQ(handler->PageCount(), 10);
    const std::vector<int32_t> starts = Starts();
    // A page takes three paragraphs of ten characters, so the starts are 0, 30, 60 and so on up to
    // 270.
    for (size_t k = 0; k < starts.size(); ++k)
        EXPECT_EQ(starts[k], static_cast<int32_t>(30 * k)) << k;
    // A page lower than one line takes no character as laid out: its first line alone makes
    // the page, so that every line is printed and the pagination ends.
    handler->EndUse(0);
    job->Release();
    UseJob(TPoint{400 * kPoint, line / 2});
    handler->PreparePrint(kPrintPhaseAfterDialog);
    // One line a page, although none fits: 30 lines make 30 pages. If a page could take no line at
    // all, the next one would begin at the same character for ever.
    EXPECT_EQ(handler->PageCount(), 30);
}

TEST_F(WordPrintHandlerTest, APageIsPrintedFromItsOwnStartAndOnlyWithinThePages) {
    place->Insert(0, TenCharacterParagraphs(6));
    TWordTestJob* printing = UseJob(TPoint{400 * kPoint, 1000 * kPoint});
    handler->PreparePrint(kPrintPhaseAfterDialog);
    ASSERT_EQ(handler->PageCount(), 1);
    // With one page, only number 1 is valid; 0, 2 and -1 lie on either side of it. The valid page
    // comes last, after the refused ones have shown that they open nothing.
    struct TCase {
        int16_t page;
        bool printed;
    } cases[] = {{0, false}, {2, false}, {-1, false}, {1, true}};
    for (const TCase& c : cases) {
        printing->SetCurPageNumber(c.page);
        // The counter runs on over the cases, so each case looks at the difference: 1 for a
        // printed page, 0 for a refused one.
        const int32_t before = printing->opened;
        EXPECT_EQ(handler->PrintAPage(0), c.printed) << c.page;
        EXPECT_EQ(printing->opened - before, c.printed ? 1 : 0) << c.page;
        EXPECT_EQ(printing->opened, printing->closed);
    }
    // The page drew the text's lines.
    bool drewText = false;
    for (const auto& shape : printing->focus.shapes)
        drewText = drewText || shape.text.find(u"abcdefghi") != std::u16string::npos;
    EXPECT_TRUE(drewText);
    // Without a focus the page is closed all the same and nothing is printed.
    printing->withFocus = false;
    EXPECT_FALSE(handler->PrintAPage(0));
    EXPECT_EQ(printing->opened, printing->closed);
    // The end of printing drops the pagination, so the count falls from 1 to 0 until the next
    // preparation.
    handler->PrintDone(0, nullptr);
    EXPECT_EQ(handler->PageCount(), 0);
}

// A printed page shows a floating component: the page's lines make the component's view at
// the object's place and the object's frame is drawn with its fill and line.
TEST_F(WordPrintHandlerTest, APrintedPageShowsAFloatingComponentInItsFrame) {
    constexpr uint32_t kComponentClusterType = 0x636F6D70;
    constexpr uint32_t kFirstSlot = 0x80000001;
    CDrawStyleList::RegisterClass();
    auto* styles = new CDrawStyleList(nullptr, place->document);
    // The object's character stands at position 2, between "ab" at 0 to 2 and "cd" at 3 to 5; the
    // element's range below covers just that character.
    place->Insert(0, u"ab\uE820cd");
    CObject* placeholder = nullptr;
    RClusterItem cluster(place->container, &placeholder, kComponentClusterType, 1);
    auto* component = new word_testing::CPlacedComponent(placeholder);
    // Once the component is the head of its cluster, the test gives up its own reference but goes
    // on using the pointer, which the cluster keeps alive.
    cluster.SetClusterHead(component, &placeholder);
    component->Release();
    // A red fill inside a black line of 2 points.
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    TTaggedMallocAccess fillProps(0);
    fillProps.SetTypedData(kFillPropColor, kTypeDirectColor, &red, kColorRecordBytes);
    const auto fill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, fillProps.Buffer(), fillProps.BufferSize()));
    const TDirectColor black(kColorRGB, 0, 0, 0);
    // Sets the same tag again, so the buffer now describes the black fill; the red one has already
    // been added as a style.
    fillProps.SetTypedData(kFillPropColor, kTypeDirectColor, &black, kColorRecordBytes);
    // This fill must exist before the line style, because the line refers to its fill by index.
    const auto blackFill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, fillProps.Buffer(), fillProps.BufferSize()));
    TTaggedMallocAccess lineProps(0);
    const Fixed width = 2 * kPoint;
    lineProps.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
    lineProps.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &blackFill, sizeof blackFill);
    // The index is narrowed to 16 bits because the element's record stores its fill and line as
    // 16-bit values.
    const auto line = static_cast<int16_t>(styles->AddStyleElement(
        kCLineStyleClassTag, -3, nullptr, lineProps.Buffer(), lineProps.BufferSize()));
    CTextBlockList* blocks = place->Blocks();
    TTextElemRecord record;
    record.head.range.start = blocks->NewTPAt(2, 0);
    record.head.range.end = blocks->NewTPAt(3, 0);
    // The size is two Fixed values side by side, the second 4 bytes after the first: 40 and 20
    // points.
    record.SetData<Fixed>(kFloatingSizeAt, 40 * kPoint);
    record.SetData<Fixed>(kFloatingSizeAt + 4, 20 * kPoint);
    record.SetData<int16_t>(kFloatingFillAt, fill);
    record.SetData<int16_t>(kFloatingLineAt, line);
    CFloatingObjects* list = place->Text()->FloatingObjects(true);
    // The element comes first, since its id is what the component is then attached to as a tenant.
    const uint32_t id = list->CreateTextElem(&record);
    TAddress tenant;
    ASSERT_GT(list->AddTenant(id, TAddress(component, kFirstSlot), &tenant), 0);

    TWordTestJob* printing = UseJob(TPoint{400 * kPoint, 1000 * kPoint});
    handler->PreparePrint(kPrintPhaseAfterDialog);
    ASSERT_EQ(handler->PageCount(), 1);
    printing->SetCurPageNumber(1);
    EXPECT_TRUE(handler->PrintAPage(0));
    handler->PrintDone(0, nullptr);
    // Preparing and printing both lay out the page, yet the count over the two is one view.
    EXPECT_EQ(component->viewsMade, 1) << "the page made the component's view";
    // The frame: the fill's rectangle, then the line's, with the text on either side.
    std::vector<std::u16string> texts;
    int32_t reds = 0;
    int32_t frames = 0;
    for (const auto& shape : printing->focus.shapes) {
        if (!shape.text.empty()) texts.push_back(shape.text);
        if (shape.kind == kShapeRect) {
            ++frames;
            if (shape.ink == red) ++reds;
        }
    }
    // The object splits the line into two drawn pieces, and its own character is not drawn as
    // text.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"ab", u"cd"}));
    // Two rectangles, fill and line; just one has the red ink, so the line is not drawn in the
    // colour of the fill.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(reds, 1);
    // The document lets go of the list before the test releases it, so it is not left with a
    // pointer to a freed list.
    place->document->SetDrawStyleList(nullptr);
    styles->Release();
}

// No job was put in use, so the call raises an exception with this status; it does not answer
// false as it does for a page number out of range.
TEST_F(WordPrintHandlerTest, PrintingAPageWithoutAJobFails) {
    EXPECT_ERROR_STATUS(handler->PrintAPage(0), static_cast<int32_t>(0x80041018));
}

TEST_F(WordPrintHandlerTest, ThePageSizeComesFromTheJobOnceUntilTheDialogChangesIt) {
    TWordTestJob* asked = UseJob(TPoint{300 * kPoint, 200 * kPoint});
    TPoint size;
    EXPECT_TRUE(handler->PrintablePageSize(&size));
    EXPECT_EQ(size, (TPoint{300 * kPoint, 200 * kPoint}));
    // The job's answer changes from 300 by 200 to 100 by 100 points, but the handler still gives
    // 300 wide, which shows that it did not ask again.
    asked->printable = TPoint{100 * kPoint, 100 * kPoint};
    EXPECT_TRUE(handler->PrintablePageSize(&size));
    EXPECT_EQ(size.x, 300 * kPoint) << "kept until the dialog changes";
    handler->SetDialogStatus(kDialogStatusPageChanged);
    EXPECT_TRUE(handler->PrintablePageSize(&size));
    EXPECT_EQ(size.x, 100 * kPoint);
    // An automatic paper keeps the size unknown.
    asked->automatic = true;
    // Without this notice the kept 100 by 100 would still be answered and the automatic paper
    // would go unseen.
    handler->SetDialogStatus(kDialogStatusPageChanged);
    EXPECT_FALSE(handler->PrintablePageSize(&size));
    // A failed answer also clears the caller's size, which held 100 by 100 until now.
    EXPECT_EQ(size, (TPoint{0, 0}));
}

TEST_F(WordPrintHandlerTest, OnePropertyIsRefused) {
    const TValue value(kTypeInt32, 1u);
    EXPECT_EQ(handler->SetProperty(kPropWordPrintRefused, &value, nullptr), kStatusRefused);
    // Starts at zero, so the refusal found below must have been written by the validation, which
    // reports through this argument and not as a return value.
    int32_t result = 0;
    TValue checked(kTypeInt32, 1u);
    handler->ValidateProperty(kPropWordPrintRefused, &checked, &result, nullptr, false);
    EXPECT_EQ(result, kStatusRefused);
}

// On the user-interface thread the pagination counts on the progress display: it leaves none
// behind, and a Cancel pressed meanwhile stops it.
class WordPrintProgressTest : public WordPrintHandlerTest {
protected:
    void SetUp() override {
        WordPrintHandlerTest::SetUp();
        // No printer, not even the file printer: the pages keep the size of a text without
        // paper.
        std::shared_ptr<HostPrinting::TFakePrinters> none;
        int32_t line = -1;
        const std::string folder = std::filesystem::temp_directory_path().string();
        ASSERT_EQ(HostPrinting::TFakePrinters::Make("", folder, folder, &none, &line), 0u);
        printers = std::make_unique<PrinterTest::TScopedBackEnd>(none);
        program = std::make_unique<TProgressProgram>();
        main = program->main;
    }
    // Undoes SetUp in reverse: the program ends while the printer back end is still there, and
    // both go before the base fixture's objects. The main pointer is not valid after the first
    // line.
    void TearDown() override {
        program.reset();
        printers.reset();
        WordPrintHandlerTest::TearDown();
    }
    std::unique_ptr<PrinterTest::TScopedBackEnd> printers;
    std::unique_ptr<TProgressProgram> program;
    CMainThread* main = nullptr;
};

TEST_F(WordPrintProgressTest, PaginationShowsItsProgressAndStopsOnCancel) {
    place->Insert(0, TenCharacterParagraphs(300));
    handler->PreparePrint(kPrintPhaseAfterDialog);
    EXPECT_EQ(handler->PageCount(), 1);
    EXPECT_EQ(main->Progress(), nullptr) << "the display ends with the pagination";
    // This progress is started by the test itself and already has a Cancel pending, so the
    // pagination meets it on its way.
    TProgress outer;
    ASSERT_TRUE(program->StartAndCancel(&outer));
    bool cancelled = false;
    try {
        handler->PreparePrint(kPrintPhaseAfterDialog);
    } catch (CException* e) {
        // The exception arrives as a pointer and the catcher releases it. Another kind of
        // exception leaves the flag false and fails the check below.
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    // The exception ended the pagination, not the outer display; whoever started that one must end
    // it.
    outer.EndProgress(true);
}

} // namespace word_print_handler_test
