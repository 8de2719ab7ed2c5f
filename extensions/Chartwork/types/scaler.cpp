/*
 * Implements a chart axis: its value range and ticks, its styles, its title and category formulas,
 * and its drawing positions. The arithmetic is left to an owned scaling object, which SetScaling
 * builds by class tag and ValidateScaling exchanges when the list holds another kind of value. One
 * working state serves whichever view is current; ValidateForCache swaps it against the saved
 * states by key, so the accessors go through StateFor first. Style slots hold counted uses, taken
 * and given back in pairs. Copying runs in two steps: CopyInto takes over raw values, then
 * TransferFrom makes the style numbers valid in the new chart.
 */
#include "extensions/Chartwork/types/scaler.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/dictionaries/dictionary.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "calc/calculator/calc_interface.h"
#include "calc/format/format_list.h"
#include "components/styles/style_list.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "runtime/application/threads/semaphore.h"
#include "word/small_text.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaling.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstddef>

namespace {

// The stored fields of an axis, in the order it keeps them.
constexpr uint32_t kFieldAxisKind = 0x16AA955;
constexpr uint32_t kFieldAxisKey = 0x16AA825;
constexpr uint32_t kFieldFlags = 0x16AA815;
constexpr uint32_t kFieldClusterGap = 0x16AA975;
constexpr uint32_t kFieldColumnOverlap = 0x16AA985;
constexpr uint32_t kFieldLabelInterval = 0x16AAA65;
constexpr uint32_t kFieldTitlePart = 0x16AAA75;
constexpr uint32_t kFieldTitleFormula = 0x16AAA85;
constexpr uint32_t kFieldTextStyle = 0x16AA9F5;
constexpr uint32_t kFieldNumberFormat = 0x16AAA05;
constexpr uint32_t kFieldLabelBack = 0x16AA995;
constexpr uint32_t kFieldTitleBack = 0x16AAAB5;
constexpr uint32_t kFieldScaling = 0x16AA9A5;
constexpr uint32_t kFieldMajorGridStyle = 0x16AA915;
constexpr uint32_t kFieldMinorGridStyle = 0x16AA925;
constexpr uint32_t kFieldAxisStyle = 0x16AA8B5;
constexpr uint32_t kFieldPositionCount = 0x16AAA15;
constexpr uint32_t kFieldPositions = 0x16AAA55;
constexpr uint32_t kFieldIdealUpper = 0x16AAA95;
constexpr uint32_t kFieldIdealLower = 0x16AAAA5;
constexpr uint32_t kFieldCrossingValue = 0x16AA9B5;
constexpr uint32_t kFieldCollisionBit = 0x16AAA35;
constexpr uint32_t kFieldState = 0x16AA935;
constexpr uint32_t kFieldAcceptance = 0x16AA965;

// The text style class of the labels and the title, the default line variant of the axis.
constexpr uint32_t kAxisTextStyleClass = 0x1474042;
constexpr uint8_t kAxisDefaultLine = 0x08;
// The formula tag of the title, and the category lists of the main and the overlay group.
constexpr uint32_t kTitleFormulaTag = 0x7D01A;
constexpr uint32_t kCategoryList = 0x16B601A;
constexpr uint32_t kSecondCategoryList = 0x16B603A;

// The error whose text a list result shows as the title.
constexpr int32_t kStatusListAsTitle = static_cast<int32_t>(0x800B88C8);
// The title part's flags when a result makes it.
constexpr uint16_t kTitlePartFlags = 4;

// What the values of a list are.
constexpr uint32_t kKindNumbers = 0x49840;
constexpr uint32_t kKindDates = 0xAF040;
constexpr uint32_t kKindTimes = 0xAF840;

// Colour kinds of GetColor and SetColor: line colours, label and title backgrounds.
constexpr uint32_t kColourKindLine = 0x145C87A;
constexpr uint32_t kColourKindLabelBack = 0x145C88A;
constexpr uint32_t kColourKindLabelBackToo = 0x16A8A8A;
constexpr uint32_t kColourKindTitleBack = 0x16A8AAA;
// Parts whose line colour is the axis's, and the grids.
constexpr uint32_t kPartText = 0x16A808A;
constexpr uint32_t kPartAxisLine = 0x16AAB9A;
constexpr uint32_t kPartMajorGrid = 0x16AAB6A;
constexpr uint32_t kPartMinorGrid = 0x16AAB8A;
constexpr uint8_t kColourNoStyle = 0x20;
constexpr uint8_t kColourBackground = 0x91;
constexpr uint8_t kColourFollowsContainer = 0x04;
constexpr int16_t kStyleNone = -1;
// This is the sign bit of a 16-bit slot, so a negative background style counts as none of the
// axis's own and GetColor answers kStyleNone for it.
constexpr uint16_t kStyleNotOwnBit = 0x8000;
// Label and title format bit: the background follows the container's fill.
constexpr uint16_t kFormatBackFollows = 0x0008;

// What a new drawing position starts with.
constexpr uint32_t kPositionNewFlags = 0x80000;
constexpr uint16_t kPositionNewLabelFormat = 0x801;
constexpr uint16_t kPositionNewTitleFormat = 1;

// The percent format kind of the labels of an axis stacked to 100 %.
constexpr uint32_t kFormatKindPercent = 0x50657263; // 'Perc'
// Clone flag: the copy keeps no formula.
constexpr uint16_t kCloneNoFormulas = 0x10;

// Builds the axis from a stored item. The links between axis and scaling are checked later, when
// FlattenExtra reaches its reading phase and calls CheckStored.
CObject* MakeStoredScaler(const RItem& item, TClassInstanceSize size) {
    return new CGScaler(item, size);
}

} // namespace

// ---- the state records ----

TStruct gTGScalerRecord(kTGScalerTag, 0, 9, &TGScaler::RegisterClass);
TStruct gTGScalerPosRecord(kTGScalerPosTag, 0, 3, &TGScalerPos::RegisterClass);

