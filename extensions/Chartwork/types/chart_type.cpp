/*
 * Holds what the kinds of chart share: axes, lengths, rotation, option bits and the colours given
 * to categories. Settings arrive through properties, stored documents, copies or the contents'
 * dictionaries; documents' values are checked on reading and property values are limited as they
 * are set. For layout, CalcDisplaySize fits the design rectangle into the view cache's container,
 * and GetDisplaySize later turns the cached range into scales and offsets for the focus. Colours
 * carry counted uses of document styles, so every path that copies, replaces or drops one must
 * keep those counts balanced.
 */
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/xyz_type.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/style_list_messages.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/types_array.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "graphics/focus/focus_interfaces.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/chart_value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

// The stored fields of a chart type, in their stored order.
// The option bit of an XY chart whose values stand on a plain base.
constexpr uint16_t kCGTypePlainBase = 0x8000;
constexpr uint32_t kFieldTypeAxis1 = 0x16B5815;
constexpr uint32_t kFieldTypeAxis2 = 0x16B5825;
constexpr uint32_t kFieldTypeAxis3 = 0x16B5835;
constexpr uint32_t kFieldTypeAxis4 = 0x16B5845;
constexpr uint32_t kFieldTypeMajorTick = 0x16B58C5;
constexpr uint32_t kFieldTypeMinorTick = 0x16B58D5;
constexpr uint32_t kFieldTypeMinorRatio = 0x16B58E5;
constexpr uint32_t kFieldTypeLabelGap = 0x16B58F5;
constexpr uint32_t kFieldTypeRotation1 = 0x16B5935;
constexpr uint32_t kFieldTypeRotation2 = 0x16B5945;
constexpr uint32_t kFieldTypeRotation3 = 0x16B5955;
constexpr uint32_t kFieldTypeFrameFlags = 0x16B59C5;
constexpr uint32_t kFieldTypeMoveX = 0x16B5975;
constexpr uint32_t kFieldTypeMoveY = 0x16B5985;
constexpr uint32_t kFieldTypeOptions = 0x16B5965;
constexpr uint32_t kFieldTypeExtraWord = 0x16B59A5;
constexpr uint32_t kFieldTypeCategoryColours = 0x16B59B5;
constexpr uint32_t kTypeScalerRef = kCGScalerClassTag | 0x10;
constexpr uint32_t kTypeFixedListRef = kCFixedListClassTag | 0x10;

// The fields of a category's colours.
constexpr uint32_t kFieldColoursTextStyle = 0x16CD815;
constexpr uint32_t kFieldColoursColour = 0x16CD825;
constexpr uint32_t kFieldColoursFlags = 0x16CD835;
constexpr uint16_t kColoursStructRecord = 1;

// Value types of the properties: lengths and relative values.
constexpr uint32_t kTypeLength = 0x1493800;
constexpr uint32_t kTypeRelative = 0xB6000;
// A get whose answer holds outside full 3D whatever the option says.
constexpr int32_t kStatusAnswerFixed = 0x3C0A8;
// The depth shift is at most 3.0.
constexpr Fixed kMostMove = 0x30000;
// This is the largest value a Fixed can hold, so a range from 0 to kMostLength in practice limits
// only the lower end: negative lengths are raised to 0 and no positive one is cut.
constexpr Fixed kMostLength = 0x7FFFFFFF;

// The object of the scripting requests: data series and displayers.
constexpr uint32_t kCGSeriesElementClass = 0x16B4842;
constexpr uint32_t kCGDisplayerElementClass = 0x16AC042;
// All series of the chart.
constexpr uint16_t kSetAll = 3;
// The series set of the main and overlay groups.
constexpr int kGroupMain = 1;
constexpr int kGroupOverlay = 2;

// The tick marks of an axis position: major and minor, along either direction and across.
constexpr uint32_t kPositionTickMarks = 0x7700;

// The smallest plot rectangle, in 16.16 units (6.0), and the half of it.
constexpr Fixed kSmallestPlot = 6 << 16;
constexpr Fixed kHalfSmallestPlot = 3 << 16;

// a × f in 16.16 with a 64-bit product, rounded.
Fixed FixedMul(Fixed a, Fixed f) {
    // The product needs 64 bits even for small factors: 1.5 × 0.5 is 0x18000 × 0x8000, which
    // already exceeds 32 bits. Adding 0x8000 before the shift rounds to the nearest unit, and the
    // example gives 0xC000, or 0.75.
    return static_cast<Fixed>((int64_t{a} * f + 0x8000) >> 16);
}
// A scale as a 16.16 factor, truncated toward zero after adding a half; scales beyond what
// 16.16 holds stay at its largest.
Fixed ScaleFactor(double s) {
    const double f = s * 65536.0 + 0.5;
    // Both range tests are written negated so that a NaN, for which every comparison is false,
    // leaves here with the smallest value and never reaches the cast. Converting a NaN or an
    // out-of-range double to an integer is undefined in C++.
    if (!(f > -2147483648.0)) return std::numeric_limits<Fixed>::min();
    if (!(f < 2147483647.0)) return std::numeric_limits<Fixed>::max();
    return static_cast<Fixed>(f);
}
// The offset that centres the scaled range [lo, hi] in the plot span [plotLo, plotHi].
Fixed CentredOffset(Fixed plotLo, Fixed plotHi, Fixed lo, Fixed hi, Fixed f) {
    // Half of the space left over goes before the range, and the scaled low edge is then
    // subtracted so that it lands there. With plot 20 to 320, range -100 to 100 and factor 1.0,
    // free is 100 and the offset is 50 + 20 + 100 = 170, which puts the range at 70 to 270, 50
    // from either end.
    const int64_t free = int64_t{plotHi} - FixedMul(hi - lo, f) - plotLo;
    return static_cast<Fixed>(free / 2 + plotLo - FixedMul(lo, f));
}
// The rectangle moved by (dx, dy), each edge held in the 32-bit range.
TRect Shifted(const TRect& r, int64_t dx, int64_t dy) {
    // The sums are made in 64 bits because dx and dy are int64_t, and only the result is narrowed.
    // An edge that would wrap to the opposite sign stays at the limit instead.
    auto held = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return TRect(held(r.left + dx), held(r.top + dy), held(r.right + dx), held(r.bottom + dy));
}

// The default view: three angles and six 16-bit settings.
constexpr uint32_t kTypeViewAngle = 0x1495800;
constexpr uint32_t kDefaultViewAngles[] = {0x16A89DA, 0x16A89EA, 0x16A89FA};
constexpr struct {
    uint32_t element;
    int16_t value;
} kDefaultViewSettings[] = {{0x16A89AA, 0},   {0x16A89BA, 0},   {0x16A89CA, 500},
                            {0x16A8A1A, 200}, {0x16A8A2A, 150}, {0x16A8A3A, 200}};
// The element classes of a chart: the contents, data series, and two of the system's.
constexpr uint32_t kChartElementClasses[] = {0x16A8842, 0x16B4842, 0x1497042, 0x70042};

// A drop on the chart: what is taken, and the drop that follows (which the chart leaves to its
// views).
constexpr int32_t kCgDropAction = 18;
constexpr uint32_t kMsgCgDraggerDrop = 0xAE814;

uintptr_t DraggerDropMessage(CObject*, TMessage*) {
    return 0;
}

TStruct gTGColorsAndMoreRecord(kTGColorsAndMoreTag, 0, 0, &TGColorsAndMore::RegisterClass);

// New documents tell the series and categories of their charts apart by their fills.
TDefaultValue gFillsApartDefault(kDocuPropCgFillsApart, kTypeBoolean, 1, 0, &gDocumentDefaults);

// Every change of a style's use count here goes through this test first. Zero and negative numbers
// are not entries of a list, and a missing list or an entry that is no longer valid also answers
// false, so callers may pass whatever number they hold.
bool InStyleList(CStyleList* list, int16_t style) {
    return list && style > 0 && list->Elements() && list->Elements()->ElementValid(style);
}

// The style of the source document's list valid in the target's, with one use for the holder.
int16_t ColourStyleInto(CStyleList* from, CStyleList* to, int16_t style) {
    // Zero and negative numbers name no list entry and pass through unchanged, while a real style
    // without a target list becomes 0. So -1 stays -1, but 7 with no target gives 0, not a number
    // that would mean nothing in the new document.
    if (style <= 0 || !to) return style > 0 ? 0 : style;
    if (!from || from == to) {
        // Within one list the number stays the same and only a use is added for the new holder.
        // Between two lists the style itself must be transferred, and the number returned may
        // differ from the one passed in.
        if (InStyleList(to, style)) to->UseFreeAt(style, true);
        return style;
    }
    if (!InStyleList(from, style)) return 0;
    return static_cast<int16_t>(to->Transfer(from, style, kStyleTransferBetweenLists, 0));
}

Fixed Clamped(Fixed v, Fixed lo, Fixed hi) {
    return std::clamp(v, lo, hi);
}

} // namespace

// ---- a category's colours ----

void TGColorsAndMore::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&gTGColorsAndMoreRecord, kColoursStructRecord,
                                                sizeof(TGColorsAndMore), nullptr);
    gClassList->AddField(c, kFieldColoursTextStyle, kTypeIndex16, 0,
                         static_cast<int16_t>(offsetof(TGColorsAndMore, textStyle)));
    gClassList->AddField(c, kFieldColoursColour, kTypeIndex16, 0,
                         static_cast<int16_t>(offsetof(TGColorsAndMore, colour)));
    gClassList->AddField(c, kFieldColoursFlags, kTypeUInt16, 0,
                         static_cast<int16_t>(offsetof(TGColorsAndMore, flags)));
}

