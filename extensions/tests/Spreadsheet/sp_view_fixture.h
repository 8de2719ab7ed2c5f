// A sheet with columns of varied widths and a view of it, for the tests of sheet views. The view
// notes the areas it is asked to repaint instead of repainting them.
#pragma once

#include "core/kernel/object.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <vector>

constexpr Fixed Pt(int32_t points) {
    return IntToFixed(points);
}

class TNotingSpView : public CSpView {
public:
    using CSpView::CSpView;
    void Invalidate(IFocus*, const TRect* rects, int32_t count) override {
        if (rects)
            for (int32_t i = 0; i < count; ++i)
                repainted.push_back(rects[i]);
        else
            ++wholeRepaints;
    }
    std::vector<TRect> repainted;
    int wholeRepaints = 0;
};

class SpViewTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        document = new CMivoDocument;
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        sheet = MakeSheet();
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        // Columns A..C are 50, 30 and 40 points wide, the others 64; rows are 16 high.
        Width(1, 50);
        Width(2, 30);
        Width(3, 40);
    }
    void TearDown() override {
        for (CObject* v : views)
            v->Release();
        sheet->Release();
        document->Release();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }
    virtual CSpContents* MakeSheet() { return new CSpContents(document, 0); }
    void Width(int16_t column, int32_t points) {
        TColRowForm form;
        sheet->GetColRowForm(column, false, &form, false);
        form.size = Pt(points);
        sheet->SetColRowForm(column, static_cast<int16_t>(column + 1), false, form);
    }
    // A view of 200 by 100 points.
    TNotingSpView* View(Fixed width = Pt(200), Fixed height = Pt(100), bool pane = false) {
        auto* v = new TNotingSpView(document, sheet, nullptr, nullptr, TRect(0, 0, width, height),
                                    0, pane);
        views.push_back(v);
        return v;
    }
    static T2DRange Range(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        T2DRange r;
        r.colStart = cs;
        r.rowStart = rs;
        r.colEnd = ce;
        r.rowEnd = re;
        return r;
    }

    CMivoDocument* document = nullptr;
    CSpContents* sheet = nullptr;
    std::vector<CObject*> views;
};