void TGScaler::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&gTGScalerRecord, 1, sizeof(TGScaler), nullptr);
    // Each row gives tag, type, offset and array length. The two orientation rows carry
    // kScalerMaxPositions because an angle is kept for each drawing position; the others are
    // single values.
    const TClassField fields[] = {
        {0x16CE825, kTypeDouble, offsetof(TGScaler, lower), 0},
        {0x16CE835, kTypeDouble, offsetof(TGScaler, upper), 0},
        {0x16CE845, kTypeDouble, offsetof(TGScaler, scale), 0},
        {0x16CE855, kTypeDouble, offsetof(TGScaler, majorStep), 0},
        {0x16CE865, kTypeInt32, offsetof(TGScaler, firstMajor), 0},
        {0x16CE875, kTypeInt32, offsetof(TGScaler, lastMajor), 0},
        {0x16CE8B5, kTypeInt32, offsetof(TGScaler, firstMinor), 0},
        {0x16CE8C5, kTypeInt32, offsetof(TGScaler, lastMinor), 0},
        {0x16CE815, kTypeInt16, offsetof(TGScaler, minorPerMajor), 0},
        {0x16CE885, kTypeInt16, offsetof(TGScaler, majorLimit), 0},
        {0x16CE8D5, kTypeInt16, offsetof(TGScaler, minorLimit), 0},
        {0x16CE895, kTypeUInt16, offsetof(TGScaler, labelOrientation), kScalerMaxPositions},
        {0x16CE8A5, kTypeUInt16, offsetof(TGScaler, titleOrientation), kScalerMaxPositions},
    };
    gClassList->AddFields(c, fields);
}

// An index outside the array is ignored. The angle keeps its low 16 bits, so -90 is stored as
// 65446.
void TGScaler::SetLabelOrientation(int index, int32_t angle) {
    if (index >= 0 && index < kScalerMaxPositions)
        labelOrientation[index] = static_cast<uint16_t>(angle);
}

void TGScaler::SetTitleOrientation(int index, int32_t angle) {
    if (index >= 0 && index < kScalerMaxPositions)
        titleOrientation[index] = static_cast<uint16_t>(angle);
}

void TGScalerPos::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&gTGScalerPosRecord, 1, sizeof(TGScalerPos), nullptr);
    // The geometry and direction pairs are registered byte by byte, the second at offset plus one.
    // AddField takes the count before the offset, the reverse of the order in the TClassField
    // rows.
    gClassList->AddField(c, 0x16D0815, kTypeUInt8, 0, offsetof(TGScalerPos, geometry));
    gClassList->AddField(c, 0x16D0825, kTypeUInt8, 0, offsetof(TGScalerPos, geometry) + 1);
    gClassList->AddField(c, 0x16D0835, kTypeUInt8, 0, offsetof(TGScalerPos, direction));
    gClassList->AddField(c, 0x16D0845, kTypeUInt8, 0, offsetof(TGScalerPos, direction) + 1);
    gClassList->AddField(c, 0x16D0855, kTypeUInt32, 0, offsetof(TGScalerPos, flags));
    gClassList->AddField(c, 0x16D0875, kTypeUInt16, 0, offsetof(TGScalerPos, labelFormat));
    gClassList->AddField(c, 0x16D0895, kTypeUInt16, 0, offsetof(TGScalerPos, titleFormat));
}

// ---- the axis ----

TClass CGScaler::sClass(kCGScalerClassTag, kCGSelObjectClassTag, 11, &CGScaler::RegisterClass);

void CGScaler::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGScaler), &MakeStoredScaler);
    // The saved view states, the current key and the stack totals are not in this table. An axis
    // read from storage therefore starts with the one stored state, and its totals have to be
    // summed again.
    const TClassField fields[] = {
        {kFieldAxisKind, kTypeTag, VL_FIELD_OFFSET(CGScaler, axisKind), 0},
        {kFieldAxisKey, kTypeTag, VL_FIELD_OFFSET(CGScaler, axisKey), 0},
        {kFieldFlags, kTypeUInt32, VL_FIELD_OFFSET(CGScaler, flags), 0},
        {kFieldClusterGap, kTypeFixed, VL_FIELD_OFFSET(CGScaler, clusterGap), 0},
        {kFieldColumnOverlap, kTypeFixed, VL_FIELD_OFFSET(CGScaler, columnOverlap), 0},
        {kFieldLabelInterval, kTypeInt16, VL_FIELD_OFFSET(CGScaler, labelInterval), 0},
        {kFieldTitlePart, kTypeIndex, VL_FIELD_OFFSET(CGScaler, titlePart), 0},
        {kFieldTitleFormula, kTypeIndex, VL_FIELD_OFFSET(CGScaler, titleFormula), 0},
        {kFieldTextStyle, kTypeIndex16, VL_FIELD_OFFSET(CGScaler, textStyle), 0},
        {kFieldNumberFormat, kTypeIndex16, VL_FIELD_OFFSET(CGScaler, numberFormat), 0},
        {kFieldLabelBack, kTypeIndex16, VL_FIELD_OFFSET(CGScaler, labelBackStyle), 0},
        {kFieldTitleBack, kTypeIndex16, VL_FIELD_OFFSET(CGScaler, titleBackStyle), 0},
        {kFieldScaling, kTypeCGScalingRef, VL_FIELD_OFFSET(CGScaler, scaling), 0},
        {kFieldMajorGridStyle, kTypeIndex16, VL_FIELD_OFFSET(CGScaler, majorGridStyle), 0},
        {kFieldMinorGridStyle, kTypeIndex16, VL_FIELD_OFFSET(CGScaler, minorGridStyle), 0},
        {kFieldAxisStyle, kTypeIndex16, VL_FIELD_OFFSET(CGScaler, axisStyle), 0},
        {kFieldPositionCount, kTypeInt16, VL_FIELD_OFFSET(CGScaler, positionCount), 0},
        {kFieldPositions, kTGScalerPosTag, VL_FIELD_OFFSET(CGScaler, positions),
         kScalerMaxPositions},
        {kFieldIdealUpper, kTypeDouble, VL_FIELD_OFFSET(CGScaler, idealUpper), 0},
        {kFieldIdealLower, kTypeDouble, VL_FIELD_OFFSET(CGScaler, idealLower), 0},
        {kFieldCrossingValue, kTypeDouble, VL_FIELD_OFFSET(CGScaler, crossingValue), 0},
        {kFieldCollisionBit, kTypeUInt32, VL_FIELD_OFFSET(CGScaler, collisionBit), 0},
        {kFieldState, kTGScalerTag, VL_FIELD_OFFSET(CGScaler, state), 0},
        {kFieldAcceptance, kTypeUInt16, VL_FIELD_OFFSET(CGScaler, acceptance), 0},
    };
    gClassList->AddFields(c, fields);
}

