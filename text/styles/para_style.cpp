/*
 * Resolves paragraph styles from tagged records, changes their properties and derives tab lists
 * and drop capitals from the result. Validate copies the base's resolved record and lays the own
 * elements over it; GetStyleInfo hands the result to nearly all readers. Changes run through
 * SetProperty and SetStyleProp, which edit the own record and then call Invalidate, so the next
 * reader resolves again. Elements that name another style hold a use of it in the sheet, and every
 * path that writes, removes or copies such an element has to keep that count. The caches hang on
 * the resolved record and go with it.
 */
#include "text/styles/para_style.h"

#include "components/kernel/mivo_component.h"
#include "components/styles/style_list.h"
#include "components/styles/style_record.h"
#include "components/styles/style_use_counts.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/text_expl_params.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/tab_list.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <climits>
#include <cstring>

TClass CParaStyle::sClass(kCParaStyleClassTag, kCStyleClassTag, 0, &CParaStyle::RegisterClass);

namespace {

// The properties a paragraph style knows, each with the property reporting it inherited.
const uint32_t kParaProperties[] = {kParaPropSheetToken,
                                    0,
                                    kParaPropCharStyle,
                                    0x149A01A,
                                    kParaPropLeftIndent,
                                    0x149A04A,
                                    kParaPropRightIndent,
                                    0x149A05A,
                                    kParaPropFirstIndent,
                                    0x149A06A,
                                    kParaPropLineSpacing,
                                    0x149A07A,
                                    kParaPropSpaceBefore,
                                    0x149A08A,
                                    kParaPropSpaceAfter,
                                    0x149A09A,
                                    kParaPropAddedLine,
                                    0x149A0AA,
                                    kParaPropAddedBefore,
                                    0x149A0BA,
                                    kParaPropAddedAfter,
                                    0x149A0CA,
                                    kParaPropAlignToGrid,
                                    0x149A0DA,
                                    kParaPropAlignment,
                                    0x149A0EA,
                                    kParaPropDefaultTab,
                                    0x149A10A,
                                    kParaPropTabChange,
                                    0x149A11A,
                                    kParaPropTabs,
                                    0x149A11A,
                                    kParaPropDropCaps,
                                    0x149A13A,
                                    kParaPropDropHeight,
                                    0,
                                    kParaPropDropCount,
                                    0,
                                    kParaPropDropDepth,
                                    0,
                                    kParaPropDropScale,
                                    0,
                                    kParaPropColumns,
                                    0x149A17A,
                                    kParaPropColumnGap,
                                    0x149A18A,
                                    kParaPropKeepWithNext,
                                    0x149A19A,
                                    kParaPropLinesAtEnd,
                                    0x149A1BA,
                                    kParaPropLinesCarried,
                                    0x149A1CA,
                                    kParaPropBreakBefore,
                                    0x149A1DA,
                                    kParaPropJustMin,
                                    0x149A1EA,
                                    kParaPropJustDesired,
                                    0x149A1FA,
                                    kParaPropJustMax,
                                    0x149A20A,
                                    0x147540A,
                                    0x149A21A,
                                    0x147542A,
                                    0x149A22A,
                                    0x147544A,
                                    0x149A23A,
                                    kParaPropContentsLevel,
                                    0x149A24A,
                                    kParaPropHanging,
                                    0x149A25A,
                                    kParaPropLetterSpaced,
                                    0x149A27A,
                                    kParaPropLinked,
                                    0x149A26A,
                                    kParaPropStyleObject,
                                    0,
                                    kCParaStyleClassTag,
                                    0,
                                    kParaPropTabListObject2,
                                    0,
                                    kParaPropTabListObject,
                                    0,
                                    0,
                                    0};
// Listed, with inherited flags that always read true, but held by no field.
constexpr uint32_t kTableOnly[] = {0x147540A, 0x147542A, 0x147544A};
constexpr uint32_t kTableOnlyFlags[] = {0x149A21A, 0x149A22A, 0x149A23A};

TStyleClass sParaStyleClass(kCParaStyleClassTag, kCParaStyleClassTag, kParaProperties, nullptr);

// The place in this row is the alignment number kept in the resolved record: 0 is the first code
// and 4 the last. Validate limits the number to 4, so that GetStyleProp and SetStyleProp can index
// the row without a test of their own.
constexpr uint32_t kAlignCodes[] = {0x6C656674, 0x63656E74, 0x72676874, kAlignCodeFull,
                                    kAlignCodeFullLast}; // "left" "cent" "rght" "full" "fful"

// Whether a reference under `tag` of the style `self` keeps a use of the entry: a style of
// the kind the tag names, and never the style itself (a damaged record may name anything).
bool HoldsUse(CStyleList* list, uint32_t tag, int32_t entry, const CStyle* self) {
    // Every place in this class that takes, gives back or counts a use for such an element asks
    // this question first, so that taking and giving stay in step. Index 0, a negative index and
    // one past the last element hold nothing.
    if (!list || !list->Elements() || entry <= 0 || entry > list->Elements()->Count() ||
        entry == self->Index())
        return false;
    CStyle* style = list->StyleAt(entry, 0);
    const uint32_t kind = tag == kParaPropLinked ? kCParaStyleClassTag : kCCharStyleClassTag;
    return style && style->Kind() == kind;
}

bool HasOwn(Sorvex::ITaggedAccess* record, uint32_t tag) {
    int32_t size = 0;
    return record && record->Find(tag, &size, nullptr, false) != nullptr;
}

// The style index of a stored reference (the chain steps above bit 25 do not count here).
int32_t RefIndex(int32_t reference) {
    return static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
}

// Answers a copy, so the caller may edit the tabs and write them back to the same record. An
// element of another type or shorter than one tab gives an empty list, and bytes after the last
// whole tab are ignored.
std::vector<TRTabInfo> ReadTabs(Sorvex::ITaggedAccess* record) {
    std::vector<TRTabInfo> tabs;
    int32_t size = 0;
    const void* data =
        record ? record->FindTyped(kParaPropTabs, kTypeTabList, &size, false) : nullptr;
    if (!data || size < static_cast<int32_t>(sizeof(TRTabInfo))) return tabs;
    tabs.resize(static_cast<size_t>(size) / sizeof(TRTabInfo));
    std::memcpy(tabs.data(), data, tabs.size() * sizeof(TRTabInfo));
    return tabs;
}

int32_t WriteTabs(Sorvex::ITaggedAccess* record, const std::vector<TRTabInfo>& tabs) {
    // An empty list is never stored: the element goes instead, and the answer says whether there
    // was one to remove.
    if (tabs.empty()) return record->Remove(kParaPropTabs) ? kStatusStyleChanged : 0;
    return record->SetTypedData(kParaPropTabs, kTypeTabList, tabs.data(),
                                static_cast<uint32_t>(tabs.size() * sizeof(TRTabInfo)));
}

// Combines two answers: a change anywhere wins; "nothing done yet" gives way.
int32_t OrResult(int32_t a, int32_t b) {
    // kStatusBadElement stands for "nothing done yet" here, so it has to be tested before the
    // errors. DoTabChange starts with it and folds in the answer of each step. Among real answers
    // an error comes before a change, and of two errors the first is kept.
    if (a == kStatusBadElement) return b;
    if (b == kStatusBadElement) return a;
    if (a < 0) return a;
    if (b < 0) return b;
    return (a == kStatusStyleChanged || b == kStatusStyleChanged) ? kStatusStyleChanged : a | b;
}

// Has to run again whenever the tabs of a record change: TransformTabs and TabCount skip all work
// on a count of 0 and would then answer positions that are still negative.
void CountNegative(TRParaProp* r) {
    r->negativeTabs = static_cast<int32_t>(std::count_if(
        r->tabs.begin(), r->tabs.end(), [](const TRTabInfo& t) { return t.position < 0; }));
}

CObject* MakeParaStyle(uintptr_t owner) {
    return new CParaStyle(reinterpret_cast<const CObject*>(owner));
}

} // namespace

// ---- the resolved record ----

const TRTabInfo* TRParaProp::TabAt(int32_t position) const {
    // The binary search needs the tabs in rising order of position, with one tab for each
    // position. MergeTab keeps both rules for the resolved list.
    auto it = std::lower_bound(tabs.begin(), tabs.end(), position,
                               [](const TRTabInfo& t, int32_t p) { return t.position < p; });
    return it != tabs.end() && it->position == position ? &*it : nullptr;
}

// Answers the tabs for a line of the given width, with those counted from the right edge moved to
// their place. At width 500 a tab at -100 comes to 400. The result for one width is kept, so a
// pointer from an earlier call does not hold after a call for another width. TabCount gives the
// number of tabs that belongs to the pointer.
const TRTabInfo* TRParaProp::TransformTabs(int32_t width) const {
    if (negativeTabs == 0) return tabs.data();
    if (widthTabsMade && widthTabsFor == width) return widthTabs.data();
    widthTabs.clear();
    for (TRTabInfo t : tabs) {
        if (t.position < 0) {
            // Counted from the right edge; a position past the number range has no place.
            const int64_t at = static_cast<int64_t>(t.position) + width;
            if (at < INT32_MIN || at > INT32_MAX) continue;
            t.position = static_cast<int32_t>(at);
        }
        // Moved tabs can land out of order or on a place already taken, hence the search for each
        // one. Negative positions come first in the sorted list, so a tab stored at 400 is read
        // after one moved there from -100 and replaces it.
        auto it = std::lower_bound(widthTabs.begin(), widthTabs.end(), t.position,
                                   [](const TRTabInfo& a, int32_t p) { return a.position < p; });
        const bool there = it != widthTabs.end() && it->position == t.position;
        if (t.kind == kTabNone) {
            if (there) widthTabs.erase(it);
        } else if (there) {
            *it = t; // one tab for each position
        } else {
            widthTabs.insert(it, t);
        }
    }
    widthTabsFor = width;
    widthTabsMade = true;
    return widthTabs.data();
}

int32_t TRParaProp::TabCount(int32_t width) const {
    if (negativeTabs == 0) return static_cast<int32_t>(tabs.size());
    // The transformation can drop or merge tabs, so the number is known only after it has run for
    // this width.
    TransformTabs(width);
    return static_cast<int32_t>(widthTabs.size());
}

void TRParaProp::ForgetWidthTabs() const {
    widthTabs.clear();
    widthTabsMade = false;
    widthTabsFor = 0;
}

// Leaves the character style out of the comparison; Compare, which needs it as well, tests it
// separately. The kept tabs for a width are left out too, since they only follow from the tabs.
bool TRParaProp::operator==(const TRParaProp& o) const {
    TParaPropFields a = *this;
    TParaPropFields b = o;
    a.charStyle = b.charStyle = 0;
    return a == b && tabs == o.tabs;
}

// ---- the style ----

void CParaStyle::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeParaStyle);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

CParaStyle::CParaStyle(const CObject* owner) : CStyle(owner) {}

CParaStyle::~CParaStyle() {
    FreeCaches();
}

void CParaStyle::Initialize(CStyleList* l, int32_t i, uint16_t flags, int32_t name, int32_t base) {
    // A paragraph style without base hangs from the sheet's paragraph group.
    if (base == 0 && i >= 0) base = kParaStyleGroup;
    CStyle::Initialize(l, i, flags, name, base);
}

CTextStyles* CParaStyle::Sheet() const {
    return dynamic_cast<CTextStyles*>(List());
}

// Ends the life of what was handed out without a reference: the display record from GetStyleInfo
// and the drop capital style. A tab cache is counted, so a caller that acquired one keeps it. The
// character style is only pointed at, never released here.
void CParaStyle::FreeCaches() {
    KillDropCapStyle();
    delete display;
    display = nullptr;
    displayFlags = 0;
    charStyleCache = nullptr;
    charStyleLooked = false;
    if (tabCache) tabCache->Release();
    tabCache = nullptr;
}

bool CParaStyle::IsParaProp(uint32_t tag) {
    // The table runs in pairs, and only a zero in the first half of a pair ends it. Several
    // properties have a zero as their second half, so a walk in single steps would stop too early.
    for (const uint32_t* p = kParaProperties; *p != 0; p += 2)
        if (*p == tag) return true;
    return false;
}

