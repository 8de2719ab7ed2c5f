/*
 * Answers two requests about a document of the chain: making a sorted list of its formats, or
 * pointing a token at its format list. Each missing piece on the way, from the parameter block to
 * the document and its list, has its own error status.
 */
#include "calc/format/format_docu_service.h"

#include "calc/format/format_list.h"
#include "core/kernel/token.h"
#include "core/lists/ind_list.h"
#include "core/kernel/value.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/documents/mivo_document.h"

namespace {

CDocuServiceMgr sFormatDocuServiceMgr(kFormatDocuServiceId, &FormatDocuServiceProc);

} // namespace

CDocuServiceMgr& FormatDocuServiceMgr() {
    return sFormatDocuServiceMgr;
}

int32_t FormatDocuServiceProc(int32_t operation, TDocuServicePB* pb) {
    if (operation != kDocuServiceSetToken && operation != kDocuServiceMakeList)
        return operation - 1;
    if (!pb) return kStatusBadParameter;
    // Documents are counted from 1 here and chain positions from 0, so document 1 is position 0.
    CMivoDocument* document = gDocuChainTargeteer.ChainDocument(pb->document - 1);
    if (!document) return kStatusChainIndexBeyond;
    CFormatList* list = document->FormatList();
    if (!list) return kStatusMissing;
    if (operation == kDocuServiceMakeList) {
        pb->result = list->CreateFormatList(kFormatDocuServiceListCode);
        return pb->result ? 0 : kStatusMissing;
    }
    if (!pb->token) return kStatusBadParameter;
    list->SetListToken(pb->token, kFormatDocuServiceListCode);
    return 0;
}
