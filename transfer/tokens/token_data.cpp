/*
 * Moves data between tokens and creates elements in containers. SetDataExchange tries a direct
 * exchange between two tokens, then translators, and at last lets the target read a transfer
 * channel; a file is offered to a translator before all that. ExchangeTokenData settles a flavour
 * that both sides know before it has the target take the data, and the copy and move handler
 * builds on the same set messages. The caller's message is reused for several steps, with its tag
 * and some elements changed for a scope. Negative statuses become exceptions through Check, while
 * the NF creation functions turn exceptions back into a status.
 */
#include "transfer/tokens/token_data.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/safe_token.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/selections/selection.h"
#include "transfer/files/file_spec.h"
#include "transfer/tokens/token_transfer.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstring>

namespace {

using TValueRef = TempRef<TValue>;

constexpr int16_t kPromptWantedTranslator = 62;
constexpr int16_t kPromptAnyTranslator = 61;
constexpr uint16_t kFindQuiet = 0x01;
constexpr uint32_t kElemWantedTranslator = kElemChoicePosition;

// Puts a message's tag back when the scope ends, also when it ends by an exception.
class TTagSwap {
public:
    // The old tag is read before the new one is set. Swaps nested on one message unwind in reverse
    // order, so each puts back the tag it found.
    TTagSwap(TMessage* m, uint32_t tag) : message(m), old(m->MessageTag()) {
        message->SetMessageTag(tag);
    }
    ~TTagSwap() { message->SetMessageTag(old); }
    TTagSwap(const TTagSwap&) = delete;
    TTagSwap& operator=(const TTagSwap&) = delete;

private:
    TMessage* message;
    uint32_t old;
};

// Adds an element for the scope (when the message has none of the key) and removes it again.
class TTempElement {
public:
    TTempElement(TMessage* m, uint32_t k, TSimpleValue* value, bool onlyWhenMissing)
        : message(m), key(k) {
        // With onlyWhenMissing an element that is already there stays, and added remains false so
        // that the destructor leaves it alone. Otherwise the value replaces what the key held, and
        // the key is gone after the scope; an earlier value is not brought back.
        if (onlyWhenMissing) {
            TValueRef present(message->LookupElement(key));
            if (present) return;
        }
        message->SetElement(key, value, true);
        added = true;
    }
    ~TTempElement() {
        if (added) message->DeleteElement(key);
    }
    TTempElement(const TTempElement&) = delete;
    TTempElement& operator=(const TTempElement&) = delete;

private:
    TMessage* message;
    uint32_t key;
    bool added = false;
};

// Zero and positive statuses both count as success.
void Check(int32_t status) {
    if (status < 0) ThrowError(status);
}

void ReleaseTokenCaught(CException* e) {
    if (e) e->Release();
}

// The tag of the first element of `accepted` (in its order) that `given` holds; 0 for none.
uint32_t FirstGivenFlavor(const TValue* accepted, const TValue* given) {
    TTypesArray offered;
    offered.AddTypes(given);
    TTypesArray wanted;
    wanted.AddTypes(accepted);
    // The accepting side decides the order: with A, B, C accepted and C, B given, the answer is B
    // although the giver lists C first. Type 0 is passed over because the callers read 0 as no
    // flavour.
    for (int32_t i = 0; i < wanted.Count(); ++i)
        if (wanted[i].type != 0 && offered.Find(wanted[i].type) >= 0) return wanted[i].type;
    return 0;
}

// Whether both tokens name objects of one document.
bool SameDocument(const TToken* a, const TValue* b) {
    CObject* x = TToken::IsToken(a) ? **a : nullptr;
    CObject* y = TToken::IsToken(b) ? *static_cast<const TToken&>(*b) : nullptr;
    if (x == nullptr || y == nullptr) return false;
    CDocument* dx = x->SearchDocument();
    CDocument* dy = y->SearchDocument();
    // Two objects that both lack a document do not count as sharing one, so ExchangeTokenData
    // treats an exchange between them as one across documents.
    return dx != nullptr && dx == dy;
}

CObject* TokenObject(const TToken* token) {
    return TToken::IsToken(token) ? **token : nullptr;
}

// The source's delete after a move that the target carried out as a copy.
void DeleteSource(TMessage* message, const TValue* source) {
    TMessage deletion;
    // The clone drops the target and the data of the set message, as the target there is the
    // receiving place. The source then becomes the target of the delete, while the other elements
    // travel along.
    message->Clone(&deletion, kMsgDelete, kElemTarget, kElemData, 0u);
    deletion.AddElement(kElemTarget, const_cast<TValue*>(source), true);
    Check(static_cast<const TToken*>(source)->Message(&deletion, kElemTarget));
}

void SetDataExchange(const TToken* target, TMessage* message, const TValue* data, int16_t mode,
                     const TValueList* accepted, TValueList* results) {
    TMessage own(kMsgSetData, nullptr);
    // A local message takes the place of a missing one, so that the steps below can read, change
    // and send it without testing for null again.
    if (message == nullptr) message = &own;
    if (results) {
        TValueRef slot(message->LookupElement(kElemResult));
        // A slot that the caller's message already has is kept with its contents.
        if (!slot) {
            TValue empty;
            message->AddElement(kElemResult, &empty, true);
        }
    }
    if (mode != 0) {
        // A mode given as argument wins and is written into the message; with 0 the message's own
        // mode counts, and kModeDefault if it has none. The cast through uint16_t stops sign
        // extension, so -1 would be stored as 0xFFFF.
        TValue m(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(mode)));
        message->SetElement(kElemMode, &m, true);
    } else {
        TValueRef m(message->LookupElement(kElemMode, kTypeInt16));
        mode = m ? m->GetInt16() : kModeDefault;
    }
    // Declared outside the branch because accepted goes on pointing at it until the function ends.
    TValue acceptedRead;
    if (accepted == nullptr) {
        Check(target->GetProperty(kPropAcceptedFlavors, &acceptedRead, 0, false));
        accepted = static_cast<const TValueList*>(&acceptedRead);
    }
    TValueRef wanted(message->LookupElement(kElemWantedTranslator));
    const int16_t prompt = wanted ? kPromptWantedTranslator : kPromptAnyTranslator;
    if (data == nullptr) ThrowError(kStatusMissingData);
    CObject* targetObject = TokenObject(target);

