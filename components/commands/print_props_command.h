// CPrintPropsCommand: the command behind the controls that edit the halftone screen of printed
// pages (the screen's kind, angle and frequency) and the pair of tone limits. It reads the
// target's values when it is set up, or, where the target takes its values over from another
// object, shows that object's; the controls read and change the values as the command's
// properties, and performing the command sends the changed ones, each once, to the target.
#pragma once

#include "components/commands/prop_command.h"

#include <cstdint>

constexpr uint32_t kCPrintPropsCommandClassTag = 0x14B0042;

// The print properties of pages, and whether a target takes them over from another object.
constexpr uint32_t kPropPrintTakeOver = 0x145491A;
constexpr uint32_t kPropPrintScreenKind = 0x170C96A;
constexpr uint32_t kPropPrintScreenAngle = 0x170CA9A;
constexpr uint32_t kPropPrintScreenFrequency = 0x170CA8A;
constexpr uint32_t kPropPrintLowerLimit = 0x170CAAA;
constexpr uint32_t kPropPrintUpperLimit = 0x170CABA;
// Their value types: the kind a four-character code, the angle a fraction of a turn, the
// frequency 16.16 fixed, the limits measured fixed.
constexpr uint32_t kTypePrintAngle = 0x1495800;
constexpr uint32_t kTypePrintLimit = 0xB6000;
// The screen kind that keeps the printer's own screen (no angle, no frequency).
constexpr uint32_t kPrintScreenPrinters = 0x43507373; // 'CPss'
// The upper limit's greatest value, 1.0.
constexpr int32_t kPrintLimitOne = 0x10000;
// The perform code of the dialog's OK.
constexpr uint16_t kPerformPrintProps = 0x8000;

class CPrintPropsCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The values of one object.
    struct TSettings {
        uint32_t kind = kPrintScreenPrinters;
        int32_t angle = 0x2000;
        int32_t frequency = 0x190000;
        int32_t lower = 0;
        int32_t upper = kPrintLimitOne;
        bool hasScreen = false;
        bool hasLimits = false;
    };

    CPrintPropsCommand(CObject* owner, uint32_t identifier, ICommandScript* script,
                       uint16_t commandFlags);

    bool Setup(CObject* context, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // With the perform code 0x8000 the changed values go to the target; other codes do nothing.
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    // The values shown: the target's own, or those taken over.
    const TSettings& Shown() const { return *inUse; }
    bool TakeOver() const { return takeOver; }
    bool OffersTakeOver() const { return offersTakeOver; }
    uint16_t ChangeFlags() const { return changes; }

    // Reads the values an object answers into a record.
    static void ReadSettings(CObject* from, TSettings* into);

private:
    void EnsureSetUp();
    int32_t Change(uint16_t flag);
    bool ScreenApplies() const { return inUse->hasScreen && inUse->kind != kPrintScreenPrinters; }
    void Send(uint16_t flag, uint32_t tag, const TValue& value);

    TSettings own;
    TSettings takenOver;
    const TSettings* inUse = &own;
    bool takeOver = false;
    bool offersTakeOver = false;
    bool loaded = false;
    uint16_t changes = 0;
};