// Builds the resolved record in three steps: the base's record or the defaults, the own elements
// on top, then the limits. The limits come last because a stored element may hold any number.
// Caches go before the first step, since they were made from the record that is now replaced.
void CParaStyle::Validate(uint16_t) {
    if (IsValid()) return;
    CStyle::Validate(0); // set first: a request during the resolution sees the partial record
    FreeCaches();
    CParaStyle* base = BasedUpon() > 0 ? dynamic_cast<CParaStyle*>(Base()) : nullptr;
    base = SkipUnnamedBases(base);
    // Without a usable base the fields start from their defaults. Both branches set the fields and
    // the tabs, because the record is reused and would otherwise keep what the last resolution
    // left in it.
    if (!base) {
        static_cast<TParaPropFields&>(resolved) = TParaPropFields{};
        resolved.tabs.clear();
    } else {
        const TRParaProp* b = base->GetStyleInfo(0);
        static_cast<TParaPropFields&>(resolved) = static_cast<const TParaPropFields&>(*b);
        resolved.tabs = b->tabs;
    }
    resolved.ForgetWidthTabs();
    if (Index() > 0) {
        TStyleOwnData own(this);
        ApplyOwnRecord(own.Get());
    }
    // Counted only now, after the own tabs have been merged, since they can add negative positions
    // or remove inherited ones.
    CountNegative(&resolved);
    resolved.leftIndent = std::clamp(resolved.leftIndent, 0, kMaxIndent);
    resolved.rightIndent = std::clamp(resolved.rightIndent, 0, kMaxIndent);
    resolved.firstIndent = std::clamp(resolved.firstIndent, 0, kMaxIndent);
    resolved.alignment = std::min<uint8_t>(resolved.alignment, 4);
    // The byte is read as a signed number before it is limited, so a stored 0xFF counts as -1 and
    // becomes 1 column, not the maximum.
    resolved.columns = static_cast<uint8_t>(
        std::clamp<int>(static_cast<int8_t>(resolved.columns), 1, kMaxColumns));
}

// Lays one own tab over an inherited list and keeps the list sorted. A tab of kind kTabNone is a
// removal and never enters the list. With inherited tabs at 100 and 200, a removal at 100 and a
// new tab at 150 leave 150 and 200. A removal at a position without a tab does nothing.
void CParaStyle::MergeTab(std::vector<TRTabInfo>* tabs, const TRTabInfo& tab) {
    auto it = std::lower_bound(tabs->begin(), tabs->end(), tab.position,
                               [](const TRTabInfo& t, int32_t p) { return t.position < p; });
    const bool there = it != tabs->end() && it->position == tab.position;
    if (tab.kind == kTabNone) {
        if (there) tabs->erase(it);
    } else if (there) {
        *it = tab;
    } else {
        tabs->insert(it, tab);
    }
}

void CParaStyle::ApplyOwnRecord(Sorvex::ITaggedAccess* own) {
    if (!own) return;
    TParaPropFields& r = resolved;
    int32_t reference = 0;
    // The older tag is read only when the present one gives nothing, so a record holding both
    // follows the present one. UpdateFormat moves the older element to the present tag.
    if (ReadOwn(own, kParaPropCharStyle, kTypeStyleRef, &reference) ||
        ReadOwn(own, kParaPropOldCharStyle, kTypeStyleRef, &reference))
        r.charStyle = static_cast<int16_t>(RefIndex(reference));
    ReadOwn(own, kParaPropLeftIndent, kTypeParaPoints, &r.leftIndent);
    ReadOwn(own, kParaPropRightIndent, kTypeParaPoints, &r.rightIndent);
    ReadOwn(own, kParaPropFirstIndent, kTypeParaPoints, &r.firstIndent);
    ReadOwn(own, kParaPropSpaceBefore, kTypeLineInfo, &r.spaceBefore);
    ReadOwn(own, kParaPropSpaceAfter, kTypeLineInfo, &r.spaceAfter);
    ReadOwn(own, kParaPropLineSpacing, kTypeLineInfo, &r.lineSpacing);
    ReadOwn(own, kParaPropAddedLine, kTypeParaSigned, &r.addedLine);
    ReadOwn(own, kParaPropAddedBefore, kTypeParaSigned, &r.addedBefore);
    ReadOwn(own, kParaPropAddedAfter, kTypeParaSigned, &r.addedAfter);
    ReadOwn(own, kParaPropAlignToGrid, kTypeBoolean, &r.alignToGrid);
    // The record stores a four-letter code, while the resolved field holds its place in
    // kAlignCodes.
    uint32_t code = 0;
    if (ReadOwn(own, kParaPropAlignment, kTypeEnumeration, &code))
        for (uint8_t n = 0; n < 5; ++n)
            if (kAlignCodes[n] == code) r.alignment = n; // an unknown code changes nothing
    ReadOwn(own, kParaPropDropCaps, kTypeDropCaps, &r.dropCaps);
    ReadOwn(own, kParaPropColumns, kTypeInt8, &r.columns);
    ReadOwn(own, kParaPropColumnGap, kTypeParaPoints, &r.columnGap);
    ReadOwn(own, kParaPropKeepWithNext, kTypeBoolean, &r.keepWithNext);
    ReadOwn(own, kParaPropLinesAtEnd, kTypeInt8, &r.linesAtEnd);
    ReadOwn(own, kParaPropLinesCarried, kTypeInt8, &r.linesCarried);
    ReadOwn(own, kParaPropBreakBefore, kTypeEnumeration, &r.breakBefore);
    ReadOwn(own, kParaPropJustMin, kTypeParaFraction, &r.justMin);
    ReadOwn(own, kParaPropJustDesired, kTypeParaFraction, &r.justDesired);
    ReadOwn(own, kParaPropJustMax, kTypeParaFraction, &r.justMax);
    ReadOwn(own, kParaPropContentsLevel, kTypeInt8, &r.contentsLevel);
    ReadOwn(own, kParaPropHanging, kTypeBoolean, &r.hanging);
    ReadOwn(own, kParaPropLetterSpaced, kTypeBoolean, &r.letterSpaced);
    if (ReadOwn(own, kParaPropLinked, kTypeStyleRef, &reference))
        r.linkedStyle = static_cast<int16_t>(RefIndex(reference));
    ReadOwn(own, kParaPropDefaultTab, kTypeTabInfo, &r.defaultTab);
    // The own list holds differences only, removals among them, so it is merged tab by tab and
    // does not replace what came from the base.
    for (const TRTabInfo& tab : ReadTabs(own))
        MergeTab(&resolved.tabs, tab);
}

// Without display flags the answer is the resolved record itself; with them it is a reduced copy.
// Only one copy is kept, so a pointer got with one set of flags ends when another set is asked
// for. Read what you need before the next call, and do not hold two copies at a time.
const TRParaProp* CParaStyle::GetStyleInfo(uint16_t flags) {
    Validate(0);
    if ((flags & kParaDisplayMask) == 0) return &resolved;
    // The whole flag word is compared, not only the display bits, so two calls that differ in
    // another bit also build the copy anew.
    if (display && displayFlags == flags) return display;
    delete display;
    display = nullptr;
    auto* d = new TRParaProp;
    static_cast<TParaPropFields&>(*d) = static_cast<const TParaPropFields&>(resolved);
    d->tabs = resolved.tabs;
    // The count is copied along with the tabs; the two have to agree, and the branch that clears
    // the tabs sets it to 0 for the same reason.
    d->negativeTabs = resolved.negativeTabs;
    if (flags & kParaDisplayNoIndents) d->leftIndent = d->rightIndent = d->firstIndent = 0;
    if (flags & kParaDisplayNoTabs) {
        d->tabs.clear();
        d->negativeTabs = 0;
        d->defaultTab = TRTabInfo{0, 0, 0};
    }
    if (flags & kParaDisplayNoSpacing) {
        d->spaceBefore = d->spaceAfter = d->lineSpacing = TRLineInfo{};
        d->addedLine = d->addedBefore = d->addedAfter = 0;
    }
    if (flags & kParaDisplayPlain) {
        d->dropCaps = TDropCaps{};
        d->breakBefore = kParaCodeNone;
        d->columnGap = 0;
        d->alignToGrid = 0;
        d->columns = 1;
    }
    if (flags & kParaDisplayLeft) d->alignment = 0;
    display = d;
    displayFlags = flags;
    return display;
}

void CParaStyle::Invalidate(uint32_t tag, uint16_t flags) {
    // The caches are filled by methods that validate first, so they are dropped while the style
    // still counts as valid.
    if (IsValid()) FreeCaches();
    CStyle::Invalidate(tag, flags);
}

CCharStyle* CParaStyle::CharStyleCache() {
    Validate(0);
    // The flag remembers that the search was made, also when it found nothing, so a missing style
    // or one of another class is not looked up at each call. FreeCaches clears the flag. The
    // pointer carries no use, and callers must not release it.
    if (!charStyleLooked) {
        charStyleLooked = true;
        charStyleCache = nullptr;
        if (resolved.charStyle > 0 && List())
            charStyleCache = dynamic_cast<CCharStyle*>(List()->StyleAt(resolved.charStyle, 0));
    }
    return charStyleCache;
}

// Gives the distance from line to line. A spacing in points is taken as it is, and any other kind
// is a 16.16 factor of the line height. For a height of 12.0 (0xC0000) and a factor of 0x18000 the
// rounded product is 0x120000, or 18.0. The product needs 64 bits. The added space comes on top,
// and a negative sum ends at 0.
int32_t CParaStyle::CalculateLineSpacing(int32_t lineHeight, uint16_t flags) {
    const TRParaProp* r = GetStyleInfo(flags);
    int64_t spacing = 0;
    if (r->lineSpacing.kind == kSpacingPoints)
        spacing = r->lineSpacing.value;
    else if (r->lineSpacing.value == 0x10000)
        spacing = lineHeight;
    else
        spacing = (static_cast<int64_t>(lineHeight) * r->lineSpacing.value + 0x8000) >> 16;
    spacing += r->addedLine;
    return static_cast<int32_t>(std::clamp<int64_t>(spacing, 0, 0x7FFFFFFF));
}

// ---- drop capitals ----

namespace {

// The limits of the drop capitals' members: lines and characters, and the scale.
constexpr int32_t kDropMembersMax = 19;
// As 16.16 numbers these are just under 0.1 and exactly 5. SetDropCapProp refuses a scale outside
// them, while DropCapStyle pulls a stored one back into them.
constexpr Fixed kDropScaleMin = 0x1999;
constexpr Fixed kDropScaleMax = 0x50000;

} // namespace

// The drop capital style is no element of the sheet, though it was set up with the sheet's list,
// so it lets go of the list before its release. The keys are cleared as well, and the next
// DropCapStyle starts from nothing.
void CParaStyle::KillDropCapStyle() {
    if (dropStyle) {
        dropStyle->ForgetList();
        dropStyle->Release();
    }
    dropStyle = nullptr;
    delete dropGrid;
    dropGrid = nullptr;
    dropBaseline = dropHeight = 0;
    dropKey = 0;
    dropTextStyle = nullptr;
    dropTextGeneration = 0;
    dropDisplayFlags = 0;
}

