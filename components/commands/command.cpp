/*
 * Keeps the base state of a command (target, names, flags, value lists, script) and answers
 * questions about it from a cached state. Interface elements observe the command and the command
 * observes its target. A change marks the state dirty, and the next question runs DoSetup, which
 * calls the virtual Setup and then StateChange to tell the observers. Properties the command does
 * not answer itself are passed on to the target. Performing posts a message with the command's tag
 * to the application's dispatcher, unless a derived class does something else. Small static
 * objects install the hooks through which the runtime reaches commands.
 */
#include "components/commands/command.h"

#include "components/commands/command_script.h"
#include "components/commands/command_template.h"
#include "components/commands/list_provider.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/targeteer.h"

TClass CCommand::sClass(kCCommandClassTag, kCObjectClassTag, 0, &CCommand::RegisterClass);

// Null while no mouse command is running; MouseCommandKeyEvent then answers 0, which is also what
// the base HandleKeyEvent answers.
CCommand* gMouseCommand = nullptr;

namespace {

// The marker value that stands for "a target to be found later" in place of an object.
CObject* const kTargetMarker = reinterpret_cast<CObject*>(1);
// The creation element of an icon control: its style.
constexpr uint32_t kElemControlStyle = 0x71047;
constexpr uint32_t kElemControlSize = 0x65037;
constexpr uint32_t kElemMenuParameter = 0x90817;
constexpr int16_t kIconControlStyle = 2048;
constexpr int16_t kIconControlSize = 24;

int32_t MouseCommandKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                             TShortcutDesc* shortcut) {
    return gMouseCommand ? gMouseCommand->HandleKeyEvent(repeat, key, modifiers, event, shortcut)
                         : 0;
}

// The event dispatch asks the running mouse command through the runtime's hook.
const struct TMouseCommandInstaller {
    // The hook is set by a static object's constructor, so it is installed during static
    // initialisation without a call from elsewhere.
    TMouseCommandInstaller() { gMouseCommandKeyEvent = &MouseCommandKeyEvent; }
} sMouseCommandInstaller;

// The hook passes a plain CObject, so the class is checked before the cast; objects that are not
// commands are ignored.
void PerformPendingCommand(CObject* command, uint16_t how) {
    if (CObject::IsA(command, kCCommandClassTag))
        static_cast<CCommand*>(command)->PerformPending(how);
}

// Targeteers reach their pending commands through the runtime's hook.
const struct TPendingCommandInstaller {
    TPendingCommandInstaller() { gPerformPendingCommand = &PerformPendingCommand; }
} sPendingCommandInstaller;

// The arguments after the message arrive in the order in which RegisterClass adds the parameters:
// sender, then the notice from the direct object. A change in one place needs the same change in
// the other.
uintptr_t ChangedNotificationHandler(CObject* self, TMessage* message, CObject* sender,
                                     uintptr_t notice) {
    return static_cast<uintptr_t>(static_cast<CCommand*>(self)->ChangedNotification(
        message, sender, static_cast<uint32_t>(notice)));
}

uintptr_t ListNotificationHandler(CObject* self, TMessage* message, CObject* sender) {
    return static_cast<uintptr_t>(static_cast<CCommand*>(self)->ListNotification(message, sender));
}

// Registered as a method and not as a message method, so no message comes in. Missing and empty
// values are treated alike: a null parameter, item 0, flags 0. A call that gives just item 3
// therefore becomes PerformMsg(nullptr, nullptr, 3, 0).
uintptr_t PerformMsgHandler(CObject* self, TValue* context, TValue* parameter, TValue* item,
                            TValue* flags) {
    CObject* performer = context ? context->ObjectPayload() : nullptr;
    const int16_t at = item && !item->IsEmpty() ? static_cast<int16_t>(item->GetIndex()) : 0;
    const uint16_t how = flags && !flags->IsEmpty() ? static_cast<uint16_t>(flags->GetInt32()) : 0;
    return static_cast<uintptr_t>(static_cast<CCommand*>(self)->PerformMsg(
        performer, parameter && !parameter->IsEmpty() ? parameter : nullptr, at, how));
}

bool IsTargeteer(CObject* object) {
    return CObject::IsA(object, kCTargeteerClassTag);
}

// A new string value of the text.
// The filter text of the first interface list of the chain; false when there is none or its list
// is not filtered.
bool FilterOfLists(TListProvider* chain, CStr* out) {
    for (TListProvider* p = chain; p; p = p->Next())
        if (auto* list = dynamic_cast<TIListProvider*>(p)) return list->GetFilter(out);
    return false;
}

// The text is copied into a heap string because callers pass locals that end with their own
// function; TempRef gives up the creating reference on return.
void PutString(TValue* out, const CStr& text) {
    TempRef<CStr> copy(new CStr(text));
    TValue value(copy.Get(), kTypeCStr);
    out->AddToList(&value, true, true);
}

// Without desktop hooks nothing counts as modal, so Available does not hold a command back for
// that reason.
bool Modal() {
    return gDesktopHooks && gDesktopHooks->Modality() != 0;
}

} // namespace

// A null object gives a null script, which lets SetProperty clear the script with an empty value.
ICommandScript* CommandScriptOf(CObject* object) {
    return dynamic_cast<ICommandScript*>(object);
}

