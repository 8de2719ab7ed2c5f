/*
 * Presents a chart's selectable things as one numbered list of entries (chart, title, legend, axes
 * in use, walls, all series, each series) and translates between entry numbers and tokens in the
 * chart's selection. Validate counts the entries, EntryKind turns a number back into a kind and
 * ordinal, and GetSelToken builds the tokens for it. GetMainSelection reads the selection back as
 * entry numbers and records the kinds it found in state, which the part methods depend on.
 * GetSubSelection answers after a successful Parts call, which evaluates the selection and sets
 * part mode. The object observes the axis dictionary and series list and recounts when either
 * changes.
 */
#include "extensions/Chartwork/model/sel_objects_ind.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/lists/list_value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/xyz_type.h"

#include <algorithm>
#include <string>
#include <vector>

TClass CGSelObjectsInd::sClass(kCGSelObjectsIndClassTag, kCObjectClassTag, 0,
                               &CGSelObjectsInd::RegisterClass);

namespace {

constexpr uint32_t kTypeObjectPointer = 0x3C052;
constexpr uint32_t kTypeChangeCode = 0x3E800;
// The series class names the all-series entry.
constexpr uint32_t kCgSeriesClassTag = 0x16B4842;
// The walls in the order they are selected and tested.
constexpr int16_t kWallOrder[] = {6, 3, 4, 5, 2, 1};
// Series of both groups.
constexpr uint16_t kSeriesBoth = kSeriesMain | kSeriesOverlayGroup;
// Positions of a 3D axis.
constexpr int16_t kAxisPositions3D = 4;
// The codes of every part of an axis: five flat, fourteen in 3D.
constexpr size_t kAllPartCodes2D = 5;
// A flat axis has a title, a unit and one each of line, ticks and labels: 2 + 3 = 5. In 3D the
// last three exist at each of four positions, while title and unit still share one code each: 2 +
// 3 * 4 = 14. GetSubSelection compares its code count with these to recognise a fully selected
// axis.
constexpr size_t kAllPartCodes3D = 14;

// Takes its arguments in the order RegisterClass declares them. The signed status goes through
// uint32_t so that a negative one is not sign-extended where uintptr_t is 64 bits wide.
uintptr_t ValidateHandler(CObject* self, uintptr_t sender, uintptr_t tag) {
    return static_cast<uint32_t>(static_cast<CGSelObjectsInd*>(self)->ValidateMsg(
        reinterpret_cast<CObject*>(sender), static_cast<uint32_t>(tag)));
}

uintptr_t ListChangeHandler(CObject* self, uintptr_t sender, uintptr_t info) {
    return static_cast<uint32_t>(static_cast<CGSelObjectsInd*>(self)->ListChangedMsg(
        reinterpret_cast<CObject*>(sender), reinterpret_cast<TListChangeInfo*>(info)));
}

// A token of the object with a part code made from the record.
TToken PartToken(CObject* object, const TGSel& sel) {
    // NewValue hands over one reference; the TempRef gives it back when the function ends, so
    // callers have nothing to release.
    TempRef<TValue> code(sel.NewValue());
    return TToken(object, code.Get());
}

void AddPart(TToken* list, CObject* object, const TGSel& sel) {
    TempRef<TValue> code(sel.NewValue());
    list->AddTokenToList(object, code.Get(), false, false);
}

// The tokens a token stands for: itself, or the elements of a token list.
std::vector<TToken> TokensOf(const TToken& token) {
    // Returns copies, so the result stays usable after the list or its elements are released. List
    // elements count from 1 and those that are no tokens are skipped. A single token without an
    // object yields an empty vector, so an entry that resolved to nothing adds nothing to the
    // selection.
    std::vector<TToken> all;
    if (TToken::IsTokenList(&token)) {
        const int32_t n = TValueList::CountOf(&token);
        for (int32_t i = 1; i <= n; ++i)
            if (TempRef<TValue> one{
                    static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&token))
                        ->NthElement(i)};
                one && TToken::IsToken(one.Get()))
                all.push_back(*static_cast<const TToken*>(one.Get()));
    } else if (TToken::IsToken(&token) && token.Object()) {
        all.push_back(token);
    }
    return all;
}

// The selection holds the series as a whole: its full token, or a part code of the whole
// series (a click on a value first selects its series so, with the value index 0).
bool SeriesSelected(const CGSelection* selection, const CGSeries* series) {
    // A part code with a non-zero index names one value of the series and does not count; such a
    // token is passed over and the search goes on, since a later token may still hold the whole
    // series.
    if (!series) return false;
    for (const TToken& t : selection->Tokens()) {
        if (t.Object() != series) continue;
        TGSel sel;
        if (!t.PartCode() || (TGSel::From(t.PartCode(), &sel) && sel.index == 0)) return true;
    }
    return false;
}