// Builds a colour entry that already holds its style uses, so whoever stores the result takes
// those uses over and must give them back later. With a series the colour and text style come from
// it; a colour still 0 afterwards, or no series at all, leads to the automatic colour.
TGColorsAndMore TGColorsAndMore::Make(CGContents* contents, int16_t category,
                                      const CGSeries* series) {
    TGColorsAndMore c;
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    if (series) {
        c.SetColor(styles, series->GetForeColor(category, true));
        if (c.colour > 0) c.flags = 0;
        CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
        c.SetTextStyle(document ? document->TextStyles() : nullptr, series->GetTextStyle(category));
    }
    if (c.colour == 0 && contents) {
        // No colour of its own: the default line, coloured by the category's place in the
        // colour cycle, through fills or lines as the chart tells its series apart.
        const int16_t line = contents->DefaultLine(8);
        // SetColor takes a use of its own for the entry, and the use that came with DefaultLine is
        // given back on the next line. ActualiseAutoDrawStyle then gets the address of the colour,
        // since it may put another style in its place.
        c.SetColor(styles, line);
        if (InStyleList(styles, line)) styles->UseFreeAt(line, false);
        const CGType* type = contents->GetType();
        c.flags =
            (type && (type->Options() & kTypeFillsApart)) ? kColourFillCycles : kColourLineCycles;
        contents->ActualiseAutoDrawStyle(category, &c.colour, static_cast<uint8_t>(c.flags));
    }
    return c;
}

// The new style's use is taken before the old one is given back. When both are the same style its
// count goes up and then down again, whereas the reverse order could drop the last use and lose
// the style in between.
void TGColorsAndMore::SetColor(CDrawStyleList* styles, int16_t style) {
    if (InStyleList(styles, style)) styles->UseFreeAt(style, true);
    if (InStyleList(styles, colour)) styles->UseFreeAt(colour, false);
    colour = style;
}

// Same order as in SetColor, so setting the text style already held keeps it alive. Text styles
// give a use back through DeleteAt, where draw styles use UseFreeAt with false.
void TGColorsAndMore::SetTextStyle(CTextStyles* styles, int16_t style) {
    if (InStyleList(styles, style)) styles->UseFreeAt(style, true);
    if (InStyleList(styles, textStyle)) styles->DeleteAt(textStyle);
    textStyle = style;
}

// ---- the chart type ----

TClass CGType::sClass(kCGTypeClassTag, kCGSelObjectClassTag, 4, &CGType::RegisterClass);

void CGType::RegisterClass() {
    // The messages first: the class's method table is made as the class is registered.
    CObject::RegisterMessageMethod(&sClass, kMsgStyleListDropTest,
                                   &StyleListDropTestMessage<CGType>);
    CObject::RegisterMessageMethod(&sClass, kMsgCgDraggerDrop, &DraggerDropMessage);
    // Abstract: only the kinds are made by class id.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGType), nullptr);
    const TClassField fields[] = {
        {kFieldTypeAxis1, kTypeScalerRef, VL_FIELD_OFFSET(CGType, axes[0])},
        {kFieldTypeAxis2, kTypeScalerRef, VL_FIELD_OFFSET(CGType, axes[1])},
        {kFieldTypeAxis3, kTypeScalerRef, VL_FIELD_OFFSET(CGType, axes[2])},
        {kFieldTypeAxis4, kTypeScalerRef, VL_FIELD_OFFSET(CGType, axes[3])},
        {kFieldTypeMajorTick, kTypeFixed, VL_FIELD_OFFSET(CGType, majorTickLength)},
        {kFieldTypeMinorTick, kTypeFixed, VL_FIELD_OFFSET(CGType, minorTickLength)},
        {kFieldTypeMinorRatio, kTypeFixed, VL_FIELD_OFFSET(CGType, minorTickRatio)},
        {kFieldTypeLabelGap, kTypeFixed, VL_FIELD_OFFSET(CGType, labelGap)},
        {kFieldTypeRotation1, kTypeInt16, VL_FIELD_OFFSET(CGType, rotation[0])},
        {kFieldTypeRotation2, kTypeInt16, VL_FIELD_OFFSET(CGType, rotation[1])},
        {kFieldTypeRotation3, kTypeInt16, VL_FIELD_OFFSET(CGType, rotation[2])},
        {kFieldTypeFrameFlags, kTypeUInt16, VL_FIELD_OFFSET(CGType, frameFlags)},
        {kFieldTypeMoveX, kTypeFixed, VL_FIELD_OFFSET(CGType, moveX)},
        {kFieldTypeMoveY, kTypeFixed, VL_FIELD_OFFSET(CGType, moveY)},
        {kFieldTypeOptions, kTypeUInt16, VL_FIELD_OFFSET(CGType, options)},
        {kFieldTypeExtraWord, kTypeInt16, VL_FIELD_OFFSET(CGType, extraWord)},
        {kFieldTypeCategoryColours, kTypeFixedListRef, VL_FIELD_OFFSET(CGType, categoryColours)},
    };
    gClassList->AddFields(c, fields);
}

CGType::CGType(CGContents* contents, uint32_t kindTag)
    : CGSelObject(contents, contents), kindTag(kindTag) {}

CGType::CGType(const CObject* owner, CGContents* contents, uint32_t kindTag)
    : CGSelObject(owner, contents), kindTag(kindTag) {}

CGType::CGType(const RItem& item, TClassInstanceSize size, uint32_t kindTag)
    : CGSelObject(item, size), kindTag(kindTag) {}

// Only the references to the axes and to the colour list are given up here. The style uses inside
// the colours belong to the document's lists and are given back by DropCategoryColours, which
// FlattenExtra calls when the type is taken out.
CGType::~CGType() {
    for (CGScaler*& axis : axes) {
        if (axis) axis->Release();
        axis = nullptr;
    }
    if (categoryColours) categoryColours->Release();
}

// Three conditions must hold together: the option bit, an XY kind, and a display with neither of
// the two 3D bits. Without contents the display is unknown and the answer is false, even with the
// bit set.
bool CGType::IsPlainBaseKind() const {
    CGContents* c = Contents();
    const bool flat = c && !(c->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D));
    return (options & kCGTypePlainBase) && flat && IsXY();
}

// The test goes by kindTag, not by the C++ class, because a plain CGType may stand for a kind, as
// the one made in Clone does. Every kind counts as kCGTypeClassTag without a look at the class
// records.
bool CGType::KindIsA(uint32_t classTag) const {
    return kindTag == classTag || classTag == kCGTypeClassTag ||
           ::IsA(TStruct::FindClassInfo(kindTag), classTag);
}

CGScaler* CGType::Axis(int slot) const {
    return slot >= 1 && slot <= 4 ? axes[slot - 1] : nullptr;
}

// Slots count from 1 to 4 while the array starts at 0, and other numbers are ignored. The type
// holds one reference per slot; the new axis is referenced before the old one is released, so
// setting the same axis again cannot destroy it. A null axis empties the slot.
void CGType::SetAxis(int slot, CGScaler* axis) {
    if (slot < 1 || slot > 4) return;
    if (axis) axis->AddRef();
    if (axes[slot - 1]) axes[slot - 1]->Release();
    axes[slot - 1] = axis;
}

void CGType::Init() {
    CGSelObject::Init();
    // The defaults must be in place before the document's fills-apart setting is applied below,
    // because that property changes a single bit of options and a later assignment would wipe it
    // out.
    options = kTypeDefaultOptions;
    extraWord = 0x0E07;
    frameFlags = kTypeFrameWalls;
    CGContents* contents = Contents();
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    TValue fillsApart;
    if (document && document->GetDocuPropertyOrDefault(kDocuPropCgFillsApart, &fillsApart) == 0)
        SetProperty(kPropCgTypeFillsApart, &fillsApart, nullptr);
    // Lengths are 16.16, so 5 << 16 is 5.0 and the ratio 0x8000 is 0.5. The depth shift 0x4000 is
    // 0.25 and 0x2000 is 0.125, which GetXMove and GetYMove turn into 50 and 25 chart units.
    majorTickLength = 5 << 16;
    minorTickLength = 3 << 16;
    labelGap = 6 << 16;
    minorTickRatio = 0x8000;
    moveX = 0x4000;
    moveY = 0x2000;
}

// ---- the category colours ----

void CGType::ExchangeCategoryColours(CFixedList* list, CFixedList** old) {
    // The caller's reference to list is taken over without another AddRef. The previous list goes
    // to the caller with its reference when old is given, otherwise it is released here; the style
    // uses recorded in it are left untouched in both cases.
    CFixedList* before = categoryColours;
    categoryColours = list;
    if (old)
        *old = before;
    else if (before)
        before->Release();
}

int32_t CGType::CountCategoryColours() const {
    // A list of another element size (a damaged cluster) holds no colours of ours.
    if (!categoryColours || categoryColours->ElementSize() != sizeof(TGColorsAndMore)) return 0;
    // Categories are numbered from 1 to this count. The other colour methods check their numbers
    // against it, so a list with foreign elements looks empty to them and its bytes are never
    // copied into a TGColorsAndMore.
    return categoryColours->Count();
}

bool CGType::GetCategoryColour(int32_t category, TGColorsAndMore* out) const {
    if (!out || category < 1 || category > CountCategoryColours()) return false;
    // The entry is copied out, so changing the copy does not change the list. A caller that edits
    // colours has to write them back with ReplaceCategoryColour, as SwitchColourMode and Clone do.
    categoryColours->GetAt(category, out);
    return true;
}

