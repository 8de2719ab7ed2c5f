/*
 * Answers transfer requests for the data of the object a token names, by asking that object or by
 * running a translator. FindType settles which flavour is meant and leaves it in current and
 * currentFlags; Request, BufferType and Translate read those two, so the choice has to come first.
 * Translated data are written to a stream, which ends in a buffered item or in a pipe whose
 * producer calls back into the channel. The functions after the class turn a value of another kind
 * into a channel and register those conversions with the type system.
 */
#include "transfer/tokens/token_transfer.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value_list.h"
#include "core/streams/item_stream.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "runtime/generic_threads/pipe.h"
#include "transfer/channels/buffer_read_stream.h"
#include "transfer/files/file_spec.h"
#include "transfer/tokens/token_data.h"

#include <algorithm>
#include <cstring>

TClass CTokenTransfer::sClass(kCTokenTransferClassTag, kCBufferTransferClassTag, 0,
                              &CTokenTransfer::RegisterClass);

namespace {

constexpr int16_t kPermissionReadOthersRead = 33;

// A handler that swallows an exception still holds a reference to it, so the error ends here with
// a release. Null is accepted.
void Forget(CException* e) {
    if (e) e->Release();
}

// A type information value, or a tag, as a flavour and its flags.
TTypeInfo FlavorOf(const TValue& v) {
    // The tag, the exact size and a non-null payload are all checked before the bytes are copied,
    // since the payload is read as a raw pointer.
    if (v.Type() == kTypeTypeInfo && v.size == sizeof(TTypeInfo) && v.payload != 0) {
        TTypeInfo info;
        std::memcpy(&info, reinterpret_cast<const void*>(v.payload), sizeof info);
        return info;
    }
    // A bare tag gets flags 0, so Request treats the flavour as untranslated with no "how" bits: a
    // size request then goes to the object, a copy request to CTransfer.
    return TTypeInfo{v.GetTag(), 0, 0};
}

// A request to write the flavour's data into the stream.
TXferRequest WriteRequest(uint32_t type, TStream* stream) {
    TXferRequest r;
    r.kind = kXferWriteStream;
    r.type = type;
    r.object = stream;
    return r;
}

} // namespace

CTokenTransfer::CTokenTransfer(const CObject* owner, const TToken* source)
    : CBufferTransfer(owner) {
    if (source) token.Set(const_cast<TToken*>(source), true);
    params.flags = kMatchSourceToken | kMatchTargetObject;
    params.sourceToken = new TValue(token);
    params.GetMatchInfo();
    // The lookup runs here for the flavours it collects into translatorFlavors; its match list is
    // deleted unread. The pointer is cleared on the throwing path too, because Translate reuses
    // the same params and its lookups must not collect into the list again.
    params.collectedTargetTypes = &translatorFlavors;
    params.listMask = 0xFFFF;
    try {
        if (CTranslators* registry = CTranslators::List()) registry->Lookup(&params);
    } catch (...) {
        params.collectedTargetTypes = nullptr;
        throw;
    }
    params.collectedTargetTypes = nullptr;
    delete params.matchList;
    params.matchList = nullptr;
    // A token that throws a CException for this property still gives a usable channel, one that
    // relies on its translators and on the default and native flavours.
    try {
        token.GetProperty(kPropValueTypes, &valueFlavors, 0, false);
    } catch (CException* e) {
        Forget(e);
    }
}

CTokenTransfer::~CTokenTransfer() = default;

// Resolves a requested type to a concrete flavour. The failing paths return before anything is
// assigned, so after an error current, currentFlags and lastAsked still describe the previous
// successful choice.
int32_t CTokenTransfer::FindType(uint32_t type) {
    if (type == lastAsked) return 0;
    // Type 0 asks the token for its default flavour and kTransferText2 for its native one; neither
    // is looked up in the flavour lists.
    if (type == 0 || type == kTransferText2) {
        TValue answer;
        int32_t status = kStatusTypeNotOffered;
        try {
            status = token.GetProperty(type == 0 ? kPropDefaultFlavor : kPropNativeFlavor, &answer,
                                       0, false);
        } catch (CException* e) {
            Forget(e);
            status = kStatusTypeNotOffered;
        }
        if (status < 0 || answer.IsEmpty()) return kStatusTypeNotOffered;
        const TTypeInfo info = FlavorOf(answer);
        current = info.type;
        currentFlags = info.flags;
    } else {
        // The token's own flavours are searched before those of the translators, so a type found
        // in both keeps the flags the token gave and is not marked as coming from a translator.
        TTypesArray values;
        values.AddTypes(&valueFlavors);
        const int at = values.Find(type);
        if (at >= 0) {
            current = type;
            currentFlags = values[at].flags;
        } else if (translatorFlavors.Find(type) >= 0) {
            current = type;
            currentFlags = kFlavorFromTranslators;
        } else {
            return kStatusTypeNotOffered;
        }
    }
    // The type asked for is remembered, not the one found: after a request for 0, lastAsked is 0
    // while current holds the default flavour, and a second request for 0 returns at once.
    lastAsked = type;
    return 0;
}