// Answers the character style for the drop capitals, with the height they take and their baseline.
// The style belongs to this paragraph style: the caller gets no reference, and the pointer ends
// with the next rebuild or FreeCaches. There is none without a text style, with no characters to
// drop, or with a height of 1 line or less; then the two outputs are left untouched.
CCharStyle* CParaStyle::DropCapStyle(uint16_t character, CCharStyle* textStyle, const TPoint* grid,
                                     int32_t* height, int32_t* baseline, uint16_t flags) {
    const TRParaProp* r = GetStyleInfo(flags);
    const TDropCaps caps = r->dropCaps;
    const bool alignToGrid = r->alignToGrid != 0;
    if (!textStyle || caps.count <= 0 || caps.height <= 1) {
        KillDropCapStyle();
        return nullptr;
    }
    const TRCharProp* text = textStyle->GetStyleInfo(flags); // brings its generation up to date
    // The lowest bit keeps a real character apart from none: character 0x41 gives 0x410001, and
    // character 0 gives 0, the value after KillDropCapStyle.
    const uint32_t key = character ? (static_cast<uint32_t>(character) << 16) | 1u : 0u;
    const bool sameGrid =
        grid ? dropGrid && dropGrid->x == grid->x && dropGrid->y == grid->y : dropGrid == nullptr;
    // The kept style serves only when everything it was made from is the same. The generation
    // catches a text style that changed in place, where the pointer alone would still match. The
    // grid is compared by value with an own copy, since the caller's point need not outlive the
    // call.
    if (!dropStyle || !sameGrid || dropKey != key || dropTextStyle != textStyle ||
        dropTextGeneration != textStyle->Generation() || dropDisplayFlags != flags) {
        KillDropCapStyle();
        TCharStyleMetric metric;
        text->style.CharStyleMetric(&metric);
        const Fixed lineHeight = metric.values[kMetricHeight];
        const int64_t step = CalculateLineSpacing(lineHeight, flags);
        // A stored record is held to the limits a change of it keeps.
        const int32_t lines = std::min<int32_t>(caps.height, kDropMembersMax);
        // The span reaches from the first baseline to the last, so it counts one step fewer than
        // there are lines. With 3 lines, a step of 14 and a line height of 12 it is 28, and the
        // occupied height further down is 28 + 12 = 40. A descent of 3 then puts the baseline at
        // 37.
        const int64_t span = static_cast<int64_t>(lines - 1) * step;
        int64_t extra = 0;
        if (alignToGrid && grid && grid->y > 0 && span > 0) {
            // The lines spanned on the grid, against those spanned by the line spacing, shared
            // out over the lines.
            const int64_t onGrid = (step + grid->y - 1) / grid->y * grid->y;
            // For a step of 14 on a grid of 10 the step rounds up to 20. Two steps make 40 against
            // a span of 28, a ratio of about 1.43, and shared over 3 lines this adds about 0.48 to
            // the scale. The shift comes before the divisions, or the fraction would be lost.
            extra = ((onGrid * (lines - 1)) << 16) / span / lines;
        }
        CMivoDocument* document = Sheet() ? Sheet()->StyleDocument() : nullptr;
        auto* made = new CCharStyle(document ? document->RuntimeOnlyHome() : nullptr);
        try {
            // The new style gets index 0, so it stands outside the sheet's elements, and is based
            // on the text style from which it takes all that the scaling leaves alone.
            made->Initialize(textStyle->List(), 0, 0, 0, textStyle->Index());
            // Drop capitals of vertical text are laid out as horizontal ones.
            const Fixed stored = caps.scale; // the record is packed: read, not referred to
            // The stored scale is limited first and the share for the grid added afterwards, so
            // the sum may pass the upper limit. Only the range of the number bounds it then.
            const int64_t scale = std::clamp(stored, kDropScaleMin, kDropScaleMax) + extra;
            made->ScaleAsDropCap(false, lines,
                                 static_cast<Fixed>(std::min<int64_t>(scale, INT32_MAX)), flags);
        } catch (...) {
            made->ForgetList();
            made->Release();
            throw;
        }
        // The fields are set only after the last step that may throw inside the block above. Until
        // then KillDropCapStyle has left them empty, so a failure leaves no half-made cache.
        dropStyle = made;
        if (grid) dropGrid = new TPoint(*grid);
        dropKey = key;
        dropTextStyle = textStyle;
        dropTextGeneration = textStyle->Generation();
        dropDisplayFlags = flags;
        // The sums run in 64 bits and are cut to the 32-bit range, so that extreme stored values
        // give a large number and not one of the wrong sign.
        const int64_t occupied = span + lineHeight;
        dropHeight = static_cast<int32_t>(std::clamp<int64_t>(occupied, 0, INT32_MAX));
        dropBaseline = static_cast<int32_t>(
            std::clamp<int64_t>(occupied - metric.values[kMetricDescent], INT32_MIN, INT32_MAX));
    }
    if (height) *height = dropHeight;
    if (baseline) *baseline = dropBaseline;
    return dropStyle;
}

// Keeps the cache for one width and answers it with a reference for the caller. A request for
// another width drops only this style's reference, so a composer still working with the older
// cache keeps it until its own release.
XTabListCache* CParaStyle::AcquireTabCache(int32_t width) {
    Validate(0);
    if (!tabCache || tabCache->Width() != width) {
        if (tabCache) tabCache->Release();
        // Cleared before the new cache is made: if making it throws, no pointer to the released
        // one stays behind.
        tabCache = nullptr;
        tabCache =
            new XTabListCache(width, resolved.defaultTab,
                              static_cast<int32_t>(resolved.tabs.size()), resolved.tabs.data());
    }
    tabCache->AddRef();
    return tabCache;
}

// ---- interfaces ----

IVLUnknown* CParaStyle::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::kIID_IParagraphStyle) return CStyle::AcquireInterface(iid);
    AddRef();
    return static_cast<Sorvex::IParagraphStyle*>(this);
}

IVLUnknown* CParaStyle::AcquireCharacterStyle(const TGUID& iid) {
    CCharStyle* chars = CharStyleCache();
    return chars ? chars->AcquireInterface(iid) : nullptr;
}

namespace {

int16_t Spacing(const TRLineInfo& info, Fixed addedValue, int32_t* value, Fixed* added) {
    if (value) *value = info.value;
    if (added) *added = addedValue;
    return info.kind;
}

} // namespace

int16_t CParaStyle::GetLineSpacing(int32_t* value, Fixed* added) {
    const TRParaProp* r = GetStyleInfo(0);
    return Spacing(r->lineSpacing, r->addedLine, value, added);
}

int16_t CParaStyle::GetSpaceBefore(int32_t* value, Fixed* added) {
    const TRParaProp* r = GetStyleInfo(0);
    return Spacing(r->spaceBefore, r->addedBefore, value, added);
}

int16_t CParaStyle::GetSpaceAfter(int32_t* value, Fixed* added) {
    const TRParaProp* r = GetStyleInfo(0);
    return Spacing(r->spaceAfter, r->addedAfter, value, added);
}

IVLUnknown* CParaStyle::AcquireTabInfo(int32_t width, const TGUID& iid) {
    XTabListCache* cache = AcquireTabCache(width);
    // The interface takes its own reference first; only then may the one from AcquireTabCache go.
    IVLUnknown* answer = cache->AcquireInterface(iid);
    cache->Release();
    return answer;
}

Sorvex::IParagraphStyle* CParaStyle::AcquireLinkedStyle() {
    // The link may name nothing, an entry that is gone or a style of another class, and each of
    // these gives null. A style that is found is answered with a reference for the caller.
    const int32_t linked = GetStyleInfo(0)->linkedStyle;
    auto* style =
        linked > 0 && List() ? dynamic_cast<CParaStyle*>(List()->StyleAt(linked, 0)) : nullptr;
    if (!style) return nullptr;
    style->AddRef();
    return style;
}

int32_t CParaStyle::SetBasedUpon(int32_t i) {
    if (i == kParaStyleGroup && BasedUpon() > 0) {
        // Detached from its base, the style keeps its character style, default tab and gap.
        Validate(0);
        // This has to happen before the base class changes the base, while the resolved record
        // still shows what was inherited. Values the record holds itself are left alone.
        TStyleOwnData own(this);
        if (Sorvex::ITaggedAccess* record = own.Get()) {
            if (!HasOwn(record, kParaPropCharStyle) && resolved.charStyle > 0) {
                const int32_t reference = resolved.charStyle;
                record->SetTypedData(kParaPropCharStyle, kTypeStyleRef, &reference,
                                     sizeof reference);
                // The element just written names the style, so it needs a use like any other.
                // Without it a later change of this element would give back a use that was never
                // taken.
                List()->UseFreeAt(resolved.charStyle, true);
            }
            if (!HasOwn(record, kParaPropDefaultTab))
                record->SetTypedData(kParaPropDefaultTab, kTypeTabInfo, &resolved.defaultTab,
                                     sizeof(TRTabInfo));
            if (!HasOwn(record, kParaPropColumnGap))
                record->SetTypedData(kParaPropColumnGap, kTypeParaPoints, &resolved.columnGap,
                                     sizeof(Fixed));
        }
    }
    return CStyle::SetBasedUpon(i);
}

// ---- properties ----

int32_t CParaStyle::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CStyle::GetProperty(tag, out, parameter, flag);
    // The test ignores the top bit and the low eleven, so it covers the tags 0x149A000 to
    // 0x149A7FF, where the inherited flags of the table lie. A style without a base inherits
    // nothing and refuses them all.
    if ((tag & 0x7FFFF800) == 0x149A000) {
        if (BasedUpon() < 1) return kStatusPropertyRefused;
        for (uint32_t t : kTableOnlyFlags)
            if (t == tag) {
                out->AddToList(kTypeBoolean, 1u, false);
                return 0;
            }
    }
    int32_t status = 0;
    if (GetInheritProp(tag, out, flag, kParaProperties, &status)) return status;
    if (tag == kStylePropInfoTag) {
        out->AddToList(kTypeTag, kCParaStyleClassTag, false);
        return 0;
    }
    if (IsParaProp(tag)) return GetStyleProp(tag, out, flag);
    return CStyle::GetProperty(tag, out, parameter, flag);
}

// Answers from the resolved record, so an inherited value reads like an own one; whether it is
// inherited is told by the flag properties. The number types go through the two small helpers, and
// the rest build their value in place.
int32_t CParaStyle::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    const TRParaProp* r = GetStyleInfo(0);
    auto points = [&](uint32_t type, Fixed v) {
        out->AddToList(type, static_cast<uint32_t>(v), false);
        return 0;
    };
    auto small = [&](uint32_t type, uint8_t v) {
        out->AddToList(type, v, false);
        return 0;
    };
    for (uint32_t t : kTableOnly)
        if (t == tag) return kStatusPropertyRefused;
    switch (tag) {
    case kParaPropLeftIndent:
        return points(kTypeParaPoints, r->leftIndent);
    case kParaPropRightIndent:
        return points(kTypeParaPoints, r->rightIndent);
    case kParaPropFirstIndent:
        return points(kTypeParaPoints, r->firstIndent);
    case kParaPropAddedLine:
        return points(kTypeParaSigned, r->addedLine);
    case kParaPropAddedBefore:
        return points(kTypeParaSigned, r->addedBefore);
    case kParaPropAddedAfter:
        return points(kTypeParaSigned, r->addedAfter);
    case kParaPropColumnGap:
        return points(kTypeParaPoints, r->columnGap);
    case kParaPropJustMin:
        return points(kTypeParaFraction, r->justMin);
    case kParaPropJustDesired:
        return points(kTypeParaFraction, r->justDesired);
    case kParaPropJustMax:
        return points(kTypeParaFraction, r->justMax);
    case kParaPropDropScale:
        return points(kTypeParaFraction, r->dropCaps.scale);
    case kParaPropAlignment:
        // Turns the number back into its code. Validate has limited it to the length of the row.
        out->AddToList(kTypeEnumeration, kAlignCodes[r->alignment], false);
        return 0;
    case kParaPropBreakBefore:
        out->AddToList(kTypeEnumeration, r->breakBefore, false);
        return 0;
    case kParaPropAlignToGrid:
        return small(kTypeBoolean, r->alignToGrid);
    case kParaPropKeepWithNext:
        return small(kTypeBoolean, r->keepWithNext);
    case kParaPropHanging:
        return small(kTypeBoolean, r->hanging);
    case kParaPropLetterSpaced:
        return small(kTypeBoolean, r->letterSpaced);
    case kParaPropLinesAtEnd:
        return small(kTypeInt8, r->linesAtEnd);
    case kParaPropLinesCarried:
        return small(kTypeInt8, r->linesCarried);
    case kParaPropContentsLevel:
        return small(kTypeInt8, r->contentsLevel);
    case kParaPropColumns:
        return small(kTypeInt8, r->columns);
    case kParaPropDropHeight:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(r->dropCaps.height), false);
        return 0;
    case kParaPropDropCount:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(r->dropCaps.count), false);
        return 0;
    case kParaPropDropDepth:
        out->AddToList(kTypeInt16, static_cast<uint16_t>(r->dropCaps.depth), false);
        return 0;
    case kParaPropSpaceBefore:
    case kParaPropSpaceAfter:
    case kParaPropLineSpacing: {
        SpacingValue(tag,
                     tag == kParaPropSpaceBefore  ? &r->spaceBefore
                     : tag == kParaPropSpaceAfter ? &r->spaceAfter
                                                  : &r->lineSpacing,
                     out);
        return 0;
    }
    case kParaPropTabs: {
        const auto n = static_cast<int16_t>(r->tabs.size() * sizeof(TRTabInfo));
        // At least one byte is asked for, so that an empty list of tabs still comes with a block.
        void* block = SiMalloc(n > 0 ? n : 1);
        if (n > 0) std::memcpy(block, r->tabs.data(), static_cast<size_t>(n));
        out->AddToList(kTypeTabList, block, n, true, false);
        return 0;
    }
    case kParaPropLinked:
        // No link is answered as the code for none and not as a reference to entry 0. SetStyleProp
        // takes the same code to remove a link.
        if (r->linkedStyle == 0) {
            out->AddToList(kTypeEnumeration, kParaCodeNone, false);
            return 0;
        }
        out->AddToList(kTypeStyleRef, static_cast<uint32_t>(r->linkedStyle), false);
        return 0;
    case kParaPropCharStyle:
        out->AddToList(kTypeStyleRef, static_cast<uint32_t>(r->charStyle), false);
        return 0;
    case kParaPropStyleObject:
        out->AddToList(this, kCParaStyleClassTag, false);
        return 0x3C0A8;
    case kParaPropTabListObject:
    case kParaPropTabListObject2: {
        // A tab list of this style's tabs (the second one also shows what is inherited).
        CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
        TempRef<CTabList> tabs(
            new CTabList(document ? document->RuntimeOnlyHome() : nullptr,
                         tag == kParaPropTabListObject2 ? kTabListShowInheritance : 0));
        tabs.Get()->FillFromStyle(this);
        out->AddToList(tabs.Get(), kCTabListClassTag, false);
        return 0;
    }
    default:
        return CStyle::GetStyleProp(tag, out, flag);
    }
}

