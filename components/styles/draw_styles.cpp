/*
 * Merges what a fill style inherits with what it overrides, keeps the result ready as an ink, and
 * paints shapes with it. Overrides live in tagged elements of the style's own data; Validate lays
 * them over the parent's values, caches the outcome in fields and builds the ink, so a method that
 * reads those fields has to call it first. The setters compare a new value with the parent's and
 * either store an element or remove it, and Invalidate then drops the ink and passes the change to
 * the list and to lines painting with this fill. A reference to a document colour is an index that
 * holds one use in the colour list, so code that stores, replaces or removes such an index also
 * has to settle that use. Line styles get their property table, title and maker here too.
 */
#include "components/styles/draw_styles.h"
#include "components/styles/preview_fill_style.h"

#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "components/values/text_to_value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "core/numeric/integer_helpers.h"
#include "core/kernel/memory.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The elements of the colour-and-tint group, and the answer that gives it.
constexpr uint32_t kGroupElementTag = 0x6A01A;
constexpr uint32_t kGroupElementTitle = 0x6A03A;
constexpr uint32_t kGroupElementSecond = 0x145E10A;
constexpr int32_t kStatusGroupAnswered = 0x6A028;

} // namespace

// Each entry names a class tag and its base's tag: fills and lines hang under the draw style, and
// the draw style under the plain style.
TClass CDrawStyle::sClass(kCDrawStyleClassTag, kCStyleClassTag, 0, &CDrawStyle::RegisterClass);
TClass CFillStyle::sClass(kCFillStyleClassTag, kCDrawStyleClassTag, 0, &CFillStyle::RegisterClass);
TClass CLineStyle::sClass(kCLineStyleClassTag, kCDrawStyleClassTag, 0, &CLineStyle::RegisterClass);

namespace {

// The properties the style kinds know, each with the flag that says it is inherited.
const uint32_t kFillProperties[] = {kFillPropSelf,
                                    0,
                                    kFillPropNamed,
                                    0,
                                    kFillPropKind,
                                    0,
                                    kFillPropColorGroup,
                                    0,
                                    kFillPropNonPrinting,
                                    kFillPropNonPrintingInherit,
                                    kFillPropColor,
                                    kFillPropColorInherit,
                                    kFillPropTint,
                                    kFillPropTintInherit,
                                    kFillPropAlpha,
                                    kFillPropAlphaInherit,
                                    0};
// Miter is paired with the join's inherit flag, so one flag speaks for both properties.
const uint32_t kLineProperties[] = {kLinePropSelf,
                                    0,
                                    kLinePropNamed,
                                    0,
                                    kLinePropFill,
                                    kLinePropFillInherit,
                                    kLinePropWidth,
                                    kLinePropWidthInherit,
                                    kLinePropFramePos,
                                    kLinePropFramePosInherit,
                                    kLinePropJoin,
                                    kLinePropJoinInherit,
                                    kLinePropMiter,
                                    kLinePropJoinInherit,
                                    kLinePropCaps,
                                    kLinePropCapsInherit,
                                    kLinePropDash,
                                    kLinePropDashInherit,
                                    0};
TStyleClass sFillStyleClass(kCFillStyleClassTag, kCFillStyleClassTag, kFillProperties, nullptr);
TStyleClass sLineStyleClass(kCLineStyleClassTag, kCLineStyleClassTag, kLineProperties, nullptr);

} // namespace

const uint32_t* FillStyleProperties() {
    return kFillProperties;
}
const uint32_t* LineStyleProperties() {
    return kLineProperties;
}

namespace {

// Steps by two, because property tags sit in the even slots. A zero in a flag slot, such as the
// one after kFillPropSelf, does not stop the walk; the single zero that closes each table does, so
// a table must keep it.
bool ListsProperty(const uint32_t* pairs, uint32_t tag) {
    for (; pairs[0] != 0; pairs += 2)
        if (pairs[0] == tag) return true;
    return false;
}

} // namespace

// Copies only when the stored size is exactly n and leaves out untouched otherwise. Callers count
// on that: they preset a default, such as an index of 0, and several ignore the result.
bool ReadDrawElement(Sorvex::ITaggedAccess* data, uint32_t tag, void* out, int32_t n) {
    if (!data) return false;
    int32_t size = 0;
    uint32_t type = 0; // asked for, so that the size is the data's alone
    const void* found = data->Find(tag, &size, &type, false);
    if (!found || size != n) return false;
    std::memcpy(out, found, static_cast<size_t>(n));
    return true;
}

// The const_cast is there for Set's signature; the conversion to a single value is asked of the
// local. The callers here test value for null first.
TValue SingleValue(const TValue* value) {
    TValue single;
    single.Set(const_cast<TValue*>(value), true);
    single.ConvertToSingle();
    return single;
}

namespace {

// Missing data counts the same as a missing element.
bool DrawStyleHasOwn(Sorvex::ITaggedAccess* data, uint32_t tag) {
    int32_t size = 0;
    return data && data->Find(tag, &size, nullptr, false) != nullptr;
}

} // namespace

// Remove(0) acts on the element that Find has just located, so no other lookup on the same data
// may come between the two calls.
bool RemoveDrawElement(Sorvex::ITaggedAccess* data, uint32_t tag) {
    int32_t size = 0;
    if (!data || !data->Find(tag, &size, nullptr, false)) return false;
    data->Remove(0);
    return true;
}

// Removes the own element when the value equals the parent's (the parent's shows through);
// else stores it.
int32_t StoreDrawElement(CStyle* style, uint32_t tag, uint32_t type, const void* bytes, int32_t n,
                         bool equalsParent, Sorvex::ITaggedAccess* data) {
    if (!data) return kStatusPropertyRefused;
    if (equalsParent) {
        // With no own element the parent's value already shows, so 0 reports that nothing changed.
        // Example: the parent has a tint of 50%, this style stores none, and 50% is set: the
        // answer is 0. Had the style stored 30%, that element would go and the answer would be
        // kStatusStyleChanged.
        if (!DrawStyleHasOwn(data, tag)) return 0;
        style->RemoveProperty(tag, data);
        return kStatusStyleChanged;
    }
    return data->SetTypedData(tag, type, bytes, static_cast<uint32_t>(n));
}

namespace {

// The maker's integer argument carries the pointer to the home object, which is turned back into a
// pointer here.
CObject* MakeFillStyle(uintptr_t owner) {
    return new CFillStyle(reinterpret_cast<const CObject*>(owner));
}

CObject* MakeLineStyle(uintptr_t owner) {
    return new CLineStyle(reinterpret_cast<const CObject*>(owner));
}

} // namespace

// Draw styles are made for the home their list hands over.
void RegisterStyleMaker(uint32_t tag, CObject* (*make)(uintptr_t)) {
    // The registration has to come first, because its result tells the constructor list which
    // maker gets the home parameter.
    const int32_t maker = RegisterMaker(tag, make);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

// ---- every draw style ----

void CDrawStyle::Invalidate(uint32_t tag, uint16_t flags) {
    CStyle::Invalidate(tag, flags);
    // A style with no list, or one in a list of another type, gets null from the cast and tells
    // nobody.
    if (auto* list = dynamic_cast<CDrawStyleList*>(List())) list->DrawStyleChanged(this, flags);
}

// Answers the style object itself. The status is kStatusLockedName even though the object was
// added, and a null out still gets that status, so a caller must not read it as a failure.
int32_t CDrawStyle::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    if (tag != kDrawPropStyleObject) return CStyle::GetStyleProp(tag, out, flag);
    if (out) out->AddToList(this, kCDrawStyleClassTag, false);
    return kStatusLockedName;
}