// Sends the request to the token's object as a message. The value carries the request's address,
// so the answer is written into the caller's own structure, which must outlive the call.
int32_t CTokenTransfer::AskObject(TXferRequest* request) {
    TMessage message(kMsgXferRequest, this);
    message.AddElement(kElemTarget, &token, true);
    TValue requestValue(kTypeXferRequest, reinterpret_cast<uintptr_t>(request));
    message.AddElement(kElemXferRequest, &requestValue, true);
    return token.Message(&message, kElemTarget);
}

// Writes the current flavour into the request's stream with the first translator found. FindType
// must have succeeded before, as the target type is taken from current and currentFlags, not from
// the request.
int32_t CTokenTransfer::Translate(TXferRequest* request) {
    CTranslators* registry = CTranslators::List();
    params.mode = 0;
    // params survives from one call to the next, so the score goes back to the lowest signed
    // 16-bit value before a new lookup.
    params.bestScore = -32768;
    params.targetObject = static_cast<CObject*>(request->object);
    if (params.targetObject) params.targetObject->AddRef();
    // The target list is emptied and given exactly one type, so matches of an earlier call cannot
    // count for this one.
    params.targetTypes.Dispose();
    params.targetTypes.AddType(TTypeInfo{current, currentFlags, 0});
    // Runs after success, after no match and before an exception is passed on. It balances the
    // AddRef above and nulls the pointers, so that params keeps neither the stream nor a match
    // list between calls.
    auto clear = [&]() {
        params.targetTypes.Dispose();
        if (params.targetObject) params.targetObject->Release();
        params.targetObject = nullptr;
        delete params.matchList;
        params.matchList = nullptr;
    };
    int32_t status;
    try {
        params.listMask = 0xFFFF;
        const int32_t n = registry->Lookup(&params);
        params.listMask = 0;
        if (n <= 0) {
            status = kStatusNoTranslatorFound;
        } else {
            // The index is copied out first because the list it sits in is deleted on the next
            // line.
            const int32_t index = (*params.matchList)[0];
            delete params.matchList;
            params.matchList = nullptr;
            TMessage message(kMsgTranslate, this);
            status = registry->Translate(&params, index, &message, false);
        }
    } catch (...) {
        clear();
        throw;
    }
    clear();
    return status;
}

// Makes sure a translated flavour is held as an item, from which CBufferTransfer can answer. For
// an untranslated flavour it returns the status of FindType and buffers nothing.
int32_t CTokenTransfer::BufferType(uint32_t type) {
    if (HasItem(type)) return 0;
    int32_t status = FindType(type);
    if (status < 0 || !(currentFlags & kFlavorTranslated)) return status;
    RItem item;
    item.New(0, 0);
    auto* stream = new TItemStream(&item);
    TXferRequest r = WriteRequest(current, stream);
    try {
        // This comes back through Request as kXferWriteStream, which leads to Translate. That case
        // never calls BufferType, so the recursion stops there.
        status = Request(&r);
    } catch (...) {
        stream->Release();
        throw;
    }
    // An item is stored only after a successful write; a failed translation leaves no partial data
    // behind for HasItem to find. It is filed under the resolved flavour, so a request for type 0
    // is stored under the default flavour's own tag.
    if (status >= 0) {
        RItem made;
        stream->BufferItem(&made);
        stream->Close();
        AddType(current, &made);
    }
    stream->Release();
    return status;
}

