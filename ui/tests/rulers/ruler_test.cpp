// Rulers: the tick lengths of each number of sub-steps, labels and sub-ticks at every zoom, the
// zero mark and the numbers before and after zero, what the controller tells a ruler, mouse
// clicks and traces, the corner view's refusals, and the snapping of mouse locations to the
// ruler grid and the micro grid.
#include "ui/rulers/ruler.h"

#include "runtime/tests/dispatch_fixture.h"

#include "components/styles/ruler_desc.h"
#include "components/styles/unit_list.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "graphics/values/ink.h"
#include "graphics/values/point_to_pixel.h"
#include "host/graphics/image_codec.h"
#include "testing/test_paths.h"
#include "ui/rulers/location_adjuster.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/rulers/ruler_setting.h"
#include "ui/tests/recording_focus.h"
#include "ui/scrolling/view_zoom.h"
#include "ui/views/windows/window.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace {

constexpr Fixed F(double points) {
    return static_cast<Fixed>(points * 65536.0);
}

// A controller whose answers the test sets; it records the drags it is asked to track.
class XTestController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLRulerController, IVLViewZoom>> {
    using Base = Sorvex::XBase<Sorvex::TInterfaceList<IVLRulerController, IVLViewZoom>>;

public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLViewZoom && !hasViewZoom) return nullptr;
        return Base::AcquireInterface(iid);
    }
    int32_t GetZoom() override { return static_cast<int32_t>(viewZoom * 65536.0); }
    bool SetZoom(int32_t zoom) override {
        const double z = zoom / 65536.0;
        const bool changed = z != viewZoom;
        viewZoom = z;
        return changed;
    }
    uint32_t AddRuler(CRuler* ruler) override {
        rulers.push_back(ruler);
        return ruler->Validate();
    }
    void RemoveRuler(CRuler* ruler) override {
        rulers.erase(std::remove(rulers.begin(), rulers.end(), ruler), rulers.end());
    }
    void SetRulerSetting(CRulerSetting* s) override { setting = s; }
    int GetRulers(CRuler** out, int max, int orientation) override {
        int n = 0;
        for (CRuler* r : rulers)
            if (n < max && (orientation == kRulerBoth || r->Vertical() == (orientation == 1)))
                out[n++] = r;
        return n;
    }
    CRulerSetting* RulerSetting() override { return setting; }
    int16_t RulerDescIndex(int) override { return desc; }
    int32_t ZeroPoint(int) override { return zero; }
    bool IsRulerVisible(int) override { return visible; }
    bool IsGridVisible(int) override { return grid; }
    bool IsSnapToGrid(int orientation) override { return orientation ? snapV : snapH; }
    void TrackZeros(CView*, const TPoint&, bool h, bool v) override { zeroDrags.push_back({h, v}); }
    bool TrackGuide(TValue*, CView*, const TPoint&, int32_t, int32_t, int32_t) override {
        ++guideDrags;
        return false;
    }
    void RulerChanged(CRuler*, uint32_t flags) override { changes.push_back(flags); }

    std::vector<CRuler*> rulers;
    CRulerSetting* setting = nullptr;
    int16_t desc = 1;
    int32_t zero = 0;
    bool visible = true;
    bool grid = false;
    bool snapH = true;
    bool snapV = true;
    std::vector<std::pair<bool, bool>> zeroDrags;
    int guideDrags = 0;
    std::vector<uint32_t> changes;
    bool hasViewZoom = false;
    double viewZoom = 1.0;
};

// The window of the rulers' pane: it keeps the properties set on it, with the undo group each
// setting ran in.
class CTestWindow : public CView {
public:
    struct TSet {
        uint32_t property;
        int32_t value;
        int16_t undoGroup;
    };
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropZeroPointH && tag != kPropZeroPointV)
            return CView::SetProperty(tag, value, parameter);
        CUIThread* thread = CUIThread::Current();
        sets.push_back(
            {tag, value ? value->GetFixed() : -1, thread ? thread->UndoGroupId() : int16_t(-1)});
        return 0;
    }
    std::vector<TSet> sets;
};

// The pane the rulers lie in: it tells them their document, and their window when it has one.
class CTestPane : public CContainer {
public:
    explicit CTestPane(CDocument* document_) : document(document_) {}
    CView* GetWindow() override { return window ? window : CContainer::GetWindow(); }
    CView* window = nullptr;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropDocument && out) {
            out->AddToList(document, kTypeObjectPtr, false);
            return 0;
        }
        return CContainer::GetProperty(tag, out, parameter, flag);
    }
    CDocument* document;
};

class RulerTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        descs = NewHead<CRulerDescList>(
            kClusterType, [](CObject* placeholder) { return new CRulerDescList(placeholder); });
        document->SetRulerDescListItem(cluster);
        CObject* placeholder = nullptr;
        unitCluster = RClusterItem(container, &placeholder, kClusterType, 1);
        units = new CUnitList(placeholder);
        unitCluster.SetClusterHead(units, &placeholder);
        units->Release();
        document->SetUnitListItem(unitCluster);
        units->InitList(kResDefaultUnits);
        pane.Attach(new CTestPane(document));
        controller = new XTestController;
    }
    void TearDown() override {
        rulers.clear();
        pane.Clear();
        controller->Release();
        descs->ForgetDocument(document);
        units->ForgetDocument(document);
        document->SetRulerDescListItem(RClusterItem());
        document->SetUnitListItem(RClusterItem());
        unitCluster = RClusterItem();
        StyleClusterTest::TearDown();
    }
    // A ruler in the pane showing a new description, validated; the label metrics make a band
    // 12 points broad (ceil((2 * 3 + 3) * 4 / 3)).
    CRuler* Ruler(int16_t per, int16_t sub, int16_t unit = 0, int orientation = 0,
                  int32_t grid = 0x10000, int16_t lines = 1) {
        controller->desc =
            static_cast<int16_t>(descs->AddDescription(CStr(u"R"), unit, per, sub, grid, lines));
        TempRef<CRuler> ruler(new CRuler(nullptr, Unknown(), orientation));
        ruler->SetLabelMetrics(3.0f, 3.0f);
        pane->AddSubView(ruler.Get(), nullptr, 0);
        ruler->SetSizeDirect(orientation ? TPoint(F(12), F(2000)) : TPoint(F(2000), F(12)));
        ruler->Validate();
        rulers.push_back(ruler);
        return ruler.Get();
    }
    // The controller as the rulers and the corner view are handed it.
    IVLUnknown* Unknown() const { return static_cast<IVLRulerController*>(controller); }
    // The across length of each sub-tick of the first interval (from the tick to the far edge).
    static std::vector<double> SubTickLengths(CRuler* ruler) {
        std::vector<double> lengths;
        for (int k = 1; k < ruler->SubDivs(); ++k)
            lengths.push_back(ruler->Breadth() - ruler->SubTickFrom(k) / 65536.0);
        return lengths;
    }

    TEnglishProgramResources resources;
    CRulerDescList* descs = nullptr;
    CUnitList* units = nullptr;
    RClusterItem unitCluster;
    TempRef<CTestPane> pane;
    XTestController* controller = nullptr;
    std::vector<TempRef<CRuler>> rulers;
};

