// The page choice of the PDF import over a PDF service of the test's own: a PDF of several
// pages asks the user for the page (the dialog's record holds the PDF access and the file's
// name, and keeps the access no longer than the question) and converts the page chosen; a
// cancel converts nothing; a page given in the request, or a PDF of one page, asks nothing; a
// protected PDF is refused as such before anything is asked. The program's EPS picture reader
// is not in this test, so a converted page ends at the missing reader.
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/program_registry.h"
#include "extensions/pdfplace/pdf_import_translator.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Sorvex;
namespace fs = std::filesystem;

// What Import answers for a cancel.
constexpr int32_t kCancelled = 1;

class XPages final : public XBase<TInterfaceList<IPDFAccess>> {
public:
    XPages(int32_t n, int32_t s, int* stops) : pages(n), state(s), stopped(stops) {}
    int32_t CountPages() override { return pages; }
    void DrawPage(IFocus*) override {}
    void SetPage(int32_t) override {}
    void SetCallback(IVLUnknown*) override {}
    int32_t GetState() override { return state; }
    void StopPreview() override { ++*stopped; }
    int32_t pages;
    int32_t state;
    int* stopped;
};

class XPageConverter final : public XBase<TInterfaceList<IPDFStream2Stream>> {
public:
    explicit XPageConverter(std::vector<int32_t>* noted) : converted(noted) {}
    bool Convert(TStream* destination, int32_t page, int32_t) override {
        converted->push_back(page);
        destination->Write(4, "%!PS");
        return true;
    }
    std::vector<int32_t>* converted;
};

// The service: an access of the pages and state the test sets, and a converter that notes the
// pages it converts.
class XPagesService final : public XBase<TInterfaceList<IPsbridgeInterface>> {
public:
    IVLUnknown* AcquireConverter(TStream*, int32_t kind, const TGUID& iid) override {
        if (kind != kPDFToEPS || !(iid == IID_IPDFStream2Stream)) return nullptr;
        return static_cast<IPDFStream2Stream*>(new XPageConverter(&converted));
    }
    IVLUnknown* AcquirePDFAccess(TStream*) override {
        return static_cast<IPDFAccess*>(new XPages(pages, state, &stopped));
    }
    void CheckTools(bool) override {}
    int32_t pages = 3;
    int32_t state = kPDFStateReadable;
    std::vector<int32_t> converted;
    int stopped = 0; // the previews its accesses were told to stop
};

// The page choice answered by the test: the page, or a cancel for 0.
class TPageAnswer final : public IAskUserService {
public:
    explicit TPageAnswer(int32_t chosen) : page(chosen), before(gAskUserService) {
        gAskUserService = this;
    }
    ~TPageAnswer() override { gAskUserService = before; }
    TPageAnswer(const TPageAnswer&) = delete;
    TPageAnswer& operator=(const TPageAnswer&) = delete;

    void AskUser(uint32_t question, CObject* who, TRecord* record) override {
        ++asked;
        this->question = question;
        asker = who;
        TempRef<TValue> held(record->LookupElement(kElemPDFAccess));
        if (held.Get()) {
            TempRef<IPDFAccess> access(
                static_cast<IPDFAccess*>(held->AcquireInterface(IID_IPDFAccess)));
            if (access.Get()) pages = access->CountPages();
        }
        TempRef<TValue> named(record->LookupElement(kElemPDFFileName));
        if (named.Get()) {
            TempRef<CStr> text(named->AcquireStr());
            if (text.Get()) name = text->ToUTF8();
        }
        if (page == 0) Cancel();
        TValue chosen(kTypeInt32, static_cast<uintptr_t>(page));
        record->SetElement(kElemPDFPage, &chosen, true);
    }

    int32_t page;
    int asked = 0;
    uint32_t question = 0;
    CObject* asker = nullptr;
    int32_t pages = 0;
    std::string name;

private:
    IAskUserService* before;
};