// A focus that does not offer the hit-test interface counts as not hit testing. The acquired
// interface holds a reference, so the answer is taken before the release.
bool CDrawStyle::IsHitTesting(IFocus* focus) {
    if (!focus) return false;
    auto* hits =
        static_cast<Sorvex::IFocusHitTest*>(focus->AcquireInterface(Sorvex::kIID_IFocusHitTest));
    if (!hits) return false;
    const bool on = hits->IsHitTesting();
    hits->Release();
    return on;
}

// Asked only for fills already known to be non-printing. Without a focus or while printing the
// fill is hidden; on screen it is hidden only when the document shows pages as printed and the
// focus is not hit testing, so such a fill can still be hit with the mouse while it is not drawn.
bool CDrawStyle::HiddenAsNonPrinting(IFocus* focus) {
    if (!focus) return true;
    if (focus->IsPrinting()) return true;
    CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
    return document && document->ShowAsPrinted() && !IsHitTesting(focus);
}

// Builds a token that points at a kind within the list, not at a single style. The part is held by
// the TempRef until the token has been added.
void CDrawStyle::AddKindToken(uint32_t kindPart, TValue* out) {
    if (!out || !List()) return;
    TempRef<TValue> part(new TValue(kTypeStyleKindPart, kindPart));
    TToken token(List(), part.Get());
    out->AddToList(&token, true, false);
}

// With asList the token is wrapped in a list of its own before it is added. The named-style
// property of a fill uses this to tell an unnamed fill with overrides from one that merely repeats
// its parent.
void CDrawStyle::AddStyleToken(int32_t index, TValue* out, bool asList) {
    if (!out || !List()) return;
    TToken token;
    List()->MakeStyleToken(index, &token);
    if (asList) {
        TValue list;
        list.AddToList(&token, true, true);
        out->AddToList(&list, true, false);
    } else {
        out->AddToList(&token, true, false);
    }
}

int32_t CDrawStyle::CollectDrawTitle(int16_t textId, TValue* out) {
    // An unnamed style has no title to give; that is no error, so the status is 0 and out stays as
    // it was.
    if (!out || !Named()) return 0;
    CStr* name = Name(nullptr);
    if (!name) return 0;
    // The memory comes raw from the allocator, so an empty TIconTitle is assigned before the
    // fields are filled; otherwise members not set here would hold garbage.
    auto* title = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
    *title = TIconTitle{};
    title->icon.id = textId;
    title->icon.domain = BaseDomain();
    title->name = name; // the receiver owns it
    out->AddToList(kTypeIconTitle, title, static_cast<int16_t>(sizeof(TIconTitle)), true, false);
    return 0;
}

// ---- fill styles ----

namespace {

constexpr int16_t kFillTitleText = 3300;
constexpr int16_t kLineTitleText = 3302;

} // namespace

int32_t CFillStyle::CollectTitle(TValue* out) {
    return CollectDrawTitle(kFillTitleText, out);
}

int32_t CLineStyle::CollectTitle(TValue* out) {
    return CollectDrawTitle(kLineTitleText, out);
}

// The named tags are worked out from the style itself in GetStyleProp, for example the kind from
// the class tag and the group from colour and tint, so there is nothing to define from a piece and
// 0 is returned without asking the base.
int32_t CFillStyle::DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                                   CStyle* pieceStyle, Sorvex::ITaggedAccess* data) {
    switch (tag) {
    case kFillPropSelf:
    case kFillPropNamed:
    case kFillPropKind:
    case kFillPropColorGroup:
    case 0x1474042:
        return 0;
    default:
        return CDrawStyle::DefineProperty(tag, inheritTag, piece, pieceStyle, data);
    }
}

// Only the two tags that name the style itself are skipped; the line's other properties, its fill
// included, go to the base.
int32_t CLineStyle::DefineProperty(uint32_t tag, uint32_t inheritTag, const TToken* piece,
                                   CStyle* pieceStyle, Sorvex::ITaggedAccess* data) {
    if (tag == kLinePropSelf || tag == kLinePropNamed) return 0;
    return CDrawStyle::DefineProperty(tag, inheritTag, piece, pieceStyle, data);
}

void CFillStyle::RegisterClass() {
    RegisterStyleMaker(sClass.tag, &MakeFillStyle);
}

void CFillStyle::Initialize(CStyleList* l, int32_t i, uint16_t flags, int32_t nameIndex,
                            int32_t basedUpon) {
    // A listed style that names no parent is put on the root fill. Example: i = 5 with basedUpon =
    // 0 becomes kFillRootIndex, basedUpon = 3 stays 3, and i = -1 keeps its 0 because it has no
    // place in the list.
    const bool onRoot = basedUpon == 0 && i >= 0;
    CDrawStyle::Initialize(l, i, flags, nameIndex, onRoot ? kFillRootIndex : basedUpon);
}

// Changes *name in place until the list has no style of that kind with it. The suffix is put on
// the saved base each time, so a taken "Red" becomes "Red 2" and then "Red 3", not "Red 2 3". The
// count starts at 2, and its limit keeps the loop finite.
void FreeStyleName(CStyleList* list, uint32_t kind, CStr* name) {
    const CStr base(*name);
    constexpr int kMostTries = 10000;
    for (int n = 2; n < kMostTries && list->FindNamedStyle(*name, kind) > 0; ++n) {
        // The longest suffix is " 9999", which needs six bytes with its terminator.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %d", n);
        *name = base;
        name->Concat(suffix);
    }
}

// Names a new unnamed style with the text of list 3000 and shows it as named; a number is
// added while another style of the kind has the name.
void NameNewStyle(CStyle* style, int32_t text) {
    CStyleList* list = style->List();
    // The index must be above 0 because the name is entered in the list under it. A style that
    // already has a name is left alone.
    if (!list || style->Named() || style->Index() <= 0) return;
    CStr base;
    ResGetString(text, kStyleTextsList, nullptr, &base);
    // A text that is missing or empty leaves the style unnamed, before the list has been touched.
    if (base.IsEmpty()) return;
    CStr name(base);
    FreeStyleName(list, style->Kind(), &name);
    const int32_t n = list->AddName(name, static_cast<uint32_t>(style->Index()));
    // The name index is kept both in the style and in the list's entry, so both are set from the
    // same result.
    style->SetNameIndex(n);
    list->SetStyleNameIndex(style->Index(), n);
    style->SetStateBits(kStyleStateNamed, true);
    // This base is the parent style and hides the string of the same name above.
    if (CStyle* base = style->Base()) base->BecomeBaseOf(style);
}

namespace {

// Bits in the answer of InitializeNew.
constexpr uint16_t kNewEntry = 0x1;
constexpr uint16_t kNoParentGiven = 0x2;

} // namespace