int32_t CTokenTransfer::Request(TXferRequest* request) {
    if (request == nullptr) return kStatusTypeNotOffered;
    int32_t status = FindType(request->type);
    if (status < 0) return status;
    // For kinds other than the two stream ones the caller's type is replaced, so whoever asked for
    // 0 can read back which flavour was meant, and the base class looks for the item under that
    // tag.
    if (request->kind != kXferStream && request->kind != kXferWriteStream) request->type = current;
    const bool translated = (currentFlags & kFlavorTranslated) != 0;
    const uint16_t how = currentFlags & kFlavorHowMask;
    switch (request->kind) {
    case kXferTypeInfo:
        request->info = currentFlags | 0x01;
        return 0;
    case kXferSize:
        // The size of translated data is known only once they are made, so the translation is run
        // and kept; a later copy then finds the item instead of translating again.
        if (translated) {
            status = BufferType(current);
            return status < 0 ? status : CBufferTransfer::Request(request);
        }
        return AskObject(request);
    case kXferCopy:
        if (translated) {
            status = BufferType(current);
            return status < 0 ? status : CBufferTransfer::Request(request);
        }
        // The tests go from the most direct way to the least: the object copies by itself, the
        // object hands over a stream, the object writes into a stream made here. With both the
        // copy and the stream bit set, the copy wins.
        if (how & kFlavorObjectCopies) return AskObject(request);
        if (how & kFlavorObjectStream) {
            TXferRequest streamRequest;
            streamRequest.kind = kXferStream;
            streamRequest.type = current;
            status = AskObject(&streamRequest);
            auto* stream = static_cast<TStream*>(streamRequest.object);
            if (status < 0 || stream == nullptr) {
                if (stream) stream->Release();
                return status < 0 ? status : kStatusTypeNotOffered;
            }
            int32_t n = 0;
            try {
                n = request->CopyCount(stream->EoF());
                // With a count of zero or less the stream is not read and the destination is not
                // locked; the request then succeeds with size 0.
                n = n > 0 ? stream->ReadMax(n, request->destination.Lock()) : 0;
            } catch (...) {
                stream->Release();
                throw;
            }
            stream->Release();
            request->size = n;
            return 0;
        }
        if (how != 0) {
            auto* stream = new THandleStream(request->destination, request->room, true);
            TXferRequest write = WriteRequest(current, stream);
            try {
                status = AskObject(&write);
                // The flush precedes GetPos below, and the position is taken before the release,
                // because it becomes the size reported to the caller.
                stream->Flush();
            } catch (...) {
                stream->Release();
                throw;
            }
            request->size = stream->GetPos();
            stream->Release();
            return status < 0 ? status : 0;
        }
        return CTransfer::Request(request);
    case kXferStream: {
        if (!translated) return RequestThroughItem(this, request);
        // Nothing is translated at this point. The pipe keeps a reference to this channel, and its
        // producer later sends the kXferWriteStream request that runs the translator.
        TStream* pipe = CreatePipe(this, current);
        // The mark is set on the pipe itself, so it has to come before the optional wrapping in a
        // buffering stream.
        if (current == kKindText) pipe->MarkText(0);
        if (request->argument & 0x01) pipe = new TBufferReadStream(pipe);
        request->object = pipe;
        return 0;
    }
    case kXferWriteStream:
        if (!translated) return RequestThroughItem(this, request);
        return Translate(request);
    case kXferValue:
        if (translated) return kStatusTypeNotOffered;
        if (how != 0) return CTransfer::Request(request);
        return AskObject(request);
    default:
        return CTransfer::Request(request);
    }
}

uint32_t CTokenTransfer::MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) {
    // No wish at all, or an empty list of wishes, means the default flavour; 0 is the answer when
    // the token has none.
    if (wanted.IsEmpty() || (wanted.Kind() == kKindList && TValueList::CountOf(&wanted) == 0))
        return FindType(0) >= 0 ? current : 0;
    // The probe returns the resolved flavour, not the wished one, and has a side effect: each type
    // accepted also becomes current.
    return MatchWantedTypes(wanted, options,
                            [&](uint32_t t) { return FindType(t) >= 0 ? current : 0u; });
}

bool CTokenTransfer::AddAvailableTypes(TTypesArray* types) {
    try {
        TValue preferred;
        // The preferred flavour goes in ahead of the given ones, so it stands first among the
        // types added here.
        if (token.GetProperty(kPropPreferredFlavor, &preferred, 0, false) >= 0 &&
            !preferred.IsEmpty())
            types->AddType(TTypeInfo{preferred.GetTag(), 0, 0});
        TValue given;
        if (token.GetProperty(kPropGivenFlavors, &given, 0, false) >= 0) {
            TTypesArray found;
            found.AddTypes(&given);
            for (int32_t i = 0; i < found.Count(); ++i)
                types->AddType(TTypeInfo{found[i].type, 0x100, 0});
        }
    } catch (CException* e) {
        Forget(e);
    }
    // The text forms below are a last resort, reached only when the base class reports no types.
    if (CTransfer::AddAvailableTypes(types)) return true;
    try {
        // The token's text is offered as text in both forms, Unicode first.
        TValue text;
        if (token.GetProperty(kPropTokenText, &text, 0, false) < 0) return false;
        types->AddType(TTypeInfo{kTypeUnicodeText, 0, 0});
        types->AddType(TTypeInfo{kKindText, 0, 0});
        return true;
    } catch (CException* e) {
        Forget(e);
        return false;
    }
}

