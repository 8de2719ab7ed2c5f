// The PDF import's own part: the name of the EPS file a page is placed from (which names the
// picture and a new document), and the requests it refuses before anything is converted.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/pdfplace/pdf_import_translator.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

namespace {

TEST(PDFImportName, ThePlainNameWithThePageChosen) {
    const struct {
        const char* documentName;
        int32_t page;
        const char* file;
    } cases[] = {
        {"Report", 0, "Report"},        {"Report", 3, "Report,3"},
        {"a/b", 0, "ab"},               {"..hidden", 2, "hidden,2"},
        {"", 0, "eps(wp)"},             {"", 4, "eps(wp),4"},
        {"line\nbreak", 0, "linebreak"}, {"-x", 1, "-x,1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPDFImportTranslator::EPSFileName(c.documentName, c.page), c.file)
            << c.documentName;
    EXPECT_EQ(CPDFImportTranslator::EPSFileName(std::string(500, 'n'), 0).size(), 200u);
}

class PDFImportRequest : public KernelTest {};

TEST_F(PDFImportRequest, AMissingFileIsRefusedUnderTheImportsTask) {
    TempRef<CPDFImportTranslator> translator(new CPDFImportTranslator);
    TMessage request(kMsgTranslate, nullptr);
    TValue flags(kTypeUInt16, uintptr_t(0x4200));
    request.SetElement(kElemTranslateFlags, &flags, true);
    TFileSpec gone;
    gone.SetNativePath("/nonexistent/folder/file.pdf");
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(gone)));
    request.SetElement(kElemTranslateFile, &file, true);
    uint32_t task = 0;
    int32_t code = 0;
    try {
        translator->HandleTranslate(&request);
    } catch (CException* e) {
        task = e->TaskTag();
        if (e->IsA(kCErrorExceptionClassTag)) code = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(uint32_t(code), uint32_t(kStatusPDFNoSource));
    EXPECT_EQ(task, kPDFImportTask);
    // Without a source file there is nothing to place.
    TMessage noSource(kMsgTranslate, nullptr);
    TValue none(kTypeUInt16, uintptr_t(0x0200));
    noSource.SetElement(kElemTranslateFlags, &none, true);
    EXPECT_EQ(translator->HandleTranslate(&noSource), 0);
}

} // namespace