// The base class does the setup, and the bits of its answer say what is left to do. The parent is
// set before the naming, because NameNewStyle hands the style to Base().
uint16_t CFillStyle::InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                                   TMessage* message) {
    const uint16_t answer = CDrawStyle::InitializeNew(flags, value, record, message);
    if (answer & kNoParentGiven) SetBasedUpon(kFillRootIndex);
    if (answer & kNewEntry) NameNewStyle(this, kTextNewFillName);
    return answer;
}

// The references a fill counts itself are its document colours; the second one is handled only for
// kinds that have a second colour.
void CFillStyle::UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) {
    CDrawStyle::UseFreeRefs(use, data);
    UseFreeColorRef(use, data, kFillPropDocuColor);
    if (HasSecondColor()) UseFreeColorRef(use, data, kFillPropSecondDocuColor);
}

// Takes or gives back one use of the document colour whose index is stored under docuTag. DeleteAt
// is the counterpart of UseFreeAt: it gives one use back. Nothing happens without a stored index,
// for an index of 0 or less, or for an entry whose count is already 0.
void CFillStyle::UseFreeColorRef(bool use, Sorvex::ITaggedAccess* data, uint32_t docuTag) {
    int16_t index = 0;
    CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
    CColorList* colors = document ? document->ColorList() : nullptr;
    if (!colors || !ReadDrawElement(data, docuTag, &index, sizeof index)) return;
    if (index <= 0 || colors->UseCountAt(index) <= 0) return;
    if (use)
        colors->UseFreeAt(index, true);
    else
        colors->DeleteAt(index);
}

// Builds the cached fields in three layers: fixed defaults, then the parent's values, then this
// style's own elements. Later layers overwrite earlier ones, so the order of the blocks decides
// what wins. A style that is still valid returns at once, which keeps the calls at the top of the
// getters cheap.
void CFillStyle::Validate(uint16_t flags) {
    if (IsValid()) return;
    CStyle::Validate(flags);
    docuColor = nullptr;
    tint = alpha = kFillFull;
    tintSet = alphaSet = false;
    // A fill with neither a parent nor an own colour is the document's black. ConvertColorFormat
    // relies on this default when it treats a root fill without a colour as black.
    color = TDirectColor(kColorDocument, kDocumentColorBlack);
    nonPrinting = false;
    addsNothing = false;
    if (BasedUpon() >= 1) {
        // An unnamed fill on a parent is assumed to repeat that parent until an own element below
        // proves otherwise. GetStyleProp uses the result when it answers kFillPropNamed.
        addsNothing = !Named();
        // The test against this keeps a style that is its own base from validating itself without
        // end.
        if (auto* parent = dynamic_cast<CFillStyle*>(Base()); parent && parent != this) {
            parent->Validate(0);
            color = parent->color;
            tint = parent->tint;
            tintSet = parent->tintSet;
            alpha = parent->alpha;
            alphaSet = parent->alphaSet;
            docuColor = parent->docuColor;
            nonPrinting = parent->nonPrinting;
        }
    }
    // Only a style with a place in the list has own data to lay over the inherited values. A
    // missing element leaves the inherited value standing.
    if (Index() > 0) {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        uint8_t off = 0;
        if (ReadDrawElement(data, kFillPropNonPrinting, &off, 1)) {
            nonPrinting = off != 0;
            addsNothing = false;
        }
        TDirectColor read;
        if (ReadDrawElement(data, kFillPropColor, &read, kColorRecordBytes)) {
            color = read;
            // An own colour cuts the link to the parent's document colour. The own index is read
            // further down and can set a new link, so that read has to stay after this line.
            docuColor = nullptr;
            addsNothing = false;
        }
        const struct {
            uint32_t tag;
            Fixed* value;
            bool* set;
        } fractions[] = {{kFillPropTint, &tint, &tintSet}, {kFillPropAlpha, &alpha, &alphaSet}};
        for (const auto& f : fractions) {
            Fixed stored = 0;
            if (!ReadDrawElement(data, f.tag, &stored, sizeof stored)) continue;
            // Keeps the parent's flag before the lines below overwrite it. Example: an own element
            // of kFillValueNotSet gives the value kFillFull and the flag false. It ends
            // addsNothing only when the parent had the value set.
            const bool parentSet = *f.set;
            *f.value = stored == kFillValueNotSet ? kFillFull : stored;
            *f.set = stored != kFillValueNotSet;
            if (parentSet) addsNothing = false;
        }
        int16_t colorIndex = 0;
        CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
        CColorList* colors = document ? document->ColorList() : nullptr;
        if (colors && ReadDrawElement(data, kFillPropDocuColor, &colorIndex, sizeof colorIndex))
            docuColor = colors->ColorAt(colorIndex);
    }
    // "Not set" is a state for named styles only. An unnamed fill reports tint and alpha as set
    // whatever its parent says, which also makes Apply return it unchanged.
    if (!Named()) tintSet = alphaSet = true;
    // Comes last because the ink is built from all the fields settled above.
    UpdateInk();
}

// Gives a new preview object based on this fill, or null when the fill has no list, no index of
// its own, or is a gradient.
CStyle* CFillStyle::CreateExceptionPreview() {
    if (!List() || Index() <= 0 || IsA(kCGradientFillClassTag)) return nullptr;
    return new CPreviewFillStyle(nullptr, List(), this);
}

void CFillStyle::UpdateInk() {
    BuildInk(&ink, color, docuColor, tint, alpha);
}

// The parameters docuColor, tint and alpha hide the fields of the same names, and the local ink
// hides the field ink, so the result depends on the arguments alone.
void CFillStyle::BuildInk(RInk* out, const TDirectColor& colour, CDocuColor* docuColor, Fixed tint,
                          Fixed alpha) {
    RInk& ink = *out;
    ink.Dispose();
    ink = RInk(colour);
    if (docuColor) {
        ink.SetOverprint(docuColor->Overprint());
        // A spot colour carries its name into the ink. A registration colour has no name and
        // overprints even when the document colour does not ask for it. Other kinds get neither a
        // name nor the registration mark, but keep the overprint setting from above.
        const int16_t kind = docuColor->ColorKind();
        if (kind == kDocuColorSpot) {
            CStr* name = docuColor->Name(nullptr);
            ink.SetColorName(name);
            // Name(nullptr) hands over a reference, which is let go once the ink has been given
            // the name.
            if (name) name->Release();
            ink.SetRegistration(false);
        } else if (kind == kDocuColorRegistration) {
            ink.SetColorName(nullptr);
            ink.SetRegistration(true);
            ink.SetOverprint(true);
        } else {
            ink.SetColorName(nullptr);
            ink.SetRegistration(false);
        }
    } else {
        ink.SetColorName(nullptr);
        ink.SetRegistration(false);
        ink.SetOverprint(false);
    }
    ink.SetAlpha(alpha);
    ink.SetTint(tint);
}

// The style object's tag is not in the table, yet the base class answers it, so it is added here.
bool CFillStyle::IsStyleProp(uint32_t tag) const {
    return ListsProperty(kFillProperties, tag) || tag == kDrawPropStyleObject;
}

