// The PostScript focus: a drawing focus that writes a PostScript program following the
// Document Structuring Conventions. The print jobs and exports walk it through the document
// (IPSFocusControl) while the components draw into it as on screen (IFocus and friends);
// everything is written through one writer (IPSFocus) into a temporary stream, into which
// the recorded insertions are merged at Close.
#pragma once

#include "graphics/focus/output_profile.h"
#include "graphics/focus/separation_plate.h"
#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/style.h"
#include "print/postscript/ps_focus_events.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_insertion.h"

#include <cstdint>
#include <string>

class CObject;
class CPrintJob;
class CView;
class TStdProcSetInsertion;
class TScreeningInsertion;
class TColorSepDictInsertion;
namespace TPX {
class IPSFontManager;
}

// Focus options.
constexpr uint32_t kPSOptionGrey = 0x4;
constexpr uint32_t kPSOptionHexImages = 0x40;
constexpr uint32_t kPSOptionNoOverprint = 0x80;
constexpr uint32_t kPSOptionCMYK = 0x2000;
constexpr uint32_t kPSOptionSeparations = 0x4000;
// Spot colours printed as process colours (a bool).
constexpr uint32_t kPropSpotColorsAsProcess = 0xBB037;
// The size of text whose style gives none (12 points).
constexpr Fixed kStandardTextSize = 12 << 16;
// A 16-bit colour component on the 16.16 scale of 0 to 1.
constexpr Fixed FixedComponent(uint16_t value) {
    return static_cast<Fixed>((static_cast<int64_t>(value) * 65536 + 32767) / 65535);
}
// The matrix from the current user space to PostScript's default space.
constexpr uint32_t kPropDefaultSpaceMatrix = 0x6B01A;
// The eexec key of encrypted data.
constexpr uint16_t kEexecKey = 55665;
// Encoded data breaks its lines at this column.
constexpr int16_t kPSEncodedLineWidth = 160;
// A DSC comment line holds at most this many bytes.
constexpr size_t kPSCommentLineMost = 255;

// Positions in the document structure.
enum : uint8_t {
    kDocEmbeddedPage = 0,
    kDocHeader = 1,
    kDocCommentsEnded = 2,
    kDocProlog = 6,
    kDocSetupBegun = 7,
    kDocSetupEnded = 8,
    kDocPageOpen = 11,
    kDocPageEnded = 13,
    kDocTrailer = 14,
    kDocEnd = 15,
    kDocNone = 255
};

// The kinds of IFocus::Escape for raw PostScript.
enum : uint32_t {
    kPSEscapeBegin = 0,
    kPSEscapeBeginNoSave = 1,
    kPSEscapeEnd = 2,
    kPSEscapeBeginPicture = 3,
    kPSEscapeFormatted = 4,
    kPSEscapeStream = 5,
    kPSEscapeItem = 6,
    kPSEscapeBytes = 7,
    kPSEscapeResourceString = 8,
    kPSEscapeNothing = 9,
    kPSEscapeTextThenSave = 10,
    kPSEscapeRestoreThenText = 11
};
// The count of the stored-item escape that writes the whole item.
constexpr int32_t kPSEscapeWholeItem = 0x7FFF;
// The most placeholders a template escape fills (^0 to ^9).
constexpr int32_t kPSEscapeMostArguments = 10;

// The Fixed text of a PostScript operand into `out` (room for 16 characters); answers its
// length. At most four decimals, trailing zeros cut, the point kept: 1.0 is "1.".
int FormatPSFixed(Fixed value, char* out);

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IFocus>) {
    return kIID_IFocus;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IFocusCTM>) {
    return Sorvex::kIID_IFocusCTM;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IFocusGradients>) {
    return Sorvex::kIID_IFocusGradients;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IFocusColorSep>) {
    return Sorvex::kIID_IFocusColorSep;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IFocusColorManagement>) {
    return Sorvex::kIID_IFocusColorManagement;
}

