/*
 * Lays out a chart over categories: it flags the axes, gives them their limits, hands column
 * series their slots inside a field and finds where the first value stands. ValidateCache counts
 * fields and slices and sets the limits; RecalcFC divides the box's width by the X range into the
 * view cache's unitStep; GetStartAndIteratorForMiddle builds its start and step vectors from that
 * width. So limits come before the width, and the width before the start. The series' slice data
 * and the type options are shared state that each count rewrites. Other work goes to CGXY, with
 * the category's part added around it.
 */
#include "extensions/Chartwork/types/category_type.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/persistence/cluster.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "runtime/application/application.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kTagSlicesApart = CgTag("SbSN");
constexpr uint32_t kTagSlicesShared = CgTag("SbSS");
constexpr uint32_t kTagSlicesAll = CgTag("SbSA");
constexpr int32_t kStatusUnknownValue = static_cast<int32_t>(0x8007D118);

// The axis flag words: a category axis with text labels (between the ticks unless the values
// stand on the borders), a value axis including zero, a series axis.
constexpr uint32_t kCategoryAxisKeep = 0x27FFFFFF;
constexpr uint32_t kCategoryAxisBits = kScalerTextLabels | kScalerCategoryAxis;
// An axis's flag word is first cut down by the keep mask and then given the bits, so that marks of
// another kind of axis do not survive. The series mask 0x27FFFFFF clears 0xD8000000, and the
// series bits 0x98000000 lie wholly inside that; a new bit must likewise be cleared by its mask.
constexpr uint32_t kValueAxisKeep = 0x23BFFFFF;
constexpr uint32_t kValueAxisBits = 0x40400000 | kScalerValueAxis;
constexpr uint32_t kSeriesAxisKeep = 0x27FFFFFF;
constexpr uint32_t kSeriesAxisBits = 0x98000000;

constexpr uint16_t kGroupMain = kXYDrawMain;
constexpr uint16_t kGroupOverlay = kXYDrawOverlay;
constexpr uint16_t kGroupsBoth = kGroupMain | kGroupOverlay;

// The arrangement classes of the displayers: the column series, and the last class.
constexpr int kClassColumns = 3;
constexpr int kClassLast = 5;
// The slice groups of overlay series that form their own groups follow the main ones.
constexpr int16_t kOverlaySliceGroups = 5;

CObject* MakeStoredCategory(const RItem& item, TClassInstanceSize size) {
    return new CGCategory(item, size);
}

// A missing series or displayer gives 0, which CountSlices takes as a series without a slot: its
// group and position stay 0.
int ArrangementOf(CGSeries* series) {
    CGDisplayer* d = series ? series->CurrentDisplayer() : nullptr;
    return d ? d->GeometryKind() : 0;
}

double ScaleOf(CGScaler* axis, double value, uint32_t key) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, key) : value;
}

// The size of the axis's range, whichever limit is the larger. A missing axis gives 0, which
// Usable refuses, so callers test the range before they divide by it.
double RangeOf(CGScaler* axis, uint32_t key) {
    return axis ? std::fabs(axis->GetUpper(key) - axis->GetLower(key)) : 0.0;
}

bool Usable(double d) {
    return std::isfinite(d) && d != 0;
}

} // namespace

TClass CGCategory::sClass(kCGCategoryTypeClassTag, kCGXYTypeClassTag, 0,
                          &CGCategory::RegisterClass);

void CGCategory::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGCategory), &MakeStoredCategory);
    gClassList->AddField(c, kCgFieldCategoryFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CGCategory, categoryFlags));
}

CGCategory::CGCategory(CGContents* contents) : CGXY(nullptr, contents, kCGCategoryTypeClassTag) {}
CGCategory::CGCategory(const CObject* owner, CGContents* contents)
    : CGXY(owner, contents, kCGCategoryTypeClassTag) {}
CGCategory::CGCategory(const RItem& item, TClassInstanceSize size)
    : CGXY(item, size, kCGCategoryTypeClassTag) {}

uint32_t CGCategory::XAxisKey(bool overlay) const {
    return overlay ? kCgAxisTagX4 : kCgAxisTagX3;
}

uint32_t CGCategory::XAxisKind() const {
    return kListTagCategories;
}