int32_t CFillStyle::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    TValue unused;
    // With no out given, the answers go to a local value, so the cases below can write without
    // testing for null.
    if (!out) out = &unused;
    int32_t status = 0;
    // Inherit flags are answered before the fields are validated, since they do not come from the
    // cached values.
    if (GetInheritProp(tag, out, flag, kFillProperties, &status)) return status;
    Validate(0);
    switch (tag) {
    case kFillPropColor:
        // The document colour is named only while it is still in a list and not marked as deleted
        // in use. Otherwise the answer falls back to the direct colour held in the style, or to
        // the code for transparent.
        if (docuColor && !(docuColor->StyleFlags() & kColorDeletedInUse) && docuColor->List()) {
            AnswerColor(color, docuColor, out);
        } else if (color.kind != kColorTransparent) {
            out->AddToList(kTypeDirectColor, &color, kColorRecordBytes, false, false);
        } else {
            out->AddToList(kTypeEnumeration, kCodeTransparent, false);
        }
        return 0;
    // Unlike kFillPropColor, a transparent fill leaves the answer empty here and gives no code.
    case kFillPropColors:
        if (color.kind != kColorTransparent)
            out->AddToList(kTypeDirectColor, &color, kColorRecordBytes, false, false);
        return 0;
    case kFillPropSelf:
        AddStyleToken(Index(), out, false);
        return 0;
    case kFillPropNamed:
        // A named fill answers with itself, an unnamed one with its parent. Example: an unnamed
        // fill on style 4 gives the bare token of style 4 when it adds nothing, and a list holding
        // that token when it has its own colour.
        if (Named())
            AddStyleToken(Index(), out, false);
        else if (BasedUpon() >= 1)
            AddStyleToken(BasedUpon(), out, !addsNothing);
        return 0;
    case kFillPropKind:
        out->AddToList(kTypeTag, Class()->tag, false);
        return 0;
    case kFillPropTint:
        out->AddToList(kTypePercent, static_cast<uint32_t>(tint), false);
        return 0;
    case kFillPropAlpha:
        out->AddToList(kTypePercent, static_cast<uint32_t>(alpha), false);
        return 0;
    case kFillPropNonPrinting:
        out->AddToList(kTypeBoolean, nonPrinting ? 1u : 0u, false);
        return 0;
    case kFillPropColorGroup: {
        // The colour and its tint shown as one group: what it holds and its title.
        if (!out->IsEmpty()) return 0;
        TRecord group(kTypeRecord);
        TValue colour(kTypeTag, kFillPropColor);
        // The text number sits in the top eight bits and the list number in the low sixteen: text
        // 5 of list 3000 would be 0x05000BB8. The cast to uint16_t keeps a negative list number
        // from spilling into the text bits.
        TValue title(kTypeResStringRef, (static_cast<uint32_t>(kTextColorAndTint) << 24) |
                                            static_cast<uint16_t>(kStyleTextsList));
        TValue tintTag(kTypeTag, kFillPropTint);
        group.SetElement(kGroupElementTag, &colour, true);
        group.SetElement(kGroupElementTitle, &title, true);
        group.SetElement(kGroupElementSecond, &tintTag, true);
        auto* list = static_cast<TValueList*>(out);
        // The value is turned into a list before the record is added to it.
        list->SetList(1);
        list->AddElement(&group, true);
        return kStatusGroupAnswered;
    }
    // A plain fill has no pattern or gradient, so it answers "none" with the same codes that
    // SetStyleProp accepts.
    case kFillTriggerPattern:
    case kFillTriggerPatternKind:
        out->AddToList(kTypeEnumeration, kCodeNoPattern, false);
        return 0;
    case kFillTriggerGradient:
        out->AddToList(kTypeEnumeration, kCodeNoGradient, false);
        return 0;
    default:
        return CDrawStyle::GetStyleProp(tag, out, flag);
    }
}

int32_t CFillStyle::SetAlphaOrTintProp(uint32_t tag, const TValue* value, bool currentSet,
                                       Fixed current, const bool* parentSet,
                                       const Fixed* parentValue, Sorvex::ITaggedAccess* data) {
    // A null value means "keep what is in effect": the current number and flag go through the same
    // comparison and are stored, or removed when they match the parent's.
    Fixed result = current;
    bool set = currentSet;
    if (value) {
        TValue single = SingleValue(value);
        if (single.Type() == kTypePercent) {
            // The payload is cut to 32 bits and then read as signed.
            result = static_cast<Fixed>(static_cast<uint32_t>(single.payload));
        } else {
            // Anything that is not yet a percentage is converted, with the list as context. A
            // negative status leaves before the data is touched.
            const int32_t status =
                TText2ValueReg::ChangeFixed(&single, kTypePercent, List(), &result);
            if (status < 0) return status;
        }
        set = true;
    }
    // Number and flag must both match. Example: a parent with an unset tint caches kFillFull;
    // setting 100% gives the same number, but the flags differ, so the value is stored. Without a
    // parent nothing counts as the same, and the value goes to the data.
    const bool same = parentSet && parentValue && *parentSet == set && *parentValue == result;
    const Fixed stored = set ? result : kFillValueNotSet;
    return StoreDrawElement(this, tag, kTypePercent, &stored, sizeof stored, same, data);
}

int32_t CFillStyle::SetColorProp(const TValue* value, CFillStyle* parent,
                                 Sorvex::ITaggedAccess* data) {
    if (parent) parent->Validate(0);
    // Without a parent the fill's own colour fills the parameter, but hasParent is false, so it is
    // not compared.
    return SetColorElements(value, kFillPropColor, kFillPropDocuColor, color, parent != nullptr,
                            parent ? parent->color : color, parent ? parent->docuColor : nullptr,
                            data);
}

