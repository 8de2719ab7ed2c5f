/*
 * Serves the character and paragraph style groups of chain documents as two document services that
 * share one implementation. The two managers are bound to the public callbacks, which differ only
 * in the flag they pass to GroupService. GroupService finds the document, then its style sheet,
 * and answers through the parameter block, with 0 or a status as the return value.
 */
#include "text/styles/text_styles_docu_service.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

namespace {

CDocuServiceMgr sCharStylesDocuServiceMgr(kCharStylesDocuServiceId, &CharStylesDocuServiceCallback);
CDocuServiceMgr sParaStylesDocuServiceMgr(kParaStylesDocuServiceId, &ParaStylesDocuServiceCallback);

int32_t GroupService(int32_t operation, TDocuServicePB* pb, bool paragraphs) {
    if (operation != kDocuServiceSetToken && operation != kDocuServiceMakeList)
        return operation - 1;
    if (!pb) return kStatusBadParameter;
    // Documents are numbered from 1 in the block and from 0 in the chain, so document 1 is looked
    // up as 0.
    CMivoDocument* document = gDocuChainTargeteer.ChainDocument(pb->document - 1);
    if (!document) return kStatusChainIndexBeyond;
    CTextStyles* sheet = document->TextStyles();
    if (!sheet) return kStatusMissing;
    if (operation == kDocuServiceMakeList) {
        pb->result =
            sheet->CreateHierachySubset(paragraphs ? kParaStyleGroupIndex : kCharStyleGroup);
        return pb->result ? 0 : kStatusMissing;
    }
    // Tested only on this path, since making the list uses no token.
    if (!pb->token) return kStatusBadParameter;
    // The token keeps its part code: a counted value of its own.
    auto* part = new TValue(kTypeStyleListPart,
                            paragraphs ? kParaStylesDocuServiceCode : kCharStylesDocuServiceCode);
    try {
        pb->token->SetToken(sheet, part);
    } catch (...) {
        // Without this release a throw from SetToken would leak the value made above.
        part->Release();
        throw;
    }
    part->Release();
    return 0;
}

} // namespace

int32_t CharStylesDocuServiceCallback(int32_t operation, TDocuServicePB* pb) {
    return GroupService(operation, pb, false);
}

int32_t ParaStylesDocuServiceCallback(int32_t operation, TDocuServicePB* pb) {
    return GroupService(operation, pb, true);
}

CDocuServiceMgr& CharStylesDocuServiceMgr() {
    return sCharStylesDocuServiceMgr;
}

CDocuServiceMgr& ParaStylesDocuServiceMgr() {
    return sParaStylesDocuServiceMgr;
}