// Adds the entry's tokens to the selection.
void AddTokens(CGSelection* selection, const TToken& token) {
    // Lists are taken apart first, so the selection receives single tokens that can later be found
    // one by one with IndexOfToken.
    for (const TToken& t : TokensOf(token))
        selection->AddToken(t);
}

// Keeps the codes distinct. Two selected axes that both have their title selected give the title
// code once, and the test for "all parts" in GetSubSelection compares the vector's size, which a
// duplicate would falsify.
void AddCode(std::vector<int32_t>* codes, int32_t code) {
    if (std::find(codes->begin(), codes->end(), code) == codes->end()) codes->push_back(code);
}

// Rewrites the caller's value as a list of integers; no codes give a list without elements. A null
// out is allowed, because Parts runs GetMainSelection for its effect on state alone.
void PutCodes(TValue* out, const std::vector<int32_t>& codes) {
    if (!out) return;
    auto* list = static_cast<TValueList*>(out);
    list->Set(kTypeEmpty, 0);
    list->ConvertToList(static_cast<int>(codes.size()));
    for (int32_t code : codes) {
        TValue element(kTypeInt32, static_cast<uint32_t>(code));
        list->AddElement(&element, true);
    }
}

// Raises the selection's nesting for a change and lowers it again on every path; an exception
// of the change is thrown only once the nesting is back.
template <typename F>
void ChangeSelection(CGSelection* selection, F&& change) {
    // BeginChange and EndChange must pair up. The exception is therefore parked until EndChange
    // has run and is then passed on to the caller, with the changes made so far left in place.
    selection->BeginChange();
    selection->WillChangeSel(0);
    CException* held = nullptr;
    try {
        change();
    } catch (CException* e) {
        held = e;
    }
    selection->EndChange();
    if (held) throw held;
}

} // namespace

