#include "desktop/drag_drop/dragger.h"

#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "runtime/application/selections/selection.h"
#include "host/input/double_click_time.h"
#include "transfer/translator_registry/translator_registry.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "storage/documents/document.h"
#include "ui/hilite/hilite_service.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>

TClass CDragger::sClass(kCDraggerClassTag, kCObjectClassTag, 0, &CDragger::RegisterClass);

CDragger::CDragger(CMouseTracker* t) : tracker(t) {}

CDragger::~CDragger() {
    ForgetSource();
    for (TTokenItem* item : tokenItems)
        delete item;
    SetScroller(&hScroller, nullptr);
    SetScroller(&vScroller, nullptr);
    SetScroller(&hilitedView, nullptr);
    SetScroller(&lastDropView, nullptr);
    if (hiliteController) hiliteController->Release();
    if (sourceView) sourceView->Release();
    if (dropView) dropView->Release();
}

void CDragger::ForgetSource() {
    if (data) data->Release();
    if (selection) selection->Release();
    if (value) value->Release();
    data = nullptr;
    selection = nullptr;
    value = nullptr;
    propertyTag = 0;
    dropProperty = 0;
    prepared = false;
    dragTokens.Dispose();
    refCon.Dispose();
    outline.clear();
}

void CDragger::SetSourceView(CView* view) {
    if (view) view->AddRef();
    if (sourceView) sourceView->Release();
    sourceView = view;
}

void CDragger::SetDragData(IVLUnknown* d, IFocus*, TValue*) {
    ForgetSource();
    if (d) d->AddRef();
    data = d;
}

void CDragger::SetDragSelection(CSelection* s, IFocus*, TValue* info) {
    ForgetSource();
    if (s) s->AddRef();
    selection = s;
    if (info) refCon = *info;
}

void CDragger::SetDragProperty(uint32_t tag, const TValue* v, RShape*, IFocus*) {
    ForgetSource();
    if (v) v->AddRef();
    value = v;
    propertyTag = tag;
    // A dragged property drops as itself.
    dropProperty = tag;
}

void CDragger::PrepareDrag(bool background) {
    preparedInBackground = background;
    flags = background ? (flags | kDragAsynchronous) : (flags & ~kDragAsynchronous);
    // A dragged selection outlines itself and hands over what it selects.
    try {
        if (selection && !prepared) {
            dragTokens.Dispose();
            outline.clear();
            selection->PrepareDrag(this, true);
        }
    } catch (...) {
        IntersectLastItem();
        lastItemOpen = false;
        throw;
    }
    IntersectLastItem();
    lastItemOpen = false;
    // A selection's objects drop as the property the first names (a master page dragged onto a
    // page, say).
    if (selection && tokenItems.empty()) SelectionDropProperty();
    // A property drops from a single item only.
    if (TokenItemCount() > 1 || (tokenItems.empty() && DragTokenCount() > 1)) dropProperty = 0;
    flags &= ~kDragAsynchronous;
    flags |= kDragMinimalDone | kDragPrepared;
    prepared = true;
}

int32_t CDragger::DragTokenCount() const {
    int32_t count = 0;
    TTokenIterator walk(&dragTokens, kTokenIterateAsStored);
    for (TToken* token = nullptr; walk.PlusPlus(&token);)
        ++count;
    return count;
}

void CDragger::SelectionDropProperty() {
    dropProperty = 0;
    TTokenIterator walk(&dragTokens, kTokenIterateAsStored);
    TToken* token = nullptr;
    if (!walk.PlusPlus(&token) || !token) return;
    CObject* object = **token;
    TValue property;
    if (object && object->GetProperty(kPropDropProperty, &property, token->PartCode(), false) >= 0)
        dropProperty = property.GetTag();
}

CObject* CDragger::DropView() {
    return dropView;
}

void CDragger::SetDropView(CView* view) {
    if (view) view->AddRef();
    if (dropView) dropView->Release();
    dropView = view;
}

void CDragger::AddDragToken(const TToken& token) {
    dragTokens.AddToList(const_cast<TToken*>(&token), true, true);
}

