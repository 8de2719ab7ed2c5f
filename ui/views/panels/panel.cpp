/*
 * Gives a container a target for its controls, a list of items that wait to be performed, and an
 * optional message or script for that moment. Messages enter through small handler functions,
 * which RegisterClass ties to message tags and which forward to CPanel methods. Perform is the
 * centre: it may ask the user, then either cancels the waiting items or runs them and goes on to
 * the panel's message or script. SetProperty calls it before changing the target tag or the whole
 * target, so pending changes are settled first.
 */
#include "ui/views/panels/panel.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/templates/constructor_service.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/ui_thread.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/controls.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstring>

TClass CPanel::sClass(kCPanelClassTag, kCContainerClassTag, 0, &CPanel::RegisterClass);

namespace {

// Features a panel answers: it groups controls, it has a target, it may be performed.
constexpr uint32_t kPanelFeatures[] = {0x71077, 0x710B7, 0x710C7};
// The change a panel reports when its target changed.
constexpr uint32_t kNoticePanelTargetChanged = 0x91019;

// A handler gets its receiver as a plain CObject. The static_cast checks nothing, so the handler
// must be registered only for CPanel or classes derived from it.
uintptr_t PanelChangedHandler(CObject* self, TMessage* message, CObject* sender,
                              uintptr_t notice) {
    return static_cast<uintptr_t>(static_cast<CPanel*>(self)->ChangedNotification(
        message, sender, static_cast<uint32_t>(notice)));
}

uintptr_t PanelPerformHandler(CObject* self, TMessage* message, uintptr_t question) {
    return static_cast<uintptr_t>(
        static_cast<CPanel*>(self)->PerformMsg(message, static_cast<uint32_t>(question)));
}

uintptr_t CloseDialogHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CPanel*>(self)->CloseDialog(message));
}

uintptr_t SelectDefButtonHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CPanel*>(self)->SelectDefButton(message));
}

// The element of the construction message in the wanted type: its payload, or 0 when it is
// missing or does not convert.
uintptr_t Element(TMessage* message, uint32_t tag, uint32_t type) {
    TempRef<TValue> value(message->LookupElement(tag));
    if (!value) return 0;
    // Only the two listed types are converted; another type gives 0 even when the element exists.
    // The 16-bit case keeps the low half, so 0x10001 becomes 1.
    switch (type) {
    case kTypeTag:
        return value->GetTag();
    case kTypeUInt16:
        return static_cast<uint16_t>(value->GetInt32());
    default:
        return 0;
    }
}

// Missing tags and flags reach the constructor as 0, a missing frame or resource specification as
// a null pointer. Both pointers refer to locals and are valid only until this function returns.
CObject* MakeTemplatePanel(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    if (!message) ThrowError(kStatusBadParameter);
    TRect frame;
    const TRect* framePtr = nullptr;
    TempRef<TValue> frameValue(message->LookupElement(kElemPanelFrame));
    if (frameValue && frameValue->Type() == kTypeFixedRect && frameValue->payload) {
        Fixed r[4];
        std::memcpy(r, reinterpret_cast<const void*>(frameValue->payload), sizeof r);
        frame = TRect{r[0], r[1], r[2], r[3]};
        framePtr = &frame;
    }
    TResSpec spec;
    const TResSpec* specPtr = nullptr;
    if (TempRef<TValue> s{message->LookupElement(kElemPanelResSpec)}) {
        s->GetResSpec(&spec);
        specPtr = &spec;
    }
    // A template is outside data: the bits of its object elements (owner, parent, script,
    // target) could have been made by a format and are not followed. The parent is the view
    // the template made the panel for; the program gives the target afterwards.
    auto* panel = new CPanel(nullptr, TemplateSuperView(message), framePtr,
                             static_cast<uint32_t>(Element(message, kElemPanelViewTag, kTypeTag)),
                             static_cast<uint32_t>(Element(message, kElemPanelLayoutClass, kTypeTag)),
                             specPtr, nullptr, nullptr,
                             static_cast<uint32_t>(Element(message, kElemPanelTargetTag, kTypeTag)),
                             static_cast<uint32_t>(Element(message, kElemPanelMessageTag, kTypeTag)),
                             static_cast<uint16_t>(Element(message, kElemPanelFlags, kTypeUInt16)),
                             static_cast<uint16_t>(Element(message, kElemPanelViewFlags,
                                                           kTypeUInt16)));
    return panel;
}

