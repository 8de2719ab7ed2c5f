/*
 * Answers requests for data from a converted value, a stream or a set of stored items through one
 * Request call, where the request's kind says how the data is wanted and its type says in which
 * flavour. MatchType is the step before it: a caller learns which wanted flavour is served, then
 * asks for that one. Where a channel has no direct answer, RequestThroughItem builds a stream out
 * of the channel's own size and copy answers, calling Request again on the same channel. Returned
 * objects carry a reference for the caller, while the pointer that ConvertTo returns stays owned
 * by the channel.
 */
#include "transfer/channels/transfer_channels.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value_list.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"

#include <algorithm>

TClass CValueTransfer::sClass(kCValueTransferClassTag, kCTransferClassTag, 0,
                              &CValueTransfer::RegisterClass);
TClass CStreamTransfer::sClass(kCStreamTransferClassTag, kCTransferClassTag, 0,
                               &CStreamTransfer::RegisterClass);
TClass CBufferTransfer::sClass(kCBufferTransferClassTag, kCTransferClassTag, 0,
                               &CBufferTransfer::RegisterClass);

namespace {

// The wanted flavours of a list of tags, in order.
std::vector<uint32_t> WantedTypes(const TValueList& wanted) {
    // An empty value gives no types, and a value that is no list counts as a list of one tag.
    std::vector<uint32_t> types;
    if (wanted.IsEmpty()) return types;
    if (wanted.Kind() != kKindList) {
        types.push_back(wanted.GetTag());
        return types;
    }
    const int32_t n = TValueList::CountOf(&wanted);
    for (int32_t i = 1; i <= n; ++i) {
        TValue* element = wanted.NthElement(i);
        if (element == nullptr) continue;
        types.push_back(element->GetTag());
        // NthElement hands out a reference, so the element is released as soon as its tag is read.
        element->Release();
    }
    return types;
}

} // namespace

uint32_t MatchWantedTypes(const TValueList& wanted, TXferMatchTypeOptions* options,
                          const std::function<uint32_t(uint32_t)>& serves) {
    const std::vector<uint32_t> types = WantedTypes(wanted);
    // Without the collect option the walk stops at the first served flavour, so `serves` is not
    // called for the rest; that matters where the call converts a value. With it, a wanted list A,
    // B, C of which just B is served collects {B, 2}, sets kMatchCollected but not kMatchAll, and
    // answers B.
    const bool collect = options && (options->flags & kMatchCollectAll);
    uint32_t first = 0;
    bool all = true;
    for (size_t i = 0; i < types.size(); ++i) {
        const uint32_t served = serves(types[i]);
        if (served == 0) {
            all = false;
            continue;
        }
        if (first == 0) first = served;
        if (!collect) return first;
        options->types.push_back(TXferMatchedType{served, static_cast<int32_t>(i + 1)});
        options->flags |= kMatchCollected;
    }
    // `all` is still true after a list without types, so `first` has to be tested as well.
    if (collect && first && all) options->flags |= kMatchAll;
    return first;
}

int32_t RequestThroughItem(CTransfer* channel, TXferRequest* request) {
    // This test also ends the recursion: a size or copy request that a channel passes on to here
    // is refused instead of asking the channel again.
    if (request->kind != kXferStream && request->kind != kXferWriteStream)
        return kStatusTypeNotOffered;
    TXferRequest size;
    size.kind = kXferSize;
    size.type = request->type;
    int32_t status = channel->Request(&size);
    if (status < 0) return status;
    if (size.size < 0) return kStatusTypeNotOffered;
    RItem item;
    item.New(size.size, 0);
    TXferRequest copy;
    copy.kind = kXferCopy;
    // The size answer may have replaced a default type by the real one, so the copy asks for that
    // type and both answers describe the same data.
    copy.type = size.type;
    copy.room = size.size;
    // An item of no bytes is not locked; the copy request then runs with its destination unset and
    // a room of 0.
    if (size.size > 0) item.Lock(&copy.destination, true);
    status = channel->Request(&copy);
    if (status < 0) return status;
    if (request->kind == kXferStream) {
        auto* stream = new TItemStream(&item);
        // Text bytes mean nothing without their encoding, which the copy request brought back, so
        // it is marked on the stream.
        if (copy.type == kKindText) stream->MarkText(static_cast<uint16_t>(copy.encoding));
        request->object = stream;
        request->type = copy.type;
        return 0;
    }
    auto* target = static_cast<TStream*>(request->object);
    if (target == nullptr) return kStatusTypeNotOffered;
    // The length written is what the copy reported, which may be less than the size announced
    // before.
    target->WriteItem(copy.size, &item, 0);
    request->size = copy.size;
    return 0;
}

