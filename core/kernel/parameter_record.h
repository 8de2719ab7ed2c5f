// The description of one parameter of a constructor or message handler, and how its argument
// is drawn from a message.
#pragma once

#include <cstdint>

class TMessage;
class TRecord;
class TValue;

constexpr uint16_t kParamOptional = 0x02;
// The parameter type that hands the handler the message element's TValue itself.
constexpr uint32_t kElementItself = 0x10;
constexpr uint32_t kParamSender = 0x3B027;   // stands for the message's sender
constexpr uint32_t kParamReceiver = 0x3B037; // stands for its receiver
constexpr uint32_t kParamMessage = 0x3B047;  // stands for the message itself
// Handlers take at most this many arguments (the message and ten parameters, as the longest
// messages of a sheet have); constructors at most eight.
constexpr int kMaxCallArguments = 12;

struct TParameterRecord {
    uint32_t paramTag; // element key looked up in the message
    uint32_t typeId;   // wanted type with its indirection level
    uint16_t paramFlags;
    int16_t size;
    int32_t defaultValue; // passed when an optional element is missing
};

static_assert(sizeof(TParameterRecord) == 16, "parameter records keep their stored width");

// The erased pointer of a registered constructor (message handlers keep their own types: see
// THandlerCall).
using TGenericFunction = void (*)();

// Draws the arguments of one call from an extra record (searched first) and a message's
// parameters. Elements handed out whole are released when the drawer goes.
class TArgumentDrawer {
public:
    TArgumentDrawer(TMessage* message, TRecord* extra) : message(message), extra(extra) {}
    ~TArgumentDrawer();
    TArgumentDrawer(const TArgumentDrawer&) = delete;
    TArgumentDrawer& operator=(const TArgumentDrawer&) = delete;

    // 0, or 0x8003B028 when a required element is missing, or 0x8003B048 when the element
    // cannot be given in the wanted form. A failed conversion throws.
    int32_t Draw(const TParameterRecord& param, uintptr_t* argument);

private:
    TMessage* message;
    TRecord* extra;
    int32_t messagePosition = 0;
    int32_t extraPosition = 0;
    TValue* handedOut[kMaxCallArguments] = {};
    int handedOutCount = 0;
};