// AddParameter fills in the method whose index was returned last, so `at` must be taken again
// before the parameters of the next method are added.
void CCommand::RegisterClass() {
    int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ChangedNotificationHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    at = RegisterMessageMethod(&sClass, kMsgListNotification, &ListNotificationHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    at = RegisterMethod(&sClass, kMsgPerform, &PerformMsgHandler);
    AddParameter(&sClass, at, kElemPerformContext, 0x10, kParamOptional, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemPerformParameter, 0x10, kParamOptional, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemPerformItem, 0x10, kParamOptional, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemPerformFlags, 0x10, kParamOptional, sizeof(void*), 0);
}

// The marker is the address 1 and not an object: it must not be counted or followed, so it is
// stored as null. A resource number of 0 falls back to the common command string list.
CCommand::CCommand(const CObject* owner, uint16_t uiKind_, int16_t resourceNumber_,
                   CObject* target_, ICommandScript* script_, uint16_t commandFlags_)
    : CObject(owner), uiKind(uiKind_),
      resourceNumber(resourceNumber_ ? resourceNumber_ : kCommandStringList),
      commandFlags(commandFlags_), targeteerSeed(-1) {
    if (target_ && target_ != kTargetMarker) target_->AddRef();
    target.object = target_ == kTargetMarker ? nullptr : target_;
    SetScript(script_);
}

CCommand::~CCommand() {
    // The providers stop observing their list owners with the chain.
    delete listProviders;
    listProviders = nullptr;
    // The token goes before the object, because a borrowed token lies inside the targeteer that
    // the release below may destroy.
    ReleaseTargetToken();
    if (CObject* object = target.object) {
        // Unregistering clears a property on the target, so it has to come before target.object is
        // set to null. Within the destructor this call reaches CCommand's own RegisterUI and not
        // an override.
        if (commandFlags & kCmdRegistered) RegisterUI(3, nullptr, nullptr, 0);
        if (stateFlags & kStateObserving) object->RemoveObserver(this);
        target.object = nullptr;
        object->Release();
    }
    if (computedName) computedName->Release();
    SetScript(nullptr);
}

// The new script is counted before the old one is released. When both are the same object with one
// reference, the count goes 1, 2, 1 and does not touch 0.
void CCommand::SetScript(ICommandScript* script_) {
    if (script_) script_->ScriptObject()->AddRef();
    ICommandScript* old = script;
    script = script_;
    if (old) old->ScriptObject()->Release();
}

// A targeteer's token is borrowed from its TargetPiece and must not be released here, while a
// token the command made or was handed is released. Code that clears kStateTargeteer calls this
// first, while the flag still describes the token held.
void CCommand::ReleaseTargetToken() {
    TToken* token = target.token;
    target.token = nullptr;
    if (token && !TokenBorrowed()) token->Release();
}

void CCommand::DropTarget() {
    // The object is going away: forgotten without a release.
    target.object = nullptr;
    ReleaseTargetToken();
    stateFlags &= static_cast<uint16_t>(~(kStateTargeteer | kStateObserving));
}

int32_t CCommand::HandleKeyEvent(bool, uint16_t, uint8_t, TEventData*, TShortcutDesc*) {
    return 0;
}

// ---- target ----

CObject* CCommand::TargetContext() const {
    // Follows commands that target other commands until something else is reached. If A targets B
    // and B targets a view, A gets the view; if B has no target, A gets B itself. The limit of 16
    // steps ends the walk when commands target each other in a ring.
    CObject* object = target.object;
    if (!object && TokenHoldsValue(target.token)) object = target.token->Object();
    for (int guard = 0; guard < 16 && CObject::IsA(object, kCCommandClassTag); ++guard) {
        const TTarget& next = static_cast<CCommand*>(object)->target;
        CObject* further = next.object;
        if (!further && TokenHoldsValue(next.token)) further = next.token->Object();
        if (!further) break;
        object = further;
    }
    return object;
}

void CCommand::SetTarget(CObject* object, const TToken* token, uint32_t viewTag) {
    ReleaseTargetToken(); // a targeteer's own token is only forgotten
    stateFlags &= static_cast<uint16_t>(~(kStateTargeteer | kStateResolved));
    if (CObject* old = target.object) {
        if (commandFlags & kCmdRegistered) RegisterUI(3, nullptr, nullptr, 0);
        // The link to the old object is cut but kStateObserving stays set. Setup tests that flag
        // after it has resolved the new target and then observes the new object, which matters for
        // a targeteer, as Setup does not set the flag for one.
        if (stateFlags & kStateObserving) old->RemoveObserver(this);
        target.object = nullptr;
        old->Release();
    }
    if (object && object != kTargetMarker) object->AddRef();
    target.object = object == kTargetMarker ? nullptr : object;
    if (token) target.token = new TToken(*token);
    target.targetTag = viewTag;
    TouchListProvidersForTarget();
    // The new target is resolved and its state read at the next question.
    MarkStateDirty(true);
}

// Changes just the parts that differ and marks the state dirty once at the end. A null token
// removes the token, while a null viewTag leaves the tag as it is. Unlike SetTarget, the target
// counts as resolved afterwards: Setup neither looks for a targeteer nor asks the object for its
// token.
void CCommand::SetFullTarget(CObject* object, const TToken* token, const uint32_t* viewTag) {
    bool changed = false;
    if (object != target.object) {
        // A targeteer's own token goes with the targeteer.
        if (TokenBorrowed()) ReleaseTargetToken();
        if (object) object->AddRef();
        CObject* old = target.object;
        target.object = object;
        if (object && (stateFlags & kStateObserving)) object->AddObserver(this);
        stateFlags = static_cast<uint16_t>((stateFlags | kStateResolved) & ~kStateTargeteer);
        if (old) {
            if (commandFlags & kCmdRegistered) {
                // RegisterUI(3) cannot be used here: target.object already points to the new
                // object, so it would clear the property there and leave the old one registered.
                old->SetProperty(kPropRegisteredCommand, nullptr, nullptr);
                commandFlags &= static_cast<uint16_t>(~kCmdRegistered);
            }
            old->RemoveObserver(this);
            old->Release();
        }
        changed = true;
    }
    // Tokens are compared by content, so a second token object that describes the same thing is no
    // change. Two missing tokens are equal as well.
    const bool sameToken =
        (!token && !target.token) || (token && target.token && token->Compare(*target.token) == 0);
    if (!sameToken) {
        ReleaseTargetToken();
        if (token) target.token = new TToken(*token);
        stateFlags |= kStateResolved;
        changed = true;
    }
    if (viewTag && *viewTag != target.targetTag) {
        target.targetTag = *viewTag;
        changed = true;
    }
    if (changed) {
        TouchListProvidersForTarget();
        MarkStateDirty(true);
    }
}

// ---- state ----

void CCommand::CheckTargeteer(CObject*, uint16_t) {
    // The cast relies on kStateTargeteer, which Setup sets after it has checked the class; callers
    // test the flag first.
    auto* targeteer = static_cast<CTargeteer*>(target.object);
    if (!targeteer) return;
    const auto seed = static_cast<int16_t>(targeteer->ChangeCount());
    if (seed == targeteerSeed) return;
    // Clearing the flag here is what lets DoSetup go on to Setup. With a remembered count of 4 and
    // a targeteer now at 5, the state is read again; at 4 the cached state stands.
    stateFlags &= static_cast<uint16_t>(~kStateUpToDate);
    targeteerSeed = seed;
    // The targeteer's token follows its target.
    target.token = const_cast<TToken*>(&targeteer->TargetPiece());
    TouchListProvidersForTarget();
}

// The gate through which the state is brought up to date. A targeteer is asked first, because its
// check may clear kStateUpToDate. The call returns at once while Setup is already running, so code
// called from Setup may ask for the name or the availability without recursion.
void CCommand::DoSetup(CObject* context, uint16_t flags) {
    if (stateFlags & kStateTargeteer) CheckTargeteer(context, flags);
    if (stateFlags & (kStateUpToDate | kStateNotifying | kStateInSetup)) return;
    const uint16_t before = stateFlags;
    commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
    stateFlags |= kStateInSetup;
    try {
        Setup(context, flags);
    } catch (...) {
        // If the flag stayed set after an exception, later calls would return at the test above
        // and the state would not be read again.
        stateFlags &= static_cast<uint16_t>(~kStateInSetup);
        throw;
    }
    stateFlags &= static_cast<uint16_t>(~kStateInSetup);
    // XOR leaves the bits that differ: a command that was disabled before and enabled after Setup
    // has kStateEnabled set here. Together with kStateChangeAsked this gives the observers one
    // notice per setup, however many changes were asked for during it.
    const uint16_t changedBits = (before ^ stateFlags) & (kStateEnabled | kStateSecondAvailability);
    if ((stateFlags & kStateChangeAsked) || changedBits) StateChange(context);
}

bool CCommand::Setup(CObject* context, uint16_t) {
    // Resolving is done once per target; SetTarget clears the flag to have it done again. It finds
    // out whether the target is a targeteer and which token describes the target.
    if (!(stateFlags & kStateResolved)) {
        stateFlags |= kStateResolved;
        if (CObject* object = target.object) {
            stateFlags &= static_cast<uint16_t>(~kStateTargeteer);
            if (IsTargeteer(object)) {
                stateFlags |= kStateTargeteer;
                ReleaseTargetToken();
                // The token is taken here and not left to CheckTargeteer: a clone starts with the
                // copied targeteerSeed, and with an equal count CheckTargeteer would return before
                // it fetched the token.
                target.token =
                    const_cast<TToken*>(&static_cast<CTargeteer*>(object)->TargetPiece());
                CheckTargeteer(context, 0);
            } else {
                stateFlags |= kStateObserving;
                if (!target.token) {
                    try {
                        TempRef<TToken> token(new TToken);
                        const int32_t status =
                            object->HandleGetProp(kPropObjectToken, token.Get(), nullptr, false);
                        // A refusal is normal for an object without a token. Other errors go to
                        // the handler below, so the command carries on with the object alone.
                        if (status < 0 && status != kStatusRefused) ThrowError(status);
                        if (status >= 0 && !token->IsEmpty()) target.token = token.Forget();
                    } catch (CException* x) {
                        x->Release();
                        stateFlags &= static_cast<uint16_t>(~0x0078);
                    }
                }
            }
        }
        if ((stateFlags & kStateObserving) && target.object) target.object->AddObserver(this);
        // When reached through DoSetup this just notes the request; the notice goes out after
        // Setup has finished, when the state is complete.
        StateChange(context);
    }
    if (listProviders) listProviders->Setup();
    if ((commandFlags & kCmdComputedName) && name.ByteLength() > 0) {
        TempRef<CStr> computed(new CStr(name));
        computed->ProcessParams(nullptr, target.object,
                                TokenHoldsValue(target.token) ? target.token : nullptr, 0);
        // The computed name is replaced when its text differs, so that setting up again with the
        // same target does not make the elements redraw. Forget hands the reference over to the
        // field.
        if (!computedName || !computedName->Equal(*computed.Get(), 0)) {
            if (computedName) computedName->Release();
            computedName = computed.Forget();
            StateChange(context);
        }
    }
    // The base class ends enabled. A derived class that wants the command disabled has to clear
    // kStateEnabled after calling this.
    stateFlags |= kStateSetUp | kStateUpToDate | kStateEnabled;
    return true;
}

// Does nothing when the state is already dirty, so a run of changes between two questions gives
// one notice. With `notify` false the observers hear nothing and kStateSticky is kept; callers use
// this when they set up or notify themselves.
void CCommand::MarkStateDirty(bool notify) {
    if (!(stateFlags & kStateUpToDate)) return;
    stateFlags &= static_cast<uint16_t>(~(kStateSetUp | kStateUpToDate));
    if (!notify) return;
    stateFlags &= static_cast<uint16_t>(~kStateSticky);
    if (HasObservers()) Changed(0, true);
}

// Declares the cached state current without running Setup. DoSetup then returns early until the
// state is marked dirty or a targeteer reports a new change count.
void CCommand::MarkStateUpToDate(bool enabled) {
    stateFlags |= kStateSetUp | kStateUpToDate;
    if (enabled)
        stateFlags |= kStateEnabled;
    else
        stateFlags &= static_cast<uint16_t>(~kStateEnabled);
}

void CCommand::StateChange(CObject* except) {
    if (stateFlags & kStateInSetup) {
        stateFlags |= kStateChangeAsked;
        return;
    }
    // The seed grows even without observers, so that a caller who compares UISeed values also
    // notices the change.
    ++uiSeed;
    stateFlags &= static_cast<uint16_t>(~kStateChangeAsked);
    if (!HasObservers()) return;
    // Allocated on the heap because the application posts it and may deliver it after this
    // function has returned. Without an application the observers get it directly.
    TempRef<TMessage> message(new TMessage(kMsgChanged, this));
    TObserverIterator it(this);
    CObject* observer;
    while (it.PlusPlus(&observer)) {
        if (observer == except) continue;
        if (gApplication)
            gApplication->PostNotification(message.Get(), observer);
        else
            observer->Message(message.Get());
    }
}

void CCommand::NotifyPerform(CObject* except) {
    if (!HasObservers()) return;
    // While this flag is set DoSetup does not run Setup, so observers that ask questions during
    // the notice see the state as it stood when the notice began.
    stateFlags |= kStateNotifying;
    TMessage message(kMsgChanged, this, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                     kNoticePerformed);
    TObserverIterator it(this);
    CObject* observer;
    while (it.PlusPlus(&observer)) {
        if (observer == except) continue;
        try {
            observer->Message(&message);
        } catch (CException* x) {
            x->Release(); // one observer's failure does not keep the others from hearing
        }
    }
    stateFlags &= static_cast<uint16_t>(~kStateNotifying);
}

TMenuBarFeedback gMenuBarFeedback = nullptr;

// The menu bar is offered the feedback first, then the observers in turn until one answers
// something other than kStatusNotHandled. An observer that throws leaves the preset answer in
// place, so the next one is tried.
void CCommand::ShowFeedback() {
    if (gMenuBarFeedback && gMenuBarFeedback(this)) return;
    if (!HasObservers()) return;
    TMessage message(kMsgShowFeedback, this);
    TObserverIterator it(this);
    CObject* observer;
    while (it.PlusPlus(&observer)) {
        int32_t answer = kStatusNotHandled;
        try {
            answer = observer->Message(&message);
        } catch (CException* x) {
            x->Release(); // an element that fails to show it does not keep the perform back
        }
        if (answer != kStatusNotHandled) return;
    }
}

// Withdraws changes that were not performed. The state is marked dirty without a notice, because
// the observers are told just below when the notice path is taken. Bit 1 of the flags takes the
// other path and removes the registration from the target.
void CCommand::CancelChanges(uint16_t flags) {
    if (!(commandFlags & (kCmdChangesPending | kCmdRegistered))) return;
    if (commandFlags & kCmdChangesPending) {
        commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
        MarkStateDirty(false);
    }
    if (flags & 1)
        RegisterUI(3, nullptr, nullptr, 0);
    else
        Changed(kNoticeChangesCancelled, false);
}

void CCommand::MessageDied() {
    if (!(stateFlags & kStateMessagePending)) return;
    stateFlags &= static_cast<uint16_t>(~(kStateMessagePending | kStateSticky));
    DoSetup(nullptr, 0);
}

int16_t CCommand::UISeed(CObject* context) {
    // The marker as context asks for the bare seed, without bringing the state up to date.
    if (context != kTargetMarker) DoSetup(context, 0);
    return uiSeed;
}

// Answers 0 for unavailable, 1 for available and -1 for the second kind of availability, so
// callers that need a plain yes must not test for > 0 alone.
int32_t CCommand::Available(CObject* context) {
    DoSetup(context, 0);
    if (!(stateFlags & kStateEnabled) || (stateFlags & kStateInactive)) return 0;
    const bool selectionTarget =
        target.object == &gSelTargeteer || target.object == &gTempSelTargeteer;
    // While something modal is up, a command that is not modal safe is refused when asked in the
    // context of the application itself. Commands on the two selection targeteers are exempt, and
    // so are questions with another context or none.
    if (!(commandFlags & kCmdModalSafe) && Modal() && !selectionTarget && context &&
        context == gApplication)
        return 0;
    return (stateFlags & kStateSecondAvailability) ? -1 : 1;
}

int32_t CCommand::AvailableWith(CObject* context, const TValue*) {
    return Available(context);
}

// Passes the request outwards along the chain: commands that observe this one get the same call
// and hand it on to their own observers. The pending message is sent just when this command is
// registered with its target.
void CCommand::PerformPending(uint16_t flags) {
    if (!HasObservers()) return;
    if (commandFlags & kCmdRegistered) {
        TMessage message(kMsgCommandPending, this);
        NotifyObservers(&message, false);
    }
    TObserverIterator it(this);
    CObject* observer;
    while (it.PlusPlus(&observer))
        if (CObject::IsA(observer, kCCommandClassTag))
            static_cast<CCommand*>(observer)->PerformPending(flags);
}

// Operations 0 and 1 add and remove an interface element; 2 and 3 register the command with its
// target and take that back. Operations 2 and 3 do nothing when the registration already is as
// asked.
int32_t CCommand::RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags) {
    switch (operation) {
    case 0:
        if (flags & 1) return 0;
        AddObserver(element);
        if (!(stateFlags & kStateObserving)) {
            stateFlags |= kStateObserving;
            if (CObject* object = target.object) {
                if (!IsTargeteer(object)) {
                    // Until now no notices came from this target, so a state read earlier may be
                    // stale. It is read again at the next question.
                    MarkStateDirty(false);
                    TouchListProvidersForTarget();
                }
                try {
                    object->AddObserver(this);
                } catch (...) {
                    // Both steps are undone when the target cannot be observed, so that the flag
                    // and the element's link match what really holds.
                    stateFlags &= static_cast<uint16_t>(~kStateObserving);
                    RemoveObserver(element);
                    throw;
                }
            }
        }
        return 0;
    case 1:
        if (other && other == performer) performer = nullptr;
        RemoveObserver(element);
        // With its last element gone a command stops observing a targeteer, whose change count is
        // checked at each DoSetup anyway. Other targets stay observed, because their notices are
        // what marks the state dirty.
        if ((stateFlags & kStateTargeteer) && (stateFlags & kStateObserving) && !HasObservers()) {
            if (target.object) target.object->RemoveObserver(this);
            stateFlags &= static_cast<uint16_t>(~kStateObserving);
        }
        return 0;
    case 2:
        if (commandFlags & kCmdRegistered) return 0;
        // Set before the calls to other objects, so that a nested request finds the command
        // registered and returns. An exception takes it back.
        commandFlags |= kCmdRegistered;
        try {
            if ((commandFlags & kCmdDialog) && element) {
                TMessage announce(kMsgAnnounceCommand, this);
                element->Message(&announce);
            }
            if (CObject* object = target.object) {
                const TValue me(this, kCCommandClassTag);
                object->SetProperty(kPropRegisteredCommand, &me, nullptr);
            }
        } catch (...) {
            commandFlags &= static_cast<uint16_t>(~kCmdRegistered);
            throw;
        }
        return 0;
    case 3:
        if (!(commandFlags & kCmdRegistered)) return 0;
        commandFlags &= static_cast<uint16_t>(~kCmdRegistered);
        if (CObject* object = target.object) {
            try {
                const TValue none;
                object->SetProperty(kPropRegisteredCommand, &none, nullptr);
            } catch (CException* x) {
                // The destructor comes this way too, and an exception that leaves a destructor
                // ends the program.
                x->Release();
            }
        }
        return 0;
    default:
        return 0;
    }
}

