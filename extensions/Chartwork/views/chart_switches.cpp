#include "extensions/Chartwork/views/chart_switches.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/symbol_grid.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/chart_dialog_commands.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "desktop/mdi/menu_bar_command.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/menus/grid_view_mgr.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <vector>

namespace {

// Whether the axis's title is shown: the placement of the title at the first position in the
// flat modes, the title switch of its positions in 3D.
constexpr uint32_t kPlaceHidden = 0x48696465; // 'Hide'
// The display modes the switch goes between: flat (or flat with depth) and 3D (full, or one
// layer where the chart's kind has only that).
constexpr uint32_t kMode2D = 0x32442020;         // '2D  '
constexpr uint32_t kMode2DDepth = 0x32444465;    // '2DDe'
constexpr uint32_t kMode3DOneLayer = 0x33446F4C; // '3DoL'
constexpr uint32_t kMode3D = 0x33442020;         // '3D  '
// The series groups the label switch counts: main and overlay.
constexpr int kLabelSeriesBothGroups = 3;

bool FlatChart(const CGContents* chart) {
    return chart && (chart->DisplayFlags() & (kDisplay2D | kDisplay2DDepth));
}

// The module's text a new title starts with.
TValue DefaultTitle() {
    TempRef<CStr> text;
    text.Attach(CgNewModuleString(kCgNameStrings, kCgDefaultTitleString));
    TValue value;
    if (text.Get()) value.Set(text.Get(), kTypeCStr);
    return value;
}

bool HasText(CGSelObject* owner) {
    TValue text;
    if (owner->GetProperty(kPropCgTitleText, &text, nullptr, true) < 0 || text.IsEmpty())
        return false;
    TempRef<CStr> string(text.AcquireStr());
    return string && !string->ToUTF16().empty();
}

// The series the label switch works on: those selected in the chart (by themselves or by one of
// their values), else every series of it.
std::vector<CGSeries*> LabelledSeries(CGContents* chart) {
    std::vector<CGSeries*> found;
    CGSelection* selection = chart->GetSelection(0, nullptr);
    if (selection)
        for (const TToken& token : selection->Tokens())
            if (CObject::IsA(token.Object(), kCGSeriesClassTag)) {
                auto* series = static_cast<CGSeries*>(token.Object());
                if (std::find(found.begin(), found.end(), series) == found.end())
                    found.push_back(series);
            }
    if (!found.empty()) return found;
    for (int32_t i = 1; i <= chart->CountSeries(kLabelSeriesBothGroups); ++i)
        if (CGSeries* series = chart->QuickGetCGSeries(i, kLabelSeriesBothGroups))
            found.push_back(series);
    return found;
}

} // namespace

uint32_t CgLabelPlaceFor(CGSeries* series) {
    static constexpr uint32_t kOrder[] = {kCommonLabelOver, kCommonLabelAt, kCommonLabelMiddle,
                                          kCommonLabelUnder, kCommonLabelNearAxis};
    CGDisplayer* displayer = series ? series->Displayer() : nullptr;
    const uint32_t drawn = displayer ? displayer->Features() & kDispLabelBits : 0;
    for (const uint32_t place : kOrder)
        if (drawn & place) return place;
    return kCommonLabelOver;
}

void CgSwitchValueLabels(CGContents* chart) {
    if (!chart) return;
    const std::vector<CGSeries*> targets = LabelledSeries(chart);
    if (targets.empty()) return;
    const bool shown = std::any_of(targets.begin(), targets.end(),
                                   [](CGSeries* s) { return s->LabelPlacement() != 0; });
    TUndoGroup group;
    for (CGSeries* series : targets) {
        uint32_t place = shown ? 0 : CgLabelPlaceFor(series);
        TValue placeTag;
        ReadPropValueLabelPos(&placeTag, &place, true);
        CGPostSetData(series, kPropCgLabelPlacement, &placeTag);
        if (shown || series->LabelKind() != kCommonLabelFormula) continue;
        CGValueList* texts = series->ValueList(kListTagLabelTexts);
        if (texts && texts->Formula() != 0) continue;
        uint32_t kind = kCommonLabelValue;
        TValue kindTag;
        ReadPropValueLabelKind(&kindTag, &kind, true);
        CGPostSetData(series, kPropCgLabelContent, &kindTag);
    }
}