// The stored bits are compared as a whole: none of them, or a mixture such as 0x3, counts as
// shared slots. The stored choice itself is left alone, so "SbSN" comes into force again when the
// chart returns to flat 2D. Without contents the chart does not count as flat.
uint16_t CGCategory::SliceArrangement() const {
    const uint16_t a = categoryFlags & kCategorySliceBits;
    CGContents* contents = Contents();
    const bool flat = contents && (contents->DisplayFlags() & kDisplayDimensions) == kDisplay2D;
    if (a == kCategorySlicesAll) return a;
    if (a == kCategorySlicesApart && flat) return a;
    return kCategorySlicesShared;
}

void CGCategory::Init() {
    CGXY::Init();
    categoryFlags = kCategoryDefaultFlags;
}

// ---- properties ----

int32_t CGCategory::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) {
    CGContents* contents = Contents();
    const uint16_t mode = contents ? contents->DisplayFlags() & kDisplayDimensions : 0;
    if (tag == kPropCgCategorySlices) {
        const uint16_t a = SliceArrangement();
        const uint32_t value = a == kCategorySlicesApart ? kTagSlicesApart
                               : a == kCategorySlicesAll ? kTagSlicesAll
                                                         : kTagSlicesShared;
        // The list of values on offer follows the mode: outside flat 2D "SbSN" is left out, in
        // step with SliceArrangement, which does not report it there.
        static constexpr uint32_t kFlat[] = {kTagSlicesApart, kTagSlicesShared, kTagSlicesAll};
        static constexpr uint32_t kOther[] = {kTagSlicesShared, kTagSlicesAll};
        if (mode == kDisplay2D) return CGGetPropTag(out, value, forUndo, kFlat);
        return CGGetPropTag(out, value, forUndo, kOther);
    }
    if (tag == kPropCgCategoryDepthFollows) {
        // The depth of the box means something only with a 3D mode; in the two flat modes the
        // property is refused instead of answered with a stored flag that has no effect.
        if (!(mode & (kDisplay3DOneLayer | kDisplay3D))) return kStatusPropertyRefused;
        if (out) out->Set(kTypeBoolean, (categoryFlags & kCategoryDepthFollows) ? 1u : 0u);
        return 0;
    }
    return CGXY::GetProperty(tag, out, parameter, forUndo);
}

int32_t CGCategory::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropCgCategorySlices && tag != kPropCgCategoryDepthFollows)
        return CGXY::SetProperty(tag, value, parameter);
    CGContents* contents = Contents();
    if (contents) contents->WantChange();
    int32_t result = 0;
    if (tag == kPropCgCategorySlices) {
        // A tag of 0 matches none of the three arrangements, so a missing value and one that
        // throws while being read as a tag both end as an unknown value below.
        uint32_t t = 0;
        if (value && value->Type() == kTypeEnumeration) {
            t = static_cast<uint32_t>(value->payload);
        } else if (value) {
            try {
                t = value->GetTag();
            } catch (CException* e) {
                e->Release(); // no four-letter value: refused below
            }
        }
        const uint16_t a = t == kTagSlicesApart    ? kCategorySlicesApart
                           : t == kTagSlicesShared ? kCategorySlicesShared
                           : t == kTagSlicesAll    ? kCategorySlicesAll
                                                   : 0;
        if (a == 0) {
            result = kStatusUnknownValue;
        } else {
            // Only the three arrangement bits are replaced; the mask keeps the depth flag and the
            // column marks.
            result =
                ReadPropValue2Mask(a, &categoryFlags, static_cast<uint16_t>(~kCategorySliceBits));
        }
    } else {
        result = ReadPropValueMask(value, &categoryFlags, kCategoryDepthFollows);
    }
    // Reached for a refused value too, so that the change announced by WantChange is closed on
    // each path. The result goes in by address, and what IChanged leaves there is returned.
    IChanged(&result, parameter);
    return result;
}

// ---- copying and the change of kind ----

CObject* CGCategory::Clone(TClonePB* pb) {
    // The copy is made before the base runs, so that the base finds a CGCategory in the block and
    // has no cause to make an object of its own class. It belongs to the destination when that is
    // a chart's contents, else to this type's contents.
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        auto* target = dynamic_cast<CGContents*>(pb->destination);
        pb->result = new CGCategory(target ? target : Contents());
    }
    CObject* made = CGXY::Clone(pb);
    if (pb && pb->phase == kClonePassMake)
        if (auto* copy = dynamic_cast<CGCategory*>(made); copy && copy != this) {
            // The constructor gives the copy default flags, so they are carried over here. The
            // axis links are taken from the copy's own axes; copying the pointers would tie it to
            // the axes of the source.
            copy->categoryFlags = categoryFlags;
            copy->mainXAxis = copy->MainAxis(0);
            copy->overlayXAxis = copy->OverlayAxis(0);
        }
    return made;
}