    // A file goes to a translator that reads it into the target.
    if (data->Type() == kFileSpecValueType) {
        CTranslators* registry = CTranslators::List();
        TMatchParams params;
        params.flags = kMatchSourceFile | kMatchTargetToken;
        params.listMask = 0xFFFF;
        // The payload may be read as a TFileSpec only because the type was tested just above.
        params.SetFile(*reinterpret_cast<const TFileSpec*>(data->payload));
        params.targetTypes.AddTypes(accepted);
        params.targetToken = new TValue(*target);
        const int32_t index = registry->Find(wanted.Get(), &params, targetObject, message, prompt,
                                             kStrListTranslatorPrompts, nullptr, 0, kFindQuiet);
        // Without a match the file is not refused: it goes on as ordinary data to the channel path
        // below.
        if (index > 0) {
            // The translator reads the file it is given with the request.
            TValue file(*data);
            TTempElement fileElement(message, kElemTranslateFile, &file, false);
            // The scope objects end in reverse order, also when Check throws: the tag is put back
            // first, then the file element is removed.
            TTagSwap swap(message, kMsgTranslate);
            Check(registry->Translate(&params, index, message, false));
            return;
        }
    }

    // Zero stands for nothing exchanged yet and opens the channel path; otherwise the variable
    // holds the mode that was carried out.
    int16_t used = 0;
    if (TToken::IsToken(data)) used = ExchangeTokenData(target, message, data, mode, accepted);
    if (used == 0) {
        TempRef<CTransfer> channel(AcquireTransfer(data));
        TValue channelValue(channel.Get(), kCTransferClassTag);
        TXferMatchTypeOptions options;
        options.flags = kMatchCollectAll;
        const uint32_t flavor = channel->MatchType(*accepted, &options);
        bool everything = (options.flags & kMatchAll) != 0;
        TTypesArray collected;
        for (const TXferMatchedType& t : options.types)
            collected.AddType(TTypeInfo{t.type, 0, static_cast<int16_t>(t.index)});
        bool done = false;
        // With kMatchAll set no translator is looked for. The collected types are dropped, done
        // stays false, and the target reads the channel itself further down.
        if (everything) {
            collected.Dispose();
        } else {
            CTranslators* registry = CTranslators::List();
            // A translator that turns the channel into an object whose data can be exchanged.
            if (data->Type() != kFileSpecValueType) {
                TMatchParams params;
                params.flags = kMatchSourceTransfer | kMatchTargetKind;
                params.transfer = channel.Get();
                // The parameters get a reference of their own, apart from the one that the TempRef
                // gives back.
                params.transfer->AddRef();
                params.listMask = 0xFFFF;
                if (registry->Lookup(&params) > 0) {
                    TMessage translate(kMsgTranslate, nullptr);
                    TValue empty;
                    translate.AddElement(kElemResult, &empty, true);
                    // The first match is used directly, without the choice that Find makes in the
                    // other branches. The message is a separate one, so the made object arrives in
                    // its result slot and not in the caller's.
                    Check(registry->Translate(&params, (*params.matchList)[0], &translate, false));
                    TValueRef made(translate.LookupElement(kElemResult));
                    CObject* object = made ? made->ObjectPayload() : nullptr;
                    if (object) {
                        TValue objectChannel;
                        Check(object->HandleGetProp(kPropChannel, &objectChannel, nullptr, false));
                        // The made object's channel property now plays the part of the source. If
                        // nothing can be exchanged with it either, done stays false and the search
                        // goes on for a translator that reads into the target.
                        used = ExchangeTokenData(target, message, &objectChannel, mode, accepted);
                        done = used != 0;
                    }
                }
            }
            // A translator that reads the channel into the target.
            if (!done) {
                TMatchParams params;
                params.flags = kMatchSourceTransfer | kMatchTargetToken;
                params.transfer = channel.Get();
                params.transfer->AddRef();
                params.targetTypes.AddTypes(accepted);
                params.targetToken = new TValue(*target);
                if (collected.Count() > 0) params.requiredTypes = &collected;
                const int32_t index =
                    registry->Find(wanted.Get(), &params, targetObject, message, prompt,
                                   kStrListTranslatorPrompts, nullptr, 0, kFindQuiet);
                // requiredTypes points at the local array, so it is cleared before the array is
                // disposed and before the parameters go on to Translate.
                params.requiredTypes = nullptr;
                collected.Dispose();
                if (index > 0) {
                    TTagSwap swap(message, kMsgTranslate);
                    Check(registry->Translate(&params, index, message, false));
                    return;
                }
            }
        }
        if (!done) {
            // The target reads the channel itself.
            if (flavor == 0) ThrowError(kStatusTypeNotOffered);
            TTagSwap swap(message, kMsgSetDataFromTransfer);
            // A target element that the caller's message already holds is left as it is, while the
            // channel and the flavour are set in any case.
            TTempElement targetElement(message, kElemTarget, const_cast<TToken*>(target), true);
            TTempElement channelElement(message, kElemTransfer, &channelValue, false);
            TValue flavorValue(kTypeTag, flavor);
            TTempElement flavorElement(message, kElemFlavor, &flavorValue, false);
            Check(target->Message(message, 0));
            return;
        }
    }
    // A move that the target carried out as a copy: the source goes.
    if (TToken::IsToken(data) && mode < 5 && used >= 11 && used != mode)
        DeleteSource(message, data);
}

