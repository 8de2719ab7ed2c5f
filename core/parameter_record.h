// The description of one parameter of a constructor or message handler, and how its argument
// is drawn from a message.
#pragma once

#include <cstdint>
#include <vector>

class TMessage;
class TValue;

constexpr uint16_t kParamOptional = 0x02;
constexpr uint32_t kParamSender = 0x3B027;   // stands for the message's sender
constexpr uint32_t kParamReceiver = 0x3B037; // stands for its receiver

struct TParameterRecord {
    uint32_t paramTag; // element key looked up in the message
    uint32_t typeId;   // wanted type with its indirection level
    uint16_t paramFlags;
    int16_t size;
    int32_t defaultValue; // passed when an optional element is missing
};

static_assert(sizeof(TParameterRecord) == 16, "parameter records keep their stored width");

using TGenericFunction = void (*)();

// Draws the argument for `param` from `extra` (searched first) or the message's parameters.
// Answers 0, or 0x8003B028 when a required element is missing, or 0x8003B048 when the element
// cannot be given in the wanted form.
int32_t DrawArgument(const TParameterRecord& param, const TMessage* message, const TValue* extra,
                     uintptr_t* argument);

// Calls `fn` with `count` pointer-wide arguments; answers its pointer-wide result.
uintptr_t CallWithArguments(TGenericFunction fn, const std::vector<uintptr_t>& arguments);
