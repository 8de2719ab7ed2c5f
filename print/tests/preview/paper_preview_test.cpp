// The paper preview of the page-setup and print dialogs: its scale, its margins and what it
// draws, in order.
#include "core/kernel/resource_spec.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "print/preview/paper_preview.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the layout arithmetic and the drawing against worked numbers, then the control that shows
// a print job's paper. The drawing test takes its expected rectangles from LayoutPaperPreview and
// compares them with what a recording focus kept, so a wrong layout has to be caught by the scale
// and margin tests. The control tests register a small icon service before they build the control,
// because its constructor asks for the symbol and fails without one. The control then takes up the
// job's paper size when a notice arrives. Lengths are 16.16 fixed point, so kPreviewPt is one
// point.
constexpr Fixed kPreviewPt = 0x10000;

// Keeps the shapes drawn.
class TPreviewFocus : public TRecordingFocus {
public:
    TPreviewFocus() : TRecordingFocus(TRect(0, 0, 400 * kPreviewPt, 400 * kPreviewPt)) {}
    int32_t DrawShape(RShape shape) override {
        // The shape is kept before the base class records it, so shapes[i] and painted[i] speak of
        // the same draw call.
        shapes.push_back(shape);
        return TRecordingFocus::DrawShape(shape);
    }
    std::vector<RShape> shapes;
};

using PaperPreviewTest = KernelTest;

TEST_F(PaperPreviewTest, APageIsScaledToTheViewLessItsRoomAndCentred) {
    TPaperPreviewState state;
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    const TPoint view(200 * kPreviewPt, 250 * kPreviewPt);
    const TPaperPreviewLayout layout = LayoutPaperPreview(state, view);
    // The longer side, 842, is under 1000, so 1000 is the divisor; the view's width of 200 less 26
    // points of room gives 174 / 1000.
    EXPECT_DOUBLE_EQ(layout.scale, 0.174);
    const Fixed width = layout.paper.right - layout.paper.left;
    const Fixed height = layout.paper.bottom - layout.paper.top;
    // The tolerance of 1 is one raw fixed-point unit, 1/65536 of a point, which leaves room for
    // rounding the product and no more.
    EXPECT_NEAR(width, 595 * 0.174 * kPreviewPt, 1);
    EXPECT_NEAR(height, 842 * 0.174 * kPreviewPt, 1);
    EXPECT_EQ(layout.paper.left, (view.x - width) / 2);
    EXPECT_EQ(layout.paper.top, (view.y - height) / 2);
    // A paper larger than 1000 points takes its own larger side.
    state.paper = TPoint(1190 * kPreviewPt, 2000 * kPreviewPt);
    // Here the longer side, 2000, replaces 1000 as the divisor, so the scale drops to 0.087 and
    // the tall sheet still fits the same 174 points.
    EXPECT_DOUBLE_EQ(LayoutPaperPreview(state, view).scale, 174.0 / 2000.0);
    // Landscape turns the paper.
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    state.landscape = true;
    const TPaperPreviewLayout turned = LayoutPaperPreview(state, view);
    EXPECT_GT(turned.paper.right - turned.paper.left, turned.paper.bottom - turned.paper.top);
}