class PDFPageChoice : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        folder = fs::temp_directory_path() /
                 ("pdf-choice-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        pdf = (folder / "Three pages.pdf").string();
        std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n";
        registry = std::make_unique<TOwnServiceRegistry>();
        service.Attach(new XPagesService);
        TOwnServiceRegistry::Register(kPsbridgeServiceId, service.Get());
        if (!gApplication) application.Attach(new CApplication);
    }
    void TearDown() override {
        TOwnServiceRegistry::Unregister(kPsbridgeServiceId, service.Get());
        service.Clear();
        registry.reset();
        application.Clear();
        std::error_code error;
        fs::remove_all(folder, error);
        KernelTest::TearDown();
    }
    // The import of the file into a new document; answers the status it failed with.
    int32_t Import(int32_t givenPage = 0) {
        TempRef<CPDFImportTranslator> translator(new CPDFImportTranslator);
        TMessage request(kMsgTranslate, nullptr);
        TValue flags(kTypeUInt16, uintptr_t{0x4000});
        request.SetElement(kElemTranslateFlags, &flags, true);
        TFileSpec spec;
        spec.SetNativePath(pdf);
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request.SetElement(kElemTranslateFile, &file, true);
        if (givenPage > 0) {
            TValue page(kTypeInt32, static_cast<uintptr_t>(givenPage));
            request.SetElement(kElemPDFPage, &page, true);
        }
        int32_t status = 0;
        try {
            translator->HandleTranslate(&request);
        } catch (CException* e) {
            status = e->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(e)->ErrorCode()
                     : e->IsA(kCCancelExceptionClassTag) ? kCancelled
                                                         : -1;
            e->Release();
        }
        // The access never stays in the request.
        TempRef<TValue> left(request.LookupElement(kElemPDFAccess));
        EXPECT_FALSE(left.Get());
        return status;
    }

    fs::path folder;
    std::string pdf;
    std::unique_ptr<TOwnServiceRegistry> registry;
    TempRef<XPagesService> service;
    TempRef<CApplication> application;
};

TEST_F(PDFPageChoice, SeveralPagesAskForThePageAndTheChosenOneIsConverted) {
    TPageAnswer answer(2);
    EXPECT_EQ(Import(), kStatusPDFMissing); // at the missing EPS reader
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.question, kPDFPageDialog);
    EXPECT_EQ(answer.asker, static_cast<CObject*>(gApplication));
    EXPECT_EQ(answer.pages, 3);
    EXPECT_EQ(answer.name, "Three pages.pdf");
    EXPECT_EQ(service->converted, std::vector<int32_t>{2});
    EXPECT_EQ(service->stopped, 1) << "the dialog's preview ends with it";
}

TEST_F(PDFPageChoice, ACancelledChoiceConvertsNothing) {
    TPageAnswer answer(0);
    EXPECT_EQ(Import(), kCancelled);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(service->stopped, 1) << "the dialog's preview ends with it";
    EXPECT_TRUE(service->converted.empty());
}

// An import that asks no user (an interaction level above 31, as during another import) places
// the first page; at 31 the user is still asked.
TEST_F(PDFPageChoice, WithNoUserToAskTheFirstPageIsPlaced) {
    const struct {
        int16_t level;
        int asked;
        int32_t page;
    } cases[] = {{32, 0, 1}, {64, 0, 1}, {31, 1, 3}};
    for (const auto& c : cases) {
        TPageAnswer answer(3);
        service->converted.clear();
        application->SetDialogSuppression(c.level);
        EXPECT_EQ(Import(), kStatusPDFMissing) << c.level; // at the missing EPS reader
        application->SetDialogSuppression(0);
        EXPECT_EQ(answer.asked, c.asked) << c.level;
        EXPECT_EQ(service->converted, std::vector<int32_t>{c.page}) << c.level;
    }
}

TEST_F(PDFPageChoice, AGivenPageOrASinglePageAsksNothing) {
    TPageAnswer answer(1);
    EXPECT_EQ(Import(3), kStatusPDFMissing);
    service->pages = 1;
    EXPECT_EQ(Import(), kStatusPDFMissing);
    EXPECT_EQ(answer.asked, 0);
    EXPECT_EQ(service->converted, (std::vector<int32_t>{3, 1}));
}

TEST_F(PDFPageChoice, AnUnreadablePDFIsRefusedBeforeAnythingIsAsked) {
    TPageAnswer answer(1);
    const struct {
        int32_t state;
        int32_t status;
    } cases[] = {{kPDFStateProtected, kStatusPDFUnreadable},
                 {kPDFStateUnknown, kStatusPDFNotExamined},
                 {0, kStatusPDFUnreadable}};
    for (const auto& c : cases) {
        service->state = c.state;
        EXPECT_EQ(Import(), c.status) << c.state;
    }
    EXPECT_EQ(answer.asked, 0);
    EXPECT_TRUE(service->converted.empty());
}

} // namespace