// ---- information ----

void CCommand::NormalizeInfo(CObject* context, TCommandInfo* info, int16_t base) {
    if (!info->parameter || !listProviders) return;
    if (!(stateFlags & kStateSetUp)) DoSetup(context, 0);
    // Turns a value into the number of its list entry: the third entry with a base of 10 becomes
    // item 13 and the parameter is dropped. A value that is not found stays as the parameter.
    const int32_t n = listProviders->GetIndex(info->parameter);
    if (n > 0) {
        info->item = static_cast<int16_t>(base + n);
        info->parameter = nullptr;
    }
}

void CCommand::DoGetInfo(CObject* context, TCommandInfo* info, int16_t base) {
    NormalizeInfo(context, info, base);
    // Tested after the normalising, so a parameter that names a list entry is described as that
    // entry and not as the command itself.
    const bool itself = info->item == 0;
    if (itself) {
        info->kind = static_cast<uint16_t>(
            uiKind | ((commandFlags & kCmdComputedName) ? kInfoKindComputedName : 0));
        info->itemBase = base;
    }
    if (info->state) *info->state = 0;
    const bool setupAllowed = !(info->contextFlags & kInfoNoSetup);
    if (listProviders) {
        if (setupAllowed) {
            // For a resolved target it is enough to refresh the lists, which spares the full Setup
            // with its notices. A targeteer is checked first, as its change touches the lists that
            // depend on the target.
            if (stateFlags & kStateResolved) {
                if (stateFlags & kStateTargeteer) CheckTargeteer(context, 0);
                listProviders->Setup();
            } else {
                DoSetup(context, 0);
            }
        }
        if (info->header || info->title) {
            info->contextFlags |= kInfoListAskedForTexts;
            // Gives the providers a place for the state when the caller wants texts but no state.
            // The pointer is taken back afterwards, because the local ends with this block.
            uint16_t lent = 0;
            if (!info->state) info->state = &lent;
            listProviders->GetInfo(info, base);
            if (info->state == &lent) info->state = nullptr;
        } else {
            listProviders->GetInfo(info, base);
        }
    }
    if (itself) {
        if (info->name) {
            if ((commandFlags & kCmdComputedName) && setupAllowed) DoSetup(context, 0);
            CStr text;
            CommandName(&text);
            TValue named;
            PutString(&named, text);
            info->name->Set(&named, false);
        }
        if (info->resource) {
            info->resource->id = resourceNumber;
            info->resource->file = nullptr;
            TResSpec found;
            info->resource->domain =
                commandTag && TResourceDict::Get(commandTag, &found) == kResTypeTemplate
                    ? found.domain
                    : nullptr;
        }
    }
    if (info->header) {
        // An empty header takes the command's header text whole; a header that already has text
        // gets it put in as parameter 9.
        if (info->header->ByteLength() == 0) {
            if (hasHeaderText) *info->header = headerText;
        } else if (hasHeaderText) {
            info->header->ReplaceParam(&headerText, 9);
        }
        // The parameters are filled by position: the item number, the parameter (empty when there
        // is none) and a zero. Item 3 without a parameter gives 3, empty, 0.
        if (info->header->ByteLength() > 0) {
            TValueList values;
            const TValue itemValue(kTypeInt32, static_cast<uint32_t>(info->item));
            values.AddElement(const_cast<TValue*>(&itemValue), true);
            TValue parameterValue;
            if (info->parameter) parameterValue.Set(const_cast<TValue*>(info->parameter), true);
            values.AddElement(&parameterValue, true);
            const TValue zero(kTypeInt32, 0);
            values.AddElement(const_cast<TValue*>(&zero), true);
            info->header->ProcessParams(&values, context, nullptr, 0);
        }
    }
    if (info->title && info->title->ByteLength() == 0) CommandName(info->title);
    if (info->shortcut) ShortcutText(info);
}

