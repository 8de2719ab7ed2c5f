// CTokenTransfer: the channel over a token. It asks the token's object for its data (through
// the XferRequest message) and lets translators make the flavours the object cannot give;
// what a translator makes is kept as a stored item for the channel's lifetime. Also the
// conversion of any value into a channel, and the pipe through which a channel's data are
// made on demand.
#pragma once

#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

constexpr uint32_t kCTokenTransferClassTag = 0x7B842;
// The message with which a channel asks the token's object to fill a request.
constexpr uint32_t kMsgXferRequest = 0x9E854;
constexpr uint32_t kElemXferRequest = 0x9E817;
constexpr uint32_t kTypeXferRequest = 0xAB850;

// Token properties of a channel over a token: default and native flavour, the flavour the
// object would like most, the text.
constexpr uint32_t kPropDefaultFlavor = 0x7D0EA;
constexpr uint32_t kPropNativeFlavor = 0x7D0DA;
constexpr uint32_t kPropPreferredFlavor = 0x7D12A;
constexpr uint32_t kPropTokenText = 0x7D39A;
constexpr uint32_t kPropTransferFlavors = 0x8D82A;

// Flags of the current flavour: made by a translator and kept; how the object serves it.
constexpr uint16_t kFlavorTranslated = 0x8000;
constexpr uint16_t kFlavorObjectCopies = 0x10;
constexpr uint16_t kFlavorObjectStream = 0x20;
constexpr uint16_t kFlavorHowMask = 0xF0;
constexpr uint16_t kFlavorFromTranslators = 0x8072;

class CTokenTransfer : public CBufferTransfer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTokenTransfer(const CObject* owner, const TToken* token);
    ~CTokenTransfer() override;

    int32_t Request(TXferRequest* request) override;
    uint32_t MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) override;
    RItem GetFlavorData(uint32_t type) override;
    bool AddAvailableTypes(TTypesArray* types) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // Makes the type the current flavour with its flags; a status.
    int32_t FindType(uint32_t type);
    // Keeps the data of a translated flavour as a stored item; a status.
    int32_t BufferType(uint32_t type);

    uint32_t CurrentFlavor() const { return current; }
    uint16_t CurrentFlags() const { return currentFlags; }
    const TTypesArray& TranslatorFlavors() const { return translatorFlavors; }

private:
    int32_t AskObject(TXferRequest* request);
    int32_t Translate(TXferRequest* request);

    TMatchParams params;
    TToken token;
    TValue valueFlavors;
    uint32_t current = 0;
    uint16_t currentFlags = 0;
    uint32_t lastAsked = 1; // none
    TTypesArray translatorFlavors;
};

// The value as a channel (one reference for the caller): a channel value itself; a token's own
// channel, else a channel over the token; a file opened for reading; a stream; any other value
// in a channel over a copy of it.
CTransfer* AcquireTransfer(const TValue* data);

// A stream whose bytes the channel writes (request 5 of the flavour) on a producer thread of
// its own when the reader wants them; the pipe holds a reference on the channel. An exception
// of the producer ends the data.
TStream* CreatePipe(CTransfer* channel, uint32_t type);
