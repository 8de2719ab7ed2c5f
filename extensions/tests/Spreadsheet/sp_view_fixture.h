// A sheet with columns of varied widths and a view of it, for the tests of sheet views. The view
// notes the areas it is asked to repaint instead of repainting them.
#pragma once

#include "core/kernel/object.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/values/matrix.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/windows/window.h"
#include "core/persistence/cluster_item.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A focus that records what is drawn on it (each shape's kind, bounds, text and ink) and keeps a
// rectangular clip; it answers the transformation interface with a scale, and the invalidation
// interface unless told not to.
class TSheetFocus : public CLegacyFocus, public Sorvex::IFocusCTM {
public:
    struct TDrawn {
        int16_t kind = 0;
        TRect bounds;
        std::u16string text;
        TPoint anchor;
        TRect clip;
        uint16_t alpha = 0;
        TDirectColor colour;
        TSMatrix mapping; // the shape's own transform
    };
    TSheetFocus() : CLegacyFocus(nullptr) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IDisplayFocus && !withUpdate) return nullptr;
        if (iid == Sorvex::kIID_IFocusCTM) {
            if (!withCTM) return nullptr;
            CObject::AddRef();
            return static_cast<Sorvex::IFocusCTM*>(this);
        }
        return CLegacyFocus::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void GetCTM(TSMatrix* out) override { *out = ctm; }
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override { return 2; }

    void ConcatMatrix(const TSMatrix&) override {}
    void Translate(int32_t, int32_t) override {}
    void SaveState() override { saved.push_back(clip); }
    void RestoreState() override {
        if (saved.empty()) return;
        clip = saved.back();
        saved.pop_back();
    }
    uint8_t ClipShape(int16_t, RShape shape, int16_t) override {
        TRect r;
        if (shape.GetRectangle(&r)) clip &= r;
        return 0;
    }
    bool HasVisibleClip() override { return !clip.Empty(); }
    bool IsRectVisible(const TRect& r) override { return !(clip & r).Empty(); }
    void GetClipBounds(TRect* out) override { *out = clip; }
    int32_t DrawShape(RShape shape) override {
        TDrawn d;
        d.kind = shape.Type();
        shape.LocalBounds(&d.bounds);
        if (const TTextRecord* t = shape.GetText()) {
            d.text.assign(reinterpret_cast<const char16_t*>(t->characters),
                          static_cast<size_t>(t->length / 2));
            d.anchor = t->anchor;
        }
        d.clip = clip;
        TMatrix mapping;
        if (shape.GetMapping(&mapping)) d.mapping = mapping;
        d.alpha = shape.GetInk().Alpha();
        shape.GetInk().GetColor(&d.colour);
        drawn.push_back(d);
        return 0;
    }
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    void InvalidateRect(const TRect& r) override { invalidated.push_back(r); }
    void Refresh() override {}
    bool IsPrinting() override { return printing; }

    std::vector<TDrawn> Texts() const {
        std::vector<TDrawn> out;
        for (const TDrawn& d : drawn)
            if (d.kind == kShapeText) out.push_back(d);
        return out;
    }

    bool withUpdate = true;
    bool withCTM = true;
    bool printing = false;
    TSMatrix ctm;
    TRect clip{0, 0, 0x7FFF0000, 0x7FFF0000};
    std::vector<TRect> saved;
    std::vector<TDrawn> drawn;
    std::vector<TRect> invalidated;
};

constexpr Fixed Pt(int32_t points) {
    return IntToFixed(points);
}

class TNotingSpView : public CSpView {
public:
    using CSpView::CSpView;
    ~TNotingSpView() override {
        if (focus) focus->Release();
    }
    // The view's focus: the recording focus, when one is set.
    IFocus* CalcFocus(IFocus*, uint16_t) override {
        if (focus) focus->AddRef();
        return focus;
    }
    TSheetFocus* focus = nullptr; // counted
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

// A window view that draws and invalidates on a recording focus (a window of the tests has no
// screen behind it).
class TFocusedOpenSpView : public COpenSpView {
public:
    using COpenSpView::COpenSpView;
    ~TFocusedOpenSpView() override { focus->Release(); }
    IFocus* CalcFocus(IFocus*, uint16_t) override {
        focus->AddRef();
        return focus;
    }
    TSheetFocus* focus = new TSheetFocus;
};

class SpViewTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        document = new CMivoDocument;
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        // The sheet heads a cluster of a store of the document, which also keeps the sheet's
        // styled texts.
        store = new CMemoryClusterStore;
        store->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store, &placeholder, kCSpContentsClassTag, 1);
        sheet = MakeSheet(placeholder);
        cluster.SetClusterHead(sheet, &placeholder);
        sheet->Release(); // the cluster holds its head
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        // Columns A..C are 50, 30 and 40 points wide, the others 64; rows are 16 high.
        Width(1, 50);
        Width(2, 30);
        Width(3, 40);
    }
    void TearDown() override {
        for (CObject* v : views)
            v->Release();
        sheet = nullptr;
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        store->Release();
        document->Release();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }
    virtual CSpContents* MakeSheet(CObject* owner) { return new CSpContents(owner, 0); }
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
        v->focus = new TSheetFocus;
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
    CMemoryClusterStore* store = nullptr;
    RClusterItem cluster;
    CSpContents* sheet = nullptr; // the cluster holds it
    std::vector<CObject*> views;
};

// A window with a context target holding one view, as the program opens a sheet's window.
struct TTargetWindow {
    void Open(CView* shown) {
        view = shown;
        frame = new CWindow(nullptr, 0);
        target = new CContextTarget;
        frame->SetContextTarget(target);
        frame->AddSubView(view, nullptr, 0);
    }
    void Close() {
        frame->RemoveSubView(view, 0);
        target->MakeEmpty();
        frame->SetContextTarget(nullptr);
        target->Release();
        frame->Release();
    }
    CView* view = nullptr;
    CWindow* frame = nullptr;
    CContextTarget* target = nullptr;
};
