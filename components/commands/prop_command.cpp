/*
 * Ties a command to one property of its target: GetValue reads it into current, Perform takes a
 * chosen value, and SendValue passes it on. A script may step in on both ways. Otherwise the value
 * is set directly or posted as a SetData message, which holds a reference to the command until it
 * is disposed. ChangedNotification closes the loop by refreshing the command when the target
 * changes. In between, kCmdChangesPending protects an unsent value: while it is set, notices about
 * the target other than kNoticeTargetChanged start no new setup.
 */
#include "components/commands/prop_command.h"

#include "components/commands/command_script.h"
#include "components/commands/list_provider.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/targeteer.h"

TClass CPropCommand::sClass(kCPropCommandClassTag, kCCommandClassTag, 0,
                            &CPropCommand::RegisterClass);

namespace {

constexpr uint32_t kTypeExceptionRef = 0x3F852;

// The command inside a SetData message: the message holds a reference to it, and its
// disposal tells the command that the message is gone.
uint32_t CommandInMessageManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTypeObject;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        auto* command = reinterpret_cast<CCommand*>(v->payload);
        // The payload is cleared before anything else runs, so a second disposal of the same value
        // finds null and does not release the command twice.
        v->payload = 0;
        if (command) {
            try {
                command->MessageDied();
            } catch (CException* x) {
                x->Release(); // the message is gone either way
            }
            // Balances the AddRef in PostSetData. It comes after MessageDied because it may drop
            // the last reference to the command.
            command->Release();
        }
        return kManagerHandled;
    }
    default:
        return DefaultCObjectManager(operation, block);
    }
}

// Registers the manager during static initialization, so that it is known before any SetData
// message carries a value of this type.
const TTypeRegistrator sCommandInMessage(kTypeCommandInMessage, &CommandInMessageManager);

uintptr_t PropChangedNotificationHandler(CObject* self, TMessage* message, CObject* changed,
                                         uintptr_t notice) {
    return static_cast<uintptr_t>(static_cast<CPropCommand*>(self)->ChangedNotification(
        message, changed, static_cast<uint32_t>(notice)));
}

// An unchecked downcast: the caller must have made sure that the value's type is kTypeRecord, as
// GetValue does before its first use.
const TRecord* AsRecord(const TValue* value) {
    return static_cast<const TRecord*>(static_cast<const TSimpleValue*>(value));
}

bool HasElement(const TValue* record, uint32_t key) {
    TempRef<TValue> element(AsRecord(record)->LookupElement(key));
    return element.Get() != nullptr;
}

CPropertyDict* Preferences() {
    return gApplication ? gApplication->UIPreferences() : nullptr;
}

} // namespace

void CPropCommand::RegisterClass() {
    // The parameters are added to the method index returned here. Only the sender is required; the
    // notice and the failure are optional.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PropChangedNotificationHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    AddParameter(&sClass, at, kParamFailure, kTypeExceptionRef, kParamOptional, sizeof(void*), 0);
}

// The kind kUIKindProperty is always added, whatever kind the caller passes. The tag may be 0,
// which leaves the command without a property until SetProperty gives it one.
CPropCommand::CPropCommand(uint16_t uiKind_, int16_t resourceNumber_, CObject* target_,
                           ICommandScript* script_, uint32_t propertyTag_, uint16_t commandFlags_)
    : CCommand(nullptr, static_cast<uint16_t>(uiKind_ | kUIKindProperty), resourceNumber_, target_,
               script_, commandFlags_),
      propertyTag(propertyTag_) {}

uint16_t CPropCommand::PostFlags(bool modalAllowed) const {
    uint16_t flags = 0;
    if (commandFlags & kPropCmdRecordable) flags |= kPostRecord;
    if (commandFlags & kPropCmdOnMainThread) flags |= kPostOnMainThread;
    // Commands aimed at one of the two shared selection targeteers may post during a modal state
    // even if the caller did not ask for it.
    if (modalAllowed || target.object == &gSelTargeteer || target.object == &gTempSelTargeteer)
        flags |= kPostWhileModal;
    return flags;
}