// Keeps two elements in step: the direct colour under colorTag and, when a document colour is
// meant, its index under docuTag. The direct copy lets the fill keep a colour when the document
// colour is gone. The tags are parameters so that the same steps can serve another pair of
// elements.
int32_t CFillStyle::SetColorElements(const TValue* value, uint32_t colorTag, uint32_t docuTag,
                                     const TDirectColor& current, bool hasParent,
                                     const TDirectColor& parentColor, CDocuColor* parentDocu,
                                     Sorvex::ITaggedAccess* data) {
    if (!data) return kStatusPropertyRefused;
    // Read before anything is written, because the use this index holds may have to be given back
    // later.
    int16_t oldColor = 0;
    ReadDrawElement(data, docuTag, &oldColor, sizeof oldColor);
    CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
    CColorList* colors = document ? document->ColorList() : nullptr;
    TDirectColor wanted = current;
    int32_t chosen = 0; // a document colour the value names, holding one use for us
    if (value) {
        TValue single = SingleValue(value);
        if (single.Type() == kTypeEnumeration) {
            // Transparent is the one enumeration code a colour accepts.
            if (static_cast<uint32_t>(single.payload) != kCodeTransparent)
                return kStatusBadLineCode;
            wanted = TDirectColor(kColorTransparent, 0);
        } else if (single.Type() == kTypeDirectColor) {
            if (!ColorOfValue(&single, &wanted)) return kStatusPropertyRefused;
        } else {
            if (colors) {
                // A value that does not name a document colour may make the lookup throw. That is
                // not an error here: the exception is released and the value is tried as a plain
                // colour below.
                try {
                    chosen = colors->ResolveStyleReference(&single, kCDocuColorClassTag);
                } catch (CException* e) {
                    e->Release();
                    chosen = 0;
                }
            }
            // A positive chosen implies a colour list, since only the lookup in that list sets it.
            // The document colour's own values become wanted, so the direct copy agrees with the
            // entry.
            if (CDocuColor* named = chosen > 0 ? colors->ColorAt(chosen) : nullptr) {
                wanted = *named->Color();
            } else {
                // The lookup took a use on an entry that yields no colour, so the use goes back
                // before the value is tried as a plain colour.
                if (chosen > 0) colors->DeleteAt(chosen);
                chosen = 0;
                if (!ColorOfValue(&single, &wanted)) return kStatusPropertyRefused;
            }
        }
    }
    // The use `chosen` holds goes to the entry only when the entry stores it.
    auto giveBack = [&](int32_t index) {
        if (colors && index > 0) colors->DeleteAt(index);
    };
    // The use goes back only if an index was stored; without the element this style holds none to
    // give back.
    const auto dropDocuColor = [&]() {
        int32_t size = 0;
        if (data->Find(docuTag, &size, nullptr, false)) {
            data->Remove(0);
            giveBack(oldColor);
        }
    };
    if (hasParent) {
        // A link and a plain colour are different even if they look alike. Example: with a parent
        // linked to document colour 5, a value naming colour 5 is the same, while a direct colour
        // with the same components is stored as an override.
        const bool same = parentDocu ? chosen > 0 && parentDocu->Index() == chosen
                                     : chosen == 0 && parentColor == wanted;
        if (same) {
            // The parent's link will show through, so this style does not need the use taken by
            // the lookup.
            giveBack(chosen);
            int32_t size = 0;
            if (!data->Find(colorTag, &size, nullptr, false)) return 0;
            // Has to run before dropDocuColor, whose own Find would change which element Remove(0)
            // acts on.
            data->Remove(0);
            dropDocuColor();
            return kStatusStyleChanged;
        }
    }
    if (chosen > 0) {
        const int16_t index = static_cast<int16_t>(chosen);
        int32_t status = data->SetTypedData(docuTag, kTypeColorRef, &index, sizeof index);
        // A changed status means the element took the new index and with it the use held by
        // chosen. Example: going from colour 3 to 7 keeps the new use of 7 and gives back that of
        // 3. Setting 7 again changes nothing, so the extra use of 7 taken by the lookup is given
        // back in the other branch.
        if (status == kStatusStyleChanged) {
            giveBack(oldColor);
            data->SetTypedData(colorTag, kTypeDirectColor, &wanted, kColorRecordBytes);
        } else {
            giveBack(chosen); // the entry holds its use already
            status = data->SetTypedData(colorTag, kTypeDirectColor, &wanted, kColorRecordBytes);
        }
        return status;
    }
    const int32_t status =
        data->SetTypedData(colorTag, kTypeDirectColor, &wanted, kColorRecordBytes);
    if (status == kStatusStyleChanged) dropDocuColor();
    return status;
}

int32_t CFillStyle::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* data, uint16_t flags) {
    // The base handed in goes before the style's own. A base that is not a fill gives a null
    // parent, and values are then stored without comparison.
    auto* parent = dynamic_cast<CFillStyle*>(base ? base : Base());
    // Both styles are brought up to date first, because the cases compare and pass on their cached
    // fields.
    if (parent) parent->Validate(0);
    Validate(0);
    switch (tag) {
    case kFillPropColor:
        return SetColorProp(value, parent, data);
    case kFillPropNonPrinting: {
        // With no value given, the flag in effect is stored again, or removed if the parent has
        // the same.
        const bool off = value ? SingleValue(value).GetBoolean() : nonPrinting;
        const uint8_t byte = off ? 1 : 0;
        const bool same = parent && parent->nonPrinting == off;
        return StoreDrawElement(this, tag, kTypeBoolean, &byte, 1, same, data);
    }
    case kFillPropTint:
        return SetAlphaOrTintProp(tag, value, tintSet, tint, parent ? &parent->tintSet : nullptr,
                                  parent ? &parent->tint : nullptr, data);
    case kFillPropAlpha:
        return SetAlphaOrTintProp(tag, value, alphaSet, alpha, parent ? &parent->alphaSet : nullptr,
                                  parent ? &parent->alpha : nullptr, data);
    case kFillTriggerPattern:
    case kFillTriggerPatternKind:
    case kFillTriggerGradient: {
        // Pattern and gradient fills are other kinds: a plain fill takes only "none".
        const uint32_t none = tag == kFillTriggerGradient ? kCodeNoGradient : kCodeNoPattern;
        // Accepting "none" changes nothing, so it is answered with 0.
        if (value && static_cast<uint32_t>(SingleValue(value).payload) == none &&
            SingleValue(value).Type() == kTypeEnumeration)
            return 0;
        return kStatusPropertyRefused;
    }
    default:
        return CDrawStyle::SetStyleProp(tag, value, base, data, flags);
    }
}

namespace {

constexpr uint32_t kFillPropClassTag = 0x7D12A;
constexpr uint32_t kPropStyleText = 0x145C84A;
constexpr uint32_t kPropStylePriority = 0x145C85A;
constexpr uint32_t kPropClassTitle = 0x147F83A;
constexpr uint32_t kTypeInt16Value = 0x3B880;
constexpr int16_t kFillPriority = 10000;

} // namespace

int32_t CFillStyle::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // Questions that carry a parameter are left to the base class.
    if (parameter) return CDrawStyle::GetProperty(tag, out, parameter, flag);
    int32_t status = 0;
    if (GetInheritProp(tag, out, flag, kFillProperties, &status)) return status;
    switch (tag) {
    case kFillPropClassTag:
        out->AddToList(kTypeTag, kCFillStyleClassTag, false);
        return 0;
    case kPropStyleText: {
        CStr* name = Name(nullptr);
        if (!name) {
            // Only an unnamed fill needs its colour for the text, so validation waits until no
            // name was found.
            Validate(0);
            name = color.Textual(nullptr);
        }
        if (name) {
            out->AddToList(name, kTypeCStr, false);
            name->Release();
        }
        return 0;
    }
    case kPropStylePriority:
        out->AddToList(kTypeInt16Value, static_cast<uint32_t>(kFillPriority), false);
        return 0;
    case kDrawPropOwningList:
        AddKindToken(kInventoryFills, out);
        return 0;
    case kFillPropTint:
    case kFillPropAlpha:
        Validate(0);
        out->AddToList(kTypePercent, static_cast<uint32_t>(tag == kFillPropTint ? tint : alpha),
                       false);
        // The number is in out either way; the status tells whether it was set or is just the full
        // value standing in for an unset one.
        return (tag == kFillPropTint ? tintSet : alphaSet) ? 0 : kStatusLockedName;
    case kFillPropTintSet:
    case kFillPropAlphaSet:
        // An unnamed fill has no such flag to show, because Validate turns both on for it.
        if (!Named()) return kStatusPropertyRefused;
        Validate(0);
        out->AddToList(kTypeBoolean, (tag == kFillPropTintSet ? tintSet : alphaSet) ? 1u : 0u,
                       false);
        return 0;
    case kPropClassTitle: {
        auto* title = new CStr;
        ResGetString(kTextFillClassTitle, kDrawStyleTitles, nullptr, title);
        out->AddToList(title, kTypeCStr, false);
        title->Release();
        return 0;
    }
    default:
        return CDrawStyle::GetProperty(tag, out, parameter, flag);
    }
}