// ---- CValueTransfer ----

CValueTransfer::CValueTransfer(const CObject* owner, TValue* source, bool copy) : CTransfer(owner) {
    if (source) value.Set(source, copy);
}

CValueTransfer::~CValueTransfer() {
    if (lastConversion) lastConversion->Release();
}

TValue* CValueTransfer::ConvertTo(uint32_t type) {
    // Either pointer answered here is borrowed. The value lives as long as the channel, but a
    // conversion is gone after the next successful ConvertTo to another type or once Request hands
    // it out.
    if (type == 0 || type == value.Type() || type == value.Kind()) return &value;
    if (lastConversion && (lastConversion->Type() == type || lastConversion->Kind() == type))
        return lastConversion;
    TValue* converted = nullptr;
    try {
        converted = value.Convert(type);
    } catch (CException* e) {
        // A failed conversion is an ordinary "not offered" and leaves the earlier conversion in
        // place; other exceptions go on to the caller.
        if (!e->IsA(kCConversionExceptionClassTag)) throw;
        e->Release();
        return nullptr;
    }
    if (lastConversion) lastConversion->Release();
    lastConversion = converted;
    return converted;
}

int32_t CValueTransfer::Request(TXferRequest* request) {
    if (request == nullptr) return kStatusTypeNotOffered;
    TValue* v = ConvertTo(request->type);
    if (v == nullptr) return kStatusTypeNotOffered;
    if (request->kind == kXferValue) {
        if (request->value == nullptr) return kStatusTypeNotOffered;
        // A conversion belongs to the channel alone, so its content can be moved out instead of
        // copied. The channel's own value must stay whole for later requests and is copied.
        const bool handOver = v == lastConversion;
        if (request->argument != 0)
            request->value->AddToList(v, !handOver, true);
        else
            request->value->Set(v, !handOver);
        // The moved conversion is now an emptied shell and must leave the cache, or the next
        // ConvertTo to its type would answer it.
        if (handOver) {
            lastConversion->Release();
            lastConversion = nullptr;
        }
        return 0;
    }
    // The manager of the value's type gets the first chance and reports through `served` whether
    // it answered.
    TTransferBlock block{v, request, this, false};
    const auto answer = static_cast<int32_t>(v->Manager()(kOpTransfer, &block));
    if (block.served) return answer;
    // A request that transfers nothing is a probe, and the conversion above has already shown that
    // the type can be had.
    if (request->kind == kXferNothing) return 0;
    return RequestThroughItem(this, request);
}

uint32_t CValueTransfer::MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) {
    // Matching really converts. The conversion stays cached, so a Request for the matched type
    // that follows at once does not convert again.
    return MatchWantedTypes(wanted, options, [&](uint32_t t) { return ConvertTo(t) ? t : 0u; });
}

int32_t CValueTransfer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropValueTypes && out) {
        out->Set(kTypeTag, value.Type());
        return 0;
    }
    return CTransfer::GetProperty(tag, out, parameter, flag);
}

// ---- CStreamTransfer ----

CStreamTransfer::CStreamTransfer(const CObject* owner, TStream* s) : CTransfer(owner), stream(s) {
    if (stream) stream->AddRef();
}

CStreamTransfer::~CStreamTransfer() {
    if (stream) stream->Release();
}

bool CStreamTransfer::Serves(uint32_t type) const {
    // Type 0 and kTransferText2 are both taken as a wish for whatever text type the stream has.
    return type == 0 || type == kTransferText2 || (stream && type == stream->TextType());
}

