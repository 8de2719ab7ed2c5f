/*
 * Carries out commands that send a message to a target, send a chosen list item, open a file's
 * folder or open a window. Setup decides whether a command is enabled: a script's setup handler
 * has the first say, otherwise the target is asked with a query form of the message or its token
 * and properties are examined. Perform repeats the setup for its context, lets a script's run
 * handler take over, and only then sends the message or opens the window. The list and file list
 * commands build on the action command's setup, receiver and delivery steps, and share its state
 * and target fields.
 */
#include "components/commands/action_command.h"

#include "components/commands/command_script.h"
#include "components/commands/list_provider.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "host/processes/desktop_launch.h"
#include "core/kernel/token_accessor.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/event_hooks.h"

#include <cstdio>

TClass CActionCommand::sClass(kCActionCommandClassTag, kCCommandClassTag, 0,
                              &CActionCommand::RegisterClass);
TClass CListActionCommand::sClass(kCListActionCommandClassTag, kCActionCommandClassTag, 0,
                                  &CListActionCommand::RegisterClass);
TClass CFileListActionCommand::sClass(kCFileListActionCommandClassTag,
                                      kCListActionCommandClassTag, 0,
                                      &CFileListActionCommand::RegisterClass);
TClass COpenWindowCmd::sClass(kCOpenWindowCmdClassTag, kCCommandClassTag, 0,
                              &COpenWindowCmd::RegisterClass);

// While this is null, no window can permit a command through its own dictionary, and
// WindowAllowsWhileModal answers false.
TWindowInfoDict gWindowInfoDict = nullptr;
TFileListProviderMaker gMakeFileListProvider = nullptr;

namespace {

// A dictionary member as a dictionary (one reference), or null.
Sorvex::IDictionary* SubDictionary(Sorvex::IDictionary* dict, const char* name) {
    const uint32_t key = dict->KeyForName(name);
    bool transient = false;
    // The kind is checked before the member is acquired, since the result is cast without a
    // further test. The caller owns the returned reference.
    if (dict->KindFor(key, &transient) != Sorvex::kCollectionKindDictionary) return nullptr;
    return static_cast<Sorvex::IDictionary*>(dict->AcquireFor(key, Sorvex::IID_IDictionary));
}

bool IsSelectionTargeteer(const CObject* object) {
    return object == &gSelTargeteer || object == &gTempSelTargeteer;
}

// The name of an information request (the name spec holds a string of its own).
void SetInfoName(TStrSpec* name, const CStr& text) {
    TempRef<CStr> held(new CStr(text));
    TValue value;
    value.Set(held.Get(), kTypeCStr);
    name->Set(&value, true);
}

// What a script's setup handler decided: it passed (did not handle the event), or handled it
// and enabled or left disabled the command. A failing script counts as having decided.
enum { kScriptPassed, kScriptDisables, kScriptEnables };
int ScriptSetupDecision(CCommand* command, ICommandScript* script, CObject* context) {
    if (!script || !(script->EventMask() & kScriptEventSetup)) return kScriptPassed;
    // The stack is emptied first so that whatever is on it afterwards is the handler's own result
    // and not a leftover.
    script->ClearStack();
    try {
        if (!script->Execute(command, context, kScriptEventSetup)) return kScriptPassed;
    } catch (CException* x) {
        x->Release();
        return kScriptDisables;
    }
    // A handler that handled the event but left nothing on the stack disables the command, just as
    // a false result does.
    return script->Depth() > 0 && script->PopBoolean() ? kScriptEnables : kScriptDisables;
}

bool DesktopModal() {
    return gDesktopHooks && gDesktopHooks->Modality() != 0;
}

} // namespace

CObject* CurrentModalWindow() {
    // Null does not prove that the desktop is not modal: it is also the answer when no target hook
    // is set. PostFlags handles that case separately.
    if (!DesktopModal() || !gDesktopTargets) return nullptr;
    return gDesktopTargets->ModalWindow();
}

