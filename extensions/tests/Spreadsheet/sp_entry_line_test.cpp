// The entry line: its control links the text view of its overlay to the sheet selection of the
// target (once per selection, none for another kind of selection, none while hidden), and the
// overlay paints the field white with a sunken edge, or a black frame in a lower toolbar.
#include "core/kernel/exception.h"
#include "core/services/service_registry.h"
#include "core/tests/service_fixture.h"
#include "desktop/services/win_control_metric.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/toolbar_text_proxy_view.h"
#include "extensions/Spreadsheet/views/win_toolbar_text_overlay.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "host/graphics/device_context.h"
#include "host/window/painting/classic_painter.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/selections/selection.h"
#include "word/views/small_text_view.h"
#include "text/styles/ui_text_styles.h"
#include "core/templates/constructor_service.h"
#include "ui/views/container.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace {

// The entry line's small-text view: notes what it is told.
class TEntryTextView : public CView, public MivoWord::ISmallTextView {
public:
    // The factory hands over only a container, so the tag set here and the interface answered
    // below are what mark this view as the small-text view inside it.
    TEntryTextView() { SetTag(MivoWord::kSmallTextViewTag); }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == MivoWord::IID_ISmallTextView) {
            // The caller receives a counted reference and owes one Release. The cast picks the
            // ISmallTextView base, whose address differs from that of the CView base.
            CObject::AddRef();
            return static_cast<MivoWord::ISmallTextView*>(this);
        }
        return CView::AcquireInterface(iid);
    }
    // Both bases bring their own AddRef and Release; these overrides lead them to the one count of
    // CObject, so a reference taken through either keeps the same view alive.
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void ShowPart(CSmallText*, uint32_t part) override { shown.push_back(part); }
    void Detach() override { ++detached; }
    std::vector<uint32_t> shown;
    int detached = 0;
};

// Makes the overlay view of the template: a container holding the text view.
class TOverlayFactory final : public Sorvex::IConstructorService {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The fixture holds the factory as a member, so the counts are constant and Release deletes
    // nothing.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    // Whatever the key, the same container is built; the key is only noted, so a test can tell
    // which template was asked for, or that none was.
    CObject* ConstructFromResource(uint32_t key, CObject*, TValue*) override {
        asked = key;
        auto* overlay = new CContainer(nullptr, nullptr, nullptr, 0);
        text = new TEntryTextView;
        text->SetSizeDirect({Pt(100), Pt(12)});
        overlay->AddSubView(text, nullptr, 0);
        // AddSubView has given the overlay its own hold on the view, so the creator's reference
        // goes here. From then on the pointer in text is borrowed and valid only while the overlay
        // or another holder lives.
        text->Release();
        return overlay;
    }
    CObject* ConstructFromStream(TStream*, const TResSpec*, CObject*, TValue*) override {
        return nullptr;
    }
    IVLUnknown* AcquireConstructor(TStream*, CTemplateFormatList*, const TGUID&) override {
        return nullptr;
    }
    CTemplateFormatList* AcquireFormatList() override { return nullptr; }
    uint32_t asked = 0;
    TEntryTextView* text = nullptr; // the last made, held by its overlay
};

// Text fields have margins of 2, 3, 2 and 3 points.
class TMetrics final : public Sorvex::Win::IWinControlMetric {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return iid == Sorvex::Win::IID_IWinControlMetric ? this : nullptr;
    }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void GetMetrics(const RStyle* style, bool, float m[4], float*, float*, float*,
                    float*) override {
        // The style record is kept as a bare pointer for an identity check. The remaining output
        // parameters are left untouched.
        askedStyle = style ? style->Record() : nullptr;
        // The order is left, top, right, bottom: 2 points at the sides, 3 above and below. A text
        // 12 points high therefore needs a field of 3 + 12 + 3 = 18 points.
        m[0] = m[2] = 2;
        m[1] = m[3] = 3;
    }
    const TStyleData* askedStyle = nullptr;
};