bool IsCommand(CObject* item) {
    return item->IsA(kCCommandClassTag);
}

} // namespace

// The value kept in `at` links the parameters to the method just registered, so they must be added
// before `at` is assigned again. Their order is the order of the handler's arguments.
void CPanel::RegisterClass() {
    int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PanelChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    at = RegisterMessageMethod(&sClass, kMsgPanelPerform, &PanelPerformHandler);
    AddParameter(&sClass, at, kElemPanelQuestion, kTypeTag, kParamOptional, 4, 0);
    // Makes four registrations: two tags, each plain and with the query bit. A query thus reaches
    // CloseDialog too, which answers 0 without acting.
    for (uint32_t tag : {kMsgCloseDialog, kMsgCloseOther})
        for (uint32_t query : {0u, kMsgQueryBit})
            RegisterMessageMethod(&sClass, tag | query, &CloseDialogHandler);
    RegisterMessageMethod(&sClass, kMsgCloseOK, &CloseDialogHandler);
    RegisterMessageMethod(&sClass, kMsgCloseOK | kMsgQueryBit, &CloseDialogHandler);
    RegisterMessageMethod(&sClass, kMsgSelectDefButton, &SelectDefButtonHandler);
    const int32_t maker = RegisterMaker(kPanelConstructorTag, &MakeTemplatePanel);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr, 0, 0, 0);
}