// Switches a tint or alpha between set and not set. Turning it on stores the number now in effect
// as the style's own; turning it off stores kFillValueNotSet, which Validate reads as full. The
// element is written without a comparison to the parent. A null value counts as off.
int32_t CFillStyle::SetOwnFlag(uint32_t tag, const TValue* value) {
    if (!Named()) return kStatusPropertyRefused;
    Validate(0);
    const bool wanted = value && SingleValue(value).GetBoolean();
    const bool isTint = tag == kFillPropTintSet;
    if (wanted == (isTint ? tintSet : alphaSet)) return 0;
    const Fixed stored = wanted ? (isTint ? tint : alpha) : kFillValueNotSet;
    {
        // The inner scope ends the access to the own data before Invalidate tells others, who may
        // read this style again.
        TStyleOwnData own(this);
        if (!own.Get()) return kStatusPropertyRefused;
        own.Get()->SetTypedData(isTint ? kFillPropTint : kFillPropAlpha, kTypePercent, &stored,
                                sizeof stored);
    }
    Invalidate(tag, 0);
    return kStatusStyleChanged;
}

int32_t CFillStyle::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CDrawStyle::SetProperty(tag, value, parameter);
    // The list's and the document's notifications wait until the change is whole.
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    // Each suspension needs its resume, on the normal way out and when an exception passes
    // through.
    if (list) list->SuspendNotifications();
    int32_t status = 0;
    try {
        // The two flags go to SetOwnFlag instead of the general setters, as they have no element
        // of their own: they are part of how tint and alpha are stored.
        if (tag == kFillPropTintSet || tag == kFillPropAlphaSet)
            status = SetOwnFlag(tag, value);
        else if (!SetInheritProp(tag, value, kFillProperties, &status))
            status = CDrawStyle::SetProperty(tag, value, parameter);
    } catch (...) {
        // Without this, an exception would leave the list holding back its notifications.
        if (list) list->ResumeNotifications();
        throw;
    }
    if (list) list->ResumeNotifications();
    return status;
}

// When the base's lowest bit is clear, its answer stands. After that, modes 1 and 2 compare the
// effective values, mode 3 accepts any two styles of the same class, and other modes give 0.
uint16_t CFillStyle::Compare(const CStyle* other, int mode, uint16_t flags) const {
    const uint16_t base = CDrawStyle::Compare(other, mode, flags);
    if (!(base & 0x1)) return base;
    if (!other || other->Class()->tag != Class()->tag || mode <= 0) return 0;
    if (mode > 2) return mode == 3 ? 1 : 0;
    // Validate fills caches, so the const is cast away. The tag comparison above is what justifies
    // treating other as a fill.
    auto* me = const_cast<CFillStyle*>(this);
    auto* them = const_cast<CFillStyle*>(static_cast<const CFillStyle*>(other));
    me->Validate(0);
    them->Validate(0);
    // Document colours are compared by pointer, so two fills with equal colour values still differ
    // when they link to different entries.
    return me->color == them->color && me->tint == them->tint && me->tintSet == them->tintSet &&
           me->alpha == them->alpha && me->alphaSet == them->alphaSet &&
           me->docuColor == them->docuColor && me->nonPrinting == them->nonPrinting;
}

void CFillStyle::Invalidate(uint32_t tag, uint16_t flags) {
    ink.Dispose();
    CDrawStyle::Invalidate(tag, flags);
    // Lines that paint with this fill read it anew.
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    if (!list || !list->Elements()) return;
    // List positions count from 1. A line that is not valid is skipped, since it has to read its
    // fill again anyway.
    for (int32_t i = 1; i <= list->Elements()->Count(); ++i) {
        auto* line = dynamic_cast<CLineStyle*>(list->CachedStyle(i));
        if (line && line->IsValid() && line->FillStyle() == this)
            line->Invalidate(kFillPropDocuColor, 0);
    }
}

// The ink is handed out even for a transparent fill; the result tells whether there is anything to
// paint.
bool CFillStyle::GetInk(RInk* out) {
    Validate(0);
    if (out) *out = ink;
    return color.kind != kColorTransparent;
}

bool CFillStyle::IsTransparent() {
    Validate(0);
    return color.kind == kColorTransparent;
}

bool CFillStyle::GetStyle(RStyle* style) {
    if (style) style->Set8Pattern(nullptr);
    return true;
}

TDirectColor CFillStyle::FillColor() {
    Validate(0);
    return color;
}

bool CFillStyle::NonPrinting() {
    Validate(0);
    return nonPrinting;
}

Fixed CFillStyle::Tint() {
    Validate(0);
    return tint;
}

Fixed CFillStyle::Alpha() {
    Validate(0);
    return alpha;
}

bool CFillStyle::TintSet() {
    Validate(0);
    return tintSet;
}

bool CFillStyle::AlphaSet() {
    Validate(0);
    return alphaSet;
}

CDocuColor* CFillStyle::DocuColor() {
    Validate(0);
    return docuColor;
}

// Reads the stored element and not the cached pointer, so a document colour that is only inherited
// gives 0.
int16_t CFillStyle::OwnDocuColorIndex() {
    TStyleOwnData own(this);
    int16_t index = 0;
    ReadDrawElement(own.Get(), kFillPropDocuColor, &index, sizeof index);
    return index;
}

// Picks the index to use when this fill takes the place of the style at index. A fill with a set
// tint is used as it is; one without takes over the tint that the replaced style stores itself.
// Example: fill 4 with no tint replaces a style storing 50%, and the answer is the index for fill
// 4 with 50%.
int32_t CFillStyle::Apply(int32_t index) {
    Validate(0);
    if (tintSet) return Index();
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    // The qualified call goes to CStyleList's own StyleAt and passes by any override in the
    // derived list.
    CStyle* old = list ? list->CStyleList::StyleAt(index, 0) : nullptr;
    Fixed theirs = 0;
    {
        TStyleOwnData own(old);
        if (!old || !ReadDrawElement(own.Get(), kFillPropTint, &theirs, sizeof theirs))
            return Index();
    }
    int16_t mine = static_cast<int16_t>(Index());
    TValue value(kTypePercent, static_cast<uint32_t>(theirs));
    // The index goes in by pointer, so the call can put a different style there, and that index is
    // what is returned.
    list->SetFillStyleProp(&mine, kFillPropTint, &value, 0);
    return mine;
}

// Only changes among document colours matter; each stored colour is then brought in line with its
// entry.
void CFillStyle::StyleChangeNoti(uint32_t kind) {
    if (kind != kCDocuColorClassTag) return;
    ColorChanged(kFillPropColor, kFillPropDocuColor);
    if (HasSecondColor()) ColorChanged(kFillPropSecondColor, kFillPropSecondDocuColor);
}

