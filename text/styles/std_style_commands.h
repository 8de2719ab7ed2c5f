// CInhStdStylesCmd chooses among settings of a group of style bits (the kinds of underline,
// for one): the bits inherited from the base style, or switched on, off or inverted, or one of
// the choices of its list.
//
// The command that switches one standard style bit (bold, italic, underline, ...) of the current
// target: a text selection or a style, whatever answers the style-bits property. Its check mark
// is neither on nor off for a selection whose characters differ.
#pragma once

#include "components/commands/bool_prop_command.h"
#include "components/commands/enum_prop_command.h"

#include <cstdint>

// The words a read of the style bits gives (a plain word, an on/off pair or a style's extended
// form): the bits on and the bits off. A selection over characters that differ has a bit in
// both; the extended form of a style adds what it takes from its base. False for any other
// value.
bool OnOffWords(const TValue& read, uint32_t* on, uint32_t* off);
// The bits on in every character that a read of the style bits covers.
uint32_t StyleBitsOnThroughout(const TValue& read);

constexpr uint32_t kCStdCharStylesCmdClassTag = 0x1476142;
// Construction parameter: the toggled bit's number.
constexpr uint32_t kParamStyleBitNumber = 0x147601A;
// The bit number that stands for plain (no style bit at all).
constexpr int16_t kStyleBitNumberPlain = 31;
// Perform in the undo mode: the state is sent as it stands, without setting up or toggling.
constexpr uint16_t kPerformUndoMode = 0x8000;

class CStdCharStylesCmd : public CBoolPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStdCharStylesCmd(int16_t resourceNumber, CObject* target, uint32_t partCode,
                      ICommandScript* script, int16_t bitNumber, uint16_t commandFlags);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    int16_t BitNumber() const { return bitNumber; }
    bool IsPlain() const { return bitNumber == kStyleBitNumberPlain; }
    uint32_t Bit() const { return 1u << (bitNumber & 31); }

protected:
    uint8_t StateOfRead(const TValue& read, int32_t result, bool enabled) override;
    // Sends the on/off pair of the state: on puts the bit in the on word, off in the off word.
    void SendState(CObject* to, bool modalAllowed) override;

private:
    int16_t bitNumber = 0;
};

constexpr uint32_t kCInhStdStylesCmdClassTag = 0x1499842;
// Construction parameter: the mask of the bits the command governs.
constexpr uint32_t kParamStyleBitsMask = 0x147882A;
// The items of a command without a choice list: inherit, (a separator), on, off, inverted.
constexpr int16_t kInhItemInherit = 1;
constexpr int16_t kInhItemOn = 3;
constexpr int16_t kInhItemOff = 4;
constexpr int16_t kInhItemInverted = 5;

class CInhStdStylesCmd : public CEnumPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The choices come from the list resource (null: the fixed items); `title` heads the list.
    CInhStdStylesCmd(CObject* target, ICommandScript* script, const TResSpec* items, uint32_t mask,
                     const CStr* title, uint16_t commandFlags);

    bool Setup(CObject* context, uint16_t flags) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    uint32_t Mask() const { return mask; }
    // The 24-byte extended value an item sends; false for an item that sends none.
    bool ItemValue(int16_t item, TValue* out);

private:
    uint32_t mask = 0;
};