namespace {

// The drop-line switches a series' kind draws, with the series' own state of each.
struct TDropLine {
    uint32_t feature;
    uint32_t property;
};
constexpr TDropLine kDropLines[] = {
    {kDispDropX, kPropCgDropLineX}, {kDispDropY, kPropCgDropLineY}, {kDispDropZ, kPropCgDropLineZ}};

uint32_t DropLinesDrawn(CGSeries* series, bool flat) {
    CGDisplayer* d = series ? series->Displayer() : nullptr;
    const uint32_t drawn = d ? d->Features() & kDispDropLines : 0;
    // A flat chart has no Z side to drop to.
    return flat ? drawn & ~kDispDropZ : drawn;
}

bool HasDropLine(CGSeries* series) {
    return series->GetDropLineX(0) || series->GetDropLineY(0) || series->GetDropLineZ(0);
}

void PostSwitch(CGSeries* series, uint32_t property, bool on) {
    const TValue value(kTypeBoolean, on ? 1u : 0u);
    CGPostSetData(series, property, &value);
}

} // namespace

bool CgSwitchDropLines(CGContents* chart) {
    if (!chart) return false;
    const bool flat = FlatChart(chart);
    std::vector<CGSeries*> targets = LabelledSeries(chart);
    std::erase_if(targets, [flat](CGSeries* s) { return DropLinesDrawn(s, flat) == 0; });
    if (targets.empty()) return false;
    const bool shown = std::any_of(targets.begin(), targets.end(), HasDropLine);
    TUndoGroup group;
    // Drop lines switched on are lines (a dot at the foot is how documents may keep them).
    const TValue line(kTypeEnumeration, kDropStyleLineTag);
    for (CGSeries* series : targets) {
        if (!shown) CGPostSetData(series, kPropCgDropLineStyle, &line);
        const uint32_t drawn = DropLinesDrawn(series, flat);
        for (const TDropLine& line : kDropLines) {
            if (!(series->Displayer()->Features() & line.feature)) continue;
            // Off: every drop line goes, the Z one of a chart turned flat too.
            const bool on = !shown && (drawn & line.feature);
            PostSwitch(series, line.property, on);
        }
    }
    return true;
}

void CgSwitchLeaderLines(CGContents* chart) {
    if (!chart) return;
    const std::vector<CGSeries*> targets = LabelledSeries(chart);
    if (targets.empty()) return;
    const bool shown = std::any_of(targets.begin(), targets.end(),
                                   [](CGSeries* s) { return s->GetSpiderLegs(0); });
    TUndoGroup group;
    for (CGSeries* series : targets)
        PostSwitch(series, kPropCgLeaderLine, !shown);
}

namespace {

// The shapes and sizes the symbol command offers (the series' symbol properties' tags).
constexpr uint32_t kSymbolShapeTags[] = {
    0x4379636C, // 'Cycl': one after another, by series
    0x4E6F6E65, // 'None'
    0x6F704369, 0x66694369, 0x6F705371, 0x66695371, 0x6F704469,
    0x66694469, 0x506C7573, 0x64694372, 0x53746172, // 'opCi' ... 'Star'
};
constexpr uint32_t kSymbolSizeTags[] = {0x53693036, 0x53693038, 0x53693130,
                                        0x53693132}; // 'Si06' ... 'Si12'

bool DrawsSymbols(CGSeries* series) {
    CGDisplayer* d = series ? series->Displayer() : nullptr;
    return d && (d->Features() & kDispSymbols);
}

// The value that names a series' symbol among the symbol command's entries: the tag of the
// cycling symbol or of none, or the grid cell of its shape and size; empty for another.
TValue SymbolEntryValue(CGSeries* series) {
    TValue number;
    if (series->GetProperty(kPropCgSymbolNumber, &number, nullptr, false) < 0 || number.IsEmpty())
        return TValue();
    if (number.Type() == kTypeEnumeration) return number;
    const int32_t cell = static_cast<int32_t>(number.GetInt32());
    if (cell < 1 || cell > kCgSymbolGridColumns * kCgSymbolKindCount) return TValue();
    return TValue(kTypeCgSymbolCell, static_cast<uintptr_t>(cell));
}

} // namespace

namespace {

// Gives the series the switches work on that draw symbols the shape and size tags (0: that one
// stays), as one step; false when no series draws symbols.
bool PostSymbol(CGContents* chart, uint32_t shapeTag, uint32_t sizeTag) {
    std::vector<CGSeries*> targets = LabelledSeries(chart);
    std::erase_if(targets, [](CGSeries* s) { return !DrawsSymbols(s); });
    if (targets.empty()) return false;
    const TValue shape(kTypeEnumeration, shapeTag), size(kTypeEnumeration, sizeTag);
    TUndoGroup group;
    for (CGSeries* series : targets) {
        if (shapeTag) CGPostSetData(series, kPropCgSymbolShape, &shape);
        if (sizeTag) CGPostSetData(series, kPropCgSymbolSize, &size);
    }
    return true;
}

} // namespace

