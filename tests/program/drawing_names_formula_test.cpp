// Formulas that name a drawing's text: a name given to the text of a drawing's text object is
// one of the document's names, and a formula of the document's text that says that name reads
// the object's text through the drawing's calculation interface, which hands out the drawing's
// small text as the object the reference lives in.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/message.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/buffer.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_calc_interface.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/text_tool.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "components/kernel/tenants.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"
#include "tests/program/document_layout.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/editing/typing_text.h"
#include "word/small_text.h"
#include "word/word_calc_interface.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

// A stream of formula text at its start.
TempRef<TTempStream> TextStream(const std::u16string& text) {
    TempRef<TTempStream> in(new TTempStream);
    in->MarkText(kEncodingUnicode);
    in->Write(static_cast<int32_t>(text.size() * 2), text.data());
    in->SetPos(0);
    return in;
}

// A value's text as the formula's result shows it.
std::u16string TextOf(const TValue& value) {
    auto text = [](const TValue* v) -> std::u16string {
        if (auto* str = v ? dynamic_cast<CStr*>(v->ObjectPayload()) : nullptr)
            return str->ToUTF16();
        if (v && v->Type() == kTypeUnicodeText && v->payload)
            return std::u16string(reinterpret_cast<const char16_t*>(v->payload), v->size / 2);
        return {};
    };
    if (std::u16string direct = text(&value); !direct.empty()) return direct;
    TempRef<TValue> converted(TArithmetic::ConvertToText(&value, nullptr));
    return text(converted.Get());
}

class DrawingNamesFormula : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        document = static_cast<CMivoDocument*>(app->DocumentList().back());
        CPage* page = LayoutOf(document)->PageAt(1);
        ASSERT_NE(page, nullptr);
        drawing = dynamic_cast<CDrawContents*>(page->Contents());
        ASSERT_NE(drawing, nullptr);
        // The page's text frame shows the document's text: the formulas' receiver.
        TDrawObjHeader frame{};
        ASSERT_TRUE(drawing->ObjectHead(1, &frame));
        auto* chain =
            dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
        ASSERT_NE(chain, nullptr);
        text = dynamic_cast<CWordContents*>(chain->Contents());
        ASSERT_NE(text, nullptr);
        // The document calculates once it has its calculation part.
        ASSERT_NE(CCalcModule::ModuleDoc(static_cast<CObject*>(text), true), nullptr);
    }
    void TearDown() override {
        if (document) {
            document->AddRef();
            app->RemoveDocument(document);
            document->CloseDocument();
            document->Release();
        }
        MivoAppTest::TearDown();
    }

    // A text object of the drawing with the text, its text named `name` (none when empty).
    void AddNamedTextObject(const std::u16string& shown, const std::u16string& name) {
        CDrawTool* tool = CDrawModule::sDrawModule->LookupTool(kCTextDToolClassTag, true);
        ASSERT_NE(tool, nullptr);
        TDrawObjHeader h{};
        h.toolInfoIndex = drawing->ModuleDocument()->GetDrawToolInfoIndex(kCTextDToolClassTag);
        const int32_t index = drawing->InsertBefore(drawing->Count() + 1, &h, sizeof h);
        CStr typed(shown.c_str());
        TValue value;
        value.Set(&typed, kTypeCStr);
        ASSERT_GE(tool->Create(drawing, index, &value, nullptr), 0);
        CSmallText* small = drawing->GetSmallText(false);
        ASSERT_NE(small, nullptr);
        if (name.empty()) return;
        // The marker spans the object's text, the last part of the small text.
        const std::u16string all =
            TextChars(small->TextBlocks(), 0, small->TextBlocks()->TextLength());
        const size_t at = all.rfind(shown);
        ASSERT_NE(at, std::u16string::npos);
        TTextElemRecord record;
        record.head.range.start = small->TextBlocks()->NewTPAt(static_cast<int32_t>(at), 0);
        record.head.range.end =
            small->TextBlocks()->NewTPAt(static_cast<int32_t>(at + shown.size()), 0);
        record.head.flags = kMarkerIsName;
        CTextMarkersList* markers = small->TextMarkers(true);
        const uint32_t marker = markers->CreateTextElem(&record);
        markers->PrepareForPassiveStorage(&record);
        const CStr named(name.c_str());
        ASSERT_GT(small->NameTextMarker(marker, &named), 0);
    }

    // The result of the formula text calculated for the document's text, or the status.
    int32_t Calculate(const std::u16string& formula, std::u16string* result) {
        CFormulaService* service = CFormulaService::Service();
        if (!service) return -1;
        CStr source(formula.c_str());
        TVStackElement out;
        try {
            const int32_t status = service->CalcTextFormula(&source, TAddress(text, 0), &out, 0);
            if (status == 0) *result = TextOf(out.value);
            return status;
        } catch (CException* e) {
            // A formula that does not compile throws its parse error.
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : -1;
            e->Release();
            return code != 0 ? code : -1;
        }
    }

    CMivoDocument* document = nullptr;
    CDrawContents* drawing = nullptr;
    CWordContents* text = nullptr;
};

