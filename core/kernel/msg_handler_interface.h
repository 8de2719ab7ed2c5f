// IVLMsgHandler: message handling for an object that is not itself a CObject (a member of an
// interface family that takes commands on behalf of its owner).
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class TMessage;

// Answers 0x8003B028 when it did not take the message; a query (bit 0x8 of the tag) is answered
// 0 when the command is enabled.
class IVLMsgHandler : public IVLUnknown {
public:
    virtual int32_t HandleMessage(uint32_t messageTag, TMessage* message) = 0;

protected:
    ~IVLMsgHandler() = default;
};

// {DEE4F5BC-DFA7-11D8-847B-000393B08A22}
inline constexpr TGUID IID_IVLMsgHandler = {
    0xDEE4F5BC, 0xDFA7, 0x11D8, {0x84, 0x7B, 0x00, 0x03, 0x93, 0xB0, 0x8A, 0x22}};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLMsgHandler>) {
    return IID_IVLMsgHandler;
}