void CGType::ReplaceCategoryColour(int32_t category, const TGColorsAndMore& colours) {
    if (category < 1 || category > CountCategoryColours()) return;
    categoryColours->ReplaceAt(category, &colours);
}

int32_t CGType::AddCategoryColour(const TGColorsAndMore& colours) {
    // The list is made on first use, so a chart without colours of its own carries none. Inserting
    // before Count() + 1 appends: with 3 entries the new one becomes the 4th. The style uses in
    // the colours pass to the list as they are, so the caller must already have taken them.
    if (!categoryColours)
        categoryColours =
            new CFixedList(this, sizeof(TGColorsAndMore), 0, 0, 0, kTGColorsAndMoreTag);
    if (categoryColours->ElementSize() != sizeof(TGColorsAndMore)) return 0;
    return categoryColours->InsertBefore(categoryColours->Count() + 1, &colours, true);
}

void CGType::DropCategoryColours(bool releaseStyles) {
    if (!categoryColours) return;
    CGContents* contents = Contents();
    CMivoDocument* document = contents ? contents->ChartDocument() : nullptr;
    CDrawStyleList* draw = contents ? contents->DrawStyles() : nullptr;
    CTextStyles* text = document ? document->TextStyles() : nullptr;
    // With releaseStyles false the loop does not run and only the list goes, for the case where
    // the uses are accounted for elsewhere. With true, each entry's styles must be given back
    // before the list is released, since their numbers are known only from its entries.
    for (int32_t n = 1; releaseStyles && n <= CountCategoryColours(); ++n) {
        TGColorsAndMore c;
        GetCategoryColour(n, &c);
        if (InStyleList(draw, c.colour)) draw->UseFreeAt(c.colour, false);
        if (InStyleList(text, c.textStyle)) text->DeleteAt(c.textStyle);
    }
    categoryColours->Release();
    categoryColours = nullptr;
}

// ---- storing ----

void CGType::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenObjectWrite) {
        // Walls may be chosen in every chart written from here on.
        frameFlags |= kTypeFrameWalls;
        return;
    }
    CGSelObject::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // An axis slot naming anything but an axis (a damaged cluster may name the chart that
        // holds this type, a cycle that would keep both) is emptied.
        DropStoredNonAxes(axes, 4);
        if (categoryColours && !categoryColours->IsA(kCFixedListClassTag)) {
            categoryColours->Release();
            categoryColours = nullptr;
        }
        // Stored settings are outside data: lengths are not negative, the depth shift stays
        // within what the property allows.
        majorTickLength = Clamped(majorTickLength, 0, kMostLength);
        minorTickLength = Clamped(minorTickLength, 0, kMostLength);
        minorTickRatio = Clamped(minorTickRatio, 0, kMostLength);
        labelGap = Clamped(labelGap, 0, kMostLength);
        moveX = Clamped(moveX, 0, kMostMove);
        moveY = Clamped(moveY, 0, kMostMove);
    }
    // Colours with the wrong element type raise an error in this phase, unlike the wrong axes and
    // lengths above, which are only dropped or corrected. An absent list is accepted.
    if (phase == kFlattenClusterRead) CheckStoredColours();
    if (phase == kFlattenTakenOut) DropCategoryColours(true);
}

void CGType::DropStoredNonAxes(CGScaler** slots, int count) {
    for (int i = 0; i < count; ++i)
        if (slots[i] && !slots[i]->IsA(kCGScalerClassTag)) {
            // The slot's reference came with the stored field, so it is released before the slot
            // is emptied. Overwriting the pointer alone would keep the foreign object alive for
            // good.
            slots[i]->Release();
            slots[i] = nullptr;
        }
}

void CGType::CheckStoredColours() {
    if (!categoryColours) return;
    // The list must hold the colours of categories: another element type would be read as
    // colours and style uses given back for whatever its bytes say.
    if (categoryColours->ElementSize() != sizeof(TGColorsAndMore) ||
        categoryColours->DataType() != kTGColorsAndMoreTag)
        ThrowError(kStatusBadCluster);
}

// ---- copying ----

CObject* CGType::Clone(TClonePB* pb) {
    if (!pb) return nullptr;
    if (pb->phase == kClonePassMake) {
        CGCheckCloneMode(pb);
        // A result already present is kept and filled, so a caller may supply the object to copy
        // into. Otherwise a CGType with the same kindTag is made, placed in the destination
        // contents when there are any and in this type's own contents when not.
        if (!pb->result) {
            auto* target = dynamic_cast<CGContents*>(pb->destination);
            pb->result = new CGType(target ? target : Contents(), kindTag);
        }
        CObject* made = CGSelObject::Clone(pb);
        if (auto* copy = dynamic_cast<CGType*>(made); copy && copy != this) CopyInto(copy, pb);
        return made;
    }
    // In this pass the roles are turned round: the method runs on the copy, and pb->destination
    // names the type it was copied from. The colours copied earlier still carry the source
    // document's style numbers, and these are replaced one by one.
    if (pb->phase == kClonePassTransfer) {
        CObject* made = CGSelObject::Clone(pb);
        CGCheckCloneMode(pb);
        auto* source = dynamic_cast<CGType*>(pb->destination);
        if (!source || source == this) return made;
        // The colours' styles move from the source's document lists into this one's.
        CGContents* from = source->Contents();
        CGContents* to = Contents();
        CMivoDocument* fromDoc = from ? from->ChartDocument() : nullptr;
        CMivoDocument* toDoc = to ? to->ChartDocument() : nullptr;
        // Within one document the style numbers stay valid, so there is nothing to translate.
        // Across documents, number 7 in one list need not be the same style as number 7 in the
        // other.
        if (fromDoc == toDoc) return made;
        for (int32_t n = 1; n <= CountCategoryColours(); ++n) {
            TGColorsAndMore c;
            GetCategoryColour(n, &c);
            c.colour = ColourStyleInto(fromDoc ? fromDoc->DrawStyleList() : nullptr,
                                       toDoc ? toDoc->DrawStyleList() : nullptr, c.colour);
            c.textStyle = ColourStyleInto(fromDoc ? fromDoc->TextStyles() : nullptr,
                                          toDoc ? toDoc->TextStyles() : nullptr, c.textStyle);
            ReplaceCategoryColour(n, c);
        }
        return made;
    }
    return CGSelObject::Clone(pb);
}

void CGType::CopyInto(CGType* copy, TClonePB* pb) {
    copy->majorTickLength = majorTickLength;
    copy->minorTickLength = minorTickLength;
    copy->minorTickRatio = minorTickRatio;
    copy->labelGap = labelGap;
    std::copy(std::begin(rotation), std::end(rotation), std::begin(copy->rotation));
    copy->moveX = moveX;
    copy->moveY = moveY;
    copy->options = options;
    copy->frameFlags = frameFlags;
    copy->extraWord = extraWord;
    copy->drawsByCategory = drawsByCategory;
    // The list is cloned as an object of its own so that the two types do not share one set of
    // colours. A clone that is a real, separate list is handed over with its reference; any other
    // answer is released, and the copy keeps the list it has.
    if (categoryColours) {
        CObject* cloned = nullptr;
        CMivoDocument::CloneIfNeedBe(categoryColours, pb, copy, &cloned);
        if (auto* list = dynamic_cast<CFixedList*>(cloned); list && list != categoryColours) {
            copy->ExchangeCategoryColours(list, nullptr);
        } else if (cloned) {
            cloned->Release();
        }
    }
    // Axis slots 1 to 3 name the copies of their axes made in this operation; slot 4 stays
    // empty.
    CMivoDocument* document = CGCloneTargetDocument(pb);
    // A slot is filled only when its axis has already been cloned in this operation, since
    // FindClone looks the copy up and does not make one. Linking to the original axis instead
    // would tie the copy to the source chart's axis.
    for (int slot = 1; slot <= 3 && document; ++slot) {
        CMivoDocument::TClonedPiece piece;
        if (axes[slot - 1] && document->FindClone(axes[slot - 1], nullptr, 0, &piece))
            copy->SetAxis(slot, dynamic_cast<CGScaler*>(piece.clone));
    }
}

// ---- settings across a change of kind ----

template <class T>
void CGType::Property2Dict(uint32_t tag, T* member, uint32_t type, bool store) {
    // One routine moves a setting in either direction. The member is written to the dictionary
    // when the dictionary is new, when store is true or when the tag has no entry yet; otherwise
    // the entry is read into the member. A call with store false therefore also fills gaps with
    // the current value.
    CGContents* contents = Contents();
    if (!contents || !member) return;
    bool made = false;
    CPropertyDict* dict = contents->TypePropertyDict(this, &made);
    if (!dict) return;
    if (made || store || dict->GetDictProperty(tag, nullptr) != 0) {
        // The value goes through the unsigned type of the same size before it is widened, so a
        // negative number does not fill the upper bits of the payload. An int16_t of -1 is stored
        // as 0xFFFF, and the cast back to T on reading gives -1 again.
        TValue value(type, static_cast<uintptr_t>(static_cast<std::make_unsigned_t<T>>(*member)));
        dict->SetDictProperty(tag, &value);
        return;
    }
    // Reading changes the member only if the entry converts to exactly the expected type. A failed
    // lookup or conversion leaves the present setting, and the converted value is released after
    // its payload has been taken.
    TValue stored;
    if (dict->GetDictProperty(tag, &stored) != 0) return;
    TValue* converted = stored.Convert(type);
    if (!converted) return;
    if (converted->Type() == type) *member = static_cast<T>(converted->payload);
    converted->Release();
}

