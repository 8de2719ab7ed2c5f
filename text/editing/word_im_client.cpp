#include "text/editing/word_im_client.h"

#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_views.h"

#include <utility>

namespace {

// The context a service of the registry makes for the client, or null.
Sorvex::IIMContext* ContextFrom(const TGUID& serviceId, Sorvex::IIMClient* client,
                                Sorvex::IIMContext* previous) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<Sorvex::IIMService> service(static_cast<Sorvex::IIMService*>(
        registry->AcquireService(serviceId, Sorvex::IID_IIMService)));
    return service ? service->CreateContext(client, previous) : nullptr;
}

} // namespace

XWordIMClient::XWordIMClient(CTextSelList* selection, CView* view_)
    : owner(selection), view(view_) {
    context = ContextFrom(Sorvex::kInputMethodServiceId, this, nullptr);
}

XWordIMClient::~XWordIMClient() {
    if (context) context->Release();
}

IVLUnknown* XWordIMClient::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IIMClient)) return nullptr;
    AddRef();
    return this;
}

int32_t XWordIMClient::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

CView* XWordIMClient::AcquireView() {
    if (!owner || !view) return nullptr;
    if (gFocusViews)
        if (CObject* object = gFocusViews->ViewObject(view)) object->AddRef();
    return view;
}

bool XWordIMClient::UpdateComposition(const Sorvex::TIMReplacement*, int32_t, int32_t) {
    // Compositions are not taken yet: nothing is applied.
    return false;
}

void XWordIMClient::SetRevealRange(int32_t, int32_t) {}

void XWordIMClient::StyleAt(RStyle*, int32_t) {}

int32_t XWordIMClient::CaretGeometry(int32_t, float* x, float* y, float* height, float* ascent,
                                     float* angle) {
    if (x) *x = 0;
    if (y) *y = 0;
    if (height) *height = 0;
    if (ascent) *ascent = 0;
    if (angle) *angle = 90;
    // Without a composition there is no laid-out position to give.
    return Usable() ? -2 : -1;
}

int32_t XWordIMClient::OffsetFromPoint(float, float, bool, int32_t* offset, int32_t* second) {
    if (offset) *offset = 0;
    if (second) *second = 0;
    return 2;
}

void XWordIMClient::SetContext(Sorvex::IIMContext* given) {
    if (given) given->AddRef();
    if (context) context->Release();
    context = given;
    quickTyping = false;
}

void XWordIMClient::UseQuickTyper() {
    if (quickTyping || !owner) return;
    Sorvex::IIMContext* made = ContextFrom(Sorvex::kQuickTyperServiceId, this, context);
    if (!made) return;
    if (context) context->Release();
    context = made;
    context->Activate();
    quickTyping = true;
}

void XWordIMClient::Activate() {
    if (Usable()) context->Activate();
}

void XWordIMClient::CompleteComposition() {
    if (Usable() && CompositionActive()) context->EndComposition(false);
}

void XWordIMClient::CancelComposition() {
    if (Usable() && CompositionActive()) context->EndComposition(true);
}

void XWordIMClient::CloseCandidateList() {
    if (Usable()) context->CloseCandidateList();
}

void XWordIMClient::Detach() {
    owner = nullptr;
    view = nullptr;
    if (context) std::exchange(context, nullptr)->Release();
}