// Called again whenever the layout is validated, since the label placement depends on
// kTypeOnBoundaries and that option may have changed since the axis was registered.
void CGCategory::MarkCategoryAxis(CGScaler* axis) {
    if (!axis) return;
    uint32_t f = (axis->Flags() & kCategoryAxisKeep) | kCategoryAxisBits;
    // Labels stand between the ticks, in their fields, unless values lie on the borders.
    f = (Options() & kTypeOnBoundaries) ? (f & ~kScalerLabelsBetween) : (f | kScalerLabelsBetween);
    axis->SetFlags(f);
}

void CGCategory::RegisterCGTypeProperties(bool store) {
    CGContents* contents = Contents();
    // The category list exists before its axes name it.
    if (!store && contents)
        contents->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate);
    CGXY::RegisterCGTypeProperties(store);
    // Only a shown overlay leaves its X axis in the dictionary under the overlay key. The storing
    // pass ends after this, leaving the axes' flags and links as they are.
    if (store && contents && OverlayShown() && OverlayAxis(0))
        contents->ScalerDict()->Set(kCgAxisTagX4, OverlayAxis(0), nullptr);
    if (store || !contents) return;
    mainXAxis = MainAxis(0);
    MarkCategoryAxis(MainAxis(0));
    auto set = [](CGScaler* axis, uint32_t keep, uint32_t bits) {
        if (axis) axis->SetFlags((axis->Flags() & keep) | bits);
    };
    set(MainAxis(1), kValueAxisKeep, kValueAxisBits);
    set(MainAxis(2), kSeriesAxisKeep, kSeriesAxisBits);
    if (OverlayShown()) {
        MarkCategoryAxis(OverlayAxis(0));
        set(OverlayAxis(1), kValueAxisKeep, kValueAxisBits);
        set(OverlayAxis(2), kSeriesAxisKeep, kSeriesAxisBits);
    }
}

void CGCategory::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGXY::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        mainXAxis = MainAxis(0);
        overlayXAxis = OverlayAxis(0);
    }
}

bool CGCategory::PrepareForOverlayUnderlay(bool main, CGFocus* focus) {
    const bool shown = CGXY::PrepareForOverlayUnderlay(main, focus);
    mainXAxis = MainAxis(0);
    overlayXAxis = OverlayAxis(0);
    return shown;
}

bool CGCategory::CGOpenPasteDialog(TMessage* message, uint32_t* pasteFlags, int16_t step,
                                   uint32_t tag) {
    // Step 5 asks whether an element belongs to the dialog: the category names do, and the base
    // decides on the others. Steps below 3 go through the base first and stop if it refuses. Step
    // 4 puts the question to the user, while other steps from 3 on only report whether there is a
    // question to put.
    if (step == 5)
        return tag == kElemCgPasteCategoryNames ||
               CGXY::CGOpenPasteDialog(message, pasteFlags, 5, tag);
    // The base adds and reads the parameters, the category question's among them.
    if (step < 3 && !CGXY::CGOpenPasteDialog(message, pasteFlags, step, 0)) return false;
    // Read after the base call, which gets the same pointer and may have changed the flags. A
    // short paste with the second flag and neither keep flag needs no question, hence false.
    const uint32_t flags = pasteFlags ? *pasteFlags : 0;
    uint32_t question = kCgPasteQuestionCategoryShort;
    if (!(flags & kCgPasteShort))
        question = kCgPasteQuestionCategoryFull;
    else if ((flags & kCgPasteSecondFlag) && !(flags & (kCgPasteKeepA | kCgPasteKeepB)))
        return false;
    if (step == 4 && gApplication) gApplication->AskUser(question, this, message, nullptr);
    return true;
}

// ---- fields and slices ----

