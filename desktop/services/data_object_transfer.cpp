/*
 * Answers transfer requests from an OLE data object, either one that was given or the clipboard's,
 * fetched on first need. Request and MatchType move to the main thread and do their work in
 * RequestHere and MatchHere, which share the kept object and ask the application's OLE manager
 * about its formats. Without an object or a manager there is no offer: a request gets
 * kStatusTypeNotOffered and a match gets 0.
 */
#include "desktop/services/data_object_transfer.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value_list.h"
#include "core/streams/item_stream.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/ole/ole_clipboard.h"
#include "transfer/ole/ole_interfaces.h"
#include "transfer/ole/ole_manager.h"

#include <cstring>

namespace Sorvex::Win {

TClass CDataObjectTransfer::sClass(kCDataObjectTransferClassTag, kCTransferClassTag, 0,
                                   &CDataObjectTransfer::RegisterClass);

namespace {

// The application's OLE manager, counted; null without one.
COleMgr* AcquireManager() {
    if (!gApplication) return nullptr;
    try {
        return static_cast<COleMgr*>(gApplication->AcquireOleManager());
    } catch (CException* e) {
        // An application that cannot supply a manager is treated like one without it, so callers
        // test for null alone.
        e->Release();
        return nullptr;
    }
}

} // namespace

CDataObjectTransfer::~CDataObjectTransfer() {
    if (object) object->Release();
}

void CDataObjectTransfer::SetDataObject(IDataObject* given) {
    // The reference is added before the old object is released, so setting the same object again
    // cannot destroy it. Null empties the channel, and the next use asks the clipboard.
    if (given) given->AddRef();
    if (object) object->Release();
    object = given;
}

IDataObject* CDataObjectTransfer::Object() {
    // OleGetClipboard hands over a reference, which is kept until SetDataObject or the destructor
    // releases it. Later calls reuse this object; after a failure the next call tries again.
    // Callers get the pointer without a reference of their own.
    if (!object && Failed(OleGetClipboard(&object))) object = nullptr;
    return object;
}

CTransfer* CDataObjectTransfer::Make(IDataObject* given) {
    auto* channel = new CDataObjectTransfer;
    channel->SetDataObject(given);
    return channel;
}

namespace {

// Runs the work on the main thread, which alone talks to the display's clipboard; an exception
// of the work is thrown again here.
template <typename Work>
auto OnMainThread(Work&& work) {
    decltype(work()) answer{};
    CException* failure = nullptr;
    // The lambda writes to locals of this function, so RunOnMainThread has to finish the work
    // before it returns. The exception is caught inside, so that it does not pass through that
    // call, and its pointer is carried out.
    RunOnMainThread([&] {
        try {
            answer = work();
        } catch (CException* e) {
            failure = e;
        }
    });
    if (failure) throw failure;
    return answer;
}

} // namespace

int32_t CDataObjectTransfer::Request(TXferRequest* request) {
    return OnMainThread([&] { return RequestHere(request); });
}

uint32_t CDataObjectTransfer::MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) {
    return OnMainThread([&] { return MatchHere(wanted, options); });
}

int32_t CDataObjectTransfer::RequestHere(TXferRequest* request) {
    if (!request) return kStatusTypeNotOffered;
    const uint32_t format = COleMgr::Tag2ClipFormat(request->type);
    // The object is fetched just for a type that has a clipboard format, and the manager just when
    // there is an object.
    IDataObject* data = format ? Object() : nullptr;
    TempRef<COleMgr> manager(data ? AcquireManager() : nullptr);
    if (!data || !manager || !manager->IsFormatAvailable(data, format))
        return kStatusTypeNotOffered;
    // Answered before GetFlavorData, so asking whether a type is offered does not fetch its data.
    if (request->kind == kXferTypeInfo) {
        request->info = 0;
        return 0;
    }
    RItem item = manager->GetFlavorData(data, format);
    if (item.IsEmpty()) return kStatusTypeNotOffered;
    const int32_t size = item.Size();
    switch (request->kind) {
    case kXferSize:
        request->size = size;
        return 0;
    case kXferCopy: {
        const int32_t n = request->CopyCount(size);
        // With nothing to copy, neither the item nor the destination is locked, and the size
        // reported below is the count from CopyCount.
        if (n > 0) {
            THandle bytes;
            item.Lock(&bytes, false);
            std::memcpy(request->destination.Lock(), bytes.Lock(), static_cast<size_t>(n));
            item.Unlock(&bytes, false);
        }
        request->size = n;
        return 0;
    }
    case kXferStream:
    case kXferWriteStream:
        return RequestThroughItem(this, request);
    default:
        return CTransfer::Request(request);
    }
}

uint32_t CDataObjectTransfer::MatchHere(const TValueList& wanted, TXferMatchTypeOptions* options) {
    IDataObject* data = Object();
    TempRef<COleMgr> manager(data ? AcquireManager() : nullptr);
    if (!manager) return 0;
    TTypesArray available;
    if (!manager->GetExternalDataTypes(data, &available) || available.Count() == 0) return 0;
    // The first type offered serves as the default, both for an empty wish list and for the two
    // special types below. The count was tested before, so the element exists.
    const uint32_t first = available[0].type;
    if (wanted.IsEmpty()) return first;
    // Maps one wanted type to an offered one, or to 0 for no match. If A and B are offered, a wish
    // for B gives B and a wish for C gives 0.
    return MatchWantedTypes(wanted, options, [&](uint32_t t) -> uint32_t {
        if (t == 0 || t == kTransferText2) return first;
        for (int32_t i = 0; i < available.Count(); ++i)
            if (available[i].type == t) return t;
        return 0;
    });
}

} // namespace Sorvex::Win