void CCommand::ShortcutText(TCommandInfo* info) const {
    CShortcuts* shortcuts = gApplication ? gApplication->Shortcuts() : nullptr;
    if (!shortcuts || !commandTag || (commandFlags & kCommandNoShortcuts)) return;
    TShortcutSpecifier found;
    // Negative items are looked up as 0, the command itself. For item 4 without a parameter the
    // first lookup uses variant 4; if that finds nothing, the second uses the value of entry 4
    // with variant 0. When both fail the caller's text is left as it was.
    const int16_t variant = info->item > 0 ? info->item : 0;
    if (shortcuts->LookupDisplay(commandTag, nullptr, info->parameter, variant, &found)) {
        *info->shortcut = found.text.c_str();
        return;
    }
    // An entry of the command's list of values shows the shortcut given to that value (the
    // keyboard shortcuts window's row of the value), also where the menu named the entry by it.
    TValue value;
    if (!info->parameter && variant > 0 && listProviders &&
        listProviders->GetValue(variant, &value) && !value.IsEmpty() &&
        shortcuts->LookupDisplay(commandTag, nullptr, &value, 0, &found))
        *info->shortcut = found.text.c_str();
}

void CCommand::GetInfo(CObject* context, TCommandInfo* info) {
    DoGetInfo(context, info, 0);
}