// Writes one property into the given record and leaves the invalidation to its caller. A null
// value means the present resolved value. The base's value goes along to the storing helpers, and
// is null where there is no base to compare with. The answer is negative for a refusal, 0 for no
// change and positive for a change, which is what SetProperty tests.
int32_t CParaStyle::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* record, uint16_t flags) {
    auto* b = dynamic_cast<CParaStyle*>(base);
    const TRParaProp* br = b ? b->GetStyleInfo(0) : nullptr;
    Validate(0);
    const TRParaProp& now = resolved;
    if (!record) return kStatusPropertyRefused;
    auto fixed = [&](uint32_t type, Fixed current, Fixed minimum, Fixed maximum, uint16_t limits,
                     const Fixed* baseValue) {
        return SetFixedProp(tag, type, value, current, minimum, maximum, limits, record, baseValue);
    };
    // An 8-bit number stored as such, checked as a 32-bit one.
    auto small = [&](uint32_t type, uint8_t current, int32_t minimum, int32_t maximum,
                     const uint8_t* baseValue) -> int32_t {
        int32_t v = current;
        if (value) {
            if (type == kTypeBoolean) {
                v = value->GetBoolean() ? 1 : 0;
            } else {
                // The range is tested on the wide number. Cut to 8 bits first, 300 would become 44
                // and pass a range of 0 to 99.
                const int32_t status = TText2ValueReg::ChangeFixed(value, kTypeInt32, List(), &v);
                if (status < 0) return status;
                IntRangeCheck(minimum, v, maximum, 0, kTypeInt32, List());
            }
        }
        const auto s = static_cast<uint8_t>(v);
        return StoreOrRemove(record, tag, type, &s, sizeof s, baseValue);
    };
    for (uint32_t t : kTableOnly)
        if (t == tag) return kStatusPropertyRefused;
    switch (tag) {
    case kParaPropLeftIndent:
        return fixed(kTypeParaPoints, now.leftIndent, 0, kMaxIndent, 0,
                     br ? &br->leftIndent : nullptr);
    case kParaPropRightIndent:
        return fixed(kTypeParaPoints, now.rightIndent, 0, kMaxIndent, 0,
                     br ? &br->rightIndent : nullptr);
    case kParaPropFirstIndent:
        return fixed(kTypeParaPoints, now.firstIndent, 0, kMaxIndent, 0,
                     br ? &br->firstIndent : nullptr);
    case kParaPropAddedLine:
        return fixed(kTypeParaSigned, now.addedLine, -kMaxAddedSpace, kMaxAddedSpace, 0,
                     br ? &br->addedLine : nullptr);
    case kParaPropAddedBefore:
        return fixed(kTypeParaSigned, now.addedBefore, -kMaxAddedSpace, kMaxAddedSpace, 0,
                     br ? &br->addedBefore : nullptr);
    case kParaPropAddedAfter:
        return fixed(kTypeParaSigned, now.addedAfter, -kMaxAddedSpace, kMaxAddedSpace, 0,
                     br ? &br->addedAfter : nullptr);
    case kParaPropColumnGap:
        return fixed(kTypeParaPoints, now.columnGap, 0, kMaxColumnGap, 0,
                     br ? &br->columnGap : nullptr);
    case kParaPropJustMin:
        return fixed(kTypeParaFraction, now.justMin, 0, kMaxJustification, 0x1,
                     br ? &br->justMin : nullptr);
    case kParaPropJustDesired:
        return fixed(kTypeParaFraction, now.justDesired, 0, kMaxJustification, 0x1,
                     br ? &br->justDesired : nullptr);
    case kParaPropJustMax:
        return fixed(kTypeParaFraction, now.justMax, 0, kMaxJustification, 0x1,
                     br ? &br->justMax : nullptr);
    case kParaPropColumns:
        return small(kTypeInt8, now.columns, 1, 99, br ? &br->columns : nullptr);
    case kParaPropLinesAtEnd:
        return small(kTypeInt8, now.linesAtEnd, 0, 99, br ? &br->linesAtEnd : nullptr);
    case kParaPropLinesCarried:
        return small(kTypeInt8, now.linesCarried, 0, 99, br ? &br->linesCarried : nullptr);
    case kParaPropContentsLevel:
        return small(kTypeInt8, now.contentsLevel, 0, 99, br ? &br->contentsLevel : nullptr);
    case kParaPropAlignToGrid:
        return small(kTypeBoolean, now.alignToGrid, 0, 1, br ? &br->alignToGrid : nullptr);
    case kParaPropKeepWithNext:
        return small(kTypeBoolean, now.keepWithNext, 0, 1, br ? &br->keepWithNext : nullptr);
    case kParaPropHanging:
        return small(kTypeBoolean, now.hanging, 0, 1, br ? &br->hanging : nullptr);
    case kParaPropLetterSpaced:
        return small(kTypeBoolean, now.letterSpaced, 0, 1, br ? &br->letterSpaced : nullptr);
    case kParaPropAlignment: {
        // Without a value the present alignment is written. A given code has to be one of the
        // five; others are thrown out here, whereas ApplyOwnRecord passes over an unknown code
        // that is already stored.
        uint32_t code = kAlignCodes[now.alignment];
        if (value) {
            code = static_cast<uint32_t>(value->GetEnumeration());
            if (std::find(std::begin(kAlignCodes), std::end(kAlignCodes), code) ==
                std::end(kAlignCodes))
                ThrowError(kStatusBadAlignment);
        }
        const uint32_t baseCode = br ? kAlignCodes[br->alignment] : 0;
        return StoreOrRemove(record, tag, kTypeEnumeration, &code, sizeof code,
                             br ? &baseCode : nullptr);
    }
    case kParaPropBreakBefore: {
        const uint32_t code =
            value ? static_cast<uint32_t>(value->GetEnumeration()) : now.breakBefore;
        return StoreOrRemove(record, tag, kTypeEnumeration, &code, sizeof code,
                             br ? &br->breakBefore : nullptr);
    }
    case kParaPropCharStyle:
    case kParaPropLinked: {
        const uint32_t kind = tag == kParaPropCharStyle ? kCCharStyleClassTag : kCParaStyleClassTag;
        // From here on each way through must end with one use for the element that stays and none
        // for the one that goes. The variable acquired tells whether this call holds a use of
        // index at the moment.
        int32_t index = tag == kParaPropCharStyle ? now.charStyle : now.linkedStyle;
        bool acquired = false;
        if (value) {
            if (tag == kParaPropLinked && value->Type() == kTypeEnumeration) {
                if (static_cast<uint32_t>(value->GetEnumeration()) != kParaCodeNone)
                    ThrowError(kStatusBadCode);
                index = 0;
            } else {
                index = List() ? List()->ResolveStyleReference(value, kind) : 0;
                acquired = index > 0;
            }
        } else if (HoldsUse(List(), tag, index, this)) {
            // Writing the present value again makes a new element, and that needs a use of its
            // own.
            List()->UseFreeAt(index, true);
            acquired = true;
        }
        // The reference may have led to this style itself or to one of another kind. HoldsUse
        // would not give such a use back later, so it must not be kept now.
        if (acquired && !HoldsUse(List(), tag, index, this)) {
            // Only styles of the tag's kind other than this one are held.
            List()->UseFreeAt(index, false);
            acquired = false;
        }
        // The element keeps one use of the style it names; the old one is given back.
        int32_t before = 0;
        // Read before the record changes, since the old reference is gone once the element is
        // removed or overwritten.
        const bool held = ReadOwn(record, tag, kTypeStyleRef, &before);
        // Without a base the comparison value is -1, which no index here equals, so the reference
        // is then always stored, even a 0.
        const int32_t baseIndex =
            br ? (tag == kParaPropCharStyle ? br->charStyle : br->linkedStyle) : -1;
        int32_t status = 0;
        // A reference equal to the base's needs no element: it is removed, and the use taken above
        // goes back with it.
        if (index == baseIndex) {
            status = record->Remove(tag) ? kStatusStyleChanged : 0;
            if (acquired) List()->UseFreeAt(index, false);
        } else {
            status = record->SetTypedData(tag, kTypeStyleRef, &index, sizeof index);
        }
        // The old use goes last. When the element already named the same style, its count rises by
        // one and falls by one, and never touches zero on the way.
        const int32_t old = RefIndex(before);
        if (held && HoldsUse(List(), tag, old, this)) List()->DeleteAt(old);
        return status;
    }
    case kParaPropDefaultTab: {
        TTabRequest request;
        request.tab = now.defaultTab;
        if (value) ReadTabValue(value, List(), &request, false);
        // Always stored, also when it equals the base's.
        const int32_t status =
            record->SetTypedData(tag, kTypeTabInfo, &request.tab, sizeof request.tab);
        return status;
    }
    case kParaPropTabs: {
        // The own list is emptied first, so the calls of SetTab below build it from nothing. The
        // resolved tabs are a separate list and still serve as the source when no value is given.
        int32_t status = record->Remove(kParaPropTabs) ? kStatusStyleChanged : 0;
        std::vector<TRTabInfo> given;
        if (value && value->Type() == kTypeTabList && value->payload && value->size > 0) {
            given.resize(static_cast<size_t>(value->size) / sizeof(TRTabInfo));
            std::memcpy(given.data(), reinterpret_cast<const void*>(value->payload),
                        given.size() * sizeof(TRTabInfo));
        } else if (value) {
            return kStatusPropertyRefused;
        } else {
            given = now.tabs;
        }
        // With base tabs at 100 and 200 and a given list of 200 and 300, this stores 200 and 300,
        // and the loop after it adds a removal at 100. Merged over the base that resolves to 200
        // and 300 again.
        for (const TRTabInfo& t : given)
            status = OrResult(status, SetTab(t, record));
        if (br) // the base's tabs the list lacks stay removed
            for (const TRTabInfo& t : br->tabs)
                if (std::none_of(given.begin(), given.end(),
                                 [&](const TRTabInfo& g) { return g.position == t.position; }))
                    status = OrResult(status, SetTab(TRTabInfo{t.position, kTabNone, 0}, record));
        return status;
    }
    case kParaPropTabChange:
        // Called this way the change is not direct: the record is a description of differences, so
        // a moved or removed tab of the base has to be hidden by a stored removal.
        return DoTabChange(value, this, record, Sheet(), false);
    case kParaPropDropCaps: {
        const int32_t status =
            record->SetTypedData(tag, kTypeDropCaps, &now.dropCaps, sizeof(TDropCaps));
        KillDropCapStyle();
        return status;
    }
    case kParaPropDropHeight:
    case kParaPropDropCount:
    case kParaPropDropDepth:
    case kParaPropDropScale:
        return SetDropCapProp(tag, value, record, br ? &br->dropCaps : nullptr);
    case kParaPropSpaceBefore:
        return ChangeSpacing(tag, value, &now.spaceBefore, record, br ? &br->spaceBefore : nullptr);
    case kParaPropSpaceAfter:
        return ChangeSpacing(tag, value, &now.spaceAfter, record, br ? &br->spaceAfter : nullptr);
    case kParaPropLineSpacing:
        return ChangeSpacing(tag, value, &now.lineSpacing, record, br ? &br->lineSpacing : nullptr);
    default:
        // A character property set on a paragraph style does not go into its record as such. It
        // leads to another character style, and the record then names that one.
        if (CCharStyle::IsCharProp(tag) && Sheet())
            return SetCharacterProp(tag, value, br, record, flags);
        return CStyle::SetStyleProp(tag, value, base, record, flags);
    }
}

