/*
 * Paints the frame around a toolbar's text field and works out where the field sits in that
 * toolbar. Attach ties the object to its overlay view and enters it as a window procedure, after
 * which WindowProc answers paint messages through PaintFrame. LayoutInToolbar and TextFrame both
 * build on the insets that Margins reads from the control-metrics service. Layout and painting
 * meet in blackFrame: LayoutInToolbar sets it and the next PaintFrame picks the edge by it.
 */
#include "extensions/Spreadsheet/views/win_toolbar_text_overlay.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "desktop/services/win_control_metric.h"
#include "desktop/window_behaviors/view_wrapper.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "word/views/small_text_view.h"
#include "text/styles/ui_text_styles.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

#include <iterator>

TClass CWinToolbarTextOverlay::sClass(kCWinToolbarTextOverlayClassTag, kCViewBehaviorClassTag, 0,
                                      &CWinToolbarTextOverlay::RegisterClass);

namespace {

// The stock black brush, and the messages the frame answers.
constexpr uint32_t kStockBlack = 0xFF000000u;
constexpr uint32_t kPaintMessages[] = {kWMPaint, kWMPrintClientMessage, kWMThemeChangedMessage};

} // namespace

void CWinToolbarTextOverlay::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWinToolbarTextOverlay), nullptr);
}

CWinToolbarTextOverlay* CWinToolbarTextOverlay::Create(CControl* control, IVLUnknown* outer) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    // The service reference passes to the new object, which releases it in its destructor. A
    // missing registry leaves metrics null, so both failures end in the one throw below.
    auto* metrics =
        registry ? static_cast<Sorvex::Win::IWinControlMetric*>(registry->AcquireService(
                       Sorvex::Win::IID_IWinControlMetric, Sorvex::Win::IID_IWinControlMetric))
                 : nullptr;
    if (!metrics) ThrowError(kStatusMissing);
    return new CWinToolbarTextOverlay(control, outer, metrics);
}

CWinToolbarTextOverlay::CWinToolbarTextOverlay(CControl* control, IVLUnknown* outer_,
                                               Sorvex::Win::IWinControlMetric* metrics_)
    : CViewBehavior(control, 0), outer(outer_), metrics(metrics_) {}

CWinToolbarTextOverlay::~CWinToolbarTextOverlay() {
    if (View()) Remove();
    theme = nullptr;
    if (metrics) metrics->Release();
}

// Both interfaces share the one CObject count, so a reference got through either keeps the whole
// object alive.
IVLUnknown* CWinToolbarTextOverlay::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IToolbarTextOverlay) {
        CObject::AddRef();
        return static_cast<IToolbarTextOverlay*>(this);
    }
    if (iid == Sorvex::Win::IID_IWindowProc) {
        CObject::AddRef();
        return static_cast<Sorvex::Win::IWindowProc*>(this);
    }
    return CViewBehavior::AcquireInterface(iid);
}

void CWinToolbarTextOverlay::Attach(CView* overlayView) {
    if (!overlayView) return;
    // The window procedure goes to the registration of the aggregate (or of the view).
    IVLUnknown* from = outer ? outer : overlayView->UnknownInterface();
    if (from) {
        TempRef<Sorvex::Win::IWindowProcRegistration> registration(
            static_cast<Sorvex::Win::IWindowProcRegistration*>(
                from->AcquireInterface(Sorvex::Win::IID_IWindowProcRegistration)));
        // Registration is optional: without that interface the view is still attached below, but
        // this object is not entered for the paint messages.
        if (registration) {
            registration->Register(this, true, kPaintMessages,
                                   static_cast<int32_t>(std::size(kPaintMessages)));
            registered = true;
        }
    }
    AddTo(overlayView);
}

// Gives the insets in the order left, top, right, bottom, as TextFrame uses them; fractions are
// dropped, so 3.7 becomes 3.
void CWinToolbarTextOverlay::Margins(Fixed out[4]) const {
    for (int i = 0; i < 4; ++i)
        out[i] = 0;
    if (!metrics) return;
    const RStyle style(UITextStyle(kEntryLineUITextStyle));
    float insets[4] = {};
    metrics->GetMetrics(&style, false, insets, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 4; ++i)
        out[i] = IntToFixed(static_cast<int32_t>(insets[i]));
}