void CGType::FixedProperty2Dict(uint32_t tag, Fixed* member, bool store) {
    Property2Dict(tag, member, kTypeFixed, store);
}
void CGType::UInt16Property2Dict(uint32_t tag, uint16_t* member, bool store) {
    Property2Dict(tag, member, kTypeUInt16, store);
}
void CGType::Int16Property2Dict(uint32_t tag, int16_t* member, bool store) {
    Property2Dict(tag, member, kTypeInt16, store);
}
void CGType::BooleanProperty2Dict(uint32_t tag, bool* member, bool store) {
    uint8_t b = *member ? 1 : 0;
    Property2Dict(tag, &b, kTypeBoolean, store);
    *member = b != 0;
}

bool CGType::IsPropInDict(uint32_t tag) {
    // Passing null for the type and for the made flag tells this lookup apart from the one in
    // Property2Dict, which passes both. A missing contents or dictionary answers false, the same
    // as a missing entry.
    CGContents* contents = Contents();
    CPropertyDict* dict = contents ? contents->TypePropertyDict(nullptr, nullptr) : nullptr;
    return dict && dict->GetDictProperty(tag, nullptr) == 0;
}

void CGType::Property2ColorDict(uint32_t tag, int16_t* style, bool store) {
    CGContents* contents = Contents();
    if (!contents || !style) return;
    CDrawStyleList* styles = contents->DrawStyles();
    auto use = [styles](int16_t s, bool take) {
        if (InStyleList(styles, s)) styles->UseFreeAt(s, take);
    };
    int16_t entry = 0;
    // The member and the dictionary entry each own one use of their style. Here the entry is new,
    // so the member's style gains a second use on the dictionary's behalf.
    if (!contents->ColourDictEntry(tag, &entry)) {
        use(*style, true);
        contents->SetColourDictEntry(tag, *style);
    } else if (store) {
        // When storing, the use for the new entry is taken before the old entry's is given back,
        // so storing the same style again never lets its count reach zero.
        use(*style, true);
        use(entry, false);
        contents->SetColourDictEntry(tag, *style);
    } else {
        // When reading, the entry keeps its use and the member takes one of its own, giving back
        // the use of the style it held. The order again protects the case where both are the same
        // style.
        use(entry, true);
        use(*style, false);
        *style = entry;
    }
}

void CGType::RegisterCGTypeProperties(bool store) {
    CGContents* contents = Contents();
    if (!contents) return;
    // The view's rotation is copied only when storing. Each angle is cut to the int16_t range, so
    // 40000 becomes 32767, and an infinite or NaN angle becomes 0, because casting such a double
    // directly would be undefined.
    if (store)
        for (int i = 0; i < 3; ++i) {
            const double r = contents->ViewRotation(i);
            rotation[i] =
                std::isfinite(r) ? static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0)) : 0;
        }
    FixedProperty2Dict(kPropCgTypeMoveX, &moveX, store);
    FixedProperty2Dict(kPropCgTypeMoveY, &moveY, store);
    FixedProperty2Dict(kPropCgTypeMajorTick, &majorTickLength, store);
    FixedProperty2Dict(kPropCgTypeMinorTick, &minorTickLength, store);
    FixedProperty2Dict(kPropCgTypeMinorRatio, &minorTickRatio, store);
    FixedProperty2Dict(kPropCgTypeLabelGap, &labelGap, store);
    // Bits 0x0002 and 0x0010 stay the type's own; every other bit travels.
    const uint16_t own = options & kTypeOwnOnKindChange;
    // The type's own bits are cleared before the exchange so that they are not written into the
    // shared entry, and cleared again from whatever was read before the saved ones are put back.
    // An entry read from the dictionary can thus never change them.
    options = static_cast<uint16_t>(options & ~kTypeOwnOnKindChange);
    UInt16Property2Dict(kDictCgTypeOptions, &options, store);
    options = static_cast<uint16_t>((options & ~kTypeOwnOnKindChange) | own);
}

int32_t CGType::DropTest(IDropTypes* drag, TActaDropTestResult* result) {
    const TTypesArray* types = drag ? drag->DropTypes() : nullptr;
    if (!types || !result) return 0;
    // The first type in the drag that is a series or a displayer decides, and its place is
    // reported in typeIndex. With no match the result stays as the caller prepared it; the return
    // value is 0 in both cases.
    for (int32_t i = 0; i < types->Count(); ++i)
        if ((*types)[i].type == kCGDisplayerElementClass ||
            (*types)[i].type == kCGSeriesElementClass) {
            result->typeIndex = i;
            result->verdict = kCgDropAction;
            break;
        }
    return 0;
}

// ---- the paste dialog ----

bool CGType::CGOpenPasteDialog(TMessage* message, uint32_t* pasteFlags, int16_t step,
                               uint32_t tag) {
    // Category and pie charts also ask whether the cells hold category names (option 0x400).
    const bool categories = IsCategoryChart() || IsPie() || kindTag == kCGXYZTypeClassTag;
    // Step 5 only asks whether an element belongs to this dialog. It is answered before the
    // message or the flags are looked at, so both may be null here.
    if (step == 5)
        return tag == kElemCgPasteFirst || tag == kElemCgPasteSecond ||
               (categories && tag == kElemCgPasteCategoryNames);
    if (categories && message && pasteFlags) {
        if (step == 1) {
            // An element already in the message is kept, so a caller that has supplied an answer
            // is not overruled by the flag.
            if (int32_t at = 0; !message->FindKeyed(kElemCgPasteCategoryNames, &at)) {
                TValue b(kTypeBoolean, (*pasteFlags & kCgPasteCategoryNamesFlag) ? 1u : 0u);
                message->AddElement(kElemCgPasteCategoryNames, &b, true);
            }
        } else if (step == 2) {
            if (TValue* b = message->LookupElement(kElemCgPasteCategoryNames, kTypeBoolean)) {
                *pasteFlags = b->payload ? (*pasteFlags | kCgPasteCategoryNamesFlag)
                                         : (*pasteFlags & ~kCgPasteCategoryNamesFlag);
                b->Release();
            }
        }
    }
    // The flags are copied after the category-name answer above has been taken in. In step 2 the
    // remaining answers are written to *pasteFlags bit by bit, and an element missing from the
    // message leaves its bit as it was.
    const uint32_t flags = pasteFlags ? *pasteFlags : 0;
    uint32_t dialog = kCgPasteDialogShort;
    if (!(flags & kCgPasteShort))
        dialog = kCgPasteDialogFull;
    else if ((flags & kCgPasteSecondFlag) && !(flags & (kCgPasteKeepA | kCgPasteKeepB)))
        return false;
    if (step == 1 && message) {
        for (const auto& [elem, bit] : {std::pair{kElemCgPasteFirst, kCgPasteFirstFlag},
                                        {kElemCgPasteSecond, kCgPasteSecondFlag}})
            if (int32_t at = 0; !message->FindKeyed(elem, &at)) {
                TValue b(kTypeBoolean, (flags & bit) ? 1u : 0u);
                message->AddElement(elem, &b, true);
            }
    } else if (step == 2 && message && pasteFlags) {
        for (const auto& [elem, bit] : {std::pair{kElemCgPasteFirst, kCgPasteFirstFlag},
                                        {kElemCgPasteSecond, kCgPasteSecondFlag}}) {
            TValue* b = message->LookupElement(elem, kTypeBoolean);
            if (!b) continue;
            *pasteFlags = b->payload ? (*pasteFlags | bit) : (*pasteFlags & ~bit);
            b->Release();
        }
    } else if (step == 4 && gApplication) {
        gApplication->AskUser(dialog, this, message, nullptr);
    }
    return true;
}

// ---- geometry ----

TRect CGType::GetDispRect(CGFocus*) {
    // The basic design area is a square of 200.0 by 200.0 around the origin. CalcDisplaySize
    // stores it as the logical range, and the scales and offsets are worked out from that.
    return TRect{-100 << 16, -100 << 16, 100 << 16, 100 << 16};
}

// In both 3D displays the smaller scale is used for both directions, so 1.5 and 0.8 become 0.8 and
// 0.8; taking the larger would make the drawing overflow one side. In the other displays the two
// scales stay independent and the chart may stretch.
void CGType::KeepProportions(double* scaleX, double* scaleY) {
    CGContents* contents = Contents();
    if (!contents || !scaleX || !scaleY) return;
    if (contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) {
        const double m = std::min(*scaleX, *scaleY);
        *scaleX = m;
        *scaleY = m;
    }
}