// Looks for the boolean AllowModal under CommandInfo and the command's own entry in the window's
// dictionary. Each missing level, or one of the wrong kind, means no.
bool WindowAllowsWhileModal(CObject* window, uint32_t commandTag) {
    if (!window || !gWindowInfoDict) return false;
    TempRef<Sorvex::IDictionary> info(gWindowInfoDict(window));
    if (!info) return false;
    TempRef<Sorvex::IDictionary> commands(SubDictionary(info.Get(), "CommandInfo"));
    if (!commands) return false;
    char name[16];
    // The tag is padded to eight hexadecimal digits, so 0x1A2B becomes "tag00001A2B"; with its
    // terminator that takes 12 of the 16 bytes.
    std::snprintf(name, sizeof name, "tag%08X", static_cast<unsigned>(commandTag));
    TempRef<Sorvex::IDictionary> entry(SubDictionary(commands.Get(), name));
    if (!entry) return false;
    const uint32_t key = entry->KeyForName("AllowModal");
    bool transient = false;
    return entry->KindFor(key, &transient) == Sorvex::kCollectionKindBoolean &&
           entry->GetBoolean(key, false);
}

bool ContextInModalWindow(CObject* context) {
    CObject* modal = CurrentModalWindow();
    // Only a view can be traced to a window, so a context of another class counts as outside the
    // modal window.
    if (!modal || !context || !context->IsA(kViewClassTag) || !gDesktopTargets) return false;
    return gDesktopTargets->WindowOf(context) == modal;
}

// ---- CActionCommand ----

CActionCommand::CActionCommand(int16_t resourceNumber_, CObject* target_, uint32_t viewTag,
                               uint32_t messageTag_, ICommandScript* script_, uint16_t flags)
    : CCommand(nullptr, 0, resourceNumber_, target_, script_, flags), messageTag(messageTag_) {
    target.targetTag = viewTag;
}

CObject* CActionCommand::Clone(TClonePB* pb) {
    // Only an object of exactly this class makes the clone here. A derived class puts its own
    // object into pb->result first, and this method then just adds the message tag.
    if (pb->phase == 0 && !pb->result && ClassTag() == kCActionCommandClassTag)
        pb->result = new CActionCommand(pb->destination);
    CObject* made = CCommand::Clone(pb);
    if (pb->phase == 0 && CObject::IsA(made, kCActionCommandClassTag))
        static_cast<CActionCommand*>(made)->messageTag = messageTag;
    return made;
}

bool CActionCommand::ScriptSetup(CObject* context) {
    const int decision = ScriptSetupDecision(this, script, context);
    // Only ever sets the enabled bit, so the caller must have cleared it beforehand for a
    // disabling decision to hold.
    if (decision == kScriptEnables) stateFlags |= kStateEnabled;
    return decision != kScriptPassed;
}

bool CActionCommand::Setup(CObject* context, uint16_t flags) {
    // Flag 0x8000 tells that the caller has already run CCommand::Setup, as
    // CListActionCommand::Setup does, so that it does not run twice.
    if (!(flags & 0x8000)) CCommand::Setup(context, flags);
    // Cleared after the base setup, so that from here on only this method's own tests can enable
    // the command.
    stateFlags &= static_cast<uint16_t>(~kStateEnabled);
    actionState &= kAnswerSynchronous;
    if (ScriptSetup(context)) return (stateFlags & kStateEnabled) != 0;
    // A run handler without a target object is enough to enable the command. The query below can
    // only add the enabled bit, so a refusal does not take this back.
    if (script && (script->EventMask() & kScriptEventRun) && !target.object)
        stateFlags |= kStateEnabled;
    if (messageTag) {
        AskTarget(context);
    } else if (!target.token || TokenHoldsValue(target.token)) {
        // Without a message there is nobody to ask: the command is enabled unless it has a token
        // that holds no value.
        stateFlags |= kStateEnabled;
    }
    return (stateFlags & kStateEnabled) != 0;
}