void CCommand::GetHelpText(CObject* context, const TValue* parameter, int16_t item, uint16_t flags,
                           CStr* header, CStr* title) {
    TCommandInfo info;
    info.item = item;
    info.parameter = parameter;
    info.contextFlags = static_cast<uint16_t>(flags & 0x70);
    info.header = header;
    info.title = title;
    // Goes through the virtual GetInfo, so a derived class that changes the header or title there
    // changes the help text too.
    GetInfo(context, &info);
}

void CCommand::CommandName(CStr* out) const {
    if (commandFlags & kCmdComputedName) {
        // The computed name is made during Setup, so it is brought up to date first. When called
        // from within Setup, DoSetup returns at once and the last computed name is used, or the
        // unprocessed one if there is none yet.
        const_cast<CCommand*>(this)->DoSetup(nullptr, 0);
        if (computedName) {
            *out = *computedName;
            return;
        }
    }
    *out = name;
}

bool CCommand::GetHeaderText(int n, CStr* out) const {
    const bool has = n == 0 ? hasHelpText : n == 1 ? hasHeaderText : false;
    if (has && out) *out = n == 0 ? helpText : headerText;
    return has;
}

// Presence is kept apart from the text: setting an empty string still counts as having one, and
// GetHeaderText then answers true with an empty text.
void CCommand::SetDescriptorText(int n, const CStr& text) {
    if (n == 0) {
        helpText = text;
        hasHelpText = true;
    } else if (n == 1) {
        headerText = text;
        hasHeaderText = true;
    }
}