void CGType::CalcScalings(TGViewCache* cache, const TRect& design, TRect* plot, double* scaleX,
                          double* scaleY) {
    CGContents* contents = Contents();
    TRect r;
    // With free placement the contents' graph rectangle is used as it stands and the layout
    // margins play no part. Otherwise the plot is the container less the margins gathered in the
    // cache, so those must be current before this call.
    if (contents && contents->FreePlacement()) {
        r = contents->GraphRect();
    } else if (cache) {
        const TRect& box = cache->graphContainerRect;
        const TGLayoutExtras& m = cache->extras;
        r = TRect(box.left + m.marginLeft, box.top + m.marginTop, box.right - m.marginRight,
                  box.bottom - m.marginBottom);
    }
    // The differences are widened to 64 bits so that far-apart edges cannot overflow. One short
    // side is enough to replace the whole rectangle: a plot from 10 to 14 across and 0 to 50 down
    // has its centre at (12, 25) and becomes 9 to 15 by 22 to 28.
    if (int64_t{r.right} - r.left < kSmallestPlot || int64_t{r.bottom} - r.top < kSmallestPlot) {
        // Too small to draw in: the square of 6.0 around its centre.
        const Fixed cx = static_cast<Fixed>((int64_t{r.left} + r.right) / 2);
        const Fixed cy = static_cast<Fixed>((int64_t{r.top} + r.bottom) / 2);
        r = TRect(cx - kHalfSmallestPlot, cy - kHalfSmallestPlot, cx + kHalfSmallestPlot,
                  cy + kHalfSmallestPlot);
        if (cache) cache->SetStateFlags(kCacheRecalculated, false);
    }
    if (plot) *plot = r;
    // Plot and design rectangle are both 16.16, so the units cancel and the quotient is a plain
    // factor: a plot 300.0 wide over a design 200.0 wide gives 1.5. The subtraction is done in
    // double, where large edges cannot overflow.
    const double dw = double(design.right) - design.left;
    const double dh = double(design.bottom) - design.top;
    // A design rectangle without extent (damaged or empty) fits at scale 1.
    *scaleX = dw > 0 ? (double(r.right) - r.left) / dw : 1.0;
    *scaleY = dh > 0 ? (double(r.bottom) - r.top) / dh : 1.0;
    KeepProportions(scaleX, scaleY);
}

void CGType::CalcDisplaySize(TGViewCache* cache, TGDisplayFit* fit, bool) {
    if (!cache || !fit) return;
    CGContents* contents = Contents();
    cache->drawRect = cache->graphContainerRect;
    // This has to come before CalcScalings, which subtracts the margins held in these extras. When
    // keepLayoutExtras is set, the margins found by an earlier measurement are kept and shape the
    // new fit.
    if (!keepLayoutExtras) cache->ClearLayoutExtras();
    cache->logicalRange = GetDispRect(nullptr);
    // The flags are set before CalcScalings because it may take kCacheRecalculated back for a plot
    // that is too small. Setting them afterwards would hide that.
    cache->SetStateFlags(kCacheDrew | kCacheRecalculated, true);
    const TRect range = cache->logicalRange;
    TRect plot;
    CalcScalings(cache, range, &plot, &fit->scaleX, &fit->scaleY);
    const Fixed fx = ScaleFactor(fit->scaleX);
    const Fixed fy = ScaleFactor(fit->scaleY);
    // The offsets are worked out with the rounded 16.16 factors, the same ones that place the
    // scaled rectangle below. In 3D, where one scale may be smaller than the plot allows, this
    // centres the chart in the remaining space.
    fit->offsetX = CentredOffset(plot.left, plot.right, range.left, range.right, fx);
    fit->offsetY = CentredOffset(plot.top, plot.bottom, range.top, range.bottom, fy);
    if (!contents || !contents->FreePlacement()) {
        const TRect scaled(
            FixedMul(range.left, fx) + fit->offsetX, FixedMul(range.top, fy) + fit->offsetY,
            FixedMul(range.right, fx) + fit->offsetX, FixedMul(range.bottom, fy) + fit->offsetY);
        cache->SetGraphRect(contents, &scaled);
    }
    // The chart is drawn and measured in the graph's own coordinates, whose origin is the plot
    // rectangle's corner (GetDisplaySize): the area the measured drawing is to stay inside is
    // the graph container's rectangle seen from there. Compared in the container's coordinates
    // instead, texts below the plot never counted as overflowing while those above always did,
    // so the plot left a growing band above itself and its lower labels were cut.
    TRect graph;
    cache->GetGraphRect(contents, &graph);
    // With a container from 0 to 400 across and a graph rectangle starting at 60, the permitted
    // area becomes -60 to 340. Text may then reach 60 to the left of the plot before it counts as
    // overflowing.
    cache->drawRect = Shifted(cache->graphContainerRect, -int64_t{graph.left}, -int64_t{graph.top});
}

void CGType::CalcDisplaySize(CGFocus* focus, bool force, TGDisplayFit* fit) {
    if (!focus) return;
    TGDisplayFit own;
    // A caller that needs only the updated cache may leave fit null; the fit is then written to a
    // local and dropped.
    CalcDisplaySize(focus->ViewCache(), fit ? fit : &own, force);
}

void CGType::GetDisplaySize(CGFocus* focus, bool specialLegend) {
    CGView3DParam* params = focus ? focus->ViewParam() : nullptr;
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!params || !cache || !cache->IsValid()) return;
    // The special legend does not use the cached plot. Its scale comes from the view two levels
    // above the focus's own; if there is no such view, CalcBestSpecialLegendViewScale returns
    // without writing and the scale stays at 1.0.
    if (specialLegend) {
        CView* view = focus->View();
        CView* container = view && view->SuperView() ? view->SuperView()->SuperView() : nullptr;
        double s = 1.0;
        CalcBestSpecialLegendViewScale(container, &s);
        params->SetScales(s, s);
        params->SetOffsets(0, 0);
        return;
    }
    // The graph container draws in its own coordinates: the plot rectangle from its origin.
    TRect plot;
    cache->GetGraphSize(Contents(), &plot);
    const TRect& range = cache->logicalRange;
    // An empty range has no scale to fit: the parameters keep theirs.
    if (range.right <= range.left || range.bottom <= range.top) return;
    double sx = double(plot.right - plot.left) / double(range.right - range.left);
    double sy = double(plot.bottom - plot.top) / double(range.bottom - range.top);
    KeepProportions(&sx, &sy);
    params->SetScales(sx, sy);
    // The viewpoint has to stay clear of the deepest part of the chart, and a smaller scale asks
    // for more distance. With largestDepth 100 and m 0.5 the limit is 240: a viewpoint at 200 is
    // too near, and the least distance is set to 300, leaving some room beyond the limit.
    const double m = std::min(sx, sy);
    if (m > 0 && cache->largestDepth * 1.2 / m > params->Viewpoint().z)
        params->SetTempMinVPDistance(cache->largestDepth * 1.5 / m);
    params->SetOffsets(
        CentredOffset(plot.left, plot.right, range.left, range.right, ScaleFactor(sx)),
        CentredOffset(plot.top, plot.bottom, range.top, range.bottom, ScaleFactor(sy)));
}

void CGType::CalcBestSpecialLegendViewScale(CView* container, double* scale) {
    CGContents* contents = Contents();
    if (!scale || !container || !contents) return;
    const TPoint& size = container->Size();
    // The overlay series are counted only where an overlay is possible and the display is not full
    // 3D; otherwise the main group alone sets the size.
    const bool overlay =
        (options & kTypeOverlayPossible) && !(contents->DisplayFlags() & kDisplay3D);
    const uint16_t set = overlay ? kSetAll : kGroupMain;
    const int16_t n = static_cast<int16_t>(contents->CountSeries(set));
    // Without values the legend is sized as for a single one.
    const double m = std::max<int16_t>(MaxNumOfSeriesValues(n, set), 1);
    // The legend is taken as 200 wide and 100 high per value, against a container size turned from
    // 16.16 into points. For 300 by 100 points and 2 values, sx is 300 / 400 = 0.75 and sy is 100
    // / 200 = 0.5, so the result is 0.5. The floor of 0.25 applies to the width only; a smaller sy
    // still wins.
    double sx = double(size.x) / 65536.0 / (2 * 100.0 * m);
    double sy = double(size.y) / 65536.0 / (100.0 * m);
    KeepProportions(&sx, &sy);
    *scale = std::min(std::max(sx, 0.25), sy);
}

bool CGType::CheckMinMaxValue(double* min, double* max, int16_t count, uint32_t kind,
                              CGScaler* axis, uint16_t set) {
    // The range starts reversed, from plus to minus infinity, so the first usable value sets both
    // ends. If none turns up it stays that way, which is how the returns recognise an empty
    // result; callers must not use min and max after false.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    *min = kInf;
    *max = -kInf;
    CGContents* contents = Contents();
    if (!contents) return false;
    const int group = set == kSetAll ? kGroupMain : set;
    if (axis && axis->Stacks()) {
        // A stacked value axis outside full 3D has the range of its stack.
        if (axis->Stacks100()) {
            *max = 1.0;
        } else {
            // The stack has to be built for this group before GetSumValue is asked for its sums.
            // The number of places is that of the longest series, so a place that only one series
            // fills still counts.
            axis->SetStack(group, false);
            int32_t n = 0;
            for (int32_t i = 1; i <= contents->CountSeries(group); ++i)
                if (CGSeries* s = contents->QuickGetCGSeries(i, group))
                    n = std::max<int32_t>(n, s->NumOfValues(kind, axis));
            double lowest = kInf;
            for (int32_t j = 1; j <= n; ++j) {
                *max = std::max(*max, axis->GetSumValue(j));
                lowest = std::min(lowest, axis->GetSumValue(j));
            }
            // Sums of 30, 50 and 20 give 0 to 50, because a stack normally starts at zero. On an
            // axis with kAcceptNoZero the range starts at the lowest sum instead, giving 20 to 50.
            if (axis->Acceptance() & kAcceptNoZero) {
                *min = lowest;
                return *min < kInf;
            }
        }
        *min = 0.0;
        return *max > -kInf;
    }
    CGSeriesList* list = contents->SeriesList();
    // With kSetAll the index runs through the whole series list, otherwise within the one group,
    // so count has to be the number for that same set. Missing series are passed over, as are
    // values that cannot be read or are NaN.
    for (int16_t i = 1; i <= count; ++i) {
        CGSeries* series =
            set == kSetAll ? list->GetCGSeriesByIndex(i) : contents->QuickGetCGSeries(i, group);
        if (!series) continue;
        const int32_t n = series->NumOfValues(kind, axis);
        for (int32_t j = 1; j <= n; ++j) {
            double v = 0;
            if (!series->GetNumAt(kind, j, &v, axis) || std::isnan(v)) continue;
            *min = std::min(*min, v);
            *max = std::max(*max, v);
        }
        // A displayer may draw more than the list of the kind (a high-low series its high and
        // low values): its range counts too.
        double lo = 0, hi = 0;
        if (CGDisplayer* d = series->CurrentDisplayer();
            d && d->GetMinMax(kind, axis, &lo, &hi) && !std::isnan(lo) && !std::isnan(hi)) {
            *min = std::min(*min, lo);
            *max = std::max(*max, hi);
        }
    }
    return *min < kInf;
}

