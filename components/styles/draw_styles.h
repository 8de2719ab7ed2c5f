// Draw styles: the entries of a document's draw-style list with which shapes are painted
// (fill styles) and outlined (line styles). Each keeps only its own values as tagged elements
// of its list entry; what it lacks comes from its parent style.
#pragma once

#include "components/styles/style.h"
#include "graphics/values/colour.h"
#include "graphics/values/fill_style.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "storage/documents/mivo_document_save.h"

#include <cstdint>
#include <vector>

class IFocus;
class RShape;

constexpr uint32_t kCDrawStyleClassTag = 0x145C842;
constexpr uint32_t kCFillStyleClassTag = 0x145E042;
constexpr uint32_t kCLineStyleClassTag = 0x1460042;
// Elements of a fill style: its colour, the document colour it comes from, tint, opacity and
// whether it prints.
constexpr uint32_t kFillPropColor = 0x7D02A;
constexpr uint32_t kFillPropDocuColor = 0x145E11A;
constexpr uint32_t kFillPropTint = 0x145E02A;
constexpr uint32_t kFillPropAlpha = 0x145E13A;
constexpr uint32_t kFillPropNonPrinting = 0x145E0BA;
constexpr uint32_t kFillPropColorInherit = 0x145E03A;
constexpr uint32_t kFillPropTintInherit = 0x145E04A;
constexpr uint32_t kFillPropAlphaInherit = 0x145E14A;
constexpr uint32_t kFillPropNonPrintingInherit = 0x145E0CA;
// Whether the tint (alpha) is the style's own; the colours of the style; the colour-and-tint
// group; the style object itself.
constexpr uint32_t kFillPropTintSet = 0x145E19A;
constexpr uint32_t kFillPropAlphaSet = 0x145E1AA;
constexpr uint32_t kFillPropColors = 0x145C83A;
constexpr uint32_t kFillPropColorGroup = 0x145E0DA;
constexpr uint32_t kDrawPropStyleObject = 0x145C89A;
// Properties of the pattern and gradient kinds that turn a plain fill into one of them, and
// the values with which a plain fill answers them.
constexpr uint32_t kFillTriggerPattern = 0x148C01A;
constexpr uint32_t kFillTriggerPatternKind = 0x148C04A;
constexpr uint32_t kFillTriggerGradient = 0x148981A;
constexpr uint32_t kCodeNoPattern = 0x4E506174;  // 'NPat'
constexpr uint32_t kCodeNoGradient = 0x4E6F6E65; // 'None'
// Classes of the fills with a second colour, and the elements of that colour: the colour, its
// document colour, its tint and alpha (as the fill's own), and their inherit flags.
constexpr uint32_t kCPatternFillClassTag = 0x148C042;
constexpr uint32_t kCGradientFillClassTag = 0x1489842;
constexpr uint32_t kFillPropSecondColor = 0x145E05A;
constexpr uint32_t kFillPropSecondDocuColor = 0x145E12A;
constexpr uint32_t kFillPropSecondTint = 0x145E0EA;
constexpr uint32_t kFillPropSecondAlpha = 0x145E15A;
constexpr uint32_t kFillPropSecondColorInherit = 0x145E0AA;
constexpr uint32_t kFillPropSecondTintInherit = 0x145E0FA;
constexpr uint32_t kFillPropSecondAlphaInherit = 0x145E16A;
constexpr uint32_t kFillPropSecondTintSet = 0x145E1BA;
constexpr uint32_t kFillPropSecondAlphaSet = 0x145E1CA;
// Write flag: an emptied pattern leaves the fill colour as it is.
constexpr uint16_t kPatternKeepFill = 0x100;
// A stored tint or alpha of -1 is not set; the colour code of no colour.
constexpr int32_t kFillValueNotSet = -1;
constexpr uint32_t kCodeTransparent = 0x54726E73; // 'Trns'
constexpr uint32_t kTypePercent = 0xB6000;
constexpr Fixed kFillFull = 0x10000;
// Choosing another style for a holder: the style itself (index value) or the named style.
constexpr uint32_t kFillPropSelf = 0x145E01A;
constexpr uint32_t kFillPropNamed = 0x145E042;
constexpr uint32_t kLinePropSelf = 0x146001A;
constexpr uint32_t kLinePropNamed = 0x1460042;
// Elements of a line style: its fill style, its width (16.16 points, -1 one pixel), frame
// position, join, miter limit, caps and dash lengths.
constexpr uint32_t kLinePropFill = 0x145E01A;
constexpr uint32_t kLinePropWidth = 0x7D04A;
constexpr uint32_t kLinePropFramePos = 0x146005A;
constexpr uint32_t kLinePropJoin = 0x146007A;
constexpr uint32_t kLinePropMiter = 0x146008A;
constexpr uint32_t kLinePropCaps = 0x14600AA;
constexpr uint32_t kLinePropDash = 0x14600CA;
constexpr uint32_t kLinePropFillInherit = 0x146002A;
constexpr uint32_t kLinePropWidthInherit = 0x146003A;
constexpr uint32_t kLinePropFramePosInherit = 0x146004A;
constexpr uint32_t kLinePropJoinInherit = 0x146006A;
constexpr uint32_t kLinePropCapsInherit = 0x146009A;
constexpr uint32_t kLinePropDashInherit = 0x14600BA;
constexpr Fixed kLineWidthPixel = -1;
// Line widths are lengths in points, 16.16, at most 1000 points; miter limits at most 10.
constexpr uint32_t kTypeLineWidth = 0x1494800;
constexpr Fixed kLineWidthMax = 0x3E80000;
constexpr Fixed kLineMiterMax = 0xA0000;
// Dash lengths are stored as 32-bit lengths under this type word; read as a dash record.
constexpr uint32_t kTypeDashLengths = 0x80033000;
constexpr uint32_t kTypeDashRecord = 0xB0840;
// The codes of frame positions, joins and caps.
constexpr uint32_t kCodeFrameInside = 0x4C69496E;  // 'LiIn'
constexpr uint32_t kCodeFrameOutside = 0x4C694F75; // 'LiOu'
constexpr uint32_t kCodeFrameCentred = 0x4C694365; // 'LiCe'
constexpr uint32_t kCodeJoinRound = 0x4C69526F;    // 'LiRo'
constexpr uint32_t kCodeJoinBevel = 0x4C694265;    // 'LiBe'
constexpr uint32_t kCodeJoinSharp = 0x4C695368;    // 'LiSh'
constexpr uint32_t kCodeCapSquare = 0x43615371;    // 'CaSq'
constexpr uint32_t kCodeCapRound = 0x4361526F;     // 'CaRo'
constexpr uint32_t kCodeCapNone = 0x43614E6F;      // 'CaNo'
// The code that stands for a one-pixel width, and the answer to any other code.
constexpr uint32_t kCodeHairline = 0x53634861; // 'ScHa'
constexpr int32_t kStatusBadLineCode = static_cast<int32_t>(0x8007D118);
// The draw-style index value: an index into a document's draw style list.
constexpr uint32_t kTypeDrawStyleIndex = 0x147C080;
// Names of new unnamed styles (list 3000) and the class titles (list 3053).
constexpr int16_t kDrawStyleTitles = 3053;
constexpr int32_t kTextNewFillName = 28;
constexpr int32_t kTextNewLineName = 29;
constexpr int32_t kTextColorAndTint = 38;
constexpr int32_t kTextFillClassTitle = 16;
constexpr int32_t kTextLineClassTitle = 17;
// Documents of a format below this one keep no document colours in their fills.
constexpr uint16_t kDrawDocuColorFormat = 0x300;

