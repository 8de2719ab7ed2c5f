// Draw styles: the entries of a document's draw-style list with which shapes are painted
// (fill styles) and outlined (line styles). Each keeps only its own values as tagged elements
// of its list entry; what it lacks comes from its parent style.
#pragma once

#include "components/styles/style.h"
#include "graphics/values/colour.h"
#include "graphics/values/fill_style.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"

#include <cstdint>

class IFocus;
class RShape;

constexpr uint32_t kCDrawStyleClassTag = 0x145C842;
constexpr uint32_t kCFillStyleClassTag = 0x145E042;
constexpr uint32_t kCLineStyleClassTag = 0x1460042;
// Elements of a fill style: its colour and whether it prints.
constexpr uint32_t kFillPropColor = 0x7D02A;
constexpr uint32_t kFillPropNonPrinting = 0x145E0BA;
constexpr uint32_t kFillPropColorInherit = 0x145E03A;
constexpr uint32_t kFillPropNonPrintingInherit = 0x145E0CA;
// Choosing another style for a holder: the style itself (index value) or the named style.
constexpr uint32_t kFillPropSelf = 0x145E01A;
constexpr uint32_t kFillPropNamed = 0x145E042;
constexpr uint32_t kLinePropSelf = 0x146001A;
constexpr uint32_t kLinePropNamed = 0x1460042;
// Elements of a line style: its fill style and its width (16.16 points, -1 one pixel).
constexpr uint32_t kLinePropFill = 0x145E01A;
constexpr uint32_t kLinePropWidth = 0x7D04A;
constexpr uint32_t kLinePropFillInherit = 0x146002A;
constexpr uint32_t kLinePropWidthInherit = 0x146003A;
constexpr Fixed kLineWidthPixel = -1;
// Line widths are lengths in points, 16.16, at most 1000 points.
constexpr uint32_t kTypeLineWidth = 0x1494800;
constexpr Fixed kLineWidthMax = 0x3E80000;
// The code that stands for a one-pixel width, and the answer to any other code.
constexpr uint32_t kCodeHairline = 0x53634861; // 'ScHa'
constexpr int32_t kStatusBadLineCode = static_cast<int32_t>(0x8007D118);
// The draw-style index value: an index into a document's draw style list.
constexpr uint32_t kTypeDrawStyleIndex = 0x147C080;

class CDrawStyle : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CDrawStyle(const CObject* owner) : CStyle(owner) {}

    // Paints (a fill) or outlines (a line) the shape on the focus in the fill mode.
    virtual void Draw(RShape& shape, int16_t fillMode, IFocus* focus) = 0;
    // The style's ink; false when it has none.
    virtual bool GetInk(RInk*) { return false; }
    virtual bool IsTransparent() { return false; }

protected:
    // The bytes of the element of this style or, when it has none, of the nearest parent that
    // has it; false when none has it with exactly `n` bytes.
    bool FindInherited(uint32_t tag, void* out, int32_t n);
};

// A fill style is also what the typography service paints text with: it answers
// Sorvex::IFillStyle with its colour, name, tint, opacity and printing rule.
class CFillStyle : public CDrawStyle, public Sorvex::IFillStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CFillStyle(const CObject* owner) : CDrawStyle(owner) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CDrawStyle::AddRef(); }
    int32_t Release() override { return CDrawStyle::Release(); }
    TDirectColor* GetColor(TDirectColor* out) override;
    CStr* GetColorName(CStr* into) override;
    bool IsRegistration() override;
    bool IsOverprint() override;
    int32_t GetTint() override;
    int32_t GetAlpha() override;
    TValue* GetProfile() override;
    int32_t GetRenderingIntent() override;
    bool IsNonPrinting() override { return NonPrinting(); }

    void Validate(uint16_t flags) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus) override;
    bool GetInk(RInk* out) override;
    bool IsTransparent() override;
    // Whether the fill is left out when printing.
    bool NonPrinting();

private:
    TDirectColor color{kColorDocument, kDocumentColorBlack};
    bool nonPrinting = false;
    RInk ink;
};

class CLineStyle : public CDrawStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CLineStyle(const CObject* owner) : CDrawStyle(owner) {}

    void Validate(uint16_t flags) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    // A new line without a parent goes on the line root and paints with the list's second
    // standard fill, of which its entry holds one use.
    uint16_t InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                           TMessage* message) override;
    // The entry's use of its fill style comes (use) or goes with the entry.
    void UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) override;
    // Outlines the shape with the line's width, painted with the line's fill style; nothing
    // when the line has no fill style.
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus) override;
    bool GetInk(RInk* out) override;
    // The index of the line's fill style in the list (0: none).
    int16_t FillIndex();
    // The width in effect (kLineWidthPixel: one device pixel).
    Fixed Width();

private:
    int16_t fill = 0;
    Fixed width = kFixedOne;
    RStyle style;
};
