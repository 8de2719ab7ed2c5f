// What the tests of page numbers in the headers and footers of an imported Word document share:
// the field functions installed, each page's texts and their fields laid out and calculated,
// the body laid out until the pages stop growing. A mixin over the fixture of the import (Word 97
// or Word 6/95) that opens the document.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "components/kernel/tenants.h"
#include "core/lists/fixed_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/layout_function_group.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/text_reflow.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Word97Fixture {

// The first paragraph of the word text each object of the page's drawing shows but the body,
// from the top of the page down.
inline std::vector<std::u16string> PageTexts(CPage* page, CWordContents* body) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    std::vector<std::pair<int32_t, std::u16string>> found;
    for (int32_t i = 1; drawing && i <= drawing->Count(); ++i) {
        TDrawObjHeader h{};
        drawing->GetObjectData(i, &h, sizeof h, nullptr);
        CTenants* tenants = drawing->Tenants();
        if (h.tenant == 0 || !tenants || !tenants->ElementValid(h.tenant)) continue;
        auto* text = dynamic_cast<CWordContents*>(TenantObjectOf(tenants->AddressAt(h.tenant)));
        if (!text || text == body) continue;
        const std::u16string all = text->TextBlocks()->Text();
        // Up to its first paragraph end: a mark, or the text's own end.
        found.emplace_back(h.bounds.top, all.substr(0, all.find_first_of(u"\r\xE834\xE835")));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::u16string> out;
    for (const auto& [top, text] : found)
        out.push_back(text);
    return out;
}

// The texts each page shows, page by page.
inline std::vector<std::vector<std::u16string>> AllPageTexts(CPages* pages, CWordContents* body) {
    std::vector<std::vector<std::u16string>> out;
    for (int32_t n = 1; pages && n <= pages->PageCount(); ++n)
        out.push_back(PageTexts(pages->PageAt(n), body));
    return out;
}

// The texts of the objects of every page but the body, page by page.
inline std::vector<std::vector<CWordContents*>> PageTextObjects(CPages* pages,
                                                                CWordContents* body) {
    std::vector<std::vector<CWordContents*>> out;
    for (int32_t n = 1; n <= pages->PageCount(); ++n) {
        out.emplace_back();
        auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(n)->Contents());
        for (int32_t i = 1; drawing && i <= drawing->Count(); ++i) {
            TDrawObjHeader h{};
            drawing->GetObjectData(i, &h, sizeof h, nullptr);
            CTenants* tenants = drawing->Tenants();
            if (h.tenant == 0 || !tenants || !tenants->ElementValid(h.tenant)) continue;
            auto* text = dynamic_cast<CWordContents*>(TenantObjectOf(tenants->AddressAt(h.tenant)));
            if (text && text != body) out.back().push_back(text);
        }
    }
    return out;
}
template <class Base>
class TPageNumbersTest : public Base {
protected:
    // The functions the fields' formulas call, as the program installs them.
    void SetUp() override {
        Base::SetUp();
        CCalcFunctionGroup::Install();
        CLayoutFunctionGroup::Install();
    }
    void TearDown() override {
        CLayoutFunctionGroup::Uninstall();
        CCalcFunctionGroup::Uninstall();
        CInterpreter::CloseStacks();
        Base::TearDown();
    }
    // The text laid out in its container, and each of its fields calculated: the result
    // becomes the field's text.
    static void CalculateFields(CWordContents* text) {
        for (int32_t i = 1; i <= text->ReflowCount(); ++i)
            text->ReflowAt(i)->ReflowNow(false);
        auto* service =
            dynamic_cast<CFormulaService*>(CMivoService::LookupService(kServiceCalculator));
        ASSERT_NE(service, nullptr);
        TTextElemIter it(text->Formulas(false));
        TTextElemRecord record;
        std::vector<uint32_t> codes;
        while (it.NextValid(&record))
            codes.push_back(it.CurrentCode());
        for (uint32_t code : codes) {
            int32_t index = 0;
            CFormulaList* list = service->LookupFormulaForReceiver(TAddress(text, code), &index);
            ASSERT_TRUE(list && index > 0);
            list->CalculateAndStore(index, 0);
        }
    }
    // The layout function's answer for a formula of the text: its whole number, or the error
    // status it threw (negative).
    static int32_t Call(uint32_t function, CWordContents* text) {
        auto* group = new CLayoutFunctionGroup;
        TVStackElement result;
        TVStackElement none;
        const int32_t status =
            ErrorStatusOf([&] { group->StdFunctionCall(function, &result, &none, 0, text, 0); });
        group->Release();
        if (status != 0) return status;
        return static_cast<int32_t>(static_cast<uint32_t>(result.value.payload) >> 16);
    }
    static CPages* LayoutOf(CMivoDocument* document) {
        for (int nth = 1; auto* pages = Base::template Head<CPages>(document, nth); ++nth)
            if (!dynamic_cast<CMasterPages*>(pages)) return pages;
        return nullptr;
    }
    // The body laid out, and the requests for pages delivered, until the chain stops growing.
    void Settle(CPages* pages, CWordContents* body) {
        CFixedItemList* subs = pages->SubChains();
        auto* chain = subs && subs->Count() >= 1
                          ? dynamic_cast<CPipeline*>(TAddress(subs->At(1), 0).Object())
                          : nullptr;
        ASSERT_NE(chain, nullptr);
        int32_t before = -1;
        for (int round = 0; round < 40 && before != chain->UsedElements(); ++round) {
            before = chain->UsedElements();
            for (int16_t e = 1; e <= chain->ElementCount(); ++e)
                if (chain->ElementValid(e))
                    if (CTextReflow* reflow = body->ReflowOfElement(1, e)) reflow->ReflowNow(false);
            this->app->SendNotis(nullptr);
        }
    }
};

} // namespace Word97Fixture
