// The second colour of the fills that have one (the background of a pattern, the end of a
// gradient): read from the parent and the entry, answered and flagged as the fill's own colour
// is.
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "storage/documents/mivo_document.h"

// The order of the tests decides the answer: a document colour that is flagged kColorDeletedInUse
// or belongs to no list gets no token, and the direct colour is then given in its place.
void CFillStyle::AnswerColor(const TDirectColor& colour, CDocuColor* docuColor, TValue* out) {
    if (!out) return;
    if (docuColor && !(docuColor->StyleFlags() & kColorDeletedInUse) && docuColor->List()) {
        TToken token;
        docuColor->List()->MakeStyleToken(docuColor->Index(), &token);
        out->AddToList(&token, true, false);
    } else if (colour.kind != kColorTransparent) {
        out->AddToList(kTypeDirectColor, &colour, kColorRecordBytes, false, false);
    }
}

// Works in layers: what *second holds on entry, then the parent's values, then the entry's
// elements, and an element that is absent leaves the layer below standing. Nothing is reset here,
// so the caller has to pass a struct that still has its defaults.
bool CFillStyle::ValidateSecond(TSecondColor* second) {
    bool found = false;
    if (BasedUpon() >= 1) {
        // The parent's SecondColor gives values already validated, so a chain of parents resolves
        // itself; a style based on itself would recurse without the test against this.
        if (auto* parent = dynamic_cast<CFillStyle*>(Base()); parent && parent != this) {
            bool shown = false;
            if (const TSecondColor* theirs = parent->SecondColor(&shown)) {
                // A parent that does not show its colour, such as a pattern fill without a
                // pattern, withholds only the colour; its tint and alpha still come down.
                if (shown) {
                    second->color = theirs->color;
                    second->docuColor = theirs->docuColor;
                    found = true;
                }
                if (theirs->tintSet) {
                    second->tint = theirs->tint;
                    second->tintSet = true;
                }
                if (theirs->alphaSet) {
                    second->alpha = theirs->alpha;
                    second->alphaSet = true;
                }
            }
        }
    }
    if (Index() <= 0) return found;
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* data = own.Get();
    TDirectColor read;
    if (ReadDrawElement(data, kFillPropSecondColor, &read, kColorRecordBytes)) {
        second->color = read;
        // An own colour cuts the link to the inherited document colour, which AnswerColor would
        // otherwise prefer to the colour just read. The document colour element, read last, can
        // set a link again.
        second->docuColor = nullptr;
        found = true;
        addsNothing = false;
    }
    const struct {
        uint32_t tag;
        Fixed* value;
        bool* set;
    } fractions[] = {{kFillPropSecondTint, &second->tint, &second->tintSet},
                     {kFillPropSecondAlpha, &second->alpha, &second->alphaSet}};
    for (const auto& f : fractions) {
        Fixed stored = 0;
        if (!ReadDrawElement(data, f.tag, &stored, sizeof stored)) continue;
        // Taken before the write below, because f.set points into *second and still holds the
        // parent's state here. Example: over a parent tint of 0x8000, a stored -1 gives tint
        // 0x10000 with tintSet false, and addsNothing is cleared since the entry overrides
        // something.
        const bool parentSet = *f.set;
        *f.value = stored == kFillValueNotSet ? kFillFull : stored;
        *f.set = stored != kFillValueNotSet;
        if (parentSet) addsNothing = false;
    }
    int16_t colorIndex = 0;
    CMivoDocument* document = List() ? List()->StyleDocument() : nullptr;
    CColorList* colors = document ? document->ColorList() : nullptr;
    if (colors && ReadDrawElement(data, kFillPropSecondDocuColor, &colorIndex, sizeof colorIndex))
        second->docuColor = colors->ColorAt(colorIndex);
    return found;
}

int32_t CFillStyle::GetSecondFraction(uint32_t tag, const TSecondColor& second, TValue* out) {
    const bool isTint = tag == kFillPropSecondTint;
    // An unset fraction is written out too, so only the returned status tells an unset 0x10000
    // from a set one.
    if (out)
        out->AddToList(kTypePercent, static_cast<uint32_t>(isTint ? second.tint : second.alpha),
                       false);
    return (isTint ? second.tintSet : second.alphaSet) ? 0 : kStatusLockedName;
}

