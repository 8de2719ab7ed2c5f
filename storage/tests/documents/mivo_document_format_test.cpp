// The product document's format: a wish for a newer format converts the document, and reaching
// the first format with a colour list makes the list through the maker the components install.
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

int gMade = 0;
CMivoDocument* gMadeFor = nullptr;

void CountingMaker(CMivoDocument* document, RClusterItem*) {
    ++gMade;
    gMadeFor = document;
}

// Installs a maker (the counting one by default) for a test and puts the program's back.
class TMakerInstalled {
public:
    explicit TMakerInstalled(CMivoDocument::TColorListMaker maker = &CountingMaker)
        : before(CMivoDocument::SetColorListMaker(maker)) {
        gMade = 0;
        gMadeFor = nullptr;
    }
    ~TMakerInstalled() { CMivoDocument::SetColorListMaker(before); }
    TMakerInstalled(const TMakerInstalled&) = delete;
    TMakerInstalled& operator=(const TMakerInstalled&) = delete;

private:
    CMivoDocument::TColorListMaker before;
};

using MivoDocumentFormatTest = KernelTest;

TEST_F(MivoDocumentFormatTest, ANewerFormatIsGrantedAndBringsTheColourListOnce) {
    struct {
        uint16_t from;
        uint32_t wanted;
        uint16_t format; // afterwards
        int made;
    } cases[] = {
        {0x200, 0x300, 0x300, 1},      {0x200, 0x400, 0x400, 1},
        {0x2FF, 0x300, 0x300, 1},      {0x200, 0x2FF, 0x2FF, 0},
        {0x300, 0x400, 0x400, 0},      {0x400, 0x300, 0x400, 0},
        {0x400, 0x400, 0x400, 0},      {0, 0x300, 0x300, 1},
        {0x200, 0xFFFF0300, 0x300, 1}, // only the low 16 bits name the format
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " to " << c.wanted);
        TMakerInstalled maker;
        auto* document = new CMivoDocument;
        document->SetCurrentDocuFormat(c.from);
        EXPECT_EQ(document->WantChange(kChangeDocuFormat, c.wanted, nullptr), 0);
        EXPECT_EQ(document->CurrentDocuFormat(), c.format);
        EXPECT_EQ(gMade, c.made);
        if (c.made) {
            EXPECT_EQ(gMadeFor, document);
        }
        document->Release();
    }
}

TEST_F(MivoDocumentFormatTest, WithoutAMakerTheFormatStillChanges) {
    TMakerInstalled none(nullptr);
    auto* document = new CMivoDocument;
    document->SetCurrentDocuFormat(0x200);
    EXPECT_EQ(document->WantChange(kChangeDocuFormat, 0x300, nullptr), 0);
    EXPECT_EQ(document->CurrentDocuFormat(), 0x300);
    EXPECT_EQ(document->ColorList(), nullptr);
    // Other wishes are the base document's (a writable document grants them).
    EXPECT_EQ(document->WantChange(0x14548A7, 0, nullptr), 0);
    document->Release();
}

} // namespace
