// pdfinfo's output as the service reads it: the document's page count and protection, and one
// page's size and rotation, over a table of outputs that real tools print and odd ones.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/psbridge/pdfinfo/pdf_info.h"
#include "extensions/psbridge/psbridge_interfaces.h"

#include <gtest/gtest.h>

namespace {

using namespace Psbridge;

class PDFInfoOutput : public KernelTest {};

TEST_F(PDFInfoOutput, DocumentFactsFromTheirLines) {
    const struct {
        const char* output;
        int32_t pages;
        bool isProtected;
    } cases[] = {
        // As Poppler 22 prints it (seven blanks after "Encrypted:").
        {"Title:           x\nTagged:          no\nPages:           1\nEncrypted:       no\n"
         "Page size:       200 x 100 pts\n",
         1, false},
        {"Pages: 12\nEncrypted: no\n", 12, false},
        {"Encrypted: no\nPages: 12\n", 12, false},
        {"ENCRYPTED:      NO\r\nPAGES:          3\r\n", 3, false},
        {"Pages: 7\rEncrypted: no\r", 7, false},
        {"Pages:    5\nEncrypted:       yes (print:yes copy:no change:no addNotes:no)\n", 5, true},
        {"Pages: 2\n", 2, true},
        // A title that speaks of pages or encryption is no such line.
        {"Title:  Pages: 0\nSubject: Encrypted: no\nPages: 4\n", 4, true},
        // The last line needs no line end; the first count stays.
        {"Pages: 9\nPages: 3", 9, true},
        {"Pages:\t 1000000 \n", 1000000, true},
    };
    for (const auto& c : cases) {
        const TPDFDocumentFacts facts = ReadDocumentOutput(c.output);
        EXPECT_EQ(facts.pageCount, c.pages) << c.output;
        EXPECT_EQ(facts.isProtected, c.isProtected) << c.output;
    }
}

TEST_F(PDFInfoOutput, NoUsablePageCountIsRefused) {
    for (const char* output :
         {"", "Encrypted: no\n", "Pages: 0\n", "Pages: -3\n", "Pages: twelve\n", "Pages: 1.5\n",
          "Pages: 1000001\n", "Pages: 99999999999999999999\n", "Pages:\n"}) {
        SCOPED_TRACE(output);
        EXPECT_ERROR_STATUS(ReadDocumentOutput(output), Sorvex::kPsbridgeNoPageCount);
    }
}

TEST_F(PDFInfoOutput, PageSizesAndRotations) {
    const struct {
        const char* output;
        float width;
        float height;
        int32_t rotation;
    } cases[] = {
        // Poppler: the size and the rotation on lines of their own.
        {"Pages:           1\nPage    1 size:  200 x 100 pts\nPage    1 rot:   90\n", 200, 100,
         kRotation90},
        {"Page    1 size:  595.28 x 841.89 pts (A4)\nPage    1 rot:   0\n", 595.28f, 841.89f,
         kRotationNone},
        {"Page    3 size:  612 x 792 pts (letter)\nPage    3 rot:   270\n", 612, 792,
         kRotation270},
        {"Page    2 size: 10 x 20 pts\r\nPage    2 rot: 180\r\n", 10, 20, kRotation180},
        // Everything on one line.
        {"Page 1 size: 300 x 400 pts rotate: 270\n", 300, 400, kRotation270},
        {"Page 1 size: 300 x 400 pts rotate: 0\n", 300, 400, kRotationNone},
        // No rotation said: none.
        {"Page 1 size: 72 x 36 pts\n", 72, 36, kRotationNone},
        // The first size line counts.
        {"Page 1 size: 1 x 2 pts\nPage 2 size: 3 x 4 pts\n", 1, 2, kRotationNone},
    };
    for (const auto& c : cases) {
        const TPDFPageFacts facts = ReadPageOutput(c.output);
        EXPECT_FLOAT_EQ(facts.width, c.width) << c.output;
        EXPECT_FLOAT_EQ(facts.height, c.height) << c.output;
        EXPECT_EQ(facts.rotation, c.rotation) << c.output;
    }
}

TEST_F(PDFInfoOutput, NoUsablePageSizeIsRefused) {
    for (const char* output :
         {"", "Pages: 1\n", "Page 1 size: x 100 pts\n",
          "Page 1 size: 200 x pts\n", "Page 1 size: 1.2.3 x 4 pts\n", "Page 1 size: . x . pts\n",
          "Page 1 size:  999999999999999999999999999999999999 x 1 pts\n"}) {
        SCOPED_TRACE(output);
        EXPECT_ERROR_STATUS(ReadPageOutput(output), Sorvex::kPsbridgeNoPageSize);
    }
}

} // namespace
