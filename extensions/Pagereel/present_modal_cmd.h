// CPresentModalCmd: the command the slide-show settings dialog is bound to. It loads a
// document's settings (scaling, placement, the time a page stays) when it is set up, lets the
// dialog's controls read and change them as its properties, remembers which changed and writes
// only those back when it is performed, keeping the whole-second and the fractional page time
// consistent.
#pragma once

#include "components/commands/prop_command.h"

#include <cstdint>

class CMivoDocument;
class TMessage;

namespace Pagereel {

// Properties of the command besides the settings themselves.
constexpr uint32_t kPropUserScaleX = 0x1E1484A;
constexpr uint32_t kPropUserScaleY = 0x1E1485A;
constexpr uint32_t kPropUserOffsetX = 0x1E1488A;
constexpr uint32_t kPropUserOffsetY = 0x1E1489A;
constexpr uint32_t kPropAutoAdvance = 0x1E1781A;
// Change flags.
constexpr uint16_t kChangedScale = 0x02;
constexpr uint16_t kChangedOffset = 0x04;
constexpr uint16_t kChangedScaleMode = 0x08;
constexpr uint16_t kChangedPositionMode = 0x10;
constexpr uint16_t kAutoAdvance = 0x20;
constexpr uint16_t kChangedPageTime = 0x40;
// The perform code of the dialog's OK.
constexpr uint16_t kPerformSettings = 0x8000;

class CPresentModalCmd final : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The command of the settings of `target` (a document), under the tag, with the 16-bit
    // value of the dialog's resource.
    CPresentModalCmd(CObject* target, uint32_t tag, int16_t resource);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t Perform(CObject* context, const TValue* value, int16_t index, uint16_t flags) override;

    // Reads the settings of the target anew.
    void Reload();
    uint16_t ChangeFlags() const { return changes; }
    double PageTime() const { return pageTime; }
    // The values as the command holds them, whatever the modes (the dialog shows them all).
    uint32_t ScaleMode() const { return scaleMode; }
    uint32_t PositionMode() const { return positionMode; }
    int32_t UserScale(int axis) const { return userScale[axis ? 1 : 0]; }
    int32_t UserOffset(int axis) const { return userOffset[axis ? 1 : 0]; }
    bool AutoAdvance() const { return (changes & kAutoAdvance) != 0; }

private:
    CObject* TargetObject() const;
    int32_t Change(uint16_t flag, bool changed);
    // Automatic advance was switched on: the page-time field of the window of the first
    // observing view takes the focus.
    void FocusPageTimeField();

    int32_t userScale[2] = {0x10000, 0x10000};
    int32_t userOffset[2] = {0, 0};
    uint32_t scaleMode;
    uint32_t positionMode;
    double pageTime = 0;
    uint16_t changes = 0;
};

// Posts a message to an object through the application's dispatcher; the tests put their own
// poster in its place. Answers the previous poster.
using TObjectPoster = void (*)(TMessage* message, CObject* receiver, uint16_t flags);
TObjectPoster SetObjectPoster(TObjectPoster poster);

} // namespace Pagereel