// ---- lists ----

const int32_t* CCommand::CurrentSelectionList(int16_t* count) {
    // Reads the selection as it stands, without a setup; SelectionList is the call that brings the
    // state up to date first.
    if (!listProviders) {
        if (count) *count = 0;
        return nullptr;
    }
    return listProviders->Selection(count);
}

const int32_t* CCommand::SelectionList(CObject* context, int16_t* count) {
    DoSetup(context, 0);
    return CurrentSelectionList(count);
}

void CCommand::MakeListProvider(CObject* listOwner, uint32_t listTag, const TResSpec* strings) {
    // A list owned by the target itself is stored without an owner. Such a provider counts as
    // using the target and is touched when the target changes, whereas a stored owner would stay
    // fixed.
    if (listOwner == target.object) listOwner = nullptr;
    TListProvider* first = nullptr;
    // Entries from the string resource come before those of the property. With neither a resource
    // nor a list tag, SetListProvider gets null and the command loses its list.
    if (strings && strings->id != 0) first = new TStringListProvider(this, nullptr, 0, *strings);
    if (listTag) {
        auto* provider = new TListProvider(this, listOwner, listTag);
        if (listOwner) listOwner->AddObserver(this);
        if (first) {
            first->SetNext(provider);
            first->ChangeSeed();
        } else {
            first = provider;
        }
    }
    SetListProvider(first);
}

void CCommand::SetListProvider(TListProvider* provider) {
    TListProvider* old = listProviders;
    listProviders = provider;
    // Deleted after the field has been changed, so anything that reaches the command during the
    // deletion finds the new chain.
    delete old;
}

bool CCommand::ListUsesTarget() const {
    for (TListProvider* p = listProviders; p; p = p->Next())
        if (p->ListProperty() && !p->ListOwner()) return true;
    return false;
}

void CCommand::TouchListProvidersForTarget() {
    // Providers with an owner of their own do not depend on the target and are left alone, as are
    // those without a list property, such as the string list made with tag 0.
    for (TListProvider* p = listProviders; p; p = p->Next())
        if (p->ListProperty() && !p->ListOwner()) p->SetLookupState(1);
}

// ---- script ----

bool CCommand::CallRunHandler(CObject* context, const TValue* parameter, int16_t item) {
    if (!script) return false;
    script->ClearStack();
    if (parameter) {
        script->Push(parameter, true);
    } else if (item != 0) {
        TValue value;
        if (listProviders)
            listProviders->GetValue(item, &value);
        else
            value.Set(kTypeIndex16, static_cast<uint16_t>(item));
        script->Push(&value, true);
    }
    return script->Execute(this, context, kScriptEventRun);
}

// ---- elements ----