// A toolbar of the class the overlay looks for.
class TToolbar : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    using CContainer::CContainer;
};
// The toolbar's class tag with the container's tag as its parent lets a search by class find this
// stand-alone type as a toolbar.
TClass TToolbar::sClass(kCToolbarClassTag, kCContainerClassTag, 0, &TToolbar::RegisterClass);

// Sets up an entry line in a window with a target and a sheet selection on B2, but does not push
// the selection: each test decides when the target gets it and when the notice is sent.
class SpEntryLineTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        // The former factory is kept for TearDown, because this one is a member and dies with the
        // fixture.
        previous = ExchangeViewFactory(&factory);
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        // The metrics have to be registered before an overlay is created, since creation throws
        // when the service cannot be had.
        registry->RegisterService(Sorvex::Win::IID_IWinControlMetric, &metrics);
        window = new CWindow(nullptr, 0);
        target = new CSelection(nullptr);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        selection->SetEditCellCoords(T3DCoords(2, 2, 1));
        // Range ends are exclusive, so 2, 2, 1 to 3, 3, 2 is the single cell B2, the edit cell set
        // above. The text is prepared last, once cell and range are known.
        selection->AddRange(T3DRange::Of(2, 2, 1, 3, 3, 2));
        selection->PrepareEditCellText();
        entry = new CToolbarTextProxyView(nullptr, nullptr, nullptr, 0, target);
        window->AddSubView(entry, nullptr, 0);
    }
    void TearDown() override {
        // The window gives up the entry line before the fixture's reference goes, and the target
        // lets go of the pushed selection before that selection is released.
        window->RemoveSubView(entry, 0);
        entry->Release();
        target->SetPushed(nullptr);
        selection->Release();
        target->Release();
        window->Release();
        registry->UnregisterService(Sorvex::Win::IID_IWinControlMetric, &metrics);
        registry.Clear();
        ExchangeViewFactory(previous);
        SpViewTest::TearDown();
    }
    int32_t Notice() { return entry->TargetChanged(target, kNoticeTargetChanged); }

    TOverlayFactory factory;
    Sorvex::IConstructorService* previous = nullptr;
    TempRef<ISorvexServiceRegistry> registry;
    TMetrics metrics;
    CWindow* window = nullptr;
    CSelection* target = nullptr;
    CSpSelection* selection = nullptr;
    CToolbarTextProxyView* entry = nullptr;
};

// Linking is counted through the parts the text view was shown: one after the first notice, still
// one after the second. The link has two ends, the entry line's LinkedSelection and the
// selection's EntryOverlay, and both must be empty after the detach.
TEST_F(SpEntryLineTest, ATargetChangeLinksTheSheetSelectionOnce) {
    ASSERT_TRUE(entry->CreateOverlayView());
    EXPECT_EQ(factory.asked, kEntryLineOverlayTemplate);
    TEntryTextView* text = factory.text;
    target->SetPushed(selection);
    EXPECT_EQ(entry->TargetSelection(), selection);
    EXPECT_EQ(Notice(), 0);
    EXPECT_EQ(entry->LinkedSelection(), selection);
    ASSERT_EQ(text->shown.size(), 1u);
    EXPECT_EQ(text->shown[0], selection->EntryTextPart());
    Notice();
    EXPECT_EQ(text->shown.size(), 1u) << "a second notice for the same selection links nothing";
    EXPECT_NE(entry->TargetChanged(window, kNoticeTargetChanged), 0) << "another sender's notice";

    // The target changes to a selection of another kind.
    target->SetPushed(nullptr);
    Notice();
    EXPECT_EQ(text->detached, 1);
    EXPECT_EQ(entry->LinkedSelection(), nullptr);
    EXPECT_EQ(selection->EntryOverlay(), nullptr) << "no link is left";
}

TEST_F(SpEntryLineTest, FormulaModeDetachesInsteadOfGivingAPart) {
    TCellStyle formula;
    // The wrapped value type in the default style is what puts the edit cell into formula mode.
    // SetUp prepared the text under the old style, so it is prepared again before the mode is
    // checked.
    formula.flags = kStyleValueTypeWrapped;
    sheet->CellStyleMatrixList()->SetDefault(formula);
    selection->PrepareEditCellText();
    ASSERT_EQ(selection->EditMode(), kSpEditModeFormula);
    ASSERT_TRUE(entry->CreateOverlayView());
    target->SetPushed(selection);
    Notice();
    EXPECT_TRUE(factory.text->shown.empty());
    // Detach arrives even though no part was shown before it.
    EXPECT_EQ(factory.text->detached, 1);
}

