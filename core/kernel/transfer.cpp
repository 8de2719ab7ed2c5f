#include "core/kernel/transfer.h"

TClass CTransfer::sClass(kCTransferClassTag, kCObjectClassTag, 0, &CTransfer::RegisterClass);

uint32_t CTransfer::MatchType(const TValueList&, TXferMatchTypeOptions*) {
    return 0;
}

int32_t CTransfer::Request(TXferRequest* request) {
    return request && request->kind == kXferNothing ? 0 : kStatusTypeNotOffered;
}