class CDocuColor;

// How a style draws differently for once: the kind, and by kind a brightness factor with the
// properties switched off (2), a width factor (3), cap bits (4), frame-position bits (5) or a
// colour (6).
struct TDrawStyleModification {
    int16_t kind = 0;
    int16_t factor = 0x4000;   // kinds 2 and 3: 0x4000 is 1.0
    uint32_t bits = 0;         // kinds 4 and 5
    TColor color;              // kind 6
    std::vector<uint32_t> off; // kind 2: the properties switched off
};
constexpr int16_t kModifyBrightness = 2;
constexpr int16_t kModifyWidth = 3;
constexpr int16_t kModifyCaps = 4;
constexpr int16_t kModifyFramePos = 5;
constexpr int16_t kModifyColor = 6;
constexpr int16_t kModifyUnit = 0x4000;
// Properties a brightness modification can switch off besides colour and width.
constexpr uint32_t kDrawPropOpacity = 0x7D42A;

class CDrawStyle : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CDrawStyle(const CObject* owner) : CStyle(owner) {}

    // Paints (a fill) or outlines (a line) the shape on the focus in the fill mode.
    virtual void Draw(RShape& shape, int16_t fillMode, IFocus* focus) = 0;
    virtual void Draw(RShape& shape, int16_t fillMode, IFocus* focus,
                      const TDrawStyleModification* modification) = 0;
    // The index a holder gets when it chooses this style over the style at `index`.
    virtual int32_t Apply(int32_t) { return Index(); }
    // The style's ink; false when it has none.
    virtual bool GetInk(RInk*) { return false; }
    virtual bool IsTransparent() { return false; }
    // The line attributes of the style into *out; false when it has none.
    virtual bool GetStyle(RStyle*) { return false; }
    virtual void ApplyStyleProperties(int, RShape*) {}
    // A document colour changed.
    virtual void StyleChangeNoti(uint32_t) {}

    void Invalidate(uint32_t tag, uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override { return tag == kDrawPropStyleObject; }
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;

protected:
    // Adds a titled text of the name (a named style only; the text id says the kind).
    int32_t CollectDrawTitle(int16_t textId, TValue* out);
    // Whether the focus draws a hit test (asked through its interface).
    static bool IsHitTesting(IFocus* focus);
    // Whether a fill that is not printed is left out on this focus.
    bool HiddenAsNonPrinting(IFocus* focus);
    // A token to the owning list with the style-kind part of this style's kind.
    void AddKindToken(uint32_t kindPart, TValue* out);
    // A token to the style at the index of this style's list, added to *out.
    void AddStyleToken(int32_t index, TValue* out, bool asList);
};

