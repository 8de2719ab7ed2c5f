/*
 * Hands single objects of a drawing out as frames that a host can size, place in its own views and
 * draw. The server is itself a drawing and keeps one counted reference to each frame it makes. A
 * frame knows its object by a data reference, which its methods resolve to the current index
 * whenever they need it, and it does nothing or answers zero when the reference no longer
 * resolves. Each view holds a counted reference to its frame, while the frame lists its views
 * uncounted. A frame can outlive the server, so its code tests the server pointer before use.
 */
#include "draw/tools/frame_server.h"

#include "components/component_list/component_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "components/kernel/container_views.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstring>

TClass CDrawFrameServer::sClass(kCDrawFrameServerClassTag, kCDrawContentsClassTag, 0,
                                &CDrawFrameServer::RegisterClass);

namespace {

// The creation record's tenant: the content's own component.
constexpr uint32_t kTypeCreationRecord = 0x37040;
// Draw modes: everything, the fill, the frame.
constexpr uint16_t kDrawAll = 0xFFFF;
constexpr uint16_t kDrawFill = 0x1;
constexpr uint16_t kDrawFrame = 0x2;
// The transfer mark: the object is being carried elsewhere and is not drawn.
constexpr uint32_t kDrawObjTransferring = 0x200000;

// Constructor arguments arrive as plain integers, in the order RegisterClass adds the parameters:
// the owner's pointer, then the index.
CObject* MakeFrameServer(uintptr_t owner, uintptr_t index) {
    return new CDrawFrameServer(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* MakeStoredFrameServer(const RItem& item, TClassInstanceSize size) {
    return new CDrawFrameServer(item, size);
}

// A frame server of the document, its drawing's tools those of the document.
IVLUnknown* MakeDocumentFrameServer(CMivoDocument* document, const TGUID& iid) {
    // The TempRef drops the construction reference on return, so the caller's hold is the one
    // AcquireInterface adds.
    TempRef<CDrawFrameServer> server(new CDrawFrameServer(document));
    server->ModuleDocument();
    return server->AcquireInterface(iid);
}

bool OwnOrBase(const TGUID& iid, const TGUID& own) {
    return iid == own || iid == IID_IVLUnknown;
}

} // namespace

void CDrawFrameServer::RegisterClass() {
    const int32_t maker = RegisterMaker(kCDrawFrameServerClassTag, &MakeFrameServer);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CDrawFrameServer), &MakeStoredFrameServer);
    // Hands the drawing module a function pointer, through which it can make frame servers without
    // naming this class.
    CDrawModule::SetFrameServerMaker(&MakeDocumentFrameServer);
}

CDrawFrameServer::CDrawFrameServer(CMivoDocument* document) : CDrawContents(document) {}

CDrawFrameServer::CDrawFrameServer(const CObject* owner, int32_t index)
    : CDrawContents(owner, index) {}

CDrawFrameServer::CDrawFrameServer(const RItem& item, TClassInstanceSize size)
    : CDrawContents(item, size) {}

CDrawFrameServer::~CDrawFrameServer() {
    // A host or a view may still hold a frame, so each is told the server is going before the list
    // gives up its reference. The other order could destroy a frame while it still calls into this
    // half-destroyed server.
    for (TDrawFrameObject* frame : frames) {
        frame->ServerGone();
        frame->Release();
    }
    frames.clear();
}

IVLUnknown* CDrawFrameServer::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IFrameServer)) return CDrawContents::AcquireInterface(iid);
    AddRef();
    return static_cast<IFrameServer*>(this);
}

