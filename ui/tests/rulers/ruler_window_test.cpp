// Rulers as a user meets them, on the X server that ctest starts with xvfb-run, through the GTK
// back end: a test window whose pane shows a horizontal ruler in centimetres, a vertical one in
// inches and the corner view where they meet. xdotool drags the zero point out of the corner and
// then double-clicks the corner; ImageMagick takes a screenshot of the window before, after the
// drag and after the double click, and each is compared with its reference picture: the ticks
// and the zero marks move with the drag and come back with the double click.
//
// The drag is the ruler controller's: the test controller follows the mouse until the button
// goes up. The double click goes through the corner view, the application's dispatcher and the
// window's zero-point properties, as it does in a document window.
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
#include "core/tests/test_domain_list.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "graphics/values/ink.h"
#include "host/graphics/image_codec.h"
#include "host/messages/message_numbers.h"
#include "host/processes/process_run.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/window_calls.h"
#include "testing/test_paths.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/rulers/ruler_setting.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char16_t kRwWindowClass[] = u"RulerTestWindow";
constexpr char16_t kRwTitle[] = u"Rulers Test";
// The window's place on the screen and its size, in pixels.
constexpr int32_t kRwLeft = 80, kRwTop = 60, kRwWidth = 420, kRwHeight = 300;
// Where the drag takes the zero point, in the window.
constexpr int32_t kRwDropX = 150, kRwDropY = 110;
// Two pictures match when at most one pixel in this many differs by more than a quarter.
constexpr int32_t kRwPixelsPerDifference = 50;
constexpr int32_t kRwFarApart = 0x40;
// The drag and the double click move enough of the picture to be seen.
constexpr int32_t kRwLeastMovedPixels = 200;

constexpr Fixed F(double points) {
    return static_cast<Fixed>(points * 65536.0);
}

std::string RwTool(const std::vector<std::string>& arguments) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 20000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    return result.Succeeded() ? result.output : std::string();
}

// The test controller: a description per orientation, a zero point per orientation, and a drag
// of the zero points that follows the mouse until its button goes up.
class XWindowController final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLRulerController>> {
public:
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
    int16_t RulerDescIndex(int orientation) override { return desc[orientation ? 1 : 0]; }
    int32_t ZeroPoint(int orientation) override { return zero[orientation ? 1 : 0]; }
    bool IsRulerVisible(int) override { return true; }
    bool IsGridVisible(int) override { return false; }
    bool IsSnapToGrid(int) override { return false; }
    void TrackZeros(CView*, const TPoint&, bool h, bool v) override {
        dragging = h || v;
        dragH = h;
        dragV = v;
    }
    bool TrackGuide(TValue*, CView*, const TPoint&, int32_t, int32_t, int32_t) override {
        return false;
    }
    void RulerChanged(CRuler*, uint32_t) override {}

    // The zero point of an orientation set (by the drag or by the window's property).
    void SetZero(int orientation, int32_t value) {
        zero[orientation ? 1 : 0] = value;
        changed = true;
    }

    std::vector<CRuler*> rulers;
    CRulerSetting* setting = nullptr;
    int16_t desc[2] = {1, 1};
    int32_t zero[2] = {0, 0};
    bool dragging = false, dragH = false, dragV = false;
    // A zero point changed since the rulers were last told.
    std::atomic<bool> changed = false;
};

// The window of the pane as the corner view's double click reaches it: its zero-point
// properties go to the controller.
class CRwWindow : public CView {
public:
    explicit CRwWindow(XWindowController* controller_) : controller(controller_) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropZeroPointH && tag != kPropZeroPointV)
            return CView::SetProperty(tag, value, parameter);
        ++sets;
        controller->SetZero(tag == kPropZeroPointV ? kRulerVertical : kRulerHorizontal,
                            value ? value->GetFixed() : 0);
        return 0;
    }
    XWindowController* controller;
    std::atomic<int> sets = 0;
};

// The pane: it tells its views their document and their window.
class CRwPane : public CContainer {
public:
    CRwPane(CDocument* document_, CView* window_) : document(document_), window(window_) {}
    CView* GetWindow() override { return window; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropDocument && out) {
            out->AddToList(document, kTypeObjectPtr, false);
            return 0;
        }
        return CContainer::GetProperty(tag, out, parameter, flag);
    }
    CDocument* document;
    CView* window;
};