TEST_F(SpEntryLineTest, HidingDetachesAndShowingLinksNothingUntilTheNextInsertion) {
    ASSERT_TRUE(entry->CreateOverlayView());
    TempRef<TEntryTextView> text(factory.text);
    // TempRef takes over a reference without adding one, so this AddRef supplies the one it
    // releases at the end. Without it, hiding would free the view and the count read below would
    // come from freed memory.
    text->AddRef(); // kept beyond its overlay
    target->SetPushed(selection);
    Notice();
    entry->VisibilityChanges(false, entry);
    EXPECT_EQ(text->detached, 1);
    EXPECT_EQ(entry->OverlayView(), nullptr);
    EXPECT_EQ(entry->LinkedSelection(), nullptr);
    entry->VisibilityChanges(true, entry);
    EXPECT_EQ(entry->OverlayView(), nullptr);
    EXPECT_EQ(entry->LinkedSelection(), nullptr) << "shown again, nothing is linked";
    // Inserted into a window hierarchy, a new overlay is made; the next notice links it.
    THierachyInfo* info =
        THierachyInfo::Append(THierachyInfo::Make(), kHierachyRecordWindow, nullptr, 0);
    // The info stays the caller's and is freed after the call. The factory's text pointer now
    // names a new view, so the single part counted below belongs to it and not to the view kept
    // above.
    entry->HierachyChange(info, kHierachyAdded);
    FreeHierachyInfo(info);
    ASSERT_NE(entry->OverlayView(), nullptr);
    Notice();
    EXPECT_EQ(entry->LinkedSelection(), selection);
    EXPECT_EQ(factory.text->shown.size(), 1u);
}

TEST_F(SpEntryLineTest, OutsideAWindowNoOverlayIsMade) {
    factory.asked = 0;
    TempRef<CToolbarTextProxyView> alone(
        new CToolbarTextProxyView(nullptr, nullptr, nullptr, 0, target));
    // The refusal comes before the factory is asked, which is why the noted key stays 0.
    EXPECT_FALSE(alone->CreateOverlayView());
    EXPECT_EQ(factory.asked, 0u);
}

TEST_F(SpEntryLineTest, WithoutTheMetricsServiceTheOverlayIsRefused) {
    int32_t code = 0;
    {
        // A registry of its own, which neither has the service nor can make it.
        TProgramRegistrySetAside aside;
        try {
            // Release is reached only if creation succeeds; the code then stays 0 and the check
            // below fails. The exception is thrown by pointer and counted, so the handler releases
            // it after reading the code.
            CWinToolbarTextOverlay::Create(entry, nullptr)->Release();
        } catch (CException* e) {
            const auto* error = dynamic_cast<CErrorException*>(e);
            code = error ? error->ErrorCode() : -1;
            e->Release();
        }
    }
    EXPECT_EQ(code, static_cast<int32_t>(0x80041018));
}

class SpEntryFieldTest : public SpEntryLineTest {
protected:
    // The field painted on a bitmap of 40 by 20 pixels; the colour of a pixel.
    uint32_t Paint(CWinToolbarTextOverlay* overlay, int32_t x, int32_t y) {
        // Each call paints on a fresh bitmap, so no pixel of an earlier frame can pass for the
        // present one.
        HostGraphics::TGraphicsStatus status;
        HostGraphics::TDeviceContext context;
        context.surface = std::shared_ptr<HostGraphics::TBitmap>(
            HostGraphics::TBitmap::Create(40, 20, HostGraphics::kPixelFormat32bppRGB, &status));
        overlay->PaintFrame(&context, RECT{0, 0, 40, 20});
        uint32_t argb = 0;
        context.surface->GetPixel(x, y, &argb);
        // A 32-bit RGB bitmap carries no meaningful alpha, so it is set to opaque to compare with
        // the system colours.
        return argb | 0xFF000000u;
    }
};