CGScaler::CGScaler(const CObject* owner, CGContents* contents, uint32_t axisKind, uint32_t axisKey)
    : CGSelObject(owner, contents), axisKind(axisKind), axisKey(axisKey) {}

// Here the contents are both owner and chart. The axis key is not passed in and keeps the value
// its declaration gives it.
CGScaler::CGScaler(CGContents* contents, uint32_t axisKind, uint32_t flags, uint16_t acceptance)
    : CGSelObject(contents, contents), axisKind(axisKind), flags(flags), acceptance(acceptance) {}

CGScaler::CGScaler(const RItem& item, TClassInstanceSize size) : CGSelObject(item, size) {}

// The axis owns its scaling and releases it here. Style uses are not given back in this place;
// that happens in FlattenExtra when the axis is taken out of the document.
CGScaler::~CGScaler() {
    ClearTicksAndTextCache();
    if (scaling) scaling->Release();
}

// ---- setting up ----

void CGScaler::Init() {
    ScalerInit(kCGScalingLinearClassTag, false);
}

// Puts the axis into its starting condition. The base goes first, then styles and plain fields,
// and the scaling last, because SetScaling reads the flags and ValidateScaling needs a scaling to
// examine.
void CGScaler::ScalerInit(uint32_t scalingClass, bool second) {
    CGSelObject::Init();
    crossingValue = 0;
    CGContents* contents = Contents();
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    // Each default comes with one use for the axis.
    if (styles && textStyle == 0)
        textStyle = static_cast<int16_t>(styles->DefaultStyleIndex(kAxisTextStyleClass));
    if (contents) {
        axisStyle = contents->DefaultLine(kAxisDefaultLine);
        majorGridStyle = contents->DefaultLine(kAxisDefaultLine);
        minorGridStyle = contents->DefaultLine(kAxisDefaultLine);
    }
    labelBackStyle = 0;
    titleBackStyle = 0;
    // Assigned before SetScaling, which adds kScalerNewScalingFlags and asks for a number format
    // that depends on these flags. Assigning them afterwards would wipe out the added bits.
    flags = second ? kScalerInitSecondFlags : kScalerInitFlags;
    state = TGScaler();
    acceptance = 0;
    labelInterval = 1;
    columnOverlap = 0;
    // A Fixed counts 0x10000 as one, so a new axis starts with a cluster gap of one half.
    clusterGap = 0x8000;
    SetScaling(scalingClass);
    ValidateScaling();
}

// Replaces the scaling by a new one of the given class, and does nothing when the class is the
// same. The new object is complete before the old one is touched, so a refusal by exception leaves
// the axis with the scaling it had.
void CGScaler::SetScaling(uint32_t scalingClass) {
    if (scaling && scaling->Class()->tag == scalingClass) return;
    // The logarithmic, time and date scalings are named by the module's table before they
    // are built: an axis cannot take them yet.
    if (!gConstructorList || gConstructorList->FindConstructor(scalingClass) <= 0)
        ThrowError(kStatusCgCloneRefused);
    CGContents* contents = Contents();
    // Other program threads keep off the chart while its axis changes its scaling.
    TOwnerSemaphoreHolder held(contents, 0);
    // The constructor is chosen by the class tag in the message, and its arguments travel as
    // tagged elements: owner, contents and axis. Owner and axis are the same object passed under
    // two types.
    TMessage message(scalingClass, this);
    TValue owner(static_cast<CObject*>(this), kTypeObjectPtr);
    TValue chart(kTypeCGContentsRef, reinterpret_cast<uintptr_t>(contents));
    TValue axis(kTypeCGScalerRef, reinterpret_cast<uintptr_t>(this));
    message.AddElement(kParamScalingOwner, &owner, true);
    message.AddElement(kParamScalingContents, &chart, true);
    message.AddElement(kParamScalingAxis, &axis, true);
    CObject* made = gConstructorList->Construct(&message);
    auto* next = dynamic_cast<CGScaling*>(made);
    // A constructor may deliver an object that is no scaling; it is released before the throw, as
    // nobody else would hold it.
    if (!next) {
        if (made) made->Release();
        ThrowError(kStatusCgCloneRefused);
    }
    // The member already points at the new scaling when the old one is released, so code reached
    // from that release does not find a dead pointer in the axis.
    CGScaling* old = scaling;
    scaling = next;
    if (old) old->Release();
    // The module's entry for the class wins. A result of 0 counts as not listed, and then the
    // scaling's own flags apply.
    const uint16_t listed =
        CGModule::sCGModule ? CGModule::sCGModule->GetFlagsForScaler(scalingClass) : 0;
    scaling->SetScalingFlags(listed ? listed : scaling->OwnScalingFlags());
    flags |= kScalerNewScalingFlags;
    // Comes after the exchange because the wanted format is asked of the new scaling. A polar base
    // with a turn of exactly 2π asks for the π format, for example, unless the axis is stacked to
    // 100 %.
    if (contents) numberFormat = contents->DefaultPicFormat(numberFormat, DesiredPicFormatKind());
}

// Brings the scaling and the kind of the value list into agreement. When they differ, the scaling
// is changed if the module knows a matching one; otherwise the scaling stays and the list is
// registered as the kind it can handle.
void CGScaler::ValidateScaling() {
    CGContents* contents = Contents();
    if (!contents || !scaling) return;
    const bool second = IsSecondAxis();
    const uint16_t sf = scaling->ScalingFlags();
    CGModule* module = CGModule::sCGModule;
    // Switches to the scaling of the flags when the module has one; else the list is taken as
    // the values the fallback kind names.
    auto fit = [&](uint16_t wanted, uint32_t kind, uint32_t fallback) {
        const uint32_t found = module ? module->GetScalingWithFlags(contents, wanted) : 0;
        if (found) {
            // The list is registered only after SetScaling has returned, so an exception there
            // leaves the registered kind unchanged.
            SetScaling(found);
            contents->RegisterValueListTypeAndKind(axisKind, kind, second);
        } else {
            contents->RegisterValueListTypeAndKind(axisKind, fallback, second);
        }
    };
    // The masks strip the time bits that do not belong to the wanted scaling and keep the rest.
    // For numbers, 0xF3FF removes 0x0800 and 0x0400, so 0x0C01 becomes 0x0001; the date and time
    // cases remove one bit and set their own. A kind other than these three leaves everything as
    // it is.
    switch (contents->GetKindForValueList(axisKind, second)) {
    case kKindNumbers:
        if (sf & (kScalingTimePoints | kScalingTimeRanges))
            fit(sf & 0xF3FF, kKindNumbers, (sf & kScalingTimePoints) ? kKindDates : kKindTimes);
        break;
    case kKindDates:
        if (!(sf & kScalingTimePoints))
            fit((sf & 0xFBFF) | kScalingTimePoints, kKindDates,
                (sf & kScalingTimeRanges) ? kKindTimes : kKindNumbers);
        break;
    case kKindTimes:
        if (!(sf & kScalingTimeRanges))
            fit((sf & 0xF7FF) | kScalingTimeRanges, kKindTimes,
                (sf & kScalingTimePoints) ? kKindDates : kKindNumbers);
        break;
    default:
        break;
    }
}