// The caller's value is always copied into the message (the caller keeps it whole); a value a
// script left is moved in.
void CPropCommand::SendValue(CObject* performer, const TValue* value, bool, bool modalAllowed) {
    if (commandFlags & kCmdModalSafe) modalAllowed = true;
    // The earlier state of the bit is kept, not just cleared at the end: a send that runs inside
    // another one must leave kStateNotifying set for the outer one. Each way out of the function
    // has to call restore.
    const uint16_t saved = stateFlags & kStateNotifying;
    stateFlags |= kStateNotifying;
    auto restore = [&]() {
        stateFlags = static_cast<uint16_t>((stateFlags & ~kStateNotifying) | saved);
    };
    try {
        TValue scripted;
        const TValue* sent = value;
        // The script finds the value on its stack. If Execute returns true, the script has dealt
        // with the event and nothing is sent. Otherwise a value it left on the stack replaces the
        // caller's, and an empty stack means the caller's value goes out unchanged.
        if (script && (script->EventMask() & kScriptEventSetValue)) {
            script->ClearStack();
            if (value) script->Push(value, true);
            if (script->Execute(this, performer, kScriptEventSetValue)) {
                commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
                restore();
                return;
            }
            if (script->Depth() > 0 && script->Pop(&scripted)) sent = &scripted;
        }
        // With no property there is nothing to set on the target. The test comes after the script,
        // so a command with the tag 0 can still work through its script alone.
        if (!propertyTag) {
            commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
            restore();
            return;
        }
        TValue answer;
        // Direct setting is chosen by the command's own flag or by a target that answers
        // kPropSetDirectly; the answer's value does not matter, just its status. In other cases
        // the change travels as a message.
        const bool direct = (commandFlags & kPropCmdAlwaysDirect) ||
                            target.GetProperty(kPropSetDirectly, &answer) >= 0;
        if (direct) {
            try {
                SetTargetProperty(target.object, target.token, target.targetTag, propertyTag, sent);
                stateFlags &= static_cast<uint16_t>(~(kStateSticky | kStateMessagePending));
                if (commandFlags & kPropCmdUIPreference)
                    if (CPropertyDict* prefs = Preferences())
                        prefs->SetDictProperty(propertyTag, value);
            } catch (...) {
                // After a failed set the command may no longer match the target, so it is marked
                // dirty before the exception goes on. The pending flag is not cleared on this
                // path.
                MarkStateDirty(true);
                throw;
            }
            commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
        } else {
            TToken token;
            if (target.GetTarget(&token)) {
                // The token names the target itself; converting it makes it name the property of
                // that target, which is what the message has to carry.
                token.ConvertToPropertyToken(propertyTag);
                PostSetData(this, &token, sent, sent != &scripted, performer,
                            PostFlags(modalAllowed));
                // A sticky command notes that its message is still on the way. The mark goes when
                // the target reports its change or the message fails, both in ChangedNotification.
                if (stateFlags & kStateSticky) stateFlags |= kStateMessagePending;
            }
            commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void CPropCommand::PostSetData(CCommand* sender, TToken* token, const TValue* value, bool copy,
                               CObject* performer, uint16_t postFlags) {
    // The local reference ends with this function. If there is no dispatcher to post to, the
    // message goes then, and the disposal of its elements releases the command again.
    TempRef<TMessage> message(new TMessage(kMsgPropSetData, sender));
    message->SetElement(kElemPropTarget, token, false);
    TValue carried;
    // With copy false the content is moved out of the caller's value, hence the cast. A null value
    // leaves carried empty, and the message still gets its value element.
    if (value) carried.Set(const_cast<TValue*>(value), copy);
    message->SetElement(kElemPropValue, &carried, false);
    sender->AddRef(); // held by the message until it is disposed
    TValue me(kTypeCommandInMessage, reinterpret_cast<uintptr_t>(sender));
    message->SetElement(kElemSetDataCommand, &me, false);
    if (performer) {
        TValue by(performer, kCObjectClassTag);
        message->SetElement(kElemSetDataPerformer, &by, false);
    }
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostMessage(message.Get(), nullptr, sender, postFlags);
}

// Lends the command another property tag for one send. The old tag is put back on the exception
// path too, since otherwise later reads and sends would address the wrong property.
void CPropCommand::SendValueAs(CObject* performer, uint32_t tag, const TValue* value,
                               bool copy) {
    const uint32_t saved = propertyTag;
    propertyTag = tag;
    try {
        SendValue(performer, value, copy, true);
    } catch (...) {
        propertyTag = saved;
        throw;
    }
    propertyTag = saved;
}

// Reads the current value and works out whether the command is enabled. It returns 1 when value
// was replaced, 0 when there is nothing to show and value is left alone, and -1 when the value
// read equals the one held or the command has no property. The caller may pass null for
// multipleValues if it does not need the separate values.
int32_t CPropCommand::GetValue(CObject* performer, TValue* value,
                               TempRef<TValueList>* multipleValues) {
    stateFlags &= static_cast<uint16_t>(~(kStateEnabled | kStateSecondAvailability));
    TValue read;
    int32_t result = 1;
    bool asked = false;
    if (script && (script->EventMask() & kScriptEventSetup)) {
        script->ClearStack();
        if (script->Execute(this, performer, kScriptEventSetup)) {
            asked = true;
            // A script that ran but left no value has still answered: the target is not asked, and
            // the command stays disabled.
            if (script->Depth() > 0 && script->Pop(&read)) stateFlags |= kStateEnabled;
        }
    }
    if (!asked) {
        if (propertyTag) {
            try {
                const int32_t status = target.GetProperty(propertyTag, &read);
                // With kPropCmdRefusalAnswers a refusal still enables the command. As the status
                // is negative, read is emptied below, and without a preference to fall back on the
                // function ends with 0, leaving value as it was.
                if (status >= 0 ||
                    (status == kStatusRefused && (commandFlags & kPropCmdRefusalAnswers)))
                    stateFlags |= kStateEnabled;
                if (status == kStatusSecondAvailability) stateFlags |= kStateSecondAvailability;
                if (status < 0) read.Dispose();
            } catch (CException* x) {
                x->Release(); // the command stays disabled for this target
                read.Dispose();
            }
        } else {
            result = -1;
            if (!value->IsEmpty()) read.Set(kTypeNoPropertyValue, 0);
            stateFlags |= kStateEnabled;
        }
    }
    // A selection whose objects differ answers with a record holding the list of values and
    // perhaps a common one. From here on read stands for the common value alone, or is empty if
    // there is none.
    if (read.Type() == kTypeRecord && HasElement(&read, kElemAllValues)) {
        uiKind |= kUIKindSeveralValues;
        TValue shared;
        {
            // The record's elements are let go before the record is replaced.
            TempRef<TValue> all(AsRecord(&read)->LookupElement(kElemAllValues));
            // The list is replaced, and StateChange called, just when it differs from the one
            // held, so repeated setups over an unchanged selection cause no needless updates.
            if (multipleValues &&
                (!multipleValues->Get() || !multipleValues->Get()->Equal(*all.Get()))) {
                multipleValues->Attach(new TValueList(all.Get(), true));
                StateChange(nullptr);
            }
            TempRef<TValue> common(AsRecord(&read)->LookupElement(kElemCommonValue));
            if (common) shared.Set(common.Get(), true);
        }
        read.Set(&shared, false);
    } else {
        uiKind &= static_cast<uint16_t>(~kUIKindSeveralValues);
        if (multipleValues && multipleValues->Get()) {
            multipleValues->Clear();
            StateChange(nullptr);
        }
    }
    if (read.IsEmpty()) {
        // The target is enabled but has no value, so the stored preference fills in. A dialog just
        // marks it as pending, to go out when the dialog is confirmed; other commands send it to
        // the target right away.
        if ((commandFlags & kPropCmdUIPreference) && (stateFlags & kStateEnabled)) {
            CPropertyDict* prefs = Preferences();
            if (prefs) prefs->GetDictProperty(propertyTag, &read);
            if (read.IsEmpty()) return 0;
            if (result < 1) result = 1;
            if (commandFlags & kCmdDialog)
                commandFlags |= kCmdChangesPending;
            else
                SendValue(performer, &read, true, false);
        } else if (commandFlags & kPropCmdRefusalAnswers) {
            return 0;
        }
    }
    if (result > 0) {
        // The types are compared before the contents, so equal contents under another type still
        // count as a change.
        if (read.Type() == value->Type() && read.Equal(*value)) return -1;
        value->Set(&read, true);
        StateChange(nullptr);
    }
    return result;
}

bool CPropCommand::Setup(CObject* context, uint16_t flags) {
    CCommand::Setup(context, flags);
    // GetValue clears the enabled state that CCommand::Setup left and decides it anew, so it has
    // to run second. The list selection follows, because it is computed from the fresh current.
    GetValue(context, &current, nullptr);
    if (listProviders) listProviders->CalcSelection(&current, 0);
    return (stateFlags & kStateEnabled) != 0;
}

int32_t CPropCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                              uint16_t flags) {
    performer = context;
    if (flags & kPerformSticky) stateFlags |= kStateSticky;
    TValue chosen;
    // The sources are tried in order: a resend takes current, then a given parameter wins over an
    // item number, and an item counts only if it is above 0 and there are list providers. Without
    // any of them nothing is sent.
    if (item == kItemResendPending) {
        chosen.Set(&current, true);
    } else if (parameter) {
        chosen.Set(const_cast<TValue*>(parameter), true);
    } else if (item > 0 && listProviders) {
        listProviders->GetValue(item, &chosen);
    } else {
        return 0;
    }
    if (chosen.Type() == kTypeNoValue) chosen.Dispose();
    // In a dialog a choice is just stored in current and marked as pending. A later Perform with
    // kItemResendPending passes this test, takes the stored value as chosen and sends it.
    if ((commandFlags & kCmdDialog) && item != kItemResendPending) {
        current.Set(&chosen, true);
        commandFlags |= kCmdChangesPending;
        StateChange(nullptr);
        return 0;
    }
    current.Set(&chosen, true);
    SendValue(context, &chosen, true, false);
    if (flags & kPerformFeedback) ShowFeedback();
    return 0;
}

// Turns a value into text and hands it to send. Text is used as it is, lists and mixed values give
// a fixed resource string, and an enumeration gives the name of its list entry. Other values are
// offered to their type's manager first.
void CPropCommand::SendValueText(const TValue* value, uint16_t format, TValueTextSend send,
                                 uintptr_t data, int16_t entry) {
    CStr text;
    try {
        const uint32_t kind = value ? value->Kind() : 0;
        const bool empty = !value || value->IsEmpty();
        if (!empty && kind == kKindText) {
            TempRef<CStr> s(value->AcquireStr());
            if (s) text = *s.Get();
        } else if ((!empty && (kind == kKindList || value->Type() == kTypeMixedValues)) ||
                   (empty && (commandFlags & kPropCmdEmptyAllowed))) {
            TStrSpec mixed;
            mixed.SetResource(kCommandStringList, kStringMixedValues);
            mixed.AsString(&text);
        } else if (!empty && value->Type() == kTypeEnumeration && listProviders) {
            int16_t selected = 0;
            const int32_t* entries = listProviders->Selection(&selected);
            // Just a single selected entry has a name to show; with none or several the text stays
            // empty.
            if (selected == 1) {
                TStrSpec name;
                TCommandInfo info;
                info.item = static_cast<int16_t>(entries[0]);
                info.itemBase = entry;
                info.name = &name;
                listProviders->GetInfo(&info, entry);
                name.AsString(&text);
            }
        } else if (!empty) {
            TValueTextBlock block{value, TargetContext(), format, send, data};
            // The block carries send and data, so a manager that handles the operation takes over
            // the delivery. Calling send here as well would deliver a second text.
            if (value->Manager()(kOpText, &block) != kManagerNotHandled) return;
            TempRef<CStr> s(value->AcquireStr());
            if (s) text = *s.Get();
        }
    } catch (CException* x) {
        x->Release();
        text = CStr();
    }
    // An exception above leads to an empty text, so the receiver still gets its call. This call
    // stands outside the try block, and an exception thrown by send itself reaches the caller.
    send(data, text);
}

int32_t CPropCommand::ChangedNotification(TMessage* message, CObject* changed, uint32_t notice) {
    if (notice == kNoticeMessageFailed) {
        if (!(commandFlags & kCmdRegistered)) {
            MarkStateDirty(false);
            stateFlags &= static_cast<uint16_t>(~kStateMessagePending);
            NotifyObservers(message, false);
        }
        return 0;
    }
    // The seed is noted before the providers handle the notice, so that the comparison at the end
    // can tell whether their lists changed.
    const int16_t seed = listProviders ? listProviders->Seed() : 0;
    if (listProviders) listProviders->HandleChangedNoti(message, changed, notice);
    if (changed && changed == target.object) {
        if (notice == kNoticeDeleted) {
            CCommand::ChangedNotification(message, changed, notice);
            return 0;
        }
        // This notice ends the wait for a sent value. Clearing the pending flag here lets the test
        // below pass, and the command reads the target again. With another notice and the flag
        // still set, that step is skipped and the user's unsent value remains.
        if (notice == kNoticeTargetChanged) {
            stateFlags &= static_cast<uint16_t>(~(kStateSticky | kStateMessagePending));
            commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
        }
        if (!(commandFlags & kCmdChangesPending)) {
            MarkStateDirty(false);
            // Without observers the dirty mark is enough, and the reading waits until someone
            // asks.
            if (HasObservers()) DoSetup(nullptr, 0);
        }
    }
    if (HasObservers() && listProviders && listProviders->Seed() != seed) Changed(0, true);
    return 0;
}

int32_t CPropCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropPropertyTag && !parameter) {
        out->AddToList(kTypeTag, propertyTag, true);
        return 0;
    }
    if (tag == kPropUIValue && !parameter) {
        // Brings current up to date before handing it out. During a setup this is skipped, as
        // asking again would start a setup within the setup.
        if (!(stateFlags & kStateInSetup)) DoSetup(nullptr, 0);
        out->AddToList(&current, true, true);
        return 0;
    }
    return CCommand::GetProperty(tag, out, parameter, flag);
}

