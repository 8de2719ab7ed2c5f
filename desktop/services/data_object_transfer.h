// The transfer channel over a data object of another program: what the system clipboard holds
// when another program copied, read by the program's paste as any other channel. The OLE
// manager makes it for the scrap service (the desktop installs the maker).
#pragma once

#include "core/kernel/transfer.h"

class IDataObject;

namespace Sorvex::Win {

constexpr uint32_t kCDataObjectTransferClassTag = 0x32B842;

class CDataObjectTransfer final : public CTransfer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CDataObjectTransfer() = default;
    ~CDataObjectTransfer() override;

    // Keeps the data object (one reference; null: the clipboard's, taken when first asked).
    void SetDataObject(IDataObject* object);
    // Each type is a clipboard format of the format table; 0x8007D078 when the object does not
    // offer it. Both run on the main thread.
    int32_t Request(TXferRequest* request) override;
    uint32_t MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) override;

    // The maker the OLE manager's PrepareImport calls.
    static CTransfer* Make(IDataObject* object);

private:
    IDataObject* Object();
    // The work of Request and MatchType, on the main thread.
    int32_t RequestHere(TXferRequest* request);
    uint32_t MatchHere(const TValueList& wanted, TXferMatchTypeOptions* options);
    IDataObject* object = nullptr; // counted
};

} // namespace Sorvex::Win