int32_t CFillStyle::GetSecondSetFlag(uint32_t tag, const TSecondColor& second, TValue* out) {
    if (!Named()) return kStatusPropertyRefused;
    const bool set = tag == kFillPropSecondTintSet ? second.tintSet : second.alphaSet;
    if (out) out->AddToList(kTypeBoolean, set ? 1u : 0u, false);
    return 0;
}

int32_t CFillStyle::SetSecondSetFlag(uint32_t tag, const TValue* value,
                                     const TSecondColor& second) {
    if (!Named()) return kStatusPropertyRefused;
    const bool wanted = value && SingleValue(value).GetBoolean();
    const bool isTint = tag == kFillPropSecondTintSet;
    if (wanted == (isTint ? second.tintSet : second.alphaSet)) return 0;
    // Switching on stores the value now in effect. Switching off stores -1 instead of removing the
    // element, because without an element ValidateSecond would let a tint or alpha set in the
    // parent through again.
    const Fixed stored = wanted ? (isTint ? second.tint : second.alpha) : kFillValueNotSet;
    {
        TStyleOwnData own(this);
        if (!own.Get()) return kStatusPropertyRefused;
        own.Get()->SetTypedData(isTint ? kFillPropSecondTint : kFillPropSecondAlpha, kTypePercent,
                                &stored, sizeof stored);
    }
    Invalidate(tag, 0);
    return kStatusStyleChanged;
}

// The list is read two words at a time up to a zero first word, and only first words are compared:
// in {a, x, b, y, 0} a search finds a and b but not x. A null list holds nothing.
bool ListsDrawProperty(const uint32_t* pairs, uint32_t tag) {
    for (; pairs && pairs[0] != 0; pairs += 2)
        if (pairs[0] == tag) return true;
    return false;
}

namespace {

constexpr uint32_t kSecondGroupTag = 0x6A01A;
constexpr uint32_t kSecondGroupTitle = 0x6A03A;
constexpr uint32_t kSecondGroupTint = 0x145E10A;
constexpr uint32_t kSecondGroupAlpha = 0x145E18A;
constexpr int32_t kStatusSecondGroupAnswered = 0x6A028;

} // namespace

// The group carries the tags of the colour, tint and alpha, not their values. The out value must
// be a TValueList, as the cast is not checked, and may not be null.
int32_t AddSecondColorGroup(TValue* out, int32_t titleText) {
    TRecord group(kTypeRecord);
    TValue colour(kTypeTag, kFillPropSecondColor);
    TValue title(kTypeResStringRef,
                 (static_cast<uint32_t>(titleText) << 24) | static_cast<uint16_t>(kStyleTextsList));
    // The text number fills the top eight bits and the list number the low sixteen: text 38 gives
    // 0x26000000 combined with the list. A number above 255 would lose its high bits.
    TValue tintTag(kTypeTag, kFillPropSecondTint);
    TValue alphaTag(kTypeTag, kFillPropSecondAlpha);
    group.SetElement(kSecondGroupTag, &colour, true);
    group.SetElement(kSecondGroupTitle, &title, true);
    group.SetElement(kSecondGroupTint, &tintTag, true);
    group.SetElement(kSecondGroupAlpha, &alphaTag, true);
    static_cast<TValueList*>(out)->AddElement(&group, true);
    return kStatusSecondGroupAnswered;
}

// Holds the list's notifications back for the lifetime of the object. For null or another kind of
// list the cast gives null, and both constructor and destructor then do nothing.
THeldDrawNotifications::THeldDrawNotifications(CStyleList* l)
    : list(dynamic_cast<CDrawStyleList*>(l)) {
    if (list) list->SuspendNotifications();
}

THeldDrawNotifications::~THeldDrawNotifications() {
    if (list) list->ResumeNotifications();
}
