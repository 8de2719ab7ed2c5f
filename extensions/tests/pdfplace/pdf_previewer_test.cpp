// The page view of the PDF import's page choice over an access of the test's own: it takes the
// access and the file's name from its panel's record, steps through the pages on the page
// commands (a command that cannot act answers disabled to its query and to itself), answers
// and changes the page as properties, writes the page into the record when the dialog is
// confirmed, and a preview that is ready after it went reaches nothing.
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/pdfplace/pdf_import_translator.h"
#include "extensions/pdfplace/pdf_previewer.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

namespace {

using namespace Sorvex;

class XCountedPages final : public XBase<TInterfaceList<IPDFAccess>> {
public:
    explicit XCountedPages(int32_t n) : pages(n) {}
    // The access owns the callback reference it acquired, so the callback object stays valid here
    // even after the previewer has gone.
    ~XCountedPages() override {
        if (callback) callback->Release();
    }
    int32_t CountPages() override { return pages; }
    void DrawPage(IFocus*) override { ++drawn; }
    // Pages count from 1. With 5 pages, 0 and 6 leave current as it was, so a wrong page sent by
    // the previewer shows up as a stale number.
    void SetPage(int32_t page) override {
        if (page > 0 && page <= pages) current = page;
    }
    // The reference held before is released first, so a repeated call leaks nothing. The object
    // must not be null, since it is asked for its callback face at once.
    void SetCallback(IVLUnknown* object) override {
        if (callback) callback->Release();
        callback =
            static_cast<IPDFAccessCallback*>(object->AcquireInterface(IID_IPDFAccessCallback));
    }
    int32_t GetState() override { return kPDFStateReadable; }
    void StopPreview() override { ++stopped; }
    int32_t pages;
    int stopped = 0;
    // 0 means that no page has been set yet, a value SetPage itself can never store.
    int32_t current = 0;
    int drawn = 0;
    IPDFAccessCallback* callback = nullptr;
};

// The top bit is set, so as an int32_t this is negative (-2147241928), while kChanged below is
// positive. That is why a check for less than 0 can tell a refusal from a change.
constexpr int32_t kDisabled = static_cast<int32_t>(0x8003B038);
constexpr int32_t kChanged = 0x3C028;

class PDFPreviewer : public KernelTest {
protected:
    // The record is filled and made the panel's target before the previewer is created, because
    // the previewer finds its access through the panel.
    void SetUp() override {
        KernelTest::SetUp();
        access.Attach(new XCountedPages(5));
        TValue held(static_cast<IPDFAccess*>(access.Get()));
        record.SetElement(kElemPDFAccess, &held, true);
        TempRef<CStr> name(new CStr("Report.pdf"));
        TValue named;
        named.Set(name.Get(), kTypeCStr);
        record.SetElement(kElemPDFFileName, &named, true);
        wrapper.Attach(new CRecordWrapper(nullptr, nullptr, nullptr, &record, &record, 0));
        panel.Attach(new CPanel(nullptr));
        panel->SetTarget(wrapper.Get(), nullptr);
        const TRect frame(0, 0, 320 << 16, 320 << 16);
        previewer.Attach(new CPDFPreviewer(nullptr, panel.Get(), &frame, 0));
    }
    // The objects go in the reverse of the order they were built. The record is a fixture member
    // that lives on after this method, so its access element is deleted by hand before the kernel
    // fixture is taken down.
    void TearDown() override {
        previewer.Clear();
        panel.Clear();
        wrapper.Clear();
        record.DeleteElement(kElemPDFAccess);
        access.Clear();
        KernelTest::TearDown();
    }
    // A query differs from the command in kMsgQueryBit alone, so a row of the step table can ask
    // and then act with the same tag.
    int32_t Send(uint32_t tag, bool query = false) {
        TMessage message(query ? (tag | 4 | kMsgQueryBit) : (tag | 4), nullptr);
        return static_cast<int32_t>(previewer->Message(&message));
    }