// A fill style is also what the typography service paints text with: it answers
// Sorvex::IFillStyle with its colour, name, tint, opacity and printing rule.
class CFillStyle : public CDrawStyle, public Sorvex::IFillStyle {
    // A preview puts its combined values into a working fill of its own.
    friend class CPreviewFillStyle;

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

    uint32_t Kind() const override { return kCFillStyleClassTag; }
    void Initialize(CStyleList* list, int32_t index, uint16_t flags, int32_t nameIndex,
                    int32_t basedUpon) override;
    uint16_t InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                           TMessage* message) override;
    // A preview of a plain or pattern fill of a list (a gradient fill has none).
    CStyle* CreateExceptionPreview() override;
    // The entry's use of its document colour comes (use) or goes with the entry.
    void UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) override;
    void Validate(uint16_t flags) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    bool IsStyleProp(uint32_t tag) const override;
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    uint16_t Compare(const CStyle* other, int mode, uint16_t flags) const override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    int32_t CollectTitle(TValue* out) override;
    // The style references and the kind are the list's to define: nothing happens.
    int32_t DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                           CStyle* pieceStyle, Sorvex::ITaggedAccess* data) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus,
              const TDrawStyleModification* modification) override;
    int32_t Apply(int32_t index) override;
    bool GetInk(RInk* out) override;
    bool IsTransparent() override;
    bool GetStyle(RStyle* style) override;
    void StyleChangeNoti(uint32_t kind) override;
    // Whether the fill is left out when printing.
    bool NonPrinting();
    // The cached fill colour (as stored, before tint and alpha).
    TDirectColor FillColor();
    // The cached tint and alpha, and whether each is the style's own.
    Fixed Tint();
    Fixed Alpha();
    bool TintSet();
    bool AlphaSet();
    // The document colour the colour comes from, or null.
    CDocuColor* DocuColor();
    // The index of the entry's document colour (element), 0 without one.
    int16_t OwnDocuColorIndex();
    // A copy in another document brings its document colour into that document's colour list
    // (documents of one format) or converts itself to the target's format.
    void CloneRefs(CStyle* source, TStyleClonePB* pb) override;

    // Writes the tint or alpha element: removed when equal to the parent's, -1 when unset.
    int32_t SetAlphaOrTintProp(uint32_t tag, const TValue* value, bool currentSet, Fixed current,
                               const bool* parentSet, const Fixed* parentValue,
                               Sorvex::ITaggedAccess* data);

    // Sets the focus up before a line paints with the fill (a pattern sets its background).
    virtual void SetupFocus(IFocus*) {}

    // The second colour of a pattern fill (its background) or a gradient fill (where the blend
    // ends): colour, the document colour it comes from, tint, alpha and the ink built of them.
    struct TSecondColor {
        TDirectColor color{kColorDocument, kDocumentColorWhite};
        CDocuColor* docuColor = nullptr; // the colour list's cached object, not counted
        Fixed tint = kFillFull;
        Fixed alpha = kFillFull;
        bool tintSet = false;
        bool alphaSet = false;
        RInk ink;
    };
    // The validated second colour of a fill that has one, else null; *colourShown says whether
    // the fill answers the colour as its own property (a pattern fill only with a pattern).
    virtual bool HasSecondColor() const { return false; }
    virtual const TSecondColor* SecondColor(bool* colourShown) {
        if (colourShown) *colourShown = false;
        return nullptr;
    }

