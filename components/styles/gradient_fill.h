// The gradient fill: the fill colour blends into an end colour, linearly along an angle or
// radially around a centre. A plain fill becomes one when it is given a gradient kind, and
// turns back into its parent's kind with the kind 'None'.
#pragma once

#include "components/styles/draw_styles.h"

// The gradient's kind, angle (a binary angle: 0x10000 a full turn) and centre (x then y as
// 16.16 fractions of the shape), with the inherit flag the three share.
constexpr uint32_t kGradientPropKind = 0x148981A;
constexpr uint32_t kGradientPropAngle = 0x148985A;
constexpr uint32_t kGradientPropCentre = 0x148983A;
constexpr uint32_t kGradientPropCentreX = 0x148984A;
constexpr uint32_t kGradientPropCentreY = 0x148986A;
constexpr uint32_t kGradientPropInherit = 0x148982A;
constexpr uint32_t kCodeGradientLinear = 0x47724E6F; // 'GrNo'
constexpr uint32_t kCodeGradientRadial = 0x47725261; // 'GrRa'
constexpr int8_t kGradientLinear = 0;
constexpr int8_t kGradientRadial = 1;
constexpr int8_t kGradientNone = -1;
constexpr uint32_t kTypeGradientAngle = 0x1495800;
constexpr uint32_t kTypePointValue = 0x74040;
constexpr Fixed kGradientTurn = 0x10000;

class CGradientFill : public CFillStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CGradientFill(const CObject* owner) : CFillStyle(owner) {}

    // The properties of the gradient fill's class and every fill property.
    static bool IsGradientProp(uint32_t tag);

    void Validate(uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override { return IsGradientProp(tag); }
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    uint16_t Compare(const CStyle* other, int mode, uint16_t flags) const override;
    uint32_t Simplify(uint16_t flags) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus,
              const TDrawStyleModification* modification) override;
    bool GetInk(RInk* out) override;
    bool GetStyle(RStyle* style) override;
    bool HasSecondColor() const override { return true; }
    const TSecondColor* SecondColor(bool* colourShown) override;

    // The kind (kGradientLinear, kGradientRadial, kGradientNone), angle and centre in effect.
    int8_t GradientKind();
    Fixed Angle();
    void Centre(Fixed* x, Fixed* y);
    const TSecondColor& End();

protected:
    void UpdateInk() override;
    void UpdateEndInk();

private:
    int32_t SetGeometryProp(uint32_t tag, const TValue* value, CStyle* parent,
                            Sorvex::ITaggedAccess* data, uint16_t flags);
    // Fills the shape with the blend of the two inks on the focus, clipped to the shape.
    void DrawGradient(RShape& shape, IFocus* focus, RInk start, RInk finish, int16_t clipMode);

    TSecondColor end;
    int8_t kind = kGradientLinear;
    Fixed angle = 0;
    Fixed centre[2] = {0x8000, 0x8000};
    bool groupWriting = false;
    bool endFound = false; // the parent or the entry gives the end colour
};