// The delegated constructor sets up target, tag and layout before the panel enters superView, so
// the parent receives a finished panel. With kPanelBorder set, kViewHasBorder is added to the view
// flags; the other view flags pass unchanged.
CPanel::CPanel(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
               uint32_t layoutClass, const TResSpec* resSpec, CScript*, CObject* targetObject,
               uint32_t targetTag, uint32_t messageTag, uint16_t flags, uint16_t viewFlags)
    : CPanel(owner, frame, tag, layoutClass, resSpec, nullptr, targetObject, targetTag,
             messageTag, flags,
             static_cast<uint16_t>(viewFlags | ((flags & kPanelBorder) ? kViewHasBorder : 0))) {
    DeclareHINeeds(0x40, 0);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CPanel::CPanel(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
               uint32_t layoutClass, const TResSpec* resSpec, CScript*, const TMsgTarget& target,
               uint16_t flags, uint16_t viewFlags)
    : CPanel(owner, frame, tag, layoutClass, resSpec, nullptr, nullptr, 0, 0, flags,
             static_cast<uint16_t>(viewFlags | ((flags & kPanelBorder) ? kViewHasBorder : 0))) {
    panelTarget = target;
    if (superView) superView->AddSubView(this, nullptr, 0);
}

// Both constructors that take a superView delegate to this one. While it runs, virtual calls on
// the panel resolve to CPanel's versions, even when a derived object is being built.
CPanel::CPanel(const CObject* owner, const TRect* frame, uint32_t tag, uint32_t layoutClass,
               const TResSpec* resSpec, CScript*, CObject* targetObject, uint32_t targetTag,
               uint32_t messageTag, uint16_t flags, uint16_t viewFlags)
    : CContainer(owner, nullptr, frame, viewFlags), panelFlags(flags) {
    // The script comes through SetScript or the script property, never from here.
    SetTargetAndMessage(targetObject, targetTag, messageTag);
    if (tag) SetTag(tag);
    MakeLayoutFromClass(this, layoutClass, resSpec);
}

const TValue* CPanel::TargetValue() const {
    return panelTarget.target.token;
}

// The delayed list is emptied before the subviews go. A call of RemoveDelayedCommand during their
// removal would otherwise still find an item here and free its hold a second time.
CPanel::~CPanel() {
    for (CObject* item : delayed)
        CObject::ZombieFree(item);
    delayed.clear();
    panelTarget.Dispose();
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    // A CException is therefore caught and released.
    try {
        RemoveAllSubViews(false);
    } catch (CException* x) {
        x->Release();
    }
    if (script) script->Release();
}

void CPanel::SetScript(CScript* s) {
    if (s == script) return;
    // The new script gains its reference before the old one is released, in case only the old
    // script kept it alive. Null removes the script.
    if (s) s->AddRef();
    if (script) script->Release();
    script = s;
}

bool CPanel::HasFeature(uint32_t feature) {
    if (std::find(std::begin(kPanelFeatures), std::end(kPanelFeatures), feature) !=
        std::end(kPanelFeatures))
        return true;
    return CContainer::HasFeature(feature);
}

THierachyInfo* CPanel::CollectHierachyInfo(uint16_t flag, THierachyInfo* info) {
    // Controls below read these records to learn the panels they enter or leave.
    CPanel* self = this;
    // The record's data is the pointer itself, not the panel, which is why the address of a local
    // variable is passed.
    info = THierachyInfo::Append(info, kHierachyRecordPanel, &self, sizeof self);
    return CContainer::CollectHierachyInfo(flag, info);
}

// ---- the target ----

CPanel* EnclosingPanel(CView* view) {
    for (CView* v = view ? view->SuperView() : nullptr; v; v = v->SuperView())
        if (v->IsA(kCPanelClassTag)) return static_cast<CPanel*>(v);
    return nullptr;
}

// Replaces object and token but keeps the tag and the message holder: a panel with target tag 7
// still has 7 afterwards. A null object changes nothing, so this method cannot clear the target.
void CPanel::SetTarget(CObject* object, const TToken* token) {
    if (!object) return;
    // Setup takes the references on the object and the token.
    TMsgTarget fresh;
    fresh.target.object = object;
    fresh.target.token = const_cast<TToken*>(token);
    fresh.target.targetTag = panelTarget.target.targetTag;
    fresh.Setup(0, nullptr);
    // The message holder stays.
    fresh.receiver = panelTarget.receiver;
    if (fresh.receiver) fresh.receiver->AddRef();
    panelTarget = fresh;
}

void CPanel::SetTargetAndMessage(CObject* object, uint32_t targetTag, uint32_t messageTag) {
    // The old references go first, so a caller that passes the present target object again needs
    // its own reference to it.
    panelTarget.Dispose();
    // Setup takes the references on what the target names.
    panelTarget.target.object = object;
    panelTarget.target.targetTag = targetTag;
    panelTarget.Setup(messageTag, this);
}

// The message holder comes first, then the enclosing panel, then the panel's own target. The
// recursion climbs while panels borrow, and each level writes its own tag on the way back: an
// inner tag 3 inside a panel with tag 9 gives the outer object with tag 3.
void CPanel::GetPanelTarget(TTarget* out) {
    if (CObject* holder = panelTarget.receiver) {
        out->Dispose();
        holder->AddRef();
        out->object = holder;
        out->targetTag = 0;
        return;
    }
    if (panelFlags & kPanelUsesParentTarget) {
        const TTarget& own = panelTarget.target;
        // A panel with an object or a token value of its own, or one that is a window, stops
        // borrowing: this getter clears the flag as a side effect.
        if (own.object || TokenHoldsValue(own.token) || IsA(kCWindowClassTag)) {
            panelFlags &= static_cast<uint16_t>(~kPanelUsesParentTarget);
        } else if (CPanel* outer = EnclosingPanel(this)) {
            outer->GetPanelTarget(out);
            out->targetTag = own.targetTag;
            return;
        }
    }
    *out = panelTarget.target;
}

CPanel* CPanel::MainPanel() {
    CPanel* p = this;
    // Only the flag counts here; unlike GetPanelTarget, the loop ignores the panel's own target
    // and leaves the flag alone. The result is null when each panel up to the outermost has the
    // flag set.
    while (p && (p->panelFlags & kPanelUsesParentTarget))
        p = EnclosingPanel(p);
    return p;
}

void CPanel::TargetChanged() {
    TViewHierIter walk(this, kHierIterAllLevels, 0);
    CView* view = nullptr;
    while (walk.PlusPlus(&view)) {
        // Only controls with both the panel target flag and a command are given the target again.
        // Observers of the panel hear of the change after the whole walk.
        if (!view->IsA(kCControlClassTag)) continue;
        auto* control = static_cast<CControl*>(view);
        if ((control->ControlFlags() & kControlPanelTarget) && control->Command())
            UsePanelTarget(control->Command(), control->Panel());
    }
    Changed(kNoticePanelTargetChanged, true);
}

int32_t CPanel::ChangedNotification(TMessage*, CObject* sender, uint32_t tag) {
    // Only the target part is emptied; the message holder stays. This comes before Changed, so
    // observers that read the target in response no longer find the deleted object.
    if (sender && sender == panelTarget.target.object && tag == kNoticeDeleted)
        panelTarget.target.Dispose();
    Changed(0, true);
    return kStatusPassToBase;
}

// ---- properties ----

int32_t CPanel::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropPanelTargetObject:
            out->AddToList(panelTarget.target.object, kTypeObjectPtr, true);
            return 0;
        case kPropTargetObject:
        case kPropTargetViewTag:
        case kPropTarget:
            if (flag) return kStatusFormNotSupported;
            out->AddToList(kTypeTag, uintptr_t{panelTarget.target.targetTag}, true);
            return 0;
        default:
            break;
        }
    }
    return CContainer::GetProperty(tag, out, parameter, flag);
}