// SetDataExchange is local to its namespace and is reached through the pointer that this object's
// constructor hands over during static initialisation.
struct TSetDataInstaller {
    TSetDataInstaller() { SetTokenDataExchange(&SetDataExchange); }
} sSetDataInstaller;

} // namespace

// Answers the mode that was carried out, kModeDefault after a translator did the work, or 0 when
// there is neither a flavour nor a translator, which sends SetDataExchange on to the channel. The
// flavour is first guessed from the two lists, then put to the source, and only then is the target
// told to take the data.
int16_t ExchangeTokenData(const TToken* target, TMessage* message, const TValue* source,
                          int16_t mode, const TValue* accepted) {
    const auto* sourceToken = static_cast<const TToken*>(source);
    uint32_t flavor = 0;
    TValue given;
    bool readable = false;
    try {
        // A source whose given flavours cannot be read is no error yet: the flavour stays 0, and
        // the source can still name one in its answer to the query below.
        readable = sourceToken->GetProperty(kPropGivenFlavors, &given, 0, false) >= 0;
    } catch (CException* e) {
        ReleaseTokenCaught(e);
    }
    if (readable) flavor = FirstGivenFlavor(accepted, &given);
    {
        // The block ends the query before the set message is put together, so the target does not
        // find the proposed and accepted flavours left over in it.
        TTagSwap swap(message, kMsgFlavorQuery);
        TValue proposed(kTypeTag, flavor);
        TTempElement proposedElement(message, kElemProposedFlavor, &proposed, false);
        TTempElement acceptedElement(message, kElemAcceptedFlavors, const_cast<TValue*>(accepted),
                                     false);
        // A refused query leaves the first guess standing. An accepted one may change it, and an
        // answer of 0 withdraws it and leads to the translators.
        if (sourceToken->Message(message, 0) >= 0) {
            TValueRef answer(message->LookupElement(kElemProposedFlavor));
            if (answer) flavor = answer->GetTag();
        }
    }
    if (flavor != 0) {
        int16_t used = mode;
        // Between different documents a move or default request is turned into a copy. The caller
        // sees this from the answered mode and can then delete the source itself.
        if (used <= kModeDefault && !SameDocument(target, source)) used = kModeCopy;
        TTagSwap swap(message, kMsgSetDataFromToken);
        TTempElement targetElement(message, kElemTarget, const_cast<TToken*>(target), true);
        TTempElement sourceElement(message, kElemSourceToken, const_cast<TValue*>(source), false);
        // The target gets the address of used and can write there what it really did. The address
        // holds only inside this block, so the element is removed from the message before the
        // block is left.
        TValue modePointer(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(&used));
        TTempElement modeElement(message, kElemModePointer, &modePointer, false);
        TValue flavorValue(kTypeTag, flavor);
        TTempElement flavorElement(message, kElemFlavor, &flavorValue, false);
        Check(target->Message(message, 0));
        return used;
    }
    // A translator that makes of the source's data what the target accepts.
    TMatchParams params;
    params.flags = kMatchSourceToken | kMatchTargetToken;
    params.listMask = 0xFFFF;
    // The source's types are given only when they could be read; otherwise the source token alone
    // describes the source.
    if (readable) params.sourceTypes.AddTypes(&given);
    params.targetTypes.AddTypes(accepted);
    params.sourceToken = new TValue(*source);
    params.targetToken = new TValue(*target);
    CTranslators* registry = CTranslators::List();
    if (registry->Lookup(&params) <= 0) return 0;
    const int32_t index =
        registry->Find(nullptr, &params, TokenObject(target), message, kPromptAnyTranslator,
                       kStrListTranslatorPrompts, nullptr, 0, kFindQuiet);
    if (index <= 0) return 0;
    // The translator gets a message of its own, so the caller's message keeps its tag and
    // elements.
    TMessage translate(kMsgTranslate, nullptr);
    Check(registry->Translate(&params, index, &translate, false));
    return kModeDefault;
}

