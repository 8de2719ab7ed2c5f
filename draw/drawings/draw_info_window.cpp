#include "draw/drawings/draw_info_window.h"

#include "components/styles/field_lengths.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "draw/drawings/draw_selection.h"
#include "runtime/application/application.h"
#include "storage/documents/measure_kind_units.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <string>

namespace {

constexpr double kFixedOne = 65536.0;
// The window's texts: its title, then the labels of its lines.
constexpr int16_t kStrListDrawInfo = 75;
constexpr int32_t kTextTitle = 1;
constexpr int32_t kTextFirstLabel = 2;
// The lines the window shows, their tags in order; the room (points) of a line and its label,
// and the margin round them.
constexpr uint32_t kLineTags[] = {kDrawInfoCount, kDrawInfoLeft, kDrawInfoTop, kDrawInfoWidth,
                                  kDrawInfoHeight};
constexpr int32_t kLineHeight = 18;
constexpr int32_t kLineStep = 26;
constexpr int32_t kLabelWidth = 100;
constexpr int32_t kMargin = 12;
constexpr int32_t kDefaultWidth = 260;
// Shown for a place or a size while no object is selected.
constexpr char16_t kNothing[] = u"\u2014";

void Show(CWindow* window, uint32_t tag, const std::u16string& text) {
    CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
    if (view && view->IsA(kCStaticTextClassTag))
        static_cast<CStaticText*>(view)->SetText(CStr(text.c_str()));
}

std::u16string Number(int32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

CStr InfoText(int32_t index) {
    CStr text;
    TStringList(kStrListDrawInfo, nullptr).GetString(index, &text);
    return text;
}

TRect Frame(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return TRect(IntToFixed(left), IntToFixed(top), IntToFixed(right), IntToFixed(bottom));
}

// The window's lines: each a label and the text the window fills in (tagged).
void Build(CWindow* window) {
    window->SetTitle(InfoText(kTextTitle));
    const int32_t width = window->Size().x > 0 ? window->Size().x >> 16 : kDefaultWidth;
    const CStr none;
    int32_t top = kMargin;
    int32_t label = kTextFirstLabel;
    for (const uint32_t tag : kLineTags) {
        const CStr text = InfoText(label++);
        const TRect labelFrame = Frame(kMargin, top, kMargin + kLabelWidth, top + kLineHeight);
        TempRef<CStaticText> name(
            new CStaticText(nullptr, window, &labelFrame, 0, &text, 0, 0, 0, 0));
        const TRect valueFrame =
            Frame(kMargin + kLabelWidth, top, width - kMargin, top + kLineHeight);
        TempRef<CStaticText> value(
            new CStaticText(nullptr, window, &valueFrame, tag, &none, 0, 0, 0, 0));
        top += kLineStep;
    }
}

void Fill(CWindow* window, CDrawSelection* selection) {
    const int32_t count = selection ? selection->CountSelection() : 0;
    Show(window, kDrawInfoCount, Number(count));
    const TRect bounds = count > 0 ? selection->Bounds() : TRect();
    // A selection whose objects have no bounds counts as none.
    const bool placed = count > 0 && bounds.left <= bounds.right && bounds.top <= bounds.bottom;
    const auto length = [&](uint32_t kind, Fixed value) {
        return placed ? DocumentLengthText(selection, kind, value / kFixedOne)
                      : std::u16string(kNothing);
    };
    Show(window, kDrawInfoLeft, length(kMeasureHorizontal, bounds.left));
    Show(window, kDrawInfoTop, length(kMeasureVertical, bounds.top));
    Show(window, kDrawInfoWidth, length(kMeasureHorizontalSize, bounds.right - bounds.left));
    Show(window, kDrawInfoHeight, length(kMeasureVerticalSize, bounds.bottom - bounds.top));
}

// The selection the open window shows; not counted: the selection tells the window as it goes.
CDrawSelection* sShown = nullptr;

CWindow* OpenWindow() {
    ITemplateWindows* windows = TemplateWindows();
    CObject* open = windows ? windows->FindWindow(kDrawInfoWindow) : nullptr;
    return CObject::IsA(open, kCWindowClassTag) ? static_cast<CWindow*>(open) : nullptr;
}

// A refill that fails leaves the window's texts as they were: the change it follows stands.
void Refill(CWindow* window, CDrawSelection* selection) {
    try {
        Fill(window, selection);
    } catch (CException* e) {
        e->Release();
    }
}

struct TInstallDrawInfoWindow {
    TInstallDrawInfoWindow() { SetWindowOpener(kDrawInfoWindow, &OpenDrawInfoWindow); }
} sInstallDrawInfoWindow;

} // namespace

void OpenDrawInfoWindow(CObject* owner) {
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return;
    auto* selection = CObject::IsA(owner, kCDrawSelectionClassTag)
                          ? static_cast<CDrawSelection*>(owner)
                          : nullptr;
    if (CObject* open = windows->FindWindow(kDrawInfoWindow)) {
        sShown = selection;
        if (CObject::IsA(open, kCWindowClassTag)) Fill(static_cast<CWindow*>(open), selection);
        windows->SelectWindow(open);
        return;
    }
    TempRef<CObject> made(windows->CreateWindow(kDrawInfoWindow, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return;
    auto* window = static_cast<CWindow*>(made.Get());
    try {
        Build(window);
        sShown = selection;
        Fill(window, selection);
        windows->ShowWindow(window);
    } catch (...) {
        windows->CloseWindow(window);
        throw;
    }
}

void DrawInfoSelectionChanged(CDrawSelection* selection) {
    if (!selection) return;
    CWindow* window = OpenWindow();
    if (!window) return;
    sShown = selection;
    Refill(window, selection);
}

void DrawInfoSelectionGone(CDrawSelection* selection) {
    if (!selection || selection != sShown) return;
    sShown = nullptr;
    if (CWindow* window = OpenWindow()) Refill(window, nullptr);
}

void DrawInfoDrawingChanged(CDrawContents* drawing) {
    if (!drawing || !sShown || sShown->Contents() != drawing) return;
    if (CWindow* window = OpenWindow()) Refill(window, sShown);
}