// ---- the overlay group and the series ----

bool CGType::OverlayApplies() const {
    CGContents* contents = Contents();
    return contents && (options & kTypeOverlayPossible) && contents->FlatOrOneLayer();
}

// The overlay counts as in use either because the display flag shows it or because the list
// already reaches the first overlay place: with FirstOverlay() 4, a list of 4 series answers true
// and one of 3 false. A display or kind that cannot have an overlay answers false before either
// test.
bool CGType::OverlayInUse() const {
    if (!OverlayApplies()) return false;
    CGContents* contents = Contents();
    if (contents->DisplayFlags() & kDisplayOverlayShown) return true;
    CGSeriesList* list = contents->SeriesList();
    return list && list->Count() >= list->FirstOverlay();
}

int16_t CGType::CountValidSeries(uint16_t set) {
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    return list ? list->CountValidSeries(set, 0, 0, 0) : 0;
}

bool CGType::PrepareForOverlayUnderlay(bool main, CGFocus*) {
    // The main group can always be drawn, while for the overlay this version answers false, and
    // DisplayText then leaves out the overlay's extras.
    return main;
}

int16_t CGType::NumOfCatsInLegend() {
    CGContents* contents = Contents();
    CGValueList* names = contents ? contents->GetValueList(kListTagCategories, 0) : nullptr;
    // The count is capped at 0x7FFF before narrowing, since a longer list would otherwise come out
    // as a negative int16_t. Without a list of names there are no categories for the legend.
    return names ? static_cast<int16_t>(std::min<int32_t>(names->Count(), 0x7FFF)) : 0;
}

// With the overlay in use every number is taken as shown. Without it, only series within the main
// group's count are: with 3 main series, number 4 is hidden.
bool CGType::IsSeriesShownInGraph(int16_t n) {
    if (OverlayInUse()) return true;
    CGContents* contents = Contents();
    return contents && n <= contents->CountSeries(kGroupMain);
}

void CGType::GetPlaneVector(TGVector* normal, uint8_t plane) {
    // The planes come in opposite pairs: 2 and 5 along y, 3 and 4 along x, and 6 against the
    // default along z. Any other number, including 1, gives the normal towards positive z, so the
    // result is always a unit vector.
    if (!normal) return;
    switch (plane) {
    case 2:
        *normal = TGVector{0, 1, 0};
        break;
    case 3:
        *normal = TGVector{1, 0, 0};
        break;
    case 4:
        *normal = TGVector{-1, 0, 0};
        break;
    case 5:
        *normal = TGVector{0, -1, 0};
        break;
    case 6:
        *normal = TGVector{0, 0, -1};
        break;
    default:
        *normal = TGVector{0, 0, 1};
        break;
    }
}

int16_t CGType::MaxNumOfSeriesValues(int16_t count, uint16_t set) {
    CGContents* contents = Contents();
    if (!contents || count < 1) return 0;
    CGSeriesList* list = contents->SeriesList();
    int16_t most = 0;
    for (int16_t i = 1; i <= count; ++i) {
        CGSeries* series =
            set == kSetAll ? list->GetCGSeriesByIndex(i) : contents->QuickGetCGSeries(i, set);
        if (!series) continue;
        // A series reached through the whole list may still be linked to other contents. It is
        // linked to this chart first, and its displayer is fetched, before its values are counted.
        if (set == kSetAll && series->Contents() != contents) {
            series->ChangeLinkToContents(contents);
            series->Displayer();
        }
        most = std::max(most, series->NumOfValues(0, nullptr));
    }
    return most;
}

double CGType::GetXMove() const {
    // The shift is in 16.16, and 0x8000 stands for 100 chart units: 0x4000 gives 50, 1.0 gives
    // 200, and the upper limit of 0x30000 gives 600.
    return moveX * 100.0 / 32768.0;
}
double CGType::GetYMove() const {
    return moveY * 100.0 / 32768.0;
}

void CGType::GetXYMove(TGVector* out) const {
    if (out) *out = TGVector{GetXMove(), GetYMove(), 0};
}

void CGType::SmartSort() {
    // While a gallery choice is being applied the series keep their order, so code that walks them
    // by index does not find them moved.
    if (options & kTypeApplyingGallery) return;
    if (CGContents* contents = Contents()) contents->SeriesList()->SortAgain();
}

bool CGType::CheckCanShiftLeft(int16_t count, uint16_t set) {
    CGContents* contents = Contents();
    if (!contents) return true;
    CGSeriesList* list = contents->SeriesList();
    // Once an overlay is in use, all series have to qualify, so both the set and the count are
    // widened together; changing one alone would test the wrong series. One series without a
    // displayer or without the feature makes the answer false, while an empty set answers true.
    if (set != kSetAll && OverlayInUse()) {
        set = kSetAll;
        count = list->CountSeries(kSetAll);
    }
    for (int16_t i = 1; i <= count; ++i) {
        CGSeries* series =
            set == kSetAll ? list->GetCGSeriesByIndex(i) : contents->QuickGetCGSeries(i, set);
        CGDisplayer* displayer = series ? series->Displayer() : nullptr;
        if (!displayer || !(displayer->Features() & kDispCanShiftLeft)) return false;
    }
    return true;
}

void CGType::DrawSeriesExtras(CGFocus* focus, CGSeries* series, uint16_t how) {
    CGDisplayer* displayer = focus && series ? series->Displayer() : nullptr;
    if (!displayer) return;
    // Plain drawing needs no hit bookkeeping and goes straight to the displayer. Only a hit test
    // with an underlying focus takes the longer path below.
    if (!focus->HitTesting() || !focus->UnderlyingFocus()) {
        displayer->DrawAllExtrasForSeries(focus, how);
        return;
    }
    // A hit on an extra (a value label) names the series, whose displayer adds the part.
    TempRef<Sorvex::IFocusHitTest> hits;
    // Once something has been hit, nothing more is drawn for the test, so an earlier hit is not
    // replaced by a later label. The extras are also skipped when the focus offers no hit-test
    // interface.
    if (!hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest) || hits->HasHit())
        return;
    TToken self(series, nullptr);
    // The target must be taken off again on both ways out, normal and by exception. Left in place,
    // it would credit this series with hits on whatever is drawn next.
    hits->SetHitTarget(&self, kCgHitCounter, kCgHitKeepLooking);
    try {
        displayer->DrawAllExtrasForSeries(focus, how);
    } catch (...) {
        hits->SetHitTarget(nullptr, 0, 0);
        throw;
    }
    hits->SetHitTarget(nullptr, 0, 0);
}

void CGType::DisplayText(CGFocus* focus) {
    CGContents* contents = Contents();
    if (!contents) return;
    const auto drawGroup = [&](int group, uint16_t how) {
        const int32_t n = contents->CountSeries(group);
        for (int32_t i = 1; i <= n; ++i)
            DrawSeriesExtras(focus, contents->QuickGetCGSeries(i, group), how);
    };
    PrepareForOverlayUnderlay(true, nullptr);
    // Full 3D draws the main group in a single pass with its own kind of extras and has no
    // overlay. The other displays draw the main group first and the overlay second, so overlay
    // labels come to lie on top.
    if ((contents->DisplayFlags() & kDisplayDimensions) == kDisplay3D) {
        drawGroup(kGroupMain, kDisplayerExtrasFull3D);
        return;
    }
    drawGroup(kGroupMain, kDisplayerExtrasFlat);
    if (PrepareForOverlayUnderlay(false, nullptr)) drawGroup(kGroupOverlay, kDisplayerExtrasFlat);
}

CGDisplayer* CGType::GetValidDisplayer() {
    CGModule* module = CGModule::sCGModule;
    if (!module) return nullptr;
    uint32_t displayerClass = 0;
    // The displayer is chosen by the object's class tag, not by kindTag. The type itself is passed
    // to Construct as the last argument, together with the contents it belongs to.
    module->GetGraphTypeDisplayer(Class()->tag, &displayerClass, nullptr);
    return CGDisplayer::Construct(displayerClass, Contents(), this);
}

void CGType::NewSeriesCreated(CGSelection* selection, CGSeries* series, bool) {
    if (selection && series) selection->AddToken(series, nullptr);
}

bool CGType::AxesShiftable() const {
    CGContents* contents = Contents();
    // A chart without series answers false before any axis is looked at. After that, a single tick
    // mark on a position in use is enough to rule the shift out; axes not currently used are
    // ignored.
    if (!contents || contents->SeriesList()->CountSeries(kSetAll) == 0) return false;
    const bool flat = (contents->DisplayFlags() & kDisplayDimensions) == kDisplay2D;
    CObjectDict* dict = contents->ScalerDict();
    for (int32_t i = 1; i <= dict->Count(); ++i) {
        CObject* found = nullptr;
        if (!dict->Get(i, &found) || !found) continue;
        const auto* axis = static_cast<const CGScaler*>(found);
        if (!axis->CurrentlyUsed()) continue;
        // In the flat display only position 0 is examined. In the others it is positions 1 up to
        // the axis's count, limited by kScalerMaxPositions so that the index stays within the
        // table; an axis with one position then has none to test.
        const int first = flat ? 0 : 1;
        const int last = flat ? 0 : std::min<int>(axis->PositionCount(), kScalerMaxPositions) - 1;
        for (int p = first; p <= last; ++p)
            if (axis->Position(p).flags & kPositionTickMarks) return false;
    }
    return true;
}