// ---- inserting through the copy and move messages ----

namespace {

// The first flavour that the place accepts and the selection's object gives, with the
// selection's own answer to the flavour query.
uint32_t SelectionFlavor(CObject* selection, const TToken* place, TValue* acceptedOut) {
    TValue given;
    // The given flavours only serve the first guess, so their status is not looked at, whereas the
    // place's accepted flavours are needed and a failure to read them throws.
    selection->HandleGetProp(kPropGivenFlavors, &given, nullptr, false);
    Check(place->GetProperty(kPropAcceptedFlavors, acceptedOut, 0, false));
    uint32_t flavor = FirstGivenFlavor(acceptedOut, &given);
    TMessage query(kMsgFlavorQuery, nullptr);
    TValue proposed(kTypeTag, flavor);
    query.AddElement(kElemProposedFlavor, &proposed, true);
    query.AddElement(kElemAcceptedFlavors, acceptedOut, true);
    TValue placeCopy(*place);
    // Here the query also names the place, which the one in ExchangeTokenData does not do under
    // this key.
    query.AddElement(kElemFlavorTarget, &placeCopy, true);
    if (selection->Message(&query) >= 0) {
        TValueRef answer(query.LookupElement(kElemProposedFlavor));
        // An answer of 0 makes the caller give up the direct exchange and use the set message
        // instead.
        if (answer) flavor = answer->GetTag();
    }
    return flavor;
}

// A copy of the message without the source and the place, or a new one of the tag.
void DerivedMessage(TMessage* from, uint32_t tag, TMessage* into) {
    if (from)
        from->Clone(into, tag, kElemTarget, kElemContainer, 0u);
    else
        into->SetMessage(tag, nullptr, 0);
}

} // namespace