int32_t CPanel::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter && value) {
        switch (tag) {
        case kPropScript: {
            CObject* object = value->ObjectPayload();
            if (object && !object->IsA(kCScriptClassTag)) return kStatusBadParameter;
            SetScript(static_cast<CScript*>(object));
            return 0;
        }
        case kPropTargetObject: {
            TempRef<CObject> object(value->AcquireObject(kCObjectClassTag));
            if (!object || object.Get() == panelTarget.target.object) return 0;
            SetTarget(object.Get(), nullptr);
            return kStatusChanged;
        }
        case kPropTargetViewTag: {
            const uint32_t newTag = value->GetTag();
            if (newTag == panelTarget.target.targetTag) return 0;
            // Delayed changes are performed while the old tag is still in place. TargetChanged
            // must follow the assignment, since it hands the target to the controls again. Writing
            // the present tag asks nothing.
            Perform(kQuestionBeforeTargetChange);
            panelTarget.target.targetTag = newTag;
            TargetChanged();
            return kStatusChanged;
        }
        case kPropTarget: {
            TempRef<CObject> object(value->AcquireObject(kCObjectClassTag));
            if (!object) return kStatusBadParameter;
            if (object.Get() == panelTarget.target.object) return 0;
            // Performing can run scripts and other code, so the TempRef keeps the new object alive
            // until SetTarget has taken it over.
            Perform(kQuestionBeforeTargetChange);
            SetTarget(object.Get(), nullptr);
            TargetChanged();
            return kStatusChanged;
        }
        default:
            break;
        }
    }
    return CContainer::SetProperty(tag, value, parameter);
}

// ---- delayed commands ----

void CPanel::AddDelayedCommand(CObject* item) {
    if (!item) return;
    // Only a window collects items in its own list. Another panel passes the item up, and if it
    // finds no window that is a panel, the item is dropped.
    if (!IsA(kCWindowClassTag)) {
        CView* window = GetWindow();
        if (window && window != this && window->IsA(kCPanelClassTag))
            static_cast<CPanel*>(window)->AddDelayedCommand(item);
        return;
    }
    if (IsCommand(item)) {
        auto* command = static_cast<CCommand*>(item);
        // The flag marks a command as entered, so a second call ends here. Other items have no
        // such mark and rely on the search below.
        if (command->CommandFlags() & kCmdDialog) return;
        command->SetCommandFlags(static_cast<uint16_t>(command->CommandFlags() | kCmdDialog));
    }
    if (std::find(delayed.begin(), delayed.end(), item) != delayed.end()) return;
    item->ZombieHold();
    delayed.push_back(item);
}

