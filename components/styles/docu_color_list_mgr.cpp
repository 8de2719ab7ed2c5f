/*
 * Answers questions about the colour lists of the documents in the chain, each addressed by a
 * number that counts from 1. Requests arrive either at the service callback with a parameter block
 * or at GetProperty with an index value, and both turn the number into a list through
 * ChainColorList. Changes travel the other way: the handler registered for kMsgChanged hands the
 * tag to ColorListChanged, which tells the manager's observers to read again. The shared manager
 * is made during static initialisation.
 */
#include "components/styles/docu_color_list_mgr.h"

#include "components/styles/color_list.h"
#include "components/styles/style_list.h"
#include "core/lists/ind_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/kernel/parameter_record.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

TClass CDocuColorListMgr::sClass(kCDocuColorListMgrClassTag, kCDocuServiceMgrClassTag, 0,
                                 &CDocuColorListMgr::RegisterClass);

namespace {

constexpr uint32_t kTypeObjectSender = 0x3C052;

// The colour list of document `number` of the chain (1-based), or null.
CColorList* ChainColorList(int32_t number, CMivoDocument** document) {
    // The chain counts from 0, so number 1 asks for document 0. The document is handed out
    // separately from the list so that a caller can tell a number without a document from a
    // document without a list.
    CMivoDocument* d = gDocuChainTargeteer.ChainDocument(number - 1);
    if (document) *document = d;
    return d ? d->ColorList() : nullptr;
}

// The service's callback: the token of the document's colour list (the whole list), or the
// list's top-level hierarchy.
int32_t ColorsDocuService(int32_t operation, TDocuServicePB* pb) {
    if (operation != kDocuServiceSetToken && operation != kDocuServiceMakeList)
        return kStatusBadParameter;
    if (!pb) return kStatusBadParameter;
    CMivoDocument* document = nullptr;
    CColorList* list = ChainColorList(pb->document, &document);
    if (!document) return kStatusChainIndexBeyond;
    if (!list) return kStatusRefused;
    // Only the token request needs pb->token, so the hierarchy is answered before that pointer is
    // checked.
    if (operation == kDocuServiceMakeList) {
        pb->result = list->CreateHierachySubset(0);
        return pb->result ? 0 : kStatusRefused;
    }
    if (!pb->token) return kStatusBadParameter;
    TempRef<TValue> part(new TValue(kTypeStyleListPart, kColorListWholePart));
    pb->token->SetToken(list, part.Get());
    return 0;
}

uintptr_t ChangedHandler(CObject* self, uintptr_t, uintptr_t tag) {
    static_cast<CDocuColorListMgr*>(self)->ColorListChanged(static_cast<uint32_t>(tag));
    return 0;
}

} // namespace

void CDocuColorListMgr::RegisterClass() {
    // The parameters are added in the order in which the handler takes them after the object: the
    // sender, then the tag.
    const int32_t at = RegisterMethod(&sClass, kMsgChanged, &ChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectSender, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CDocuColorListMgr::CDocuColorListMgr()
    : CDocuServiceMgr(kColorsDocuServiceId, &ColorsDocuService) {}

int32_t CDocuColorListMgr::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (!parameter || parameter->Type() != kTypeIndex)
        return CDocuServiceMgr::GetProperty(tag, out, parameter, flag);
    const int32_t number = parameter->GetIndex();
    // The chain is asked first, with its 0-based number, and a status of 0 or more ends the
    // request here. A negative status only means that the search goes on below.
    const int32_t chainStatus = gDocuChainTargeteer.GetChainProperty(tag, out, number - 1);
    if (chainStatus >= 0) return chainStatus;
    // With three documents in the chain, numbers 1 to 3 pass; 0 and 4 get the answer of the base
    // manager.
    if (number < 1 || number > gDocuChainTargeteer.ChainCount())
        return CDocuServiceMgr::GetProperty(tag, out, parameter, flag);
    CMivoDocument* document = nullptr;
    CColorList* list = ChainColorList(number, &document);
    if (!document) return CDocuServiceMgr::GetProperty(tag, out, parameter, flag);
    TempRef<TValue> part(new TValue(kTypeStyleListPart, kColorListWholePart));
    switch (tag) {
    case kPropListToken:
        // A document without a list still counts as success here, with the output left as it was.
        if (list && out) {
            TToken token(list, part.Get());
            out->AddToList(&token, true, true);
        }
        return 0;
    case kPropHierarchy:
        if (!list) {
            // The first format with colour lists makes the document's list.
            document->WantChange(kChangeDocuFormat, kDocuFormatColorList, nullptr);
            // The pointer fetched earlier is still null, so the list must be read again after the
            // format change. When there is still none, the request is refused.
            list = document->ColorList();
            if (!list) return kStatusRefused;
        }
        return list->GetProperty(tag, out, part.Get(), flag);
    case kPropTreeNodeState:
        if (!list) {
            if (out) out->Set(kTypeUInt16, 1u);
            return 0;
        }
        return list->GetProperty(tag, out, part.Get(), flag);
    default:
        if (!list) return CDocuServiceMgr::GetProperty(tag, out, parameter, flag);
        return list->GetProperty(tag, out, part.Get(), flag);
    }
}

void CDocuColorListMgr::ColorListChanged(uint32_t tag) {
    if (tag != kRespColorUIList) return;
    // An empty change record: the whole list is to be read again.
    uint8_t change[16];
    std::memset(change, 0, sizeof change);
    TMessage message(kMsgListChange, nullptr);
    TValue record(kTypeListChangeBytes, change, int16_t{sizeof change}, false);
    message.SetElement(kElemListChange, &record, true);
    NotifyObservers(&message, false);
}

CDocuColorListMgr& DocuColorListMgr() {
    static CDocuColorListMgr manager;
    return manager;
}

namespace {
// Made while the program's static objects are, so that the start-up registers it with the rest.
struct TMakeColorListMgr {
    // The manager is a function-local static, so whichever call comes first constructs it and
    // later calls get the same object. sClass stands earlier in this file and is therefore
    // initialised before this object.
    TMakeColorListMgr() { DocuColorListMgr(); }
} sMakeColorListMgr;
} // namespace
