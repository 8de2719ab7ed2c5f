// CGSelObject: the base of every selectable chart object (series, axes, the chart type, the
// title and legend helpers). It holds the owning contents as its next handler and the object
// flags (hidden, removed), hands property changes to the contents, resolves the elements a
// token names and answers which part codes are selected as pieces.
//
// TGSel: the 12-byte part code a token carries beside a chart object: part tag, element tag,
// index and sub-index.
#pragma once

#include "runtime/application/actors/actor.h"

#include <cstdint>

class CGContainer;
class CGContents;
class CGFocus;
class CGSelection;
class CMivoDocument;
struct TClonePB;
class CStyleList;
class CView;
class IFocus;
class TMessage;
struct TCalcValueInfo;
struct TGShowHilitePB;
struct TPoint;
namespace Sorvex {
class IHiliteService;
}
class TToken;
class TValue;

constexpr uint32_t kCGSelObjectClassTag = 0x16C2042;
constexpr uint32_t kCgFieldObjectFlags = 0x16C2025;

// Object flags.
constexpr uint16_t kSelHidden = 0x0001;
// Hide modes of a chart object: hide, show, about to be freed.
constexpr int kCgHide = 0;
constexpr int kCgShow = 1;
constexpr int kCgHideForGood = 2;
// The object takes no formula of its own (a series whose values come from elsewhere).
constexpr uint16_t kSelNoFormula = 0x0002;
// The same bit keeps a series from the delete command: its values come from elsewhere.
constexpr uint16_t kSelUndeletable = kSelNoFormula;
constexpr uint16_t kSelRemoved = 0x0004;
// The select message's optional window token.
constexpr uint32_t kElemSelectWindowToken = 0x7D287;
// The window a double click on a chart object opens.
constexpr uint32_t kChartModelessWindow = 0x16A8047;
// The arrow becomes the current tool; then the chart's window of settings opens (the arrow
// first).
void SwitchOnArrowCommand();
void OpenChartInfoWindow();

// Properties of the base.
constexpr uint32_t kPropCgChartTypeTag = 0x16C201A;
constexpr uint32_t kPropCgRefusedHere = 0x16C205A;
// Elements a token resolves.
constexpr uint32_t kElemCgContents = 0x16C201A;
constexpr uint32_t kElemCgContentsToo = 0x16A8842;
constexpr uint32_t kElemCgLegend = 0x16C203A;
constexpr uint32_t kElemCgTitle = 0x16A888A;
constexpr uint32_t kElemCgCategoryAxis = 0x16C206A;
// The part tag of a wall of a 3D chart's frame (its index: the wall's number, 1 to 6).
constexpr uint32_t kPartCgWall = 0x16B5AEA;

// Token requests a chart object answers beyond the common ones: may an element of a class be
// created here (the result flag becomes 1, or 0x8007D058 is thrown).
constexpr int32_t kTokRequestMayCreate = 2;
constexpr int32_t kStatusCannotCreateHere = static_cast<int32_t>(0x8007D058);
struct TTokMayCreateParams {
    TValue* partCode = nullptr;
    uint32_t elementClass = 0;
    uint16_t result = 0;
};

// The selection moves SelTokenForNext takes: to the next and the previous part, from a part
// to its object, a click's part, what a dropped style applies to, the object itself taking
// the selection, and whether a single value is named.
constexpr int kSelMoveNext = 1;
constexpr int kSelMovePrevious = 2;
constexpr int kSelMoveWiden = 10;
constexpr int kSelMoveClicked = 11;
constexpr int kSelMoveDropTarget = 12;
constexpr int kSelMoveObject = 13;
constexpr int kSelMoveSingleValue = 20;

// Colour flags of GetColor.
constexpr uint8_t kColourFillMayCycle = 0x01;
constexpr uint8_t kColourLineMayCycle = 0x02;
constexpr uint8_t kColourFillCycles = 0x04;
constexpr uint8_t kColourLineCycles = 0x08;
constexpr uint8_t kColourThroughObject = 0x10;
constexpr uint8_t kColourFixed = 0x20;
constexpr uint8_t kColourFill = 0x80;