bool CActionCommand::AskTarget(CObject*) {
    // The query carries the address of this local for the receiver to write its answer bits into.
    // It is declared outside the try block because the bits are read after the message is gone.
    uint16_t cell = 0;
    int32_t answer = -1;
    bool delivered = false;
    try {
        TMessage query(messageTag | kActionQueryBit, this);
        TValue cellValue(kTypeAnswerCell, reinterpret_cast<uintptr_t>(&cell));
        query.SetElement(kElemActionAnswer, &cellValue, true);
        if (target.token && !TokenHoldsValue(target.token)) {
            // An empty token: nothing to ask.
        } else if (target.object && !target.token && !target.targetTag) {
            // A plain object with neither token nor target tag is asked directly, with no need to
            // build a token.
            answer = target.object->Message(&query);
            delivered = true;
        } else {
            // The receiver narrowed by the target tag; a failure delivers nothing.
            TToken token;
            // Called without throwing, because a receiver that cannot be reached should only leave
            // the command disabled during setup.
            if (ReceiverToken(&token, false)) {
                if (commandFlags & kActionTokenInMessage) {
                    // The query is sent in the same form as the real message: Deliver also puts
                    // the token into the message under this flag, and otherwise lets the message
                    // pass on.
                    query.SetElement(kElemActionToken, &token, true);
                    answer = token.Message(&query, kElemActionToken);
                } else {
                    query.SetFlag(kMessageMayPass, true);
                    answer = token.Message(&query, 0);
                }
                delivered = true;
            }
        }
    } catch (CException* x) {
        x->Release(); // the command stays disabled
        // A throw may come after part of the work was done, so both results are reset and the
        // tests below see a query that was not delivered.
        delivered = false;
        answer = -1;
    }
    // Zero and positive answers enable the command; a negative status, or a query that reached
    // nobody, leaves the bit as it was.
    if (delivered && answer >= 0) stateFlags |= kStateEnabled;
    // The receiver can ask for synchronous performing either by its status or by a bit in the
    // cell.
    if (delivered && (answer == kStatusPerformSynchronously || (cell & kAnswerSynchronous)))
        actionState |= kAnswerSynchronous;
    // Read even when the query failed, so a receiver that wrote the bit before throwing still
    // keeps the state from counting as up to date.
    if (cell & kAnswerAskAgain) stateFlags &= static_cast<uint16_t>(~kStateUpToDate);
    return delivered && answer >= 0;
}

uint16_t CActionCommand::PostFlags(CObject* context) const {
    uint16_t flags = 0;
    if (commandFlags & kActionPostRecord) flags |= kPostRecord;
    if (commandFlags & kActionOnMainThread) flags |= kPostOnMainThread;
    if (CObject* modal = CurrentModalWindow()) {
        // With a modal window up, one of four grounds lets the message through: the command's own
        // flag, a selection targeteer as target, a context inside that window, or the window's
        // dictionary.
        if ((commandFlags & kCmdModalSafe) || IsSelectionTargeteer(target.object) ||
            ContextInModalWindow(context) || WindowAllowsWhileModal(modal, CommandTag()))
            flags |= kPostWhileModal;
    } else if (DesktopModal() && ((commandFlags & kCmdModalSafe) ||
                                  IsSelectionTargeteer(target.object))) {
        // Here the desktop is modal but no window is known, so the two grounds that need a window
        // cannot be tested.
        flags |= kPostWhileModal;
    }
    return flags;
}

// Picks the receiver in a fixed order: the target's token, then its object, then the application.
// The target tag, if there is one, narrows the result further. On false, `out` may already hold
// the receiver before narrowing, so it must not be used.
bool CActionCommand::ReceiverToken(TToken* out, bool throwing) const {
    if (target.token) {
        if (!TokenHoldsValue(target.token)) {
            if (throwing) ThrowError(kStatusEmptyTargetToken);
            return false;
        }
        *out = *target.token;
    } else if (target.object) {
        *out = TToken(target.object, nullptr);
    } else if (gApplication) {
        // A command without a target acts on the application.
        *out = TToken(gApplication, nullptr);
    } else {
        return false;
    }
    if (target.targetTag) {
        // The flag kActionTargetTagAsElement selects how the tag is applied to the token; a
        // negative status means that the receiver has no such part.
        const int32_t status = out->ApplyTargetTag(
            target.targetTag, (commandFlags & kActionTargetTagAsElement) != 0, nullptr);
        if (status < 0) {
            if (throwing) ThrowError(status);
            return false;
        }
    }
    return true;
}

