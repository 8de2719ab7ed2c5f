// TTarget and TMsgTarget: what a command, panel or control acts on. A target is an object,
// optionally narrowed by a token (a part of the object) and by a 32-bit target tag; it answers
// property reads and writes on the command's behalf and builds and delivers the property
// change (SendValue). TMsgTarget adds a receiver that wraps a message template, so that a panel
// can read and write the values of a message before it is sent.
#pragma once

#include <cstdint>

class CObject;
class TToken;
class TValue;

// The target tag as a part code travels in values of this type.
constexpr uint32_t kTypePartCode = 0x77800;
// Where a property change goes: its message and elements.
constexpr uint32_t kMsgPropSetData = 0x7D014;
constexpr uint32_t kElemPropTarget = 0x3B017;
constexpr uint32_t kElemPropValue = 0x7D017;
// An object's own token.
constexpr uint32_t kPropObjectToken = 0x9103A;
// Status of a write that finds no usable target.
constexpr int32_t kStatusNoTargetToSet = static_cast<int32_t>(0x8003B018);

class TTarget {
public:
    TTarget() = default;
    TTarget(const TTarget& other);
    TTarget& operator=(const TTarget& other);
    ~TTarget() { Dispose(); }

    // Takes the references for an object and token stored into the record without them: the
    // object is referenced, the token too or, without one, read from the object's own token
    // property (a refusal leaves it empty; another failure throws).
    void Setup();
    // Releases and clears token and object.
    void Dispose();

    // Property access routed through the token (when it holds a value), else the object; with
    // neither: 0x8003C038 (read), 0x8003B018 (write).
    int32_t GetProperty(uint32_t tag, TValue* out) const;
    int32_t SetProperty(uint32_t tag, const TValue* value) const;

    // The target as one token into `out` (the target tag as its part code); null when the
    // target gives none.
    TToken* GetTarget(TToken* out) const;
    // The value, converted to an object reference, becomes the target object.
    void SetTarget(const TValue* value);

    // Builds the property change for `propertyTag` (SetData with the target's property token
    // and the value, copied or by reference, plus `extraCount` further elements given as
    // key, encoding, arguments) and dispatches it now or posts it to the application's message
    // dispatcher. Nothing is sent when the target gives no token.
    void SendValue(uint32_t propertyTag, const TValue* value, bool copyValue, bool sendNow,
                   CObject* sender, uint16_t postFlags, int extraCount = 0, ...) const;

    bool operator==(const TTarget& other) const;

    CObject* object = nullptr; // counted
    TToken* token = nullptr;   // counted
    uint32_t targetTag = 0;

private:
    // The token of the target (the tag as its part code) into `out`; false when there is none.
    bool MakeToken(TToken* out) const;
};

// A token "holds a value" when it names something; an empty token is no target.
bool TokenHoldsValue(const TToken* token);

// The write routing of TTarget::SetProperty over loose parts.
int32_t SetTargetProperty(CObject* object, const TToken* token, uint32_t targetTag,
                          uint32_t propertyTag, const TValue* value);

class TMsgTarget {
public:
    TMsgTarget() = default;
    TMsgTarget(const TMsgTarget& other);
    TMsgTarget& operator=(const TMsgTarget& other);
    ~TMsgTarget() { Dispose(); }

    void Dispose();
    // Finds the token (TTarget::Setup); with a message tag, also makes the receiver that
    // wraps a template of that message (or adopts the target when it is an empty record
    // wrapper). A message tag of 0 makes no receiver.
    void Setup(uint32_t messageTag, const CObject* owner);
    void SetTarget(const TValue* value) { target.SetTarget(value); }
    int32_t GetProperty(uint32_t tag, TValue* out) const;
    int32_t SetProperty(uint32_t tag, const TValue* value) const;
    bool operator==(const TMsgTarget& other) const;

    TTarget target;
    CObject* receiver = nullptr; // counted
};