int16_t CGCategory::CountFieldsX(int16_t count, uint16_t groups) {
    // The option is written back before the fields are counted, and the displayers go by it, so
    // calling this has an effect beyond its result. Values move onto the borders only if the
    // user's option asks for it and CheckCanShiftLeft agrees for these series.
    uint16_t options = Options();
    const bool boundaries = (options & kTypeOnBoundaries) != 0;
    if (boundaries && CheckCanShiftLeft(count, groups))
        options |= kTypeValuesOnBorders;
    else
        options &= static_cast<uint16_t>(~kTypeValuesOnBorders);
    SetOptions(options);
    const bool onBorders = boundaries && (options & kTypeValuesOnBorders);
    // Values on the borders enclose one field fewer than there are values: 5 values stand on the
    // borders of 4 fields, but in the middles of 5.
    int32_t fields = MaxNumOfSeriesValues(count, groups) - (onBorders ? 1 : 0);
    for (const uint16_t group : {kGroupMain, kGroupOverlay}) {
        if (!(groups & group)) continue;
        CGScaler* axis = group == kGroupMain ? MainAxis(0) : OverlayAxis(0);
        CGValueList* names = axis ? axis->GetCategoryValueList() : nullptr;
        // Names can only widen the chart: 7 names over series of 5 values give 7 fields when the
        // boundary option is off, and the last two stay empty.
        if (names) fields = std::max<int32_t>(fields, names->Count() - (boundaries ? 1 : 0));
    }
    return static_cast<int16_t>(
        std::clamp<int32_t>(fields, 0, std::numeric_limits<int16_t>::max()));
}

// Works in two passes, because a slot's share of the field is known only once all series are
// counted. Take main columns A and B and an overlay column C. Shared: A is 1 of 2, B 2 of 2, C 1
// of 1. All: C becomes 3 of 3. Apart in flat 2D: C is 1 of 1 in group 8 (3 + 5).
int16_t CGCategory::CountSlices(int16_t count, uint16_t groups) {
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (!list || count < 1) return std::max<int16_t>(count, 0);
    // With both groups the series are taken by their list position.
    const uint16_t lookup = groups == kGroupsBoth ? kGroupsBoth : groups;
    auto seriesAt = [&](int16_t i) { return list->QuickGetCGSeries(i, lookup); };
    const uint16_t mode = contents->DisplayFlags() & kDisplayDimensions;
    // In full 3D each series has a depth slice to itself, so its slice group is its number and it
    // fills the whole field as 1 of 1, whatever its displayer's class.
    if (mode == kDisplay3D) {
        for (int16_t i = 1; i <= count; ++i)
            if (CGSeries* s = seriesAt(i)) s->SetSliceGroup(i), s->SetClusterPlace(1, 1);
        return count;
    }
    categoryFlags &= static_cast<uint16_t>(~(kCategoryMainColumns | kCategoryOverlayColumns));
    const uint16_t arrangement = SliceArrangement();
    const bool overlayApart = mode == kDisplay2D && arrangement == kCategorySlicesApart;
    // Positions handed out per slice group (1 to 5 shared, 6 to 10 the overlay's own), and
    // the column slots: those the groups share and the overlay's own.
    int16_t handed[kClassLast + kOverlaySliceGroups + 1] = {};
    int16_t sharedColumns = 0, overlayColumns = 0;
    // What the first pass learns of a series. The overlayColumn mark tells the second pass which
    // of the two column counts to use, since group 3 can hold both main and overlay columns.
    struct TSlot {
        CGSeries* series;
        int16_t group;
        int16_t position;
        bool overlayColumn;
    };
    std::vector<TSlot> slots;
    for (int16_t i = 1; i <= count; ++i) {
        CGSeries* s = seriesAt(i);
        if (!s) continue;
        const int c = ArrangementOf(s);
        const bool overlay = s->IsOverlay();
        TSlot slot{s, static_cast<int16_t>(c), 0, false};
        if (c >= 1 && c <= kClassLast) {
            if (overlay && overlayApart) {
                slot.group = static_cast<int16_t>(c + kOverlaySliceGroups);
                if (c == kClassColumns) {
                    slot.position = ++overlayColumns;
                    slot.overlayColumn = true;
                    categoryFlags |= kCategoryOverlayColumns;
                } else {
                    slot.position = ++handed[slot.group];
                }
            } else if (c == kClassColumns) {
                if (!overlay || arrangement == kCategorySlicesAll) {
                    slot.position = ++sharedColumns;
                } else {
                    slot.position = ++overlayColumns;
                    slot.overlayColumn = true;
                }
                categoryFlags |= overlay ? kCategoryOverlayColumns : kCategoryMainColumns;
            } else {
                // Classes other than columns count their series per group without regard to the
                // arrangement, unless the overlay stands apart.
                slot.position = ++handed[c];
            }
        }
        slots.push_back(slot);
    }
    const bool reversed = (Options() & kTypeReversedSeries) != 0;
    for (const TSlot& slot : slots) {
        const int16_t group = slot.group;
        int16_t n = 1;
        if (group == kClassColumns || group == kClassColumns + kOverlaySliceGroups)
            n = slot.overlayColumn ? overlayColumns : sharedColumns;
        else if (group >= 1 && group <= kClassLast + kOverlaySliceGroups)
            n = handed[group];
        // A series outside the classes has no count, so it is given 1 place and position 0.
        n = std::max<int16_t>(n, 1);
        int16_t p = slot.position;
        // Mirrors the slot within its own count: with 3 columns, slot 1 becomes 3 and slot 3
        // becomes 1. Position 0 means no slot and is left as it is.
        if (reversed && p > 0) p = static_cast<int16_t>(n - p + 1);
        slot.series->SetSliceGroup(group);
        slot.series->SetClusterPlace(n, p);
    }
    return 1;
}