int32_t CParaStyle::SetCharacterProp(uint32_t tag, const TValue* value, const TRParaProp* base,
                                     Sorvex::ITaggedAccess* record, uint16_t flags) {
    int16_t slot = 0;
    int32_t status = 0;
    {
        // The own record lies in the sheet's storage, which finding the variant may grow and
        // move: the record lets go of it meanwhile.
        TRecordDetached detached(record);
        status = CharacterVariant(tag, value, flags, &slot);
    }
    // On an error or no change the variant's use has been given back already, and the element
    // keeps the style it names.
    if (status <= 0) return status;
    return StoreCharacterVariant(slot, base, record);
}

int32_t CParaStyle::CharacterVariant(uint32_t tag, const TValue* value, uint16_t flags,
                                     int16_t* slot) {
    CTextStyles* sheet = Sheet();
    // The sheet finds or makes the character style that differs from the paragraph's in this
    // property; the use it hands back is the element's.
    *slot = resolved.charStyle;
    // The use taken here is the one that SetDirectProperty trades for a use of the style it puts
    // into the slot. A slot of 0 has none to trade.
    if (*slot > 0) sheet->UseFreeAt(*slot, true);
    int32_t status = 0;
    try {
        status = sheet->SetDirectProperty(slot, tag, value, flags);
    } catch (...) {
        if (*slot > 0) sheet->DeleteAt(*slot);
        *slot = 0;
        throw;
    }
    // Nothing changed, or it failed: the use goes back and the slot is emptied, so the caller has
    // nothing to store and nothing to release.
    if (status <= 0) {
        if (*slot > 0) sheet->DeleteAt(*slot);
        *slot = 0;
    }
    return status;
}

int32_t CParaStyle::StoreCharacterVariant(int16_t slot, const TRParaProp* base,
                                          Sorvex::ITaggedAccess* record) {
    CTextStyles* sheet = Sheet();
    int32_t before = 0;
    const bool held = ReadOwn(record, kParaPropCharStyle, kTypeStyleRef, &before);
    int32_t written = 0;
    // The base shows these characters already, so the element goes and the use that came with the
    // slot goes too. Otherwise that use passes to the element.
    if (base && slot == base->charStyle) {
        record->Remove(kParaPropCharStyle);
        if (slot > 0) sheet->DeleteAt(slot);
    } else {
        const int32_t index = slot;
        written = record->SetTypedData(kParaPropCharStyle, kTypeStyleRef, &index, sizeof index);
    }
    // Given back after the new reference is in place. The old value was read before the write, and
    // HoldsUse decides whether it had a use at all.
    const int32_t old = RefIndex(before);
    if (held && HoldsUse(sheet, kParaPropCharStyle, old, this)) sheet->DeleteAt(old);
    return written < 0 ? written : kStatusStyleChanged;
}

// The way in for a change made directly on the style. A locked style refuses first. Inherited
// flags are settled next, then tab changes, then the properties of the table and those of
// characters; the rest goes to the base class.
int32_t CParaStyle::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CStyle::SetProperty(tag, value, parameter);
    if (StyleFlags() & kStyleLocked) return kStatusStyleLocked;
    // Lives to the end of the method, so the suspension covers the change and the invalidation
    // together.
    TStyleNotificationSuspender suspender(List() ? List()->StyleDocument() : nullptr);
    int32_t status = 0;
    if ((tag & 0x7FFFF800) == 0x149A000 && BasedUpon() < 1) return kStatusPropertyRefused;
    if (SetInheritProp(tag, value, kParaProperties, &status)) return status;
    if (tag == kParaPropTabChange) {
        // Handled here and not through SetStyleProp, because only a direct change may return a tab
        // to the base's or work on a stored removal.
        Validate(0);
        TStyleOwnData own(this);
        const int32_t result = DoTabChange(value, this, own.Get(), Sheet(), true);
        if (result == kStatusStyleChanged) Invalidate(kParaPropTabChange, 0);
        return result;
    }
    if (IsParaProp(tag) || (CCharStyle::IsCharProp(tag) && Sheet())) {
        // Validated before the record is opened, since the setters start from the resolved values
        // when no new one is given.
        Validate(0);
        TStyleOwnData own(this);
        const int32_t result = SetStyleProp(tag, value, Base(), own.Get(), 0);
        // The resolved record is out of date only if the own one changed; 0 and errors leave it
        // valid with its caches.
        if (result > 0) Invalidate(tag, 0);
        return result;
    }
    return CStyle::SetProperty(tag, value, parameter);
}

int32_t CParaStyle::SetDropCapProp(uint32_t tag, const TValue* value, Sorvex::ITaggedAccess* record,
                                   const TDropCaps* base) {
    if (!record) return kStatusPropertyRefused;
    Validate(0);
    // The members share one element, so the change starts from the whole resolved set and stores
    // all of it. Setting only the count therefore also fixes the height, depth and scale this
    // style had from its base.
    TDropCaps d = resolved.dropCaps;
    if (value) {
        int32_t v = 0;
        const uint32_t type = tag == kParaPropDropScale ? kTypeParaFraction : kTypeInt32;
        const int32_t status = TText2ValueReg::ChangeFixed(value, type, List(), &v);
        if (status < 0) return status;
        if (tag == kParaPropDropScale) {
            IntRangeCheck(kDropScaleMin, v, kDropScaleMax, 0, type, List());
            d.scale = v;
        } else {
            // Lines, characters and depth share the range 1 to 19. The test runs on the wide
            // number, before it is cut to 16 bits.
            IntRangeCheck(1, v, kDropMembersMax, 0, type, List());
            const auto n = static_cast<int16_t>(v);
            if (tag == kParaPropDropCount) d.count = n;
            if (tag == kParaPropDropHeight) {
                d.height = n;
                if (d.depth > n) d.depth = n; // the depth never exceeds the height
            }
            // The member just given wins and the other gives way. With a height of 3, a depth of 4
            // raises the height to 4; with a depth of 5, a height of 3 lowers the depth to 3.
            if (tag == kParaPropDropDepth) {
                d.depth = n;
                if (d.height < n) d.height = n;
            }
        }
    }
    const int32_t status =
        StoreOrRemove(record, kParaPropDropCaps, kTypeDropCaps, &d, sizeof d, base);
    // The kept drop capitals were made for the old members, so they go at once, without waiting
    // for the invalidation.
    if (status == kStatusStyleChanged) KillDropCapStyle();
    return status;
}

void CParaStyle::SpacingValue(uint32_t tag, const TRLineInfo* info, TValue* out) {
    if (!out) return;
    // A missing spacing is shown as a default one, so the output gets a value in either case.
    const TRLineInfo s = info ? *info : TRLineInfo{};
    TMeasureValue m;
    m.absoluteType = kTypeParaPoints;
    m.kind = kSpacingChoices;
    if (s.kind == kSpacingPoints) {
        m.absolute = s.value;
        m.choice = kMeasureAbsolute;
    } else {
        // The choice depends on the property. A factor of 0x10000 for line spacing is the single
        // choice, and any other factor is a relative one; the same fraction for the space before
        // or after is the multiple choice. ChangeSpacing reads the choices the same way, so
        // spacings stored as points or as a fraction come back unchanged.
        m.relative = s.value;
        m.choice = kMeasureRelative;
        if (s.kind == kSpacingFraction && tag == kParaPropLineSpacing && s.value == 0x10000)
            m.choice = kSpacingChoiceSingle;
        else if (s.kind == kSpacingFraction && tag != kParaPropLineSpacing)
            m.choice = kSpacingChoiceMultiple;
    }
    void* block = SiMalloc(sizeof m);
    std::memcpy(block, &m, sizeof m);
    out->AddToList(kTypeSpacingValue, block, static_cast<int16_t>(sizeof m), true, false);
}

namespace {

TTypeRegistrator sSpacingValueType(kTypeSpacingValue, &SpacingValueTypeManager);

// The spacing value a value holds, when it holds a whole one.
bool HeldSpacing(const TSimpleValue* value, TMeasureValue* out) {
    // The size is tested before the copy, so a shorter payload is refused and never read past its
    // end.
    if (!value || !value->payload || value->size < static_cast<int16_t>(sizeof *out)) return false;
    std::memcpy(out, reinterpret_cast<const void*>(value->payload), sizeof *out);
    return true;
}

// Whether a text is the word of single line spacing (through the spacing values' manager).
bool SpacingWord(const TValue* value) {
    if (!value || value->Type() != kTypeCStr) return false;
    TValue spacing;
    // Runs the manager directly on a block of its own, so the comparison with the word lives in
    // one place and the asked value stays as it is.
    TConvertBlock block{value, &spacing, kTypeSpacingValue, nullptr, 0};
    TMeasureValue m;
    return SpacingValueTypeManager(kOpConvertFrom, &block) == kManagerHandled &&
           HeldSpacing(&spacing, &m) && m.choice == kSpacingChoiceSingle;
}

} // namespace

// Converts spacing values to and from text, but only the single choice has a word. Any other
// spacing falls to the default manager on its way to text.
uint32_t SpacingValueTypeManager(int32_t operation, void* parameters) {
    switch (operation) {
    case kOpPromote:
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(parameters);
        TMeasureValue m;
        if ((b->target != kTypeEmpty && b->target != kTypeCStr) || !HeldSpacing(b->source, &m) ||
            m.choice != kSpacingChoiceSingle)
            break;
        CStr* text = NewResGetConstString(kSpacingTextsList, kSpacingTextSingle, nullptr);
        if (!text) break;
        b->destination->Set(text, kTypeCStr);
        text->Release();
        return kManagerHandled;
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(parameters);
        if (!b->source || b->source->typeId != kTypeCStr || !b->source->payload) break;
        CStr given(*reinterpret_cast<const CStr*>(b->source->payload));
        given.Trim();
        CStr* word = NewResGetConstString(kSpacingTextsList, kSpacingWordSingle, nullptr);
        // An empty word in the list must not match, or an empty text would read as single spacing.
        const bool single = word && word->ByteLength() > 0 && given.Equal(*word, kPosIgnoreCase);
        if (word) word->Release();
        // This is an answer and not a fall to the default manager: the text is no spacing word,
        // and the caller may still read it as an amount.
        if (!single) return kManagerNotHandled;
        TMeasureValue m;
        m.absoluteType = kTypeParaPoints;
        m.kind = kSpacingChoices;
        m.choice = kSpacingChoiceSingle;
        // The single choice is also a factor of one, so a reader that looks only at the relative
        // member gets the right number.
        m.relative = 0x10000;
        void* block = SiMalloc(sizeof m);
        std::memcpy(block, &m, sizeof m);
        b->destination->Set(kTypeSpacingValue, block, static_cast<int16_t>(sizeof m), true);
        return kManagerHandled;
    }
    default:
        break;
    }
    return DefaultLargeTypeManager(operation, parameters);
}