int32_t CPropCommand::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropPropertyTag && !parameter) {
        // A null or empty value gives the tag 0 and so takes the property away from the command.
        const uint32_t next = value && !value->IsEmpty() ? value->GetTag() : 0;
        if (next == propertyTag) return 0;
        propertyTag = next;
        // The value in current was read for the old property, so the command has to be set up
        // again.
        MarkStateDirty(true);
        return kStatusFlagChanged;
    }
    return CCommand::SetProperty(tag, value, parameter);
}

CObject* CPropCommand::Clone(TClonePB* pb) {
    // The object is made here only for this exact class; for a derived class, pb->result must
    // already be filled or is left to CCommand::Clone. The type test below then guards the cast.
    if (pb->phase == 0 && !pb->result && ClassTag() == kCPropCommandClassTag)
        pb->result = new CPropCommand;
    CObject* copy = CCommand::Clone(pb);
    if (pb->phase == 0 && CObject::IsA(copy, kCPropCommandClassTag)) {
        auto* clone = static_cast<CPropCommand*>(copy);
        clone->propertyTag = propertyTag;
        // Only the flags in kPropCmdKeptByClone are passed on, so a state such as an unsent change
        // is copied only if that mask includes it. They are added with OR to keep what
        // CCommand::Clone has set.
        clone->commandFlags |= commandFlags & kPropCmdKeptByClone;
    }
    return copy;
}