// ---- the layout ----

void CGCategory::ValidateCache(CGFocus* focus) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (!cache || !list) return;
    const uint32_t k = cache->ViewKey();
    const uint16_t mode = contents->DisplayFlags() & kDisplayDimensions;
    const bool apart = mode == kDisplay2D && SliceArrangement() == kCategorySlicesApart;
    // The groups share the fields unless the overlay series stand apart.
    const uint16_t groups = OverlayShown() && !apart ? kGroupsBoth : kGroupMain;
    // The main group is made current before its axes are read and changed; the overlay's turn
    // comes further down, after the main axes have their limits.
    PrepareForOverlayUnderlay(true, focus);
    if (list->FirstOverlay() > 1)
        for (int i = 0; i < 3; ++i)
            if (CGScaler* axis = MainAxis(i))
                axis->ClearTicksAndTextCache(), axis->SetStack(groups, false);
    const int16_t n = list->CountSeries(groups);
    MarkCategoryAxis(MainAxis(0));
    MarkCategoryAxis(OverlayAxis(0));
    const int16_t fields = CountFieldsX(n, groups);
    const int16_t slices = CountSlices(n, groups);
    auto categories = [&](CGScaler* x, int16_t count) {
        if (!x) return;
        // A range of n fields has n + 1 borders, so 5 fields allow 6 ticks and get the limits 0 to
        // 5.
        x->SetMaxNumOfTicks(k, static_cast<int16_t>(count + 1));
        x->SetIdealLowerUpper(0, count, cache, 0);
    };
    auto values = [&](CGScaler* y, uint16_t group) {
        if (!y) return;
        y->CalcOptimalMaxNumOfTicks(cache);
        TakeDataRange(y, kCgAxisKindY, list->CountSeries(group), group, cache);
    };
    auto depth = [&](CGScaler* z, int16_t count) {
        if (!z) return;
        z->SetMaxNumOfTicks(k, static_cast<int16_t>(count + 1));
        z->SetFlags((z->Flags() & kSeriesAxisKeep) | kSeriesAxisBits);
        z->SetIdealLowerUpper(0, count, cache, 0);
    };
    categories(MainAxis(0), fields);
    values(MainAxis(1), kGroupMain);
    depth(MainAxis(2), slices);
    if (PrepareForOverlayUnderlay(false, focus)) {
        const int16_t m = list->CountSeries(kGroupOverlay);
        const int16_t overlaySlices = CountSlices(m, kGroupOverlay);
        for (int i = 0; i < 3; ++i)
            if (CGScaler* axis = OverlayAxis(i))
                axis->ClearTicksAndTextCache(), axis->SetStack(kGroupOverlay, false);
        // Unless the overlay stands apart it takes the main count of fields, so that both groups'
        // categories lie over one another. Apart, it counts its own.
        categories(OverlayAxis(0), apart ? CountFieldsX(m, kGroupOverlay) : fields);
        values(OverlayAxis(1), kGroupOverlay);
        depth(OverlayAxis(2), overlaySlices);
    }
    // Switches back to the main group, so that code after the layout finds the main axes current
    // and not the overlay's.
    PrepareForOverlayUnderlay(true, focus);
    DisplaySelfStart(focus);
}

