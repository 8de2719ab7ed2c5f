// CGContents: the chart contents, which owns everything a chart holds. Only what the value
// lists, the property readers and the selectable objects ask of it is here yet: the display
// flags, the string pool of the chart's texts, the chart type and its series list, the axis
// dictionary, the contents' own value lists, the kinds of data the lists hold, the default number
// format, the user notes of the module document and the handling of change results.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "components/kernel/mivo_component.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/series_list.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class CCellDataInterface;
class CGContainer;
class CGContentsHelper;
class CGUndoer;
class CTransfer;
class TMessage;
class CGLegendHelper;
class CGModuleDocument;
class CGTitleHelper;
class CGCalcInterface;
class CGOldRefereList;
class CGReferenceList;
struct TGStorePerView;
class CView;
class TAddress;
class CGSelObject;
class CGSelection;
class CGSelObjectsInd;
class CMivoDocument;
class CGSeries;
class CGSeriesXDataList;
class CObjectDict;
class CPropertyDict;
class CGType;
class CGValueList;
class CGView3DParam;
class CDrawStyleList;
class CStrList;
class CObjectList;
class TToken;
struct TFEFlattenPB;

constexpr uint32_t kCGContentsClassTag = 0x16A8842;
// The stored fields of a chart.
constexpr uint32_t kCgFieldReservedA = 0x16A8A85;
constexpr uint32_t kCgFieldLegendPlace = 0x16A8975;
constexpr uint32_t kCgFieldTitlePlace = 0x16A8985;
constexpr uint32_t kCgFieldReservedB = 0x16A8825;
// The 3D view settings (rotation, eye, distance, light), kept inline with the chart.
constexpr uint32_t kCgField3DParams = 0x16A8845;
constexpr uint32_t kCgFieldTextTable = 0x16A89E5;
constexpr uint32_t kCgFieldOldReferences = 0x16A8905;
constexpr uint32_t kCgFieldValueLists = 0x16A8945;
constexpr uint32_t kCgFieldReferences = 0x16A8A65;
constexpr uint32_t kCgFieldFlags = 0x16A8955;
constexpr uint32_t kCgFieldGraphRect = 0x16A89A5;
constexpr uint32_t kCgFieldLegendRect = 0x16A8A15;
constexpr uint32_t kCgFieldTitleRect = 0x16A8A25;
constexpr uint32_t kCgFieldSectionIndex = 0x16A89D5;
constexpr uint32_t kCgFieldDisplayerGroup = 0x16A89F5;
constexpr uint32_t kCgFieldGalleryGroup = 0x16A8A45;
constexpr uint32_t kCgFieldGalleryEntry = 0x16A8A55;
constexpr uint32_t kCgFieldPasteOptions = 0x16A8A05;
constexpr uint32_t kCgFieldBlackStyle = 0x16A88C5;
constexpr uint32_t kCgFieldDefaultFill = 0x16A8A35;
constexpr uint32_t kCgFieldSeriesXData = 0x16A8A75;
constexpr uint32_t kCgFieldSeriesList = 0x16A8915;
constexpr uint32_t kCgFieldType = 0x16A88D5;
constexpr uint32_t kCgFieldContentsHelper = 0x16A8965;
constexpr uint32_t kCgFieldTitleHelper = 0x16A89B5;
constexpr uint32_t kCgFieldLegendHelper = 0x16A89C5;
// The gallery a new chart starts from.
constexpr uint32_t kCgDefaultGalleryGroup = 0x16A8227;
// The message that applies a gallery entry, and its parameters: the group's name, the entry,
// whether series and categories are told apart by their fill.
constexpr uint32_t kMsgCgApplyGallery = 0x16A8F90;
constexpr uint32_t kElemCgGalleryGroupName = 0x16A8907;
constexpr uint32_t kElemCgGalleryEntry = 0x16A88C7;
constexpr uint32_t kElemCgGalleryTypeFlag = 0x16A88E7;

