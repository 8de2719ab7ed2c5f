// CStrTransfer: a transfer object that offers one string as text.
#pragma once

#include "core/kernel/transfer.h"

class CStr;

constexpr uint32_t kCStrTransferClassTag = 0xE4042;

class CStrTransfer : public CTransfer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds the string with a reference of its own.
    explicit CStrTransfer(CStr* text);
    ~CStrTransfer() override;

    // The first requested tag of a text type (0, kKindText or kTransferText2) makes the
    // answer kKindText; with kMatchCollectAll every such tag is collected.
    uint32_t MatchType(const TValueList& types, TXferMatchTypeOptions* options) override;
    // Text (type 0 and kTransferText2 are taken as kKindText): its byte length, a copy
    // of its bytes with their encoding (none without a block to copy into), or a stream over
    // them; other types are not offered.
    int32_t Request(TXferRequest* request) override;
    CObject* Source() override;

private:
    CStr* text;
};
