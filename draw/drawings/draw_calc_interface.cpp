/*
 * Answers formula name lookups for a drawing by passing them to the calculation interface of the
 * drawing's small text. Both lookups first fetch that interface and the small text together, and
 * give null when there is none.
 */
#include "draw/drawings/draw_calc_interface.h"

#include "draw/drawings/draw_contents.h"
#include "word/small_text.h"

TClass CCalcDrawingInterface::sClass(kCCalcDrawingInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                     &CCalcDrawingInterface::RegisterClass);

CCalcDrawingInterface::CCalcDrawingInterface(CDrawContents* drawing)
    : CCalcInterface(drawing, drawing) {}

CCalcDrawingInterface::~CCalcDrawingInterface() = default;

CDrawContents* CCalcDrawingInterface::Drawing() const {
    return dynamic_cast<CDrawContents*>(Component());
}

CCalcInterface* CCalcDrawingInterface::SmallTextInterface(CObject** smallText) const {
    CDrawContents* drawing = Drawing();
    CSmallText* text = drawing ? drawing->GetSmallText(false) : nullptr;
    if (smallText) *smallText = text;
    return text ? CCalculator::CalcInterface(text) : nullptr;
}

TReferenceDesc* CCalcDrawingInterface::AnalyzeText(TStream* text, const TAddress* receiver,
                                                   uint16_t flags, uint16_t refFlags,
                                                   int32_t* errorPosition, CObject** object) {
    CObject* smallText = nullptr;
    CCalcInterface* calc = SmallTextInterface(&smallText);
    if (!calc) return nullptr;
    // The inner call gets a local pointer, so what it writes there stays here; the caller's object
    // changes only once a descriptor has come back.
    CObject* named = smallText;
    TReferenceDesc* d = calc->AnalyzeText(text, receiver, flags, refFlags, errorPosition, &named);
    if (d && object) *object = smallText;
    return d;
}

CCalcInterface* CCalcDrawingInterface::ResolveNameForInterface(CStr* name, CObject** object) {
    if (!name) return nullptr;
    CObject* smallText = nullptr;
    CCalcInterface* calc = SmallTextInterface(&smallText);
    if (!calc) return nullptr;
    // A caller's object that is null stays null on the way into the inner call; one that is set is
    // swapped for the small text first.
    if (object && *object) *object = smallText;
    return calc->ResolveNameForInterface(name, object);
}