bool CgSetDataPointSymbol(CGContents* chart, uint32_t tag) {
    if (!chart) return false;
    const bool shape = std::find(std::begin(kSymbolShapeTags), std::end(kSymbolShapeTags), tag) !=
                       std::end(kSymbolShapeTags);
    const bool size = std::find(std::begin(kSymbolSizeTags), std::end(kSymbolSizeTags), tag) !=
                      std::end(kSymbolSizeTags);
    if (!shape && !size) return false;
    return PostSymbol(chart, shape ? tag : 0, size ? tag : 0);
}

bool CgSetDataPointSymbolCell(CGContents* chart, int32_t cell) {
    int16_t kind = 0;
    uint16_t sizeBits = 0;
    if (!chart || !CgSymbolOfCell(cell, &kind, &sizeBits)) return false;
    // The shapes' tags follow 'Cycl' and 'None'; the sizes go up by one bit each.
    const size_t shape = static_cast<size_t>(kind) + 1;
    const size_t size =
        static_cast<size_t>(std::countr_zero(sizeBits) - std::countr_zero(kCgSymSize2));
    if (shape >= std::size(kSymbolShapeTags) || size >= std::size(kSymbolSizeTags)) return false;
    return PostSymbol(chart, kSymbolShapeTags[shape], kSymbolSizeTags[size]);
}

int32_t CgCurrentDataPointSymbols(CGContents* chart, TValue* out) {
    if (!chart || !out) return 0;
    std::vector<CGSeries*> targets = LabelledSeries(chart);
    std::erase_if(targets, [](CGSeries* s) { return !DrawsSymbols(s); });
    std::vector<TValue> found;
    for (CGSeries* series : targets) {
        const TValue entry = SymbolEntryValue(series);
        if (entry.IsEmpty()) continue;
        if (std::none_of(found.begin(), found.end(), [&](const TValue& v) {
                return v.Type() == entry.Type() && v.Equal(entry);
            }))
            found.push_back(entry);
    }
    for (const TValue& value : found)
        out->AddToList(const_cast<TValue*>(&value), true, true);
    return static_cast<int32_t>(found.size());
}

bool CgAxisTitleShown(CGScaler* axis) {
    if (!axis) return false;
    TValue shown;
    if (FlatChart(axis->Contents())) {
        // A place without a text shows nothing: the axis has no title yet.
        if (axis->TitlePart() == 0) return false;
        if (axis->GetProperty(kPropAxisTitlePlace, &shown, nullptr, true) < 0) return false;
        // A placement: a four-letter tag.
        return !shown.IsEmpty() && static_cast<uint32_t>(shown.payload) != kPlaceHidden;
    }
    return axis->GetProperty(kPropAxisTitleShown, &shown, nullptr, true) >= 0 && !shown.IsEmpty() &&
           shown.GetBoolean();
}

void CgSwitchChartTitle(CGContents* chart) {
    CGTitleHelper* title = chart ? chart->TitleHelper() : nullptr;
    if (!title) return;
    const bool shown = (chart->DisplayFlags() & kDisplayTitleShown) != 0;
    TUndoGroup group;
    // A title without a text starts with the default one.
    if (!shown && chart->ModuleDocument() && !HasText(title)) {
        const TValue text = DefaultTitle();
        if (!text.IsEmpty()) CGPostSetData(title, kPropCgTitleText, &text);
    }
    const TValue show(kTypeBoolean, shown ? 0u : 1u);
    CGPostSetData(title, kPropCgShown, &show);
}

void CgSwitchAxisTitle(CGScaler* axis) {
    if (!axis) return;
    TUndoGroup group;
    if (CgAxisTitleShown(axis)) {
        if (FlatChart(axis->Contents())) {
            const TValue hide(kTypeEnumeration, kPlaceHidden);
            CGPostSetData(axis, kPropAxisTitlePlace, &hide);
        } else {
            const TValue off(kTypeBoolean, 0u);
            CGPostSetData(axis, kPropAxisTitleShown, &off);
        }
        return;
    }
    // Setting the text shows it where no position shows one; without a text the default one.
    TValue text;
    if (!HasText(axis) || axis->GetProperty(kPropCgTitleText, &text, nullptr, true) < 0)
        text = DefaultTitle();
    if (FlatChart(axis->Contents())) {
        if (!text.IsEmpty()) CGPostSetData(axis, kPropCgTitleText, &text);
    } else {
        const TValue on(kTypeBoolean, 1u);
        CGPostSetData(axis, kPropAxisTitleShown, &on);
    }
}

