// CCalcDrawingInterface: a drawing's part in calculation. The names a drawing offers to formulas
// are the names of its small text (the texts of its text objects); the interface reads them
// through the small text's own interface and hands the small text out as the object that a
// reference designates, so that the reference lives there.
#pragma once

#include "calc/calculator/calc_interface.h"
#include "core/kernel/identifier.h"

class CDrawContents;

constexpr uint32_t kCCalcDrawingInterfaceClassTag = ClassId(0x2A12); // 0x1509042

class CCalcDrawingInterface final : public CCalcInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCalcDrawingInterface(CDrawContents* drawing);
    ~CCalcDrawingInterface() override;

    // A name of the small text at the stream's position, read by the small text's interface:
    // its descriptor, with *object set to the small text. Null (and *object as it was) for a
    // drawing without small text or a name the small text does not know.
    TReferenceDesc* AnalyzeText(TStream* text, const TAddress* receiver, uint16_t flags,
                                uint16_t refFlags, int32_t* errorPosition,
                                CObject** object) override;
    // The small text's interface resolves a name: *object (when set) becomes the small text.
    // Null without a name or without small text.
    CCalcInterface* ResolveNameForInterface(CStr* name, CObject** object) override;

private:
    CDrawContents* Drawing() const;
    // The small text (when the drawing has one) and its interface; null for none.
    CCalcInterface* SmallTextInterface(CObject** smallText) const;
};