// Sends the finished message at once or posts it. `tokenIsReceiver` means that the caller has
// already stored the token in the message, so it is not set again and the message is not marked as
// one that may pass.
void CActionCommand::Deliver(TMessage* message, TToken* token, CObject* context,
                             bool tokenIsReceiver) {
    const bool asElement = (commandFlags & kActionTokenInMessage) != 0;
    if (token && asElement && !tokenIsReceiver) {
        message->SetElement(kElemActionToken, token, true);
    } else if (!tokenIsReceiver) {
        message->SetFlag(kMessageMayPass, true);
    }
    if (PerformsSynchronously()) {
        // Without a token a synchronous command has no receiver, and nothing is sent. Key 0 is
        // used when the message does not carry the token.
        if (token) SendNow(message, token, asElement || tokenIsReceiver ? kElemActionToken : 0);
        return;
    }
    // A message that carries its receiver as an element is posted with a null receiver; otherwise
    // the token's object is named directly.
    Post(message, asElement || tokenIsReceiver || !token ? nullptr : token->Object(), context);
}

void CActionCommand::SendNow(TMessage* message, TToken* token, uint32_t key) {
    int32_t answer = 0;
    {
        // The undo group spans just the message call. The inner block closes it before a negative
        // answer is thrown.
        TGroupUndo group(false);
        answer = token->Message(message, key);
    }
    if (answer < 0) ThrowError(answer);
}

void CActionCommand::Post(TMessage* message, CObject* receiver, CObject* context) {
    // Without an application or a dispatcher the message is dropped without an error.
    if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr)
        dispatcher->PostMessage(message, receiver, nullptr, PostFlags(context));
}

int32_t CActionCommand::PerformAction(CObject* context, const TValue* parameter, int16_t item,
                                      uint16_t flags, const std::function<void()>& ready,
                                      const std::function<void(TMessage*)>& fill) {
    // A request to resend a pending item ends here, before any setup or feedback.
    if (item == kItemResendPending) return 0;
    // Held while performing: the target may let go of the command meanwhile.
    AddRef();
    TSafeObjPtr self(this);
    // Setup runs again because the enabled state may stem from another context or an earlier
    // moment.
    DoSetup(context, 0);
    if (!(stateFlags & kStateEnabled)) return 0;
    // `ready` runs only once the command is known to be enabled, and before feedback, script or
    // message, so a caller can prepare there without having to undo it for a disabled command.
    if (ready) ready();
    if (flags & kPerformFeedback) ShowFeedback();
    // A run handler that takes the event replaces the message completely; if it declines, the
    // normal sending follows.
    if (script && (script->EventMask() & kScriptEventRun) &&
        CallRunHandler(context, parameter, item)) {
        SetPerformer(context);
        return 0;
    }
    if (messageTag) {
        TToken token;
        // Worked out before the message is made and the extra reference is taken, so a throw here
        // leaves neither of them behind.
        const bool haveToken = ReceiverToken(&token);
        TempRef<TMessage> message(new TMessage(messageTag, this));
        AddRef(); // held by the message until it is disposed
        TValue me(kTypeCommandInAction, reinterpret_cast<uintptr_t>(this));
        message->SetElement(kElemActionCommand, &me, false);
        // Runs after the command element is set and before delivery, the last point at which the
        // caller can add elements.
        if (fill) fill(message.Get());
        Deliver(message.Get(), haveToken ? &token : nullptr, context, false);
    }
    SetPerformer(context);
    return 0;
}