void CGSelObjectsInd::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGSelObjectsInd), nullptr);
    // Never stored: no constructor, no fields; only the two notices it observes.
    const int32_t validate = RegisterMethod(&sClass, kMsgCgChanged, &ValidateHandler);
    AddParameter(&sClass, validate, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    // The change code is optional, so the notice can be sent with the sender alone.
    AddParameter(&sClass, validate, kElemDirectObject, kTypeChangeCode, kParamOptional, 4, 0);
    const int32_t change = RegisterMethod(&sClass, kMsgListChange, &ListChangeHandler);
    AddParameter(&sClass, change, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    AddParameter(&sClass, change, kElemListChange, kTypeListChangePtr, 0, sizeof(void*), 0);
}

// Kind bits outside kSelIndAllKinds are dropped. The counts are set up here by Validate, and from
// then on the notices keep them current.
CGSelObjectsInd::CGSelObjectsInd(CGContents* contents_, uint16_t kinds_)
    : contents(contents_), kinds(static_cast<uint16_t>(kinds_ & kSelIndAllKinds)) {
    Observe(true);
    Validate();
}

CGSelObjectsInd::~CGSelObjectsInd() {
    Observe(false);
}

// Switching on attaches to the axis dictionary and the series list only for the kinds asked for,
// and is done once, from the constructor. Switching off clears both pointers, so a second call, as
// when the destructor follows DeInstall, finds nothing to remove.
void CGSelObjectsInd::Observe(bool on) {
    if (!on) {
        if (observedAxes) observedAxes->RemoveObserver(this);
        if (observedSeries) observedSeries->RemoveObserver(this);
        observedAxes = observedSeries = nullptr;
        return;
    }
    if (!contents) return;
    if (kinds & kSelIndAxes) {
        observedAxes = contents->ScalerDict();
        if (observedAxes) observedAxes->AddObserver(this);
    }
    if (kinds & kSelIndSeries) {
        observedSeries = contents->SeriesList();
        if (observedSeries) observedSeries->AddObserver(this);
    }
}

// Cuts the object off from the chart while others may still hold it. The observers go first, then
// contents becomes null, which the other methods test before they reach into the chart; the zeroed
// counts leave no entries.
void CGSelObjectsInd::DeInstall() {
    Observe(false);
    contents = nullptr;
    state = 0;
    namedAxes = fixedEntries = seriesEntries = 0;
    // A palette showing the list shows it empty.
    if (HasObservers()) Changed(0, false);
}

// ---- counting ----

int16_t CGSelObjectsInd::SeriesCount3() const {
    // Counts main and overlay series together. The count decides whether axes, walls and the
    // all-series entry are listed at all; the number of series entries comes from the series list
    // itself.
    return contents ? static_cast<int16_t>(contents->CountSeries(kSeriesBoth)) : 0;
}

bool CGSelObjectsInd::IsXYZType() const {
    CGType* type = contents ? contents->GetType() : nullptr;
    return type && (type->KindIsA(kCGXYZTypeClassTag) || CObject::IsA(type, kCGXYZTypeClassTag));
}

// A 2D chart drawn with depth counts as flat too: its axes have one position, so part codes carry
// index 0 or no position offset.
bool CGSelObjectsInd::ChartIn2D() const {
    return contents && (contents->DisplayFlags() & (kDisplay2D | kDisplay2DDepth)) != 0;
}

// Walls are listed when the owner asked for them and the current chart type draws a frame with
// walls. Both Validate and EntryKind use this test, so that counting and numbering agree.
bool CGSelObjectsInd::IncludeWallSelection() const {
    CGType* type = contents ? contents->GetType() : nullptr;
    return (kinds & kSelIndWalls) && type && (type->FrameFlags() & kTypeFrameWalls);
}

// Decides whether single walls can be chosen. Once GetMainSelection has evaluated the selection, a
// wall must be among the selected things; before that, having asked for walls is enough. The chart
// must also be of the XYZ type and not plain 2D.
bool CGSelObjectsInd::IncludeWallPartSelection() const {
    if (!IncludeWallSelection()) return false;
    const uint16_t bits = (state & kSelIndEvaluated) ? state : kinds;
    return (bits & kSelIndWalls) && !(contents->DisplayFlags() & kDisplay2D) && IsXYZType();
}

// Recounts from nothing and clears state, so what was known about the selection is lost and
// GetMainSelection must run again before parts are asked for. Example with all kinds, two series,
// two axes in use and no walls: fixedEntries is 3 for chart, title and legend plus 1 for all
// series, namedAxes is 2 and seriesEntries is 2.
void CGSelObjectsInd::Validate() {
    state = 0;
    namedAxes = fixedEntries = seriesEntries = 0;
    if (!contents) return;
    fixedEntries =
        static_cast<int16_t>(((kinds & kSelIndChart) ? 1 : 0) + ((kinds & kSelIndTitle) ? 1 : 0) +
                             ((kinds & kSelIndLegend) ? 1 : 0));
    const int16_t series = SeriesCount3();
    // Without a series no axis is listed. The loop asks for axis 1, 2 and so on until none comes
    // back, so axes that are not in use are never counted.
    if ((kinds & kSelIndAxes) && series > 0) {
        int16_t n = 0;
        while (GetScalerByIndex(static_cast<int16_t>(n + 1)))
            ++n;
        namedAxes = n;
    }
    // Walls and the all-series entry are counted as fixed entries although they are numbered after
    // the axes; EntryKind places them. All series is offered from two series up, since with one it
    // would repeat that series' own entry.
    if (IncludeWallSelection() && series > 0) ++fixedEntries;
    if ((kinds & kSelIndAllSeries) && series > 1) ++fixedEntries;
    if (kinds & kSelIndSeries) {
        CGSeriesList* list = contents->SeriesList();
        seriesEntries = list ? static_cast<int16_t>(list->Count()) : 0;
    }
}

// Walks the groups in display order, taking each one's size off the number. In the example of four
// fixed entries, two axes and two series, entries 1 to 3 are chart, title and legend, 4 and 5 the
// axes, 6 all series, 7 and 8 the series. Entry 7 becomes 4 after the first three, 2 after the
// axes and 1 after all series, so it is series 1. The conditions must match those in Validate, or
// every later entry shifts.
uint16_t CGSelObjectsInd::EntryKind(int32_t entry, int16_t* ordinal) const {
    if (ordinal) *ordinal = 0;
    if (!contents || entry < 1 || entry > Count()) return 0;
    for (uint16_t kind : {kSelIndChart, kSelIndTitle, kSelIndLegend}) {
        if (!(kinds & kind)) continue;
        if (--entry == 0) return kind;
    }
    if (entry <= namedAxes) {
        if (ordinal) *ordinal = static_cast<int16_t>(entry);
        return kSelIndAxes;
    }
    entry -= namedAxes;
    const int16_t series = SeriesCount3();
    // The decrement comes last in each condition: an entry that is not listed takes no number,
    // while one that is listed uses up its number even when it is not the one sought.
    if (IncludeWallSelection() && series > 0 && --entry == 0) return kSelIndWalls;
    if ((kinds & kSelIndAllSeries) && series > 1 && --entry == 0) return kSelIndAllSeries;
    if (entry >= 1 && entry <= seriesEntries) {
        if (ordinal) *ordinal = static_cast<int16_t>(entry);
        return kSelIndSeries;
    }
    return 0;
}

// ---- axes ----

CGScaler* CGSelObjectsInd::GetScalerByIndex(int16_t n) {
    // The name is fetched for the position that comes with it and released on return. The position
    // is needed because the ordinal counts axes in use while the dictionary also holds others.
    int16_t position = 0;
    TempRef<CStr> name(GetScalerNameByIndex(n, &position));
    if (!name || !contents) return nullptr;
    CObject* axis = nullptr;
    contents->ScalerDict()->Get(position, &axis);
    return CObject::IsA(axis, kCGScalerClassTag) ? static_cast<CGScaler*>(axis) : nullptr;
}

// Returns the name with a reference the caller must release, or null past the last axis. Example:
// with an unused axis at dictionary position 1 and used, named ones at 2 and 3, n = 2 gives the
// name of the axis at position 3 and sets listPosition to 3.
CStr* CGSelObjectsInd::GetScalerNameByIndex(int16_t n, int16_t* listPosition) {
    if (listPosition) *listPosition = 0;
    if (n < 1) return nullptr;
    int16_t ordinal = 0;
    int16_t position = 0;
    while (CStr* name = GetNextScalerNameByPrevIndex(&ordinal, &position)) {
        if (ordinal == n) {
            if (listPosition) *listPosition = position;
            return name;
        }
        // Each name passed on the way carries its own reference, which has to be given back here.
        name->Release();
    }
    return nullptr;
}

// One step of a walk: start with both numbers at 0 and pass them back unchanged. The search
// resumes just after listPosition; ordinal rises by one for each axis found. Entries that are no
// scaler, are not in use or have no name are skipped without a number. At the end both values keep
// their last state and null is returned.
CStr* CGSelObjectsInd::GetNextScalerNameByPrevIndex(int16_t* ordinal, int16_t* listPosition) {
    const CGModule* module = CGModule::sCGModule;
    if (!contents || !module || !listPosition) return nullptr;
    CObjectDict* dict = contents->ScalerDict();
    if (!dict) return nullptr;
    for (int32_t i = *listPosition + 1; i <= dict->Count(); ++i) {
        CObject* object = nullptr;
        if (!dict->Get(i, &object) || !CObject::IsA(object, kCGScalerClassTag)) continue;
        auto* axis = static_cast<CGScaler*>(object);
        if (!axis->CurrentlyUsed()) continue;
        CStr* name = module->GetNameForTag(axis->AxisKey());
        if (!name) continue;
        *listPosition = static_cast<int16_t>(i);
        if (ordinal) ++*ordinal;
        // The caller gets its own reference, to be released like that of a newly made string.
        name->AddRef();
        return name;
    }
    return nullptr;
}

// Appends one token per requested part of the axis to the list. A position above 0 limits a 3D
// axis to that position; 0 means all four, so a full 3D axis gives 20 tokens and a flat one 5.
// Ticks are stored under kAxisPartMajorGrid and labels under kAxisPartMinorGrid, and
// GetSubSelection reads them back the same way.
void CGSelObjectsInd::SelectFullScaler(CGScaler* axis, TToken* list, int32_t position, bool line,
                                       bool title, bool unit, bool ticks, bool labels) {
    if (!axis || !list || !contents) return;
    const auto at = [](uint32_t part, int32_t index, int16_t sub) {
        TGSel sel;
        sel.part = part;
        sel.index = static_cast<int16_t>(index);
        sel.subIndex = sub;
        return sel;
    };
    // An axis with a single position is treated as flat even in a 3D chart, and its line, title
    // and unit carry index 0. With position 0 the loop runs once, for index 0.
    if (ChartIn2D() || axis->PositionCount() == 1) {
        if (line) AddPart(list, axis, at(kAxisPartLine, 0, 0));
        if (title) AddPart(list, axis, at(kPartCgText, 0, kAxisTextTitle));
        if (unit) AddPart(list, axis, at(kPartCgText, 0, kAxisTextUnit));
        for (int32_t i = position; i <= 0; ++i) {
            if (ticks) AddPart(list, axis, at(kAxisPartMajorGrid, i, 0));
            if (labels) AddPart(list, axis, at(kAxisPartMinorGrid, i, 0));
        }
        return;
    }
    const int32_t first = position > 0 ? position : 1;
    const int32_t last = position > 0 ? position : kAxisPositions3D;
    CGType* type = contents->GetType();
    // On the Z axis of a 3D category chart the title takes sub-index 1 instead of kAxisTextTitle.
    // GetSubSelection makes the matching exception, accepting sub-indexes from 1 to the series
    // count there as the title.
    const bool depthLabels = type && type->IsCategoryChart() &&
                             (contents->DisplayFlags() & kDisplay3D) &&
                             axis->AxisKey() == kCgAxisTagZ;
    for (int32_t d = first; d <= last; ++d) {
        if (line) AddPart(list, axis, at(kAxisPartLine, d, 0));
        if (title) AddPart(list, axis, at(kPartCgText, d, depthLabels ? 1 : kAxisTextTitle));
        if (unit) AddPart(list, axis, at(kPartCgText, d, kAxisTextUnit));
    }
    for (int32_t d = first; d <= last; ++d) {
        if (ticks) AddPart(list, axis, at(kAxisPartMajorGrid, d, 0));
        if (labels) AddPart(list, axis, at(kAxisPartMinorGrid, d, 0));
    }
}

// ---- entries ----

void CGSelObjectsInd::AddWallTokens(TToken* list) const {
    // A wall has no object of its own: its token names the chart type, with the wall's number as
    // index. Without a type the list is left as it was.
    CGType* type = contents ? contents->GetType() : nullptr;
    if (!type) return;
    for (int16_t wall : kWallOrder) {
        TGSel sel;
        sel.part = kPartCgWall;
        sel.index = wall;
        AddPart(list, type, sel);
    }
}

// Leaves a token, a token list or, for an entry that does not exist or cannot be resolved, an
// empty token. Callers pass the result through TokensOf, which copes with all three.
void CGSelObjectsInd::GetSelToken(TToken* out, int32_t entry) {
    if (!out) return;
    *out = TToken();
    int16_t ordinal = 0;
    switch (EntryKind(entry, &ordinal)) {
    case kSelIndChart:
        *out = TToken(contents->SelObject(), nullptr);
        break;
    case kSelIndTitle: {
        TGSel text;
        text.part = kPartCgText;
        *out = PartToken(contents->TitleHelper(), text);
        break;
    }
    case kSelIndLegend:
        *out = TToken(contents->LegendHelper(), nullptr);
        break;
    case kSelIndAxes:
        SelectFullScaler(GetScalerByIndex(ordinal), out, 0, true, true, true, true, true);
        break;
    case kSelIndWalls:
        AddWallTokens(out);
        break;
    case kSelIndAllSeries: {
        CGSeriesList* list = contents->SeriesList();
        for (int16_t i = 1; list && i <= list->Count(); ++i)
            if (CGSeries* series = list->QuickGetCGSeries(i, kSeriesMain)) {
                // The displayer knows which tokens make up the full series; a series that has none
                // at present is represented by its bare object.
                if (CGDisplayer* displayer = series->CurrentDisplayer())
                    displayer->AddFullSeriesToken(out);
                else
                    out->AddTokenToList(series, nullptr, false, false);
            }
        break;
    }
    case kSelIndSeries: {
        CGSeriesList* list = contents->SeriesList();
        CGSeries* series = list ? list->QuickGetCGSeries(ordinal, kSeriesMain) : nullptr;
        if (!series) break;
        if (CGDisplayer* displayer = series->CurrentDisplayer()) {
            displayer->AddFullSeriesToken(out);
            // A list of one is the token itself.
            const std::vector<TToken> one = TokensOf(*out);
            if (one.size() == 1) *out = one.front();
        } else {
            *out = TToken(series, nullptr);
        }
        break;
    }
    default:
        break;
    }
}

// The caller receives a reference in every case where a name is returned. Names from the module
// are given one in moduleName, to match the strings that are newly made for axes and series.
CStr* CGSelObjectsInd::EntryName(int32_t entry) {
    int16_t ordinal = 0;
    const uint16_t kind = EntryKind(entry, &ordinal);
    const CGModule* module = CGModule::sCGModule;
    const auto moduleName = [module](uint32_t tag) -> CStr* {
        CStr* name = module ? module->GetNameForTag(tag) : nullptr;
        if (name) name->AddRef();
        return name;
    };
    switch (kind) {
    case kSelIndChart:
        return moduleName(kCGContentsClassTag);
    case kSelIndTitle:
        return moduleName(kElemCgTitle);
    case kSelIndLegend:
        return moduleName(kElemCgLegend);
    case kSelIndAxes:
        return GetScalerNameByIndex(ordinal, nullptr);
    case kSelIndWalls:
        return moduleName(kPartCgWall);
    case kSelIndAllSeries:
        return moduleName(kCgSeriesClassTag);
    case kSelIndSeries: {
        CGSeriesList* list = contents->SeriesList();
        CGSeries* series = list ? list->QuickGetCGSeries(ordinal, kSeriesMain) : nullptr;
        if (!series) return nullptr;
        const std::u16string text = series->NameText();
        // A series without a name of its own goes by its default name.
        TempRef<CStr> label(text.empty() ? series->CreateDefaultName() : new CStr(text.c_str()));
        // Guards the substitution below, which needs a string even when no default name could be
        // made.
        if (!label) label.Attach(new CStr);
        // The module's string is a pattern whose parameter 0 is replaced by the series' label.
        // When the pattern is unavailable the label itself is returned, with Forget passing its
        // reference to the caller.
        CStr* name = CgNewModuleString(kCgSeriesEntryNameList, kCgSeriesEntryNameItem);
        if (!name) return label.Forget();
        name->ReplaceParam(label.Get(), 0);
        return name;
    }
    default:
        return nullptr;
    }
}

// Adds to what is already selected and does not empty the selection or open a change itself. With
// both the all-series entry and single series listed, the same series are offered to AddToken
// twice.
void CGSelObjectsInd::SelectAll(CGSelection* selection) {
    if (!selection || !contents) return;
    for (int32_t entry = 1; entry <= Count(); ++entry) {
        TToken token;
        GetSelToken(&token, entry);
        AddTokens(selection, token);
    }
}

// ---- the selection ----

int32_t CGSelObjectsInd::GetMainSelection(CGSelection* selection, TValue* out) {
    // Part mode survives the re-evaluation; the kind bits and the evaluated bit are built afresh.
    // Chart, title and legend need their exact token in the selection, while for an axis any part
    // of it is enough, and for the walls any one wall.
    state &= kSelIndPartMode;
    if (!selection || !contents) return kStatusNotHandled;
    std::vector<int32_t> entries;
    const auto contains = [selection](const TToken& token) {
        return selection->IndexOfToken(token) > 0;
    };
    for (int32_t entry = 1; entry <= Count(); ++entry) {
        int16_t ordinal = 0;
        const uint16_t kind = EntryKind(entry, &ordinal);
        bool selected = false;
        switch (kind) {
        case kSelIndChart:
        case kSelIndTitle:
        case kSelIndLegend: {
            TToken token;
            GetSelToken(&token, entry);
            selected = contains(token);
            break;
        }
        case kSelIndAxes:
            selected = selection->ContainsObject(GetScalerByIndex(ordinal));
            break;
        case kSelIndWalls: {
            TToken walls;
            AddWallTokens(&walls);
            for (const TToken& wall : TokensOf(walls))
                selected = selected || contains(wall);
            break;
        }
        case kSelIndAllSeries: {
            CGSeriesList* list = contents->SeriesList();
            // An empty list must not count as "all selected", hence the start value. The loop
            // stops at the first series that is not held as a whole.
            bool all = list && list->Count() > 0;
            for (int16_t i = 1; all && i <= list->Count(); ++i)
                all = SeriesSelected(selection, list->QuickGetCGSeries(i, kSeriesMain));
            // All series comes before the single series in the numbering, so returning here keeps
            // those out of the answer. Entries found earlier, such as an axis, stay in it. The
            // evaluated bit is not set on this path, so GetSubSelection answers "not handled"
            // afterwards.
            if (all) {
                // Every series selected: the one entry stands for them all.
                entries.push_back(entry);
                state |= kSelIndAllSeries;
                PutCodes(out, entries);
                return 0;
            }
            break;
        }
        case kSelIndSeries: {
            CGSeriesList* list = contents->SeriesList();
            CGSeries* series = list ? list->QuickGetCGSeries(ordinal, kSeriesMain) : nullptr;
            selected = SeriesSelected(selection, series);
            break;
        }
        default:
            break;
        }
        if (!selected) continue;
        entries.push_back(entry);
        state |= kind;
    }
    state |= kSelIndEvaluated;
    PutCodes(out, entries);
    return 0;
}

// Replaces the whole selection with the tokens of one entry. A number that matches no entry leaves
// the selection empty. Clearing state afterwards is needed because its kind bits described the old
// selection.
int32_t CGSelObjectsInd::SetMainSelection(CGSelection* selection, const TValue* entry) {
    if (!selection || !contents || !entry) return 0;
    const int32_t n = entry->GetInt32();
    ChangeSelection(selection, [&] {
        selection->Empty();
        TToken token;
        GetSelToken(&token, n);
        AddTokens(selection, token);
    });
    state = 0;
    return kCgChanged;
}

int32_t CGSelObjectsInd::Parts(CGSelection* selection, uint32_t tag, TValue* out) {
    if (!selection || !contents) return kStatusNotHandled;
    // Run for its effect on state: GetSubSelection needs the kinds of the current selection.
    GetMainSelection(selection, nullptr);
    int32_t answer = kStatusNotHandled;
    bool first = true;
    // Works on a copy of the tokens, so the loop does not depend on the selection staying
    // unchanged while objects answer. An object selected through several parts is asked once for
    // each of them.
    const std::vector<TToken> tokens = selection->Tokens();
    for (const TToken& token : tokens) {
        CObject* object = token.Object();
        CGSelObject* chartObject = CGSelObject::OfToken(token);
        if (!object || (chartObject && !chartObject->IsInDisplay())) continue;
        // Each object answers on its own; a refusal or a second, different answer leaves no
        // common value.
        TValue one;
        answer = object->GetProperty(tag, &one, nullptr, false);
        // Compares with the value kept from the first object. If one object answers 3 and the next
        // 5, out becomes empty and the second object's status is returned; with a null out only
        // status and single value are checked. When no displayed object is selected, the result
        // stays "not handled".
        const bool common =
            answer >= 0 && one.IsSingleValue() && (first || !out || one.Equal(*out));
        if (!common) {
            if (out) out->Set(kTypeEmpty, 0);
            break;
        }
        if (first && out) out->Set(&one, true);
        first = false;
    }
    state |= kSelIndPartMode;
    if (out && out->Type() == kTypeResSpec) return 0;
    return answer;
}

// Refuses unless both part mode and the evaluated bit are set, which Parts brings about. It then
// lists which parts of the selected axes, or which walls, are in the selection.
int32_t CGSelObjectsInd::GetSubSelection(CGSelection* selection, TValue* out, uint16_t) {
    if (!contents || !selection ||
        (state & (kSelIndPartMode | kSelIndEvaluated)) != (kSelIndPartMode | kSelIndEvaluated))
        return kStatusNotHandled;
    std::vector<int32_t> codes;
    const bool flat = ChartIn2D();
    // Axis parts are reported as long as no wall or series is selected as well; a selected title
    // or legend does not prevent it.
    if ((state & kSelIndAxes) && !(state & (kSelIndWalls | kSelIndAllSeries | kSelIndSeries))) {
        CGType* type = contents->GetType();
        const bool depthRows =
            type && type->IsCategoryChart() && (contents->DisplayFlags() & kDisplay3D);
        for (const TToken& token : selection->Tokens()) {
            CObject* object = token.Object();
            if (!object || object->Class()->tag != kCGScalerClassTag) continue;
            auto* axis = static_cast<CGScaler*>(object);
            TGSel sel;
            if (!axis->IsInDisplay() || !TGSel::From(token.PartCode(), &sel)) continue;
            // Turns the 1-based position into an offset; flat axes and index 0 give 0. Each
            // position owns three codes in the order line, ticks, labels. Ticks at position 3 of a
            // 3D axis give b = 2 and the code kSubSelFirstPosition + 7.
            const int32_t b = flat ? 0 : std::max(0, sel.index - 1);
            if (sel.part == kPartCgText) {
                if (sel.subIndex == kAxisTextTitle)
                    AddCode(&codes, kSubSelTitle);
                else if (sel.subIndex == kAxisTextUnit)
                    AddCode(&codes, kSubSelUnit);
                else if (sel.subIndex > 0 && depthRows && axis->AxisKey() == kCgAxisTagZ &&
                         SeriesCount3() >= sel.subIndex)
                    AddCode(&codes, kSubSelTitle);
            } else if (sel.part == kAxisPartLine) {
                AddCode(&codes, 3 * b + kSubSelFirstPosition);
            } else if (sel.part == kAxisPartMajorGrid) {
                AddCode(&codes, 3 * b + kSubSelFirstPosition + 1);
            } else if (sel.part == kAxisPartMinorGrid) {
                AddCode(&codes, 3 * b + kSubSelFirstPosition + 2);
            }
        }
        // A complete set is reported as the single code for all. The codes are pooled over the
        // selected axes, so the set may be complete through several axes together.
        if (codes.size() == (flat ? kAllPartCodes2D : kAllPartCodes3D)) codes = {kSubSelAll};
    } else if (IncludeWallPartSelection()) {
        CGType* type = contents->GetType();
        for (int16_t wall = 1; wall <= kCgWallCount; ++wall) {
            TGSel sel;
            sel.part = kPartCgWall;
            sel.index = wall;
            // Wall n has the code n + 1, which ChooseWallParts undoes.
            if (selection->IndexOfToken(PartToken(type, sel)) > 0) AddCode(&codes, wall + 1);
        }
        if (codes.size() == static_cast<size_t>(kCgWallCount)) codes = {kSubSelAll};
    } else {
        return kStatusNotHandled;
    }
    // The tokens come in the order they were selected; sorting makes the answer independent of it.
    std::sort(codes.begin(), codes.end());
    PutCodes(out, codes);
    return 0;
}

// Reverses the numbering of GetSubSelection. With 3D display flags, kSubSelFirstPosition + 7 loses
// 3 twice and becomes kSubSelFirstPosition + 1 at position 3: the ticks there. Otherwise the
// position stays 0.
void CGSelObjectsInd::ChooseAxisParts(CGSelection* selection, int32_t code) {
    int32_t position = 0;
    if (contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) {
        position = 1;
        while (code > kSubSelFirstPosition + 2) {
            code -= 3;
            ++position;
        }
    }
    // The axes are gathered before anything is removed, because the selection is the only record
    // of which ones were chosen. An axis with several selected parts appears once.
    std::vector<CGScaler*> axes;
    for (const TToken& token : selection->Tokens()) {
        CObject* object = token.Object();
        if (!object || object->Class()->tag != kCGScalerClassTag) continue;
        auto* axis = static_cast<CGScaler*>(object);
        if (std::find(axes.begin(), axes.end(), axis) == axes.end()) axes.push_back(axis);
    }
    for (CGScaler* axis : axes)
        selection->RemoveObject(axis);
    // Every axis gets the same part. Title and unit are taken with position 0, so a 3D axis has
    // them selected at all four positions, in keeping with their one shared code. A code that
    // matches no case selects the whole axis.
    for (CGScaler* axis : axes) {
        TToken list;
        switch (code) {
        case kSubSelTitle:
            SelectFullScaler(axis, &list, 0, false, true, false, false, false);
            break;
        case kSubSelUnit:
            SelectFullScaler(axis, &list, 0, false, false, true, false, false);
            break;
        case kSubSelFirstPosition:
            SelectFullScaler(axis, &list, position, true, false, false, false, false);
            break;
        case kSubSelFirstPosition + 1:
            SelectFullScaler(axis, &list, position, false, false, false, true, false);
            break;
        case kSubSelFirstPosition + 2:
            SelectFullScaler(axis, &list, position, false, false, false, false, true);
            break;
        default:
            SelectFullScaler(axis, &list, 0, true, true, true, true, true);
            break;
        }
        AddTokens(selection, list);
    }
}

// The single walls are cleared first so that the choice replaces the old one; other selected
// objects stay. A code outside the range of wall numbers plus one, other than the one for all,
// leaves no wall selected.
void CGSelObjectsInd::ChooseWallParts(CGSelection* selection, int32_t code) {
    CGType* type = contents->GetType();
    for (int16_t wall = 1; wall <= kCgWallCount; ++wall) {
        TGSel sel;
        sel.part = kPartCgWall;
        sel.index = wall;
        selection->RemoveToken(PartToken(type, sel));
    }
    if (code == kSubSelAll) {
        TToken walls;
        AddWallTokens(&walls);
        AddTokens(selection, walls);
        return;
    }
    if (code - 1 < 1 || code - 1 > kCgWallCount) return;
    TGSel sel;
    sel.part = kPartCgWall;
    sel.index = static_cast<int16_t>(code - 1);
    selection->AddToken(PartToken(type, sel));
}

int32_t CGSelObjectsInd::SetSubSelection(CGSelection* selection, const TValue* value, uint16_t) {
    if (!selection || !contents || !value) return 0;
    // In part mode the kind bits count only after a finished evaluation. State is kept after the
    // change, so a further part can be chosen for the same axes or walls.
    if ((state & kSelIndPartMode) && !(state & kSelIndEvaluated)) return 0;
    const int32_t code = value->GetInt32();
    ChangeSelection(selection, [&] {
        if ((state & kSelIndAxes) && !(state & (kSelIndWalls | kSelIndAllSeries | kSelIndSeries)))
            ChooseAxisParts(selection, code);
        else if (IncludeWallPartSelection() && (state & kSelIndWalls))
            ChooseWallParts(selection, code);
    });
    return kCgChanged;
}

// ---- properties and notices ----

int32_t CGSelObjectsInd::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    // After DeInstall, or when the chart lacks one of its lists, the answer is success with out
    // untouched.
    if (!contents || !contents->ScalerDict() || !contents->SeriesList()) return 0;
    switch (tag) {
    case kPropListCount:
        if (out) out->Set(kTypeIndex, static_cast<uint32_t>(Count()));
        return 0;
    case kPropElementToken:
        // An entry's token is simply its number, the same number that SetMainSelection takes and
        // GetMainSelection reports.
        if (out) out->Set(kTypeInt32, static_cast<uint32_t>(parameter ? parameter->GetInt32() : 0));
        return 0;
    case kPropElementValue:
    case kPropElementName: {
        TempRef<CStr> name(EntryName(parameter ? parameter->GetInt32() : 0));
        if (!name) return kStatusNotHandled;
        if (out) out->Set(name.Get(), kTypeCStr);
        return 0;
    }
    default:
        return CObject::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CGSelObjectsInd::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!contents || !contents->ScalerDict() || !contents->SeriesList()) return 0;
    return CObject::SetProperty(tag, value, parameter);
}

int32_t CGSelObjectsInd::ValidateMsg(CObject* sender, uint32_t tag) {
    if (tag == kNoticeDeleted) {
        // An observed list goes (a document that closes frees its objects in any order): it has
        // let go of its observers already.
        if (sender && sender == observedAxes) observedAxes = nullptr;
        if (sender && sender == observedSeries) observedSeries = nullptr;
        return 0;
    }
    // Any other notice leads to a full recount, which also clears state.
    if (contents) Validate();
    return 0;
}

int32_t CGSelObjectsInd::ListChangedMsg(CObject* sender, TListChangeInfo* info) {
    if (!contents) return 0;
    // The recount comes before the message is passed on, so an observer that asks for the count in
    // response gets the new one. The message keeps the original sender and change record, which
    // describe the observed list and not the entry numbers here.
    Validate();
    if (HasObservers()) {
        TMessage message(kMsgListChange, sender);
        TValue change;
        SetListChangePointer(&change, info);
        message.AddElement(kElemListChange, &change, true);
        NotifyObservers(&message, false);
    }
    return 0;
}