// Copies the linked document colour's present values into the direct colour beside the index, so
// the two elements agree again.
void CFillStyle::ColorChanged(uint32_t colorTag, uint32_t docuTag) {
    int16_t index = 0;
    {
        TStyleOwnData own(this);
        ReadDrawElement(own.Get(), docuTag, &index, sizeof index);
    }
    CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
    CColorList* colors = document ? document->ColorList() : nullptr;
    CDocuColor* from = colors && index > 0 ? colors->ColorAt(index) : nullptr;
    // With no link, or a link to a deleted entry, the stored colour is kept. The style is only
    // marked as not valid, so that the next Validate works out the link afresh.
    if (!from || (from->StyleFlags() & kColorDeletedInUse)) {
        SetStateBits(kStyleStateValid, false);
        return;
    }
    int32_t status = 0;
    {
        TStyleOwnData own(this);
        if (own.Get())
            status = own.Get()->SetTypedData(colorTag, kTypeDirectColor, from->Color(),
                                             kColorRecordBytes);
    }
    // Others are told only when the stored colour really changed. If it did not, the fill just
    // rebuilds its cache, since other traits of the document colour, such as its overprint
    // setting, also go into the ink.
    if (status == kStatusStyleChanged)
        Invalidate(colorTag, kInvalFromBase);
    else
        SetStateBits(kStyleStateValid, false);
}

// Puts the ink on the shape, with the alpha when it is not opaque.
void PutInk(RShape& shape, RInk ink, Fixed alpha) {
    if (alpha != kFillFull) {
        RInk own(ink, true);
        own.SetAlpha(alpha);
        shape.SetInk(own.Record());
        return;
    }
    shape.SetInk(ink.Record());
}

// The tags in off are the properties switched off for one drawing: with the colour off the fill
// paints white, with the opacity off it paints at full alpha.
bool Lists(const TDrawStyleModification* m, uint32_t tag) {
    for (uint32_t t : m->off)
        if (t == tag) return true;
    return false;
}

// Brightness comes first and white second, so white wins when both apply. False means that no ink
// was put on the shape, and Draw then uses the cached one.
bool PutBrightenedOrWhiteInk(RShape& shape, const TDrawStyleModification* m,
                             const TDirectColor& color, Fixed tint, Fixed alpha) {
    bool applied = false;
    if (m->factor != kModifyUnit) {
        TDirectColor brighter = color;
        brighter.ApplyBrightness(m->factor * 4);
        RInk changed(brighter);
        changed.SetTint(tint);
        PutInk(shape, changed, alpha);
        applied = true;
    }
    if (Lists(m, kFillPropColor)) {
        PutInk(shape, kWhiteInk, alpha);
        applied = true;
    }
    return applied;
}

void CFillStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus) {
    Validate(0);
    if (!focus || color.kind == kColorTransparent) return;
    if (nonPrinting && HiddenAsNonPrinting(focus)) return;
    shape.SetFill(fillMode);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
    // Takes this style's ink off the shape again, so the shape does not go on using a record that
    // Invalidate disposes of.
    shape.SetInk(nullptr);
}

void CFillStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus,
                      const TDrawStyleModification* m) {
    // With no modification the plain Draw does the work, including its tests for transparent and
    // hidden fills.
    if (!m) {
        Draw(shape, fillMode, focus);
        return;
    }
    Validate(0);
    if (!focus || color.kind == kColorTransparent) return;
    if (nonPrinting && HiddenAsNonPrinting(focus)) return;
    shape.SetFill(fillMode);
    bool applied = false;
    if (m->kind == kModifyBrightness) {
        applied = PutBrightenedOrWhiteInk(shape, m, color, tint, alpha);
        if (Lists(m, kDrawPropOpacity)) {
            // Runs after the brightness step, so it starts from the brightened or white ink if
            // there is one. A shape with no ink starts from the plain colour.
            RInk current = shape.GetInk();
            RInk opaque(current.Record() ? current : RInk(color), true);
            if (alpha != kFillFull) opaque.SetAlpha(kFillFull);
            shape.SetInk(opaque.Record());
            applied = true;
        }
    }
    // Also covers modifications of other kinds, which leave the fill's look unchanged.
    if (!applied) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
    shape.SetInk(nullptr);
}

void CFillStyle::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase != kFlattenConvertFormat || !parameterBlock) {
        CDrawStyle::FlattenExtra(phase, parameterBlock);
        return;
    }
    uint16_t formats[2] = {};
    // The block begins with the source and the target format as two 16-bit numbers. Copying them
    // out asks nothing of the block's alignment.
    std::memcpy(formats, parameterBlock, sizeof formats);
    ConvertFormat(formats[0], formats[1]);
}

namespace {

bool IsBlack(const TDirectColor& c) {
    return c.kind == kColorDocument && c.components[0] == kDocumentColorBlack;
}

// A Lab colour matched into RGB through colour management; false without it.
bool MatchDocuColorToRGB(const TDirectColor& lab, TDirectColor* out) {
    if (!gGestaltColorSync) return false;
    TRGBColor rgb;
    lab.ConvertToRGB(&rgb);
    *out = TDirectColor(kColorRGB, rgb.red, rgb.green, rgb.blue);
    return true;
}

} // namespace

// The last argument is true only for the main colour: a root fill without one is black, while a
// missing second colour says nothing and stays missing.
void CFillStyle::ConvertFormat(uint16_t source, uint16_t target) {
    if (ConvertColorFormat(source, target, kFillPropColor, kFillPropDocuColor, true))
        Invalidate(kFillPropColor, 0);
    if (HasSecondColor() &&
        ConvertColorFormat(source, target, kFillPropSecondColor, kFillPropSecondDocuColor, false))
        Invalidate(kFillPropSecondColor, 0);
}

bool CFillStyle::ConvertColorFormat(uint16_t source, uint16_t target, uint32_t colorTag,
                                    uint32_t docuTag, bool rootBlack) {
    // When both formats know document colours, there is nothing to translate.
    if (source >= kDrawDocuColorFormat && target >= kDrawDocuColorFormat) return false;
    CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
    CColorList* colors = document ? document->ColorList() : nullptr;
    bool changed = false;
    {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* data = own.Get();
        if (!data) return false;
        TDirectColor mine;
        // A missing element is not an error; the flag lets the steps below tell "no own colour"
        // from a colour that was read.
        const bool hasColor = ReadDrawElement(data, colorTag, &mine, kColorRecordBytes);
        if (source < kDrawDocuColorFormat) {
            // Up: the colours that have a standard document colour take it.
            int16_t standard = 0;
            if (colors && hasColor && mine.kind == kColorTransparent)
                standard = colors->StandardIndex(1);
            else if (colors &&
                     ((hasColor && IsBlack(mine)) || (!hasColor && rootBlack && BasedUpon() < 1)))
                standard = colors->StandardIndex(2);
            CDocuColor* found = standard > 0 ? colors->ColorAt(standard) : nullptr;
            if (found) {
                // Only black gets its colour rewritten from the entry; a transparent fill keeps
                // the record it has.
                if (standard == colors->StandardIndex(2))
                    data->SetTypedData(colorTag, kTypeDirectColor, found->Color(),
                                       kColorRecordBytes);
                // The stored index holds a use, so one is taken along with it.
                colors->UseFreeAt(standard, true);
                data->SetTypedData(docuTag, kTypeColorRef, &standard, sizeof standard);
                changed = true;
            }
        } else {
            // Down: no document colours; black stays the document's black.
            int16_t index = 0;
            // Read before the element is removed, because the use is given back by index
            // afterwards.
            ReadDrawElement(data, docuTag, &index, sizeof index);
            const int16_t third = colors ? colors->StandardIndex(2) : 3;
            if (index > 0 && index == third) {
                const TDirectColor black(kColorDocument, kDocumentColorBlack);
                // The changed flag is not set here: a positive index means the element exists, so
                // the removal below sets it.
                data->SetTypedData(colorTag, kTypeDirectColor, &black, kColorRecordBytes);
            } else if (hasColor && mine.kind == kColorLab) {
                TDirectColor rgb;
                // Without colour matching the Lab colour stays as it is.
                if (MatchDocuColorToRGB(mine, &rgb)) {
                    data->SetTypedData(colorTag, kTypeDirectColor, &rgb, kColorRecordBytes);
                    changed = true;
                }
            }
            int32_t size = 0;
            if (data->Find(docuTag, &size, nullptr, false)) {
                data->Remove(0);
                // The reference goes, and with it the use it held.
                if (colors && index > 0 && colors->UseCountAt(index) > 0) colors->DeleteAt(index);
                changed = true;
            }
        }
    }
    return changed;
}

