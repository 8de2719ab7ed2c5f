// CReferenceSel: the abstract component selection of reference picking. A concrete kind
// answers what a picked reference does (PickedReference); mouse downs and key commands are not
// handled and the hilite draws nothing until a kind says otherwise.
#pragma once

#include "components/kernel/mivo_sel.h"
#include "core/kernel/identifier.h"

#include <cstdint>

class IFocus;
struct TChar;
struct TPoint;

constexpr uint32_t kCReferenceSelClassTag = ClassId(10496); // 0x1480042

class CReferenceSel : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CReferenceSel(const CObject* owner, CContextTarget* target, CMivoComponent* component,
                  int16_t kind, CView* view);
    CReferenceSel(const RItem& item, TClassInstanceSize size);

    // What a concrete reference selection does with the reference it picked.
    virtual void PickedReference() = 0;
    // A mouse down in a view: 0, not handled.
    virtual int32_t HandleMouseDown(CView* view, uint8_t clicks, const TPoint& where, uint32_t when,
                                    uint8_t modifiers, int32_t kind);
    // A key command: false, not handled.
    virtual bool KeyCommand(TChar key, uint8_t modifiers);
    // Draws the selection's hilite between two views: nothing here.
    virtual void UpdateHilite(IFocus* focus, CView* from, CView* to);

    uint32_t ReferenceWord() const { return referenceWord; }
    void SetReferenceWord(uint32_t word) { referenceWord = word; }

private:
    uint32_t referenceWord = 0;
};