// Takes a spacing in any of four forms: the stored record, a spacing or measure value, the word
// for single spacing, or an amount as a number or text. Each form ends in one TRLineInfo, which is
// tested and stored. Without a value the present spacing is stored.
int32_t CParaStyle::ChangeSpacing(uint32_t tag, const TValue* value, const TRLineInfo* current,
                                  Sorvex::ITaggedAccess* record, const TRLineInfo* base) {
    if (!record) return kStatusPropertyRefused;
    TRLineInfo info = current ? *current : TRLineInfo{};
    // A relative amount means a different kind for each property: a fraction for line spacing, and
    // the relative kind for the space before and after. Given 0x18000 as a relative choice, line
    // spacing therefore stores it as kSpacingFraction and the space before as kSpacingRelative.
    const int16_t relativeKind = tag == kParaPropLineSpacing ? kSpacingFraction : kSpacingRelative;
    if (value && value->Type() == kTypeLineInfo) {
        if (!value->payload || value->size < static_cast<int16_t>(sizeof info))
            return kStatusPropertyRefused;
        std::memcpy(&info, reinterpret_cast<const void*>(value->payload), sizeof info);
        if (info.kind < kSpacingFraction || info.kind > kSpacingRelative)
            return kStatusPropertyRefused;
    } else if (value && (value->Type() == kTypeSpacingValue || value->Type() == kTypeMeasureValue ||
                         SpacingWord(value))) {
        TMeasureValue m;
        if (value->Type() == kTypeCStr) {
            m.choice = kSpacingChoiceSingle; // the word of single line spacing
        } else {
            if (!value->payload || value->size < static_cast<int16_t>(sizeof(TMeasureValue)))
                return kStatusPropertyRefused;
            std::memcpy(&m, reinterpret_cast<const void*>(value->payload), sizeof m);
        }
        switch (m.choice) {
        case kMeasureAbsolute:
            info = TRLineInfo{kSpacingPoints, m.absolute};
            break;
        case kMeasureRelative:
            info = TRLineInfo{relativeKind, m.relative};
            break;
        case kSpacingChoiceSingle:
            info = TRLineInfo{kSpacingFraction, 0x10000};
            break;
        case kSpacingChoiceMultiple:
            info = TRLineInfo{kSpacingFraction, m.relative};
            break;
        default: // no choice of a spacing value
            return kStatusPropertyRefused;
        }
    } else if (value) {
        bool relative = false;
        int32_t amount = 0;
        // The helper reports whether the amount was relative or a distance, and that alone chooses
        // the kind below.
        const int32_t status =
            TText2ValueReg::ChangeAmount(value, kTypeParaFraction, kTypeParaPoints, List(),
                                         kStatusPropertyRefused, &amount, &relative);
        if (status < 0) return status;
        info = TRLineInfo{relative ? relativeKind : kSpacingPoints, amount};
    }
    // Only a given value is tested. A distance may be from 0 up to kMaxAddedSpace and a factor
    // from 0 to 100, which is 100 * 0x10000 as a 16.16 number.
    if (value) {
        if (info.kind == kSpacingPoints)
            IntRangeCheck(0, info.value, kMaxAddedSpace, 0, kTypeParaPoints, List());
        else
            IntRangeCheck(0, info.value, 100 * 0x10000, 0, kTypeParaFraction, List());
    }
    return StoreOrRemove(record, tag, kTypeLineInfo, &info, sizeof info, base);
}

// ---- tabs ----

int32_t CParaStyle::SetTab(const TRTabInfo& tab, Sorvex::ITaggedAccess* record) {
    // Puts one tab into the own list, a removal as well as a real tab. The list stays sorted, with
    // one entry for each position, so a removal and a tab at the same place replace each other. An
    // equal entry answers 0, and the caller need not invalidate.
    if (!record) return kStatusPropertyRefused;
    std::vector<TRTabInfo> tabs = ReadTabs(record);
    auto it = std::lower_bound(tabs.begin(), tabs.end(), tab.position,
                               [](const TRTabInfo& t, int32_t p) { return t.position < p; });
    if (it != tabs.end() && it->position == tab.position) {
        if (*it == tab) return 0;
        *it = tab;
    } else {
        tabs.insert(it, tab);
    }
    WriteTabs(record, tabs);
    return kStatusStyleChanged;
}

// Takes the own entry away, so whatever the base has at this position shows again. That differs
// from SetTab with kTabNone, which hides the base's tab. A position without an own entry answers
// 0.
int32_t CParaStyle::RemoveTab(int32_t position, Sorvex::ITaggedAccess* record) {
    if (!record) return kStatusPropertyRefused;
    std::vector<TRTabInfo> tabs = ReadTabs(record);
    auto it = std::find_if(tabs.begin(), tabs.end(),
                           [&](const TRTabInfo& t) { return t.position == position; });
    if (it == tabs.end()) return 0;
    tabs.erase(it);
    WriteTabs(record, tabs);
    return kStatusStyleChanged;
}

// Reads a request in one of three forms: a whole tab, a single position, or a record of named
// elements. The has-members tell which parts were given, and DoTabChange needs them to tell "not
// given" from a default. A part that is not given keeps what the caller put there, so the caller
// sets the defaults first.
int32_t CParaStyle::ReadTabValue(const TValue* value, CObject* converter, TTabRequest* out,
                                 bool oldPositionAllowed) {
    if (!value || !out) return 0;
    auto position = [&](const TValue* v, int32_t* into) {
        const int32_t status = TText2ValueReg::ChangeFixed(v, kTypeParaSigned, converter, into);
        if (status < 0) ThrowError(status);
    };
    if (value->Type() == kTypeTabInfo && value->payload &&
        value->size >= static_cast<int16_t>(sizeof(TRTabInfo))) {
        std::memcpy(&out->tab, reinterpret_cast<const void*>(value->payload), sizeof out->tab);
        out->hasPosition = out->hasKind = out->hasCharacter = true;
        return 0;
    }
    // Any value that is neither a whole tab nor a record counts as a position, and a failure to
    // read it as one is thrown.
    if (value->Type() != kTypeRecord) {
        position(value, &out->tab.position);
        out->hasPosition = true;
        return 0;
    }
    const auto* record = static_cast<const TRecord*>(value);
    const int32_t count = TValueList::CountOf(record);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t key = 0;
        TempRef<TValue> element(record->NthElement(i, &key));
        // An element that cannot be fetched counts as not given.
        if (!element.Get()) continue;
        const TValue* e = element.Get();
        switch (key) {
        case kTabElementPosition:
            position(e, &out->tab.position);
            out->hasPosition = true;
            break;
        case kTabElementOldPosition:
            if (!oldPositionAllowed) ThrowError(kStatusBadElement);
            position(e, &out->oldPosition);
            out->hasOldPosition = true;
            break;
        case kTabElementKind: {
            const auto code = static_cast<uint32_t>(e->GetEnumeration());
            // The kind starts at -1, so a code that matches none of the tests is caught after
            // them. A code of 0 reads as the left kind.
            int16_t kind = -1;
            if (code == kTabCodeLeft || code == 0) kind = kTabLeft;
            if (code == kTabCodeRight) kind = kTabRight;
            if (code == kTabCodeCentred) kind = kTabCentred;
            if (code == kTabCodeDecimal) kind = kTabDecimal;
            if (code == kTabCodeJustified) kind = kTabJustified;
            if (code == kTabCodeNone) kind = kTabNone;
            if (kind < 0) ThrowError(kStatusBadCode);
            out->tab.kind = kind;
            out->hasKind = true;
            break;
        }
        case kTabElementCharacter: {
            int16_t c = 0;
            if (e->Type() == kTypeCStr || e->Type() == kTypeUnicodeText) {
                TempRef<CStr> text(e->AcquireStr());
                const char16_t first = text.Get() ? (*text.Get())[1] : 0;
                c = first == 0xFFFF ? 0 : static_cast<int16_t>(first);
            } else {
                c = static_cast<int16_t>(e->GetInt32());
            }
            // A space is stored as 0, like no character, so both compare equal and GetNextTab
            // answers no character for them.
            out->tab.character = c == u' ' ? 0 : c;
            out->hasCharacter = true;
            break;
        }
        case kTabElementInherited:
            // Three states: 0 when the element is missing, -1 for a wish to inherit and 1 for a
            // plain no.
            out->inherit = e->GetBoolean() ? -1 : 1;
            break;
        default:
            ThrowError(kStatusBadElement);
        }
    }
    return out->inherit == -1 ? -1 : 0;
}

// Adds, moves, changes or removes a tab, or returns it to the base's. Without an old position the
// request makes a new tab; with one it works on the tab found there. Impossible combinations are
// thrown before the record is touched. With direct set the style itself is being changed; without
// it the record only describes differences from a base.
int32_t CParaStyle::DoTabChange(const TValue* value, CParaStyle* style,
                                Sorvex::ITaggedAccess* record, CTextStyles*, bool direct) {
    if (!style || !record) return kStatusPropertyRefused;
    TTabRequest q;
    q.tab = TRTabInfo{0, kTabLeft, 0};
    ReadTabValue(value, style->List(), &q, true);
    const bool inherit = q.inherit == -1;
    // Going back to the base's tab makes sense only for a direct change of a style that has a
    // base.
    if (inherit && !(direct && style->BasedUpon() > 0)) ThrowError(kStatusTabContradiction);
    auto* base = style->BasedUpon() > 0 ? dynamic_cast<CParaStyle*>(style->Base()) : nullptr;
    const TRParaProp* baseRecord = base ? base->GetStyleInfo(0) : nullptr;
    if (!q.hasOldPosition) {
        // A new tab.
        if (!q.hasPosition) ThrowError(kStatusTabNoPosition);
        if ((q.tab.kind == kTabNone && !direct) || inherit) ThrowError(kStatusTabContradiction);
        return SetTab(q.tab, record);
    }
    // Naming the same position twice is no move, so the tab is then changed in place and not
    // removed first.
    const bool moves = q.hasPosition && q.tab.position != q.oldPosition;
    const bool removes = q.hasKind && q.tab.kind == kTabNone;
    if (!q.hasPosition && !q.hasKind && !q.hasCharacter && q.inherit == 0)
        ThrowError(kStatusTabContradiction);
    // A removal has no use for a character. With a new position it is allowed only for a direct
    // change, where it means a removal stored at that new place.
    if (removes && (q.hasCharacter || (q.hasPosition && !direct)))
        ThrowError(kStatusTabContradiction);
    const TRParaProp* now = style->GetStyleInfo(0);
    const TRTabInfo* found = now->TabAt(q.oldPosition);
    TRTabInfo own{};
    // The resolved tabs no longer contain removals, so a direct change also looks into the own
    // list. That way a stored removal can be found by its position and moved or changed.
    if (!found && direct) {
        for (const TRTabInfo& t : ReadTabs(record))
            if (t.position == q.oldPosition) {
                own = t;
                found = &own;
            }
    }
    TRTabInfo tab{q.oldPosition, kTabLeft, 0};
    if (found) {
        tab = *found;
    } else {
        // There is nothing to move or remove, and the answer says that nothing changed.
        if (moves || removes) return 0;
        // Left open by the rules: a change of kind or character at an old position without a
        // tab and without a new position makes the tab there.
        tab = TRTabInfo{q.hasPosition ? q.tab.position : q.oldPosition, kTabLeft, 0};
    }
    // The neutral start value for OrResult; if no step replaces it, the answer at the end is 0.
    int32_t result = kStatusBadElement;
    if (inherit) {
        const int32_t at = q.hasPosition ? q.tab.position : q.oldPosition;
        if (!baseRecord || !baseRecord->TabAt(at)) ThrowError(kStatusTabNotInBase);
        return OrResult(result, RemoveTab(q.oldPosition, record));
    }
    // Take a tab of the base at 100 that moves to 150. Not direct, the own list gets a removal at
    // 100 and the tab at 150, so only 150 shows. Direct, only an own entry at 100 is taken out,
    // and a tab of the base there stays.
    if (moves || removes) {
        result = OrResult(result, RemoveTab(q.oldPosition, record));
        if (!direct && baseRecord && baseRecord->TabAt(q.oldPosition))
            result = OrResult(result, SetTab(TRTabInfo{q.oldPosition, kTabNone, 0}, record));
    }
    if (removes) {
        if (direct && q.hasPosition)
            result = OrResult(result, SetTab(TRTabInfo{q.tab.position, kTabNone, 0}, record));
        return result == kStatusBadElement ? 0 : result;
    }
    // Starts from the tab that was found and replaces only the given members. A left tab at 100
    // that gets position 150 and nothing else stays a left tab with its old character.
    if (q.hasPosition) tab.position = q.tab.position;
    if (q.hasKind) tab.kind = q.tab.kind;
    if (q.hasCharacter) tab.character = q.tab.character;
    result = OrResult(result, SetTab(tab, record));
    return result == kStatusBadElement ? 0 : result;
}