void CGScaler::SetNumAccept(uint16_t a) {
    // Replaces the high byte only: 0x0001 with an argument of 0x1234 gives 0x1201. Bit 0x1, which
    // CalcTicks tests, therefore survives.
    acceptance = static_cast<uint16_t>((acceptance & 0x00FF) | (a & 0xFF00));
}

uint16_t CGScaler::ScalingFlags() const {
    // The axis's own copy of the flags answers only while there is no scaling. SetScaling does not
    // update that copy, so it can differ from the scaling's flags.
    return scaling ? scaling->ScalingFlags() : scalingFlags;
}

void CGScaler::SetScalingFlags(uint16_t f) {
    scalingFlags = f;
    if (scaling) scaling->SetScalingFlags(f);
}

bool CGScaler::Stacks() const {
    // The flag alone is not enough: the axis must carry values and the chart must be flat or have
    // one layer. The same flag has no effect in a chart with several layers.
    return (flags & kScalerValueAxis) && (flags & kScalerStacked) && Contents() &&
           Contents()->FlatOrOneLayer();
}

bool CGScaler::Stacks100() const {
    return (flags & kScalerValueAxis) && (flags & kScalerStacked100) && Contents() &&
           Contents()->FlatOrOneLayer();
}

// Sums the values of a group's series place by place for GetSumValue. Series with 2, 3 and 4, 5, 6
// give the totals 6, 8, 6. Positive and negative values go into the same sum.
void CGScaler::SetStack(int group, bool force) {
    // One set of totals is kept, whatever group it was made for. Asking for another group, or
    // after values have changed, needs force.
    if (stackMade && !force) return;
    totals.clear();
    stackMade = true;
    CGContents* contents = Contents();
    if (!contents) return;
    for (int32_t k = 1; k <= contents->CountSeries(group); ++k) {
        CGSeries* series = contents->QuickGetCGSeries(k, group);
        CGValueList* list = series ? series->GetValueList(this) : nullptr;
        if (!list) continue;
        const int32_t n = list->CountSpecial(this);
        // The totals only grow, to the longest list met so far; a shorter series leaves the later
        // places untouched, and a place without a number adds nothing.
        if (static_cast<int32_t>(totals.size()) < n) totals.resize(static_cast<size_t>(n), 0.0);
        double v;
        for (int32_t j = 1; j <= n; ++j)
            if (list->GetNumAt(j, &v, this)) totals[static_cast<size_t>(j - 1)] += v;
    }
}

double CGScaler::GetSumValue(int32_t j) const {
    // Places count from 1. A place outside the totals gives 0, as does every place before SetStack
    // has run.
    if (j < 1 || j > static_cast<int32_t>(totals.size())) return 0;
    return totals[static_cast<size_t>(j - 1)];
}

// ---- styles and colours ----

void CGScaler::ExchangeStyle(int16_t* slot, int16_t style) {
    CGContents* contents = Contents();
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    // A negative style means none and is stored as 0, which holds no use.
    if (style < 0) style = 0;
    // The new use is taken before the old one is given back. If both are the same style, its count
    // never drops in between, so the style cannot be freed while it is being set again.
    if (styles && style > 0) styles->UseFreeAt(style, true);
    if (styles && *slot > 0) styles->UseFreeAt(*slot, false);
    *slot = style;
}

void CGScaler::SetTextStyle(int16_t style) {
    CGContents* contents = Contents();
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    // Unlike ExchangeStyle, this leaves the slot alone when the style is negative or the document
    // has no text styles. A style of 0 is accepted and clears the slot.
    if (!styles || style < 0) return;
    if (style > 0) styles->UseFreeAt(style, true);
    if (textStyle > 0) styles->UseFreeAt(textStyle, false);
    textStyle = style;
}

void CGScaler::SetAxisColor(int16_t style) {
    ExchangeStyle(&axisStyle, style);
}
void CGScaler::SetMajorGridColor(int16_t style) {
    ExchangeStyle(&majorGridStyle, style);
}
void CGScaler::SetMinorGridColor(int16_t style) {
    ExchangeStyle(&minorGridStyle, style);
}
void CGScaler::SetTextBackColor(int16_t style) {
    ExchangeStyle(&labelBackStyle, style);
}
void CGScaler::SetTitleBackColor(int16_t style) {
    ExchangeStyle(&titleBackStyle, style);
}

// Finds the style slot a selection stands for and returns its style. Line colours lead to the axis
// or a grid, backgrounds to the labels or the title. A slot is handed out only when the axis has a
// style of its own there; otherwise the pointer stays null.
int16_t CGScaler::GetColor(const TValue* partCode, int16_t** slot, uint8_t* colourFlags) {
    TGSel sel;
    // A part code that cannot be read is treated as an empty selection, which means the line of
    // the axis itself.
    if (!TGSel::From(partCode, &sel)) sel = TGSel();
    uint8_t ignored = 0;
    uint8_t& out = colourFlags ? *colourFlags : ignored;
    out = 0;
    if (slot) *slot = nullptr;
    int16_t* chosen = nullptr;
    if (sel.element == 0 || sel.element == kColourKindLine) {
        if (sel.part == 0 || sel.part == kPartText || sel.part == kPartAxisLine)
            chosen = &axisStyle;
        else if (sel.part == kPartMajorGrid)
            chosen = &majorGridStyle;
        else if (sel.part == kPartMinorGrid)
            chosen = &minorGridStyle;
        if (!chosen) {
            out = kColourNoStyle;
            return kStyleNone;
        }
        if (slot) *slot = chosen;
        return *chosen;
    }
    const bool label =
        sel.element == kColourKindLabelBack || sel.element == kColourKindLabelBackToo;
    if (!label && sel.element != kColourKindTitleBack) return kStyleNone;
    chosen = label ? &labelBackStyle : &titleBackStyle;
    // The first drawing position alone decides whether a background follows the container; the
    // formats of the other positions are not consulted here.
    const uint16_t format = label ? positions[0].labelFormat : positions[0].titleFormat;
    // A background that follows its container gives 0x91 | 0x04 = 0x95, one that does not gives
    // 0x91. These bits are set before the next test, so the caller receives them even when the
    // answer is kStyleNone.
    out = static_cast<uint8_t>(kColourBackground | ((format & kFormatBackFollows) ? 0x04 : 0));
    if (static_cast<uint16_t>(*chosen) & kStyleNotOwnBit) return kStyleNone;
    out |= kColourThroughObject;
    if (slot) *slot = chosen;
    return *chosen;
}