// The display mode bits of the display flag word.
constexpr uint16_t kDisplaySeveralViews = 0x0001;
constexpr uint16_t kDisplayTextsHidden = 0x0002;
constexpr uint16_t kDisplayEdited = 0x0004;
constexpr uint16_t kDisplayPasting = 0x0008;
constexpr uint16_t kDisplayFreePlacement = 0x0010;
// The chart's free placement as a property (a boolean).
constexpr uint32_t kPropCgFreePlacement = 0x16A8A9A;
constexpr uint16_t kDisplayGraphShown = 0x0080;
constexpr uint16_t kDisplayTitleShown = 0x0020;
constexpr uint16_t kDisplayLegendShown = 0x0040;
constexpr uint16_t kDisplay2D = 0x0100;
constexpr uint16_t kDisplay2DDepth = 0x0200;
constexpr uint16_t kDisplay3DOneLayer = 0x0400;
constexpr uint16_t kDisplay3D = 0x0800;
// A chart dialog edits a preview copy of the chart (the chart's own changes wait).
constexpr uint16_t kDisplayModalEditing = 0x4000;

// Change results of a chart object's SetProperty.
// The variants of the default line style (CGContents::DefaultLine).
constexpr uint8_t kDefaultLineSecond = 0x01;
constexpr uint8_t kDefaultLineSquareCaps = 0x02;
constexpr uint8_t kDefaultLineRound = 0x04;
constexpr uint8_t kDefaultLineThin = 0x08;
constexpr uint8_t kDefaultLineFillColour = 0x10;
constexpr int32_t kCgChanged = 0x3C028;
constexpr int32_t kCgChangedRedraw = 0x16A8818;
constexpr int32_t kCgChangedRecalc = 0x16A8828;
constexpr int32_t kCgChangedQuiet = 0x16A8838;
constexpr int32_t kCgChangedLayout = 0x16A8848;
constexpr int32_t kCgNoSmallTextPart = static_cast<int32_t>(0x8003B038);
constexpr int32_t kCgNoDisplayerGroups = static_cast<int32_t>(0x816C2018);
constexpr int32_t kCgNoDisplayerGroups2 = static_cast<int32_t>(0x816C2028);

constexpr uint16_t kDisplayDimensions = 0x0F00;
// A new chart shows its graph, flat.
constexpr uint16_t kDisplayNewChart = 0x0180;

// The chart's change notice, and its parameter naming the object that changed.
constexpr uint32_t kMsgCgChanged = 0x3C334;
constexpr uint32_t kElemCgChangedObject = 0x16A8877;
constexpr int32_t kStatusCgNoDocument = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusCgCloneRefused = static_cast<int32_t>(0x80050818);
// The views filters of ViewsPassing: only open views, only plain views.
constexpr uint32_t kCgViewsOpenOnly = 0x14519E7;
constexpr uint32_t kCgViewsPlainOnly = 0x14519F7;
// The component size of a chart outside free placement without a print handler (16.16).
constexpr Fixed kCgDefaultWidth = 0x1F80000;  // 504 points
constexpr Fixed kCgDefaultHeight = 0x1B00000; // 432 points
// Dimension checks of SetType: which dimensions the chart type's kind allows.
struct TGDimensionRule {
    bool flat, flatDepth, oneLayer3D, full3D;
};

// The plain number format, and the first document format whose series keep data of their own.
constexpr int16_t kCgPlainFormat = 1;
constexpr int16_t kCgFormatSeriesData = 0x300;

// Note codes of the module document: a value list is full.
constexpr int16_t kCgNoteListFull = 4;

