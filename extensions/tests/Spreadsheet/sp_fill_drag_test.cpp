// The fill handle dragged with the mouse: the first range grows along the axis nearer to the
// mouse, the value of the last new cell shows beside it on the view for a source of one column
// or row, and the cells reached are filled with the automatic series on release, as the
// recorder hears.
#include "core/tests/program_registry.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_fill_down_feedback.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_recorder_fixture.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "ui/views/view_overlay_interfaces.h"

#include <optional>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMsgFillSeries = 0x016450E4;
constexpr int32_t kNoOverlayService = static_cast<int32_t>(0x80041018);

// What the overlays saw: how many were made and are still shown, and the painter's text at each
// refresh.
struct TOverlaySeen {
    int made = 0;
    int shown = 0;
    std::vector<std::u16string> texts;
};

class XSeenOverlay final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlay>> {
public:
    XSeenOverlay(TOverlaySeen* seen, IVLUnknown* painter)
        : seen(seen), painter(static_cast<XSpFillDownFeedback*>(
                          static_cast<Sorvex::IViewOverlayEvents*>(painter))) {
        ++seen->shown;
    }
    ~XSeenOverlay() override {
        if (painter) --seen->shown;
    }
    void Refresh() override {
        if (painter) seen->texts.push_back(painter->Text());
    }
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override {
        if (painter) --seen->shown;
        painter = nullptr;
    }

private:
    TOverlaySeen* seen;
    XSpFillDownFeedback* painter; // not held: the drag holds it while the overlay shows
};

class XSeenOverlays final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlayService>> {
public:
    explicit XSeenOverlays(TOverlaySeen* seen) : seen(seen) {}
    IVLUnknown* CreateOverlay(IFocus*, IVLUnknown* painter, int32_t, bool,
                              const TGUID& iid) override {
        ++seen->made;
        auto* overlay = new XSeenOverlay(seen, painter);
        IVLUnknown* answer = overlay->AcquireInterface(iid);
        overlay->Release();
        return answer;
    }
    IVLUnknown* CreateViewOverlay(CView*, const TRect*, IVLUnknown*, int32_t, bool,
                                  const TGUID&) override {
        return nullptr;
    }

private:
    TOverlaySeen* seen;
};

class SpFillDragTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        ownRegistry.emplace();
        overlays = new XSeenOverlays(&seen);
        TOwnServiceRegistry::Register(Sorvex::kViewOverlayServiceId, overlays);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
    }
    void TearDown() override {
        selection->Release();
        TOwnServiceRegistry::Unregister(Sorvex::kViewOverlayServiceId, overlays);
        ownRegistry.reset();
        overlays->Release();
        SpViewTest::TearDown();
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    void Number(const T3DCoords& cell, double d) {
        TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    double At(int16_t col, int16_t row) {
        TValue v;
        sheet->GetCell({col, row, 1}, &v);
        return v.Type() == kTypeDouble ? v.GetDouble() : -1;
    }
    // The handle of the selection's first range dragged over the cells, then let go.
    void Drag(const T3DRange& source, const std::vector<T3DCoords>& path) {
        selection->ClearRanges(0);
        selection->AddRange(source);
        selection->BeginFillDrag(nullptr);
        for (const T3DCoords& cell : path) {
            const TPoint mouse(cell.col * kFixedOne, cell.row * kFixedOne);
            selection->FillDragTo(nullptr, cell, &mouse);
        }
        selection->EndFillDrag();
    }
    T3DRange Current() {
        T3DRange r;
        selection->GetRange(selection->CurrentRangeIndex(), &r);
        return r;
    }

    TOverlaySeen seen;
    XSeenOverlays* overlays = nullptr;
    std::optional<TOwnServiceRegistry> ownRegistry;
    CSpSelection* selection = nullptr;
};

TEST_F(SpFillDragTest, TheCellsReachedAreFilledAlongTheNearerAxis) {
    struct Case {
        const char* name;
        T3DRange source;
        std::vector<T3DCoords> path;
        T3DRange selected;
        std::vector<std::pair<T3DCoords, double>> want;
    } const cases[] = {
        {"one cell two cells down repeats it",
         R(1, 1, 2, 2),
         {{1, 3, 1}},
         R(1, 1, 2, 4),
         {{{1, 2, 1}, 1}, {{1, 3, 1}, 1}, {{1, 4, 1}, -1}}},
        {"two cells continue their series",
         R(1, 1, 2, 3),
         {{1, 4, 1}, {1, 5, 1}},
         R(1, 1, 2, 6),
         {{{1, 3, 1}, 3}, {{1, 4, 1}, 4}, {{1, 5, 1}, 5}}},
        {"diagonally only down, the axis nearer to the mouse",
         R(1, 1, 2, 3),
         {{3, 6, 1}},
         R(1, 1, 2, 7),
         {{{1, 6, 1}, 6}, {{2, 6, 1}, -1}, {{3, 6, 1}, -1}}},
        {"back inside the source fills nothing",
         R(1, 1, 2, 3),
         {{1, 5, 1}, {1, 2, 1}},
         R(1, 1, 2, 3),
         {{{1, 3, 1}, -1}, {{1, 4, 1}, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet->ClearRangeContents(R(1, 1, 20, 20), false);
        Number({1, 1, 1}, 1);
        Number({1, 2, 1}, 2);
        Drag(c.source, c.path);
        EXPECT_EQ(Current(), c.selected);
        for (const auto& [cell, value] : c.want)
            EXPECT_EQ(At(cell.col, cell.row), value) << cell.col << "," << cell.row;
        EXPECT_FALSE(selection->FillDragRuns());
    }
}

TEST_F(SpFillDragTest, TheLastNewValueShowsBesideALineButNotABlock) {
    Number({1, 1, 1}, 1);
    Number({1, 2, 1}, 2);
    Drag(R(1, 1, 2, 3), {{1, 4, 1}, {1, 6, 1}});
    EXPECT_EQ(seen.made, 1);
    EXPECT_EQ(seen.texts, (std::vector<std::u16string>{u"4", u"6"}));
    // Taken away when the drag ends.
    EXPECT_EQ(seen.shown, 0);
    EXPECT_EQ(selection->FillFeedback(), nullptr);

    // A block of two by two shows nothing, and still fills.
    Number({2, 1, 1}, 10);
    Number({2, 2, 1}, 20);
    Drag(R(1, 1, 3, 3), {{2, 4, 1}});
    EXPECT_EQ(seen.made, 1);
    EXPECT_EQ(At(2, 4), 40);
}

TEST_F(SpFillDragTest, TheRecorderHearsTheFillAsTheSheetsMessage) {
    Number({1, 1, 1}, 1);
    TScopedSpRecorder recorder;
    Drag(R(1, 1, 2, 2), {{3, 1, 1}});
    EXPECT_EQ(At(3, 1), 1);
    ASSERT_EQ(recorder.Tags(), std::vector<uint32_t>{kMsgFillSeries});
    EXPECT_EQ(recorder.commands[0].object, sheet);
    // A drag that fills nothing is no command.
    Drag(R(1, 1, 2, 2), {{1, 1, 1}});
    EXPECT_EQ(recorder.commands.size(), 1u);
}

TEST_F(SpFillDragTest, WithoutTheOverlayServiceALineIsNotDragged) {
    TOwnServiceRegistry::Unregister(Sorvex::kViewOverlayServiceId, overlays);
    Number({1, 1, 1}, 1);
    selection->AddRange(R(1, 1, 2, 2));
    int32_t status = 0;
    try {
        selection->BeginFillDrag(nullptr);
    } catch (CException* e) {
        status =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_EQ(status, kNoOverlayService);
    EXPECT_FALSE(selection->FillDragRuns());
    selection->EndFillDrag();
    EXPECT_EQ(At(1, 2), -1);
    TOwnServiceRegistry::Register(Sorvex::kViewOverlayServiceId, overlays);
}

// Points on and off the frames of selected ranges (not on a side mark), where a merged cell that
// starts in a range and reaches out of it frames the range, and only what the view shows can be
// hit.
TEST_F(SpFillDragTest, TheFrameOfARangeIsHitNearItsEdges) {
    Width(1, 40);
    Width(2, 40);
    TNotingSpView* view = View();
    TRefRange merged;
    merged.InitFrom(R(2, 2, 4, 4)); // B2:C3
    sheet->CreateUnionList()->AddReference(merged);
    const auto rect = [&](const T3DRange& r) {
        TRect out;
        view->RangeToRect(r, &out);
        return out;
    };
    // A quarter along an edge, away from the side marks at the edges' middles.
    const auto mid = [](Fixed a, Fixed b) { return a + (b - a) / 4; };
    const TRect e5 = rect(R(5, 5, 6, 6));
    const TRect b2c3 = rect(R(2, 2, 4, 4));
    const TRect b2 = rect(R(2, 2, 3, 3));
    const TRect wide = rect(R(1, 1, 40, 40));
    struct {
        const char* what;
        T3DRange selected;
        TPoint at;
        int32_t hit;
    } const cases[] = {
        {"left edge", R(5, 5, 6, 6), TPoint(e5.left, mid(e5.top, e5.bottom)), 1},
        {"middle", R(5, 5, 6, 6), TPoint(mid(e5.left, e5.right), mid(e5.top, e5.bottom)), 0},
        {"far off", R(5, 5, 6, 6), TPoint(e5.right + 20 * kFixedOne, mid(e5.top, e5.bottom)), 0},
        {"beyond the view", R(1, 1, 40, 40), TPoint(wide.right, 8 * kFixedOne), 0},
        {"merged cell's edge", R(2, 2, 3, 3), TPoint(b2c3.right, mid(b2c3.top, b2c3.bottom)), 1},
        {"inside the merged cell", R(2, 2, 3, 3), TPoint(b2.right, mid(b2.top, b2.bottom)), 0},
        {"merged cell below a block", R(1, 1, 3, 3), TPoint(mid(b2.right, b2c3.right), b2c3.bottom),
         1},
    };
    for (const auto& c : cases) {
        selection->ClearRanges(1);
        selection->AddRange(c.selected);
        bool onHandle = true;
        EXPECT_EQ(selection->HitRangeBorder(view, c.at, &onHandle, nullptr), c.hit) << c.what;
        EXPECT_FALSE(onHandle) << c.what;
    }
}

} // namespace