// Sets label and title backgrounds only; a line colour or an unreadable part code is ignored. The
// follow bit is written on each accepted call, even when the style itself stays the same.
void CGScaler::SetColor(int16_t style, uint8_t colourFlags, const TValue* partCode) {
    TGSel sel;
    if (!TGSel::From(partCode, &sel)) return;
    const bool label =
        sel.element == kColourKindLabelBack || sel.element == kColourKindLabelBackToo;
    if (!label && sel.element != kColourKindTitleBack) return;
    uint16_t& format = label ? positions[0].labelFormat : positions[0].titleFormat;
    if (colourFlags & kColourFollowsContainer)
        format = static_cast<uint16_t>(format | kFormatBackFollows);
    else
        format = static_cast<uint16_t>(format & ~kFormatBackFollows);
    if (label && style != labelBackStyle) SetTextBackColor(style);
    if (!label && style != titleBackStyle) SetTitleBackColor(style);
}

CGValueList* CGScaler::GetCategoryValueList() {
    CGContents* contents = Contents();
    if (!(flags & kScalerCategoryAxis) || !contents) return nullptr;
    // The list is requested with no creation flag, unlike SetCategoryNames, which adds
    // kValueListKindCreate when its caller wants the list made.
    return contents->GetValueList(IsSecondAxis() ? kSecondCategoryList : kCategoryList, 0);
}

uint32_t CGScaler::DesiredPicFormatKind() const {
    // Percentages take precedence over what the scaling asks for. The condition matches that of
    // Stacks100, so labels turn into percentages exactly when the axis really stacks to 100 %.
    if ((flags & kScalerStacked100) && (flags & kScalerValueAxis) && Contents() &&
        Contents()->FlatOrOneLayer())
        return kFormatKindPercent;
    return scaling ? scaling->DesiredPicFormatKind() : 0;
}

namespace {

bool IsCategoryTag(uint32_t tag) {
    return tag == kCategoryList || tag == kSecondCategoryList;
}

} // namespace

// Writes category names into the main or the overlay list. The result is 0 for a foreign tag, a
// missing list or values the list did not take; otherwise the series are marked dirty and
// kCgChanged is returned.
int32_t SetCategoryNames(CGContents* contents, uint32_t tag, const TValue* value, bool make) {
    if (!contents || !value || !IsCategoryTag(tag)) return 0;
    // The axis that labels with the list: the overlay's for the second list.
    CObject* axis =
        contents->ScalerDict()->LookupObj(tag == kSecondCategoryList ? kCgAxisTagX4 : kCgAxisTagX3);
    // The names are set with the text style of the axis that shows them, or with 0 when the
    // dictionary has no axis under that key.
    const int16_t style =
        CObject::IsA(axis, kCGScalerClassTag) ? static_cast<CGScaler*>(axis)->TextStyle() : 0;
    CGValueList* list =
        contents->GetValueList(tag, make ? kValueListKindText | kValueListKindCreate : 0);
    if (!list || !list->SetValues(value, static_cast<uint16_t>(style))) return 0;
    contents->SetSeriesAllDirty();
    return kCgChanged;
}

// The title's formula number lives in the axis, that of the categories in the value list. An axis
// that labels no categories answers 0 for the category tags.
int32_t CGScaler::GetFormula(uint32_t tag) {
    if (tag == kTitleFormulaTag) return titleFormula;
    if (!IsCategoryTag(tag) || !GetCategoryValueList()) return 0;
    const CGValueList* list = Contents()->GetValueList(tag, 0);
    return list ? list->Formula() : 0;
}

// Stores a formula number where GetFormula finds it. Setting 0 does more: it also releases the
// link entry, and for a category list it removes the values the formula had supplied.
void CGScaler::SetFormula(uint32_t tag, int32_t formula) {
    CGValueList* list = nullptr;
    if (tag == kTitleFormulaTag) {
        titleFormula = formula;
    } else if (IsCategoryTag(tag) && GetCategoryValueList()) {
        list = Contents()->GetValueList(tag, 0);
        if (!list) return;
        list->SetFormula(formula);
    } else {
        return;
    }
    CGContents* contents = Contents();
    if (formula != 0 || !contents) return;
    CGReleaseLinkEntry(contents, this, tag);
    // The change is announced only when clearing the list really altered something. Clearing the
    // title formula takes neither step, so the title's text stays.
    if (list && list->SetValues(nullptr, 0)) IChanged(nullptr, nullptr);
}

