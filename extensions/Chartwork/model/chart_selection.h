// CGSelection: the selection of a chart in one window: the tokens of what is selected (a chart
// object and, as a rule, a TGSel part code of it), the nesting of changes and the announcement
// of a change once the outermost change ends, the editing mode the chart mouse commands switch
// (sizing, rotation, the whole chart), and the drawing of the selected parts' highlight.
//
// TGShowHilitePB: what one drawing of the selection's highlight needs.
#pragma once

#include "components/kernel/mivo_sel.h"
#include "core/kernel/token.h"

#include <cstdint>
#include <vector>

class CContextTarget;
class CGContainer;
class CGContents;
class CGFocus;
class CGSelection;
class CView;
class IFocus;
struct TPoint;

// Flags: the highlight is hidden; the modes.
constexpr uint8_t kCgSelHiliteHidden = 0x08;
// Set by every update: what is selected changed; the object index looks at it anew.
constexpr uint8_t kCgSelUpdated = 0x06;
constexpr uint8_t kCgSelWholeChartMode = 0x10;
constexpr uint8_t kCgSelSizingMode = 0x20;
constexpr uint8_t kCgSelRotationMode = 0x40;
// The property that says whether the chart can turn in 3D (a boolean).
constexpr uint32_t kPropCgCanRotate = 0x016C183A;
// The mode properties, named by the chart mouse commands' tags (booleans).
constexpr uint32_t kPropCgSizingMode = 0x016B2077;
constexpr uint32_t kPropCgRotationMode = 0x016B2087;
constexpr uint32_t kPropCgWholeChartMode = 0x016B2097;
// The menus of the chart's contextual menu (of the module's resources): the chart with nothing
// selected, and placed by hand; what every menu ends with; series selected, and what may be done
// to them unless the selection refuses kPropCgSymbolShape (series with
// symbols); between series and axes; axes
// selected; the sizing mode.
constexpr int16_t kCgMenuChart = 6000;
constexpr int16_t kCgMenuCommon = 6001;
constexpr int16_t kCgMenuSeries = 6002;
constexpr int16_t kCgMenuSeriesSymbols = 6003;
constexpr int16_t kCgMenuAxes = 6004;
constexpr int16_t kCgMenuChartPlaced = 6006;
constexpr int16_t kCgMenuSeriesAndAxes = 6007;
constexpr int16_t kCgMenuSizing = 6008;
// The sections a highlight block asks for: all, the graph, the legend, the title.
constexpr uint8_t kCgHiliteAllSections = 0;
constexpr uint8_t kCgHiliteGraph = 1;
constexpr uint8_t kCgHiliteLegend = 2;
constexpr uint8_t kCgHiliteTitle = 3;

constexpr uint32_t kCGSelectionClassTag = 0x16C1842;
// The selection's messages: every selected object starts its edit session; the per-series
// overrides go back to the series' own look.
constexpr uint32_t kMsgCgStartEditSessions = 0x16A8F84;
constexpr uint32_t kMsgCgResetOverrides = 0x16A8FB0;
// The element creation of a data class (besides the selections' general one).
constexpr uint32_t kMsgCgCreateElementToo = 0x7D0B4;
// The answer that lets a message go on past the selection.
constexpr int32_t kStatusCgSelGoesOn = static_cast<int32_t>(0x8003B028);
// The status the reset of the overrides starts from.
constexpr int32_t kStatusCgNothingReset = 0x16A8828;
// A selected series is kept from deletion.
constexpr int32_t kStatusCgUndeletable = static_cast<int32_t>(0x816C2068);
// Paste with an empty clipboard.
constexpr int32_t kStatusCgEmptyClipboard = static_cast<int32_t>(0x80067038);
// Paste into the chart: the int16 paste kind, the option "Past", and the selection that takes
// the pasted series.
constexpr uint32_t kElemCgPasteKind = 0x7D1D7;
constexpr uint32_t kElemCgPasteOption = 0x7D147;
constexpr uint32_t kElemCgPasteSelection = 0x7D227;
constexpr int16_t kCgPasteKind = 16;
constexpr uint32_t kCgPasteOptionPast = 0x50617374; // 'Past'

struct TGShowHilitePB {
    CGSelection* selection = nullptr;
    IFocus* focus = nullptr;     // the section's device focus
    CGContainer* view = nullptr; // the chart view
    uint8_t which = kCgHiliteAllSections;
    uint8_t hiliteKind = 0;        // the highlight-symbol mode (see kCgHiliteOpaque)
    CGFocus* chartFocus = nullptr; // the chart focus over the graph's focus
    TValue* part = nullptr;        // the part code of the object drawing now (not held)
    CView* section = nullptr;      // the legend's or the title's own view drawing its marks
};

// The buttons of a click: the main one; those of a context click.
constexpr int32_t kCgButtonMain = 0x01;
constexpr int32_t kCgButtonsContext = 0x06;

class CGSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGSelection() : CGSelection(nullptr) {}
    // The selection of the chart (not held: the chart holds its selection), in no window.
    explicit CGSelection(CGContents* contents);
    // The selection of the chart shown in container `containerIndex` of the view, whose window
    // works through `target`.
    CGSelection(const CObject* owner, CGContents* contents, int16_t containerIndex, CView* view,
                CContextTarget* target);
    CGSelection(const RItem& item, TClassInstanceSize size);
    ~CGSelection() override;
    CGContents* Contents() const { return contents; }
    // The chart goes away before its selection (a window's target may still hold it).
    void ContentsGone();

    const std::vector<TToken>& Tokens() const { return tokens; }
    // Empties the selection and announces the change.
    void Clear();
    // Empties the selection as part of a change: the end of the change announces it.
    void Empty();
    // Adds the token unless the selection holds it already (the same object and an equal
    // part code).
    void AddToken(CObject* object, TValue* partCode);
    void AddToken(const TToken& token) { AddToken(token.Object(), token.PartCode()); }
    // The position (from 1) of the token among the selected ones; 0 when it is not selected
    // or names nothing; 1 for the whole chart in an empty selection.
    int32_t IndexOfToken(const TToken& token) const;
    // Removes the token when it is selected.
    void RemoveToken(const TToken& token);
    // Select All: every entry of a temporary index of all kinds of the chart's objects is
    // selected, as one change (announced once, also when it fails part way).
    void SelectAll();
    // Whether only single values are selected (true for an empty selection).
    bool OnlySingleValues() const;
    // Two part codes name the same part: both none, the same value, or equal TGSel records.
    static bool SamePart(const TValue* a, const TValue* b);

    void BeginChange() { ++nesting; }
    // Lowers the nesting; the outermost end announces a pending change.
    void EndChange();
    void EndUpdate() { EndChange(); }
    int32_t Nesting() const { return nesting; }
    void WillChangeSel(uint16_t how) { CSelection::WillChangeSel(how); }
    int32_t Announcements() const { return announcements; }
    // Every token that names the object goes.
    void RemoveObject(const CObject* object);
    bool ContainsObject(const CObject* object) const;
    // Brings what is selected into view; the windows count it until they scroll.
    using CMivoSel::RevealSelection;
    void RevealSelection() { ++reveals; }
    int32_t Reveals() const { return reveals; }

    uint8_t Flags() const { return flags; }
    bool HiliteHidden() const { return (flags & kCgSelHiliteHidden) != 0; }
    void HideHilites() { flags |= kCgSelHiliteHidden; }
    void ShowHilites() { flags &= uint8_t(~kCgSelHiliteHidden); }
    // Each selected object draws its highlight in the block's sections (nothing while the
    // highlight is hidden); the whole chart has no marks of its own.
    void DrawHilites(TGShowHilitePB* pb);
    void InvalidateHilites(TGShowHilitePB* pb);
    // The marks of what is selected in the legend's or the title's own view (which: the
    // section), drawn in the opaque mode.
    void DrawSectionHilites(IFocus* focus, CView* section, uint8_t which);
    // Asks the chart views to draw the highlight anew.
    void CheckHilite() override;
    // Nothing while the highlight is hidden; else the highlight of every view of the chart is
    // drawn anew on the focus.
    virtual void EraseHilites(IFocus* focus);

    // kPropCgCanRotate: the chart is shown in one-layer 3D or 3D. The chart's object index
    // answers for the selection: the index itself, the entries selected, the chosen parts of
    // an axis or of the walls, the common value of a property of what is selected.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The mode properties: turning sizing or whole-chart mode on keeps the legend when it is
    // selected, else replaces a selection some object of which takes no such mode by the
    // whole chart; rotation mode is kept only for a chart in 3D.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The menus of the contextual menu for what is selected, in their order (appended to `out`
    // as menu resources of the module).
    void AddContextMenus(TValue* out);
    // The rule: the menus for series selected, axes selected, the sizing mode, series with
    // symbols, a chart placed by hand.
    static std::vector<int16_t> ContextMenusFor(bool series, bool axes, bool sizing, bool symbols,
                                                bool placed);
    // Shows the contextual menu in the view at the point (in the view's coordinates); false when
    // there is none to show.
    bool DoContextMenu(CView* view, const TPoint& where, uint16_t how);

    // ---- the commands of a chart window ----
    // Edit > Paste: the clipboard's cells (a sheet's copy), a text the program copied, or
    // another program's tab-separated text become the chart's series; a query answers whether
    // the clipboard offers any. kStatusPassToBase when it holds none of them.
    int32_t Paste(TMessage* message);
    // Edit > Copy: a copy of the chart goes to the clipboard (clone mode `mode`, 15 when 0).
    int32_t CopyToClipboard(TMessage* message, int16_t mode);
    // Edit > Clear: the selected series go, as one step that undo takes back; a query asks
    // whether a series is selected. A series kept from deletion throws kStatusCgUndeletable.
    int32_t DeleteSeries(TMessage* message);
    // The per-value overrides of the selected series (of all when none is selected) go.
    int32_t ResetOverrides(TMessage* message);
    // Every selected object starts its edit session.
    void StartEditSessions();
    // The chart's change notice: inside a change only remembered; else it goes on to the
    // window when it names no part or a selected one.
    int32_t ChangeNotice(TMessage* message);

    // ---- as a component selection ----
    void GetSelectionToken(TValue* out) override;
    uint32_t NeededEvents() override;
    void SwitchNotifications(bool on) override;
    TPolygon* CalcRevealShape(uint16_t how) override;
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;
    int32_t GetSelProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                          uint32_t messageTag) override;
    // Tab and Shift+Tab move to the next part of the chart; the rest as a selection does.
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    // Whether a series not deleted is selected.
    bool SeriesSelected() const;

protected:
    // A selection standing in for another works on a chart of its own (a preview copy).
    void SetContents(CGContents* chart) { contents = chart; }

private:
    static void RegisterMessages();
    int32_t GetSelectionProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag);
    int32_t SetSelectionProperty(uint32_t tag, const TValue* value, const TValue* parameter);
    void DrawOrInvalidate(TGShowHilitePB* pb, bool draw);
    // Counts the change and tells the selection's observers (a palette showing it).
    void Announce();
    void ReselectForMode();

    CGContents* contents = nullptr;
    std::vector<TToken> tokens;
    int32_t nesting = 0;
    uint8_t changeFlags = 0; // 0x01 a change is pending
    uint8_t flags = 0;
    int32_t announcements = 0;
    int32_t reveals = 0;
    bool observing = false;
};