TEST_F(SpEntryFieldTest, TheFieldIsWhiteWithASunkenEdgeOrABlackFrameInALowerToolbar) {
    // The entry line in a toolbar 14 points high; its overlay view holds 12 points of text.
    TempRef<TToolbar> toolbar(new TToolbar(nullptr, nullptr, nullptr, 0));
    toolbar->SetSizeDirect({Pt(200), Pt(14)});
    // The entry line moves from the window to the toolbar, whose height decides the kind of frame.
    // It must be put back at the end, since TearDown removes it from the window.
    window->RemoveSubView(entry, 0);
    toolbar->AddSubView(entry, nullptr, 0);
    TempRef<CObject> made(
        factory.ConstructFromResource(kEntryLineOverlayTemplate, nullptr, nullptr));
    auto* overlayView = static_cast<CView*>(made.Get());
    TempRef<CWinToolbarTextOverlay> overlay(CWinToolbarTextOverlay::Create(entry, nullptr));
    overlay->Attach(overlayView);
    EXPECT_EQ(Paint(overlay.Get(), 20, 10), HostSystemColorArgb(kColorWindow)) << "white inside";
    // The sunken edge is two pixels deep: the button shadow outside and the dark shadow at 1, 1.
    // The black frame further down is one pixel, so there 1, 1 already shows the window colour.
    EXPECT_EQ(Paint(overlay.Get(), 0, 0), HostSystemColorArgb(kColorBtnShadow)) << "a sunken edge";
    EXPECT_EQ(Paint(overlay.Get(), 1, 1), HostSystemColorArgb(kColor3DDkShadow));
    EXPECT_TRUE(overlay->ThemeTried());

    TRect frame;
    overlay->LayoutInToolbar(entry, Pt(130), &frame);
    EXPECT_EQ(metrics.askedStyle, UITextStyle(kEntryLineUITextStyle));
    EXPECT_EQ(frame.bottom - frame.top, Pt(18)) << "12 points of text and 6 of margins";
    EXPECT_EQ(frame.right, Pt(130));
    // 18 points do not fit into 14, hence the black frame; after the toolbar grows to 30 points, a
    // new layout takes it away.
    EXPECT_TRUE(overlay->BlackFrame()) << "taller than the toolbar";
    EXPECT_EQ(Paint(overlay.Get(), 0, 0), 0xFF000000u) << "a one-pixel black frame";
    EXPECT_EQ(Paint(overlay.Get(), 1, 1), HostSystemColorArgb(kColorWindow));
    toolbar->SetSizeDirect({Pt(200), Pt(30)});
    overlay->LayoutInToolbar(entry, Pt(130), &frame);
    EXPECT_FALSE(overlay->BlackFrame());
    // The margins come off a field of 130 by 18 points: right is 130 - 2 = 128 and bottom 18 - 3 =
    // 15, which leaves the text its 12 points.
    EXPECT_EQ(overlay->TextFrame({Pt(130), Pt(18)}), TRect(Pt(2), Pt(3), Pt(128), Pt(15)));
    overlay->Remove();
    toolbar->RemoveSubView(entry, 0);
    window->AddSubView(entry, nullptr, 0);
}

TEST_F(SpEntryFieldTest, PrintClientWithoutAContextAnswersOne) {
    ASSERT_TRUE(entry->CreateOverlayView());
    TempRef<CWinToolbarTextOverlay> overlay(CWinToolbarTextOverlay::Create(entry, nullptr));
    LRESULT result = 0;
    // The zero passed as the message's first parameter is the missing device context. The message
    // still counts as handled, with 1 as its result, while the theme change below is passed on for
    // further handling.
    EXPECT_EQ(overlay->WindowProc(nullptr, kWMPrintClientMessage, 0, 0, &result, nullptr),
              Sorvex::Win::kWindowProcHandled);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(overlay->WindowProc(nullptr, kWMThemeChangedMessage, 0, 0, &result, nullptr),
              Sorvex::Win::kWindowProcPass);
}

} // namespace