// Serves both the copy and the move message; the tag decides the mode. In the incoming message
// kElemTarget is the source and kElemContainer the place, while in the messages sent from here
// kElemTarget is the place. A whole selection that can give a flavour is exchanged directly,
// everything else goes through kMsgSetData. A message without a source is left without any action.
void HandleInsertDataMsg(TMessage* message, uint32_t tag) {
    TSafeTokenPtr source(message, kElemTarget);
    if (source.Get() == nullptr) return;
    int16_t mode = tag == kMsgCopyData ? kModeCopy : kModeMove;
    TSafeTokenPtr place;
    {
        TValueRef placeValue(message->LookupElement(kElemContainer));
        if (placeValue) {
            // The place may come as a token or as a position record. A record still has to resolve
            // to a token, which is why the result of Set is tested once more.
            if (!TToken::IsToken(placeValue.Get()) &&
                placeValue->RecordType() != kRecordTypePosition)
                ThrowError(kStatusNoPlace);
            place.Set(message, kElemContainer);
            if (place.Get() == nullptr || !TToken::IsToken(place.Get())) ThrowError(kStatusNoPlace);
        } else if (tag == kMsgMoveData) {
            ThrowError(kStatusNoPlace);
        }
    }
    TValueRef resultSlot(message->LookupElement(kElemResult));
    auto defaultPlace = [&]() {
        // The place is made from a copy of the source's token, so the source keeps pointing at its
        // own data. The new token is released in the catch when no position can be made, and after
        // place has taken it otherwise.
        auto* made = new TToken(*source.Get());
        try {
            made->MakeInsertionPos(kPositionDefault);
        } catch (...) {
            made->Release();
            throw;
        }
        place = made;
        made->Release();
    };
    bool selectionWithoutFlavor = false;
    CObject* sourceObject = TToken::IsToken(source.Get()) ? **source.Get() : nullptr;
    // A token with a part code names something within the selection object, so only one without a
    // part code takes the direct way.
    if (sourceObject && source->PartCode() == nullptr && sourceObject->IsA(kCSelectionClassTag)) {
        if (place.Get() == nullptr) defaultPlace();
        TValue accepted;
        const uint32_t flavor = SelectionFlavor(sourceObject, place.Get(), &accepted);
        if (flavor != 0) {
            TMessage exchange;
            DerivedMessage(message, kMsgSetDataFromToken, &exchange);
            TValue flavorValue(kTypeTag, flavor);
            exchange.SetElement(kElemFlavor, &flavorValue, true);
            int16_t used = mode;
            TValue modePointer(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(&used));
            exchange.SetElement(kElemModePointer, &modePointer, true);
            exchange.SetElement(kElemTarget, place.Get(), true);
            exchange.SetElement(kElemSourceToken, source.Get(), true);
            // The exchange gets a result slot only if the caller's message came with one, and only
            // then is the answer carried back.
            if (resultSlot) {
                TValue empty;
                exchange.SetElement(kElemResult, &empty, true);
            }
            Check(place->Message(&exchange, kElemTarget));
            if (resultSlot) {
                TValueRef answer(exchange.LookupElement(kElemResult));
                if (answer) message->SetElement(kElemResult, answer.Get(), true);
            }
            // The target reports through used that it made a copy where a move was asked for, so
            // the source is deleted here. The clone drops only the container: its kElemTarget is
            // still the source, which is just what the delete needs.
            if (mode < kModeDefault && used > kModeDefault) {
                TMessage deletion;
                message->Clone(&deletion, kMsgDelete, kElemContainer, 0u);
                Check(sourceObject->Message(&deletion));
            }
            return;
        }
        // The selection had no flavour to give. It goes on through the general set message, which
        // is marked so that the receiver can tell.
        selectionWithoutFlavor = true;
    }
    // A selection has had its default place made above, so this serves the other sources.
    if (place.Get() == nullptr) defaultPlace();
    TMessage setData;
    DerivedMessage(message, kMsgSetData, &setData);
    TValue modeValue(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(mode)));
    setData.SetElement(kElemMode, &modeValue, true);
    if (selectionWithoutFlavor) {
        TValue yes(kTypeBoolean, 1);
        setData.SetElement(kElemNoFlavorSelection, &yes, true);
    }
    setData.SetElement(kElemTarget, place.Get(), true);
    setData.SetElement(kElemData, source.Get(), true);
    TValue empty;
    // Unlike the direct exchange, the set message has a result slot even when the caller brought
    // none.
    setData.SetElement(kElemResult, &empty, true);
    Check(place->Message(&setData, kElemTarget));
    TValueRef answer(setData.LookupElement(kElemResult));
    if (answer && !answer->IsEmpty()) {
        // With a slot of the caller's the answer is added to what it already holds; without one
        // the answer itself becomes the result element.
        if (resultSlot) {
            resultSlot->AddToList(answer.Get(), true, true);
            message->SetElement(kElemResult, resultSlot.Get(), true);
        } else {
            message->SetElement(kElemResult, answer.Get(), true);
        }
    }
}

