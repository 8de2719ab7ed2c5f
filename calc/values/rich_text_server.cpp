/*
 * Makes a part of a rich text usable as a value. The payload points at a heap record that owns the
 * part and holds a reference to its server's object, so both are given back together.
 * SetRichTextValue builds the record, the type manager copies, converts and disposes of it, and
 * RichTextOf lends out its contents without a new part or reference.
 */
#include "calc/values/rich_text_server.h"

#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

namespace {

struct TRichTextRecord {
    IRichTextServer* server; // one reference to its object
    uint32_t part;           // owned
};

// The payload of a rich text value may itself be 0, so callers check the record even after the
// type matched.
TRichTextRecord* RecordOf(const TSimpleValue* value) {
    return value && value->typeId == kTypeRichText
               ? reinterpret_cast<TRichTextRecord*>(value->payload)
               : nullptr;
}

// Takes over the part, which the caller must not delete afterwards, but adds a reference of its
// own to the server's object.
TRichTextRecord* NewRecord(IRichTextServer* server, uint32_t part) {
    auto* record = static_cast<TRichTextRecord*>(SiMalloc(sizeof(TRichTextRecord)));
    *record = {server, part};
    if (server) server->ServerObject()->AddRef();
    return record;
}

uint32_t RichTextManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        TRichTextRecord* record = RecordOf(v);
        // Cleared before anything is freed, so a second disposal finds no record.
        v->payload = 0;
        if (record) {
            if (record->server) {
                // The part goes first, because the Release may end the server that has to delete
                // it.
                record->server->DeleteRichPart(record->part);
                record->server->ServerObject()->Release();
            }
            Free(record);
        }
        return kManagerHandled;
    }
    case kOpCopy: {
        // A copy owns a part of its own with the same runs.
        auto* v = static_cast<TSimpleValue*>(block);
        // On entry the payload still names the source's record; it is read before being cleared,
        // as two values sharing one record would free it twice.
        const TRichTextRecord* source = RecordOf(v);
        v->payload = 0;
        v->flags &= ~kValueDataNotOwned;
        if (source && source->server)
            v->payload = reinterpret_cast<uintptr_t>(
                NewRecord(source->server, source->server->CopyRichPart(source->part)));
        return kManagerHandled;
    }
    case kOpConvertTo: {
        // Asked for its data, the value gives its part's text.
        auto* b = static_cast<TConvertBlock*>(block);
        const TRichTextRecord* record = RecordOf(b->source);
        if (!record || !record->server || !b->destination) return kManagerNotHandled;
        TempRef<CStr> string(new CStr(record->server->RichPartText(record->part).c_str()));
        TValue text;
        text.Set(string.Get(), kCStrClassTag);
        // The conversion goes by way of a string, so the targets reached are those a string value
        // converts to; null means there is none.
        TValue* converted = text.Convert(b->target, b->context, b->flags);
        if (!converted) return kManagerNotHandled;
        b->destination->Set(converted, true);
        converted->Release();
        return kManagerHandled;
    }
    case kOpFlattenSize:
    case kOpFlattenToStream:
    case kOpFlattenToHandle:
    case kOpUnflattenFromStream:
    case kOpUnflattenFromHandle:
    case kOpPlainData:
    case kOpSwapOne:
    case kOpSwapArray:
        return kManagerNotHandled; // a part of a text in memory: never stored
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

TTypeRegistrator sRichTextType(kTypeRichText, &RichTextManager);

} // namespace

void SetRichTextValue(TValue* value, IRichTextServer* server, uint32_t part) {
    value->Set(kTypeRichText, reinterpret_cast<uintptr_t>(NewRecord(server, part)));
    value->size = static_cast<int16_t>(sizeof(TRichTextRecord));
}

// On false the out parameters are left untouched; on true the server and part stay the value's and
// are valid only while it keeps them.
bool RichTextOf(const TSimpleValue* value, IRichTextServer** server, uint32_t* part) {
    const TRichTextRecord* record = RecordOf(value);
    if (!record || !record->server) return false;
    *server = record->server;
    *part = record->part;
    return true;
}
