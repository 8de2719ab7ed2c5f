// The selectable objects of the chart's pieces that hold no data: CGContentsHelper for the
// chart area as a whole, CGTitleHelper for the title and CGLegendHelper for the legend. They
// keep no geometry of their own: the shown bits and places live in the contents, the title text
// in the module document, the styles in the document's lists. They answer the shown bit and
// the place of their piece, the title's text and its editing, the frame and fill of the title
// and the legend, the legend's number format and text style, the chart's kind and display
// mode, and the formulas of the contents' own lists.
#pragma once

#include "extensions/Chartwork/model/sel_object.h"

#include <cstdint>
#include <string>

class CDrawStyleList;
class CGType;
class CTextStyles;
class IFocus;
struct TRect;

constexpr uint32_t kCGContentsHelperClassTag = 0x16C3842;
constexpr uint32_t kCGTitleHelperClassTag = 0x16C8042;
constexpr uint32_t kCGLegendHelperClassTag = 0x16C8842;

// The piece is shown (a Boolean).
constexpr uint32_t kPropCgShown = 0x7D06A;
// Where the title and the legend stand (four-letter tags).
constexpr uint32_t kPropCgTitlePlace = 0x16A889A;
constexpr uint32_t kPropCgLegendPlace = 0x16A88AA;
// The title text's part code: part 0x16A808A (a text).
constexpr uint32_t kPartCgText = 0x16A808A;
// The title text as a property.
constexpr uint32_t kPropCgTitleText = 0x7D01A;
constexpr uint32_t kPropCgTitleData = 0x6A03A;

// The display modes (the contents' dimension bits: flat, flat with depth, one-layer 3D, 3D) the
// module allows charts of the type's kind; all of them for a kind the module does not list.
uint16_t CgPossibleDimensions(const CGType* type);

// Marks a piece's own view (the block's section) at its corners and the middles of its edges,
// inside its bounds; or has them drawn again.
void CGMarkSection(TGShowHilitePB* pb, bool draw);

// The background of a title or a legend in its view's rectangle `bounds`: inset by 1 pt, the
// fill style painted (inside the frame when the frame style is set and not transparent), then
// the frame style drawn as its frame. Style 0 draws nothing.
void CGDrawPieceBackground(CGContents* contents, IFocus* focus, const TRect& bounds,
                           int16_t frameStyle, int16_t fillStyle);

// A helper: the piece's shown bit in the contents' display flags.
class CGPieceHelper : public CGSelObject {
public:
    CGPieceHelper(CGContents* contents, uint16_t shownBit);
    CGPieceHelper(const RItem& item, TClassInstanceSize size, uint16_t shownBit);
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

protected:
    int32_t ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The contents' property that the helper passes on (0: none).
    virtual uint32_t PlaceTag() const { return 0; }

private:
    uint16_t shownBit;
};

class CGContentsHelper : public CGPieceHelper {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGContentsHelper(CGContents* contents);
    CGContentsHelper(const RItem& item, TClassInstanceSize size);

    // The formulas of the contents' own value lists (the category names linked to a sheet's
    // cells): a result replaces the list's values and the series are drawn again.
    int32_t GetFormula(uint32_t listTag) override;
    void SetFormula(uint32_t listTag, int32_t formula) override;
    int32_t SetFormulaValue(uint32_t listTag, const TValue* value, TCalcValueInfo*) override;
    // The chart's kind (kPropCgChartType, a chart type's class tag, or a record of the kind and
    // the display mode): a new chart type of that kind replaces the chart's, which hands its
    // settings over; the chart is then shown in a display mode the kind allows. The kinds the
    // program has are the XYZ, XY, pie, polar, spider and ternary charts; another is refused.
    // The display mode (kPropCgTypeDisplayMode, "2D  ", "2DDe", "3DoL" or "3D  "): one the
    // module allows the chart's kind replaces the chart's, its kind keeping the settings of each
    // mode; another is refused (0x8007D118).
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The pointer over the chart area: the chart view's area, 1 pt inside, is hilited solid.
    void HitHilite(Sorvex::IHiliteService* service, CGContainer* view, TValue* partCode,
                   CGFocus* focus) override;

private:
    int32_t SetDisplayMode(const TValue* value);
    [[maybe_unused]] uint16_t word = 0; // stored, used by nothing
};

class CGTitleHelper : public CGPieceHelper {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGTitleHelper(CGContents* contents);
    CGTitleHelper(const RItem& item, TClassInstanceSize size);