// The document a clone goes to (the block's destination, or its document), or null.
CMivoDocument* CGCloneTargetDocument(const TClonePB* pb);
// The chart a copy of an object of `source` goes into: the clone's destination when it is a
// chart, else the copy of `source` made in this clone operation; null when there is none.
CGContents* CGCloneTargetContents(const TClonePB* pb, CGContents* source);
// Chart objects are cloned only as a plain copy or as a piece of a chart: any other purpose
// throws 0x80050818.
void CGCheckCloneMode(const TClonePB* pb);
// The style of the source document's list valid in the target's, with one use for the holder:
// within one list only the use is taken.
int16_t CGStyleInto(CStyleList* from, CStyleList* to, int16_t style);

struct TGSel {
    uint32_t part = 0;    // which piece of the object (0: none)
    uint32_t element = 0; // which property or sub-element of the piece (0: the piece)
    int16_t index = 0;    // 1-based; 0 not indexed
    int16_t subIndex = 0; // negative values select special rows

    static constexpr uint32_t kType = 0x16D5840;
    static void RegisterClass();
    // The part code of a value of the record type, or false.
    static bool From(const TValue* value, TGSel* out);
    // A new value of the record type (one reference for the caller).
    TValue* NewValue() const;
};
static_assert(sizeof(TGSel) == 12, "a part code is twelve bytes");

class CGSelObject : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGSelObject(const CObject* owner, CGContents* contents);
    CGSelObject(const RItem& item, TClassInstanceSize size);

    // The chart object a token names, or null when it names none.
    static CGSelObject* OfToken(const TToken& token);

    // The owning contents while it lives.
    CGContents* Contents() const;
    uint16_t ObjectFlags() const { return objectFlags; }
    void SetObjectFlags(uint16_t f) { objectFlags = f; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Asks the contents for the change, applies it (ApplyProperty) and hands the result on.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t TokenAccessor(int32_t request, void* params) override;
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // A part code whose part tag is a value-list tag selects the whole object.
    virtual bool PartCodeIsValidForSelect(const TValue* partCode);
    static bool IsValueListTag(uint32_t tag);
    virtual bool SelTokenForNext(int direction, TValue* partCode, TToken* token);
    // Mode 0 hides, mode 1 shows, other modes change nothing.
    virtual void Hide(int mode);
    virtual bool IsInDisplay() const { return !(objectFlags & kSelHidden); }
    // The object's own style index (-1: none) with its slot and colour flags.
    virtual int16_t GetColor(const TValue* partCode, int16_t** slot, uint8_t* flags);
    virtual void SetColor(int16_t style, uint8_t flags, const TValue* partCode);

    // Selection marks, roll-over hilites and in-place editing: an object drawn by the chart
    // overrides them; the base has no marks and no text of its own to edit.
    virtual void DrawSelHilite(TGShowHilitePB*) {}
    virtual void InvalidateSelHilite(TGShowHilitePB*) {}
    virtual void HitHilite(Sorvex::IHiliteService*, CGContainer*, TValue* /*partCode*/, CGFocus*) {}
    virtual void HitHiliteHelper(Sorvex::IHiliteService*, CGContainer*, TValue* /*partCode*/,
                                 IFocus*) {}
    virtual void StartEditSession(CView*, TValue* /*partCode*/, IFocus*) {}
    // Formulas by value-list tag: the base has none.
    virtual int32_t GetFormula(uint32_t /*listTag*/) { return 0; }
    virtual void CalcFormula(uint32_t /*listTag*/) {}
    virtual void SetFormula(uint32_t /*listTag*/, int32_t /*formula*/) {}
    virtual int32_t SetFormulaValue(uint32_t /*listTag*/, const TValue*, TCalcValueInfo*) {
        return 0;
    }
    // The base has no mouse tracking of its own.
    virtual bool WantToTrack(CView*, IFocus*, TToken*, const TPoint&, CGContents*, uint8_t, int16_t,
                             int32_t*, TToken*, uint32_t, uint8_t) {
        return false;
    }
    // A double click puts the arrow tool back and opens the chart's modeless window.
    virtual void DoubleClickAction(CView* view, CGSelection* selection);

    // The select message (0x7D134): the target token must name this object (else 0x8007D048);
    // the first select of a user action replaces the chart's selection, later ones add to it.
    int32_t Select(TMessage* message, const TValue* target, const TValue* window);

    // Hands the result of a property change to the contents, which rewrites it.
    void IChanged(int32_t* result, const TValue* partCode);

protected:
    // The change itself; unknown tags go to the object model's handling.
    virtual int32_t ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter);
    virtual void Init() {}
    // The category axis that belongs to the object, into the token (left alone when none).
    void CategoryAxisToken(TToken* token);

    uint16_t objectFlags = 0;
};