// Makes a rectangle object with the content as its tenant, sized by asking the content, and
// returns a new data reference to it. The frame built on that reference gives it back in its
// destructor. Throws when the object can't be made.
int32_t CDrawFrameServer::MakeFrameObject(TToken* content) {
    // The size the content asks for; one that does not answer keeps 100 x 100.
    TFrameSizeRequest request;
    if (content && content->Object()) {
        TValue asked(kTypeFrameSizeRecord, &request, sizeof request, false);
        TempRef<TMessage> query(new TMessage(kMsgFrameSizeQuery, nullptr));
        query->AddElement(kElemFrameSizeRecord, &asked, true);
        if (content->Object()->Message(query.Get()) >= 0) {
            TempRef<TValue> answer(query->LookupParameter(kElemFrameSizeRecord));
            if (answer.Get() && answer->payload && answer->size >= int16_t{sizeof request})
                std::memcpy(&request, reinterpret_cast<const void*>(answer->payload),
                            sizeof request);
        }
    }
    // Each side is checked on its own: an answer of width 0 with a good height replaces the width
    // alone.
    if (request.width < kFixedOne) request.width = kFrameSmallestSide;
    if (request.height < kFixedOne) request.height = kFrameSmallestSide;

    // The rectangle starts at the origin, so its right and bottom are the width and height that
    // GetSize later works out from the bounds.
    const TRect frame(0, 0, request.width, request.height);
    TValue data(kTypeRect, &frame, sizeof frame, false);
    TRecord properties(kTypeCreationRecord);
    if (content) properties.SetElement(kPropOwnComponentToken, content, true);
    TValue result;
    TValue* whole = MakePartCode(0, 0, 1);
    TToken place(this, whole);
    whole->Release();
    // Without content the properties are null, so the rectangle is made with no tenant.
    const int32_t status = CreateElement(nullptr, kCRectDToolClassTag, &place, &data,
                                         content ? &properties : nullptr, &result);
    if (status < 0) ThrowError(status);
    int32_t index = 0;
    int16_t part = 0;
    uint16_t sub = 0;
    // The type test must come first, because the cast to a token is valid only after it. Index 0
    // would name no object, so anything below 1 is refused as well.
    if (result.Type() != kTypeToken ||
        !ResolvePartCode(static_cast<const TToken*>(&result)->PartCode(), &index, &part, &sub) ||
        index < 1)
        ThrowError(kStatusDrawNotHandled);
    return CreateObjectDataRef(index, 0);
}

IVLUnknown* CDrawFrameServer::CreateFrame(TToken* content, const TGUID& iid) {
    const int32_t reference = MakeFrameObject(content);
    auto* frame = new TDrawFrameObject(this, reference);
    frames.push_back(frame); // the list keeps the frame's first reference
    return frame->AcquireInterface(iid);
}

// One frame serves each object reference: a second request finds the listed frame and only adds a
// reference for the caller. A new frame takes its own data reference on the object, to balance the
// one its destructor removes.
IVLUnknown* CDrawFrameServer::GetFrame(int32_t objectRef, const TGUID& iid) {
    const auto found = std::find_if(frames.begin(), frames.end(), [&](TDrawFrameObject* f) {
        return f->GetObjectRef() == objectRef;
    });
    if (found != frames.end()) return (*found)->AcquireInterface(iid);
    // A frame for an object the server already holds: no drawing object is made.
    if (objectRef > 0 && GetRefObject(objectRef) > 0)
        CreateObjectDataRef(GetRefObject(objectRef), 0);
    auto* frame = new TDrawFrameObject(this, objectRef);
    frames.push_back(frame);
    return frame->AcquireInterface(iid);
}

void CDrawFrameServer::Forget(TDrawFrameObject* frame) {
    frames.remove(frame);
}

// ---- the frame ----

TDrawFrameObject::TDrawFrameObject(CDrawFrameServer* server, int32_t objectRef)
    : objectRef(objectRef), server(server) {}

TDrawFrameObject::~TDrawFrameObject() {
    if (site) site->Release();
    for (TDrawFrameView* view : views)
        view->FrameGone();
    // Gives back the data reference taken when the frame was made. Index 0 means the object is
    // already gone, leaving nothing to remove.
    if (server && objectRef > 0) {
        if (const int32_t index = server->GetRefObject(objectRef))
            server->RemoveObjectDataRef(index, 0);
    }
}

IVLUnknown* TDrawFrameObject::AcquireInterface(const TGUID& iid) {
    if (!OwnOrBase(iid, IID_IFrameObject)) return nullptr;
    AddRef();
    return this;
}

