// Transfer channels over a value, a stream or a set of stored items: the clipboard, drag and
// drop, paste and the converters read data through them without knowing where it comes from.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CStr;
class TStream;

constexpr uint32_t kCValueTransferClassTag = 0xA0042;
constexpr uint32_t kCStreamTransferClassTag = 0xA5042;
constexpr uint32_t kCBufferTransferClassTag = 0xBF042;

// Property of a channel: the type ids of its value, as tags. Its title is its name
// (kPropElementName).
constexpr uint32_t kPropValueTypes = 0x7D0FA;

// Ops 4 (a stream) and 5 (written into a stream) answered from ops 2 (the size) and 3 (the
// bytes) of the channel, through a new memory item; other ops are not offered.
int32_t RequestThroughItem(CTransfer* channel, TXferRequest* request);

// Walks the wanted flavours: the first one served (`serves` answers the flavour or 0) is
// answered; with the collect option every served one is collected with its place in the list,
// and all served sets kMatchAll.
uint32_t MatchWantedTypes(const TValueList& wanted, TXferMatchTypeOptions* options,
                          const std::function<uint32_t(uint32_t)>& serves);

class CValueTransfer : public CTransfer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Copies the value, or takes its content (leaving it empty).
    CValueTransfer(const CObject* owner, TValue* value, bool copy);
    ~CValueTransfer() override;

    // The value in the type (0, its type or its kind: the value itself); the last conversion
    // is kept until the next one or until it is handed out. Null when no conversion exists.
    TValue* ConvertTo(uint32_t type);
    int32_t Request(TXferRequest* request) override;
    uint32_t MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    const TValue& Value() const { return value; }

private:
    TValue value;
    TValue* lastConversion = nullptr;
};

class CStreamTransfer : public CTransfer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds a reference to the stream.
    CStreamTransfer(const CObject* owner, TStream* stream);
    ~CStreamTransfer() override;

    int32_t Request(TXferRequest* request) override;
    uint32_t MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) override;

private:
    bool Serves(uint32_t type) const;
    TStream* stream;
};

class CBufferTransfer : public CTransfer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CBufferTransfer(const CObject* owner);
    ~CBufferTransfer() override;

    // Keeps the item as the data of the flavour (the first one added is the default).
    void AddType(uint32_t type, const RItem* item);
    // Holds a reference to the title; the old one is released.
    void SetTitle(CStr* title);
    int32_t Request(TXferRequest* request) override;
    uint32_t MatchType(const TValueList& wanted, TXferMatchTypeOptions* options) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    bool HasItem(uint32_t type) const;

private:
    std::vector<std::pair<uint32_t, RItem>> items;
    CStr* title = nullptr;
};