void CFillStyle::CloneRefs(CStyle* source, TStyleClonePB* pb) {
    auto* from = dynamic_cast<CFillStyle*>(source);
    if (!from || !from->List() || !List()) return;
    // Within one list the indexes stay meaningful, so the base class can handle the references.
    if (from->List() == List()) {
        CDrawStyle::CloneRefs(source, pb);
        return;
    }
    // The source's cached colour and document colour are passed on below, so they must be up to
    // date.
    from->Validate(0);
    CloneColorRefs(from, kFillPropColor, kFillPropDocuColor, from->color, from->docuColor);
    if (HasSecondColor())
        if (const TSecondColor* second = from->SecondColor(nullptr))
            CloneColorRefs(from, kFillPropSecondColor, kFillPropSecondDocuColor, second->color,
                           second->docuColor);
    // The own data was rewritten directly, so the cached fields no longer match it.
    SetStateBits(kStyleStateValid, false);
    CMivoDocument* a = from->List()->StyleDocument();
    CMivoDocument* toDocument = List()->StyleDocument();
    // CloneColorRefs carries links over only between equal formats; for different ones this
    // conversion sets up the colours. It works on the elements already written, so it has to
    // follow them.
    if (a && toDocument && a->CurrentDocuFormat() != toDocument->CurrentDocuFormat())
        ConvertFormat(a->CurrentDocuFormat(), toDocument->CurrentDocuFormat());
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    // If the clone sits at the index of a standard fill in the new list, it gets that fill's
    // flags; the first standard fill has a set of its own.
    for (int k = kStdFill1; list && k <= kStdFill3; ++k)
        if (list->StandardStyle(static_cast<TStandardDrawStyle>(k)) == Index())
            SetStyleFlags(k == kStdFill1 ? kDrawStandardFirstFlags : kDrawStandardOtherFlags,
                          false);
}

void CFillStyle::CloneColorRefs(CFillStyle* from, uint32_t colorTag, uint32_t docuTag,
                                const TDirectColor& fromColor, CDocuColor* fromDocu) {
    CMivoDocument* fromDocument = from->List()->StyleDocument();
    CMivoDocument* toDocument = List()->StyleDocument();
    CColorList* fromColors = fromDocument ? fromDocument->ColorList() : nullptr;
    CColorList* toColors = toDocument ? toDocument->ColorList() : nullptr;
    int16_t sourceColor = 0;
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* data = own.Get();
    if (!data) return;
    // The copied index names the source document's colour: it is rewritten below.
    ReadDrawElement(data, docuTag, &sourceColor, sizeof sourceColor);
    // No use is given back here, because the index was counted in the source's document, not in
    // this one.
    data->Remove(docuTag);
    const bool onRoot = BasedUpon() < 1;
    TDirectColor mine;
    // A root fill has no parent to supply a colour and would fall back to black, so the source's
    // effective colour is written out. A fill with a parent is left to inherit.
    if (onRoot && !ReadDrawElement(data, colorTag, &mine, kColorRecordBytes))
        data->SetTypedData(colorTag, kTypeDirectColor, &fromColor, kColorRecordBytes);
    // For the same reason a root fill also takes over a link that the source only inherited.
    if (onRoot && sourceColor == 0 && fromDocu)
        sourceColor = static_cast<int16_t>(fromDocu->Index());
    const uint16_t fromFormat = fromDocument ? fromDocument->CurrentDocuFormat() : 0;
    const uint16_t toFormat = toDocument ? toDocument->CurrentDocuFormat() : 0;
    // A link can move only if both documents use the same format and that format knows document
    // colours. Otherwise the fill keeps its direct colour.
    if (fromFormat == toFormat && toFormat >= kDrawDocuColorFormat && sourceColor > 0 &&
        fromColors && toColors) {
        const int32_t moved = toColors->Transfer(fromColors, sourceColor,
                                                 kStyleTransferBetweenLists, kCDocuColorClassTag);
        if (CDocuColor* there = moved > 0 ? toColors->ColorAt(moved) : nullptr) {
            const int16_t index = static_cast<int16_t>(moved);
            // The new number replaces the old: colour 6 in the source may land at 3 here, and then
            // 3 is stored. The direct colour is taken from the new entry, so both elements agree.
            data->SetTypedData(docuTag, kTypeColorRef, &index, sizeof index);
            data->SetTypedData(colorTag, kTypeDirectColor, there->Color(), kColorRecordBytes);
        }
    }
}

void CLineStyle::RegisterClass() {
    RegisterStyleMaker(sClass.tag, &MakeLineStyle);
}

// ---- the fill as the typography service sees it ----

IVLUnknown* CFillStyle::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::IID_IFillStyle) return CDrawStyle::AcquireInterface(iid);
    // The caller receives a counted reference and has to release it.
    AddRef();
    return static_cast<Sorvex::IFillStyle*>(this);
}

TDirectColor* CFillStyle::GetColor(TDirectColor* out) {
    Validate(0);
    // The colour comes from the ink, not from the cached field. A null out is allowed and returned
    // as it came.
    if (out) ink.GetColor(out);
    return out;
}

CStr* CFillStyle::GetColorName(CStr* into) {
    // Invalidate disposes of the ink, so validation has to rebuild it before it is read; the same
    // holds for the other getters here that ask the ink.
    Validate(0);
    return ink.CopyColorName(into);
}

bool CFillStyle::IsRegistration() {
    Validate(0);
    return ink.IsRegistration();
}

bool CFillStyle::IsOverprint() {
    Validate(0);
    return ink.IsOverprint();
}

int32_t CFillStyle::GetTint() {
    Validate(0);
    return tint;
}

int32_t CFillStyle::GetAlpha() {
    Validate(0);
    return alpha;
}

TValue* CFillStyle::GetProfile() {
    Validate(0);
    return ink.Profile();
}

int32_t CFillStyle::GetRenderingIntent() {
    Validate(0);
    return ink.RenderingIntent();
}
