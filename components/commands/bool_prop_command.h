// On/off property commands: a menu item with a check mark, a check box or a toggle button for a
// boolean property, with a three-way state (off, on, mixed); and the same on/off logic applied
// to every entry of a list whose entries are tokens of objects.
#pragma once

#include "components/commands/prop_command.h"

#include <cstdint>

constexpr uint32_t kCBoolPropCommandClassTag = ClassId(0x11D);     // 0x8E842
constexpr uint32_t kCListBoolPropCommandClassTag = ClassId(0x46B); // 0x235842

// Command flags: the property's boolean is the opposite of the on state.
constexpr uint16_t kBoolCmdInverted = 0x0080;

// States of an on/off command.
constexpr uint8_t kBoolOff = 0;
constexpr uint8_t kBoolOn = 1;
constexpr uint8_t kBoolMixed = 2;
constexpr uint8_t kBoolUnknown = 255;

class CBoolPropCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CBoolPropCommand(int16_t resourceNumber, CObject* target, uint32_t partCode,
                     ICommandScript* script, uint32_t propertyTag, const CStr* baseName,
                     const CStr* onName, const CStr* mixedName, uint16_t commandFlags);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // On/off commands are not cloned.
    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t RegisterUI(int operation, CObject* element, CObject* other, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    // Toggles (or takes the performed value); never lets an error through.
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    // The new state for the value (none: a toggle); whether the state changed.
    bool PerformHelper(CObject* performer, const TValue* value, int16_t index, uint16_t flags);

    uint8_t State() const { return state; }

protected:
    // The state a read of the target stands for (`read` empty when the target gave nothing;
    // `result` is GetValue's answer, `enabled` whether the target answered).
    virtual uint8_t StateOfRead(const TValue& read, int32_t result, bool enabled);
    // Sends the state to the target: a boolean, nothing when mixed.
    virtual void SendState(CObject* to, bool modalAllowed);

private:
    bool Inverted() const { return (commandFlags & kBoolCmdInverted) != 0; }
    // The name for a state (null when the command has none of its own).
    const CStr* NameFor(uint8_t described) const;
    void StorePreference();

    CStr baseName;
    CStr onName;
    CStr mixedName;
    bool hasBaseName = false;
    bool hasOnName = false;
    bool hasMixedName = false;
    uint8_t state = kBoolUnknown;
};

class CListBoolPropCommand : public CCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CListBoolPropCommand(CObject* target, uint32_t partCode, CObject* listTarget,
                         uint32_t listProperty, const TResSpec* listResource,
                         ICommandScript* script, uint32_t propertyTag, uint16_t commandFlags);

    CObject* Clone(TClonePB* pb) override;
    bool Setup(CObject* context, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    // Toggles the property on the object of the entry `item`.
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    uint32_t PropertyTag() const { return propertyTag; }

private:
    // The on/off state of the property on the object of a token.
    uint8_t StateOf(const TValue& token) const;

    uint32_t propertyTag = 0;
    uint32_t partCode = 0;
};
