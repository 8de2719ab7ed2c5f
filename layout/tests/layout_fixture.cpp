/*
 * Builds a document with one layout for each test, and swaps the installed print driver for the
 * length of a scope. SetUp fills the document and layout members that the tests work on.
 * SaveAndReopen replaces both, so page or layout pointers taken before it must be fetched again.
 * Lists of pages and components count from 1.
 */
#include "layout/tests/layout_fixture.h"

#include "components/component_list/component_list.h"
#include "core/lists/list32.h"

TScopedPrintDriver::TScopedPrintDriver(const TPaperFormat& format) : driver(new CPrintDriver) {
    driver->AddPaperFormat(format);
    before = CPrintDriver::Install(driver);
}

TScopedPrintDriver::~TScopedPrintDriver() {
    // The swap answers the driver installed until now along with the install's reference, which is
    // released apart from the constructor's own.
    CPrintDriver* mine = CPrintDriver::Install(before);
    if (before) before->Release();
    if (mine) mine->Release();
    driver->Release();
}

void LayoutTest::SetUp() {
    DocumentFileTest::SetUp();
    resources = std::make_unique<TEnglishProgramResources>();
    document = NewDocument();
    document->Initialize(nullptr, nullptr);
    layout = NewLayout(document);
}

void LayoutTest::TearDown() {
    // The resources stay until the base has torn down.
    DocumentFileTest::TearDown();
    resources.reset();
}

CPages* LayoutTest::NewLayout(CMivoDocument* in) {
    auto* list = static_cast<CComponentList*>(in->ComponentList());
    // These documents have no drawing module to make a first page's text frame.
    TRecord record(kTypeRecord);
    TValue noFrame(kTypeBoolean, 0u);
    record.SetElement(kElemAutomaticFrame, &noFrame, true);
    RClusterItem item = list->CreateComponent(in, kCPagesClassTag, 0, nullptr, &record, nullptr);
    return static_cast<CPages*>(*item);
}

void LayoutTest::Grow(CPages* pages, int32_t n) {
    // Only adds: from one page, n = 3 runs twice, and an n at or below the count does nothing.
    while (pages->PageCount() < n) {
        TPagesBracket bracket(pages);
        auto* page = new CPage(pages);
        pages->InsertPage(page, kNoPageIndex);
        page->Initialize(nullptr, nullptr);
        page->Release();
    }
}

std::vector<int16_t> LayoutTest::Ordinals(CPages* pages) {
    std::vector<int16_t> out;
    for (int32_t i = 1; i <= pages->PageCount(); ++i)
        out.push_back(pages->PageAt(i)->Ordinal());
    return out;
}

std::vector<int32_t> LayoutTest::VisibleIndex(CPages* pages) {
    std::vector<int32_t> out;
    if (CList32* index = pages->VisibleIndex())
        for (int32_t k = 1; k <= index->Count(); ++k)
            out.push_back(index->At(k));
    return out;
}

CPages* LayoutTest::FirstLayout(CMivoDocument* in) {
    auto* list = static_cast<CComponentList*>(in->ComponentList());
    // The class tag is compared before the cast, so components of other classes are passed over.
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            return static_cast<CPages*>(list->ComponentObjectAt(i));
    return nullptr;
}

CPages* LayoutTest::SaveAndReopen() {
    Save(document);
    document = Reopen();
    // A failed reopening leaves both members null.
    layout = document ? FirstLayout(document) : nullptr;
    return layout;
}