uint32_t CgSwitched3DMode(const CGContents* chart) {
    const CGType* type = chart ? chart->GetType() : nullptr;
    if (!type) return 0;
    // A kind without a mode of the other side has no switch (an XY chart is never 3D).
    const uint16_t possible = CgPossibleDimensions(type);
    if (FlatChart(chart))
        return possible & kDisplay3D           ? kMode3D
               : possible & kDisplay3DOneLayer ? kMode3DOneLayer
                                               : 0;
    return possible & kDisplay2D ? kMode2D : possible & kDisplay2DDepth ? kMode2DDepth : 0;
}

void CgSwitch3D(CGContents* chart) {
    CGType* type = chart ? chart->GetType() : nullptr;
    const uint32_t target = CgSwitched3DMode(chart);
    if (!type || !target) return;
    const TValue mode(kTypeEnumeration, target);
    // Sent to the chart's kind, which answers the mode it had for the step's undo.
    CGPostSetData(type, kPropCgTypeDisplayMode, &mode);
}

int32_t ChartTitleMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || !chart->TitleHelper() || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchChartTitle(chart);
    return 0;
}

int32_t AxisTitleMessage(TMessage* request, CObject* context) {
    CGScaler* axis = CgSelectedAxis(GalleryChartOf(context));
    if (!axis || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchAxisTitle(axis);
    return 0;
}

int32_t Chart3DMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || !CgSwitched3DMode(chart) || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitch3D(chart);
    return 0;
}

namespace {

// The chart being edited when it has series for a switch to work on, else null.
CGContents* ChartWithSeries(CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    return chart && chart->CountSeries(kLabelSeriesBothGroups) > 0 && gApplication ? chart
                                                                                   : nullptr;
}

} // namespace

int32_t ValueLabelsMessage(TMessage* request, CObject* context) {
    CGContents* chart = ChartWithSeries(context);
    if (!chart) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchValueLabels(chart);
    return 0;
}

int32_t DropLinesMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || !gApplication) return kStatusNotAvailable;
    const bool flat = FlatChart(chart);
    const std::vector<CGSeries*> targets = LabelledSeries(chart);
    if (std::none_of(targets.begin(), targets.end(),
                     [flat](CGSeries* s) { return DropLinesDrawn(s, flat) != 0; }))
        return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchDropLines(chart);
    return 0;
}

int32_t LeaderLinesMessage(TMessage* request, CObject* context) {
    CGContents* chart = ChartWithSeries(context);
    if (!chart) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchLeaderLines(chart);
    return 0;
}

namespace {

// The chart being edited when any of the series the switches work on draws symbols, else null.
CGContents* ChartWithSymbols(CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || !gApplication) return nullptr;
    const std::vector<CGSeries*> targets = LabelledSeries(chart);
    return std::any_of(targets.begin(), targets.end(), DrawsSymbols) ? chart : nullptr;
}

} // namespace

int32_t DataPointSymbolMessage(TMessage* request, CObject* context) {
    CGContents* chart = ChartWithSymbols(context);
    if (!chart) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    // The value of the list's entry chosen: a shape's tag or a cell of the grid.
    TempRef<TValue> chosen(request ? request->LookupParameter(kElemPerformParameter) : nullptr);
    if (!chosen) return kStatusNotAvailable;
    const bool done = chosen->Type() == kTypeEnumeration
                          ? CgSetDataPointSymbol(chart, static_cast<uint32_t>(chosen->payload))
                      : chosen->Type() == kTypeCgSymbolCell
                          ? CgSetDataPointSymbolCell(chart, static_cast<int16_t>(chosen->payload))
                          : false;
    return done ? 0 : kStatusNotAvailable;
}