class CGContents : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGContents();
    // A new chart on the owner's storage, in the owner's document, under its component entry.
    explicit CGContents(const CObject* owner, int32_t index = 0);
    CGContents(const RItem& item, TClassInstanceSize size);
    ~CGContents() override;
    // A new chart is set up by the component and takes the property record (refused:
    // kStatusPropertyRefused); then its module document is made and its print handler attached.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    // "Chart n", numbered by the module document.
    CStr* CreateDefaultName() override;
    // Attaches the chart's print handler unless the chart is fixed, lies in the clipboard
    // document or has one already.
    void AttachPrintHandler();
    // Reading: the several-views flag goes; once the cluster is read, missing lists are made
    // and an old reference list is converted.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Pass 0 makes the copy (a partial copy, asked with a selection of series, keeps only its
    // graph); a block status other than 0 and 0x51040 is refused.
    CObject* Clone(TClonePB* pb) override;
    uint32_t ReservedA() const { return reservedA; }
    void SetReserved(uint32_t a, uint32_t b) {
        reservedA = a;
        reservedB = b;
    }
    uint32_t ReservedB() const { return reservedB; }
    uint32_t GalleryGroup() const { return galleryGroup; }
    int16_t GalleryEntry() const { return galleryEntry; }
    void SetGalleryChoice(uint32_t group, int16_t entry) {
        galleryGroup = group;
        galleryEntry = entry;
    }
    // Gives the chart the kind of the gallery entry: the group by its name (none: the current
    // group) and the entry's number; the undo history goes, as for every change of kind. A
    // query changes nothing.
    int32_t ApplyGallery(TMessage* message, const TValue* groupName, int16_t entry,
                         const TValue* typeFlag);
    static void RegisterGalleryMessages();
    CGOldRefereList* OldReferences() const { return oldReferences; }
    void SetOldReferences(CGOldRefereList* old);
    CGContents(const CGContents&) = delete;
    CGContents& operator=(const CGContents&) = delete;

    uint16_t DisplayFlags() const { return displayFlags; }
    void SetDisplayFlags(uint16_t f) { displayFlags = f; }
    // The size of one printed page of the chart (16.16), over which the open view draws its
    // page breaks.
    TPoint PageSize() const { return pageSize; }
    void SetPageSize(const TPoint& size) { pageSize = size; }
    // Not in the full three-dimensional display mode.
    bool FlatOrOneLayer() const {
        return (displayFlags & (kDisplay2D | kDisplay2DDepth | kDisplay3DOneLayer)) != 0;
    }

    CStrList* StringPool() const { return pool; }
    // The contents that this one links to, or this one.
    CGContents* Master() { return this; }

    // The chart type (one reference).
    CGType* GetType() const { return type; }
    // The displayer group new series of the chart take their displayer from.
    uint32_t DisplayerGroup() const { return displayerGroup; }
    void SetDisplayerGroup(uint32_t group) { displayerGroup = group; }
    // Installs the chart type. Replacing one changes the kind: the old type stores its
    // settings in the dictionaries below and hands its category colours to the new one, which
    // then takes the settings it finds there.
    void SetType(CGType* t);
    // The dictionary a chart type's settings travel through across a change of kind; made on
    // first use for an owner (*made then says so); null without one.
    CPropertyDict* TypePropertyDict(CObject* owner, bool* made);
    // The draw styles that travel beside them by tag; an entry holds one use of its style.
    bool ColourDictEntry(uint32_t tag, int16_t* style) const;
    void SetColourDictEntry(uint32_t tag, int16_t style) { colourDict[tag] = style; }
    // The three view rotation angles, in degrees.
    double ViewRotation(int axis) const { return axis >= 0 && axis < 3 ? viewRotation[axis] : 0; }
    void SetViewRotation(int axis, double degrees) {
        if (axis >= 0 && axis < 3) viewRotation[axis] = degrees;
    }
    // The document's draw styles (null while the contents has no document); a list set here
    // stands in for them.
    CDrawStyleList* DrawStyles() const;
    void SetDrawStyles(CDrawStyleList* list) { drawStyles = list; }
    // The chart's own 3D view parameters, which a chart view's focus draws with: embedded in
    // the contents and stored with it (rotation, eye, light, scales and offsets); a chart
    // stored before they were kept reads the defaults, turned as its type says.
    CGView3DParam* ViewParams();
    // The eye and light settings as properties (view_3d_param.h names them): 16-bit whole values,
    // refused while the chart is flat; set within their limits, a light at the origin turning
    // the lighting off.
    int32_t GetViewSetting(uint32_t tag, TValue* out);
    int32_t SetViewSetting(uint32_t tag, const TValue* value);
    // The black draw style, and the colour of a face cut at the plot box: the black style in
    // cut mode (bits 0x11 of the view flags read exactly 0x01), else the colour. The caller
    // passes the flags of the parameters it draws with, which are the contents' own in
    // ordinary drawing.
    int16_t BlackStyle() const { return blackStyle; }
    void SetBlackStyle(int16_t style) { blackStyle = style; }
    int16_t CutColor(int16_t colour, uint8_t viewFlags) const;

    // The axes of the chart by their axis key, shared by the chart types (made on first use,
    // one reference on each axis).
    CObjectDict* ScalerDict();
    // The series of the chart in display order, main before overlay (made on first use).
    CGSeriesList* SeriesList();
    // The last order number given to a series, and the next one.
    int32_t SeriesCounter() const { return seriesCounter; }
    int32_t NextSeriesNumber() { return ++seriesCounter; }

    // The per-value overrides of every series (null until a series first needs them; made
    // after the undo state is recorded).
    CGSeriesXDataList* XDataList() const { return xdataList; }
    CGSeriesXDataList* MakeXDataList();

    // The document's default line style (the second one for flag 0x1) with one use taken for
    // the caller, made into a variant as the flags ask: 0x2 square caps, else 0x4 rounded caps
    // and joins; 0x8 a width of 1 pt; 0x10 the default fill's colour. 0 without draw styles.
    int16_t DefaultLine(uint8_t flags);
    // The document's default fill with one use taken for the caller; 0 without draw styles.
    int16_t DefaultFill();

    // The series of a group (1 main, 2 overlay, 3 both), 1-based, as the series list keeps
    // them. A series is added to group 1 or 2; one added without an order number takes the next
    // one, so that it sorts last.
    int32_t CountSeries(int group) const;
    CGSeries* QuickGetCGSeries(int32_t position, int group) const;
    void AddSeries(CGSeries* series, int group);

    // The contents' own value lists by tag; null when missing. Kind flags 0x40 | 0x80 make a
    // missing one as a text list (the category names).
    CGValueList* GetValueList(uint32_t tag, uint16_t kindFlags);
    // Whether a text list of the contents or of its series keeps the small-text part; the
    // token then names the list's owner.
    bool IsSmallTextIndexUsedSomeWhere(uint32_t part, TToken* token);
    void AddValueList(CGValueList* list);

    // The value kind registered for a list tag and axis group (0: unknown).
    uint32_t GetKindForValueList(uint32_t tag, bool second) const;
    void RegisterValueListTypeAndKind(uint32_t tag, uint32_t kind, bool second);

    // The default number format of a label kind: the plain default for 0, the percent format
    // for 'Perc', the document's named format of the other known codes, else format 1.
    int16_t DefaultPicFormat(int16_t format, uint32_t kind) const;
    // The string (of the chart module's list 6043) that names the number format of a code, or
    // 0 for a code without one.
    static int32_t DefaultPicFormatName(uint32_t code);
    // The document's format named by that string (else it is taken from the document's format
    // list on first need).
    void SetNamedFormat(int32_t name, int16_t format) { namedFormats[name] = format; }
    void SetDefaultFormats(int16_t plain, int16_t percent) {
        defaultFormat = plain;
        percentFormat = percent;
    }

    // The axes adapt to changed values of the lists of a tag.
    void ValidateAllScalings(uint32_t tag) { ++validations[tag]; }
    int32_t Validations(uint32_t tag) const;

    // The chart's selection in the window a token names (made when `make` is 1); null when
    // there is none.
    CGSelection* GetSelection(int make, const TValue* window);
    // The numbered list of the chart's selectable objects, of every kind (made on first use;
    // the contents holds it).
    CGSelObjectsInd* SelObjectsInd();

    // The document the chart lies in: the one given, else its storage's (null outside one).
    CMivoDocument* ChartDocument() const;
    void SetChartDocument(CMivoDocument* document) { chartDocument = document; }
    // The document's chart module document, made on first use; null outside a document.
    CGModuleDocument* ModuleDocument();
    // The module document tells the user (4: a value list is full); a hook hears every note.
    void NoteUser(int16_t code);
    using TNoteHook = std::function<void(int16_t)>;
    void SetNoteHook(TNoteHook hook) { noteHook = std::move(hook); }

    // Pastes every block of the cells into the chart (options: cell_data_paste.h); the
    // selection, when given, announces the change once. The options the paste ended with are
    // kept as the last paste options.
    int32_t CGCellDataPaste(TMessage* message, CCellDataInterface* cells, CGSelection* selection,
                            CGUndoer* undo, uint32_t options);
    // A new series at the end of the main group, initialised and in the automatic fill of its
    // place (the series list holds it); with `firstOrder` it takes the next order number.
    CGSeries* AddCGSeriesAtEnd(bool firstOrder);
    uint32_t LastPasteOptions() const { return pasteOptions; }
    void SetLastPasteOptions(uint32_t options) { pasteOptions = options; }
    // The options a paste into the chart starts with for the target (a token of the chart, or
    // of a cell address of it); a target naming another part throws 0x8007D048.
    uint32_t PasteOptionsFor(const TValue* target) const;
    // Data from a transfer (a paste, a drop): cells of a cell-data interface are pasted; a
    // transfer without them answers 0x8003B028, other kinds of data 0.
    int32_t SetDataFromTransfer(TMessage* message, uint32_t dataClass, const TValue* target,
                                CTransfer* transfer);
    // Data from the object a token names: cells (the source's cell-data interface) or a text
    // are pasted; without a source, or a source without cells, 0x8003B028.
    int32_t SetDataFromToken(TMessage* message, const TValue* target, const TValue* source,
                             uint32_t dataClass, CGSelection* selection);
    // Data from a text the token names (its text access, else its sequential reader): its
    // paragraphs are rows and its tab-separated fields cells; a source without a text answers
    // 0x8003B028.
    int32_t SetDataFromText(TMessage* message, const TValue* target, const TValue* source,
                            CGSelection* chosen);
    static void RegisterDataMessages();

    // The links of the chart's formulas.
    CGReferenceList* ReferenceList() { return references; }
    // The interface the calculation engine reaches the chart's formulas through.
    CGCalcInterface* CalcInterface();
    // Converts an old chart's reference list (the old list is freed).
    void ConvertOldReferences(CGOldRefereList* old);

    // The three stored rectangles and free placement.
    const TRect& GraphRect() const { return graphRect; }
    const TRect& TitleRect() const { return titleRect; }
    const TRect& LegendRect() const { return legendRect; }
    void SetGraphRect(const TRect& r) { graphRect = r; }
    void SetTitleRect(const TRect& r) { titleRect = r; }
    void SetLegendRect(const TRect& r) { legendRect = r; }
    bool FreePlacement() const { return (displayFlags & kDisplayFreePlacement) != 0; }
    // The dimension: 2D (answers false) or 3D (answers true).
    bool Do2D();
    bool Do3D();
    // Keeps one dimension the chart type's kind allows, by the order of preference of the
    // dimension that was set; none when the kind allows none.
    void ValidateDimension(const TGDimensionRule& allowed);

    // The entry of the chart in the document's section list (0 none); ORs the low 16 bits of
    // `flags` into the flags word.
    void SetSectionIndex(int16_t index, uint32_t flags);
    int16_t SectionIndex() const { return sectionIndex; }

    // Views: a view with its flags (bit 0 an open view), and the views a filter lets through
    // (0 every view, kCgViewsOpenOnly, kCgViewsPlainOnly; any other filter none).
    void InsertView(CView* view, uint16_t viewFlags);
    void RemoveView(CView* view);
    std::vector<CView*> ViewsPassing(const TValue* part, uint32_t which) const;
    // Makes a chart view for container entry `containerIndex` in the document's run-time home:
    // with bit 0 of `how` an open view, else a container view; its layout record is of kind 3
    // when bits 0 or 1 are set, else 1. It gets the graph section when the graph is shown and
    // is laid out (one reference for the caller).
    CView* StdView(const TRect& frame, int32_t containerIndex, uint32_t how);
    // A chart view that stands outside any page, for printing and converting the chart: an open
    // view at `model`'s size (without a model at its own desired size), entered in no container
    // and in no list of the chart's views; one reference for the caller.
    CView* ConversionView(CGContainer* model);
    // The chart's open view: a chart view shown on screen whose container flags have the open
    // bit; null when the chart is not open in a window of its own.
    CView* GetOpenView() const;
    // The make-view message: a view of the container the target address names (or of the
    // chart's own place) at the extent given, else at the chart's component size.
    int32_t CreateViewMsg(const TAddress* address, uint32_t kind, const TPoint* size,
                          CObject** out);
    static void RegisterViewMessages();
    // For every chart view: with `relayout` its computed geometry goes and it is laid out and
    // computed again, else with `invalidate` it is only drawn again.
    void InvalidateCache(bool invalidate, bool relayout);
    // Every chart view of the contents shows (or no longer shows) the section of the shown bit
    // (kDisplayGraphShown, kDisplayTitleShown, kDisplayLegendShown): its plot area, title or
    // legend; a title taken away ends an edit of its text.
    void ShowSectionInViews(uint16_t shownBit, bool on);
    // The layout record of container entry `index`, or one of kind 1 from the contents' own
    // rectangles beyond the installed containers; Replace writes it back the same way.
    void GetStoreForView(int32_t index, TGStorePerView* record) const;
    void ReplaceStoreForView(int32_t index, const TGStorePerView& record);
    // Installs the chart in one more container (the token's host is told; without one the
    // slot waits for its host), with a record from its own rectangles; the slot's index.
    int32_t InstallInContainer(const TToken* container = nullptr);
    int32_t CountContainers() const;
    // The component size: outside free placement the page of the chart's print handler (504 x
    // 432 points while no printer tells one); in free placement the corner of the union of the
    // three parts.
    TPoint GetComponentSize() const;
    // The page a chart's page view lays out: the print handler's page, else 504 x 432 points.
    TPoint PrintPageSize() const;
    // The selectable objects of the chart area (which owns the formulas of the contents' own
    // lists), the title and the legend.
    CGSelObject* SelObject() const;
    CGTitleHelper* TitleHelper() const { return titleHelper; }
    CGLegendHelper* LegendHelper() const { return legendHelper; }
    // The chart's own default fill (a draw style whose use the contents holds).
    int16_t DefaultFillStyle() const { return defaultFillStyle; }
    // Where the title and the legend stand (2 top, 3 bottom, 4 right, 5 left).
    uint16_t TitlePlace() const { return titlePlace; }
    uint16_t LegendPlace() const { return legendPlace; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The document's automatic colours changed: every series takes the colour of its position
    // again and the chart is drawn again.
    void AutoColorsChanged();
    // Gives the draw style of the series at the position (from 1) the document's automatic look
    // the colour flags ask for (the module document's cycles).
    void ActualiseAutoDrawStyle(int16_t position, int16_t* style, uint8_t flags);
    // Every series' values are to be drawn again.
    void SetSeriesAllDirty() { ++seriesAllDirty; }
    int32_t SeriesAllDirtyCount() const { return seriesAllDirty; }

    // Acts on a chart object's change result and rewrites it to the plain status: 0x816C2018
    // and 0x816C2028 become 0x8003B038 without anything else.
    void IChanged(int32_t* result, CObject* object, const TValue* partCode);
    // What IChanged did last, for those who follow the views (0 nothing, else the result code).
    int32_t LastViewAction() const { return lastViewAction; }
    int32_t ChangeCount() const { return changeCount; }
    // The undo state is recorded before a change.
    void WantChange() { ++wantChanges; }
    int32_t WantChanges() const { return wantChanges; }
    // Every view of the chart is drawn again.
    void InvalidateViews();
    // The changes in effect that the chart's undo records made (raised when one is applied,
    // lowered when it is undone).
    int32_t DirtyCount() const { return dirtyCount; }
    void ChangeDirtyCount(int32_t delta) { dirtyCount += delta; }

private:
    void AdoptStoredRecordType(TFEFlattenPB* pb);
    // What the cluster read becomes the chart's again: its lists, parts, series and type.
    void AdoptStoredParts(TFEFlattenPB* pb);
    void AdoptStoredSeries(TFEFlattenPB* pb);
    void AdoptStoredType();
    void AdoptStoredHelpers();
    // The making pass of a copy into the head the block holds: entered by the component base,
    // then given this chart's places, flags and objects (`partial`: only its graph, a piece).
    CObject* MakeCopyOf(TClonePB* pb, bool partial);
    // A copy's own objects: copies of this chart's axes, 3D view, type, value lists and series.
    void CloneMembersInto(CGContents* copy, TClonePB* pb);
    // The black and default fill styles of the source, valid in this chart's document.
    void TakeStylesFrom(CGContents* source);
    // The objects of the chart that a formula reference may name as its owner.
    std::unordered_set<const CObject*> LiveReferenceOwners() const;
    void DropOpenViewRecords();
    // Converting the document to a format before series data of their own: every series that
    // can is converted, and the chart is marked changed.
    void ConvertFormat(void* parameterBlock);

    uint32_t reservedA = 0;
    uint32_t reservedB = 0;
    uint32_t displayerGroup = 0;
    uint32_t galleryGroup = kCgDefaultGalleryGroup;
    int16_t galleryEntry = 1;
    uint32_t pasteOptions = 0;
    int16_t blackStyle = 0;
    int16_t defaultFillStyle = 0;
    uint16_t displayFlags = kDisplayNewChart;
    TPoint pageSize{kCgDefaultWidth, kCgDefaultHeight};
    TRect graphRect{-100 << 16, -100 << 16, 100 << 16, 100 << 16};
    TRect legendRect;
    TRect titleRect;
    int16_t sectionIndex = 0;
    CGCalcInterface* calcInterface = nullptr; // owned, made on first request
    CGOldRefereList* oldReferences = nullptr; // owned, only while an old chart is read
    // The chart's container views (they enter and leave themselves), each with its flags (bit 0
    // an open view).
    std::vector<std::pair<CView*, uint16_t>> views;
    CStrList* pool = nullptr;
    CGType* type = nullptr;
    CPropertyDict* typeProperties = nullptr; // owned, made on first use
    std::map<uint32_t, int16_t> colourDict;
    double viewRotation[3] = {};
    CGView3DParam viewParams;             // embedded, stored with the chart
    CDrawStyleList* drawStyles = nullptr; // not held: the document's
    CGSeriesList* seriesList = nullptr;   // owned, made on first use
    int32_t seriesCounter = 0;
    CGSeriesXDataList* xdataList = nullptr; // owned
    CObjectDict* scalerDict = nullptr;      // owned, made on first use
    std::vector<CGValueList*> lists;
    CObjectList* storedLists = nullptr; // the same lists as they are stored
    std::map<std::pair<uint32_t, bool>, uint32_t> kinds;
    std::map<uint32_t, int32_t> validations;
    int16_t AcquireNamedFormat(int32_t name);

    int16_t defaultFormat = 0;
    int16_t percentFormat = 0;
    std::map<int32_t, int16_t> namedFormats;
    TNoteHook noteHook;
    CMivoDocument* chartDocument = nullptr; // not held: the document holds the chart
    CGReferenceList* references = nullptr;  // owned
    int32_t seriesAllDirty = 0;
    CGContentsHelper* contentsHelper = nullptr; // one reference each
    CGTitleHelper* titleHelper = nullptr;
    CGLegendHelper* legendHelper = nullptr;
    uint16_t titlePlace = 2;
    uint16_t legendPlace = 4;
    CGSelection* selection = nullptr;       // one reference
    CGSelObjectsInd* objectIndex = nullptr; // one reference, made on first use
    int32_t lastViewAction = 0;
    int32_t changeCount = 0;
    int32_t wantChanges = 0;
    int32_t dirtyCount = 0;
};