int32_t CStreamTransfer::Request(TXferRequest* request) {
    if (request == nullptr || stream == nullptr || !Serves(request->type))
        return kStatusTypeNotOffered;
    switch (request->kind) {
    case kXferNothing:
        request->info = 0;
        return 0;
    case kXferSize:
        request->size = stream->EoF();
        return 0;
    case kXferCopy: {
        const int32_t n = request->CopyCount(stream->EoF());
        // The stream is shared with its other holders and may stand anywhere, so reading starts
        // from a set position.
        stream->SetPos(0);
        request->size = n > 0 ? stream->ReadMax(n, request->destination.Lock()) : 0;
        return 0;
    }
    case kXferStream:
        stream->SetPos(0);
        // The caller gets the channel's own stream, not a copy: a later copy request on this
        // channel moves the position under it.
        stream->AddRef();
        request->object = stream;
        return 0;
    default:
        return RequestThroughItem(this, request);
    }
}

uint32_t CStreamTransfer::MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) {
    // Matching is stricter than Serves: the type has to be the stream's text type, so type 0 and
    // kTransferText2 find no match here though Request accepts them.
    return MatchWantedTypes(wanted, options,
                            [&](uint32_t t) { return stream && t == stream->TextType() ? t : 0u; });
}

// ---- CBufferTransfer ----

CBufferTransfer::CBufferTransfer(const CObject* owner) : CTransfer(owner) {}

CBufferTransfer::~CBufferTransfer() {
    if (title) title->Release();
}

void CBufferTransfer::AddType(uint32_t type, const RItem* item) {
    // A type added again replaces its item in place, so types stay unique and the default, the
    // front entry, does not change. A null item keeps the type with empty data.
    for (auto& [t, kept] : items) {
        if (t == type) {
            kept = item ? *item : RItem();
            return;
        }
    }
    items.emplace_back(type, item ? *item : RItem());
}

void CBufferTransfer::SetTitle(CStr* newTitle) {
    // The new title is referenced before the old one is released, so setting the same title again
    // cannot destroy it.
    if (newTitle) newTitle->AddRef();
    if (title) title->Release();
    title = newTitle;
}

int32_t CBufferTransfer::Request(TXferRequest* request) {
    if (request == nullptr || items.empty()) return kStatusTypeNotOffered;
    const std::pair<uint32_t, RItem>* found = nullptr;
    if (request->type == 0 || request->type == kTransferText2) {
        found = &items.front();
    } else {
        for (const auto& entry : items)
            if (entry.first == request->type) found = &entry;
    }
    if (found == nullptr) return kStatusTypeNotOffered;
    // The caller learns the real flavour when it asked for the default one.
    request->type = found->first;
    const RItem& item = found->second;
    const int32_t itemSize = item.IsEmpty() ? 0 : item.Size();
    switch (request->kind) {
    case kXferNothing:
        request->info = 0;
        return 0;
    case kXferSize:
        request->size = itemSize;
        return 0;
    case kXferCopy: {
        const int32_t n = request->CopyCount(itemSize);
        if (n > 0) item.Record()->Read(0, request->destination.Lock(), n);
        request->size = n;
        return 0;
    }
    case kXferStream: {
        auto* stream = new TItemStream(&item);
        if (found->first == kKindText) stream->MarkText(0);
        request->object = stream;
        return 0;
    }
    case kXferWriteStream: {
        auto* target = static_cast<TStream*>(request->object);
        if (target == nullptr) return kStatusTypeNotOffered;
        if (itemSize > 0) target->WriteItem(itemSize, &item, 0);
        request->size = itemSize;
        return 0;
    }
    default:
        // Both stream kinds are answered above, so what arrives here is refused.
        return RequestThroughItem(this, request);
    }
}

uint32_t CBufferTransfer::MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) {
    if (items.empty()) return 0;
    const uint32_t defaultType = items.front().first;
    // An empty wish list means "anything" here, whereas MatchWantedTypes would answer 0 for it.
    if (WantedTypes(wanted).empty()) return defaultType;
    return MatchWantedTypes(wanted, options, [&](uint32_t t) -> uint32_t {
        if (t == 0 || t == kTransferText2) return defaultType;
        for (const auto& entry : items)
            if (entry.first == t) return t;
        return 0;
    });
}

int32_t CBufferTransfer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropElementName && parameter == nullptr && title && out) {
        out->Set(title, kTypeCStr);
        return 0;
    }
    return CTransfer::GetProperty(tag, out, parameter, flag);
}

bool CBufferTransfer::HasItem(uint32_t type) const {
    for (const auto& entry : items)
        if (entry.first == type) return true;
    return false;
}
