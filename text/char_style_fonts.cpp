// A character style's fonts: which face of the requested font's family is drawn, which font
// descriptor of the sheet that face has, and the font the drawing style is given. With implicit
// typefaces the user's font stays in the font element and the face in use lies in a derived
// element; without, typeface matching rewrites the font element itself and marks it.
#include "components/styles/style_list.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/use_var_list.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "storage/mivo_document.h"
#include "text/char_style.h"
#include "text/font_descriptor.h"
#include "text/style_bits.h"
#include "text/text_styles.h"

namespace {

// Asks only whether the element is there, not what it contains; a missing record holds nothing.
bool Holds(Sorvex::ITaggedAccess* record, uint32_t tag) {
    int32_t size = 0;
    return record && record->Find(tag, &size, nullptr, false) != nullptr;
}

// Answers the font's index in the sheet with the other bits of the reference masked off, or 0 when
// no such element can be read.
int32_t StoredFont(Sorvex::ITaggedAccess* record, uint32_t tag) {
    int32_t reference = 0;
    if (!ReadOwn(record, tag, kTypeTextStyleRef, &reference)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
}

// The list may move its storage while entries come and go: the record lets go of its element
// for the scope and takes it again afterwards.
class TRecordDetached {
public:
    explicit TRecordDetached(Sorvex::ITaggedAccess* record) : record(record) {
        if (record) record->Detach(true);
    }
    // Runs on early returns and exceptions too, so the record does not stay detached. Code that
    // attaches it inside the scope must detach it again before the scope ends.
    ~TRecordDetached() {
        if (record) record->Detach(false);
    }
    TRecordDetached(const TRecordDetached&) = delete;
    TRecordDetached& operator=(const TRecordDetached&) = delete;

private:
    Sorvex::ITaggedAccess* record;
};

} // namespace

// Null when the style is not in a text style sheet.
CTextStyles* CCharStyle::Sheet() const {
    return dynamic_cast<CTextStyles*>(List());
}

// The index returned carries a use of the font in the sheet. The caller must either store it in an
// element or give it back with DeleteAt. 0 means that no face was found and no use is owed.
int32_t CCharStyle::FaceFor(CTextStyles* sheet, int32_t font, uint32_t styleBits) {
    CFontDescriptor* descriptor = sheet ? sheet->FontAt(font) : nullptr;
    if (!descriptor) return 0;
    try {
        TempRef<IVLUnknown> instance(descriptor->AcquireInstance(TPX::IID_IFontInstance));
        if (!instance) return 0;
        TempRef<IVLUnknown> face(static_cast<TPX::IFontInstance*>(instance.Get())
                                     ->AcquireFaceForStyle(styleBits, 4, TPX::IID_IFontInstance));
        // A family without a better face: the font itself is the face.
        return sheet->AcquireDocuFont(face ? face.Get() : instance.Get());
    } catch (CException* e) {
        // A font the service cannot find stays as requested.
        e->Release();
        return 0;
    }
}

void CCharStyle::ReleaseFontUse() {
    if (!fontInUse) return;
    // The mark is taken off while the reference is still held. Clearing the pointer afterwards
    // makes a second call do nothing.
    if (TempRef<IVLUnknown> face(fontInUse->AcquireInterface(TPX::IID_IFontInstance)); face)
        static_cast<TPX::IFontInstance*>(face.Get())->SetUsed(false);
    fontInUse->Release();
    fontInUse = nullptr;
}

// Marks the font's instance as used and keeps it in fontInUse in place of the one before. When no
// instance can be had, the earlier use stays.
void CCharStyle::RegisterFontUse(int32_t font) {
    CTextStyles* sheet = Sheet();
    CFontDescriptor* descriptor = sheet ? sheet->FontAt(font) : nullptr;
    if (!descriptor) return;
    TStyleNotificationSuspender suspender(sheet->StyleDocument());
    IVLUnknown* instance = nullptr;
    try {
        instance = descriptor->AcquireInstance(TPX::IID_IFontInstance);
    } catch (CException* e) {
        e->Release();
    }
    // The same instance is already marked and held, so only the extra reference just acquired is
    // dropped.
    if (!instance || instance == fontInUse) {
        if (instance) instance->Release();
        return;
    }
    // The new instance is marked before the old one is let go; its reference then passes to
    // fontInUse.
    static_cast<TPX::IFontInstance*>(instance)->SetUsed(true);
    ReleaseFontUse();
    fontInUse = instance;
}

// Sets the resolved font, hands it to the drawing style and answers the style bits that the face
// itself brings, 0 when they cannot be had. When no matching is done, the requested font is used
// as it is.
uint32_t CCharStyle::ResolveFonts(Sorvex::ITaggedAccess* own, const TRCharProp* base,
                                  uint16_t flags) {
    TRCharProp& r = resolved;
    r.resolvedFont = r.requestedFont;
    CTextStyles* sheet = Sheet();
    const bool implicit = sheet && sheet->UsesImplicitTypeFaces();
    if (sheet && own && !(flags & kValidateNoFontMatch) &&
        (implicit || (flags & kValidateFontMatch))) {
        int32_t face = StoredFont(own, kCharPropResolvedFont);
        // The face already stored in the record is registered once per style object, even when the
        // match below is skipped.
        if (!(fontState & kFontStateUseRegistered)) {
            fontState |= kFontStateUseRegistered;
            if (face > 0) RegisterFontUse(face);
        }
        if (!(StyleFlags() & kStyleFontsMatched)) {
            // Set before the search, so a search that finds nothing is not repeated at each
            // validation while the flag stands.
            SetStyleFlags(kStyleFontsMatched, false);
            // Read while the record is still attached, before the scope below detaches it.
            const bool ownFont = Holds(own, kCharPropFont) || Holds(own, kCharPropStyleBits);
            TRecordDetached detached(own);
            // A style matches a face of its own if it sets a font or style bits, or if it has no
            // base to take one from.
            if (ownFont || BasedUpon() <= 0) {
                const int32_t found = FaceFor(sheet, r.requestedFont, r.styleBits);
                if (found > 0) {
                    RegisterFontUse(found);
                    // With face 5 stored and 7 found, the element takes 7 and the use of 5 is
                    // given back. With 5 found again, the element already holds its use, so the
                    // one that FaceFor added is returned.
                    if (found != face) {
                        // The derived element keeps the new use; the old one is given back.
                        const int32_t reference = found;
                        // The record is attached just for the write and detached again before the
                        // sheet's list changes.
                        own->Detach(false);
                        own->SetTypedData(kCharPropResolvedFont, kTypeTextStyleRef, &reference,
                                          sizeof reference);
                        own->Detach(true);
                        if (face > 0) sheet->DeleteAt(face);
                        face = found;
                    } else {
                        sheet->DeleteAt(found);
                    }
                }
            } else if (face > 0) {
                // A based style that sets neither font nor bits needs no face of its own. The
                // element goes before its use is given back, and the base's face applies below.
                own->Detach(false);
                own->Remove(kCharPropResolvedFont);
                own->Detach(true);
                sheet->DeleteAt(face);
                face = 0;
            }
        }
        // Without a stored face the base's resolved font counts, for example 7 if the base draws
        // with 7; a style without a base falls back to the requested font.
        if (face <= 0) face = base ? base->resolvedFont : r.requestedFont;
        r.resolvedFont = static_cast<int16_t>(face);
    }
    // The drawing style draws with the resolved font; the face's own bits show as set.
    CFontDescriptor* descriptor = sheet ? sheet->FontAt(r.resolvedFont) : nullptr;
    if (!descriptor) return 0;
    uint32_t faceBits = 0;
    try {
        TempRef<IVLUnknown> access(descriptor->AcquireInstance(TPX::IID_IFontAccess));
        if (!access) return 0;
        // The drawing style gets the font first, so it keeps it even when the face's bits cannot
        // be read.
        resolved.style.SetFontInstance(access.Get());
        TempRef<IVLUnknown> instance(access->AcquireInterface(TPX::IID_IFontInstance));
        if (instance)
            faceBits =
                static_cast<TPX::IFontInstance*>(instance.Get())->OwnStyleBits() & kStoredStyleBits;
    } catch (CException* e) {
        e->Release();
    }
    return faceBits;
}

// Finds the face that fits the record's font and style bits and writes it into the font element
// itself. A font element made this way is marked with kCharPropFontMatched, so that a later match
// can tell it from a font that was set directly.
void CCharStyle::MatchSchnitt(Sorvex::ITaggedAccess* record, uint16_t flags) {
    if (!record) return;
    CTextStyles* sheet = Sheet();
    const bool ownFont = Holds(record, kCharPropFont);
    TOnOffStyleBits pair;
    const bool ownBits = ReadOwn(record, kCharPropStyleBits, kTypeOnOffStyleBits, &pair);
    // With neither a font nor bits there is nothing to match, and a mark left from before would
    // have no font to describe.
    if (!ownFont && !ownBits) {
        record->Remove(kCharPropFontMatched);
        return;
    }
    // What the match measures against: resolving a style may write its own record, so the
    // record lets go of its element meanwhile, and the values are taken at once.
    auto* base = BasedUpon() > 0 ? dynamic_cast<CCharStyle*>(Base()) : nullptr;
    bool hasReference = false;
    uint32_t wanted = 0;
    uint32_t underline = kCodeNone;
    int32_t referenceFont = 1;
    int32_t baseFont = 0;
    {
        TRecordDetached detached(record);
        // A named style can be measured against its own resolved values when the flags ask for it;
        // otherwise the base serves, and without a base there is no reference.
        const TRCharProp* reference = ((flags & kMatchAgainstOwn) && Named()) ? GetStyleInfo(0)
                                      : base ? base->GetStyleInfo(0)
                                             : nullptr;
        if (reference) {
            hasReference = true;
            wanted = reference->style.GetStdStyles();
            underline = reference->underlineCode;
            referenceFont = reference->resolvedFont;
        }
        if (base) baseFont = base->GetStyleInfo(0)->resolvedFont;
    }
    // The off bits are cleared before the on bits are set, so a bit in both ends up set. For
    // example, wanted 3 with off 1 and on 4 gives 6.
    wanted = (wanted & ~pair.off) | pair.on;
    ReadOwn(record, kCharPropUnderline, kTypeEnumeration, &underline);
    if (underline == kCodeDoubleUnderline) wanted |= kStyleDoubleUnderline;
    if (underline == kCodeUnderline) wanted |= kStyleUnderline;
    const int32_t held = StoredFont(record, kCharPropFont);
    // The search starts from the record's own font, else from the reference's, else from font 1.
    int32_t start = ownFont ? held : hasReference ? referenceFont : 1;
    // A font that an earlier match put there is not a starting point: beginning again at the
    // base's font keeps one match from building on the result of another.
    if (ownFont && Holds(record, kCharPropFontMatched) && base) start = baseFont;
    int32_t face = 0;
    {
        TRecordDetached detached(record);
        face = FaceFor(sheet, start, wanted);
        if (face > 0 && ownFont && face == held) {
            sheet->DeleteAt(face); // the element holds this font's use already
            face = 0;
        }
    }
    // No other face was found, or the held one fits already, so the element stays as it is.
    if (face <= 0) return;
    const int32_t stored = face;
    record->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
    // Only the presence of this element counts, so it carries no data.
    if (!ownFont) record->SetData(kCharPropFontMatched, nullptr, 0);
    // The replaced font's use is given back only after the element names the new one: with 5 held
    // and 9 found, 9 is stored and then 5 is released.
    if (ownFont && held > 0) {
        TRecordDetached detached(record);
        sheet->DeleteAt(held);
    }
}

// Matches at once unless a base is still waiting for its own match. In that case the sheet is
// asked to postpone this one, since the base's resolved font and bits are what it would be
// measured against.
void CCharStyle::SafeMatchSchnitt(uint16_t flags) {
    if (!(flags & kMatchAgainstOwn)) {
        // The limit ends the walk even if the chain of bases runs in a circle; a limit of 10 looks
        // at nine bases at most.
        int32_t steps = BaseWalkLimit();
        for (CStyle* b = BasedUpon() > 0 ? Base() : nullptr; b && --steps > 0;
             b = b->BasedUpon() > 0 ? b->Base() : nullptr) {
            if (b->StyleFlags() & kStyleWaitsForMatch) {
                if (CTextStyles* sheet = Sheet()) sheet->PostponeMatchSchnitt(b, this, flags);
                return;
            }
        }
    }
    TStyleOwnData own(this);
    MatchSchnitt(own.Get(), flags);
}

// Puts the font that the value names into the record, or removes the element when the base already
// requests that font. Answers kStatusStyleChanged when the record changed, 0 when it did not, and
// kStatusStyleRefused without a sheet or a record.
int32_t CCharStyle::SetFont(const TValue* value, const TRCharProp* base,
                            Sorvex::ITaggedAccess* record, uint16_t flags) {
    CTextStyles* sheet = Sheet();
    if (!sheet || !record) return kStatusStyleRefused;
    int32_t font = 0;
    {
        TRecordDetached detached(record);
        // The resolved font arrives with a use that must end up in the element or be given back.
        font = sheet->ResolveFont(value, nullptr);
    }
    // The old font is read before the element is removed or overwritten, because its use has to be
    // given back afterwards.
    const int32_t before = StoredFont(record, kCharPropFont);
    const bool held = Holds(record, kCharPropFont);
    // Setting a font directly ends the matched state, and losing the mark counts as a change by
    // itself.
    bool changed = record->Remove(kCharPropFontMatched);
    int32_t status = 0;
    if (font <= 0 || (base && base->requestedFont == font)) {
        // The base's font (or none): the element goes and holds nothing.
        changed = record->Remove(kCharPropFont) || changed;
        if (font > 0) {
            TRecordDetached detached(record);
            sheet->DeleteAt(font);
        }
    } else {
        const int32_t reference = font;
        const int32_t stored =
            record->SetTypedData(kCharPropFont, kTypeTextStyleRef, &reference, sizeof reference);
        changed = stored > 0 || changed;
        if (held && before == font) {
            // The element held this font's use already.
            TRecordDetached detached(record);
            sheet->DeleteAt(font);
        }
    }
    // When 6 replaces 4, the element now holds the use of 6 and the use of 4 is returned here.
    if (held && before > 0 && before != font) {
        TRecordDetached detached(record);
        sheet->DeleteAt(before);
    }
    if (changed) {
        status = kStatusStyleChanged;
        if (!(flags & 0x4)) {
            // With implicit typefaces a change leaves an update pending. Without them a match is
            // left pending, and only for a style that is a parent of others.
            if (sheet->UsesImplicitTypeFaces())
                fontState |= kFontStateUpdatePending;
            else if (StyleFlags() & kStyleIsParent)
                fontState |= kFontStateMatchPending;
        }
    }
    return status;
}