protected:
    virtual void UpdateInk();
    // An ink of the colour as the fill paints it: document colour kind, tint and alpha.
    static void BuildInk(RInk* ink, const TDirectColor& colour, CDocuColor* docuColor, Fixed tint,
                         Fixed alpha);
    // Writes a colour element pair (direct colour, document colour index) from the value; the
    // element is removed when the value equals the parent's (when one is given).
    int32_t SetColorElements(const TValue* value, uint32_t colorTag, uint32_t docuTag,
                             const TDirectColor& current, bool hasParent,
                             const TDirectColor& parentColor, CDocuColor* parentDocu,
                             Sorvex::ITaggedAccess* data);
    // The second colour as a property: a token to its document colour, else the direct colour,
    // nothing for no colour.
    static void AnswerColor(const TDirectColor& colour, CDocuColor* docuColor, TValue* out);
    // The second colour after the fill's own validation: taken from the parent, then read from
    // the entry (second colour, its document colour, tint and alpha); true when a colour was
    // found in either.
    bool ValidateSecond(TSecondColor* second);
    // One use of the document colour that the element names comes (use) or goes.
    void UseFreeColorRef(bool use, Sorvex::ITaggedAccess* data, uint32_t docuTag);
    // The document colour that the element names changed: the colour element is rewritten.
    void ColorChanged(uint32_t colorTag, uint32_t docuTag);
    // Converts one colour pair between document formats (source below 0x300 up, target below
    // down); `rootBlack` lets a root style without colour element take the document's black.
    bool ConvertColorFormat(uint16_t source, uint16_t target, uint32_t colorTag, uint32_t docuTag,
                            bool rootBlack);
    // A copy in another list: the colour pair's document colour is brought over (documents of
    // one format); a copy on the root keeps the source's colour.
    void CloneColorRefs(CFillStyle* from, uint32_t colorTag, uint32_t docuTag,
                        const TDirectColor& fromColor, CDocuColor* fromDocu);
    // Reads or writes whether the second tint or alpha is the style's own (named styles).
    int32_t GetSecondSetFlag(uint32_t tag, const TSecondColor& second, TValue* out);
    int32_t SetSecondSetFlag(uint32_t tag, const TValue* value, const TSecondColor& second);
    // The tint and alpha object properties of the second colour (0x3C0A8 when not set).
    int32_t GetSecondFraction(uint32_t tag, const TSecondColor& second, TValue* out);

    TDirectColor color{kColorDocument, kDocumentColorBlack};
    Fixed tint = kFillFull;
    Fixed alpha = kFillFull;
    CDocuColor* docuColor = nullptr; // the colour list's cached object, not counted
    bool nonPrinting = false;
    bool tintSet = false;
    bool alphaSet = false;
    bool addsNothing = false;
    RInk ink;