RItem CTokenTransfer::GetFlavorData(uint32_t type) {
    RItem item = CTransfer::GetFlavorData(type);
    if (!item.IsEmpty()) return item;
    // A type that is neither text form ends as an item of one zero byte. The two text branches
    // clear this first, so a token whose text cannot be had gives an item of size 0 instead.
    std::vector<uint8_t> bytes(1, 0);
    if (type == kTypeUnicodeText) {
        // A byte-order mark, then the characters in the machine's order.
        bytes.clear();
        try {
            TValue text;
            if (token.GetProperty(kPropTokenText, &text, 0, false) >= 0) {
                if (CStr* s = text.AcquireStr()) {
                    const std::u16string units = s->ToUTF16();
                    s->Release();
                    const char16_t mark = 0xFEFF;
                    // One extra unit makes room for the mark: "Hi" takes (2 + 1) * 2 = 6 bytes,
                    // and an empty text still takes 2.
                    bytes.resize((units.size() + 1) * sizeof(char16_t));
                    std::memcpy(bytes.data(), &mark, sizeof mark);
                    if (!units.empty())
                        std::memcpy(bytes.data() + sizeof mark, units.data(),
                                    units.size() * sizeof(char16_t));
                }
            }
        } catch (CException* e) {
            Forget(e);
        }
    } else if (type == kKindText) {
        bytes.clear();
        try {
            TValue text;
            if (token.GetProperty(kPropTokenText, &text, 0, false) >= 0) {
                if (CStr* s = text.AcquireStr()) {
                    // Conversion comes before Bytes and ByteLength are read, since it can change
                    // both the bytes and their number.
                    s->ConvertToEncoding(kStrEncodingSystem);
                    bytes.assign(s->Bytes(), s->Bytes() + s->ByteLength());
                    s->Release();
                }
            }
        } catch (CException* e) {
            Forget(e);
        }
    }
    item.New(static_cast<int32_t>(bytes.size()), 0);
    // An empty item is returned as made, without locking it for a copy of nothing.
    if (!bytes.empty()) {
        THandle h;
        item.Lock(&h, true);
        std::memcpy(h.Lock(), bytes.data(), bytes.size());
        item.Unlock(&h, true);
    }
    return item;
}

int32_t CTokenTransfer::GetProperty(uint32_t tag, TValue* out, const TValue*, bool flag) {
    if (tag != kPropValueTypes && tag != kPropTransferFlavors) {
        // The channel property is answered by this channel itself; the other tags outside the two
        // flavour lists are passed on to the token.
        if (tag == kPropChannel && out) return CTransfer::GetProperty(tag, out, nullptr, flag);
        return token.GetProperty(tag, out, 0, flag);
    }
    if (out == nullptr) return 0;
    // The status is ignored on purpose of the result: the translators' flavours are appended to
    // whatever the token put in the list, and the call reports success even if the token gave
    // none.
    token.GetProperty(tag, out, 0, flag);
    for (int32_t i = 0; i < translatorFlavors.Count(); ++i) {
        TTypeInfo info = translatorFlavors[i];
        TValue v(kTypeTypeInfo, &info, static_cast<int16_t>(sizeof info), false);
        out->AddToList(&v, true, true);
    }
    return 0;
}

// ---- conversion of values into channels ----