// Margins are offsets from the matching paper edge: left and top point inward when positive, right
// and bottom when negative. Clamping sets an offset with the outward sign to 0 and leaves the
// others alone, so in the second case, in raw units, only the left 5 survives.
TEST_F(PaperPreviewTest, MarginsOutsideThePaperAreDrawnAtItsEdge) {
    const struct {
        TRect margins;
        TRect clamped;
    } cases[] = {
        {TRect(-10 * kPreviewPt, 20 * kPreviewPt, -30 * kPreviewPt, -40 * kPreviewPt),
         TRect(0, 20 * kPreviewPt, -30 * kPreviewPt, -40 * kPreviewPt)},
        {TRect(5, -6, 7, 8), TRect(5, 0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampPreviewMargins(c.margins), c.clamped);
    TPaperPreviewState state;
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    state.margins = cases[0].margins;
    const TPaperPreviewLayout layout =
        LayoutPaperPreview(state, TPoint(200 * kPreviewPt, 250 * kPreviewPt));
    // The left margin of -10 became 0, so both left edges coincide, while the top margin of 20 and
    // the right one of -30 still move their edges inward.
    EXPECT_EQ(layout.printable.left, layout.paper.left);
    EXPECT_GT(layout.printable.top, layout.paper.top);
    EXPECT_LT(layout.printable.right, layout.paper.right);
}

TEST_F(PaperPreviewTest, ShadowPaperBrokenPrintableOutlineAndEdgeAreDrawnInOrder) {
    TPaperPreviewState state;
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    state.margins = TRect(36 * kPreviewPt, 36 * kPreviewPt, -36 * kPreviewPt, -36 * kPreviewPt);
    const TPoint view(200 * kPreviewPt, 250 * kPreviewPt);
    const TPaperPreviewLayout layout = LayoutPaperPreview(state, view);
    TSafeObjPtr held(new TPreviewFocus);
    auto* focus = static_cast<TPreviewFocus*>(held.Get());
    DrawPaperPreview(state, view, focus, nullptr);
    // An assertion and not an expectation, because the lines below index four entries of painted
    // and shapes.
    ASSERT_EQ(focus->painted.size(), 4u);
    TRect shadow = layout.paper;
    // The shadow is the paper's own rectangle moved 7 points right and down, not a larger one, so
    // its size must match the paper exactly.
    shadow.left += 7 * kPreviewPt, shadow.right += 7 * kPreviewPt;
    shadow.top += 7 * kPreviewPt, shadow.bottom += 7 * kPreviewPt;
    EXPECT_EQ(focus->painted[0], shadow);
    EXPECT_EQ(focus->painted[1], layout.paper);
    EXPECT_EQ(focus->painted[2], layout.printable);
    EXPECT_EQ(focus->painted[3], layout.paper);
    EXPECT_EQ(focus->shapes[1].GetFill(), kFillPaint);
    // The pattern is what breaks the outline. Row 0 has just its highest bit set and row 7 just
    // its lowest, the two ends of a diagonal across the 8 by 8 cell.
    const T8Pattern* pattern = focus->shapes[2].GetStyle().Pattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->rows[0], 0x80);
    EXPECT_EQ(pattern->rows[7], 0x01);
    EXPECT_EQ(focus->shapes[3].GetStyle().LineWidth(), kPreviewEdgeWidth);
    EXPECT_EQ(focus->shapes[3].GetFill(), kFillClosedFrame);
}

} // namespace

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/service_fixture.h"
#include "print/preview/paper_size_view.h"
#include "print/tests/job/print_job_fixture.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/layout/layouter.h"