CObject* CCommand::CreateStdUI(CObject* parent) {
    // The control is built from a message that carries its command, size and style, so no control
    // class is needed here. The answer is null when no constructor list exists, and callers must
    // allow for that.
    TMessage creation(kIconControlConstructor, this);
    creation.AppendMessage(1, kElemParentView, kEncodeObject, parent, 0);
    const TValue me(this, kCCommandClassTag);
    creation.SetElement(kElemControlCommand, const_cast<TValue*>(&me), true);
    const TValue size(kTypeInt16, static_cast<uint16_t>(kIconControlSize));
    creation.SetElement(kElemControlSize, const_cast<TValue*>(&size), true);
    const TValue style(kTypeInt16, static_cast<uint16_t>(kIconControlStyle));
    creation.SetElement(kElemControlStyle, const_cast<TValue*>(&style), true);
    return gConstructorList ? gConstructorList->Construct(&creation) : nullptr;
}

CObject* CCommand::CreateMenuElement(const TValue* parameter) {
    TMessage creation(kCommandMenuItemConstructor, this);
    const TValue me(this, kCCommandClassTag);
    creation.SetElement(kElemControlCommand, const_cast<TValue*>(&me), true);
    if (parameter) creation.SetElement(kElemMenuParameter, const_cast<TValue*>(parameter), true);
    return gConstructorList ? gConstructorList->Construct(&creation) : nullptr;
}

// ---- perform ----

int32_t CCommand::Perform(CObject* context, const TValue*, int16_t, uint16_t) {
    // The parameter, item and flags are ignored here; a derived class that needs them overrides
    // this. Without an application, a dispatcher or a command tag nothing is posted, and the
    // answer is 0 just the same.
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher || !commandTag) return 0;
    TempRef<TMessage> message(new TMessage(commandTag, context));
    dispatcher->PostMessage(message.Get(), nullptr, nullptr, kPostRecord);
    return 0;
}

// The result of Perform is dropped, so the sender of the message gets 0 whatever came of it.
int32_t CCommand::PerformMsg(CObject* context, const TValue* parameter, int16_t item,
                             uint16_t flags) {
    Perform(context, parameter, item, flags);
    return 0;
}

void CCommand::ShortcutChanged() {
    Changed(0, false);
}

// ---- notifications ----

int32_t CCommand::ChangedNotification(TMessage* message, CObject* object, uint32_t notice) {
    // Remembered before the providers hear of the change and compared at the end. A list that
    // changed is thus announced even when the state of the command did not.
    const int16_t seed = listProviders ? listProviders->Seed() : 0;
    if (listProviders) listProviders->HandleChangedNoti(message, object, notice);
    if (object && object == target.object) {
        // Marked without a notice, because the setup below tells the observers if there are any.
        // Without observers the state is read when somebody asks.
        MarkStateDirty(false);
        if (notice == kNoticeDeleted) {
            DropTarget();
        } else {
            if (notice == kNoticeTargetChanged)
                stateFlags &= static_cast<uint16_t>(~(kStateSticky | kStateMessagePending));
            if (HasObservers()) DoSetup(nullptr, 0);
        }
    }
    if (HasObservers() && listProviders && listProviders->Seed() != seed) Changed(0, true);
    return 0;
}

int32_t CCommand::ListNotification(TMessage* message, CObject* object) {
    const int32_t answer = listProviders ? listProviders->HandleListNoti(message, object) : 0;
    // Observers get the message whether or not a list provider handled it; the sender gets the
    // provider's answer.
    NotifyObservers(message, false);
    return answer;
}

// ---- properties ----

int32_t CCommand::OwnProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Reads with a parameter go straight to the base class. For the rest kStatusRefused means that
    // the command has no answer of its own, and GetProperty then turns to the target.
    if (parameter) return CObject::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kPropListFilter: {
        CStr text;
        if (!FilterOfLists(listProviders, &text)) return kStatusRefused;
        PutString(out, text);
        return 0;
    }
    case kPropCommandTag:
        if (!commandTag) return kStatusRefused;
        out->AddToList(kTypeTag, commandTag, true);
        return 0;
    case kPropCommandName:
    case kPropName: {
        CStr text;
        CommandName(&text);
        PutString(out, text);
        return tag == kPropCommandName ? kStatusSecondAvailability : 0;
    }
    case kPropCommandResource: {
        TResSpec spec;
        TCommandInfo info;
        info.resource = &spec;
        DoGetInfo(nullptr, &info, 0);
        out->AddToList(kTypeResSpec, &spec, sizeof spec, false, true);
        return 0;
    }
    case kPropCommandHelp: {
        CStr text;
        if (hasHelpText) {
            text = helpText;
        } else {
            // Without a help text of its own the command puts its name into a common pattern. A
            // missing name or pattern refuses the property, so no half-filled sentence is shown.
            CommandName(&text);
            if (text.ByteLength() == 0) return kStatusRefused;
            CStr pattern;
            TStrSpec spec;
            spec.SetResource(kCommandStringList, kStringCommandHelp);
            spec.AsString(&pattern);
            if (pattern.ByteLength() == 0) return kStatusRefused;
            pattern.ReplaceParam(&text, 0);
            text = pattern;
        }
        PutString(out, text);
        return 0;
    }
    case kPropTargetObject:
        if (!target.object) return kStatusRefused;
        out->AddToList(target.object, kCObjectClassTag, true);
        return 0;
    case kPropTargetViewTag:
        out->AddToList(kTypeTag, target.targetTag, true);
        return 0;
    case kPropTarget:
        // The token is preferred because it describes the target more closely than the object; the
        // object stands in when no token holds a value.
        if (TokenHoldsValue(target.token)) {
            TToken copy(*target.token);
            out->AddToList(&copy, true, true);
            return 0;
        }
        if (!target.object) return kStatusRefused;
        out->AddToList(target.object, kCObjectClassTag, true);
        return 0;
    default:
        break;
    }
    if (listProviders) {
        listProviders->Setup();
        const int32_t status = listProviders->GetProperty(tag, out, nullptr, 0);
        if (status != kStatusRefused) return status;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

int32_t CCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (script && (script->EventMask() & kScriptEventPropertyRead)) {
        script->ClearStack();
        if (parameter) script->Push(parameter, true);
        const TValue tagValue(kTypeTag, tag);
        // The tag is pushed last and so lies on top of the stack, with the parameter, if any,
        // below it. SetProperty uses the same order, with the value between the two.
        script->Push(&tagValue, true);
        if (script->Execute(this, nullptr, kScriptEventPropertyRead)) {
            TValue result;
            script->Pop(&result);
            out->AddToList(&result, true, true);
            return 0;
        }
    }
    int32_t status = OwnProperty(tag, out, parameter, flag);
    // Passes the read on to the target if the command refused it. kStateReading breaks the loop
    // that would arise when the target asks this command for the same property: the nested read
    // returns the refusal.
    if (status != kStatusRefused || parameter || tag == kPropNotForTarget1 ||
        tag == kPropNotForTarget2 || (stateFlags & kStateReading))
        return status;
    stateFlags |= kStateReading;
    try {
        status = target.GetProperty(tag, out);
        // An empty answer from the target counts as none, so a caller who gets a status of 0 or
        // more also finds a value.
        if (status >= 0 && out->IsEmpty()) status = kStatusRefused;
    } catch (...) {
        stateFlags &= static_cast<uint16_t>(~kStateReading);
        throw;
    }
    stateFlags &= static_cast<uint16_t>(~kStateReading);
    return status;
}

