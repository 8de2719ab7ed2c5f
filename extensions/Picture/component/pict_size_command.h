// CScreeningPropsCommand: the command behind a picture's size fields. It reads from its target
// (a picture, or a picture's selection) the width and height the picture has in its container,
// whether it keeps its proportions, and its natural size; the fields edit these values (a width
// typed as a length or as a scale of the natural width, kept proportions carrying each change to
// the other side) and performing the command sends what changed back to the target.
#pragma once

#include "components/commands/prop_command.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/component/pict_geometry.h"

#include <cstdint>

constexpr uint32_t kCScreeningPropsCommandClassTag = 0x01723042;

// The properties the command edits, in the order they are read and sent.
constexpr uint32_t kPictSizePropKeep = 0x0170C95A;
constexpr uint32_t kPictSizePropWidth = 0x0007D1EA;
constexpr uint32_t kPictSizePropHeight = 0x0007D1FA;
// The scales of the natural size, and the target's natural size and container extent.
constexpr uint32_t kPictSizePropHScale = 0x0007D20A;
constexpr uint32_t kPictSizePropVScale = 0x0007D21A;
constexpr uint32_t kPictSizePropNaturalWidth = 0x0007D23A;
constexpr uint32_t kPictSizePropNaturalHeight = 0x0007D24A;
constexpr uint32_t kPictSizePropExtentWidth = 0x0170CBDA;
constexpr uint32_t kPictSizePropExtentHeight = 0x0170CBEA;
// Value types of lengths and scales.
constexpr uint32_t kTypePictHLength = 0x01493800;
constexpr uint32_t kTypePictVLength = 0x01494000;
// The perform code that sends the edited values.
constexpr int16_t kPictSizePerformSend = int16_t(0x8000);

class CScreeningPropsCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CScreeningPropsCommand(CObject* target, ICommandScript* script, uint32_t propertyTag,
                           uint16_t commandFlags);

    // Reads the natural size and the three values from the target.
    bool Setup(CObject* context, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Edits a value (width, height, a scale, kept proportions); 0x3C028 when it changed, 0
    // unchanged; a refused value is thrown (0x8003B018 for a size or scale of 0 or less).
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // With the perform code kPictSizePerformSend: sends every value that differs from the one
    // last sent (a width or height entered as a scale goes as that scale).
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    bool Valid() const { return valid; }
    bool HasNaturalSize() const { return hasNatural; }
    Fixed Width() const { return current[1]; }
    Fixed Height() const { return current[2]; }
    bool KeepsProportions() const { return current[0] != 0; }
    bool WidthAsScale() const { return widthAsScale; }
    bool HeightAsScale() const { return heightAsScale; }

private:
    // The edits of each property; the answer as SetProperty's before the change is announced.
    int32_t SetSide(int side, Fixed value);
    int32_t SetScale(int side, Fixed scale);
    int32_t SetKeep(bool keep);
    Fixed Natural(int side) const { return side == 1 ? naturalWidth : naturalHeight; }

    Fixed naturalWidth = 0;
    Fixed naturalHeight = 0;
    // Keep proportions (0 or 1), width, height: as last read or sent, and as edited.
    int32_t sent[3] = {};
    int32_t current[3] = {};
    bool valid = true;
    bool hasNatural = false;
    bool widthAsScale = false;
    bool heightAsScale = false;
    int leadSide = 1; // the side last typed (1 width, 2 height)
};