namespace {

// A symbol that notes where and in which state it is drawn.
class TNotingSymbol final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconModel>> {
public:
    void GetSize(::TPoint* out) override { *out = ::TPoint(20 * kPreviewPt, 30 * kPreviewPt); }
    void GetMetrics(float[2], float[4], float[4]) override {}
    void DrawInRect(const ::TRect* rect, IFocus*, int32_t state) override {
        drawn.push_back(*rect);
        states.push_back(state);
    }
    void DrawAt(const ::TPoint*, IFocus*, int32_t) override {}
    void InvalidateAt(const ::TPoint*, IVLUnknown*) override {}
    std::vector<::TRect> drawn;
    std::vector<int32_t> states;
};

class TNotingIcons final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconService>> {
public:
    // Notes the id of each picture asked for, with 0 for a null spec, and answers null once symbol
    // is emptied. A test uses that to have a service without a picture.
    IVLUnknown* CreateIconModel(const TGUID&, const TResSpec* picture, const TResSpec*, int16_t,
                                const TGUID& iid) override {
        asked.push_back(picture ? picture->id : 0);
        return symbol ? symbol->AcquireInterface(iid) : nullptr;
    }
    void ForgetDomain(CDomain*) override {}
    TempRef<TNotingSymbol> symbol;
    std::vector<int16_t> asked;
};

// The icon service of the program while it lives.
struct TRegisteredIcons {
    TRegisteredIcons() {
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        icons.Attach(new TNotingIcons);
        // The symbol is in place before the service is registered, so whoever finds the service
        // can already get a picture from it.
        icons->symbol.Attach(new TNotingSymbol);
        registry->RegisterService(Sorvex::kIconServiceId, icons.Get());
    }
    // The destructor body runs before the members are destroyed, so registry and icons are both
    // still alive for this call.
    ~TRegisteredIcons() { registry->UnregisterService(Sorvex::kIconServiceId, icons.Get()); }
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TNotingIcons> icons;
};

using PaperSizeViewTest = PrintJobTest;

TEST_F(PaperSizeViewTest, WithoutTheIconServiceTheControlCannotBeMade) {
    TProgramRegistrySetAside without; // no registry, so no icon service
    const TRect frame(0, 0, 200 * kPreviewPt, 250 * kPreviewPt);
    EXPECT_EQ(
        ErrorOf([&] { TSafeObjPtr view(new CPaperSizeView(nullptr, nullptr, &frame, nullptr)); }),
        kStatusMissing);
    TRegisteredIcons icons;
    // The service is now found, but CreateIconModel returns null, so the constructor must fail on
    // the picture and not on the lookup. Being declared after without, icons also unregisters
    // before the registry is put back.
    icons.icons->symbol = TempRef<TNotingSymbol>();
    EXPECT_EQ(
        ErrorOf([&] { TSafeObjPtr view(new CPaperSizeView(nullptr, nullptr, &frame, nullptr)); }),
        kStatusMissing)
        << "nor without its picture";
}

TEST_F(PaperSizeViewTest, TheControlShowsTheJobsPaperAndFollowsItsNotices) {
    TRegisteredIcons icons;
    handler->Answer(kPropPaperFormat, kTypeEnumeration, kIdA4);
    MakeJob();
    job->Prepare(0);
    const TRect frame(0, 0, 200 * kPreviewPt, 250 * kPreviewPt);
    TSafeObjPtr held(new CPaperSizeView(nullptr, nullptr, &frame, job));
    auto* view = static_cast<CPaperSizeView*>(held.Get());
    EXPECT_EQ(icons.icons->asked, (std::vector<int16_t>{kPaperSymbolPicture}));
    // The job is already prepared for A4, yet the control starts with its built-in first size; the
    // paper changes with the notice below.
    EXPECT_EQ(view->State().paper, TPoint(kPreviewFirstWidth, kPreviewFirstHeight));
    // The notice is handed straight to the view, so the test does not depend on when the job sends
    // one.
    EXPECT_EQ(view->Notice(job, 0x3C018), 0);
    EXPECT_EQ(view->State().paper, TPoint(595 * kPreviewPt, 842 * kPreviewPt));
    EXPECT_FALSE(view->State().landscape);
    TSafeObjPtr focusHeld(new TPreviewFocus);
    auto* focus = static_cast<TPreviewFocus*>(focusHeld.Get());
    view->Draw(focus, 0);
    EXPECT_EQ(focus->painted.size(), 4u);
    ASSERT_EQ(icons.icons->symbol->drawn.size(), 1u);
    EXPECT_EQ(icons.icons->symbol->states[0], 0);
    // Its desired size keeps the paper's shape.
    const struct {
        Fixed offered;
        TPoint least, desired;
    } sizes[] = {
        {0, TPoint(84 * kPreviewPt, 103 * kPreviewPt),
         TPoint(84 * kPreviewPt, FixMul(84 * kPreviewPt, kPaperViewAspect))},
        {100 * kPreviewPt, TPoint(126 * kPreviewPt, 155 * kPreviewPt),
         TPoint(126 * kPreviewPt, 155 * kPreviewPt)},
        {300 * kPreviewPt, TPoint(126 * kPreviewPt, 155 * kPreviewPt),
         TPoint(300 * kPreviewPt, FixMul(300 * kPreviewPt, kPaperViewAspect))},
    };
    // An offer of 0 lowers the least size to 84 by 103. An offer of 100 is under the least width
    // of 126, so the whole least size is wanted; an offer of 300 keeps its width and gets its
    // height from the aspect.
    for (const auto& c : sizes) {
        TLayoutPB request;
        // The field carries the offer in and the wanted size out, so each case needs a fresh
        // request.
        request.desired = TPoint(c.offered, c.offered);
        view->DesiredSizeSelf(&request);
        EXPECT_EQ(request.min, c.least) << c.offered;
        EXPECT_EQ(request.desired, c.desired) << c.offered;
    }
    // The job going away drops it as the target.
    view->Notice(job, kNoticeDeleted);
    EXPECT_EQ(view->Target(), nullptr);
    // The job was not really deleted, as only the view was told so. It is taken off the job's
    // observers by hand before held lets go of it.
    job->RemoveObserver(view);
}

} // namespace
