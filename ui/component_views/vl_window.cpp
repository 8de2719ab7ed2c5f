#include "ui/component_views/vl_window.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"
#include "ui/component_views/window_content.h"

TClass CVLWindow::sClass(kCVLWindowClassTag, kCWindowClassTag, 0, &CVLWindow::RegisterClass);

namespace {
CVLWindow::TContentBuilder sContentBuilder = nullptr;
} // namespace

CVLWindow::TContentBuilder CVLWindow::SetContentBuilder(TContentBuilder builder) {
    const TContentBuilder before = sContentBuilder;
    sContentBuilder = builder;
    return before;
}

CVLWindow::CVLWindow(CObject* home, int8_t kind) : CWindow(home, kind) {}

CVLWindow::~CVLWindow() {
    if (content) content->Release();
}

void CVLWindow::SetWindowContent(ISorvexWindowContent* newContent, int16_t persistentIndex) {
    if (!newContent) ThrowError(kStatusMissing);
    newContent->AddRef();
    if (content) content->Release();
    content = newContent;
    content->SetWindowSite(UnknownInterface());
    SetPersListIndex(persistentIndex);
    CStr title;
    content->GetTitle(&title);
    SetTitle(title);
}

void CVLWindow::TakeContentView() {
    if (!content || SubViewCount() > 0) return;
    CView* view = sContentBuilder ? sContentBuilder(this, content) : nullptr;
    if (!view) view = content->CreateContentView();
    if (!view) return;
    TempRef<CView> made(view);
    view->SetLocation(TPoint(0, 0));
    view->SetSizeDirect(Size());
    AddSubView(view, nullptr, 0);
}

void CVLWindow::SetVisible(bool visible) {
    if (visible) TakeContentView();
    CWindow::SetVisible(visible);
}

void CVLWindow::CloseWindow(int32_t how) {
    AddRef();
    TempRef<CVLWindow> hold(this);
    if (ISorvexWindowContent* held = content) {
        content = nullptr;
        held->SetWindowSite(nullptr);
        held->Release();
    }
    // The window leaves its document's list of windows.
    if (CObject* data = WindowData(); CObject::IsA(data, kCDocumentClassTag)) {
        SetWindowData(nullptr);
        static_cast<CDocument*>(data)->SetWindow(this, false);
    }
    CWindow::CloseWindow(how);
    if (open) {
        open = false;
        Release(); // the reference the window held on itself while open
    }
}

void CVLWindow::HoldWhileOpen() {
    if (open) return;
    open = true;
    AddRef();
}

bool CVLWindow::ShowsComponent(const CMivoComponent* component) const {
    if (!content || !component) return false;
    TToken token;
    content->GetContentToken(&token);
    return *token == component;
}
