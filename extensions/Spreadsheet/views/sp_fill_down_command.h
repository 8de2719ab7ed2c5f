// CSpFillDownCommand: the fill-series command of a sheet selection. Its dialog reads and sets
// the fill's direction, kind, step, limit, date unit and whether formats are filled too; the
// command keeps the source line of each possible direction and a preview of the values the
// fill would give, and performing it posts the fill message to the selection.
#pragma once

#include "components/commands/prop_command.h"
#include "core/kernel/value.h"

#include <cstdint>

class CSpSelection;

constexpr uint32_t kCSpFillDownCommandClassTag = 0x01680842;

// The command's properties.
constexpr uint32_t kPropSpFillKinds = 0x016451BA;     // the value kinds of the source
constexpr uint32_t kPropSpFillDirection = 0x01645237; // also the preferences entry
constexpr uint32_t kPropSpFillKind = 0x01645247;
constexpr uint32_t kPropSpFillStep = 0x01645257; // also the preferences entry
constexpr uint32_t kPropSpFillLimit = 0x01645267;
constexpr uint32_t kPropSpFillUnit = 0x01645277;
constexpr uint32_t kPropSpFillContents = 0x01645287;
constexpr uint32_t kPropSpFillAttributes = 0x01645297;
constexpr uint32_t kPropSpFillPreview = 0x0168081A;
constexpr uint32_t kPropSpFillReciprocal = 0x0168082A;
constexpr uint32_t kPropSpFillHorizontal = 0x0168083A;
constexpr uint32_t kPropSpFillVertical = 0x0168084A;
// The fill message the command posts.
constexpr uint32_t kMsgSpFillSeries = 0x016450E4;
// The most values of the preview, and the source cells read forward and backward.
constexpr int16_t kSpFillPreviewMost = 100;
constexpr int16_t kSpFillSourceMost = 50;
constexpr int16_t kSpFillSourceMostBackward = 51;

class CSpFillDownCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A command of `target` (a sheet selection, or an actor whose chain leads to one).
    explicit CSpFillDownCommand(CObject* target = nullptr, uint16_t commandFlags = 0);

    // The sheet selection the command fills, or null.
    CSpSelection* SpSelection() const;
    using CPropCommand::Setup;
    // Reads the selection's source lines and the preferences, the first time only.
    void Setup();
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Builds the preview again from the current settings.
    void ChangeList();
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    uint32_t Direction() const { return direction; }
    const TValue& Preview() const { return preview; }
    // The source line read for a direction ("left", "top ", "rigt", "bott").
    const TValue* Source(uint32_t direction) const;

private:
    int DirectionIndex() const;
    bool Backward() const;
    bool Vertical() const;
    // The value kind code of the source cell nearest to the targets of the direction.
    uint32_t SourceKind(int index) const;

    uint16_t fillFlags = 0;
    uint32_t direction = 0;
    uint32_t kind;
    uint32_t unit;
    TValue step;
    TValue limit;
    TValue preview;
    int16_t columns = 0;
    int16_t rows = 0;
    // Per direction, in the order "left", "top ", "rigt", "bott": the source values and the
    // value kinds of the cell nearest to the targets.
    TValue sources[4];
    TValue kinds[4];
};
