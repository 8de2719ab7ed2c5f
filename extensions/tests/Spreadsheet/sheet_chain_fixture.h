// A sheet in a document together with a text-flow chain it can be installed in: the chain's
// elements have the extents a test gives and are linked below (`next`) or to the right
// (`hori`); rows are 20 points high and columns 50 points wide.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "layout/chains/pipeline.h"

#include <gtest/gtest.h>

#include <vector>

class SheetChainTest : public SheetDispatchTest {
protected:
    static constexpr uint32_t kChainClusterType = 0x636F6D70; // 'comp'

    void SetUp() override {
        SheetDispatchTest::SetUp();
        for (const bool rows : {true, false}) {
            TColRowForm form;
            sheet->GetColRowForm(1, rows, &form, false);
            form.size = IntToFixed(rows ? 20 : 50);
            form.flags = static_cast<uint16_t>(form.flags & ~kColRowAutomatic);
            sheet->SetColRowForm(1, kSpEndLine, rows, form);
        }
    }
    void TearDown() override {
        sheet->SetSelections(nullptr);
        for (CSpSelection* s : selections)
            s->Release();
        for (CView* v : shown)
            v->Release();
        for (RClusterItem& c : chainClusters)
            c.DisposeClusterObjects();
        chainClusters.clear();
        SheetDispatchTest::TearDown();
    }

    struct TLink {
        int16_t next = 0;
        int16_t hori = 0;
    };
    // A chain heading a cluster of its own in the sheet's store, element i with extents[i]
    // (width and height in points) and links[i].
    CPipeline* MakeChain(const std::vector<TPoint>& extents, const std::vector<TLink>& links) {
        CObject* placeholder = nullptr;
        chainClusters.emplace_back(store, &placeholder, kChainClusterType, 1);
        auto* chain = new CPipeline(placeholder, 0);
        chainClusters.back().SetClusterHead(chain, &placeholder);
        chain->Release();
        for (const TPoint& e : extents) {
            TPipeElement element;
            element.extent = TPoint(IntToFixed(e.x), IntToFixed(e.y));
            chain->InsertElement(TAddress(), element);
        }
        for (size_t i = 0; i < links.size(); ++i) {
            const auto at = static_cast<int16_t>(i + 1);
            TPipeElement e;
            chain->GetAt(at, nullptr, &e, true);
            e.next = links[i].next;
            e.hori = links[i].hori;
            chain->PutAt(at, e);
            for (const int16_t to : {links[i].next, links[i].hori}) {
                if (to <= 0) continue;
                TPipeElement after;
                chain->GetAt(to, nullptr, &after, true);
                after.prev = at;
                chain->PutAt(to, after);
            }
        }
        chain->SetHead(1);
        return chain;
    }
    int16_t Install(CPipeline* chain) {
        TToken token(chain, nullptr);
        return static_cast<int16_t>(sheet->InstallInContainer(&token));
    }
    // The cells the sheet recorded for the element.
    static T2DRange Cells(CPipeline* chain, int16_t element) {
        TSpPipePart part;
        chain->GetContentsDataAt(element, &part.cells);
        return part.cells;
    }
    static uint16_t Flags(CPipeline* chain, int16_t element) {
        TPipeElement e;
        chain->GetAt(element, nullptr, &e, true);
        return e.flags;
    }
    // A view of the chain element, a sub-view of a common frame.
    CSpView* ElementView(int16_t slot, int16_t element, Fixed width, Fixed height) {
        if (!frame) {
            frame = new CSpView(document, sheet, nullptr, nullptr,
                                TRect(0, 0, IntToFixed(2000), IntToFixed(2000)), 0, false);
            shown.push_back(frame);
        }
        const int16_t key[2] = {slot, element};
        auto* view = new CSpView(document, sheet, key, frame, TRect(0, 0, width, height), 0, false);
        shown.push_back(view);
        return view;
    }
    // A selection of the sheet shown in the view, the first of the sheet's selections.
    CSpSelection* NewSelection(int16_t slot, CView* view) {
        auto* s = new CSpSelection(sheet, slot, view, 0);
        selections.push_back(s);
        sheet->SetSelections(s);
        return s;
    }

    std::vector<RClusterItem> chainClusters;
    std::vector<CView*> shown;
    std::vector<CSpSelection*> selections;
    CSpView* frame = nullptr;
};