void CDragger::AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    outline.push_back(TRect{left, top, right, bottom});
}

void CDragger::TrackStateChange(int32_t state, uint32_t) {
    if (state >= kTrackStateBegins && state <= kTrackStateOther) {
        SetScroller(&hScroller, nullptr);
        SetScroller(&vScroller, nullptr);
    }
}

void CDragger::RunDrag(CMouseTracker* t) {
    if (!prepared) PrepareDrag(false);
    tracker = t;
    ++runs;
}

// ---- items and their types ----

void CDragger::SearchTranslators(TTypesArray* types, std::vector<int32_t>* found) {
    CTranslators* all = CTranslators::List();
    if (!all) return;
    for (const bool first : {true, false}) {
        TMatchParams params;
        const bool option = first && (flags & kDragTranslatorOption);
        params.flags = !first   ? kDragLookupSecond
                       : option ? kDragLookupFirstOptioned
                                : kDragLookupFirst;
        params.options = option ? kDragLookupOption : 0;
        params.listMask = 0xFFFF;
        params.sourceTypes = *types;
        params.collectedTargetTypes = types;
        try {
            all->Lookup(&params);
        } catch (...) {
            params.collectedTargetTypes = nullptr;
            throw;
        }
        params.collectedTargetTypes = nullptr;
        if (first && params.matchList) *found = *params.matchList;
    }
}

void CDragger::ComputeTypes(const TToken* token, TTypesArray* out,
                            std::vector<int32_t>* translators) {
    CObject* object = token ? **token : nullptr;
    if (!object) return;
    TValue own;
    if (object->GetProperty(kPropObjectTypes, &own, token->PartCode(), false) >= 0) {
        TTypesArray found;
        found.AddTypes(&own);
        for (int32_t k = 0; k < found.Count(); ++k) {
            TTypeInfo info = found[k];
            info.flags |= kTypeInfoFromObject;
            info.index = -1;
            out->AddType(info);
        }
    }
    TValue convertible;
    if (object->GetProperty(kPropTransferTypes, &convertible, token->PartCode(), false) < 0) {
        convertible.Dispose();
        if (object->GetProperty(kPropTransferTypesOld, &convertible, token->PartCode(), false) < 0)
            convertible.Dispose();
    }
    TTypesArray found;
    found.AddTypes(&convertible);
    for (int32_t k = 0; k < found.Count(); ++k) {
        TTypeInfo info = found[k];
        info.index = -1;
        out->AddType(info);
    }
    SearchTranslators(out, translators);
}

int32_t CDragger::AddItem(const TToken* token, const TRect*, bool computeTypes) {
    const bool first = tokenItems.empty();
    if (first) {
        TValue property;
        CObject* object = token ? **token : nullptr;
        if (object &&
            object->GetProperty(kPropDropProperty, &property, token->PartCode(), false) >= 0)
            dropProperty = property.GetTag();
    } else {
        IntersectLastItem();
    }
    auto* item = new TTokenItem;
    tokenItems.reserve(tokenItems.size() + 1);
    tokenItems.push_back(item);
    if (token) item->token = *token;
    lastItemOpen = true;
    if (computeTypes || first) {
        ComputeTypes(token, &item->types, &item->translators);
        item->typesSet = true;
    }
    return 0;
}

const std::vector<int32_t>* CDragger::LastItemTranslators() const {
    return tokenItems.empty() ? nullptr : &tokenItems.back()->translators;
}

const TTypesArray* CDragger::LastItemTypes() const {
    if (tokenItems.empty() || !tokenItems.back()->typesSet) return nullptr;
    return &tokenItems.back()->types;
}

void CDragger::IntersectLastItem() {
    if (!lastItemOpen || tokenItems.empty()) return;
    const TTokenItem* item = tokenItems.back();
    if (!item->typesSet) return;
    if (!dropTypesSet) {
        dropTypes = item->types;
        dropTypesSet = true;
        return;
    }
    TTypesArray kept;
    for (int32_t k = 0; k < dropTypes.Count(); ++k)
        if (item->types.Find(dropTypes[k].type) >= 0) kept.AddType(dropTypes[k]);
    dropTypes = kept;
}