int32_t CActionCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                uint16_t flags) {
    return PerformAction(context, parameter, item, flags, nullptr, nullptr);
}

// ---- CListActionCommand ----

CListActionCommand::CListActionCommand(CObject* target_, uint32_t viewTag,
                                       TListProvider* provider, uint32_t messageTag_,
                                       ICommandScript* script_, uint16_t flags)
    : CActionCommand(0, target_, viewTag, messageTag_, script_, flags) {
    if (provider) {
        // The provider learns its owner before it is attached to the command.
        provider->SetOwner(this);
        SetListProvider(provider);
    }
}

CListActionCommand::CListActionCommand(CObject* target_, uint32_t viewTag, CObject* listOwner,
                                       uint32_t listTag, const TResSpec* strings,
                                       uint32_t messageTag_, ICommandScript* script_,
                                       uint16_t flags)
    : CActionCommand(0, target_, viewTag, messageTag_, script_, flags) {
    MakeListProvider(listOwner, listTag, strings);
}

CObject* CListActionCommand::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result && ClassTag() == kCListActionCommandClassTag)
        pb->result = new CListActionCommand(pb->destination);
    return CActionCommand::Clone(pb);
}

bool CListActionCommand::Setup(CObject* context, uint16_t flags) {
    CCommand::Setup(context, flags);
    stateFlags &= static_cast<uint16_t>(~kStateEnabled);
    // An empty list disables the command at once, without running the script or asking the target.
    // Otherwise the base method continues, with the flag that skips the setup already done above.
    if (listProviders && listProviders->Count() > 0)
        return CActionCommand::Setup(context, static_cast<uint16_t>(flags | 0x8000));
    return false;
}

int32_t CListActionCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                    uint16_t flags) {
    if (item == kItemResendPending) return 0;
    // Held while performing: the target may let go of the command meanwhile.
    AddRef();
    TSafeObjPtr self(this);
    DoSetup(context, 0);
    if (!(stateFlags & kStateEnabled)) return 0;
    if (flags & kPerformFeedback) ShowFeedback();
    // Declared at this level because `parameter` may point to it until the message has been sent.
    TValue chosen;
    if (item != 0) {
        // Turns an item number into its value: for item 3, the provider's third value becomes the
        // parameter and the item becomes 0. If the provider has no such value, the caller's
        // parameter stays. The script and the message therefore work with the value and not with
        // the number.
        if (listProviders && listProviders->GetValue(item, &chosen)) parameter = &chosen;
        item = 0;
    }
    if (script && (script->EventMask() & kScriptEventRun) &&
        CallRunHandler(context, parameter, item)) {
        SetPerformer(context);
        return 0;
    }
    // With no message or no chosen value there is nothing to send, yet the context is still
    // recorded as the performer.
    if (!messageTag || !parameter || parameter->IsEmpty()) {
        SetPerformer(context);
        return 0;
    }
    TempRef<TMessage> message(new TMessage(messageTag, this));
    message->SetElement(kElemActionToken, const_cast<TValue*>(parameter), true);
    AddRef(); // held by the message until it is disposed
    TValue me(kTypeCommandInAction, reinterpret_cast<uintptr_t>(this));
    message->SetElement(kElemActionCommand, &me, false);
    // A chosen value that is itself a token is the receiver, and the message goes to it instead of
    // to the command's target.
    if (TToken::IsToken(parameter)) {
        TToken receiver(*TToken::Verify(parameter));
        Deliver(message.Get(), &receiver, context, true);
    } else {
        // Another kind of value, such as text, is only the content: it travels in the message as
        // the token element, and the receiver comes from the command's own target.
        TToken token;
        const bool haveToken = ReceiverToken(&token);
        if (PerformsSynchronously()) {
            if (haveToken) SendNow(message.Get(), &token, kElemActionToken);
        } else {
            Post(message.Get(), haveToken ? token.Object() : nullptr, context);
        }
    }
    SetPerformer(context);
    return 0;
}

// ---- CFileListActionCommand ----