// ---- comparing and references ----

uint16_t CParaStyle::Compare(const CStyle* other, int mode, uint16_t flags) const {
    // Mode 3 is left to the base class, and modes other than 1, 2 and 3 answer 0. For modes 1 and
    // 2 the base class must agree first, then the resolved records are compared, so two styles
    // that store different elements can still be equal.
    if (mode == 3) return CStyle::Compare(other, 3, flags);
    if (mode != 1 && mode != 2) return 0;
    if (!CStyle::Compare(other, mode, flags)) return 0;
    // Resolving may fill in the record and its caches, which a const style does not allow; the
    // values it stands for stay the same.
    auto* self = const_cast<CParaStyle*>(this);
    auto* that = dynamic_cast<CParaStyle*>(const_cast<CStyle*>(other));
    if (!that) return 0;
    const TRParaProp* a = self->GetStyleInfo(0);
    const TRParaProp* b = that->GetStyleInfo(0);
    // The character style is tested here because the record's own comparison leaves it out.
    return *a == *b && a->charStyle == b->charStyle ? 1 : 0;
}

// Takes or gives back one use for each reference in the record, according to the flag. It looks at
// the same three tags as CollectUseCounts, with the same test. A new tag that names a style has to
// be added to both, and to RemoveProperty and CloneRefs.
void CParaStyle::UseFreeRefs(bool use, Sorvex::ITaggedAccess* record) {
    CStyleList* sheet = List();
    if (!sheet || !record || !sheet->Elements()) return;
    for (uint32_t tag : {kParaPropCharStyle, kParaPropOldCharStyle, kParaPropLinked}) {
        int32_t reference = 0;
        if (!ReadOwn(record, tag, kTypeStyleRef, &reference)) continue;
        const int32_t entry = RefIndex(reference);
        if (HoldsUse(sheet, tag, entry, this)) sheet->UseFreeAt(entry, use);
    }
}

// Reports the uses this style's record ought to hold, one for each reference that HoldsUse
// accepts. A record naming one style under two tags counts it twice, just as UseFreeRefs would
// take two uses.
void CParaStyle::CollectUseCounts(TStyleUseCounts* counts) {
    CStyleList* sheet = List();
    TStyleOwnData own(this);
    if (!counts || !sheet || !own.Get() || !sheet->Elements()) return;
    for (uint32_t tag : {kParaPropCharStyle, kParaPropOldCharStyle, kParaPropLinked}) {
        int32_t reference = 0;
        if (!ReadOwn(own.Get(), tag, kTypeStyleRef, &reference)) continue;
        const int32_t entry = RefIndex(reference);
        if (HoldsUse(sheet, tag, entry, this)) counts->Add(entry);
    }
}

void CParaStyle::RemoveProperty(uint32_t tag, Sorvex::ITaggedAccess* record) {
    int32_t reference = 0;
    // The reference is read before the base class removes the element, and its use goes back
    // afterwards. For other tags nothing is held.
    const bool held =
        (tag == kParaPropCharStyle || tag == kParaPropOldCharStyle || tag == kParaPropLinked) &&
        ReadOwn(record, tag, kTypeStyleRef, &reference);
    CStyle::RemoveProperty(tag, record);
    if (held && HoldsUse(List(), tag, RefIndex(reference), this))
        List()->DeleteAt(RefIndex(reference));
}

namespace {

// The value of a piece under `tag` as a block of `type`: the bytes, or empty when the piece
// answers another type (the status of a failed request is passed on).
int32_t PieceBlock(const TToken* piece, uint32_t tag, uint32_t type, std::vector<uint8_t>* out) {
    TValue value;
    // The size and type are tested after the conversion to a single value, so a list of one
    // element counts as that element.
    const int32_t status = piece->GetProperty(tag, &value, 0, false);
    if (status < 0) return status;
    value.ConvertToSingle();
    if (value.Type() != type || value.size <= 0 || !value.payload) return kStatusPropertyRefused;
    out->resize(static_cast<size_t>(value.size));
    std::memcpy(out->data(), reinterpret_cast<const void*>(value.payload), out->size());
    return 0;
}

} // namespace

// Takes a property over from a style or a token so that this style shows the same value. The first
// group of tags has nothing of its own to store and is done at once. Default tab, drop capitals
// and tabs are handled here; everything else goes to the base class.
int32_t CParaStyle::DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                                   CStyle* pieceStyle, Sorvex::ITaggedAccess* record) {
    switch (tag) {
    case kCParaStyleClassTag:
    case kParaPropStyleObject:
    case kParaPropTabChange:
    case kParaPropSheetToken:
    case kParaPropTabListObject:
    case kParaPropTabListObject2:
        return 0;
    case kParaPropDefaultTab:
    case kParaPropDropCaps:
    case kParaPropTabs:
        break;
    default:
        return CStyle::DefineProperty(tag, inheritTag, piece, pieceStyle, record);
    }
    // What the source holds.
    TRTabInfo defaultTab;
    TDropCaps dropCaps;
    std::vector<TRTabInfo> tabs;
    // A style as the source gives its resolved values, inherited ones included. A token has to
    // answer a block of the exact type, whose length is tested before it is copied.
    if (auto* from = dynamic_cast<CParaStyle*>(pieceStyle)) {
        const TRParaProp* r = from->GetStyleInfo(0);
        defaultTab = r->defaultTab;
        dropCaps = r->dropCaps;
        tabs = r->tabs;
    } else if (piece) {
        std::vector<uint8_t> block;
        const uint32_t type = tag == kParaPropDefaultTab ? kTypeTabInfo
                              : tag == kParaPropDropCaps ? kTypeDropCaps
                                                         : kTypeTabList;
        const int32_t status = PieceBlock(piece, tag, type, &block);
        if (status < 0) return status;
        if (tag == kParaPropDefaultTab || tag == kParaPropDropCaps) {
            const size_t n = tag == kParaPropDefaultTab ? sizeof defaultTab : sizeof dropCaps;
            if (block.size() < n) return kStatusPropertyRefused;
            std::memcpy(tag == kParaPropDefaultTab ? static_cast<void*>(&defaultTab)
                                                   : static_cast<void*>(&dropCaps),
                        block.data(), n);
        } else {
            tabs.resize(block.size() / sizeof(TRTabInfo));
            std::memcpy(tabs.data(), block.data(), tabs.size() * sizeof(TRTabInfo));
            // The order of a token's tabs is not known. A style's resolved tabs are sorted
            // already, so only this branch sorts.
            std::sort(tabs.begin(), tabs.end(), [](const TRTabInfo& a, const TRTabInfo& b) {
                return a.position < b.position;
            });
        }
    } else {
        return kStatusPropertyRefused;
    }
    TStyleOwnData own(this);
    // The caller's record comes first; without one the change goes into the style's own.
    Sorvex::ITaggedAccess* data = record ? record : own.Get();
    if (!data) return kStatusPropertyRefused;
    auto* base = BasedUpon() > 0 ? dynamic_cast<CParaStyle*>(Base()) : nullptr;
    const TRParaProp* br = base ? base->GetStyleInfo(0) : nullptr;
    int32_t status = 0;
    if (tag == kParaPropDefaultTab) {
        status = StoreOrRemove(data, tag, kTypeTabInfo, &defaultTab, sizeof defaultTab,
                               br ? &br->defaultTab : nullptr);
    } else if (tag == kParaPropDropCaps) {
        status = StoreOrRemove(data, tag, kTypeDropCaps, &dropCaps, sizeof dropCaps,
                               br ? &br->dropCaps : nullptr);
    } else {
        // The own list becomes the differences: the source's tabs the base lacks or has
        // otherwise, and a removal for each of the base's tabs the source lacks. Own tabs at
        // positions of neither go, so that the style resolves to the source's tabs.
        std::vector<TRTabInfo> differences;
        // With source tabs at 100 and 250 and base tabs at 100 and 200, the tab at 100 is the same
        // and is left out. What remains is 250, and a removal at 200 from the loop below.
        for (const TRTabInfo& t : tabs) {
            const TRTabInfo* inBase = br ? br->TabAt(t.position) : nullptr;
            if (!inBase || !(*inBase == t)) differences.push_back(t);
        }
        if (br)
            for (const TRTabInfo& t : br->tabs)
                if (std::none_of(tabs.begin(), tabs.end(),
                                 [&](const TRTabInfo& s) { return s.position == t.position; }))
                    differences.push_back(TRTabInfo{t.position, kTabNone, 0});
        // The removals were appended behind the tabs, and SetTab searches the stored list by
        // position, so it has to be sorted again.
        std::sort(differences.begin(), differences.end(),
                  [](const TRTabInfo& a, const TRTabInfo& b) { return a.position < b.position; });
        // An own list that already says the same is not written again, and the status stays 0.
        if (ReadTabs(data) != differences)
            status = differences.empty() ? (data->Remove(kParaPropTabs), kStatusStyleChanged)
                                         : WriteTabs(data, differences);
    }
    if (status < 0) return status;
    Invalidate(tag, 0);
    return status;
}

void CParaStyle::CloneRefs(CStyle* source, TStyleClonePB* pb) {
    auto* from = source ? dynamic_cast<CParaStyle*>(source) : nullptr;
    CStyleList* fromSheet = source ? source->List() : nullptr;
    CStyleList* sheet = List();
    if (!from || !fromSheet || !sheet) return;
    KillDropCapStyle(); // the clone makes its own for its own record
    // Within one sheet an index means the same style for the source and the clone, so nothing
    // needs translating. Only a clone into another sheet goes on below.
    if (fromSheet == sheet) {
        CStyle::CloneRefs(source, pb);
        Invalidate(0, kInvalNoDocuReport);
        return;
    }
    // The references are read first: bringing a style in moves the sheet's elements, and
    // with them this style's record.
    struct TReference {
        uint32_t tag;
        int32_t there;
    };
    // Two separate blocks open the record, one to read and one to write, and neither is open while
    // Transfer runs in between.
    std::vector<TReference> named;
    {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* record = own.Get();
        if (!record) return;
        if (BasedUpon() <= 0) {
            // Without a base here the look must not change: what the source showed is pinned
            // (its character style by its index there, brought over below).
            const TRParaProp* shown = from->GetStyleInfo(0);
            if (!HasOwn(record, kParaPropCharStyle) && !HasOwn(record, kParaPropOldCharStyle) &&
                shown->charStyle > 0) {
                const int32_t reference = shown->charStyle;
                record->SetTypedData(kParaPropCharStyle, kTypeStyleRef, &reference,
                                     sizeof reference);
            }
            if (!HasOwn(record, kParaPropDefaultTab))
                record->SetTypedData(kParaPropDefaultTab, kTypeTabInfo, &shown->defaultTab,
                                     sizeof(TRTabInfo));
            if (!HasOwn(record, kParaPropColumnGap))
                record->SetTypedData(kParaPropColumnGap, kTypeParaPoints, &shown->columnGap,
                                     sizeof(Fixed));
        }
        for (uint32_t tag : {kParaPropCharStyle, kParaPropOldCharStyle, kParaPropLinked}) {
            int32_t reference = 0;
            if (ReadOwn(record, tag, kTypeStyleRef, &reference))
                named.push_back(TReference{tag, RefIndex(reference)});
        }
    }
    std::vector<int32_t> local;
    for (const TReference& r : named) {
        const uint32_t kind = r.tag == kParaPropLinked ? kCParaStyleClassTag : kCCharStyleClassTag;
        // A style linked to itself has to link to its clone, not to a second copy of the source.
        // HoldsUse refuses a link to oneself, so no use is taken for it.
        if (r.tag == kParaPropLinked && r.there == source->Index())
            local.push_back(Index()); // linked to itself: no use
        else
            local.push_back(
                r.there > 0 ? sheet->Transfer(fromSheet, r.there, kStyleTransferBetweenLists, kind)
                            : 0);
    }
    {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* record = own.Get();
        for (size_t i = 0; i < named.size() && record; ++i) {
            // The element is removed first, because the new one may stand under another tag: a
            // reference from the older tag is written under the present one. The indexes written
            // here are those of this sheet, taken from the row that runs beside the names.
            record->Remove(named[i].tag);
            const uint32_t tag =
                named[i].tag == kParaPropOldCharStyle ? kParaPropCharStyle : named[i].tag;
            record->SetTypedData(tag, kTypeStyleRef, &local[i], sizeof local[i]);
        }
    }
    auto* texts = dynamic_cast<CTextStyles*>(sheet);
    if (texts && texts->DefaultSheet(kCParaStyleClassTag) == this)
        SetStyleFlags(kStyleDefault | kStyleProtectedDefault, false);
    Invalidate(0, kInvalNoDocuReport);
}

