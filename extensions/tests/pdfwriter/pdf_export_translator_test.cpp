// The PDF export translator: a translate message needs its source and its output file before
// anything is made, and the translator keeps the document-export properties to itself.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "extensions/pdfwriter/service/pdf_export_translator.h"
#include "extensions/pdfwriter/session/pdf_session.h"

namespace {

using namespace Pdfwriter;
using namespace pdfwriter_test;

class PDFExportTranslatorTest : public PdfwriterTest {};

TEST_F(PDFExportTranslatorTest, AMessageWithoutSourceOrOutputFailsBeforeAnyDialog) {
    TempRef<CPDFExport> translator(new CPDFExport);
    CStr* name = CStr::Create("Report");
    TValue source(name, kCStrClassTag);
    name->Release();
    TValue file;
    file.Set(kTypeBoolean, 1u); // any value: the check is for its presence
    const struct {
        bool source;
        bool output;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        TMessage message(kMsgTranslate, nullptr);
        if (c.source) message.SetElement(kElemSource, &source, true);
        if (c.output) message.SetElement(kElemOutputFile, &file, true);
        EXPECT_ERROR_STATUS(translator->HandleTranslate(&message), kStatusMissing);
    }
}

TEST_F(PDFExportTranslatorTest, TheDocumentPropertiesAreRefusedWithoutAParameter) {
    TempRef<CPDFExport> translator(new CPDFExport);
    for (const uint32_t tag : {0x6781Bu, 0x7D3EAu, 0x145A02Au}) {
        TValue out;
        EXPECT_EQ(translator->GetProperty(tag, &out, nullptr, false), kStatusRefused) << tag;
    }
}

} // namespace