int32_t CCommand::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (script && (script->EventMask() & kScriptEventPropertyWrite)) {
        script->ClearStack();
        if (parameter) script->Push(parameter, true);
        if (value) script->Push(value, true);
        const TValue tagValue(kTypeTag, tag);
        script->Push(&tagValue, true);
        if (script->Execute(this, nullptr, kScriptEventPropertyWrite)) {
            // The handler's boolean says whether the property changed. False ends the write with
            // 0; true marks changes as pending, tells the observers and, outside a dialog,
            // performs at once with kItemResendPending.
            if (!script->PopBoolean()) return 0;
            commandFlags |= kCmdChangesPending;
            StateChange(nullptr);
            if (!(commandFlags & kCmdDialog)) Perform(nullptr, nullptr, kItemResendPending, 0);
            return kStatusFlagChanged;
        }
    }
    if (parameter) return CObject::SetProperty(tag, value, parameter);
    switch (tag) {
    case kPropListFilter: {
        // An empty or missing value gives a null text to the list. The first interface list of the
        // chain gets it, the same one that a read of this property asks.
        TempRef<CStr> text(value && !value->IsEmpty() ? value->AcquireStr() : nullptr);
        for (TListProvider* p = listProviders; p; p = p->Next())
            if (auto* list = dynamic_cast<TIListProvider*>(p))
                return list->SetFilter(text.Get()) ? kStatusFlagChanged : 0;
        return kStatusRefused;
    }
    case kPropCommandScript: {
        CObject* object = value && !value->IsEmpty() ? value->ObjectPayload() : nullptr;
        ICommandScript* next = CommandScriptOf(object);
        if (next == script) return 0;
        SetScript(next);
        return kStatusFlagChanged;
    }
    case kPropTargetObject:
        // Sets the object alone: an earlier token and view tag are dropped, and Setup works out
        // the token again.
        SetTarget(value && !value->IsEmpty() ? value->ObjectPayload() : nullptr, nullptr, 0);
        return kStatusFlagChanged;
    case kPropTargetViewTag: {
        const uint32_t tagValue = value && !value->IsEmpty() ? value->GetTag() : 0;
        if (tagValue == target.targetTag) return 0;
        commandFlags |= kCmdChangesPending;
        target.targetTag = tagValue;
        TouchListProvidersForTarget();
        MarkStateDirty(true);
        return kStatusFlagChanged;
    }
    default:
        return CObject::SetProperty(tag, value, parameter);
    }
}

// ---- cloning ----

void CCommand::CopyInto(CCommand* clone, TClonePB*) const {
    clone->uiKind = uiKind;
    clone->resourceNumber = resourceNumber;
    clone->commandFlags = static_cast<uint16_t>(commandFlags & kCmdKeptByClone);
    // The clone starts with nothing resolved, observed or set up, so its first question resolves
    // the target and starts observing for itself.
    clone->stateFlags = 0;
    clone->uiSeed = uiSeed;
    clone->targeteerSeed = targeteerSeed;
    clone->commandTag = commandTag;
    clone->group = group;
    clone->name = name;
    clone->helpText = helpText;
    clone->headerText = headerText;
    clone->hasHelpText = hasHelpText;
    clone->hasHeaderText = hasHeaderText;
    clone->commandIndex = commandIndex;
    if (target.object) target.object->AddRef();
    clone->target.object = target.object;
    clone->target.targetTag = target.targetTag;
    // A borrowed token belongs to the targeteer and is not copied; the clone's own Setup fetches
    // it again.
    if (TokenHoldsValue(target.token) && !TokenBorrowed())
        clone->target.token = new TToken(*target.token);
    // A chain that a derived class has already given the clone is kept.
    if (!clone->listProviders && listProviders)
        clone->listProviders = listProviders->CloneChain(clone);
    clone->SetScript(script);
}

CObject* CCommand::Clone(TClonePB* pb) {
    if (pb->phase != 0) return CObject::Clone(pb);
    // A plain CCommand is made just for an object of exactly this class. A derived class puts its
    // own new object into pb->result before calling this, which then copies the shared fields into
    // it.
    if (!pb->result && ClassTag() == kCCommandClassTag) pb->result = new CCommand(pb->destination);
    if (CObject::IsA(pb->result, kCCommandClassTag))
        CopyInto(static_cast<CCommand*>(pb->result), pb);
    return pb->result;
}