    TRecord record;
    TempRef<XCountedPages> access;
    TempRef<CRecordWrapper> wrapper;
    TempRef<CPanel> panel;
    TempRef<CPDFPreviewer> previewer;
};

// The rows build on one another, each starting from the page the row before left. From page 1 the
// query for the next page answers 0 and stays on 1, the command moves to 2, the last page is 5,
// and a further step is disabled and stays on 5.
TEST_F(PDFPreviewer, ThePageCommandsStepThroughThePages) {
    const struct {
        uint32_t command;
        bool query;
        int32_t answer;
        int32_t pageAfter;
    } steps[] = {
        {kMsgPDFPreviousPage, true, kDisabled, 1}, // page 1 of 5
        {kMsgPDFPreviousPage, false, kDisabled, 1},
        {kMsgPDFFirstPage, true, 0, 1},
        {kMsgPDFNextPage, true, 0, 1},
        {kMsgPDFNextPage, false, 0, 2},
        {kMsgPDFLastPage, false, 0, 5},
        {kMsgPDFNextPage, true, kDisabled, 5},
        {kMsgPDFNextPage, false, kDisabled, 5},
        {kMsgPDFLastPage, false, 0, 5}, // changes nothing
        {kMsgPDFPreviousPage, false, 0, 4},
        {kMsgPDFFirstPage, false, 0, 1},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(Send(step.command, step.query), step.answer)
            << std::hex << step.command << (step.query ? " query" : "");
        EXPECT_EQ(previewer->Page(), step.pageAfter) << std::hex << step.command;
        // The access starts at 0 and the first row already expects 1, so the previewer must have
        // sent its starting page by then, although that row is a mere query.
        EXPECT_EQ(access->current, step.pageAfter);
    }
    // The access the record held, and its file's name.
    EXPECT_EQ(previewer->Access(), static_cast<IPDFAccess*>(access.Get()));
    ASSERT_NE(previewer->FileName(), nullptr);
    EXPECT_EQ(previewer->FileName()->ToUTF8(), "Report.pdf");
}

TEST_F(PDFPreviewer, ThePageAndThePageCountAsProperties) {
    TValue got;
    ASSERT_EQ(previewer->GetProperty(kPropPDFPreviewPageCount, &got, nullptr, false), 0);
    EXPECT_EQ(got.GetInt32(), 5);
    const TValue three(kTypeInt32, uintptr_t{3});
    // Going from page 1 to 3 answers kChanged. The second call sets 3 again through the other tag
    // and answers 0, which shows that both tags stand for the same page.
    EXPECT_EQ(previewer->SetProperty(kElemPDFPage, &three, nullptr), kChanged);
    EXPECT_EQ(previewer->SetProperty(kPropPDFPreviewPage, &three, nullptr), 0);
    ASSERT_EQ(previewer->GetProperty(kPropPDFPreviewPage, &got, nullptr, false), 0);
    EXPECT_EQ(got.GetInt32(), 3);
    EXPECT_EQ(access->current, 3);
    // A page outside the document is refused and changes nothing.
    for (const uint32_t outside : {0u, 6u}) {
        const TValue page(kTypeInt32, uintptr_t{outside});
        EXPECT_LT(previewer->SetProperty(kElemPDFPage, &page, nullptr), 0) << outside;
        EXPECT_EQ(previewer->Page(), 3);
    }
}

// Five pages, last and then one back, give page 4. SetUp puts no page into the record, so the 4
// found there was written by the confirmation.
TEST_F(PDFPreviewer, ConfirmingWritesThePageShownIntoTheRecord) {
    Send(kMsgPDFLastPage);
    Send(kMsgPDFPreviousPage);
    TMessage ok(kMsgCloseOK, nullptr);
    EXPECT_EQ(static_cast<int32_t>(previewer->Message(&ok)), 0);
    TempRef<TValue> page(record.LookupElement(kElemPDFPage));
    ASSERT_TRUE(page.Get());
    EXPECT_EQ(page->GetInt32(), 4);
}

TEST_F(PDFPreviewer, WithoutAnAccessInTheRecordNothingIsAvailable) {
    // The record is declared first and so destroyed last, after the previewer, panel and wrapper
    // that refer to it.
    TRecord empty;
    TempRef<CRecordWrapper> bare(new CRecordWrapper(nullptr, nullptr, nullptr, &empty, &empty, 0));
    TempRef<CPanel> other(new CPanel(nullptr));
    other->SetTarget(bare.Get(), nullptr);
    const TRect frame(0, 0, 100 << 16, 100 << 16);
    TempRef<CPDFPreviewer> alone(new CPDFPreviewer(nullptr, other.Get(), &frame, 0));
    TValue got;
    for (const uint32_t tag :
         {kElemPDFPage, kPropPDFPreviewPage, kPropPDFPreviewPageCount, kElemPDFFileName})
        EXPECT_EQ(alone->GetProperty(tag, &got, nullptr, false), kDisabled) << std::hex << tag;
    TMessage next(kMsgPDFNextPage | 4, nullptr);
    EXPECT_EQ(static_cast<int32_t>(alone->Message(&next)), kDisabled);
}

TEST_F(PDFPreviewer, APreviewReadyAfterThePreviewerWentReachesNothing) {
    Send(kMsgPDFNextPage); // set up: the access holds the previewer's callback
    ASSERT_NE(access->callback, nullptr);
    access->callback->PreviewReady();
    // The access keeps its own reference to the callback, so the call below lands on a live object
    // whose previewer is gone. The test passes if that call simply returns.
    previewer.Clear();
    panel.Clear();
    access->callback->PreviewReady(); // must not reach the previewer that went
    SUCCEED();
}

// A finished preview does not count as a stop: stopped is still 0 after PreviewReady and becomes
// exactly 1 once the previewer and its panel are dropped.
TEST_F(PDFPreviewer, ThePreviewersGoingStopsItsPagesRendering) {
    Send(kMsgPDFNextPage);
    ASSERT_NE(access->callback, nullptr);
    access->callback->PreviewReady();
    EXPECT_EQ(access->stopped, 0) << "the page shown still renders";
    previewer.Clear();
    panel.Clear();
    EXPECT_EQ(access->stopped, 1) << "the previewer went: nobody shows its page";
}

} // namespace