CTransfer* AcquireTransfer(const TValue* data) {
    // The caller receives a reference of its own and must release it, whichever branch below
    // supplies the channel. The order matters: the last line wraps whatever the earlier tests let
    // through as a plain value.
    if (data == nullptr) ThrowError(kStatusMissingData);
    if (CObject* object = data->ObjectPayload()) {
        if (object->IsA(kCTransferClassTag)) {
            object->AddRef();
            return static_cast<CTransfer*>(object);
        }
        if (object->IsA(kTStreamClassTag))
            return new CStreamTransfer(nullptr, static_cast<TStream*>(object));
    }
    if (TToken::IsToken(data)) {
        const auto* token = static_cast<const TToken*>(data);
        TValue own;
        const int32_t status = token->GetProperty(kPropOwnTransfer, &own, 0, false);
        if (status >= 0) {
            CObject* channel = own.ObjectPayload();
            if (channel && channel->IsA(kCTransferClassTag)) {
                // The value holding the channel is destroyed on return, so the caller's reference
                // has to be taken before that.
                channel->AddRef();
                return static_cast<CTransfer*>(channel);
            }
        } else if (status != kStatusRefused && status != kStatusNotHandled) {
            // A refusal or an unhandled property just means the token has no channel of its own,
            // and a CTokenTransfer is made for it. Other failures are real errors and are thrown.
            ThrowError(status);
        }
        return new CTokenTransfer(nullptr, token);
    }
    if (data->Type() == kFileSpecValueType && data->payload != 0) {
        TStream* stream =
            reinterpret_cast<TFileSpec*>(data->payload)->Open(kPermissionReadOthersRead);
        auto* channel = new CStreamTransfer(nullptr, stream);
        // The reference that came from Open is dropped once the channel has been given the stream.
        stream->Release();
        return channel;
    }
    return new CValueTransfer(nullptr, const_cast<TValue*>(data), true);
}

namespace {

// Tokens, files and streams convert to channels (TValue::Convert to the channel type).
void ToChannel(const TValue* source, TValue* destination, uint32_t) {
    CTransfer* channel = AcquireTransfer(source);
    destination->Set(channel, kCTransferClassTag);
    channel->Release();
}

TConverterRegistrator sTokenToChannel(kTypeToken, kCTransferClassTag, &ToChannel);

// Any other value converts to a channel of its own: the channel type's manager answers the
// conversion into its type with a value channel holding a copy; everything else is the
// object-reference manager's.
uint32_t ChannelTypeManager(int32_t operation, void* block) {
    if (operation != kOpConvertFrom) return DefaultCObjectManager(operation, block);
    auto* b = static_cast<TConvertBlock*>(block);
    // A conversion without a source, or into another type, is declined here rather than passed to
    // the default manager.
    if (!b->source || b->target != kCTransferClassTag) return kManagerNotHandled;
    auto* value = static_cast<TValue*>(const_cast<TSimpleValue*>(b->source));
    // In a conversion in place, source and destination are the same value and the flag is false.
    // The channel must be built before Set, which would overwrite the value it is made from.
    auto* channel = new CValueTransfer(nullptr, value, b->destination != value);
    b->destination->Set(channel, kCTransferClassTag);
    channel->Release();
    return kManagerHandled;
}

TTypeRegistrator sChannelType(kCTransferClassTag, &ChannelTypeManager);
// Files and streams are registered separately so that they reach AcquireTransfer, which reads
// their contents; the manager above would wrap them as plain values.
TConverterRegistrator sFileToChannel(kFileSpecValueType, kCTransferClassTag, &ToChannel);
TConverterRegistrator sStreamToChannel(kTStreamClassTag, kCTransferClassTag, &ToChannel);

} // namespace

// ---- pipes ----

namespace {

// State of one pipe, allocated by CreatePipe and freed by the producer when the pipe closes. It
// owns one reference to the channel.
struct TPipeSource {
    CTransfer* channel;
    uint32_t type;
};

int32_t ProduceFromChannel(int kind, TStream* tail, uintptr_t data) {
    auto* source = reinterpret_cast<TPipeSource*>(data);
    // Closing releases the channel and deletes the state, so the data pointer must not be used in
    // a later call.
    if (kind == kPipeClosed) {
        source->channel->Release();
        delete source;
        return 0;
    }
    TXferRequest r = WriteRequest(source->type, tail);
    try {
        // The returned status is not looked at, and a CException is swallowed: the producer
        // answers 0 either way, and the reader just gets the data written so far.
        source->channel->Request(&r);
    } catch (CException* e) {
        Forget(e); // the data end here
    }
    return 0;
}

} // namespace

TStream* CreatePipe(CTransfer* channel, uint32_t type) {
    auto* source = new TPipeSource{channel, type};
    // The reference keeps the channel alive while the pipe exists, even if the caller releases it
    // at once. If the pipe cannot be built, the producer will never be told to close, so both the
    // reference and the state are given back here.
    channel->AddRef();
    try {
        return new CPipeKnot(false, &ProduceFromChannel, reinterpret_cast<uintptr_t>(source));
    } catch (...) {
        channel->Release();
        delete source;
        throw;
    }
}