namespace {
// Both tags share one handler, which tells them apart by its second argument.
TMsgReg sCopyDataHandler(kMsgCopyData, &HandleInsertDataMsg);
TMsgReg sMoveDataHandler(kMsgMoveData, &HandleInsertDataMsg);
} // namespace

// ---- element creation ----

namespace {

// Sends the create message; the object's negative status, -50 without a result token, else 0
// with the new token in *made. Exceptions pass on.
int32_t SendCreateElement(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                          bool copy2, TSimpleValue* data2, bool withPosition, uint32_t position,
                          TToken** made) {
    gMemManager.CheckMemoryReserve(1, 0, 0);
    CObject* object = TokenObject(container);
    // A container that is no token, or whose object is gone, is answered with a status and not
    // with an exception.
    if (object == nullptr) return kStatusNoElementMade;
    TMessage message(kMsgCreateElement, nullptr);
    TValue classValue(kTypeTag, elementClass);
    message.AddElement(kElemElementClass, &classValue, true);
    TValue empty;
    message.AddElement(kElemResult, &empty, true);
    // With a position the container element is a record that holds both the container token and
    // the position; without one it is the bare token.
    if (withPosition) {
        TRecord where(kRecordTypePosition);
        where.AddElement(kElemPositionContainer, container, true);
        TValue at(kTypeEnumeration, position);
        where.AddElement(kElemPosition, &at, true);
        message.AddElement(kElemContainer, &where, true);
    } else {
        message.AddElement(kElemContainer, container, true);
    }
    if (data) message.AddElement(kElemData, data, copy);
    if (data2) message.AddElement(kElemData2, data2, copy2);
    const int32_t status = object->Message(&message);
    if (status < 0) return status;
    TValueRef result(message.LookupElement(kElemResult));
    // Success without a token in the slot counts as failure. *made is written only after this
    // test, so a caller that starts with null still has null after any failure.
    if (!result || !TToken::IsToken(result.Get())) return kStatusNoElementMade;
    *made = new TToken(*static_cast<TToken*>(result.Get()));
    return 0;
}

TToken* CreateElement(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                      bool copy2, TSimpleValue* data2, bool withPosition, uint32_t position) {
    TToken* made = nullptr;
    // Check throws on a failure, so the token returned is not null, and it belongs to the caller.
    Check(SendCreateElement(container, elementClass, copy, data, copy2, data2, withPosition,
                            position, &made));
    return made;
}

// Every CException ends as kStatusNoElementMade, so the status it carried is lost to the caller;
// other exception types pass through. A negative status from the object itself is handed on
// unchanged.
int32_t CreateElementNoThrow(TToken* container, uint32_t elementClass, bool copy,
                             TSimpleValue* data, bool copy2, TSimpleValue* data2, bool withPosition,
                             uint32_t position, TToken* out) {
    TToken* made = nullptr;
    int32_t status;
    try {
        status = SendCreateElement(container, elementClass, copy, data, copy2, data2, withPosition,
                                   position, &made);
    } catch (CException* e) {
        e->Release();
        return kStatusNoElementMade;
    }
    if (status < 0) return status;
    // A null out is allowed for a caller that only wants the element made. The local token is
    // released either way, once out has been set from it.
    if (out) out->Set(made, true);
    made->Release();
    return 0;
}

} // namespace