TEST_F(DrawingNamesFormula, TheDrawingAnswersItsOwnInterfaceWhichReadsNoNameWithoutText) {
    auto* calc = dynamic_cast<CCalcDrawingInterface*>(CCalculator::CalcInterface(drawing));
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(CCalculator::CalcInterface(drawing), calc) << "one interface";
    EXPECT_EQ(drawing->GetSmallText(false), nullptr);
    CStr name(u"Price");
    TempRef<TTempStream> stream = TextStream(u"Price");
    CObject* owner = drawing;
    EXPECT_EQ(calc->AnalyzeText(stream.Get(), nullptr, 0, 0, nullptr, &owner), nullptr);
    EXPECT_EQ(owner, drawing);
    EXPECT_EQ(calc->ResolveNameForInterface(&name, &owner), nullptr);
}

TEST_F(DrawingNamesFormula, ANameOfTheDrawingsTextIsReadBySmallTextAndPrintsBack) {
    AddNamedTextObject(u"42", u"Price");
    CSmallText* small = drawing->GetSmallText(false);
    auto* calc = CCalculator::CalcInterface(drawing);
    ASSERT_NE(calc, nullptr);
    TempRef<TTempStream> stream = TextStream(u"Price+1");
    CObject* owner = drawing;
    TReferenceDesc* desc = calc->AnalyzeText(stream.Get(), nullptr, 0, 0, nullptr, &owner);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(owner, small) << "the reference lives in the small text";
    EXPECT_EQ(stream->GetPos(), 5 * 2) << "the stream stands behind the name";
    EXPECT_EQ(desc->kind, kTextReferenceKind);
    // The small text makes the reference; it prints back as the name.
    CCalcInterface* texts = CCalculator::CalcInterface(small);
    ASSERT_NE(texts, nullptr);
    TObjAndRefDesc pair;
    pair.desc = desc;
    uint32_t part = 0;
    ASSERT_TRUE(texts->DescToDataPart(&pair, &part));
    CStr printed;
    EXPECT_EQ(texts->CreateText(nullptr, part, 0, &printed), 1);
    EXPECT_EQ(printed.ToUTF16(), u"Price");
    TObjAndRefDesc back;
    ASSERT_TRUE(texts->DataPartToDesc(part, &back));
    EXPECT_EQ(back.object, small);
    back.Release();
    texts->FreeReference(part);
    pair.Release();
    // An unknown name is not read, and leaves the stream where it was.
    TempRef<TTempStream> other = TextStream(u"Cost");
    EXPECT_EQ(calc->AnalyzeText(other.Get(), nullptr, 0, 0, nullptr, &owner), nullptr);
    EXPECT_EQ(other->GetPos(), 0);
}

TEST_F(DrawingNamesFormula, AFormulaOfTheTextThatNamesADrawingsObjectReadsItsText) {
    AddNamedTextObject(u"Twelve", u"");
    AddNamedTextObject(u"42", u"Price");
    AddNamedTextObject(u"Oak Street", u"Address");
    struct {
        const char16_t* formula;
        const char16_t* result;
    } cases[] = {
        {u"Price", u"42"},
        {u"Price*2", u"84"},
        {u"Address", u"Oak Street"},
    };
    for (const auto& c : cases) {
        std::u16string result;
        EXPECT_EQ(Calculate(c.formula, &result), 0) << std::string(c.formula, c.formula + 3);
        EXPECT_EQ(result, c.result);
    }
    std::u16string result;
    EXPECT_NE(Calculate(u"Twelve", &result), 0) << "an object without a name is no reference";
}

} // namespace