// Receives the result of a formula. Category results go to SetCategoryNames without creating a
// list; a title result is written as data of the title's text part, which is made on first need.
int32_t CGScaler::SetFormulaValue(uint32_t tag, const TValue* value, TCalcValueInfo* info) {
    CGContents* contents = Contents();
    if (!contents || !value) return 0;
    if (IsCategoryTag(tag))
        return GetCategoryValueList() ? SetCategoryNames(contents, tag, value, false) : 0;
    if (tag != kTitleFormulaTag) return 0;
    CGModuleDocument* module = contents->ModuleDocument();
    CSmallText* texts = module ? module->SmallText() : nullptr;
    if (!texts) return kCgChangedLayout;
    // Later results reuse the same part, so the title keeps its number. If no part could be made,
    // the number stays 0 and the next test ends the call.
    if (titlePart == 0)
        titlePart =
            static_cast<int32_t>(module->NewSTPart(this, static_cast<uint16_t>(textStyle), nullptr,
                                                   nullptr, kTitlePartFlags, kCgAlignLeft));
    if (titlePart == 0) return kCgChangedLayout;
    // An error shows as the text of its code, a list result as the text of a list error.
    const bool error = value->Kind() == kKindError;
    if (error || value->Kind() == kKindList) {
        TempRef<CStr> text(new CStr);
        TArithmetic::ErrorToText(error ? static_cast<int32_t>(value->payload) : kStatusListAsTitle,
                                 text.Get());
        TValue shown;
        shown.Set(text.Get(), kTypeCStr);
        texts->SetDataForPart(static_cast<uint32_t>(titlePart), &shown);
    } else {
        texts->SetDataForPart(static_cast<uint32_t>(titlePart), value);
    }
    // A result styled in another document shows in that style, brought into this one.
    CMivoDocument* here = contents->ChartDocument();
    // The pointer can be null or the marker kNoFormatsSet, and neither may be read through. Both
    // tests must therefore stand before the first access to a member.
    if (info && info != kNoFormatsSet && info->recordType == kTypeCalcValueInfo &&
        info->styleIndex > 0 && info->document && here && info->document != here) {
        CTextStyles* to = here->TextStyles();
        const int16_t style = CGStyleInto(info->document->TextStyles(), to, info->styleIndex);
        if (style > 0) {
            texts->SetPartStyle(static_cast<uint32_t>(titlePart), style);
            to->UseFreeAt(style, false); // the part holds the style now
        }
    }
    return kCgChangedLayout;
}

void CGScaler::DeleteFormula() {
    CGContents* contents = Contents();
    if (titleFormula == 0 || !contents) return;
    // The link is deleted before the number is cleared. With no formula or no contents the method
    // returns earlier, and the number stays as it was.
    CGDeleteFormulaLink(contents, this, kTitleFormulaTag);
    titleFormula = 0;
}

// ---- drawing positions ----

void CGScaler::PrepareScalerForPositions(uint16_t count, uint32_t collision) {
    // The collision bit is renewed on each call, even when the positions already suffice and the
    // method returns below.
    collisionBit = collision;
    const int16_t wanted = static_cast<int16_t>(std::min<uint16_t>(count, kScalerMaxPositions));
    // Positions are only ever added. Going from 1 to 2 fills in index 1 and leaves index 0 with
    // its formats; asking for fewer changes nothing. The geometry bytes are not set here but in
    // PreparePositions.
    if (wanted <= positionCount) return;
    for (int16_t i = std::max<int16_t>(positionCount, 0); i < wanted; ++i) {
        TGScalerPos& p = positions[i];
        p.direction[0] = 1;
        p.direction[1] = 1;
        p.flags = kPositionNewFlags;
        p.labelFormat = kPositionNewLabelFormat;
        p.titleFormat = kPositionNewTitleFormat;
    }
    positionCount = wanted;
}

void CGScaler::PreparePositions(uint8_t g0, uint8_t g1, uint8_t d2, uint8_t d3, uint16_t position) {
    if (position >= kScalerMaxPositions) return;
    TGScalerPos& p = positions[position];
    p.geometry[0] = g0;
    p.geometry[1] = g1;
    p.direction[0] = d2;
    p.direction[1] = d3;
}

// ---- the state per view ----

uint32_t CGScaler::CacheKey(TGViewCache* cache) {
    // Without a cache the key is 0, which ValidateForCache takes as no view when it decides
    // whether to save the state.
    return cache ? cache->ViewKey() : 0;
}

void CGScaler::ClearCacheState(TGViewCache* cache, uint16_t stateFlags) {
    if (cache) cache->SetStateFlags(stateFlags, false);
}

double CGScaler::GetScalerLen(TGViewCache* cache, uint32_t) {
    double length = 0;
    if (cache) cache->box.GetLength(&length, axisKey);
    return length;
}

// Makes the state of another view current. The outgoing state is saved under its key and the
// incoming one loaded, then fixed values are carried across. With an automatic upper end of 10
// here and 20 saved there, the switch gives 20; with a fixed end it gives 10.
bool CGScaler::ValidateForCache(uint32_t key) {
    if (currentKey != 0) viewStates[currentKey] = state;
    const TGScaler before = state;
    currentKey = key;
    // A view met for the first time has no saved entry and starts from the state that was current
    // until now.
    if (auto it = viewStates.find(key); it != viewStates.end()) state = it->second;
    // What the user fixed is the same in every view.
    if (!(flags & kScalerMaxAuto)) state.upper = before.upper;
    if (!(flags & kScalerMinAuto)) state.lower = before.lower;
    if (!(flags & kScalerMinorAuto)) {
        state.minorPerMajor = before.minorPerMajor;
        state.firstMinor = before.firstMinor;
        state.lastMinor = before.lastMinor;
    }
    // The first and last major tick belong to the step, so the three move together; a step from
    // one view with tick numbers from another would not fit.
    if (!(flags & kScalerStepAuto)) {
        state.majorStep = before.majorStep;
        state.firstMajor = before.firstMajor;
        state.lastMajor = before.lastMajor;
    }
    return scaling ? scaling->CallAfterValidate() : false;
}

double CGScaler::GetLower(uint32_t key) {
    return StateFor(key).lower;
}
double CGScaler::GetUpper(uint32_t key) {
    return StateFor(key).upper;
}
double CGScaler::GetScale(uint32_t key) {
    return StateFor(key).scale;
}

double CGScaler::GetScalerZeroBase(uint32_t key) {
    const TGScaler& s = StateFor(key);
    // The ends are put in order first, since a reversed axis may hold its larger value in lower
    // and std::clamp needs low not above high. The base is the value nearest zero: -3 to 8 gives
    // 0, 5 to 20 gives 5, and -9 to -2 gives -2.
    const double low = std::min(s.lower, s.upper), high = std::max(s.lower, s.upper);
    const double base = std::clamp(0.0, low, high);
    return scaling ? scaling->Scale(base, key) : base;
}

bool CGScaler::UseClusterColumnSpacing(bool stacked) const {
    // Columns that are not stacked use the cluster spacing without further conditions. Stacked
    // ones need the axis flag and one of the two flat display modes.
    if (!stacked) return true;
    const CGContents* contents = Contents();
    return (flags & kScalerClusterStacked) && contents &&
           (contents->DisplayFlags() & (kDisplay2D | kDisplay2DDepth));
}
double CGScaler::GetGridStep(uint32_t key) {
    return StateFor(key).majorStep;
}
int16_t CGScaler::GetNumOfMinorTicks(uint32_t key) {
    return StateFor(key).minorPerMajor;
}
int16_t CGScaler::MaxNumOfTicks(uint32_t key) {
    return StateFor(key).majorLimit;
}