bool CParaStyle::UpdateFormat() {
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* record = own.Get();
    int32_t reference = 0;
    // Answers whether there was anything to move, so a second call finds no older element and
    // answers false.
    if (!ReadOwn(record, kParaPropOldCharStyle, kTypeStyleRef, &reference)) return false;
    // The use the element holds goes along with it.
    record->Remove(kParaPropOldCharStyle);
    // The reference is written back as it was read, with its bits above the style index, which
    // RefIndex would have cut off.
    record->SetTypedData(kParaPropCharStyle, kTypeStyleRef, &reference, sizeof reference);
    Invalidate(kParaPropCharStyle, kInvalNotDirty);
    return true;
}

// ---- the tab cache ----

XTabListCache::XTabListCache(int32_t w, const TRTabInfo& d, int32_t count, const TRTabInfo* given)
    : width(w), defaultTab(d) {
    // Places the tabs for one line width. At width 500 a tab at -100 comes to 400, one at -600
    // would lie before the line and is dropped, and one at 600 lies past the end: it is dropped
    // too, and switches the automatic tabs off.
    for (int32_t n = 0; n < count && given; ++n) {
        TRTabInfo t = given[n];
        if (t.position < 0) {
            const int64_t at = static_cast<int64_t>(t.position) + width;
            if (at < 0) continue;
            t.position = static_cast<int32_t>(at);
        }
        if (t.position > width) {
            automatic = false; // past the line's end: no automatic tabs after the last stop
            continue;
        }
        auto it = std::lower_bound(tabs.begin(), tabs.end(), t.position,
                                   [](const TRTabInfo& a, int32_t p) { return a.position < p; });
        const bool there = it != tabs.end() && it->position == t.position;
        // The first tab at a position stays and later ones are passed over, except that a removal
        // takes it out. A removal at an empty position does nothing.
        if (there) {
            if (t.kind == kTabNone) tabs.erase(it);
            continue;
        }
        if (t.kind != kTabNone) tabs.insert(it, t);
    }
    // Automatic tabs need a positive distance.
    if (defaultTab.position <= 0) automatic = false;
}

IVLUnknown* XTabListCache::AcquireInterface(const TGUID& iid) {
    // An interface that is not known here gives null, and then no reference is added.
    if (iid != Sorvex::kIID_IComposingTabInfo && iid != IID_IVLUnknown) return nullptr;
    AddRef();
    return this;
}

bool XTabListCache::GetNextTab(int32_t x, int32_t* position, int16_t* kind, CStr** character) {
    int32_t at = 0;
    int16_t k = 0;
    int16_t c = 0;
    if (character) *character = nullptr;
    if (!NextTab(x, &at, &k, &c)) return false;
    if (position) *position = at;
    if (kind) *kind = k;
    // The output for the character was set to null at the start, so the caller can tell a tab
    // without a character from one with it. When there is one, a new string is made for each call.
    if (character && c != 0) {
        const char16_t text[2] = {static_cast<char16_t>(c), 0};
        *character = new CStr(text);
    }
    return true;
}

int32_t XTabListCache::Release() {
    // The last reference deletes the object, so nothing may touch a member after that branch.
    if (references <= 1) {
        delete this;
        return 0;
    }
    return --references;
}

// Finds the first stop strictly after x, so a caller standing on a stop gets the next one and
// always moves forward. Behind the last stop the automatic tabs take over, unless the constructor
// switched them off.
bool XTabListCache::NextTab(int32_t x, int32_t* position, int16_t* kind, int16_t* character) const {
    auto it = std::upper_bound(tabs.begin(), tabs.end(), x,
                               [](int32_t p, const TRTabInfo& a) { return p < a.position; });
    TRTabInfo stop{};
    if (it != tabs.end()) {
        stop = *it;
    } else {
        if (!automatic) return false;
        // The distance is positive here, as the constructor turns automatic tabs off otherwise, so
        // the division cannot fail. At a distance of 36, x = 40 gives 36 * (1 + 1) = 72, and x =
        // 36 also gives 72. A negative x gets the first stop at 36, where the formula for x = -40
        // would give 0.
        const int64_t d = defaultTab.position;
        const int64_t from = x < 0 ? -1 : x;
        const int64_t at = from < 0 ? d : d * (from / d + 1);
        if (at > width) return false;
        stop = TRTabInfo{static_cast<int32_t>(at), defaultTab.kind, defaultTab.character};
    }
    if (position) *position = stop.position;
    if (kind) *kind = stop.kind;
    if (character) *character = stop.character;
    return true;
}

// ---- explanations ----

namespace {

// Whether the record holds the property with exactly this stored type.
bool ParaStoredAs(Sorvex::ITaggedAccess* data, uint32_t tag, uint32_t type) {
    int32_t size = 0;
    uint32_t stored = 0;
    // The type has to match exactly, since the clauses that ask here read the bytes as one
    // particular structure or number.
    return data->Find(tag, &size, &stored, false) && stored == type;
}

// A 16.16 number as text: in the params' unit type when they name one (distances), else as a
// plain number.
CStr* FixedText(TTextExplParams* params, uint32_t type, int32_t number) {
    const uint32_t shown =
        params->valueType && type != kTypeParaFraction ? params->valueType : kTypeFixed;
    const TValue value(shown, static_cast<uint32_t>(number));
    return value.AcquireStr();
}

} // namespace

// Writes a text clause for each property the record holds itself. Params bring the record and take
// the result; if data, result or scratch is missing, nothing happens. The number of the string
// list is changed for the walk and put back at the end, so the loop must be left by its end and
// not by a return.
void CParaStyle::ExplainExceptions(CTextStyles* sheet, TTextExplParams* params, bool) {
    if (!params || !params->data || !params->result || !params->scratch) return;
    Sorvex::ITaggedAccess* data = params->data;
    const int16_t saved = params->stringList;
    params->stringList = kParaClauseList;
    int32_t clause = 2;
    // The clause number is the place of the pair in the property table: the character style is the
    // second pair and has clause 2, the left indent clause 3. A pair put into the middle of the
    // table shifts all the texts after it.
    for (const uint32_t* p = kParaProperties + 2; *p != 0; p += 2, ++clause) {
        const uint32_t tag = *p;
        if (!HasOwn(data, tag)) continue;
        switch (tag) {
        case kParaPropCharStyle: {
            int32_t reference = 0;
            if (!ReadOwn(data, tag, kTypeStyleRef, &reference)) break;
            CStyle* style =
                sheet && RefIndex(reference) > 0 ? sheet->StyleAt(RefIndex(reference), 0) : nullptr;
            // An unnamed style has no name to show, so its base is named for it. If no name is
            // found at all, a text from the resources takes its place.
            if (style && !style->Named()) style = style->Base();
            TempRef<CStr> name(style ? style->Name(nullptr) : nullptr);
            if (!name.Get()) name.Attach(NewResGetConstString(kParaCharStyleNamesList, 1, nullptr));
            params->AppendResText(name.Get(), clause);
            break;
        }
        case kParaPropAlignment:
            ExplainEnumException(params, tag, clause, kAlignmentNamesList);
            break;
        case kParaPropBreakBefore:
            ExplainEnumException(params, tag, clause, kBreakNamesList);
            break;
        case kParaPropLinked:
            break;
        case kParaPropSpaceBefore:
        case kParaPropSpaceAfter:
        case kParaPropLineSpacing: {
            TRLineInfo line;
            if (!ParaStoredAs(data, tag, kTypeLineInfo) ||
                !ReadOwn(data, tag, kTypeLineInfo, &line))
                break;
            TempRef<CStr> text(
                FixedText(params, line.kind == kSpacingPoints ? kTypeParaPoints : kTypeParaFraction,
                          line.value));
            params->AppendResText(text.Get(), clause);
            break;
        }
        case kParaPropDefaultTab: {
            TRTabInfo tab;
            if (!ParaStoredAs(data, tag, kTypeTabInfo) || !ReadOwn(data, tag, kTypeTabInfo, &tab))
                break;
            TempRef<CStr> text(FixedText(params, kTypeParaPoints, tab.position));
            params->AppendResText(text.Get(), clause);
            break;
        }
        case kParaPropTabs: {
            if (!ParaStoredAs(data, tag, kTypeTabList)) break;
            CStr list;
            for (const TRTabInfo& tab : ReadTabs(data)) {
                // Removals are differences too, but they have no position worth showing. A list of
                // nothing but removals gives no clause.
                if (tab.kind == kTabNone) continue;
                if (list.ByteLength() > 0 && params->separator) list.Concat(*params->separator);
                TempRef<CStr> text(FixedText(params, kTypeParaSigned, tab.position));
                if (text.Get()) list.Concat(*text.Get());
            }
            if (list.ByteLength() > 0) params->AppendResText(&list, clause);
            break;
        }
        case kParaPropDropCaps: {
            // In three parts: the height, the characters and the scale.
            TDropCaps drop;
            if (!ParaStoredAs(data, tag, kTypeDropCaps) ||
                !ReadOwn(data, tag, kTypeDropCaps, &drop))
                break;
            // The added numbers follow the table: drop capitals are pair 17, and the height,
            // count, depth and scale are pairs 18 to 21. The parts shown are therefore clauses 18,
            // 19 and 21, and the depth is passed over.
            const TValue height(kTypeInt32, static_cast<uint32_t>(drop.height));
            const TValue count(kTypeInt32, static_cast<uint32_t>(drop.count));
            TempRef<CStr> h(height.AcquireStr());
            TempRef<CStr> c(count.AcquireStr());
            TempRef<CStr> scale(FixedText(params, kTypeParaFraction, drop.scale));
            params->AppendResText(h.Get(), clause + 1);
            params->AppendResText(c.Get(), clause + 2);
            params->AppendResText(scale.Get(), clause + 4);
            break;
        }
        default: {
            int32_t number = 0;
            uint32_t fixedType = 0;
            // The stored type decides how the number is shown, so the three number types are tried
            // in turn and at most one fits. An element of another type is left to the general
            // explanation.
            for (uint32_t type : {kTypeParaPoints, kTypeParaSigned, kTypeParaFraction})
                if (ParaStoredAs(data, tag, type) && ReadOwn(data, tag, type, &number))
                    fixedType = type;
            if (fixedType) {
                TempRef<CStr> text(FixedText(params, fixedType, number));
                params->AppendResText(text.Get(), clause);
            } else {
                ExplainException(params, tag, clause, 0);
            }
            break;
        }
        }
    }
    params->stringList = saved;
}