// ---- auto-scrolling ----

int8_t CDragger::AutoScrollStep(Fixed low, Fixed high, Fixed at) {
    const int64_t extent = int64_t{high} - low;
    const int64_t zone = std::min<int64_t>(extent / 4, kAutoScrollZone);
    if (zone <= 0) return 0;
    auto step = [zone](int64_t inside) {
        return static_cast<int8_t>(std::min<int64_t>(inside * 16 / zone + 1, kAutoScrollMaxStep));
    };
    if (at >= low && at < low + zone) return static_cast<int8_t>(-step(zone - (at - low)));
    if (at <= high && at > high - zone) return step(zone - (high - at));
    return 0;
}

bool CDragger::AutoScrollDue(int8_t hStep, int8_t vStep, bool sameScrollers, uint32_t now,
                             uint32_t firstDelay) {
    auto sameClass = [](int8_t a, int8_t b) { return (a <= 0) == (b <= 0); };
    const bool continuing =
        sameScrollers && sameClass(hStep, lastHStep) && sameClass(vStep, lastVStep);
    lastHStep = hStep;
    lastVStep = vStep;
    if (hStep == 0 && vStep == 0) {
        scrollTime = 0;
        return false;
    }
    if (continuing && scrollTime != 0) {
        if (static_cast<int32_t>(now - scrollTime) < 0) return false;
        scrollTime = now + kAutoScrollRepeatMs;
        return true;
    }
    scrollTime = now + firstDelay;
    return false;
}

void CDragger::SetScroller(CView** slot, CView* view) {
    if (view) view->AddRef();
    if (*slot) (*slot)->Release();
    *slot = view;
}

// ---- hit tests ----

void CDragger::SetCurrentDropData(const TValue* data) {
    currentDropData.Dispose();
    if (data) currentDropData = *data;
}

bool CDragger::DragStartPoint(TPoint* out) const {
    if (!tracker) return false;
    *out = tracker->StartPoint();
    return true;
}