private:
    int32_t SetColorProp(const TValue* value, CFillStyle* parent, Sorvex::ITaggedAccess* data);
    int32_t SetOwnFlag(uint32_t tag, const TValue* value);
    // Converts the entry between document formats (source below 0x300 up, target below down).
    void ConvertFormat(uint16_t source, uint16_t target);
};

class CLineStyle : public CDrawStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CLineStyle(const CObject* owner) : CDrawStyle(owner) {}

    uint32_t Kind() const override { return kCLineStyleClassTag; }
    void Initialize(CStyleList* list, int32_t index, uint16_t flags, int32_t nameIndex,
                    int32_t basedUpon) override;
    void Validate(uint16_t flags) override;
    void Invalidate(uint32_t tag, uint16_t flags) override;
    // The line properties and every fill property (given to the line's fill).
    static bool IsLineProp(uint32_t tag);
    bool IsStyleProp(uint32_t tag) const override { return IsLineProp(tag); }
    int32_t GetStyleProp(uint32_t tag, TValue* out, bool flag) override;
    int32_t SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                         Sorvex::ITaggedAccess* data, uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A new line without a parent goes on the line root and paints with the list's second
    // standard fill, of which its entry holds one use; a new unnamed line gets a name.
    uint16_t InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                           TMessage* message) override;
    // Going onto the root, a line keeps the fill it paints with as its own.
    int32_t SetBasedUpon(int32_t index) override;
    // Removing the fill element gives the entry's use of that fill back.
    void RemoveProperty(uint32_t tag, Sorvex::ITaggedAccess* data) override;
    // The entry's use of its fill style comes (use) or goes with the entry.
    void UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) override;
    uint16_t Compare(const CStyle* other, int mode, uint16_t flags) const override;
    int32_t CollectTitle(TValue* out) override;
    int32_t DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                           CStyle* pieceStyle, Sorvex::ITaggedAccess* data) override;
    // A copy on the root in another list keeps the fill it painted with.
    void CloneRefs(CStyle* source, TStyleClonePB* pb) override;
    // Outlines the shape with the line's attributes, painted with the line's fill style;
    // nothing when the line has no fill style.
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus) override;
    void Draw(RShape& shape, int16_t fillMode, IFocus* focus,
              const TDrawStyleModification* modification) override;
    bool GetInk(RInk* out) override;
    bool IsTransparent() override;
    bool GetStyle(RStyle* out) override;
    void ApplyStyleProperties(int kind, RShape* shape) override;
    bool NonPrinting();
    // The cached fill style (null: none) and its index in the list (0: none).
    CFillStyle* FillStyle();
    int16_t FillIndex();
    // The width in effect (kLineWidthPixel: one device pixel).
    Fixed Width();
    uint32_t StyleAttributes();
    uint32_t FramePos();
    uint32_t LineJoin();
    uint32_t LineCaps();
    Fixed MiterLimit();
    // The dash lengths in effect (empty: no dash).
    std::vector<Fixed> Dash();

private:
    int32_t SetCodeProp(uint32_t tag, const TValue* value, CLineStyle* parent,
                        Sorvex::ITaggedAccess* data);
    int32_t SetJoinProp(uint32_t tag, const TValue* value, CLineStyle* parent,
                        Sorvex::ITaggedAccess* data);
    int32_t SetDashProp(const TValue* value, CLineStyle* parent, Sorvex::ITaggedAccess* data);
    int32_t SetWidthProp(const TValue* value, CLineStyle* parent, Sorvex::ITaggedAccess* data);
    // A fill property changes the line's fill for the line as its holder.
    int32_t SetFillProp(uint32_t tag, const TValue* value, CLineStyle* parent,
                        Sorvex::ITaggedAccess* data);

    CFillStyle* fill = nullptr; // the list's cached object, not counted
    int16_t fillIndex = 0;
    Fixed width = 0;
    uint32_t attributes = 0;
    TJoinRecord join;
    std::vector<Fixed> dash;
    bool addsNothing = false;
    RStyle style;
};
