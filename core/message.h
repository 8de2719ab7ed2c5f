// TMessage: a record that carries a message tag, its sender and receiver, and parameters
// keyed by element tags. Its flag word says whether an unhandled message may pass on to the
// next handler (0x4000) and whether the caller's observer is told again after dispatch (0x2000).
#pragma once

#include "core/value.h"

constexpr uint32_t kTypeMessage = 0x0003B040;
constexpr uint16_t kMsgFlagPassOn = 0x4000;
constexpr uint16_t kMsgFlagObserveAfter = 0x2000;
constexpr uint32_t kMsgQueryBit = 0x8;

class TMessage : public TValue {
public:
    TMessage(uint32_t tag, CObject* sender, uint16_t flags = 0);
    TMessage(const TMessage& other) = default;

    uint32_t Tag() const { return tag; }
    bool IsQuery() const { return (tag & kMsgQueryBit) != 0; }
    CObject* Sender() const { return sender; }
    CObject* Receiver() const { return receiver; }
    void SetSender(CObject* s) { sender = s; }
    void SetReceiver(CObject* r) { receiver = r; }
    uint16_t MsgFlags() const { return flags & 0xFF00; }
    void SetMsgFlags(uint16_t set) { flags |= static_cast<uint16_t>(set & 0xFF00); }
    void ClearMsgFlags(uint16_t clear) { flags &= static_cast<uint16_t>(~(clear & 0xFF00)); }

    void AddParameter(uint32_t key, const TValue& value);
    const TValue* Parameter(uint32_t key) const { return FindElement(key); }

private:
    uint32_t tag;
    CObject* sender;
    CObject* receiver = nullptr;
};