// Returns a reference to the one working state, not to a copy for each view. A later call with
// another key replaces its contents, so values needed from two views must be copied in between.
TGScaler& CGScaler::StateFor(uint32_t key) {
    if (key != currentKey) ValidateForCache(key);
    return state;
}

int16_t CGScaler::SetMaxNumOfTicks(uint32_t key, int16_t n) {
    StateFor(key);
    // The limit is never set below 2, whatever the caller asks for.
    state.majorLimit = std::max<int16_t>(n, 2);
    return state.majorLimit;
}

double CGScaler::ScaleLower(uint32_t key) {
    const double v = GetLower(key);
    return scaling ? scaling->Scale(v, key) : v;
}

double CGScaler::ScaleUpper(uint32_t key) {
    const double v = GetUpper(key);
    return scaling ? scaling->Scale(v, key) : v;
}

// Takes the wanted range and passes it to the ends that are automatic; fixed ends keep their
// values. Both ideals are remembered even when an end is fixed, so CalcTicks can apply them again
// once it becomes automatic.
void CGScaler::SetIdealLowerUpper(const double& lower, const double& upper, TGViewCache* cache,
                                  uint32_t key) {
    if (cache && key == 0) key = CacheKey(cache);
    if (key != currentKey) ValidateForCache(key);
    if (!scaling) return;
    // On a reversed axis the two ends trade places: ideals of 0 and 10 set upper to 0 and lower to
    // 10.
    const bool reversed = IsReversed();
    idealLower = lower;
    if (flags & kScalerMinAuto) {
        if (reversed)
            scaling->SetUpper(idealLower, cache, key);
        else
            scaling->SetLower(idealLower, cache, key);
    }
    idealUpper = upper;
    if (flags & kScalerMaxAuto) {
        if (reversed)
            scaling->SetLower(idealUpper, cache, key);
        else
            scaling->SetUpper(idealUpper, cache, key);
    }
    // A fixed end can lie beyond the automatic one. With a fixed lower end of 50 and an ideal
    // upper of 30, the upper end is set to 50. Only an automatic end is moved; if both are fixed,
    // the order stays as given.
    const double lo = state.lower, up = state.upper;
    if (!reversed && up < lo) {
        if (flags & kScalerMaxAuto)
            scaling->SetUpper(lo, cache, key);
        else if (flags & kScalerMinAuto)
            scaling->SetLower(up, cache, key);
    } else if (reversed && up > lo) {
        // When reversed, the maximum is held in lower, so the flag for an automatic maximum
        // permits moving the lower end here.
        if (flags & kScalerMaxAuto)
            scaling->SetLower(up, cache, key);
        else if (flags & kScalerMinAuto)
            scaling->SetUpper(lo, cache, key);
    }
}

void CGScaler::ResetUpperLower(TGViewCache* cache, uint32_t key) {
    // Equal ideals bring the automatic ends together at 1; ends that are fixed are not moved.
    SetIdealLowerUpper(1.0, 1.0, cache, key);
}

// Recomputes range and ticks for a view and reports whether they differ from before. With a tick
// limit of 0, or without a scaling, nothing is computed.
bool CGScaler::CalcTicks(TGViewCache* cache, uint32_t key) {
    if (!scaling || state.majorLimit == 0) return false;
    if (key == 0) key = CacheKey(cache);
    if (key != currentKey) ValidateForCache(key);
    // Taken after the switch to the right view, so the comparison at the end does not mistake a
    // change of view for a change of ticks.
    const double lower = state.lower, upper = state.upper, step = state.majorStep;
    const int16_t limit = state.majorLimit;
    // With this acceptance bit a bound of 0 counts as not given, and that end becomes automatic.
    // The flag stays set after the call.
    if (acceptance & 0x1) {
        if (state.lower == 0) flags |= kScalerMinAuto;
        if (state.upper == 0) flags |= kScalerMaxAuto;
    }
    // A key with a value index in its high half (a spider's leg) is laid out on the axis's
    // own range: the extremes of a single value index are not kept apart.
    SetIdealLowerUpper(idealLower, idealUpper, cache, key);
    const bool changed = scaling->CalcTicks(cache, key) || state.majorLimit != limit;
    // A lower tick limit alone is no change for the caller. If the limit fell from 10 to 8 but
    // range and step stayed the same, the answer is false.
    return changed && (state.lower != lower || state.upper != upper || state.majorStep != step);
}

// ---- storing and copying ----

void CGScaler::CheckStored() {
    // The count is used to walk the fixed array of positions, so a stored value outside 0 to
    // kScalerMaxPositions is refused before anything relies on it.
    if (positionCount < 0 || positionCount > kScalerMaxPositions) ThrowError(kStatusBadCluster);
    // The axis owns its scaling, whose link names this axis back.
    if (!scaling || scaling->scaler != this) ThrowError(kStatusBadCluster);
    // Axis and scaling must name the same contents. The axis's own contents win; if it has none,
    // it takes over those of its scaling.
    if (Contents())
        scaling->contents = Contents();
    else if (scaling->contents)
        SetNextActor(scaling->contents);
    // With key 0 the next call for a real view goes through ValidateForCache. It finds no saved
    // entry there, so the stored state becomes that view's starting point.
    currentKey = 0;
}

void CGScaler::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenReadExtra) {
        // The base reads first, because the check needs the restored fields and links.
        CGSelObject::FlattenExtra(phase, parameterBlock);
        CheckStored();
        return;
    }
    if (phase == kFlattenTakenOut) {
        CGContents* contents = Contents();
        // Formula link and title part are removed before the base handles the phase, while the
        // styles follow after it.
        DeleteFormula();
        if (CGModuleDocument* module = contents && titlePart ? contents->ModuleDocument() : nullptr)
            module->DeleteSTPart(static_cast<uint32_t>(titlePart), this, nullptr);
        // Cleared even when there were no contents and nothing could be deleted, so the axis keeps
        // no number of a part or formula it no longer owns.
        titlePart = 0;
        titleFormula = 0;
    }
    CGSelObject::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenTakenOut) {
        // The axis leaves the document: the uses of its styles go with it.
        CGContents* contents = Contents();
        CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
        if (CTextStyles* styles = document ? document->TextStyles() : nullptr;
            styles && textStyle > 0)
            styles->UseFreeAt(textStyle, false);
        // Set directly to 0, since SetTextStyle would leave the slot unchanged without a style
        // list. The number format is cleared as well, with no use to give back here.
        textStyle = 0;
        numberFormat = 0;
        for (int16_t* slot :
             {&majorGridStyle, &minorGridStyle, &axisStyle, &labelBackStyle, &titleBackStyle})
            ExchangeStyle(slot, 0);
    }
}