// The F functions throw on failure and hand the new token to the caller. The shorter overloads
// fill up the missing arguments with null, false and 0.
TToken* CTCreateElementF(TToken* container, uint32_t elementClass) {
    return CreateElement(container, elementClass, false, nullptr, false, nullptr, false, 0);
}

TToken* CTCreateElementF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data) {
    return CreateElement(container, elementClass, copy, data, false, nullptr, false, 0);
}

TToken* CTCreateElementF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                         bool copy2, TSimpleValue* data2) {
    return CreateElement(container, elementClass, copy, data, copy2, data2, false, 0);
}

TToken* CTCreateElementF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                         bool copy2, TSimpleValue* data2, uint32_t position) {
    // It is the presence of the argument that asks for a position record, not its value: a
    // position of 0 is sent as well.
    return CreateElement(container, elementClass, copy, data, copy2, data2, true, position);
}

// The NF functions answer a status instead, 0 on success, and leave out untouched when they fail.
int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, TToken* out) {
    return CreateElementNoThrow(container, elementClass, false, nullptr, false, nullptr, false, 0,
                                out);
}

int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                          TToken* out) {
    return CreateElementNoThrow(container, elementClass, copy, data, false, nullptr, false, 0, out);
}

int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                          bool copy2, TSimpleValue* data2, TToken* out) {
    return CreateElementNoThrow(container, elementClass, copy, data, copy2, data2, false, 0, out);
}

int32_t CTCreateElementNF(TToken* container, uint32_t elementClass, bool copy, TSimpleValue* data,
                          bool copy2, TSimpleValue* data2, uint32_t position, TToken* out) {
    return CreateElementNoThrow(container, elementClass, copy, data, copy2, data2, true, position,
                                out);
}

namespace {

// A new token filled by the object's answer to a token request, or null on any failure.
template <class TParams>
TToken* RequestedToken(CObject* object, int32_t request, TParams params, TToken* result) {
    try {
        // The parameters are passed by value but still point at result, so the object's answer
        // lands there. A good status with an empty token counts as failure. On failure result is
        // released here, so a caller must use the returned pointer and not its own.
        if (SendTokenRequest(object, request, &params) >= 0 && !result->IsEmpty()) return result;
    } catch (CException* e) {
        ReleaseTokenCaught(e);
    }
    result->Release();
    return nullptr;
}

} // namespace

// The container must not be null, since its part code is read before its object is looked up. The
// answer is a new token for the caller, or null when the object refuses, throws or leaves the
// token empty.
TToken* CTGetElementTok(TToken* container, uint32_t keyForm, TSimpleValue* keyData,
                        uint32_t elementClass) {
    auto* result = new TToken;
    TTokGetElementParams params{};
    params.partCode = container->PartCode();
    params.elementClass = elementClass;
    params.keyForm = keyForm;
    params.keyData = keyData;
    params.result = result;
    return RequestedToken(TokenObject(container), kTokRequestGetElement, params, result);
}

TToken* CTPropertyToPiece(TToken* token, uint32_t propertyTag, TSimpleValue* partCode) {
    auto* result = new TToken;
    TTokPieceParams params{};
    // A part code given by the caller takes precedence; the token's own is read only without one.
    params.partCode = partCode ? static_cast<TValue*>(partCode) : token->PartCode();
    params.propertyTag = propertyTag;
    params.destination = result;
    return RequestedToken(TokenObject(token), kTokRequestPiece, params, result);
}

// Takes over the token in *where, turns it into an insertion position and sends the message to its
// object. Afterwards *where holds a new token if the object's answer contains one. The token must
// be set, or kStatusMissingData is thrown.
void CTPutText(TToken** where, TMessage* message, uint32_t position) {
    TToken* token = *where;
    if (token == nullptr) ThrowError(kStatusMissingData);
    CObject* object = TokenObject(token);
    if (object == nullptr) ThrowError(kStatusTokenObjectGone);
    token->MakeInsertionPos(position);
    message->SetElement(kElemTarget, token, false);
    // The object was fetched from the token earlier because the token is freed before the message
    // goes out; from here on the message alone carries the position.
    TToken::FreeToken(where);
    gMemManager.CheckMemoryReserve(1, 0, 0);
    Check(object->Message(message));
    TValueRef answer(message->LookupElement(kElemResult));
    if (answer && TToken::IsToken(answer.Get()))
        *where = new TToken(*static_cast<TToken*>(answer.Get()));
}