// Needs the limits ValidateCache has set, as the ranges are read from the axes. The box is reset
// first, so that the proportions of an earlier call do not add up, and its vectors are calculated
// anew after each change of size or offset, because later steps measure the box.
void CGCategory::RecalcFC(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents) return;
    const uint32_t k = cache->ViewKey();
    TGQuader& box = cache->box;
    box.Reset(true);
    box.CalcTGVectors();
    CGScaler* x = Axis(1);
    CGScaler* z = Axis(3);
    const double rx = RangeOf(x, k);
    // A step that is not finite is dropped and the earlier one stays, so that no infinity or NaN
    // gets into the coordinates.
    auto setStep = [&](double s) {
        if (std::isfinite(s)) cache->unitStep.y = cache->unitStep.z = s;
    };
    auto fieldWidth = [&] { return (box.X1() - box.X0() - box.OffsetX()) / rx; };
    const bool stepsX = x && (x->Flags() & kScalerStepsBox);
    const uint16_t mode = contents->DisplayFlags() & kDisplayDimensions;
    if (mode == kDisplay2DDepth) {
        // The depth shift of the flat chart, then the fields across what is left.
        const bool moved = box.SetOffset(GetXMove(), GetYMove());
        // The offset takes part of the width, so the field width is measured only after it is set.
        // If the offset moved, vectors the displayers have cached no longer fit and are discarded.
        box.CalcTGVectors();
        if (Usable(rx)) setStep(fieldWidth());
        if (moved) {
            CGSeriesList* list = contents->SeriesList();
            const int16_t n = list ? list->CountSeries(kGroupsBoth) : 0;
            for (int16_t i = 1; i <= n; ++i)
                if (CGSeries* s = list->QuickGetCGSeries(i, kGroupsBoth))
                    if (CGDisplayer* d = s->CurrentDisplayer()) d->InvalidateVectorsCache();
        }
        return;
    }
    if (z) {
        const double rz = RangeOf(z, k);
        if (!(categoryFlags & kCategoryDepthFollows)) {
            // When the depth does not follow the ranges the box keeps its shape, so a field's
            // width and a slice's depth are separate steps and the fields need not be square in
            // plan.
            if (Usable(rx)) cache->unitStep.y = fieldWidth();
            if (Usable(rz)) cache->unitStep.z = (box.Z1() - box.Z0()) / rz;
            return;
        }
        // The axis with the larger range sets the common step and the other side shrinks to match.
        // With both axes stepping, 6 fields and 3 slices call Size(1, 1, 0.5), while 4 fields and
        // 8 slices call Size(0.5, 1, 1). If only one axis steps, that one decides; the two
        // conditions cannot both hold.
        const bool stepsZ = (z->Flags() & kScalerStepsBox) != 0;
        if (stepsZ && (rz <= rx || !stepsX) && Usable(rx)) {
            setStep(fieldWidth());
            box.Size(1, 1, rz / rx);
            box.CalcTGVectors();
        }
        if (stepsX && (rz > rx || !stepsZ) && Usable(rz)) {
            setStep((box.Z1() - box.Z0()) / rz);
            box.Size(rx / rz, 1, 1);
            box.CalcTGVectors();
        }
        return;
    }
    if (stepsX && Usable(rx)) {
        setStep(fieldWidth());
        // Without a Z axis the depth is a single field: 5 fields make it a fifth of the width.
        box.Size(1, 1, 1 / rx);
        box.CalcTGVectors();
    }
}