class RulerWindowTest : public StyleClusterTest {
protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        installed = display && *display && !RwTool({"xdotool", "version"}).empty() &&
                    InstallHostGtkBackEnd();
    }
    static void TearDownTestSuite() {
        if (installed) RemoveHostGtkBackEnd();
        installed = false;
    }

    void SetUp() override {
        if (!installed)
            GTEST_SKIP() << "no X server or no xdotool: the rulers' window test needs both (ctest "
                            "runs it under xvfb-run)";
        StyleClusterTest::SetUp();
        try {
            Build();
        } catch (CException* x) {
            auto* error = dynamic_cast<CErrorException*>(x);
            ADD_FAILURE() << "the window's views cannot be made: " << std::hex
                          << (error ? error->ErrorCode() : 0);
            x->Release();
        }
    }
    void Build() {
        sSelf = this;
        InitStandardInks();
        app = MakeDispatchProgram(&main, &loom);
        dispatcher = app->MsgDispatcher();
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
        controller = new XWindowController;
        // Centimetres along, ten sub-steps; inches down, eight.
        controller->desc[0] =
            static_cast<int16_t>(descs->AddDescription(CStr(u"Centimetres"), 3, 1, 10, 0x10000, 1));
        controller->desc[1] =
            static_cast<int16_t>(descs->AddDescription(CStr(u"Inches"), 2, 1, 8, 0x10000, 1));
        window.Attach(new CRwWindow(controller));
        pane.Attach(new CRwPane(document, window.Get()));
        pane->SetSizeDirect(TPoint(F(kRwWidth), F(kRwHeight)));
        pane->SetVisibleOnScreen(true);
        IVLUnknown* unknown = static_cast<IVLRulerController*>(controller);
        horizontal.Attach(new CRuler(nullptr, unknown, kRulerHorizontal));
        vertical.Attach(new CRuler(nullptr, unknown, kRulerVertical));
        for (CRuler* r : {horizontal.Get(), vertical.Get()}) {
            r->SetLabelMetrics(7.0f, 2.5f);
            pane->AddSubView(r, nullptr, 0);
        }
        const double band = horizontal->Breadth();
        breadth = static_cast<int32_t>(band);
        horizontal->SetLocation(TPoint(F(band), 0));
        horizontal->SetSizeDirect(TPoint(F(kRwWidth - band), F(band)));
        vertical->SetLocation(TPoint(0, F(band)));
        vertical->SetSizeDirect(TPoint(F(band), F(kRwHeight - band)));
        corner.Attach(new CRulerSetting(nullptr, unknown, pane.Get()));
        corner->SetSizeDirect(TPoint(F(band), F(band)));
        Tell();
        dispatcher->Start();

        WNDCLASSEXW description;
        description.style = kCSDblClks;
        description.lpfnWndProc = &RwWindowProc;
        description.lpszClassName = kRwWindowClass;
        if (!RegisterClassExW(&description)) ThrowError(kStatusRefused);
        host = CreateWindowExW(0, kRwWindowClass, kRwTitle, kWSPopup | kWSVisible, kRwLeft, kRwTop,
                               kRwWidth, kRwHeight, nullptr, nullptr, nullptr, nullptr);
        if (!host) ThrowError(kStatusRefused);
    }
    void TearDown() override {
        if (!installed) return;
        if (host) DestroyWindow(host);
        UnregisterClassW(kRwWindowClass, nullptr);
        corner.Clear();
        horizontal.Clear();
        vertical.Clear();
        pane.Clear();
        window.Clear();
        if (loom) loom->KillThreads();
        if (app) app->Release();
        if (loom) loom->Release();
        if (controller) controller->Release();
        descs->ForgetDocument(document);
        units->ForgetDocument(document);
        document->SetRulerDescListItem(RClusterItem());
        document->SetUnitListItem(RClusterItem());
        unitCluster = RClusterItem();
        sSelf = nullptr;
        StyleClusterTest::TearDown();
    }

    // The rulers learn the controller's zero points; the window is drawn again.
    void Tell() {
        controller->changed = false;
        for (CRuler* r : {horizontal.Get(), vertical.Get()})
            r->Validate();
        corner->Validate();
        zeroH = controller->zero[0];
        zeroV = controller->zero[1];
        ++state;
        if (host) InvalidateRect(host, nullptr, 1);
    }

    static LRESULT RwWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
        RulerWindowTest* self = sSelf;
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        const int32_t x = static_cast<int16_t>(lParam & 0xFFFF);
        const int32_t y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        switch (message) {
        case kWMPaint:
            self->Paint(window);
            return 0;
        case kWMEraseBkgnd:
            return 1;
        case kWMLButtonDown:
        case kWMLButtonDblClk:
            self->MouseDown(x, y, message == kWMLButtonDblClk ? 2 : 1);
            if (self->controller->dragging) SetCapture(window);
            return 0;
        case kWMMouseMove:
            if (self->controller->dragging) self->DragTo(x, y);
            return 0;
        case kWMLButtonUp:
            if (self->controller->dragging) {
                self->DragTo(x, y);
                self->controller->dragging = false;
                ReleaseCapture();
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // The pane drawn over white, as a document window draws it.
    void Paint(HWND window) {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        if (context) {
            auto* focus = new Sorvex::Win::XGDIPlusDisplayFocus(window, context, nullptr, nullptr);
            focus->Setup();
            focus->SetView(pane.Get());
            TRect all(0, 0, F(kRwWidth), F(kRwHeight));
            RShape white(kShapeRect, &all, kShapeCopy);
            white.SetFill(kFillPaint);
            white.SetInk(kWhiteInk.Record());
            focus->DrawShape(white);
            pane->DispatchDisplay(focus, 0, nullptr);
            focus->Release();
        }
        EndPaint(window, &paint);
        painted = state.load();
    }
    // The click goes to the view of the pane under it, in the view's own coordinates.
    void MouseDown(int32_t x, int32_t y, uint8_t clicks) {
        const TPoint at(F(x), F(y));
        for (CView* v : {static_cast<CView*>(corner.Get()), static_cast<CView*>(horizontal.Get()),
                         static_cast<CView*>(vertical.Get())}) {
            const TPoint l = v->Location(), s = v->Size();
            if (at.x < l.x || at.y < l.y || at.x >= l.x + s.x || at.y >= l.y + s.y) continue;
            v->HandleMouseDown(0, TPoint(at.x - l.x, at.y - l.y), 0, clicks, 0, 0, nullptr,
                               nullptr);
            ++downs;
            return;
        }
    }
    // The zero points dragged follow the mouse: the pane's content starts after the bands.
    void DragTo(int32_t x, int32_t y) {
        if (controller->dragH) controller->SetZero(kRulerHorizontal, F(x - breadth));
        if (controller->dragV) controller->SetZero(kRulerVertical, F(y - breadth));
    }

    // Runs the window and the dispatcher until `done`.
    template <class D>
    bool RunUntil(D done, int32_t ms = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (!SettleDispatcher(dispatcher, main, loom)) return false;
            if (controller->changed) Tell();
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string Shot(const char* name) const {
        const char* folder = std::getenv("VORLANO_BUILD_DIR");
        return (std::filesystem::path(
                    folder && *folder ? folder : std::filesystem::temp_directory_path().string()) /
                name)
            .string();
    }

    static inline bool installed = false;
    static inline RulerWindowTest* sSelf = nullptr;
    TEnglishProgramResources resources;
    StandardInksScope inks;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CMsgDispatcher* dispatcher = nullptr;
    CRulerDescList* descs = nullptr;
    CUnitList* units = nullptr;
    RClusterItem unitCluster;
    XWindowController* controller = nullptr;
    TempRef<CRwWindow> window;
    TempRef<CRwPane> pane;
    TempRef<CRuler> horizontal, vertical;
    TempRef<CRulerSetting> corner;
    HWND host = nullptr;
    int32_t breadth = 0;
    // What the user's thread watches: the zero points and paints shown, the state last painted.
    std::atomic<int32_t> zeroH = 0, zeroV = 0;
    std::atomic<int> state = 0, painted = -1, downs = 0;
};

// How many pixels of two pictures of one size differ by more than a quarter of a channel's
// range; -1 when a picture cannot be read or the sizes differ.
int32_t FarPixels(const std::string& a, const std::string& b) {
    std::unique_ptr<HostGraphics::TBitmap> one, two;
    if (HostGraphics::LoadImageFile(a, &one) != HostGraphics::TGraphicsStatus::kOk ||
        HostGraphics::LoadImageFile(b, &two) != HostGraphics::TGraphicsStatus::kOk)
        return -1;
    if (one->Width() != two->Width() || one->Height() != two->Height()) return -1;
    int32_t far = 0;
    for (uint32_t y = 0; y < one->Height(); ++y)
        for (uint32_t x = 0; x < one->Width(); ++x) {
            uint32_t p = 0, q = 0;
            one->GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &p);
            two->GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &q);
            int32_t most = 0;
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(static_cast<int32_t>((p >> shift) & 0xFF) -
                                               static_cast<int32_t>((q >> shift) & 0xFF)));
            far += most > kRwFarApart;
        }
    return far;
}

