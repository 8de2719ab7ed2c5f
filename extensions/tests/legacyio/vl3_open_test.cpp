// A hand-made version-3 file converted by the program's own application: a new document with
// the file's pages element made through the document, its one page, and no problems.
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using mivo_app_testing::MivoAppTest;

class VL3OpenTest : public MivoAppTest {};

TEST_F(VL3OpenTest, AOnePageFileBecomesADocumentWithThatPage) {
    TVL3FileWriter file;
    // A page 612 points wide and 792 high, as the header's reading gives the point.
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.Put16(kVL3HdrWindowTop, 60);
    file.Put16(kVL3HdrWindowLeft, 40);
    file.Put16(kVL3HdrWindowBottom, 460);
    file.Put16(kVL3HdrWindowRight, 540);
    const std::string path = temp.path + "/plan.vl3";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.Bytes().data()),
                  std::streamsize(file.Bytes().size()));
    }
    TFileSpec spec;
    spec.Set(path.c_str());
    TempRef<TMessage> request(new TMessage(kMsgTranslate, nullptr));
    TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    request->SetElement(kElemTranslateFile, &fileValue, true);
    for (uint32_t key : {kElemVL3FirstOption, kElemVL3PictureOption, kElemVL3HalfPointOption}) {
        TValue on(kTypeBoolean, uintptr_t(1));
        request->SetElement(key, &on, true);
    }
    TValue none;
    request->SetElement(kElemTranslateResult, &none, true);
    const bool importBefore = gImportInProg;
    {
        CVL3Translator translator;
        ASSERT_GE(translator.Translate(request.Get()), 0);
    }
    EXPECT_EQ(gImportInProg, importBefore);
    EXPECT_TRUE(app->alerts.empty()) << "no problems reported";
    TempRef<TValue> result(request->LookupElement(kElemTranslateResult));
    ASSERT_TRUE(result && TToken::IsToken(result.Get()));
    auto* document = dynamic_cast<CMivoDocument*>(static_cast<TToken*>(result.Get())->Object());
    ASSERT_NE(document, nullptr);
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    ASSERT_NE(list, nullptr);
    CPages* pages = nullptr;
    for (int32_t i = 1; i <= list->Count() && !pages; ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            pages = dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    ASSERT_NE(pages, nullptr) << "the pages element is a component of the document";
    ASSERT_EQ(pages->PageCount(), 1);
    document->CloseDocument();
}

} // namespace