namespace {

// A switch's message, answered by its function; a refusal is thrown to the sender.
template <int32_t (*Answer)(TMessage*, CObject*)>
void SwitchHandler(TMessage* message, uint32_t) {
    const int32_t answer = Answer(message, nullptr);
    if (answer < 0) ThrowError(answer);
}

TMsgReg sChartTitleMessage(kMsgCgChartTitle, &SwitchHandler<&ChartTitleMessage>);
TMsgReg sChartTitleQuery(kMsgCgChartTitle | kMsgQueryBit, &SwitchHandler<&ChartTitleMessage>);
TMsgReg sAxisTitleMessage(kMsgCgAxisTitle, &SwitchHandler<&AxisTitleMessage>);
TMsgReg sAxisTitleQuery(kMsgCgAxisTitle | kMsgQueryBit, &SwitchHandler<&AxisTitleMessage>);
TMsgReg sValueLabelsMessage(kMsgCgValueLabels, &SwitchHandler<&ValueLabelsMessage>);
TMsgReg sValueLabelsQuery(kMsgCgValueLabels | kMsgQueryBit, &SwitchHandler<&ValueLabelsMessage>);
TMsgReg sDataPointSymbolMessage(kMsgCgDataPointSymbol, &SwitchHandler<&DataPointSymbolMessage>);
TMsgReg sDataPointSymbolQuery(kMsgCgDataPointSymbol | kMsgQueryBit,
                              &SwitchHandler<&DataPointSymbolMessage>);
TMsgReg sDropLinesMessage(kMsgCgDropLines, &SwitchHandler<&DropLinesMessage>);
TMsgReg sDropLinesQuery(kMsgCgDropLines | kMsgQueryBit, &SwitchHandler<&DropLinesMessage>);
TMsgReg sLeaderLinesMessage(kMsgCgLeaderLines, &SwitchHandler<&LeaderLinesMessage>);
TMsgReg sLeaderLinesQuery(kMsgCgLeaderLines | kMsgQueryBit, &SwitchHandler<&LeaderLinesMessage>);
TMsgReg s3DChartMessage(kMsgCg3DChart, &SwitchHandler<&Chart3DMessage>);
TMsgReg s3DChartQuery(kMsgCg3DChart | kMsgQueryBit, &SwitchHandler<&Chart3DMessage>);

} // namespace

namespace {

// Chart > Data-Point Symbol: a menu command whose entries mark the symbol of the series it
// works on; series of different symbols mark each of theirs as mixed. Nothing tells it when a
// series' symbol or the chart being edited changes, so it keeps no state up to date and its
// marks are asked anew at every set-up of its menu.
class CSymbolListCommand final : public CMenuBarCommand {
public:
    using CMenuBarCommand::CMenuBarCommand;

    bool Setup(CObject* context, uint16_t flags) override {
        const bool answer = CMenuBarCommand::Setup(context, flags);
        TValue current;
        distinct = CgCurrentDataPointSymbols(ChartWithSymbols(context), &current);
        if (TListProvider* list = ListProvider()) list->CalcSelection(&current, 0);
        SetStateFlags(static_cast<uint16_t>(StateFlags() & ~kStateUpToDate));
        return answer;
    }

    void GetInfo(CObject* context, TCommandInfo* info) override {
        CMenuBarCommand::GetInfo(context, info);
        if (info->item <= 0 || !info->state || !ListProvider()) return;
        int16_t count = 0;
        const int32_t* selected = ListProvider()->Selection(&count);
        if (selected && std::find(selected, selected + count, info->item) != selected + count)
            *info->state = static_cast<uint16_t>(*info->state | (distinct > 1 ? 2 : 1));
    }

private:
    int32_t distinct = 0;
};

void MakeDataPointSymbolCommand(CCommandList* list) {
    if (!list || CgModuleEnded()) return;
    const TResSpec strings{kCgSymbolListStrings, nullptr, CgModuleDomain()};
    // The grid's cells are drawn in the default colours (the list is the program's, not one
    // chart's).
    auto* grid = new XGSymbolGrid(nullptr);
    auto* provider = new TGridUIListProvider(grid, &strings);
    grid->Release(); // the provider holds it
    // Sent as the menus' commands are, to the chart the user works in, with the chosen value;
    // whether it applies is its message's query there.
    TempRef<CSymbolListCommand> command(new CSymbolListCommand(list, kMsgCgDataPointSymbol));
    provider->SetOwner(command.Get());
    command->SetListProvider(provider);
    list->AddCommand(command.Get());
}

} // namespace

void CgInstallDataPointSymbolCommand(bool on) {
    CCommandList* list = ApplicationCommandList();
    if (on) {
        AddApplicationCommandsMaker(&MakeDataPointSymbolCommand);
        // A list made before the module came gets it now.
        if (list) MakeDataPointSymbolCommand(list);
        return;
    }
    RemoveApplicationCommandsMaker(&MakeDataPointSymbolCommand);
    for (int32_t index = list ? list->CommandCount() : 0; index >= 1; --index)
        if (list->CommandTag(index) == kMsgCgDataPointSymbol)
            list->RemoveCommandObject(static_cast<int16_t>(index));
}