    // The small-text part of the title text (0: none yet).
    int32_t TextPart() const { return textPart; }
    void SetTextPart(int32_t part) { textPart = part; }
    // Makes the text part when there is none: centred, in the document's default character
    // style, sized to the area (none: unbounded), holding the module's default title text when
    // `defaultText` is set. Answers the part (0 without the chart's module document).
    int32_t MakeTextPart(const TRect* area, bool defaultText);
    // The title text (empty without a part).
    std::u16string Text() const;
    // The title text as a property (0x6A03A, 0x7D01A): a get answers the text, nothing without
    // a part; a set makes the part on first need and answers a layout change.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Selected, the title is marked at the corners and edges of its view.
    void DrawSelHilite(TGShowHilitePB* pb) override;
    void InvalidateSelHilite(TGShowHilitePB* pb) override;
    // The frame (line properties, and the frame part of the part code) and the fill (the fill
    // parts) of the title's background; a fill property without a part names neither (-1).
    int16_t GetColor(const TValue* partCode, int16_t** slot, uint8_t* flags) override;
    int16_t FrameStyle() const { return frameStyle; }
    int16_t FillStyle() const { return fillStyle; }
    // A new chart's title is framed in the colour of the default fill, on that fill.
    void Init() override;
    // Gone from the document: the styles' uses go back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A copy of the chart takes the styles into its document.
    void TakeStylesFrom(const CGTitleHelper* source, CDrawStyleList* from, CDrawStyleList* to);
    // Edits the title's text in place in its view (a chart view hands over its title section):
    // the text is laid out in the view inset by its margin, as wide as the chart view less its
    // margins unless the title was placed by hand. Nothing without a text or a view.
    void StartEditSession(CView* view, TValue* partCode, IFocus* focus) override;
    // The pointer over the title: its section, 1 pt inside, framed when the frame is hit,
    // else solid.
    void HitHiliteHelper(Sorvex::IHiliteService* service, CGContainer* view, TValue* partCode,
                         IFocus* focus) override;
    // Tokens: the title text's properties name the title with its text part; what lies in the
    // text is the text's to answer; the title lies in the chart and is described as its
    // property.
    int32_t TokenAccessor(int32_t request, void* params) override;

protected:
    // Beside the text: the end of an edit (kPropCgShowText) that left the title without a
    // character hides the title and gives its part back, the chart area then being selected.
    int32_t ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    uint32_t PlaceTag() const override { return kPropCgTitlePlace; }

private:
    int32_t textPart = 0;   // the small-text part of the title text, 0 none yet
    int16_t frameStyle = 0; // draw styles of the background, one use each; 0 none
    int16_t fillStyle = 0;
};

class CGLegendHelper : public CGPieceHelper {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGLegendHelper(CGContents* contents);
    CGLegendHelper(const RItem& item, TClassInstanceSize size);

    // What the legend's entries take from the legend: the number format of its text (the one
    // chosen, else the contents' plain default, as a new value list has), its text style (a
    // use held; 0 none) and its symbol setting (a draw style whose ink lies behind each
    // symbol; 0 none).
    int16_t PicFormat() const;
    void SetPicFormat(int16_t format) { picFormat = format; }
    int16_t TextStyle() const { return textStyle; }
    // Takes a use of the new style, then gives the old one back.
    void SetTextStyle(CTextStyles* styles, int16_t style);
    int16_t SymbolSetting() const { return symbolSetting; }
    void SetSymbolSetting(int16_t style) { symbolSetting = style; }
    // Selected, the legend is marked at the corners and edges of its view.
    void DrawSelHilite(TGShowHilitePB* pb) override;
    void InvalidateSelHilite(TGShowHilitePB* pb) override;
    // The frame (line properties, and the frame part of the part code) and the fill (fill
    // properties and the fill parts) of the legend's background.
    int16_t GetColor(const TValue* partCode, int16_t** slot, uint8_t* flags) override;
    int16_t FrameStyle() const { return frameStyle; }
    int16_t FillStyle() const { return fillStyle; }
    // The frame and fill of the background, then the text style, which the names of the
    // series in the legend take too (a category legend shows its names in the legend's style
    // as it draws them), then the piece's own properties. With `flag` a text property answers
    // one value for the legend and one for each name; a set with a list gives its first value
    // to the legend and the following ones to the names in order.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The pointer over the legend: its section, 1 pt inside, framed when the frame is hit,
    // else solid.
    void HitHiliteHelper(Sorvex::IHiliteService* service, CGContainer* view, TValue* partCode,
                         IFocus* focus) override;
    // Tokens: the legend lies in the chart and is described as its property.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // A new chart's legend is framed with a thin default line, on the default fill.
    void Init() override;
    // Gone from the document: the styles' uses go back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A copy of the chart takes the styles into its document (the text style into its
    // text-style sheet when both are given).
    void TakeStylesFrom(const CGLegendHelper* source, CDrawStyleList* from, CDrawStyleList* to,
                        CTextStyles* textFrom = nullptr, CTextStyles* textTo = nullptr);

protected:
    int32_t ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    uint32_t PlaceTag() const override { return kPropCgLegendPlace; }

private:
    int16_t textStyle = 0;
    int16_t frameStyle = 0; // draw styles of the background, one use each; 0 none
    int16_t fillStyle = 0;
    int16_t picFormat = 0;     // 0: the contents' default
    int16_t symbolSetting = 0; // not counted
};
