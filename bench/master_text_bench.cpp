// Typing into a text object of a master page: a master drawing of 10 text objects followed by
// 10 and 100 page drawings, each holding its copies. Each round types one character into one
// of the master's texts and brings every page in line with its master, as the master-page
// updater's pass does after a keystroke. Beside it the peer: the same texts kept as plain
// std::u16string, one per master text and one per copy, each copy with the change count of the
// master text it shows; a round changes one master text and copies only the texts whose count
// moved, as the pass now does.
#include "bench/bench_document.h"
#include "bench/bench_kernel.h"
#include "components/component_list/component_list.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_contents_master.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object.h"
#include "draw/tests/text_objects.h"
#include "draw/tools/text_tool.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/reflow_thread.h"
#include "word/small_text.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBenchCluster = 0x6D042;
constexpr int kMasterTexts = 10;

std::u16string TextOf(int k) {
    std::u16string s = u"Chapter ";
    s += static_cast<char16_t>(u'0' + k);
    s += u" of the annual report";
    return s;
}

struct TBenchMasterTexts : TBenchDocumentFile {
    CDrawModule* module = nullptr;
    CDrawContents* master = nullptr;
    std::vector<CDrawContents*> pages;
    std::vector<uint32_t> parts; // the master's text parts

    explicit TBenchMasterTexts(int64_t n) : TBenchDocumentFile("master_texts.vld", kBenchCluster) {
        CDrawStyleList::RegisterClass();
        module = new CDrawModule;
        module->LookupTool(kCTextDToolClassTag, true);
        auto* part = new CDrawModuleDocument(document);
        document->AddModuleDocument(part);
        part->Release();
        master = NewDrawing();
        for (int k = 0; k < kMasterTexts; ++k) {
            const std::u16string words = TextOf(k);
            draw_testing::MakeTextObject(master, words.c_str());
            parts.push_back(draw_testing::TextObjectPart(master, master->Count()));
        }
        for (int64_t i = 0; i < n; ++i) {
            pages.push_back(NewDrawing());
            MasterUpdate(pages.back(), master, nullptr, nullptr);
        }
    }
    ~TBenchMasterTexts() {
        module->Release();
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
    }
    CDrawContents* NewDrawing() {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item = list->CreateComponent(document, kCDrawContentsClassTag,
                                                        kCompUnnamed, nullptr, nullptr, nullptr);
        return static_cast<CDrawContents*>(list->ComponentObjectAt(list->IndexOfItem(item)));
    }
    // One character typed at the end of the master's text k.
    void Type(int k, char16_t c) {
        CSmallText* words = master->GetSmallText(false);
        TTextElemRecord record;
        if (!words->Partitions()->GetTextElem(parts[static_cast<size_t>(k)], &record)) return;
        CTextBlockList* blocks = words->TextBlocks();
        const int32_t at = blocks->TPList()->CloneTP(record.head.range.end, 0, 0);
        const TTextRange caret{at, at, 0};
        words->ReplaceText(&caret, nullptr, &c, 1, 0);
        blocks->FreeTP(at);
    }
};

void BM_TypeIntoAMasterText(benchmark::State& state) {
    StartBenchKernel();
    TEnglishProgramResources english;
    TBenchMasterTexts d(state.range(0));
    int round = 0;
    for (auto _ : state) {
        d.Type(round % kMasterTexts, u'a' + static_cast<char16_t>(round % 26));
        ++round;
        for (CDrawContents* page : d.pages)
            MasterUpdate(page, d.master, d.master, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TypeIntoAMasterText)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TypeIntoAMasterTextPeer(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    struct TCopy {
        std::u16string text;
        int32_t copiedAt = 0;
    };
    std::vector<std::u16string> masters;
    std::vector<int32_t> revisions(kMasterTexts, 0);
    for (int k = 0; k < kMasterTexts; ++k)
        masters.push_back(TextOf(k));
    std::vector<std::vector<TCopy>> pages(n);
    for (std::vector<TCopy>& page : pages)
        for (int k = 0; k < kMasterTexts; ++k)
            page.push_back({masters[static_cast<size_t>(k)], 0});
    int round = 0;
    for (auto _ : state) {
        const auto k = static_cast<size_t>(round % kMasterTexts);
        masters[k] += static_cast<char16_t>(u'a' + round % 26);
        ++revisions[k];
        ++round;
        for (std::vector<TCopy>& page : pages)
            for (size_t t = 0; t < page.size(); ++t)
                if (page[t].copiedAt != revisions[t]) {
                    page[t].text = masters[t];
                    page[t].copiedAt = revisions[t];
                }
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TypeIntoAMasterTextPeer)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