CFileListActionCommand::CFileListActionCommand(CObject* target_, uint32_t viewTag,
                                               uint32_t messageTag_, TListProvider* provider,
                                               std::vector<std::string> folders_,
                                               const CStr* extraText_, ICommandScript* script_,
                                               uint16_t flags)
    : CListActionCommand(target_, viewTag, provider, messageTag_, script_, flags),
      folders(std::move(folders_)) {
    // The command keeps a string of its own here, which the destructor releases; null means that
    // the list has no extra rows.
    if (extraText_) extraText = new CStr(*extraText_);
}

CFileListActionCommand::~CFileListActionCommand() {
    if (extraText) extraText->Release();
}

int32_t CFileListActionCommand::FileCount() {
    return listProviders ? listProviders->Count() : 0;
}

void CFileListActionCommand::GetInfo(CObject* context, TCommandInfo* info) {
    if (!extraText) {
        CCommand::GetInfo(context, info);
        return;
    }
    // Must run before the item number is read, since the tests below rely on the normalized
    // request.
    NormalizeInfo(context, info, 0);
    const int32_t n = FileCount();
    // Rows past the files are the extra ones. With 5 files, items 1 to 5 are files, 6 is the
    // separator and 7 shows the extra text.
    if (info->item > n) {
        if (info->item == n + 1) {
            if (info->name) SetInfoName(info->name, CStr());
            if (info->state) *info->state = kStateSeparator;
        } else if (info->name) {
            // A copy is filled in, so the stored text keeps its placeholder for the next request.
            CStr text(*extraText);
            if (text.ToUTF8().find('^') != std::string::npos) {
                std::string folder = folders.empty() ? std::string() : folders.front();
                // Trailing slashes are cut so that the last path part is not empty: "/Data/Sets/"
                // becomes "/Data/Sets" and gives "Sets".
                while (folder.size() > 1 && folder.back() == '/')
                    folder.pop_back();
                const size_t slash = folder.rfind('/');
                const std::string leaf =
                    slash == std::string::npos ? folder : folder.substr(slash + 1);
                TempRef<CStr> name(CStr::Create(leaf.data(), static_cast<int32_t>(leaf.size()),
                                                kStrEncodingUTF8));
                text.ReplaceParam(name.Get(), 0);
            }
            SetInfoName(info->name, text);
        }
        // Neither extra row has a value, header or title, so the fields are cleared and no earlier
        // content is shown for them.
        if (info->value) info->value->Dispose();
        if (info->header) *info->header = CStr();
        if (info->title) *info->title = CStr();
        return;
    }
    CCommand::GetInfo(context, info);
    // Item 0 asks about the command as a whole; the 2 added here accounts for the separator and
    // the extra text row.
    if (info->item == 0) info->itemBase = static_cast<int16_t>(info->itemBase + 2);
}

int32_t CFileListActionCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                        uint16_t flags) {
    // Items past the files open the first folder and skip the list command's setup, script and
    // message. With 5 files, item 7 takes this path.
    if (extraText && item > FileCount()) {
        if (!folders.empty()) HostLaunch::OpenFile(folders.front());
        SetPerformer(context);
        return 0;
    }
    return CListActionCommand::Perform(context, parameter, item, flags);
}

CObject* CFileListActionCommand::HierachyClone(TClonePB* pb, const std::string& folder) {
    if (pb->phase == 0 && !pb->result) {
        auto* clone = new CFileListActionCommand(pb->destination);
        // The clone gets the given folder instead of a copy of this command's list. Since
        // pb->result is now set, the base methods add their parts to this object and create none.
        clone->folders = {folder};
        if (extraText) clone->extraText = new CStr(*extraText);
        pb->result = clone;
    }
    return CListActionCommand::Clone(pb);
}

// ---- COpenWindowCmd ----

COpenWindowCmd::COpenWindowCmd(int16_t resourceNumber_, CObject* target_, uint32_t viewTag,
                               uint32_t windowKind_, ICommandScript* script_, uint16_t flags)
    : CCommand(nullptr, 0, resourceNumber_, target_, script_, flags), windowKind(windowKind_) {
    target.targetTag = viewTag;
}

