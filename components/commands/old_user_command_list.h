// COldUserCommandList: the dictionary under which older documents stored their lists of user
// commands. It is only read: a document that holds one still opens.
#pragma once

#include "core/dictionaries/dictionary.h"

#include <cstdint>

constexpr uint32_t kCOldUserCommandListClassTag = 0x8F042;
// The list flag an old user command list made anew carries.
constexpr uint16_t kOldUserCommandListFlag = 0x80;

class COldUserCommandList : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit COldUserCommandList(const CObject* owner);
    COldUserCommandList(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}
};