TEST_F(RulerTest, EachNumberOfSubStepsGetsItsTickLengths) {
    const struct {
        int16_t sub;
        int16_t half;
        int16_t depth;
        std::vector<double> lengths;
    } cases[] = {
        // Ten: a half-breadth tick at 5, quarter ticks else.
        {10, 5, 0, {3, 3, 3, 3, 6, 3, 3, 3, 3}},
        // Eight (2^3): 6, 9, 6, 12, 6, 9, 6 with the base length 6 and steps of 3.
        {8, 4, 3, {6, 9, 6, 12, 6, 9, 6}},
        // Three and five: neither half ticks nor power-of-two lengths.
        {3, 0, 0, {3, 3}},
        {5, 0, 0, {3, 3, 3, 3}},
        // One: major ticks and labels only.
        {1, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        CRuler* ruler = Ruler(100, c.sub);
        ASSERT_EQ(ruler->Breadth(), 12.0f);
        EXPECT_EQ(ruler->HalfIndex(), c.half);
        EXPECT_EQ(ruler->Pow2Depth(), c.depth);
        EXPECT_EQ(SubTickLengths(ruler), c.lengths);
    }
    // Thirty-two: the base length 12 - 3 * 4 = 0 is raised to 3, the middle tick is 15 long.
    CRuler* fine = Ruler(100, 32);
    fine->SetLabelMetrics(4.0f, 4.5f); // a band 18 broad
    ASSERT_EQ(fine->Breadth(), 18.0f);
    EXPECT_EQ(fine->Pow2BaseLength(), 3.0f);
    const std::vector<double> lengths = SubTickLengths(fine);
    ASSERT_EQ(lengths.size(), 31u);
    EXPECT_EQ(lengths[15], 15.0); // k = 16
    EXPECT_EQ(lengths[0], 3.0);   // k = 1
}

TEST_F(RulerTest, ZoomedOutLabelsSkipIntervalsAndCrowdedSubTicksAreLeftOut) {
    // 30 points per interval: at zoom 1 every interval (30 pixels, at least 24) has its label.
    CRuler* ruler = Ruler(30, 10);
    TRulerMarks marks = ruler->ComputeMarks(0, F(300), 0);
    EXPECT_EQ(marks.labelStep, 1);
    ASSERT_GE(marks.labels.size(), 2u);
    EXPECT_EQ(marks.labels[0].number, 0);
    EXPECT_EQ(marks.labels[1].number, 30);
    // Sub-ticks per interval: 3 pixels apart each second one is closer than 5 pixels to the
    // last drawn and is left out (the others are still tried); 6 pixels apart all are drawn.
    auto subPerMajor = [](const TRulerMarks& m) {
        const auto sub = std::count_if(m.ticks.begin(), m.ticks.end(),
                                       [](const TRulerTick& t) { return !t.major; });
        const auto major = std::count_if(m.ticks.begin(), m.ticks.end(),
                                         [](const TRulerTick& t) { return t.major; });
        return major ? static_cast<double>(sub) / static_cast<double>(major) : -1.0;
    };
    EXPECT_EQ(subPerMajor(marks), 4.0);
    ruler->SetZoom(0x20000);
    EXPECT_EQ(subPerMajor(ruler->ComputeMarks(0, F(300), 0)), 9.0);
    // At 0.25 one interval is 7.5 pixels: labels every 4 intervals, numbering by 120, the first
    // at a multiple of 4 intervals.
    ruler->SetZoom(0x4000);
    marks = ruler->ComputeMarks(F(1000), F(3000), 0);
    EXPECT_EQ(marks.labelStep, 4);
    ASSERT_GE(marks.labels.size(), 2u);
    EXPECT_EQ(marks.labels[1].number - marks.labels[0].number, 120);
    EXPECT_EQ(marks.labels[0].number % 120, 0);
}

TEST_F(RulerTest, TheZeroMarkAndTheNumbersBeforeZero) {
    CRuler* ruler = Ruler(50, 5);
    // Zero at the ruler's start: nothing before it, the diamond on label 0 only.
    TRulerMarks marks = ruler->ComputeMarks(0, F(400), 0);
    EXPECT_TRUE(marks.zeroMark);
    EXPECT_EQ(marks.zeroAt, 0);
    EXPECT_EQ(marks.zeroSize, F(3)); // a quarter of the 12-point band
    for (const TRulerLabel& l : marks.labels)
        EXPECT_GE(l.number, 0);
    // A positive zero point shows negative numbers before it.
    controller->zero = F(120);
    ruler->Validate();
    EXPECT_EQ(ruler->ZeroPointValue(), 120.0f);
    marks = ruler->ComputeMarks(0, F(400), 120.0);
    EXPECT_EQ(marks.labels.front().number, -200); // the interval before the clip's start
    EXPECT_EQ(marks.zeroAt, F(120));
    EXPECT_EQ(std::count_if(marks.labels.begin(), marks.labels.end(),
                            [](const TRulerLabel& l) { return l.number == 0; }),
              1);
    // Labels that would touch the one before are left out.
    for (size_t i = 1; i < marks.labels.size(); ++i)
        EXPECT_LE(marks.labels[i - 1].box.right, marks.labels[i].along);
}

// Each unit's ruler, 400 points long with its zero point 30 points in, drawn off screen and
// compared with its reference picture in ui/tests/rulers/reference; with
// VORLANO_WRITE_REFERENCES=1 the pictures are written anew. Text drawing may differ in a few
// edge pixels between machines, so a few percent of pixels may differ a little.
TEST_F(RulerTest, ARulerDrawnOffScreenMatchesItsReferencePicture) {
    struct TCase {
        const char* name;
        int16_t unit, per, sub;
    };
    const bool write = std::getenv("VORLANO_WRITE_REFERENCES") != nullptr;
    // The band's grey, as the program's start sets it; put back afterwards.
    StandardInksScope inks;
    InitStandardInks();
    controller->zero = F(30);
    for (const TCase& c :
         {TCase{"points", 1, 50, 10}, TCase{"centimetres", 3, 1, 10}, TCase{"inches", 2, 1, 8}}) {
        SCOPED_TRACE(c.name);
        CRuler* ruler = Ruler(c.per, c.sub, c.unit);
        ruler->SetLabelMetrics(7.0f, 2.5f);
        ruler->SetSizeDirect(TPoint(F(400), F(ruler->Breadth())));
        ruler->Validate();
        const int32_t height = static_cast<int32_t>(ruler->Breadth());
        TOffscreenFocus canvas(400, height, 0xFFFFFFFF);
        ruler->Draw(canvas.focus, CView::kPassBefore);
        ruler->Draw(canvas.focus, CView::kPassAfter);
        canvas.G().Flush();

        const std::string reference =
            TestSourcePath(std::string("ui/tests/rulers/reference/ruler-") + c.name + ".png");
        if (write) {
            std::vector<uint8_t> png;
            ASSERT_EQ(HostGraphics::EncodePng(*canvas.bitmap, &png),
                      HostGraphics::TGraphicsStatus::kOk);
            std::ofstream(reference, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
            continue;
        }
        std::unique_ptr<HostGraphics::TBitmap> expected;
        ASSERT_EQ(HostGraphics::LoadImageFile(reference, &expected),
                  HostGraphics::TGraphicsStatus::kOk)
            << reference;
        ASSERT_EQ(expected->Width(), canvas.bitmap->Width());
        ASSERT_EQ(expected->Height(), canvas.bitmap->Height());
        int32_t differing = 0, dark = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < 400; ++x) {
                uint32_t got = 0, want = 0;
                canvas.bitmap->GetPixel(x, y, &got);
                expected->GetPixel(x, y, &want);
                dark += (got & 0xFF) < 0x80;
                int32_t most = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    most = std::max(most, std::abs(static_cast<int32_t>((got >> shift) & 0xFF) -
                                                   static_cast<int32_t>((want >> shift) & 0xFF)));
                differing += most > 0x40;
            }
        EXPECT_GT(dark, 100) << "ticks and labels are drawn";
        EXPECT_LE(differing, 400 * height / 50);
    }
}

TEST_F(RulerTest, TheRulerTakesWhatTheControllerSays) {
    // Inches: one unit per interval, eight sub-steps.
    CRuler* ruler = Ruler(1, 8, 2);
    EXPECT_FLOAT_EQ(ruler->UnitSize(), 72.0f);
    EXPECT_FLOAT_EQ(ruler->MajorLength(), 72.0f);
    EXPECT_FLOAT_EQ(ruler->SubLength(), 9.0f);
    // The grid switched on: the client view is drawn again.
    controller->grid = true;
    EXPECT_EQ(ruler->Validate() & kRulerChangedRedrawClient, kRulerChangedRedrawClient);
    EXPECT_TRUE(ruler->GridShown());
    EXPECT_EQ(ruler->Validate(), 0u); // nothing changed since
    // Hidden by the controller: a new layout.
    controller->visible = false;
    EXPECT_EQ(ruler->Validate() & kRulerChangedLayout, kRulerChangedLayout);
    EXPECT_TRUE(ruler->IsHidden());
}

// A change of the shown description reaches the ruler as the notice its observers get: the
// ruler takes what the controller says and tells it what changed.
TEST_F(RulerTest, AChangedDescriptionIsNoticedAndTakenOver) {
    CRuler* ruler = Ruler(1, 8, 2);
    CRulerDesc* desc = descs->DescAt(controller->desc);
    ASSERT_NE(desc, nullptr);
    ASSERT_TRUE(desc->HasObservers());
    controller->changes.clear();
    controller->grid = true;
    desc->Changed(kNoticeRulerDescChanged, false);
    EXPECT_TRUE(ruler->GridShown());
    ASSERT_EQ(controller->changes.size(), 1u);
    EXPECT_EQ(controller->changes[0] & kRulerChangedRedrawClient, kRulerChangedRedrawClient);
}

// A ruler told to show another description stops following the first and follows the next
// (the one it follows is zombie-held, so one freed under it is let go safely as well).
TEST_F(RulerTest, ARulerToldAnotherDescriptionLetsGoOfTheFirst) {
    const int16_t other =
        static_cast<int16_t>(descs->AddDescription(CStr(u"R"), 2, 1, 8, 0x10000, 1));
    CRuler* ruler = Ruler(1, 8, 2);
    const int16_t first = controller->desc;
    ASSERT_NE(other, first);
    ASSERT_TRUE(descs->DescAt(first)->HasObservers());
    controller->desc = other;
    ruler->Validate();
    EXPECT_EQ(ruler->DescIndex(), other);
    EXPECT_FALSE(descs->DescAt(first)->HasObservers());
    ASSERT_NE(descs->DescAt(other), nullptr);
    EXPECT_TRUE(descs->DescAt(other)->HasObservers());
}

// A window's ruler is made where its document cannot be reached yet: it takes the

// The description a ruler shows is deleted from its list (forced, as a closing document's
// list goes): the ruler lets go of it without touching its memory, takes what stands at its
// index next, and goes itself without a fault.
TEST_F(RulerTest, ARulerOutlivesTheDescriptionItShows) {
    CRuler* ruler = Ruler(1, 8, 2);
    const int16_t shown = controller->desc;
    ASSERT_NE(descs->DescAt(shown), nullptr);
    EXPECT_GE(descs->DeleteStyle(shown, true), 0);
    ASSERT_EQ(descs->DescAt(shown), nullptr);
    ruler->Validate();
    EXPECT_EQ(ruler->DescIndex(), shown);
    // A new description at the index is followed again.
    const int16_t next =
        static_cast<int16_t>(descs->AddDescription(CStr(u"R"), 2, 1, 4, 0x10000, 1));
    controller->desc = next;
    ruler->Validate();
    ASSERT_NE(descs->DescAt(next), nullptr);
    EXPECT_TRUE(descs->DescAt(next)->HasObservers());
    EXPECT_EQ(ruler->SubDivs(), 4);
}
// description the controller names once it stands in the pane.
TEST_F(RulerTest, ARulerMadeBeforeItsPaneTakesItsDescriptionInThePane) {
    controller->desc = static_cast<int16_t>(descs->AddDescription(CStr(u"R"), 2, 1, 8, 0x10000, 1));
    TempRef<CRuler> ruler;
    ruler.Attach(new CRuler(nullptr, Unknown(), 0));
    EXPECT_FLOAT_EQ(ruler->MajorLength(), 0.0f) << "no document: no description yet";
    pane->AddSubView(ruler.Get(), nullptr, 0);
    EXPECT_EQ(ruler->DescIndex(), controller->desc);
    EXPECT_FLOAT_EQ(ruler->MajorLength(), 72.0f);
    EXPECT_EQ(ruler->SubDivs(), 8);
    EXPECT_TRUE(descs->DescAt(controller->desc)->HasObservers()) << "it follows the description";
    pane->RemoveSubView(ruler.Get(), 0);
}

TEST_F(RulerTest, TheZoomIsValidWhileItIsTheViewsZoom) {
    CRuler* ruler = Ruler(100, 10);
    // Without the controller's view zoom the views are at 100 %.
    EXPECT_TRUE(ruler->IsZoomValid());
    ruler->SetZoom(0x20000);
    EXPECT_FALSE(ruler->IsZoomValid());
    controller->hasViewZoom = true;
    controller->viewZoom = 2.0;
    EXPECT_TRUE(ruler->IsZoomValid());
    controller->viewZoom = 0.5;
    EXPECT_FALSE(ruler->IsZoomValid());
    ruler->SetZoom(0x8000);
    EXPECT_TRUE(ruler->IsZoomValid());
}

TEST_F(RulerTest, ClicksAndTracesOfHiddenTicksDoNothing) {
    CRuler* ruler = Ruler(100, 10);
    // On the zero mark a single click drags this ruler's zero point; away from it a guide.
    ruler->HandleMouseDown(0, TPoint(F(2), F(5)), 0, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(controller->zeroDrags.size(), 1u);
    EXPECT_EQ(controller->zeroDrags[0], std::make_pair(true, false));
    ruler->HandleMouseDown(0, TPoint(F(300), F(5)), 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(controller->guideDrags, 1);
    // No ticks: clicks are ignored.
    ASSERT_TRUE(ruler->SetTicksVisibility(false));
    EXPECT_FALSE(ruler->SetTicksVisibility(false));
    ruler->HandleMouseDown(0, TPoint(F(2), F(5)), 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(controller->zeroDrags.size(), 1u);
    // Outside any window the trace has nowhere to go.
    const TPoint at(F(10), F(5));
    EXPECT_EQ(ruler->DrawMouseTrace(&at), kStatusRulerNoWindow);
    // Far along the ruler a sub-ruler's place stays within 25000 points.
    EXPECT_DOUBLE_EQ(ruler->SubLocation(1e9), 25000.0);
    EXPECT_DOUBLE_EQ(ruler->SubLocation(-1e9), -25000.0);
}

TEST_F(RulerTest, TheCornerViewNeedsAController) {
    EXPECT_ERROR_STATUS(CRulerSetting(nullptr, nullptr, nullptr), static_cast<int32_t>(0x80041018));
    // An object without the controller's interface.
    class XNothing final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {};
    auto* nothing = new XNothing;
    bool missing = false;
    try {
        CRulerSetting setting(nullptr, nothing, nullptr);
    } catch (CException* e) {
        auto* m = dynamic_cast<CMissingInterface*>(e);
        missing = m && m->InterfaceId() == IID_IVLRulerController;
        e->Release();
    }
    nothing->Release();
    EXPECT_TRUE(missing);
    // Made with one, it registers as the corner view and leaves as it goes.
    {
        TempRef<CRulerSetting> setting(new CRulerSetting(nullptr, Unknown(), nullptr));
        EXPECT_EQ(controller->setting, setting.Get());
        controller->visible = false;
        EXPECT_EQ(setting->Validate(), 1u);
        EXPECT_TRUE(setting->IsHidden());
    }
    EXPECT_EQ(controller->setting, nullptr);
}

TEST_F(RulerTest, ADoubleClickOnTheCornerResetsTheShownZeroPointsInOneUndoStep) {
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    CMsgDispatcher* dispatcher = app->MsgDispatcher();
    // The views go before the program does, also when a check stops the test early.
    struct TProgramEnd {
        std::vector<TempRef<CRuler>>& rulers;
        TempRef<CTestPane>& pane;
        CLoom* loom;
        CApplication* app;
        ~TProgramEnd() {
            rulers.clear();
            pane.Clear();
            loom->KillThreads();
            app->Release();
            loom->Release();
        }
    } end{rulers, pane, loom, app};
    TempRef<CTestWindow> window(new CTestWindow);
    pane->window = window.Get();
    Ruler(100, 10, 0, kRulerHorizontal);
    CRuler* vertical = Ruler(100, 10, 0, kRulerVertical);
    TempRef<CRulerSetting> setting(new CRulerSetting(nullptr, Unknown(), nullptr));
    pane->AddSubView(setting.Get(), nullptr, 0);

    // Both rulers show their ticks: two settings, one undo group.
    setting->HandleMouseDown(0, TPoint(F(2), F(2)), 0, 2, 0, 0, nullptr, nullptr);
    dispatcher->Start();
    ASSERT_TRUE(SettleDispatcher(dispatcher, main, loom));
    ASSERT_EQ(window->sets.size(), 2u);
    EXPECT_EQ(window->sets[0].property, kPropZeroPointH);
    EXPECT_EQ(window->sets[1].property, kPropZeroPointV);
    for (const CTestWindow::TSet& set : window->sets)
        EXPECT_EQ(set.value, 0);
    EXPECT_GT(window->sets[0].undoGroup, 0);
    EXPECT_EQ(window->sets[0].undoGroup, window->sets[1].undoGroup);
    // The vertical ruler's ticks hidden: only the horizontal zero point goes back.
    window->sets.clear();
    ASSERT_TRUE(vertical->SetTicksVisibility(false));
    setting->HandleMouseDown(0, TPoint(F(2), F(2)), 0, 2, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(SettleDispatcher(dispatcher, main, loom));
    ASSERT_EQ(window->sets.size(), 1u);
    EXPECT_EQ(window->sets[0].property, kPropZeroPointH);
    // A single click drags the zero points of the rulers with ticks.
    setting->HandleMouseDown(0, TPoint(F(2), F(2)), 0, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(controller->zeroDrags.size(), 1u);
    EXPECT_EQ(controller->zeroDrags[0], std::make_pair(true, false));
}

TEST_F(RulerTest, MicroGridStepsFitThePixel) {
    CRuler* ruler = Ruler(100, 10); // no unit: one point per unit
    const struct {
        float pixel;
        int steps;
    } cases[] = {{1 / 2.83f, 4}, {1 / 0.4f, 1}, {1 / 37.0f, 40}, {1 / 70.0f, 100}, {1.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(1 / c.pixel);
        EXPECT_EQ(ruler->MicroGridSteps(c.pixel), c.steps);
    }
}

TEST_F(RulerTest, GridAdjustmentsTakeTheSmallestAndTheFirstOfEqualOnes) {
    // A grid step of 10 points (100 per interval, ten grid steps).
    CRuler* ruler = Ruler(100, 10, 0, 0, 0xA0000);
    EXPECT_EQ(ruler->CalcGridAdjustment(0, nullptr), 0);
    const TPoint plusOne[2] = {TPoint(F(19), 0), TPoint(F(31), 0)};
    EXPECT_EQ(ruler->CalcGridAdjustment(2, plusOne), F(1));
    const TPoint minusOne[2] = {TPoint(F(31), 0), TPoint(F(19), 0)};
    EXPECT_EQ(ruler->CalcGridAdjustment(2, minusOne), F(-1));
    // The micro grid of 4 steps per point.
    const TPoint near[1] = {TPoint(F(5.3), 0)};
    EXPECT_NEAR(ruler->CalcMicroGridAdjustment(4, 0, true, 1, near), F(5.25) - F(5.3), 1);
}

TEST_F(RulerTest, TheAdjusterSnapsEachAxisToTheGridOrTheMicroGrid) {
    CRuler* h = Ruler(100, 10, 0, 0, 0xA0000);
    CRuler* v = Ruler(100, 10, 0, 1, 0xA0000);
    TempRef<CView> view(new CView(nullptr));
    auto* adjuster = new XMouseLocationAdjuster(view.Get(), true, controller, h, v, nullptr);
    const TPoint point[1] = {TPoint(F(13), F(27))};
    TPoint out;
    // Snapping on: both to the grid.
    adjuster->AdjustLocation(&out, 3, 1, point, false);
    EXPECT_EQ(out, TPoint(F(-3), F(3)));
    // Inverted: both to the micro grid, here whole points already.
    adjuster->AdjustLocation(&out, 3, 1, point, true);
    EXPECT_EQ(out, TPoint(0, 0));
    // Snapping off and inverted: to the grid again.
    controller->snapH = controller->snapV = false;
    adjuster->AdjustLocation(&out, 3, 1, point, true);
    EXPECT_EQ(out, TPoint(F(-3), F(3)));
    controller->snapH = controller->snapV = true;
    // More than 30 points: the grid looks at the first 30, the micro grid at all of them.
    std::vector<TPoint> many(31, TPoint(F(14.5), F(14.5)));
    many[30] = TPoint(F(10.1), F(10.1));
    adjuster->AdjustLocation(&out, 1, 31, many.data(), false);
    EXPECT_EQ(out.x, F(-4.5));
    adjuster->AdjustToMicroGrid(&out, 1, 31, many.data());
    EXPECT_NEAR(out.x, F(10) - F(10.1), 1);
    adjuster->Release();
    // A missing ruler leaves its axis alone.
    auto* half = new XMouseLocationAdjuster(view.Get(), true, controller, h, nullptr, nullptr);
    half->AdjustLocation(&out, 3, 1, point, false);
    EXPECT_EQ(out, TPoint(F(-3), 0));
    half->Release();
}

// A component selection that counts the rulers asking it for their strips.
class TStripCountingSel final : public CMivoSel {
public:
    TStripCountingSel(CContextTarget* target, CMivoComponent* component)
        : CMivoSel(nullptr, target, component, 1, nullptr) {}
    void InstallSubRulers(CObject* ruler) override { asked.push_back(ruler); }
    std::vector<CObject*> asked;
};

class TStripComponent final : public CMivoComponent {
public:
    TStripComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
};

// A ruler shown before its window has a selection (a text window before its first caret) asks
// the selection set afterwards for its strip, though the kind of selection did not change.
TEST_F(RulerTest, ASelectionSetAfterTheRulerIsShownIsAskedForItsStrip) {
    TempRef<CWindow> window(new CWindow(nullptr, 85));
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(target.Get());
    TempRef<CRuler> ruler(new CRuler(nullptr, nullptr, 0));
    window->AddSubView(ruler.Get(), nullptr, 0);
    TempRef<TStripComponent> component(new TStripComponent);
    TempRef<TStripCountingSel> sel(new TStripCountingSel(target.Get(), component.Get()));
    target->SetSelection(sel.Get(), 0);
    // The context's notice of its new target, as the program's loop delivers it.
    sel->asked.clear();
    EXPECT_EQ(ruler->ChangedNotification(kNoticeTargetChanged), 0);
    ASSERT_FALSE(sel->asked.empty()) << "the new selection was asked for the ruler's strip";
    EXPECT_EQ(sel->asked.back(), ruler.Get());
    target->PopSelection(kSelRequestForced);
    window->RemoveSubView(ruler.Get(), 0);
    window->SetContextTarget(nullptr);
}

// A component selection that, asked for its strip, hands the context over to another selection
// (as a text's caret replaced by the frame's when a window opens): it leaves the stack and goes.
class TReplacingSel final : public CMivoSel {
public:
    TReplacingSel(CContextTarget* target, CMivoComponent* component, CSelection* replacement)
        : CMivoSel(nullptr, target, component, 1, nullptr), replacement(replacement) {}
    void InstallSubRulers(CObject*) override {
        if (CSelection* next = std::exchange(replacement, nullptr))
            ContextTarget()->SetSelection(next, 0);
    }
    CSelection* replacement;
};

// The ruler's walk over the stack outlives a selection that goes while it installs its strip,
// and the selection that replaced it is asked in its turn.
TEST_F(RulerTest, ASelectionThatGoesWhileAskedForItsStripEndsNoWalk) {
    TempRef<CWindow> window(new CWindow(nullptr, 85));
    TempRef<CContextTarget> target(new CContextTarget(window.Get(), window.Get()));
    window->SetContextTarget(target.Get());
    TempRef<TStripComponent> component(new TStripComponent);
    TempRef<TStripCountingSel> after(new TStripCountingSel(target.Get(), component.Get()));
    {
        TempRef<TReplacingSel> first(new TReplacingSel(target.Get(), component.Get(), after.Get()));
        target->SetSelection(first.Get(), 0);
    } // the stack holds it alone
    TempRef<CRuler> ruler(new CRuler(nullptr, nullptr, 0));
    window->AddSubView(ruler.Get(), nullptr, 0);
    EXPECT_EQ(target->TopSelection(), after.Get());
    EXPECT_EQ(ruler->ChangedNotification(kNoticeTargetChanged), 0);
    ASSERT_FALSE(after->asked.empty());
    EXPECT_EQ(after->asked.back(), ruler.Get());
    target->PopSelection(kSelRequestForced);
    window->RemoveSubView(ruler.Get(), 0);
    window->SetContextTarget(nullptr);
}

} // namespace

namespace {

// Keeps the text shapes it is given, with their mappings.
class TTextRecordingFocus final : public TRecordingFocus {
public:
    using TRecordingFocus::TRecordingFocus;
    int32_t DrawShape(RShape shape) override {
        if (shape.Type() == kShapeText) {
            TMatrix mapping;
            if (!shape.GetMapping(&mapping)) mapping.SetIdentity();
            texts.push_back(mapping);
        }
        return TRecordingFocus::DrawShape(shape);
    }
    std::vector<TMatrix> texts;
};

} // namespace

// Each label's digits stand in the label's box on both rulers: a vertical ruler's are turned to
// read upward, their origin at the label's anchor, not carried out of the band by the turn.
TEST_F(RulerTest, EveryLabelsDigitsStandInItsBoxOnBothRulers) {
    for (const int orientation : {0, 1}) {
        SCOPED_TRACE(orientation ? "vertical" : "horizontal");
        CRuler* ruler = Ruler(100, 10, 0, orientation);
        TTextRecordingFocus focus(orientation ? TRect(0, 0, F(12), F(600))
                                              : TRect(0, 0, F(600), F(12)));
        const TRulerMarks marks = ruler->ComputeMarks(0, F(600), 0);
        ruler->DrawTicks(&focus, 0);
        ASSERT_GE(marks.labels.size(), 5u);
        ASSERT_EQ(focus.texts.size(), marks.labels.size());
        for (size_t i = 0; i < marks.labels.size(); ++i) {
            const TRulerLabel& l = marks.labels[i];
            // The horizontal text carries its anchor itself; the turned one's is the origin.
            const TPoint origin = orientation ? TPoint(0, 0) : l.anchor;
            TPoint at[2] = {origin, TPoint(origin.x + F(1), origin.y)};
            focus.texts[i].TransformPoints(2, at);
            EXPECT_EQ(at[0].x, l.anchor.x) << l.number;
            EXPECT_EQ(at[0].y, l.anchor.y) << l.number;
            // One point along the text: to the right, or upward when turned.
            EXPECT_EQ(at[1].x - at[0].x, orientation ? 0 : F(1)) << l.number;
            EXPECT_EQ(at[1].y - at[0].y, orientation ? -F(1) : 0) << l.number;
            // The box lies across the band.
            const Fixed nearEdge = orientation ? l.box.left : l.box.top;
            const Fixed farEdge = orientation ? l.box.right : l.box.bottom;
            EXPECT_GE(nearEdge, 0) << l.number;
            EXPECT_LE(farEdge, F(12)) << l.number;
        }
    }
}