bool COpenWindowCmd::Setup(CObject* context, uint16_t flags) {
    CCommand::Setup(context, flags);
    stateFlags &= static_cast<uint16_t>(~kStateEnabled);
    // The script is asked before the modal and target tests, so its decision overrides them.
    const int decision = ScriptSetupDecision(this, script, context);
    if (decision != kScriptPassed) {
        if (decision == kScriptEnables) stateFlags |= kStateEnabled;
        return decision == kScriptEnables;
    }
    if (DesktopModal() && !CObject::IsA(context, kViewClassTag)) {
        // The up-to-date bit is cleared as well, because this refusal depends on the desktop being
        // modal and may not hold later.
        stateFlags &= static_cast<uint16_t>(~(kStateEnabled | kStateUpToDate));
        return false;
    }
    bool enabled = false;
    if (commandFlags & kActionTokenInMessage) {
        TValue kind;
        // Under this flag windowKind is a property tag and not a kind: the target is asked for the
        // property, and being able to read it is enough to enable the command.
        enabled = target.GetProperty(windowKind, &kind) >= 0;
    } else if (!target.object) {
        enabled = true;
    } else if (target.token && !TokenHoldsValue(target.token)) {
        enabled = false;
    } else if (target.targetTag) {
        enabled = TargetHasPiece();
    } else {
        enabled = true;
    }
    if (enabled) stateFlags |= kStateEnabled;
    return enabled;
}

bool COpenWindowCmd::TargetHasPiece() {
    // A token takes precedence over the plain object and also supplies the part to look in;
    // without a token there is no part.
    CObject* object = target.token ? target.token->Object() : target.object;
    TValue* part = target.token ? target.token->PartCode() : nullptr;
    if (!object) return false;
    try {
        if (object->IsA(kCActorClassTag)) {
            // An actor answers for the piece first; only one that does not know the request
            // leaves it to the property read.
            TToken piece;
            TTokPieceParams params{part, target.targetTag, &piece};
            const int32_t answer =
                static_cast<CActor*>(object)->HandleTokenAccessor(kTokRequestPiece, &params);
            // Any other answer is final, even a refusal, so the property read does not
            // second-guess an actor that knows the request.
            if (answer != kStatusTokenRequestUnsupported) return answer >= 0;
        }
        TValue read;
        return object->GetProperty(target.targetTag, &read, part, false) >= 0;
    } catch (CException* x) {
        x->Release();
        return false;
    }
}

int32_t COpenWindowCmd::Perform(CObject* context, const TValue* parameter, int16_t item,
                                uint16_t flags) {
    if (item == kItemResendPending) return 0;
    DoSetup(context, 0);
    if (!(stateFlags & kStateEnabled)) return 0;
    // A view outside the modal window cannot open another window while that one is up; a context
    // that is not a view is not stopped by this test.
    if (CurrentModalWindow() && CObject::IsA(context, kViewClassTag) &&
        !ContextInModalWindow(context))
        return 0;
    if (flags & kPerformFeedback) ShowFeedback();
    if (script && (script->EventMask() & kScriptEventRun) &&
        CallRunHandler(context, parameter, item)) {
        SetPerformer(context);
        return 0;
    }
    uint32_t kind = windowKind;
    if (commandFlags & kActionTokenInMessage) {
        TValue read;
        // Starts from 0 so that a property that is empty, unreadable or throws opens no window.
        kind = 0;
        try {
            if (target.GetProperty(windowKind, &read) >= 0 && !read.IsEmpty())
                kind = static_cast<uint32_t>(read.GetInt32());
        } catch (CException* x) {
            x->Release();
        }
    }
    // Kind 0 opens nothing, but the performer is still recorded and the command ends normally.
    if (kind && gApplication) gApplication->OpenModelessWindow(kind, nullptr);
    SetPerformer(context);
    return 0;
}