int32_t TDrawFrameObject::Release() {
    // The count is copied first, since no member may be read once the object has deleted itself.
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

void TDrawFrameObject::SetSite(IVLUnknown* given) {
    // The new site is acquired before the old one is released, so setting the same site again
    // can't drop its last reference in between. Null clears the site.
    IFrameSite* kept =
        given ? static_cast<IFrameSite*>(given->AcquireInterface(IID_IFrameSite)) : nullptr;
    if (site) site->Release();
    site = kept;
}

void TDrawFrameObject::DeleteObject() {
    if (!server || objectRef <= 0) return;
    const int32_t index = server->GetRefObject(objectRef);
    if (index < 1) return;
    server->DeleteOne(index, 0, nullptr);
}

// The size is the extent of the bounds: left 20 and right 120 give a width of 100. It stays zero
// without a server or object.
void TDrawFrameObject::GetSize(TPoint* out) {
    *out = TPoint();
    if (!server) return;
    const int32_t index = server->GetRefObject(objectRef);
    TDrawObjHeader head{};
    if (index < 1 || !server->ObjectHead(index, &head)) return;
    *out = TPoint(head.bounds.right - head.bounds.left, head.bounds.bottom - head.bounds.top);
}

IVLUnknown* TDrawFrameObject::CreateView(CView* hostView, const TPoint& position,
                                         const TGUID& iid) {
    auto* view = new TDrawFrameView(this, hostView, position);
    views.push_back(view);
    IVLUnknown* answer = view->AcquireInterface(iid);
    // Drops the construction reference: the count goes from 1 to 2 on acquiring and back to 1,
    // which is the caller's. If the interface was refused, the count reaches 0 here, the view is
    // deleted and takes itself off the list, and the answer is null.
    view->Release();
    return answer;
}

void TDrawFrameObject::Forget(TDrawFrameView* view) {
    views.remove(view);
}

// ---- the view of a frame ----

TDrawFrameView::TDrawFrameView(TDrawFrameObject* frame, CView* hostView, const TPoint& position)
    : hostView(hostView), position(position), frame(frame) {
    // Keeps the frame alive as long as the view, even if the host lets go of it first.
    frame->AddRef();
    if (hostView) hostView->AddRef();
    CDrawFrameServer* server = frame->Server();
    const int32_t index = server ? server->GetRefObject(frame->GetObjectRef()) : 0;
    TDrawObjHeader head{};
    // The index is 0 when there is no server, so testing it first also guards the call through the
    // server pointer. An object without a tenant gets no contents view.
    if (index > 0 && server->ObjectHead(index, &head) && head.tenant != 0 && hostView) {
        contentsView =
            server->CreateContentsView(head.tenant, dynamic_cast<CWindow*>(hostView->Window()));
        if (contentsView) {
            contentsView->MoveTo(position, 0);
            hostView->AddSubView(contentsView, nullptr, 0);
        }
    }
}

TDrawFrameView::~TDrawFrameView() {
    if (frame) {
        // Forget has to come before Release, which may destroy the frame and its list.
        frame->Forget(this);
        frame->Release();
    }
    if (contentsView) contentsView->Release();
    if (hostView) hostView->Release();
}

IVLUnknown* TDrawFrameView::AcquireInterface(const TGUID& iid) {
    if (!OwnOrBase(iid, IID_IFrameView)) return nullptr;
    AddRef();
    return this;
}

int32_t TDrawFrameView::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

// Takes the contents view out of the host and the view off the frame's list, but keeps the
// references until the last Release. The destructor doesn't detach the contents view, so Close
// belongs before that Release.
void TDrawFrameView::Close() {
    if (contentsView && hostView) hostView->RemoveSubView(contentsView, 0);
    if (frame) frame->Forget(this);
}

void TDrawFrameView::MoveTo(const TPoint& where) {
    // Draw shifts the fill and border by this position, so it must change together with the
    // contents view.
    position = where;
    if (contentsView) contentsView->MoveTo(where, 0);
}

void TDrawFrameView::Draw(IFocus* focus) {
    CDrawFrameServer* server = frame ? frame->Server() : nullptr;
    if (!focus || !server) return;
    const int32_t index = server->GetRefObject(frame->GetObjectRef());
    TDrawObjHeader head{};
    if (index < 1 || !server->ObjectHead(index, &head)) return;
    if (head.flags & kDrawObjTransferring) return;
    CDrawTool* tool = server->GetPrimitiveToolClass(index);
    if (!tool) return;
    CMivoDocument* document = server->MivoDocument();
    // Showing as printed counts like printing: objects without the print flag are then left out.
    const bool asPrinted = focus->IsPrinting() || (document && document->ShowAsPrinted());
    if (!focus->IsRectVisible(head.bounds) || (asPrinted && !(head.flags & kDrawObjPrints))) return;
    focus->SaveState();
    // Returns to the state at entry and saves it again, so exactly one saved state is outstanding
    // and the single restore at the end, or in the catch, matches.
    auto reset = [&] {
        focus->RestoreState();
        focus->SaveState();
    };
    try {
        focus->Translate(position.x, position.y);
        THeldDrawRecord record(server, index, false);
        if (head.tenant == 0) {
            tool->Draw(server, index, &record.handle, record.size, focus, kDrawAll, false);
        } else {
            // The fill, the tenant in its own mapping, then the border over it.
            tool->Draw(server, index, &record.handle, record.size, focus, kDrawFill, false);
            if (contentsView) {
                // The contents view applies its own mapping, so the shift to the frame's position
                // must be undone first; otherwise the tenant would be moved twice. The shift is
                // put back afterwards for the border.
                reset();
                contentsView->TransformForView(focus);
                contentsView->Display(focus, kDrawFrame);
                reset();
                focus->Translate(position.x, position.y);
            }
            tool->Draw(server, index, &record.handle, record.size, focus, kDrawFrame, false);
        }
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}