// Looks in this panel and the panels above it, because AddDelayedCommand enters items in the
// window's list. One erase per list is enough, since duplicates are refused on entry.
void CPanel::RemoveDelayedCommand(CObject* item) {
    for (CView* v = this; v; v = v->SuperView()) {
        if (!v->IsA(kCPanelClassTag)) continue;
        std::vector<CObject*>& list = static_cast<CPanel*>(v)->delayed;
        auto at = std::find(list.begin(), list.end(), item);
        if (at == list.end()) continue;
        list.erase(at);
        CObject::ZombieFree(item);
    }
}

// Searches this panel's own list only. TestZombie comes first, because an item that has died
// cannot be asked for its class or tag.
CCommand* CPanel::FindCommand(uint32_t tag) {
    for (CObject* item : delayed)
        if (CObject::TestZombie(item) && IsCommand(item) &&
            static_cast<CCommand*>(item)->CommandTag() == tag)
            return static_cast<CCommand*>(item);
    return nullptr;
}

void CPanel::DelayedPerform() {
    // The list may change while its items perform: the walk holds them meanwhile.
    std::vector<CObject*> items = delayed;
    for (CObject* item : items)
        item->ZombieHold();
    TMessage ok(kMsgCloseOK, this);
    std::exception_ptr failure;
    for (CObject* item : items) {
        // After a failure the remaining items are skipped, but the loop runs on to free the holds
        // taken above. With items A, B and C and a failure in B, C is not performed, yet all three
        // holds are freed before the exception goes on.
        if (!failure && CObject::TestZombie(item)) {
            try {
                if (IsCommand(item))
                    static_cast<CCommand*>(item)->Perform(this, nullptr, kDelayedPerformItem, 0);
                else
                    item->Message(&ok);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        CObject::ZombieFree(item);
    }
    if (failure) std::rethrow_exception(failure);
}

void CPanel::Cancel(uint16_t flags) {
    // The copy keeps the walk valid if an item leaves the list meanwhile. Cancelled items stay in
    // the list.
    std::vector<CObject*> items = delayed;
    for (CObject* item : items) {
        if (!CObject::TestZombie(item)) continue;
        if (IsCommand(item)) {
            static_cast<CCommand*>(item)->CancelChanges(flags);
        } else {
            TValue clean(kTypeBoolean, 0);
            item->HandleSetProp(kPropDirty, &clean, nullptr);
        }
    }
}

bool CPanel::HasDelayedChanges() {
    for (CObject* item : delayed) {
        if (!CObject::TestZombie(item)) continue;
        if (IsCommand(item)) {
            if (static_cast<CCommand*>(item)->CommandFlags() & (kCmdChangesPending | kCmdRegistered))
                return true;
        } else {
            TValue dirty;
            if (item->HandleGetProp(kPropDirty, &dirty, nullptr, false) >= 0 && dirty.GetBoolean())
                return true;
        }
    }
    return false;
}

CScript* CPanel::ScriptFor(uint32_t event) {
    if (!script || !(script->EventMask() & event)) return nullptr;
    script->ClearStack();
    return script;
}

// For kQuestionBeforeTargetChange the script chooses the real question. Without a script for that
// event the question becomes 0, so nobody is asked and the delayed items are performed at once.
// Another nonzero question is put to the user as it is.
void CPanel::Perform(uint32_t question) {
    if (question == kQuestionBeforeTargetChange) {
        question = 0;
        if (CScript* s = ScriptFor(kScriptEventQuestion)) {
            TValue asked(kTypeTag, kQuestionBeforeTargetChange);
            s->Push(&asked, true);
            if (CScript::Execute(s, nullptr, this, kScriptEventQuestion, 0))
                if (s->Depth() > 0) question = s->Stack().Peek(0)->GetTag();
            s->ClearStack();
        }
    }
    if (question) {
        const bool scripted = script && (script->EventMask() & kScriptEventPerform);
        if (!panelTarget.receiver && !scripted && !HasDelayedChanges()) return;
        // No is the starting answer: with no application, no answer element or a cancelled
        // question, the changes are dropped. Another exception passes on and leaves the items
        // neither performed nor cancelled.
        bool yes = false;
        if (gApplication) {
            TRecord answer;
            try {
                gApplication->AskUser(question, this, &answer);
                TempRef<TValue> said(answer.LookupElement(kElemCloseAnswer));
                yes = said && static_cast<uint32_t>(said->payload) == kAnswerYes;
            } catch (CException* x) {
                // A question the user cancels is no agreement.
                if (!x->IsA(kCCancelExceptionClassTag)) throw;
                x->Release();
            }
        }
        if (!yes) {
            Cancel(0);
            return;
        }
    }
    {
        TSynchMessages synchronous(false);
        DelayedPerform();
    }
    // With a message holder, SendPanelMessage runs the perform script itself and puts the message
    // on its stack. The script therefore runs from one place or the other, not from both.
    if (panelTarget.receiver) {
        SendPanelMessage();
    } else if (CScript* s = ScriptFor(kScriptEventPerform)) {
        TUndoGroup group;
        CScript::Execute(s, nullptr, this, kScriptEventPerform, 0);
    }
}

void CPanel::SendPanelMessage() {
    CObject* holder = panelTarget.receiver;
    // The TempRef takes over the reference added on the next line. It keeps the holder alive if a
    // script or the receiver gives the panel a new target meanwhile.
    TempRef<CObject> keep(holder);
    holder->AddRef();
    TValue* written = holder->IsA(kCRecordWrapperClassTag)
                          ? static_cast<CRecordWrapper*>(holder)->RecordWritten()
                          : nullptr;
    // Without a written record there is no message, and the perform script is not run either.
    if (!written || written->Type() != kTypeRecord) return;
    // The queue keeps a reference on what it is given: the message lives on the heap.
    TempRef<TMessage> made(new TMessage);
    TMessage& message = *made.Get();
    message.Set(written, true);
    CObject* receiver = static_cast<CRecordWrapper*>(holder)->Delegate();
    TValue* holderToken = static_cast<CRecordWrapper*>(holder)->DelegateParameter();
    // Without a delegate, the object named by the holder's token receives the message.
    if (!receiver && holderToken && holderToken->Type() == kTypeToken)
        receiver = static_cast<TToken*>(holderToken)->Object();
    if ((panelFlags & kPanelTokenInMessage) && holderToken)
        message.AddElement(kElemPropTarget, holderToken, true);
    if (CScript* s = ScriptFor(kScriptEventPerform)) {
        s->Push(&message, true);
        // A true result ends the work here: the message is neither tried on the receiver nor
        // posted.
        if (CScript::Execute(s, nullptr, this, kScriptEventPerform, 0)) return;
    }
    if (!receiver) return;
    // The receiver is asked directly with the query form first, so a refusal shows before anything
    // is posted. A negative status becomes an exception, which brings refusals and thrown errors
    // to the same catch block.
    message.MakeQuery();
    try {
        const int32_t status = receiver->Message(&message);
        if (status < 0) ThrowError(status);
    } catch (CException* x) {
        x->ErrorAlert(&message, 0);
        x->Release();
        // The :: on the next call picks the global Cancel; the bare name would mean the panel's
        // own method.
        holder->Changed(0, true);
        ::Cancel();
    }
    message.MakeMessage();
    if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr)
        dispatcher->PostMessage(&message, receiver, nullptr, kPostRecord);
}

int32_t CPanel::PerformMsg(TMessage*, uint32_t question) {
    Perform(question);
    return 0;
}

// ---- messages ----

int32_t CPanel::CloseDialog(TMessage* message) {
    if (!message || message->IsQuery()) return 0;
    // Only a panel that is a window closes.
    CWindow* closing = IsA(kCWindowClassTag) ? static_cast<CWindow*>(this) : nullptr;
    // OK performs with question 0, so no question is put to the user, and the window closes only
    // afterwards: an exception from Perform leaves it open. The other close messages skip Perform.
    if (message->MessageTag() == kMsgCloseOK) {
        Perform(0);
        if (closing) closing->CloseWindow(0);
    } else if (closing) {
        closing->CloseWindow(1);
    }
    return 0;
}

int32_t CPanel::SelectDefButton(TMessage*) {
    CView* button = SubViewWithFeature(kFeatureDefaultButton, true, nullptr);
    if (!button) return kStatusNotAvailable;
    // The button is called directly, so the local message outlives the call and the button's
    // status is the result.
    TMessage click(kMsgDefButtonClick, this);
    return button->Message(&click);
}