bool CGType::GetScaler(uint32_t key, CGScaler** axis) {
    if (!axis) return false;
    // The pointer passed in must be null or a reference the caller owns, because it is released
    // here. On success the caller receives a new reference to release; on failure it gets null,
    // never the old axis.
    if (*axis) (*axis)->Release();
    *axis = nullptr;
    CGContents* contents = Contents();
    CObject* found = contents ? contents->ScalerDict()->LookupObj(key) : nullptr;
    if (!found) return false;
    found->AddRef();
    *axis = static_cast<CGScaler*>(found);
    return true;
}

void CGType::PutScaler(CGScaler* axis) {
    CGContents* contents = Contents();
    if (!axis || !contents) return;
    bool added = false;
    // The axis is filed under its own key, the same kind of key GetScaler looks up, so the key
    // must be settled before the axis is put here.
    contents->ScalerDict()->Set(axis->AxisKey(), axis, &added);
}

// ---- properties ----

bool CGType::AppliesInMode(uint32_t tag) const {
    CGContents* contents = Contents();
    // Without contents the mode counts as 0. GetProperty and SetProperty both ask this method
    // first, so a property refused for reading in some mode is refused for writing in the same
    // one.
    const uint16_t mode = contents ? contents->DisplayFlags() & kDisplayDimensions : 0;
    switch (tag) {
    case kPropCgTypeMoveX:
    case kPropCgTypeMoveY:
        return mode == kDisplay2DDepth;
    case kPropCgTypeSwapped:
        return IsXY() && !(mode & (kDisplay3DOneLayer | kDisplay3D));
    case kPropCgTypeOverlayShown:
        return OverlayApplies();
    default:
        return true;
    }
}

int32_t CGType::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) {
    if (!AppliesInMode(tag)) return kStatusPropertyRefused;
    // These helpers allow out to be null: a caller may ask only whether a property can be read,
    // and gets the status without a value.
    auto boolean = [out](bool on) {
        if (out) out->Set(kTypeBoolean, on ? 1u : 0u);
        return 0;
    };
    auto fixed = [out](uint32_t type, Fixed v) {
        if (out) out->Set(type, static_cast<uint32_t>(v));
        return 0;
    };
    switch (tag) {
    case kPropCgTypeFrozen:
        return boolean(options & kTypeFrozen);
    case kDocuPropCgFillsApart:
    case kPropCgTypeFillsApart:
        return boolean(options & kTypeFillsApart);
    case kPropCgTypeMajorTick:
        return fixed(kTypeLength, majorTickLength);
    case kPropCgTypeMinorTick:
        return fixed(kTypeLength, minorTickLength);
    case kPropCgTypeLabelGap:
        return fixed(kTypeLength, labelGap);
    case kPropCgTypeMinorRatio:
        return fixed(kTypeRelative, minorTickRatio);
    case kPropCgTypeReversed:
        return boolean(options & kTypeReversedSeries);
    case kPropCgTypeSort3D: {
        CGContents* contents = Contents();
        const bool flat = contents && contents->FlatOrOneLayer();
        // Outside full 3D the answer is true whatever the option bit says, and the special status
        // marks it as fixed. The bit itself is not changed, so the user's choice returns with full
        // 3D.
        boolean(flat || (options & kTypeSort3D));
        return flat ? kStatusAnswerFixed : 0;
    }
    case kPropCgTypeMoveX:
        return fixed(kTypeRelative, moveX);
    case kPropCgTypeMoveY:
        return fixed(kTypeRelative, moveY);
    case kPropCgTypeSwapped:
        return boolean(options & kTypeSwappedAxes);
    case kPropCgTypeOverlayShown:
        // The contents need no null test here, because AppliesInMode has already required them for
        // this property through OverlayApplies.
        return boolean(Contents()->DisplayFlags() & kDisplayOverlayShown);
    case kPropCgTypeKind:
        if (!out) return 0;
        if (!forUndo) {
            out->Set(kTypeTag, kindTag);
            return 0;
        }
        // For undo: the kind together with the display mode, set back in that order.
        {
            TRecord record(kTypeRecord);
            TValue kind(kTypeTag, kindTag);
            record.AddElement(kPropCgTypeKind, &kind, true);
            TValue mode;
            if (CGContents* contents = Contents()) {
                uint16_t flags = contents->DisplayFlags() & kDisplayDimensions;
                if (ReadPropValueDimension(&mode, &flags, true))
                    record.AddElement(kPropCgTypeDisplayMode, &mode, true);
            }
            out->Set(&record, true);
        }
        return 0;
    case kPropCgTypeElementClasses: {
        if (!out) return 0;
        TGSel sel;
        if (TGSel::From(parameter, &sel) && sel.part == kCGSeriesElementClass) {
            out->Set(kTypeTag, kCGSeriesElementClass);
            return 0;
        }
        for (const uint32_t c : kChartElementClasses)
            out->AddToList(kTypeTag, c, true);
        return 0;
    }
    case kPropCgTypeDefaultView: {
        if (!out) return 0;
        TRecord record(kTypeRecord);
        for (const uint32_t element : kDefaultViewAngles) {
            TValue angle(kTypeViewAngle, 0u);
            record.AddElement(element, &angle, true);
        }
        for (const auto& setting : kDefaultViewSettings) {
            // Going through uint16_t first keeps a negative setting from filling the upper half of
            // the 32-bit payload.
            TValue v(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(setting.value)));
            record.AddElement(setting.element, &v, true);
        }
        out->Set(&record, true);
        return 0;
    }
    case kPropCgTypeDisplayMode: {
        CGContents* contents = Contents();
        uint16_t flags = contents ? contents->DisplayFlags() & kDisplayDimensions : 0;
        return out && ReadPropValueDimension(out, &flags, true) ? 0 : kStatusPropertyRefused;
    }
    case kPropCgTypeClassTags:
        // The series class is added to the answer before the shared code below runs. When a series
        // is addressed that is the complete answer; otherwise the base class continues with the
        // same out value.
        if (out) out->AddToList(kTypeTag, kCGSeriesElementClass, true);
        [[fallthrough]];
    case kPropCgTypeTransferTypes: {
        // A series addressed in the chart answers as a series; else the chart's own answer.
        TGSel sel;
        if (TGSel::From(parameter, &sel) && sel.part == kCGSeriesElementClass) {
            if (out && tag == kPropCgTypeTransferTypes) out->Set(kTypeTag, kCGSeriesElementClass);
            return 0;
        }
        return CGSelObject::GetProperty(tag, out, parameter, forUndo);
    }
    case kPropCgTypeAxesShiftable:
        // This property is answered by its status alone: 0 when the axes can be shifted, refused
        // when not. The out value is left untouched.
        return AxesShiftable() ? 0 : kStatusPropertyRefused;
    default:
        return CGSelObject::GetProperty(tag, out, parameter, forUndo);
    }
}

int32_t CGType::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CGContents* contents = Contents();
    int32_t result = 0;
    // This first switch only sorts the tags: those handled here go on to the common checks, the
    // kind and display mode go to the contents, and the rest to the base class. A new property has
    // to be added to both switches, or it ends up in the base class.
    switch (tag) {
    case kPropCgTypeFrozen:
    case kPropCgTypeFillsApart:
    case kPropCgTypeMajorTick:
    case kPropCgTypeMinorTick:
    case kPropCgTypeLabelGap:
    case kPropCgTypeMinorRatio:
    case kPropCgTypeReversed:
    case kPropCgTypeSort3D:
    case kPropCgTypeMoveX:
    case kPropCgTypeMoveY:
    case kPropCgTypeSwapped:
    case kPropCgTypeOverlayShown:
        break;
    case kPropCgTypeKind:
    case kPropCgTypeDisplayMode:
        return SetKindOrMode(tag, value, parameter);
    default:
        return CGSelObject::SetProperty(tag, value, parameter);
    }
    // A property that does not apply in this mode or kind is refused and changes nothing.
    if (!AppliesInMode(tag)) return kStatusPropertyRefused;
    // The change is announced before any member is written, while the old state is still intact,
    // and only after the property is known to apply.
    if (contents) contents->WantChange();
    // A reader's answer counts as a change when it is neither 0 nor a refusal. Only then is the
    // follow-up work done, so setting the present value again does not recalculate the chart.
    const auto changed = [](int32_t r) { return r != 0 && r != kStatusPropertyRefused; };
    switch (tag) {
    case kPropCgTypeFrozen:
        result = ReadPropValueMask(value, &options, kTypeFrozen);
        if (options & kTypeFrozen) result = kCgChangedQuiet;
        break;
    case kPropCgTypeFillsApart:
        result = ReadPropValueMask(value, &options, kTypeFillsApart);
        if (changed(result)) {
            SwitchColourMode();
            result = kCgChangedRedraw;
        }
        break;
    case kPropCgTypeMajorTick:
        result = ReadPropValueLen(value, &majorTickLength, 0, kMostLength);
        break;
    case kPropCgTypeMinorTick:
        result = ReadPropValueLen(value, &minorTickLength, 0, kMostLength);
        break;
    case kPropCgTypeLabelGap:
        result = ReadPropValueLen(value, &labelGap, 0, kMostLength);
        break;
    case kPropCgTypeMinorRatio:
        result = ReadPropValueRelative(value, &minorTickRatio, 0, kMostLength);
        break;
    case kPropCgTypeSort3D:
        result = ReadPropValueMask(value, &options, kTypeSort3D);
        // The order of the series depends on this option only in full 3D, so the flat and
        // one-layer displays skip the sort.
        if (contents && !contents->FlatOrOneLayer()) SmartSort();
        break;
    case kPropCgTypeReversed:
    case kPropCgTypeSwapped:
        result = ReadPropValueMask(
            value, &options, tag == kPropCgTypeReversed ? kTypeReversedSeries : kTypeSwappedAxes);
        if (changed(result)) {
            if (contents) contents->SetSeriesAllDirty();
            result = kCgChangedRecalc;
        }
        break;
    case kPropCgTypeMoveX:
    case kPropCgTypeMoveY:
        result =
            ReadPropValueRelative(value, tag == kPropCgTypeMoveX ? &moveX : &moveY, 0, kMostMove);
        if (changed(result)) {
            // The depth shift enters into the series' geometry, so they are marked for
            // recalculation instead of just being redrawn.
            if (contents) contents->SetSeriesAllDirty();
            result = kCgChangedRecalc;
        }
        break;
    case kPropCgTypeOverlayShown: {
        bool on = (contents->DisplayFlags() & kDisplayOverlayShown) != 0;
        const bool was = on;
        result = ReadPropValueBoolean(value, &on);
        if (on != was) {
            // The settings are stored while the old overlay flag still holds, and read back only
            // after it has changed. In the other order the new state would be written over the
            // settings kept for the old one.
            RegisterCGTypeProperties(true);
            contents->SetDisplayFlags(on ? contents->DisplayFlags() | kDisplayOverlayShown
                                         : contents->DisplayFlags() & ~kDisplayOverlayShown);
            RegisterCGTypeProperties(false);
            result = kCgChangedRecalc;
        }
        break;
    }
    default:
        break;
    }
    // All handled properties end here, changed or not. The result is passed by address, so
    // IChanged can adjust the status that the caller receives.
    IChanged(&result, parameter);
    return result;
}