namespace Sorvex {

class XPSSaveLevel;
class IBitmap;
class TTransparencyTracker;

class XPSFocus final
    : public XBase<TInterfaceList<IPSFocusControl, IVLConnectionPointContainer, IFocus, IFocusCTM,
                                  IFocusGradients, IFocusColorSep, IFocusColorManagement, IPSFocus,
                                  IAcquireInfoContext, IVLProperty, TPX::IDrawGlyphs2>> {
public:
    XPSFocus();

    // The print job the focus was opened for, or null (an exported EPS).
    CPrintJob* PrintJob() const { return printJob; }

    // IPSFocusControl.
    void Open(const ::TRect* bounds, CPrintJob* printJob, IVLUnknown* fontManager, TStream* output,
              CObject* owner) override;
    void BeginEmbeddedPage(Fixed scaleX, Fixed scaleY, Fixed moveX, Fixed moveY,
                           bool saveInUserDict) override;
    void EndEmbeddedPage() override;
    void SetMirroring(bool mirror, bool keepUp) override {
        mirrorX = mirror;
        keepYUp = keepUp;
    }
    void SetNegative(bool on) override { negative = on; }
    void WriteHeader(bool eps, uint8_t languageLevel, double creationDate, const CStr* title,
                     const CStr* creator, const CStr* forUser) override;
    void WriteDocumentComments() override;
    void EndComments() override;
    void WriteProlog() override;
    void BeginSetup() override;
    void WriteSetup(bool skipPageTransform) override;
    void EndSetup() override;
    void BeginPage(const ::TRect* page, const CStr* label) override;
    void EndPage() override;
    void TakeTransparencyTarget() override;
    // Draws the page's transparent layers again into bitmaps (the view that drew the page
    // draws them, tile by tile) that the layers' insertions write when the focus is closed.
    void FlushTransparency(IVLUnknown* notifierSource) override;
    void BeginDeferredOutput() override;
    void Close(IVLUnknown* notifierSource) override;
    void TransformPoint(::TPoint* out, const ::TPoint* in) override;

    // IVLConnectionPointContainer.
    IVLUnknown* EnumConnectionPoints() override { return nullptr; }
    IVLConnectionPoint* FindConnectionPoint(const TGUID& iid) override;

    // IFocus.
    // The owner (a document, while it lives) sets the focus up, else the application: a
    // printing document hands over its halftone screen.
    void Setup() override;
    // The view that draws the page: it draws the page again when its transparency is flattened.
    void SetView(CView* view) override;
    void SetFocusSeed(int16_t) override {}
    void ConcatMatrix(const TSMatrix& matrix) override;
    void Translate(int32_t dx, int32_t dy) override;
    void SaveState() override;
    void RestoreState() override;
    // A clip ends a run of transparent drawing, as it does when the page is drawn again for its
    // bitmaps, and is written as the shape's path clipped to (even-odd) until the state saved
    // before it is restored; the gsave for that is written only then.
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t regionOption) override;
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const ::TRect&) override { return true; }
    void GetClipBounds(::TRect* out) override;
    RShape GetClipShape() override;
    // Lines, rectangles, ovals, polygons, curves and pictures of them are painted with their
    // colour and line style; text shapes are shown in their own font, which the font manager
    // downloads, else in a standard font at their size (their characters up to U+00FF, others
    // as "?"); bitmaps and regions draw nothing.
    int32_t DrawShape(RShape shape) override;
    void SetBackgroundInk(RInk ink) override;
    // A transparency group: its vectors for an interpreter that handles pdfmark transparency,
    // a bitmap of the flattened page for the others.
    void BeginLayer(float opacity, RShape clip) override;
    void EndLayer() override;
    void SetAntialiasing(bool) override {}
    CObject* AcquireOwner() override { return nullptr; }
    CView* GetView() override { return transparencyTarget; }
    bool IsPrinting() override { return true; }
    uint32_t GetFlags() override { return options; }
    uint32_t SetFlags(uint32_t mask, bool on) override;
    bool GetColorDepth(uint32_t, uint8_t*) override { return false; }
    ::TPoint GetResolution() override;
    bool IsPreciseOutput() override { return true; }
    void Escape(uint32_t selector, ...) override;

    // IFocusCTM.
    void GetCTM(TSMatrix* out) override;
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override;

    // IFocusGradients: an opaque gradient is written as bands of colour stroked inside the
    // shape's outline (every language level prints them, and each separation plate takes its
    // ink's share of every band); one with a transparent end reaches the page through the
    // bitmaps of its run.
    void FillLinearGradient(RShape shape, RInk start, RInk end, uint16_t angle) override;
    void FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx, Fixed fy) override;

    // IFocusColorSep: the plate the separation prints (-1 to -4 cyan to black, or named: a spot
    // ink's name or a list of names), which the images and the registration ink follow.
    void SetPlate(int16_t plate) override;
    void SetPlateName(CObject* name) override;
    void NoteColor(TDirectColor* colour, CStr* name) override;
    int16_t GetPlate() override { return separationPlate.Number(); }
    bool HasPlateName() override { return separationPlate.HasName(); }
    bool IsSeparating() override { return Separating(); }
    bool IsPlateNamed(const CStr& colourName) override;

    // IFocusColorManagement: the output profile the print job chose (none: the colours go out
    // as they are), which picture rows are matched to.
    void SetProfile(TValue* profile) override;
    // The output profile's data colour space; CMYK without one.
    uint32_t GetColorSpace() override;
    // The world from the source profile to the output profile; without an output profile none,
    // or with `useDefault` one to the standard CMYK profile.
    CColorWorld* AcquireColorWorld(TValue* source, int32_t intent, bool useDefault) override;
    TRGBColor* InkToRGB(TInkData* ink, TRGBColor* out) override;

    // IPSFocus.
    void SendInsertion(TPSInsertion* insertion) override;
    void AddInsertion(IPSInsertion* insertion) override;
    void AddInsertionAfter(IPSInsertion* insertion, IVLUnknown* existing) override;
    void RemoveInsertion(TPSInsertion* insertion) override;
    void RemoveInsertion(IPSInsertion* insertion) override;
    IVLUnknown* Reserved1() override { return nullptr; }
    IVLUnknown* AcquireSaveLevel(const TGUID& iid) override;
    IVLUnknown* CommonSaveLevel(IVLUnknown* a, IVLUnknown* b, const TGUID& iid) override;
    void MarkProcSetIncluded(int16_t id, CDomain* domain) override;
    void WriteResource(int16_t id, CDomain* domain) override;
    void WriteFormatted(const char* text, ...) override;
    void WriteText(const char* text) override;
    void WriteBytes(const char* data, int32_t count) override;
    void WriteFixed(const char* text, int32_t count, ...) override;
    void WriteName(const char* name) override;
    void WriteString(const uint8_t* text, int32_t count, int32_t skip) override;
    void BeginEncodedData(int8_t mode) override;
    void WriteData(int32_t count, const char* data) override;
    void EndEncodedData() override;
    int16_t GetColumn() override { return column; }
    void SetScreen(const double* frequency, const double* angle, uint32_t kind,
                   const CStr* spotFunction) override;
    IVLUnknown* Reserved2() override { return nullptr; }
    TStream* GetOutputStream() override { return output; }
    void FontManagerRequest(int32_t value) override;
    // The line width, cap, join, miter limit and dash of the style (none: the thinnest butt
    // line), each written only when the output does not have it in force already.
    void SetLineStyle(const RStyle* style) override;
    // The ink's alpha and colour (none: black), written unless in force already; answers
    // whether the ink paints anything: a transparent one writes nothing.
    bool SetInk(const RInk* ink, const RStyle* style) override;
    // The gsave that the state saved last still owes the output, written before anything
    // changes the coordinates or the clip.
    void FlushGSave() override;
    void ClearUserWord() override;
    // The colour's operands with " g", " c3" or " c4" (kinds without their own form as RGB);
    // the caller ends the line.
    void WriteColorOperator(const TColor* colour) override;
    // Without a name the tinted colour as WriteColorOperator writes it; with one the colour's
    // process form, the name and the tint (16.16, -1 full) for "setcustomcolor". The caller
    // ends the line.
    void SetCustomColor(const TDirectColor* colour, Fixed tint, const char* name) override;

    // IAcquireInfoContext.
    IInfoContext* AcquireInfoContext() override;

    // IVLProperty.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The state a test or a producer may read.
    uint8_t DocState() const { return docState; }
    int16_t PageCount() const { return pageCount; }
    const TPSInsertionList& DeferredInsertions() const { return deferredInsertions; }
    TStdProcSetInsertion* ProcSetInsertion() const { return procSetInsertion; }
    TTransparencyTracker* Tracker() const { return tracker; }
    // Writes the constant alpha of the next paint (0xFFFF opaque) when it changes.
    void SetTransparency(uint16_t alpha);

    // The living focuses (for leak checks).
    static int32_t Living();

