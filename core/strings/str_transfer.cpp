/*
 * Offers one string to a receiver: MatchType tells whether a wanted type can be met with text, and
 * Request hands over the size, the bytes or a stream. Both go by the same set of text types and
 * answer with kKindText. The string is kept by a counted reference, and a null one is served as
 * length 0 with encoding 0.
 */
#include "core/strings/str_transfer.h"

#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"

#include <cstring>

TClass CStrTransfer::sClass(kCStrTransferClassTag, kCTransferClassTag, 0,
                            &CStrTransfer::RegisterClass);

namespace {

bool IsTextType(uint32_t type) {
    return type == 0 || type == kKindText || type == kTransferText2;
}

} // namespace

CStrTransfer::CStrTransfer(CStr* s) : text(s) {
    if (text) text->AddRef();
}

CStrTransfer::~CStrTransfer() {
    if (text) text->Release();
}

CObject* CStrTransfer::Source() {
    return text;
}

uint32_t CStrTransfer::MatchType(const TValueList& types, TXferMatchTypeOptions* options) {
    const bool collect = options && (options->flags & kMatchCollectAll);
    uint32_t answer = 0;
    bool all = true;
    const int32_t count = types.ElementCount();
    for (int32_t i = 1; i <= count; ++i) {
        TValue* element = types.NthElement(i, kTypeTag);
        const uint32_t type = element ? element->GetTag() : 0;
        if (element) element->Release();
        if (!IsTextType(type)) {
            all = false;
            continue;
        }
        answer = kKindText;
        if (!collect) return answer;
        // Records the type as it was asked for and its position counted from 1, not the kKindText
        // that is answered.
        options->types.push_back({type, i});
        options->flags |= kMatchCollected;
    }
    // Needs at least one text type and no other: text next to a foreign type sets kMatchCollected
    // but not kMatchAll.
    if (collect && answer && all) options->flags |= kMatchAll;
    return answer;
}

int32_t CStrTransfer::Request(TXferRequest* request) {
    if (!request) return kStatusTypeNotOffered;
    if (!IsTextType(request->type)) return kStatusTypeNotOffered;
    request->type = kKindText;
    const int32_t length = text ? text->ByteLength() : 0;
    switch (request->kind) {
    case kXferNothing:
        return 0;
    case kXferSize:
        request->size = length;
        return 0;
    case kXferCopy: {
        const int32_t n = request->CopyCount(length);
        if (n > 0) std::memcpy(request->destination.Lock(), text->Bytes(), static_cast<size_t>(n));
        request->size = n;
        request->encoding = text ? text->Encoding() : 0;
        return 0;
    }
    case kXferStream: {
        auto* stream = new TItemStream;
        try {
            if (length > 0) stream->Write(length, text->Bytes());
            stream->Flush();
            // Writing leaves the position behind the text; without the rewind the receiver would
            // start reading there.
            stream->SetPos(0);
            stream->MarkText(static_cast<uint16_t>(text ? text->Encoding() : 0));
        } catch (...) {
            // The stream has no other owner until the request gets it.
            stream->Release();
            throw;
        }
        request->object = stream;
        return 0;
    }
    default:
        return CTransfer::Request(request);
    }
}