int32_t CGType::SetKindOrMode(uint32_t tag, const TValue* value, const TValue* parameter) {
    CGContents* contents = Contents();
    if (!contents) return kStatusPropertyRefused;
    // The contents may replace this type meanwhile: it lives until the answer is given.
    AddRef();
    int32_t result = kStatusPropertyRefused;
    try {
        if (tag == kPropCgTypeKind && value && value->Type() == kTypeRecord) {
            // The undo record: the kind, then the display mode, each answer replacing the last.
            const auto* record =
                static_cast<const TRecord*>(static_cast<const TSimpleValue*>(value));
            // The kind has to be set first, since the recorded display mode belongs to that kind.
            // An element absent from the record is skipped, and if both are absent the answer
            // remains a refusal.
            for (const uint32_t element : {kPropCgTypeKind, kPropCgTypeDisplayMode})
                if (TValue* e = record->LookupElement(element)) {
                    result = contents->SetProperty(element, e, parameter);
                    e->Release();
                }
        } else {
            result = contents->SetProperty(tag, value, parameter);
        }
    } catch (...) {
        Release();
        throw;
    }
    Release();
    return result;
}

void CGType::SwitchColourMode() {
    CGContents* contents = Contents();
    if (!contents) return;
    // Whether series and categories differ by fills or by lines is a single choice for the whole
    // chart, so both loops below apply the same cycle bit and leave the flags outside
    // kSegmentAutoBits alone.
    const uint8_t cycle = (options & kTypeFillsApart) ? kColourFillCycles : kColourLineCycles;
    CGSeriesList* list = contents->SeriesList();
    for (int16_t i = 1; list && i <= list->Count(); ++i)
        if (CGSeries* s = list->GetCGSeriesByIndex(i))
            s->SetColourFlags(static_cast<uint8_t>((s->ColourFlags() & ~kSegmentAutoBits) | cycle));
    CDrawStyleList* draw = contents->DrawStyles();
    const int16_t line = contents->DefaultLine(8);
    for (int32_t n = 1; n <= CountCategoryColours(); ++n) {
        TGColorsAndMore c;
        GetCategoryColour(n, &c);
        // Each category is first set back to the default line, because the automatic colour is
        // worked out from that base. Starting from the present colour would carry the previous
        // mode's fill or line into the new one.
        c.SetColor(draw, line);
        c.flags = static_cast<uint16_t>((c.flags & ~kSegmentAutoBits) | cycle);
        contents->ActualiseAutoDrawStyle(static_cast<int16_t>(n), &c.colour,
                                         static_cast<uint8_t>(c.flags));
        ReplaceCategoryColour(n, c);
    }
    // This gives back the use that came with DefaultLine. It has to wait until the loop is over,
    // because every SetColor call in it needs the line style to be valid still.
    if (InStyleList(draw, line)) draw->UseFreeAt(line, false);
}

// ---- scripting ----

int32_t CGType::TokenAccessor(int32_t request, void* params) {
    CGContents* contents = Contents();
    if (request == kTokRequestGetElement && params && contents) {
        auto* p = static_cast<TTokGetElementParams*>(params);
        const TStruct* asked = TStruct::FindClassInfo(p->elementClass);
        const bool series = p->elementClass == kCGSeriesElementClass;
        const bool displayer = !series && ::IsA(asked, kCGDisplayerElementClass);
        if (series || displayer) {
            if (p->keyForm != kKeyFormIndex) ThrowError(kStatusUnknownPositionKeyword);
            CGSeriesList* list = contents->SeriesList();
            // For the series class every series counts; for a displayer class only those of that
            // type do. Position and count must follow the same rule: if 2 of 5 series are of the
            // type, position 2 means the second of those two.
            const int32_t count = displayer ? list->CountSeriesOfType(p->elementClass, kSetAll)
                                            : list->CountSeries(kSetAll);
            const int32_t n = p->ResolveAbsolutePosToIndex(count);
            // Position 0 is allowed and stands for all: with 3 matching series it gives a list of
            // three, 2 gives the second alone, and 4 raises the error. An empty chart therefore
            // answers 0 with an empty token and raises no error.
            if (n < 0 || n > count || !p->result) ThrowError(kStatusBadTokenPosition);
            auto seriesAt = [&](int32_t k) {
                return displayer ? list->GetCGSeriesByIndexOfType(p->elementClass,
                                                                  static_cast<int16_t>(k))
                                 : list->GetCGSeriesByIndex(static_cast<int16_t>(k));
            };
            TToken token;
            if (n != 0) {
                CGSeries* s = seriesAt(n);
                if (!s) ThrowError(kStatusBadTokenPosition);
                token.SetToken(s, nullptr);
            } else {
                for (int32_t k = 1; k <= count; ++k)
                    if (CGSeries* s = seriesAt(k)) token.AddTokenToList(s, nullptr, false, true);
            }
            p->result->Set(&token, true);
            return 0;
        }
        if (::IsA(asked, kCGTypeClassTag) && p->result) {
            // Asked for a chart type, the object answers with itself, whatever position was
            // requested, as a chart has just this one.
            TToken token;
            token.SetToken(this, nullptr);
            p->result->Set(&token, true);
            return 0;
        }
    }
    // The container of a chart type is the document that holds the chart. Without contents,
    // document or result slot, the request goes on to the base class like any other unknown one.
    if (request == kTokRequestContainer && params && contents && contents->ChartDocument()) {
        auto* p = static_cast<TTokContainerParams*>(params);
        if (p->result) {
            p->result->SetToken(contents->ChartDocument(), nullptr);
            return 0;
        }
    }
    return CGSelObject::TokenAccessor(request, params);
}

bool CGType::TestDisplayFlags() const {
    constexpr uint16_t kOptionSplitDisplay = 0x0002;
    constexpr uint16_t kDisplayForcedSplit = 0x8000;
    const CGContents* contents = Contents();
    if (!(options & kOptionSplitDisplay) || !contents || !contents->FlatOrOneLayer()) return false;
    // With the option set and no full 3D, kinds without categories need nothing more. A category
    // chart also needs at least one overlay series or the forcing display bit; with neither, the
    // answer is false.
    if (!IsCategoryChart()) return true;
    return contents->CountSeries(2) > 0 || (contents->DisplayFlags() & kDisplayForcedSplit);
}

// ---- value labels ----

namespace {

// The module's label patterns, and the one that joins a category name and a value.
constexpr int16_t kCgLabelPatterns = 6026;
constexpr int32_t kCgLabelNameWithValue = 4;

} // namespace

void CGType::AddValueLabelName(CStr* name, const CStr* value) {
    if (!name) return;
    TempRef<CStr> joined;
    // The pattern comes from the module so that the order of name and value can differ by
    // language. Attach takes over the reference of the new string, and TempRef gives it back at
    // the end.
    joined.Attach(CgNewModuleString(kCgLabelPatterns, kCgLabelNameWithValue));
    // Without the module's pattern the two stand apart by a space.
    if (!joined.Get() || joined->ByteLength() == 0) joined.Attach(new CStr(u"^0 ^1"));
    // The name fills place ^0 and the value ^1, so with the plain pattern "North" and "42" give
    // "North 42". The name is both input and output: the joined text replaces it only at the end,
    // after it has been read.
    joined->ReplaceParam(name, 0);
    if (value) joined->ReplaceParam(value, 1);
    *name = *joined.Get();
}