// Serves two passes. In the making pass this axis is the source and fills a new one; in the
// transfer pass this axis is the copy and the block's destination names the source.
CObject* CGScaler::Clone(TClonePB* pb) {
    if (!pb) return nullptr;
    if (pb->phase == kClonePassMake) {
        CGCheckCloneMode(pb);
        if (!pb->result) {
            CGContents* target = CGCloneTargetContents(pb, Contents());
            if (!target) return nullptr;
            // The copy is constructed but not initialised. Init would take uses of default styles,
            // and CopyInto would then overwrite those slots without giving them back.
            pb->result = new CGScaler(target, target, axisKind, axisKey);
        }
        CObject* made = CGSelObject::Clone(pb);
        if (auto* copy = dynamic_cast<CGScaler*>(made); copy && copy != this) {
            CopyInto(copy, pb);
            // Outside an open clone operation no fix-up pass follows: it runs now.
            CMivoDocument* document = CGCloneTargetDocument(pb);
            if (!document || document->CloneLevel() == 0) copy->TransferFrom(this);
        }
        return made;
    }
    if (pb->phase == kClonePassTransfer) {
        CGCheckCloneMode(pb);
        // Despite its name, the field holds the source axis in this pass, which is why it is
        // passed to TransferFrom.
        auto* source = dynamic_cast<CGScaler*>(pb->destination);
        if (source && source != this) TransferFrom(source);
    }
    return CGSelObject::Clone(pb);
}

// The fix-up pass, on the copy: the styles it names get their uses, brought over into this
// chart's document when the source lies in another.
void CGScaler::TransferFrom(CGScaler* source) {
    CGContents* from = source->Contents();
    CGContents* to = Contents();
    if (!to) return;
    CDrawStyleList* drawFrom = from ? from->DrawStyles() : nullptr;
    CDrawStyleList* drawTo = to->DrawStyles();
    // Until now the slots hold numbers of the source's list. The step must run once per copy: a
    // second run would read numbers that are already translated as if they were the source's.
    for (int16_t* style :
         {&majorGridStyle, &minorGridStyle, &axisStyle, &labelBackStyle, &titleBackStyle})
        *style = CGStyleInto(drawFrom, drawTo, *style);
    CMivoDocument* fromDoc = from ? from->ChartDocument() : nullptr;
    CMivoDocument* toDoc = to->ChartDocument();
    textStyle = CGStyleInto(fromDoc ? fromDoc->TextStyles() : nullptr,
                            toDoc ? toDoc->TextStyles() : nullptr, textStyle);
    // Into another document the number format is brought over into its format list, and the
    // title formula moves from the source axis's link to this one's.
    if (!fromDoc || fromDoc == toDoc) return;
    if (numberFormat != 0 && fromDoc->FormatList() && toDoc && toDoc->FormatList())
        numberFormat = static_cast<int16_t>(toDoc->FormatList()->TransferFormat(
            fromDoc->FormatList(), numberFormat, kStyleTransferBetweenLists));
    if (titleFormula != 0) CGMoveFormulaLink(from, source, to, this, kTitleFormulaTag);
}

// Copies plain values, then has the scaling and the title make copies of their own. The saved view
// states are not taken over; the copy has only the current one, from which its other views start.
void CGScaler::CopyInto(CGScaler* copy, TClonePB* pb) const {
    copy->stackMin = stackMin;
    copy->stackMax = stackMax;
    copy->flags = flags;
    copy->labelInterval = labelInterval;
    // A copy without formulas gets 0 here, and TransferFrom then has no link to move.
    copy->titleFormula = (pb->flags & kCloneNoFormulas) ? 0 : titleFormula;
    copy->numberFormat = numberFormat;
    // The styles become valid in the copy's chart in the fix-up pass.
    copy->majorGridStyle = majorGridStyle;
    copy->minorGridStyle = minorGridStyle;
    copy->axisStyle = axisStyle;
    copy->labelBackStyle = labelBackStyle;
    copy->titleBackStyle = titleBackStyle;
    copy->textStyle = textStyle;
    copy->positionCount = positionCount;
    std::copy(std::begin(positions), std::end(positions), std::begin(copy->positions));
    copy->idealUpper = idealUpper;
    copy->idealLower = idealLower;
    copy->crossingValue = crossingValue;
    copy->collisionBit = collisionBit;
    copy->state = state;
    copy->currentKey = currentKey;
    copy->acceptance = acceptance;
    copy->clusterGap = clusterGap;
    copy->columnOverlap = columnOverlap;
    copy->stackMade = stackMade;
    copy->totals = totals;
    if (scaling) {
        // The scaling is cloned with its own block. The result must be empty, or the axis already
        // made would pass for the scaling's copy, and the destination becomes the new axis.
        TClonePB sub = *pb;
        sub.result = nullptr;
        sub.destination = copy;
        auto* made = dynamic_cast<CGScaling*>(scaling->Clone(&sub));
        if (made) {
            // Whatever scaling the copy held is released only once the new one exists; if cloning
            // yields none, it keeps what it had.
            if (copy->scaling) copy->scaling->Release();
            copy->scaling = made;
        }
    }
    // The title's text is copied into the copy's module document.
    CGContents* from = Contents();
    CGContents* to = copy->Contents();
    CGModuleDocument* source = from && titlePart > 0 ? from->ModuleDocument() : nullptr;
    CGModuleDocument* target = source && to ? to->ModuleDocument() : nullptr;
    // A part number has meaning only in its own module document, so the source's number is never
    // carried over. If either document is absent, the copy simply has no title part.
    copy->titlePart = 0;
    if (source && target)
        copy->titlePart =
            static_cast<int32_t>(target->CloneSTPartFrom(source, static_cast<uint32_t>(titlePart)));
}