CObject* CDragger::SourceDocument() const {
    if (selection) return static_cast<CObject*>(selection->Document());
    // A property dragged from a view (a style from the Styles palette) belongs to the document
    // that view names, if any.
    if (!dropProperty || !sourceView) return nullptr;
    TValue document;
    try {
        if (sourceView->GetProperty(kPropDocumentObject, &document, nullptr, false) < 0)
            return nullptr;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
    CObject* named = document.ObjectPayload();
    return CObject::IsA(named, kCDocumentClassTag) ? named : nullptr;
}

void CDragger::SetLastDropView(CView* view) {
    SetScroller(&lastDropView, view);
}

void CDragger::ClearHilite() {
    if (hilitedView) DoDragHilite(0);
    if (hiliteController)
        static_cast<Sorvex::IHitHiliteController*>(hiliteController)->ClearTarget();
}

void CDragger::CreateHiliteController() {
    IVLUnknown* made = Sorvex::NewHitHiliteController();
    if (hiliteController) hiliteController->Release();
    hiliteController = made;
}

void CDragger::DoDragHilite(int on) {
    SetScroller(&hilitedView, on ? static_cast<CView*>(DropView()) : nullptr);
}

uint16_t CDragger::DropHitTest(CView* view, const TPoint& point, uint8_t modifiers,
                               uint16_t hitFlags) {
    flags &= ~(kDragDefaultCopy | kDragCantMove);
    accepted = kAcceptedNothing;
    pinView = nullptr;
    if (!hiliteController) CreateHiliteController();
    if (!view) ThrowError(kStatusMissing);
    // The view under the point and its window.
    TViewHitTest plain;
    plain.point = point;
    plain.changed = 1;
    CView* under = view->FindViewAt(&plain, 0x7FFFFFFF, hitFlags | kHitStartsHit);
    if (!under) under = view;
    CView* window = under->Window();
    if (!window) ThrowError(kStatusMissing);
    uint16_t answer = 0;
    // Auto-scrolling: the innermost views that scroll along each axis.
    CView* hView = nullptr;
    CView* vView = nullptr;
    int8_t hStep = 0, vStep = 0;
    for (CView* v = under; v && v != window; v = v->SuperView()) {
        auto* scrollable =
            static_cast<ISorvexScrollableView*>(v->AcquireInterface(IID_ISorvexScrollableView));
        if (!scrollable) continue;
        TPoint at = point;
        view->TransformPoints(&at, v, 1);
        const TRect bounds = v->Bounds();
        // A view may compute its own steps (a document pane's zones); else they come from its
        // bounds.
        int8_t ownSteps[2] = {0, 0};
        const bool ownComputed = scrollable->AutoScrollSteps(&at, &ownSteps[0], &ownSteps[1]);
        for (int32_t axis : {kScrollAxisH, kScrollAxisV}) {
            CView*& slot = axis == kScrollAxisH ? hView : vView;
            if (slot) continue;
            IVLUnknown* events = scrollable->AcquireAxisInterface(axis, IID_ISorvexScrollEvents);
            if (!events) continue;
            events->Release();
            slot = v;
            int8_t& step = axis == kScrollAxisH ? hStep : vStep;
            if (ownComputed)
                step = ownSteps[axis];
            else if (axis == kScrollAxisH)
                step = AutoScrollStep(bounds.left, bounds.right, at.x);
            else
                step = AutoScrollStep(bounds.top, bounds.bottom, at.y);
        }
        scrollable->Release();
    }
    const bool same = hView == hScroller && vView == vScroller;
    SetScroller(&hScroller, hView);
    SetScroller(&vScroller, vView);
    if (AutoScrollDue(hStep, vStep, same, HostTickCount(), HostDoubleClickMilliseconds())) {
        for (int32_t axis : {kScrollAxisH, kScrollAxisV}) {
            const int8_t step = axis == kScrollAxisH ? hStep : vStep;
            CView* scroller = axis == kScrollAxisH ? hScroller : vScroller;
            if (!step || !scroller) continue;
            auto* scrollable = static_cast<ISorvexScrollableView*>(
                scroller->AcquireInterface(IID_ISorvexScrollableView));
            if (!scrollable) continue;
            auto* events = static_cast<ISorvexScrollEvents*>(
                scrollable->AcquireAxisInterface(axis, IID_ISorvexScrollEvents));
            scrollable->Release();
            if (!events) continue;
            events->StepScroll(UnknownInterface(), axis, step, modifiers, 0);
            events->Release();
        }
    }
    if (hStep || vStep)
        answer = 1;
    else {
        SetScroller(&hScroller, nullptr);
        SetScroller(&vScroller, nullptr);
    }
    // The drop test.
    TViewHitTest record;
    record.point = point;
    record.message = kHitTestDrag;
    record.dragger = this;
    record.modifiers = modifiers;
    record.source = selection;
    bool upToDate = modifiers == storedModifiers;
    storedModifiers = modifiers;
    // The views write what a drop would reach into the current drop data; the one that
    // answered last time finds its previous answer and says when it still holds.
    currentDropData.Dispose();
    record.result = &currentDropData;
    record.previous = lastDropView ? &previousDropData : nullptr;
    record.previousView = lastDropView;
    SetDropView(nullptr);
    CView* found = view->FindViewAt(&record, 0x7FFFFFFF, hitFlags);
    // The view that takes the drop, where it names itself, rather than a view inside it.
    CView* answering = record.dropHit ? static_cast<CView*>(DropView()) : nullptr;
    if (!answering && record.dropHit) answering = record.dropTaker ? record.dropTaker : found;
    SetDropView(answering);
    if (answering && answering == lastDropView && record.unchanged && currentDropData.IsEmpty())
        currentDropData = previousDropData;
    if (answering != lastDropView || !currentDropData.Equal(previousDropData)) upToDate = false;
    if (answering != sourceView) sourceViewForgotten = true;
    if ((accepted < 1 && accepted != kAcceptedSourceSel) || !answering) {
        // The view's own drag hilite goes; the mark of the place (a dropped property's too)
        // follows the answer below.
        if (hilitedView) DoDragHilite(0);
    } else if (answering != hilitedView && sourceViewForgotten) {
        DoDragHilite(1);
    }
    if (!upToDate) {
        // The hilite follows the new answer: the drop view with its data, or nothing.
        if (auto* controller = static_cast<Sorvex::IHitHiliteController*>(hiliteController)) {
            if (answering)
                controller->SetTarget(answering,
                                      currentDropData.Type() ? &currentDropData : nullptr);
            else
                controller->ClearTarget();
        }
        previousDropData.Dispose();
        SetLastDropView(answering);
        if (answering) previousDropData = currentDropData;
    }
    return answer;
}

bool CDragger::PrepareDrop(bool keepHilite) {
    SetDropView(nullptr);
    bool answer = false;
    targetToken.Dispose();
    try {
        if (CanDrop() && lastDropView) {
            TToken found;
            if (lastDropView->GetHitToken(&found, previousDropData) && !found.IsEmpty()) {
                targetToken = found;
                SetDropView(lastDropView);
                answer = true;
            }
        }
    } catch (...) {
        if (!keepHilite) {
            SetLastDropView(nullptr);
            previousDropData.Dispose();
            ClearHilite();
        }
        throw;
    }
    if (!keepHilite) {
        SetLastDropView(nullptr);
        previousDropData.Dispose();
        ClearHilite();
    }
    return answer;
}

bool CDragger::HandleDrop() {
    if (accepted != kAcceptedProperty) {
        if (selection) {
            TToken* target = const_cast<TToken*>(TToken::Verify(&targetToken));
            selection->DropAt(target, dropOperation, this);
            return true;
        }
        return DoTargetDrop(dropOperation);
    }
    if (TargetDrop()) return DoTargetDrop(dropOperation);
    if (!value && !selection) return false;
    TValue dropped;
    if (value)
        dropped = *value;
    else if (!selection->GetPropertyValue(&dropped))
        return DoTargetDrop(dropOperation);
    const TToken* target = TToken::Verify(&targetToken);
    if (!target) return false;
    TToken property(**target, dropProperty, const_cast<TValue*>(target->PartCode()));
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return false;
    TempRef<TMessage> message(new TMessage(kMsgSelSetData, nullptr));
    message->AddElement(kElemDirectObject, &property, true);
    message->AddElement(kElemSelValue, &dropped, true);
    // The place itself goes along: a place that lives only as long as a token names it (a
    // page's reference) must outlive this drag until the posted change is made.
    message->AddElement(kElemSelPosition, const_cast<TToken*>(target), true);
    dispatcher->PostMessage(message.Get(), **target, nullptr, 17);
    return true;
}

bool CDragger::DoTargetDrop(uint32_t operation) {
    if (!TargetDrop()) return false;
    const TToken* target = TToken::Verify(&targetToken);
    CObject* object = target ? **target : nullptr;
    if (!object) return true;
    const int16_t mode = operation == kDropOperationMove   ? 3
                         : operation == kDropOperationCopy ? 17
                                                           : 10;
    TMessage message(kMsgTargetDrop, this);
    message.AddElement(kElemDirectObject, const_cast<TToken*>(target), true);
    TValue op(kTypeTag, operation);
    message.AddElement(kElemDropOperation, &op, true);
    TValue clip(kTypeInt16, static_cast<uintptr_t>(mode));
    message.AddElement(kElemSelClipboardMode, &clip, true);
    TValue me(this, kTypeDraggerValue);
    message.AddElement(kElemDropDragger, &me, true);
    const int32_t result = object->Message(&message);
    if (result == kStatusDropNotTaken) return false;
    if (result < 0) ThrowError(result);
    return true;
}

int32_t CDragger::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropDropOperation || parameter)
        return CObject::GetProperty(tag, out, parameter, flag);
    out->Dispose();
    out->Set(kTypeTag, dropOperation);
    return 0;
}

int32_t CDragger::SetProperty(uint32_t tag, const TValue* v, const TValue* parameter) {
    if (tag != kPropDropOperation || parameter || !v)
        return CObject::SetProperty(tag, v, parameter);
    const uint32_t operation = v->GetTag();
    if (operation == dropOperation) return 0;
    dropOperation = operation;
    return kStatusFlagChanged;
}