TEST_F(RulerWindowTest, TheZeroPointDraggedFromTheCornerMovesTheLabelsAndADoubleClickRestores) {
    ASSERT_NE(host, nullptr);
    POINT origin{0, 0};
    ClientToScreen(host, &origin);
    const std::string crop = std::to_string(kRwWidth) + "x" + std::to_string(kRwHeight) + "+" +
                             std::to_string(origin.x) + "+" + std::to_string(origin.y);
    const std::string start = Shot("rulers-start.png"), moved = Shot("rulers-moved.png"),
                      restored = Shot("rulers-restored.png");
    for (const std::string& s : {start, moved, restored})
        std::filesystem::remove(s);
    const int32_t cornerX = origin.x + breadth / 2, cornerY = origin.y + breadth / 2;

    // The user's side, in a thread of its own while the window runs here: each step waits for
    // the window to have drawn what the step did.
    std::atomic<bool> done = false;
    std::string failed;
    auto shown = [&](int32_t h, int32_t v) {
        for (int i = 0; i < 400; ++i) {
            if (zeroH == h && zeroV == v && painted == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    };
    auto shoot = [&](const std::string& to) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RwTool({"import", "-window", "root", "-crop", crop, "+repage", to});
    };
    std::thread user([&] {
        auto x = [](int32_t v) { return std::to_string(v); };
        if (RwTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Rulers Test$"})
                .empty())
            failed = "the window was never shown";
        else if (!shown(0, 0))
            failed = "the window was never drawn";
        if (failed.empty()) {
            shoot(start);
            // The drag: pressed in the corner, moved in steps, let go inside the pane.
            RwTool({"xdotool", "mousemove", "--sync", x(cornerX), x(cornerY)});
            RwTool({"xdotool", "mousedown", "1"});
            for (int step = 1; step <= 4; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                RwTool({"xdotool", "mousemove", "--sync",
                        x(cornerX + (origin.x + kRwDropX - cornerX) * step / 4),
                        x(cornerY + (origin.y + kRwDropY - cornerY) * step / 4)});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            RwTool({"xdotool", "mouseup", "1"});
            if (!shown(F(kRwDropX - breadth), F(kRwDropY - breadth)))
                failed = "the drag never moved the zero points";
        }
        if (failed.empty()) {
            shoot(moved);
            RwTool({"xdotool", "mousemove", "--sync", x(cornerX), x(cornerY)});
            RwTool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
            if (!shown(0, 0)) failed = "the double click never put the zero points back";
        }
        if (failed.empty()) shoot(restored);
        done = true;
    });
    const bool ran = RunUntil([&] { return done.load(); });
    user.join();
    ASSERT_TRUE(ran) << "the window stopped running";
    ASSERT_TRUE(failed.empty()) << failed;
    // Both zero points went back in one double click: one setting each.
    EXPECT_EQ(window->sets.load(), 2);

    const bool write = std::getenv("VORLANO_WRITE_REFERENCES") != nullptr;
    const int32_t allowed = kRwWidth * kRwHeight / kRwPixelsPerDifference;
    for (const auto& [shot, name] :
         {std::pair{start, "window-start"}, {moved, "window-moved"}, {restored, "window-start"}}) {
        const std::string reference =
            TestSourcePath(std::string("ui/tests/rulers/reference/ruler-") + name + ".png");
        if (write) {
            if (shot != restored)
                std::filesystem::copy_file(shot, reference,
                                           std::filesystem::copy_options::overwrite_existing);
            continue;
        }
        const int32_t far = FarPixels(shot, reference);
        EXPECT_GE(far, 0) << shot << " or " << reference << " cannot be read";
        EXPECT_LE(far, allowed) << shot << " against " << reference;
    }
    // The drag moved the labels, the double click brought them back.
    EXPECT_GT(FarPixels(start, moved), kRwLeastMovedPixels) << moved;
    EXPECT_LE(FarPixels(start, restored), allowed) << restored;
    std::printf("screenshots: %s %s %s\n", start.c_str(), moved.c_str(), restored.c_str());
}

} // namespace