void CGCategory::GetStartAndIteratorForMiddle(CGFocus* focus, TGVector* start, TGVector* step,
                                              TGVector* stepZ, uint16_t groups) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (!cache || !contents || !start || !step) return;
    groups &= kGroupsBoth;
    if (!OverlayShown()) groups &= static_cast<uint16_t>(~kGroupOverlay);
    const int16_t n = list ? list->CountSeries(groups) : 0;
    // ValidateCache may have counted the overlay series last and by themselves, which renumbers
    // their slots. Counting the groups asked for here gives the series the slots that belong to
    // this pass.
    CountSlices(n, groups);
    const uint32_t k = cache->ViewKey();
    const TGQuader& box = cache->box;
    CGScaler* x = Axis(1);
    CGScaler* y = Axis(2);
    // The scaled lower limit is taken off the start's height, so that adding a scaled value equal
    // to that limit lands on the bottom of the box.
    const double lowY = y ? ScaleOf(y, y->GetLower(k), k) : 0;
    const double w = cache->unitStep.y;
    const uint16_t mode = contents->DisplayFlags() & kDisplayDimensions;
    const bool reversedSeries = (Options() & kTypeReversedSeries) != 0;
    TGVector depth;
    if (mode == kDisplay2D) {
        depth = TGVector{};
    } else if (mode == kDisplay2DDepth) {
        GetXYMove(&depth);
    } else {
        depth = TGVector{0, 0, reversedSeries ? -cache->unitStep.z : cache->unitStep.z};
    }
    const bool reversedAxis = x && x->IsReversed();
    const bool onBorders = (Options() & kTypeOnBoundaries) && (Options() & kTypeValuesOnBorders);
    double at = 0;
    if (onBorders)
        at = reversedAxis ? box.X1() : box.X0();
    else
        at = reversedAxis ? box.X1() - w / 2 : box.X0() + w / 2;
    double f = 0.5;
    if (reversedSeries) {
        *start = TGVector{at, box.Y0() - lowY, box.Z1()};
    } else {
        *start = TGVector{at + box.OffsetX(), box.Y0() + box.OffsetY() - lowY, box.Z0()};
        if (mode == kDisplay2DDepth) f = -0.5;
    }
    if (stepZ) {
        *stepZ = depth;
        // Half a depth step moves the start from the face of the slice to its middle. Callers that
        // pass no stepZ get the start without this shift.
        start->x += f * depth.x;
        start->y += f * depth.y;
        start->z += f * depth.z;
    }
    double u = 0;
    if (reversedAxis) {
        *step = TGVector{-w, 0, 0};
        u = x->GetUpper(k);
    } else {
        *step = TGVector{w, 0, 0};
        u = x ? x->GetLower(k) : 0;
    }
    // Moves the start back to where category offset 0 would lie, even outside the box. With a
    // field width of 10, a first middle at 5 and a lower limit of 2, the start becomes -15, and
    // two steps lead to 5 again.
    if (u != 0 && std::isfinite(u)) {
        start->x -= u * step->x;
        start->y -= u * step->y;
        start->z -= u * step->z;
    }
}

// ---- drawing ----

void CGCategory::DisplaySelfPartMiddle(CGFocus* focus) {
    // Both groups in one pass, each from its own start.
    DisplaySelfPartMiddleTool(focus, kGroupsBoth | kXYDrawOnePass);
}

bool CGCategory::DataPointInChart(CGFocus* focus, CGSeries* series, int32_t index) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !series || !contents) return false;
    const bool overlay = series->IsOverlay();
    CGScaler* y = overlay ? OverlayAxis(1) : MainAxis(1);
    CGScaler* x = overlay ? OverlayAxis(0) : MainAxis(0);
    // Both flags must be set, as a stacked value is judged by the piece it fills between its stack
    // limits and not by its own number. Unstacked charts and full 3D are left to the base.
    const bool stacked = y && (y->Flags() & (kScalerValueAxis | kScalerStacked)) ==
                                  (kScalerValueAxis | kScalerStacked);
    if (!stacked || (contents->DisplayFlags() & kDisplayDimensions) == kDisplay3D)
        return CGXY::DataPointInChart(focus, series, index);
    // A series without categories of its own (none, or an empty list) has its values in the
    // fields 1, 2, 3 and so on.
    CGValueList* xs = series->KindList(kListTagSeriesX);
    CGValueList* ys = series->KindList(kListTagSeriesY);
    if (!x || !ys) return false;
    const uint32_t k = cache->ViewKey();
    double category = index, value = 0;
    if ((xs && xs->Count() > 0 && xs->GetNumAt(index, &category, x) != 1) ||
        ys->GetNumAt(index, &value, y) != 1)
        return false;
    const double xa = x->GetLower(k), xb = x->GetUpper(k);
    if (category < std::min(xa, xb) || category > std::max(xa, xb)) return false;
    double low = std::nan(""), high = std::nan("");
    if (ys->GetStackPosition(y, index, &low, &high) == 0) return false;
    const double ya = std::min(y->GetLower(k), y->GetUpper(k));
    const double yb = std::max(y->GetLower(k), y->GetUpper(k));
    // The piece counts when it overlaps the axis's range at all: on an axis from 0 to 40 a piece
    // from 30 to 50 is in the chart, one from 50 to 60 is not. Touching a limit is enough.
    return !(std::max(low, high) < ya) && !(std::min(low, high) > yb);
}