// ---- lists ----

void FreeTokenList(CList32* list) {
    // The width test makes sure that the elements can be read as pointers; a list of another width
    // is left alone.
    if (list == nullptr || list->ElementWidth() != static_cast<int32_t>(sizeof(uintptr_t))) return;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        THandle h;
        list->ComputeAddress(i, &h, false);
        uintptr_t element = 0;
        // Copying the bytes reads the pointer without relying on how the element is aligned.
        std::memcpy(&element, h.Lock(), sizeof element);
        // The element's address is given back before the value is released, so the list is not
        // held while the release runs. Count and stored pointers stay as they were, so the
        // elements must not be used after this function.
        list->ReleaseAddress(i, &h, false);
        if (element) reinterpret_cast<TValue*>(element)->Release();
    }
}

namespace {
struct TKeyToken {
    uint32_t key;
    TToken* token;
};
} // namespace

void Free32TokenList(CFixedList* list) {
    // Type tag and element size must both fit before the elements are read as TKeyToken. With
    // 8-byte pointers that size is usually 16, as 4 bytes of padding follow the key.
    if (list == nullptr || list->DataType() != kTypeKeyTokenList ||
        list->ElementSize() != static_cast<int32_t>(sizeof(TKeyToken)))
        return;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        TKeyToken element{};
        list->GetAt(i, &element);
        // The token is freed through a local copy of the element, so the list itself still holds
        // the old pointer afterwards.
        TToken::FreeToken(&element.token);
    }
}

namespace {

// Answers true only for a compare request that it has carried out; for another code, or for null,
// it touches nothing. Only the leading bytes of the two elements are compared, so both must be at
// least that long.
bool CompareFirst(TListFilterData* data, int32_t bytes) {
    if (data == nullptr || data->code != kFilterCompare) return false;
    auto* d = reinterpret_cast<TListCompareFilterData*>(data);
    d->result = VHBlockCompare(d->first.handle->Lock(), d->second.handle->Lock(), bytes);
    return true;
}

} // namespace

bool CompareFirst16(TListFilterData* data) {
    return CompareFirst(data, 2);
}

bool CompareFirst32(TListFilterData* data) {
    return CompareFirst(data, 4);
}

// Expects elements with a 32-bit key at offset 0 and a signed 16-bit order at offset 4. The order
// decides first: key 9 with order 1 against key 3 with order 2 gives 2, the first before the
// second. The key counts only when the orders are the same: 9 against 3 then gives 4.
bool CompareOrderThenKey(TListFilterData* data) {
    if (data == nullptr || data->code != kFilterCompare) return false;
    auto* d = reinterpret_cast<TListCompareFilterData*>(data);
    uint32_t keyA = 0;
    uint32_t keyB = 0;
    int16_t orderA = 0;
    int16_t orderB = 0;
    const uint8_t* a = d->first.handle->Lock();
    const uint8_t* b = d->second.handle->Lock();
    // The fields are copied out one by one, so neither alignment nor padding of the element
    // matters.
    std::memcpy(&keyA, a, 4);
    std::memcpy(&orderA, a + 4, 2);
    std::memcpy(&keyB, b, 4);
    std::memcpy(&orderB, b + 4, 2);
    if (orderA != orderB)
        d->result = orderA < orderB ? 2 : 4;
    else
        d->result = keyA < keyB ? 2 : 4;
    return true;
}

CStr* ImportProgressTitle(TFileSpec* file, CTransfer* channel, CStr* out) {
    out = ResGetString(kStrListImportProgress, 1, out, static_cast<CDomain*>(nullptr));
    if (out == nullptr) return nullptr;
    CStr* name = nullptr;
    // The file name has precedence, and the channel is asked for its name only when there is no
    // file.
    if (file) {
        name = file->FileName(nullptr);
    } else if (channel) {
        TValue title;
        if (channel->GetProperty(kPropElementName, &title, nullptr, false) >= 0 && !title.IsEmpty())
            name = title.AcquireStr();
    }
    // Without a name the title is returned with its parameter unreplaced. Both sources of the name
    // leave a reference here, which is given back after the replacement.
    if (name) {
        out->ReplaceParam(name, 0);
        name->Release();
    }
    return out;
}