private:
    ~XPSFocus() override;

    // One level of the output's graphics state: what the focus was given and what the output
    // has in force there, so that nothing in force is written again. A new level copies the
    // one below it, whose PostScript state a gsave inherits.
    struct TGraphicsState {
        TSMatrix matrix;
        uint16_t alpha = 0xFFFF;  // the constant alpha the output has in force
        bool saved = false;       // made by SaveState
        bool saveWritten = false; // a gsave is in the output for it (a clip came)
        RInk ink;                 // given last to SetInk, with its change stamp
        int16_t inkStamp = 0;
        bool inkValid = false; // the ink's colour is in force
        bool paints = false;   // the last SetInk found something to paint
        RStyle style;          // given last to SetLineStyle or SetInk, with its change stamp
        int16_t styleStamp = 0;
        bool lineStyleValid = false;                  // its line style is in force
        TDirectColor lastColor{kColorTransparent, 0}; // the plain colour in force, or none
        Fixed lineWidth = -1;                         // -1: unknown
        int8_t lineCap = -1;
        int8_t lineJoin = -1;
        Fixed miterLimit = 0; // 0: unknown
        bool dashActive = false;
        int32_t userWord = 0;
        TGraphicsState* previous = nullptr;
    };

    void ReleaseOutputs();
    // The bytes one alpha bitmap may take in the job's printer: its description's free memory
    // (300000 when it gives none), -1 without a description.
    static int32_t PrinterMemoryBudget(CPrintJob* job);
    // A text shape in the ink (none: black); a transparent ink shows nothing.
    void DrawText(const RShape& shape, const RInk& ink, const RStyle& style);
    // IDrawGlyphs2: the glyphs of a text line go to the font manager, which shows them in the
    // style's font; nothing is drawn without a font for the style.
    void DrawGlyphs(TPX::IBasicCharacterStyle* style, float x, float y, int32_t count,
                    const uint16_t* glyphs, const float* xPositions, const float* yOffsets,
                    int32_t reserved) override;
    // `written` is the transformation the output has concatenated over its own space.
    void PaintShape(const RShape& shape, const RInk& ink, const RStyle& style, int depth,
                    const TSMatrix& written);
    // Asks the tracker about a shape about to be painted (`toOutput` maps its coordinates to
    // the output's space, `concatenated` is what the output has concatenated there, null for
    // nothing); records the alpha bitmaps of a run that ends here. Answers whether the shape is
    // written as vectors.
    bool TrackPaint(const RShape& shape, const RInk& ink, const RStyle& style,
                    const TSMatrix& toOutput, const TSMatrix* concatenated);
    void RecordRunInsertion(const TSMatrix* written);
    // Answers whether the gradient is written as vectors.
    bool TrackGradient(const RShape& shape, const RInk& start, const RInk& end);
    void WriteGradient(const RShape& shape, const RInk& from, const RInk& to, bool radial,
                       uint16_t angle, Fixed fx, Fixed fy);
    // Clips to the inside of a shape's outline (to the stroke of a frame, unless only its
    // outline is asked for).
    void WriteShapeClip(const RShape& shape, bool frameStroke = true);
    void ReleaseTransparencyTargets();
    void PaintGeometry(const RShape& shape, const RInk& ink, const RStyle& style);
    // Images: a bitmap shape's pixels, and a picture's bitmap stretched over a rectangle.
    void WriteBitmapImage(const RShape& shape, const RInk& ink);
    void WritePictureImage(Sorvex::IBitmap* bitmap, const ::TRect& into, const RInk& ink);
    // The image's placement: its left and top, then its size (negative height: bottom-up rows).
    void WriteImagePlacement(const ::TRect& into, bool bottomUp);
    static bool InkPaints(const RInk& ink);
    // The ink's colour, whatever the output has in force.
    void WriteColour(const RInk& ink);
    // A colour already tinted, as the output's colour operator.
    void WriteProcessColour(TDirectColor colour);
    // A spot ink at a tint (16.16, 1.0 full) with its process form, which the separation
    // dictionary turns into the ink's plate: "c m y k (name) findcmykcustomcolor t
    // setcustomcolor".
    void WriteSpotColour(const TDirectColor& colour, int32_t tint, const std::string& name);
    // Takes the ink and the style into the current level; a change voids the colour (and for
    // the style the line style) in force there.
    void NoteInk(const RInk& ink);
    void NoteStyle(const RStyle& style);
    // The colour in force is no longer known: the next ink writes its colour.
    void ForgetColour();
    // What PostScript written from outside the focus's knowledge (an insertion, raw PostScript
    // without a save) may have changed: the colour and the line style are written again.
    void ForgetWrittenState();
    static std::string Latin1Text(const CStr& text);
    void WritePath(const RShape& shape, const RStyle& style);
    void WriteMatrix(const TSMatrix& m);
    void WriteTrailer();
    void WritePageTransform();
    void WriteNegativePrelude();
    void WritePageDevice(const ::TRect& bounds);
    void WriteDistillerParameters();
    void WriteCommentLine(const char* key, const CStr* text);
    void WriteRaw(const char* data, int32_t count);
    void PushGraphicsState();
    void PopGraphicsState();
    // A saved level whose gsave is not in the output changed the level below's state: what it
    // has in force (colour, alpha, line style) is carried down before its gsave or its pop.
    void CarryUnwrittenState();
    void DeleteGraphicsStates();
    void NewSaveLevel(bool withParent);
    void PopSaveLevel();
    void ReplaceProcSetInsertion(bool perPage);
    void ReplaceScreeningInsertion();
    void ReplaceColorSepDictInsertion();
    bool Separating() const { return (options & kPSOptionSeparations) != 0; }
    // On a separation's process plate, the plate (-1 to -4); else 0.
    // (A number outside them would index past the four inks.)
    int16_t ProcessPlate() const { return Separating() ? separationPlate.ProcessNumber() : 0; }
    // On a separation's spot ink plate.
    bool SpotPlate() const { return Separating() && separationPlate.HasName(); }

    void FireDetach();

    CObject* owner = nullptr; // a zombie hold
    TPSFocusEventsCP* eventsPoint = nullptr;
    uint32_t options = 0;
    ::TRect pageBounds;
    ::TRect documentBounds;
    XPSSaveLevel* saveLevel = nullptr;
    TGraphicsState* graphicsState = nullptr;
    bool embeddedSaved = false;
    int8_t passThroughDepth = 0;
    bool passThroughSaved = false;
    TStream* output = nullptr;      // a reference
    TStream* finalOutput = nullptr; // a reference
    bool isEPS = false;
    uint8_t languageLevel = 1;
    uint8_t docState = kDocNone;
    int8_t writeMode = kPSDataPlain;
    int16_t column = 0;
    uint16_t eexecKey = 0;
    TPSInsertionList deferredInsertions;
    TStdProcSetInsertion* procSetInsertion = nullptr;
    TScreeningInsertion* screeningInsertion = nullptr;
    // The screen the focus was given: every screening insertion it makes starts from it, so
    // that a screen set before the set-up (or before a page) is not lost with the insertion
    // that stood then.
    TScreeningInsertion* givenScreen = nullptr;
    TColorSepDictInsertion* colorSepDictInsertion = nullptr;
    TPX::IPSFontManager* fontManager = nullptr;
    CPrintJob* printJob = nullptr;
    int16_t pageCount = 0;
    uint8_t processPlatesUsed = 0;
    TSeparationPlate separationPlate;
    TOutputProfile colorProfile;
    bool spotColorsAsProcess = false;
    bool mirrorX = false;
    bool keepYUp = false;
    bool negative = false;
    bool pageOpen = false;
    bool setupDictOpen = false; // the setup wrote "vhDict begin"
    // Close is sending the insertions: the output's state at their places is not known.
    bool merging = false;
    // A shape is being painted with the focus's matrix already concatenated.
    bool stateConcatenated = false;
    TTransparencyTracker* tracker = nullptr;
    CView* transparencyTarget = nullptr;      // a reference
    CView* firstTransparencyTarget = nullptr; // a reference
    // A view was set since the last page's transparency was flushed.
    bool transparencyTargetFresh = false;
    RInk currentInk;
    bool inkChanged = false;
};

// A saved graphics-state level for one scope: SaveState at its start, RestoreState at its end,
// also when an exception leaves the scope (the restore's own failure is dropped then). Its gsave
// is written when something needs it (FlushGSave).
class TPSStateLevel {
public:
    explicit TPSStateLevel(XPSFocus* focus);
    ~TPSStateLevel();
    TPSStateLevel(const TPSStateLevel&) = delete;
    TPSStateLevel& operator=(const TPSStateLevel&) = delete;

private:
    XPSFocus* focus;
};

} // namespace Sorvex
