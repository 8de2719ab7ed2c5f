#include "extensions/Chartwork/views/gallery_command.h"

#include "components/component_list/component_list.h"
#include "components/kernel/component_windows.h"
#include "components/kernel/tenants.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "desktop/mdi/mdi_frame.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/mivo_document.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

#include <vector>

namespace {
// The chart the drawing's object `index` shows, or null.
CGContents* ChartShownBy(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    CTenants* tenants = drawing->Tenants();
    if (!drawing->ObjectHead(index, &head) || head.tenant == 0 || !tenants ||
        !tenants->ElementValid(head.tenant))
        return nullptr;
    CObject* shown = TenantObjectOf(tenants->AddressAt(head.tenant));
    return CObject::IsA(shown, kCGContentsClassTag) ? static_cast<CGContents*>(shown) : nullptr;
}

// The selection of the context: the context itself, its window's, or, for the application,
// the selection the user works in.
CSelection* SelectionOf(CObject* context) {
    if (CObject::IsA(context, kCSelectionClassTag)) return static_cast<CSelection*>(context);
    CContextTarget* target = nullptr;
    if (CObject::IsA(context, kCContextTargetClassTag))
        target = static_cast<CContextTarget*>(context);
    else if (CObject::IsA(context, kCWindowClassTag))
        target = static_cast<CWindow*>(context)->ContextTarget();
    if (target) return target->TopSelection();
    if (!gApplication) return nullptr;
    CObject* current = gApplication->LookupTargeteer(kTargetSelection);
    if (CObject::IsA(current, kCSelectionClassTag)) return static_cast<CSelection*>(current);
    // Where the program sends the messages of its menus: the document window the user works
    // in, or the selection a temporary targeteer names.
    CObject* window = DefaultTarget();
    if (CObject::IsA(window, kCSelectionClassTag)) return static_cast<CSelection*>(window);
    TempRef<CWindow> active;
    active.Attach(ActiveDocumentWindow());
    target = active ? active->ContextTarget() : nullptr;
    return target ? target->TopSelection() : nullptr;
}

// The entry of the record: its group's name and its number. A chart without a kind yet (a new
// one) takes any choice, the entry it shows first too.
bool SameChoice(TMessage* message, CGContents* chart) {
    if (!chart->GetType()) return false;
    TempRef<TValue> entry(message->LookupElement(kElemCgGalleryEntry));
    if (!entry || entry->IsEmpty() || entry->GetInt32() != chart->GalleryEntry()) return false;
    TempRef<TValue> asked(message->LookupElement(kElemCgGalleryGroupName));
    TValue current;
    chart->GetProperty(kElemCgGalleryGroupName, &current, nullptr, false);
    TempRef<CStr> a(asked ? asked->AcquireStr() : nullptr);
    TempRef<CStr> b(current.IsEmpty() ? nullptr : current.AcquireStr());
    return a && b && a->ToUTF16() == b->ToUTF16();
}

} // namespace

CWindow* ActiveDocumentWindow() {
    CObject* window = DefaultTarget();
    if (CObject::IsA(window, kCDesktopClassTag))
        window = static_cast<CDesktop*>(window)->FrontWindow();
    // The frame: its active document window.
    if (CObject::IsA(window, kCMDIFrameClassTag))
        return static_cast<CMDIFrame*>(window)->AcquireActiveWindow();
    if (!CObject::IsA(window, kCWindowClassTag)) return nullptr;
    window->AddRef();
    return static_cast<CWindow*>(window);
}

CGContents* ChartShownInWindow(CMivoDocument* document, CWindow* window) {
    auto* components =
        document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    const auto find = ComponentWindowCalls().findComponentWindow;
    if (!components || !find || !window) return nullptr;
    for (int32_t i = 1; i <= components->Count(); ++i) {
        if (!components->ComponentValid(i)) continue;
        auto* chart = dynamic_cast<CGContents*>(components->ComponentObjectAt(i));
        if (chart && find(chart) == static_cast<CObject*>(window)) return chart;
    }
    return nullptr;
}

namespace {
// The chart in its own window that the context stands for: the context when it is such a
// window, else, with no context, the document window the user works in.
CGContents* ChartInOwnWindow(CObject* context) {
    TempRef<CWindow> window;
    if (CObject::IsA(context, kCWindowClassTag)) {
        context->AddRef();
        window.Attach(static_cast<CWindow*>(context));
    } else if (!context) {
        window.Attach(ActiveDocumentWindow());
    }
    if (!window) return nullptr;
    return ChartShownInWindow(dynamic_cast<CMivoDocument*>(WindowDocument(window.Get())),
                              window.Get());
}
} // namespace

CGContents* GalleryChartOf(CObject* context) {
    CSelection* selection = SelectionOf(context);
    // A chart's own selection (its window's, or the parts a click into a chart selected).
    if (CObject::IsA(selection, kCGSelectionClassTag))
        if (CGContents* chart = static_cast<CGSelection*>(selection)->Contents()) return chart;
    if (!CObject::IsA(selection, kCDrawSelectionClassTag)) return ChartInOwnWindow(context);
    auto* objects = static_cast<CDrawSelection*>(selection);
    CDrawContents* drawing = objects->Contents();
    if (!drawing) return nullptr;
    const std::vector<int32_t> chosen = objects->Selected();
    if (chosen.size() == 1) return ChartShownBy(drawing, chosen.front());
    if (!chosen.empty()) return nullptr;
    // Nothing of the page selected: the one chart whose parts a click selected.
    CGContents* found = nullptr;
    for (int32_t index = 1; index <= drawing->Count(); ++index) {
        CGContents* chart = ChartShownBy(drawing, index);
        CGSelection* parts = chart ? chart->GetSelection(0, nullptr) : nullptr;
        if (!parts || parts->Tokens().empty() || chart == found) continue;
        if (found) return nullptr;
        found = chart;
    }
    return found;
}

int32_t GalleryDialogMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    chart->AddRef();
    TempRef<CGContents> hold(chart);
    // The dialog starts from the chart's kind: its group's name and entry.
    TempRef<TMessage> message(new TMessage(kMsgCgApplyGallery, nullptr));
    TValue name;
    if (chart->GetProperty(kElemCgGalleryGroupName, &name, nullptr, false) >= 0 && !name.IsEmpty())
        message->SetElement(kElemCgGalleryGroupName, &name, true);
    TValue entry(kTypeInt16, static_cast<uint16_t>(chart->GalleryEntry()));
    message->SetElement(kElemCgGalleryEntry, &entry, true);
    try {
        gApplication->AskUser(kCgGalleryDialog, chart, message.Get());
    } catch (CException* x) {
        // Cancelled: the chart stays as it is.
        if (!x->IsA(kCCancelExceptionClassTag)) throw;
        x->Release();
        return 0;
    }
    if (SameChoice(message.Get(), chart)) return 0;
    TToken direct(chart, nullptr);
    message->SetElement(kElemDirectObject, &direct, true);
    if (CMsgDispatcher* dispatcher = gApplication->MsgDispatcher())
        dispatcher->PostMessage(message.Get(), chart, nullptr, kPostRecord);
    return 0;
}

namespace {

void GalleryHandler(TMessage* message, uint32_t) {
    const int32_t answer = GalleryDialogMessage(message, nullptr);
    // The query's answer is what enables the command: a disabled one is reported as such.
    if (answer < 0) ThrowError(answer);
}

TMsgReg sGalleryMessage(kMsgCgGalleryDialog, &GalleryHandler);
TMsgReg sGalleryQuery(kMsgCgGalleryDialog | kMsgQueryBit, &GalleryHandler);

} // namespace