TRect CWinToolbarTextOverlay::TextFrame(const TPoint& size) const {
    Fixed m[4];
    Margins(m);
    return TRect(m[0], m[1], size.x - m[2], size.y - m[3]);
}

// Leaves frame untouched when an argument is null or no toolbar encloses the view; the search
// starts at the view itself.
void CWinToolbarTextOverlay::LayoutInToolbar(CView* view, Fixed width, TRect* frame) {
    if (!view || !frame) return;
    CView* toolbar = view;
    while (toolbar && !CObject::IsA(toolbar, kCToolbarClassTag))
        toolbar = toolbar->SuperView();
    if (!toolbar) return;
    Fixed m[4];
    Margins(m);
    // The toolbar's frame in the view's coordinates.
    TPoint corners[2] = {TPoint(0, 0), toolbar->Size()};
    // When the view is the toolbar, the corners are already in its coordinates. Otherwise they go
    // through global ones, which works at any nesting depth.
    if (toolbar != view) {
        toolbar->LocalToGlobal(corners, nullptr, 2);
        view->GlobalToLocal(corners, nullptr, 2);
    }
    // The text's height: the text-editing sub-view's, else none.
    Fixed text = 0;
    if (CView* overlay = View())
        if (CView* editor = overlay->FindSubViewWithTag(MivoWord::kSmallTextViewTag, nullptr, 0))
            text = editor->Size().y;
    frame->left = 0;
    frame->right = width;
    // Centres the text rather than the whole field, then moves up by the top margin. For a toolbar
    // from 0 to 30, text 16 high and margins of 2 above and below, top is (0 + 30 - 16) / 2 - 2 =
    // 5 and bottom is 5 + 2 + 2 + 16 = 25.
    frame->top = (corners[0].y + corners[1].y - text) / 2 - m[1];
    frame->bottom = frame->top + m[1] + m[3] + text;
    // In that toolbar a text 30 high gives top -2 and bottom 32, which is past 30, so the frame
    // turns black. A bottom exactly on the toolbar's edge keeps the sunken look.
    blackFrame = frame->bottom > corners[1].y;
}

void CWinToolbarTextOverlay::PaintFrame(HDC context, const RECT& rect) {
    if (!context) return;
    if (!themeTried) {
        // The host draws the classic look only: visual styles are never in use.
        themeTried = true;
        theme = nullptr;
        (void)CWinViewWrapper::IsAppThemedCached();
    }
    HostFillSystemColor(context, rect, kColorWindow);
    // DrawEdge takes a pointer to a rectangle it may change, so it gets a copy. The fill must come
    // first, or it would cover the edge.
    RECT edge = rect;
    if (blackFrame)
        HostFrameRect(context, edge, kStockBlack);
    else
        DrawEdge(context, &edge, kEdgeSunken, kBFRect);
}

int32_t CWinToolbarTextOverlay::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM,
                                           LRESULT* result, Sorvex::Win::TWindowProcContext*) {
    switch (message) {
    case kWMPaint: {
        PAINTSTRUCT paint;
        // EndPaint must follow on each path, also when painting throws. The pair marks the update
        // region valid; without that Windows would go on sending WM_PAINT.
        HDC context = BeginPaint(window, &paint);
        try {
            RECT client{};
            GetClientRect(window, &client);
            if (context) PaintFrame(context, client);
        } catch (...) {
            EndPaint(window, &paint);
            throw;
        }
        EndPaint(window, &paint);
        if (result) *result = 0;
        return Sorvex::Win::kWindowProcHandled;
    }
    case kWMPrintClientMessage:
        if (HDC context = reinterpret_cast<HDC>(wParam)) {
            RECT client{};
            GetClientRect(window, &client);
            PaintFrame(context, client);
        }
        if (result) *result = 1;
        return Sorvex::Win::kWindowProcHandled;
    case kWMThemeChangedMessage:
        if (theme) {
            theme = nullptr;
            themeTried = false;
        }
        return Sorvex::Win::kWindowProcPass;
    default:
        return Sorvex::Win::kWindowProcPass;
    }
}
