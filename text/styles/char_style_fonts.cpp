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
#include "graphics/values/font_metric_table.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/legacy_metric_converter.h"
#include "text/style_records/style_bits.h"
#include "text/styles/style_metric_hooks.h"
#include "text/styles/text_styles.h"

#include <vector>

namespace {

// Presence alone counts and the size is dropped, so a marker such as kCharPropFontMatched, which
// is stored without data, is tested the same way as a font element. A null record holds nothing.
bool Holds(Sorvex::ITaggedAccess* record, uint32_t tag) {
    int32_t size = 0;
    return record && record->Find(tag, &size, nullptr, false) != nullptr;
}

// Gives 0 for a missing element as well as for a reference whose index bits are 0, so callers test
// for a value above 0. The mask strips whatever the reference word carries beside the index.
int32_t StoredFont(Sorvex::ITaggedAccess* record, uint32_t tag) {
    int32_t reference = 0;
    if (!ReadOwn(record, tag, kTypeTextStyleRef, &reference)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
}

} // namespace

// Null when the style has no list or its list is not a CTextStyles, so the result needs a test
// before use.
CTextStyles* CCharStyle::Sheet() const {
    return dynamic_cast<CTextStyles*>(List());
}

// A result above 0 comes with a use of that descriptor: the caller either stores it in an element
// or gives it back with DeleteAt. 0 stands for no descriptor, no instance or an error from the
// font service, and callers then keep the fonts they have.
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

// fontInUse owns one reference and stands for one SetUsed(true) on the face. Both are undone here,
// and the null left behind makes a second call do nothing.
void CCharStyle::ReleaseFontUse() {
    if (!fontInUse) return;
    if (TempRef<IVLUnknown> face(fontInUse->AcquireInterface(TPX::IID_IFontInstance)); face)
        static_cast<TPX::IFontInstance*>(face.Get())->SetUsed(false);
    fontInUse->Release();
    fontInUse = nullptr;
}

// Moves the style's registered use to another font's instance. If that font has no descriptor or
// its instance cannot be acquired, the earlier registration stays in place.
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
    // The acquired instance carries a reference of its own. When it is the one registered already,
    // that extra reference has to go back or repeated calls would pile them up.
    if (!instance || instance == fontInUse) {
        if (instance) instance->Release();
        return;
    }
    // The new face is marked before the old one is given up, so there is no moment with neither
    // marked. The acquired reference passes to fontInUse and is therefore not released here.
    static_cast<TPX::IFontInstance*>(instance)->SetUsed(true);
    ReleaseFontUse();
    fontInUse = instance;
}

// Settles resolved.resolvedFont, starting from the requested font, and hands the matching instance
// to the drawing style. The result is the face's own style bits, cut down to kStoredStyleBits, or
// 0 when no instance could be reached.
uint32_t CCharStyle::ResolveFonts(Sorvex::ITaggedAccess* own, const TRCharProp* base,
                                  uint16_t flags) {
    TRCharProp& r = resolved;
    r.resolvedFont = r.requestedFont;
    CTextStyles* sheet = Sheet();
    const bool implicit = sheet && sheet->UsesImplicitTypeFaces();
    if (sheet && own && !(flags & kValidateNoFontMatch) &&
        (implicit || (flags & kValidateFontMatch))) {
        int32_t face = StoredFont(own, kCharPropResolvedFont);
        bool fontChanged = false;
        // The stored face is registered once per style; the state bit is set even when there is no
        // face, so later resolutions skip this step.
        if (!(fontState & kFontStateUseRegistered)) {
            fontState |= kFontStateUseRegistered;
            if (face > 0) RegisterFontUse(face);
        }
        if (!(StyleFlags() & kStyleFontsMatched)) {
            SetStyleFlags(kStyleFontsMatched, false);
            const bool ownFont = Holds(own, kCharPropFont) || Holds(own, kCharPropStyleBits);
            TRecordDetached detached(own);
            // A style needs a derived face of its own when it names a font or style bits itself,
            // or has no base to take one from. Otherwise the base's face applies, and a derived
            // element left from earlier is removed below.
            if (ownFont || BasedUpon() <= 0) {
                const int32_t found = FaceFor(sheet, r.requestedFont, r.styleBits);
                if (found > 0) {
                    RegisterFontUse(found);
                    // FaceFor added a use of the found face. Say 7 is stored: if 9 is found, 9 is
                    // written and the use of 7 is given back; if 7 is found again, the element
                    // already has its use and the new one is given back.
                    if (found != face) {
                        // The derived element keeps the new use; the old one is given back.
                        const int32_t reference = found;
                        // The guard above keeps the record detached, so it is attached just for
                        // the write and let go again before the sheet is called.
                        own->Detach(false);
                        own->SetTypedData(kCharPropResolvedFont, kTypeTextStyleRef, &reference,
                                          sizeof reference);
                        own->Detach(true);
                        if (face > 0) sheet->DeleteAt(face);
                        face = found;
                        fontChanged = true;
                    } else {
                        sheet->DeleteAt(found);
                    }
                }
            } else if (face > 0) {
                own->Detach(false);
                own->Remove(kCharPropResolvedFont);
                own->Detach(true);
                sheet->DeleteAt(face);
                face = 0;
                fontChanged = true;
            }
        }
        // Runs after the guard's block has ended, so the sheet gets the record attached again.
        if (fontChanged) sheet->StyleFontsChanged(own);
        // With no face of its own the style draws with its base's resolved font; without a base,
        // with the font it asked for.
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
        // The drawing style gets its font before the bits are read, so an error while reading them
        // costs only the bits: faceBits stays 0 and the font is kept.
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

// Rewrites the font element itself to the face that fits the style bits, the way typefaces work
// without derived elements. A font put there by matching alone is marked with
// kCharPropFontMatched, so that it can be told from one the user chose.
void CCharStyle::MatchSchnitt(Sorvex::ITaggedAccess* record, uint16_t flags) {
    if (!record) return;
    CTextStyles* sheet = Sheet();
    const bool ownFont = Holds(record, kCharPropFont);
    TOnOffStyleBits pair;
    const bool ownBits = ReadOwn(record, kCharPropStyleBits, kTypeOnOffStyleBits, &pair);
    // With neither a font nor style bits of its own the style inherits its face, so there is
    // nothing to match and a marker would be stale.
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
        // A named style can be measured against its own resolved values when the flag asks for it;
        // otherwise the base is the measure. With neither, matching starts from font 1 and no
        // inherited bits.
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
    // The record's pair is laid over the reference: bits switched off go first, then those
    // switched on are added. With reference bits 0x3, off 0x1 and on 0x4 the face is sought for
    // 0x6.
    wanted = (wanted & ~pair.off) | pair.on;
    // The record's own underline code, if it has one, replaces the reference's. Underlining is
    // kept apart from the style bits, so it is turned into bits here before the face is sought.
    ReadOwn(record, kCharPropUnderline, kTypeEnumeration, &underline);
    if (underline == kCodeDoubleUnderline) wanted |= kStyleDoubleUnderline;
    if (underline == kCodeUnderline) wanted |= kStyleUnderline;
    const int32_t held = StoredFont(record, kCharPropFont);
    int32_t start = ownFont ? held : hasReference ? referenceFont : 1;
    // A marked font is the result of an earlier match, so the search starts from the base's font
    // again. If the base has 3 and the last match stored 8, going on from 8 would measure the new
    // bits against a face already chosen for the old ones.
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
    // Nothing was found, or the element already names the right face; the record stays as it is.
    if (face <= 0) return;
    const int32_t stored = face;
    record->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
    // Only a style that had no font is marked here. A marker present beforehand stays, and a font
    // the user set stays unmarked although its face has been replaced.
    if (!ownFont) record->SetData(kCharPropFontMatched, nullptr, 0);
    // The element names the new face by now, so the old face's use can be given back, with the
    // record detached during the sheet's call.
    if (ownFont && held > 0) {
        TRecordDetached detached(record);
        sheet->DeleteAt(held);
    }
}

// Matching against a base that is itself waiting for a match would measure against values about to
// change. If such a base is found anywhere along the chain, this style is queued behind it
// instead.
void CCharStyle::SafeMatchSchnitt(uint16_t flags) {
    if (!(flags & kMatchAgainstOwn)) {
        // The limit ends the walk even if the chain of bases should run in a circle.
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

// Stores the font the value names, or removes the element when it would only repeat the base's
// font. ResolveFont's result brings a use along, which either stays with the element or is given
// back.
int32_t CCharStyle::SetFont(const TValue* value, const TRCharProp* base,
                            Sorvex::ITaggedAccess* record, uint16_t flags) {
    CTextStyles* sheet = Sheet();
    if (!sheet || !record) return kStatusPropertyRefused;
    int32_t font = 0;
    {
        TRecordDetached detached(record);
        font = sheet->ResolveFont(value, nullptr);
    }
    // A stored element that names no font descriptor (another style, even this one) holds no
    // font's use: giving one back would release what it names.
    const int32_t before = StoredFont(record, kCharPropFont);
    const bool held = Holds(record, kCharPropFont) && sheet->FontAt(before) != nullptr;
    // A font set explicitly is no longer the product of matching, so the marker goes whatever
    // happens to the font element.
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
        // Setting font 4 over a stored 4 leaves two uses for one element, so one is given back.
        if (held && before == font) {
            // The element held this font's use already.
            TRecordDetached detached(record);
            sheet->DeleteAt(font);
        }
    }
    // The element named another font before. Going from 4 to 6, the element now holds 6 and the
    // use of 4 is given back.
    if (held && before > 0 && before != font) {
        TRecordDetached detached(record);
        sheet->DeleteAt(before);
    }
    if (changed) {
        status = kStatusStyleChanged;
        // The face does not follow at once: a pending bit is left in fontState, one for implicit
        // typefaces, another for a parent style without them. Flag 0x4 suppresses both.
        if (!(flags & 0x4)) {
            if (sheet->UsesImplicitTypeFaces())
                fontState |= kFontStateUpdatePending;
            else if (StyleFlags() & kStyleIsParent)
                fontState |= kFontStateMatchPending;
        }
    }
    return status;
}

// ---- typefaces ----

void CCharStyle::UpdateTypeFaceAfterStyleChange(Sorvex::ITaggedAccess* record,
                                                const TOnOffStyleBits& before,
                                                const TOnOffStyleBits& after) {
    CTextStyles* sheet = Sheet();
    if (!sheet || !record) return;
    auto* base = BasedUpon() > 0 ? dynamic_cast<CCharStyle*>(Base()) : nullptr;
    int32_t baseFont = 0;
    uint32_t baseBits = 0;
    if (base) {
        // Reading the base may resolve it, so the record is detached meanwhile and the two values
        // are copied out.
        TRecordDetached detached(record);
        const TRCharProp* b = base->GetStyleInfo(0);
        baseFont = b->requestedFont;
        baseBits = b->styleBits;
    }
    const int32_t held = StoredFont(record, kCharPropFont);
    const int32_t font = held > 0 ? held : baseFont;
    CFontDescriptor* descriptor = sheet->FontAt(font);
    if (!descriptor) return;
    // Bits newly switched on or newly switched off. With on going from 0x1 to 0x3 and off from 0
    // to 0x4, the result is 0x6; a bit that merely stays on or off does not count.
    const uint32_t switched = (after.on & ~before.on) | (after.off & ~before.off);
    int32_t face = 0;
    {
        TRecordDetached detached(record);
        try {
            TempRef<IVLUnknown> access(descriptor->AcquireInstance(TPX::IID_IFontAccess));
            TempRef<IVLUnknown> family(access ? static_cast<TPX::IFontAccess*>(access.Get())
                                                    ->AcquireFamily(TPX::IID_IFontFamily)
                                              : nullptr);
            if (!family) return;
            auto* f = static_cast<TPX::IFontFamily*>(family.Get());
            int32_t coverage[2] = {0, 0};
            f->GetStyleCoverage(coverage);
            // The font is replaced only if a switched bit is present in both coverage words of the
            // family; otherwise the element stays untouched.
            if (!(uint32_t(coverage[0]) & uint32_t(coverage[1]) & switched)) return;
            // The bits in effect after the change: those the style switches on, plus the base's
            // bits that it does not switch off.
            const auto wanted = static_cast<int32_t>(after.on | (baseBits & ~after.off));
            TempRef<IVLUnknown> found(
                f->AcquireMatchingInstance(0, &wanted, 0, TPX::IID_IFontInstance));
            if (!found) return;
            face = sheet->AcquireDocuFont(found.Get());
        } catch (CException* e) {
            // A font the service cannot find keeps the font as it is.
            e->Release();
            return;
        }
        if (face == held) {
            sheet->DeleteAt(face); // the element holds this font's use already
            return;
        }
    }
    const int32_t stored = face;
    record->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
    // The use of the replaced font is given back after the element has been rewritten. A style
    // that had inherited its font had no use to return.
    if (held > 0) {
        TRecordDetached detached(record);
        sheet->DeleteAt(held);
    }
}

// Drops the display, both drawing styles and the valid state, so that the next validation builds
// them anew. The other resolved values keep their old contents until then.
void CCharStyle::ForgetResolution() {
    FreeDisplay();
    resolved.style = RStyle();
    resolved.smallCapsStyle = RStyle();
    SetStateBits(kStyleStateValid, false);
}

// Converts the stored fonts between the two schemes. Switching on derives a face from the font
// element; switching off moves the derived face into the font element.
void CCharStyle::SetUseImplicitTypeFaceProp(bool on) {
    CTextStyles* sheet = Sheet();
    if (!sheet) return;
    // Read before the own record is opened, because resolving a style may write that same record.
    const uint32_t bits = IsValid() || Index() > 0 ? GetStyleInfo(0)->styleBits : 0;
    {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* record = own.Get();
        if (!record) return;
        const int32_t font = StoredFont(record, kCharPropFont);
        const int32_t face = StoredFont(record, kCharPropResolvedFont);
        if (on) {
            if (font > 0) {
                int32_t found = 0;
                {
                    TRecordDetached detached(record);
                    found = FaceFor(sheet, font, bits);
                }
                // A new face replaces the derived element and the old one's use is given back. If
                // the face is stored already, the use FaceFor added is the surplus one.
                if (found > 0 && found != face) {
                    const int32_t stored = found;
                    record->SetTypedData(kCharPropResolvedFont, kTypeTextStyleRef, &stored,
                                         sizeof stored);
                    if (face > 0) {
                        TRecordDetached detached(record);
                        sheet->DeleteAt(face);
                    }
                } else if (found > 0) {
                    TRecordDetached detached(record);
                    sheet->DeleteAt(found);
                }
                if (Holds(record, kCharPropFontMatched)) {
                    // A font only matching put there: the style inherits its font again.
                    record->Remove(kCharPropFontMatched);
                    record->Remove(kCharPropFont);
                    TRecordDetached detached(record);
                    sheet->DeleteAt(font);
                }
            }
        } else if (face > 0) {
            // With font 3 and face 8, the font element becomes 8, the derived element goes and the
            // use of 3 is given back. Without a font element, 8 is stored with the marker, so that
            // switching on again can remove it. The use of 8 only changes its element and is not
            // given back.
            const bool hadFont = Holds(record, kCharPropFont);
            const int32_t stored = face;
            record->SetTypedData(kCharPropFont, kTypeTextStyleRef, &stored, sizeof stored);
            if (!hadFont) record->SetData(kCharPropFontMatched, nullptr, 0);
            // The derived element's use moves to the font element.
            record->Remove(kCharPropResolvedFont);
            if (hadFont && font > 0) {
                TRecordDetached detached(record);
                sheet->DeleteAt(font);
            }
        }
    }
    // Done after the record's scope has closed; when no record was available the method has
    // returned earlier and neither flag nor resolution is touched.
    SetStyleFlags(kStyleFontsMatched, !on);
    ForgetResolution();
}

// Validates first, because the mapping belongs to the resolved face and not to the requested font.
// Null when that face has no descriptor or no access; an exception from the font service is not
// caught here and reaches the caller.
IVLUnknown* CCharStyle::AcquireVL5Mapping(int32_t kind, const TGUID& iid) {
    Validate(0);
    CTextStyles* sheet = Sheet();
    CFontDescriptor* descriptor = sheet ? sheet->FontAt(resolved.resolvedFont) : nullptr;
    if (!descriptor) return nullptr;
    TempRef<IVLUnknown> access(descriptor->AcquireInstance(TPX::IID_IFontAccess));
    if (!access) return nullptr;
    return static_cast<TPX::IFontAccess*>(access.Get())->AcquireSymbolMapping(kind, iid);
}

// ---- stored style metrics ----

std::vector<int32_t> CCharStyle::StoredMetrics(Sorvex::ITaggedAccess* record) {
    // A copy, so callers can remove or rewrite the element and still give back the uses it held.
    std::vector<int32_t> list;
    if (!record) return list;
    int16_t metrics[kMaxStyleMetrics] = {};
    const int32_t n =
        record->GetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics, sizeof metrics);
    // The size comes back in bytes: 6 bytes make three entries. A result of 0 or less gives an
    // empty list.
    for (int32_t k = 0; k < n / static_cast<int32_t>(sizeof(int16_t)) && k < kMaxStyleMetrics; ++k)
        list.push_back(metrics[k]);
    return list;
}

// An empty list removes the element instead of storing one without entries. Indexes are narrowed
// to 16 bits and entries past kMaxStyleMetrics are not written.
void CCharStyle::WriteStoredMetrics(Sorvex::ITaggedAccess* record,
                                    const std::vector<int32_t>& list) {
    if (list.empty()) {
        record->Remove(kCharPropStyleMetrics);
        return;
    }
    int16_t metrics[kMaxStyleMetrics] = {};
    size_t n = 0;
    for (; n < list.size() && n < static_cast<size_t>(kMaxStyleMetrics); ++n)
        metrics[n] = static_cast<int16_t>(list[n]);
    record->SetTypedData(kCharPropStyleMetrics, kTypeStyleMetrics, metrics,
                         static_cast<uint32_t>(n * sizeof(int16_t)));
}

// Drops the stored metrics of this style and, unless flag 0x4 is set, of the styles based on it,
// level by level. A null record has nothing to drop, but the change is still passed on.
void CCharStyle::SetMetricInvalid(Sorvex::ITaggedAccess* record, uint32_t tag, uint16_t flags) {
    CTextStyles* sheet = Sheet();
    if (!(flags & 0x4)) SetStyleFlags(kStyleMetricsValid, true);
    if (record) {
        // The list is read before the element is removed, since its entries are needed to give
        // back their uses.
        const std::vector<int32_t> metrics = StoredMetrics(record);
        if (record->Remove(kCharPropStyleMetrics) && sheet) {
            TRecordDetached detached(record);
            for (const int32_t metric : metrics)
                sheet->DeleteAt(metric);
        }
    }
    if ((flags & 0x4) || !sheet) return;
    // A style's own element hides a change of the same property in its base, so that branch is
    // skipped. Style bits are the exception: a style's on and off pair is laid over the base's
    // bits, so a change below still shows through.
    const bool all = tag == 0 || tag == kCharPropStyleBits;
    TStyleListIterator styles(sheet, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* s = nullptr; styles.PlusPlus(&s);) {
        auto* style = dynamic_cast<CCharStyle*>(s);
        if (!style || style == this || style->BasedUpon() != Index()) continue;
        TStyleOwnData own(style);
        if (!all && Holds(own.Get(), tag)) continue;
        style->SetMetricInvalid(own.Get(), tag, flags);
    }
}

// The entries are checked before their uses are given back, as DeleteAt may end an element's life.
// The style is invalidated only if an entry was invalid or the hooks do not count it as a runtime
// metric.
void CCharStyle::RemoveMetric(Sorvex::ITaggedAccess* record) {
    CTextStyles* sheet = Sheet();
    if (!record || !sheet) return;
    const std::vector<int32_t> metrics = StoredMetrics(record);
    bool resolveAgain = false;
    IStyleMetricHooks* hooks = StyleMetricHooks();
    for (const int32_t metric : metrics)
        if (metric <= 0 || !sheet->Elements() || !sheet->Elements()->ElementValid(metric) ||
            (hooks && !hooks->IsRuntimeMetric(sheet, metric, resolved.style)))
            resolveAgain = true;
    if (record->Remove(kCharPropStyleMetrics)) {
        TRecordDetached detached(record);
        for (const int32_t metric : metrics)
            sheet->DeleteAt(metric);
    }
    SetStyleFlags(kStyleMetricsValid, true);
    if (resolveAgain) Invalidate(0, kInvalMetricsDropped);
}

// Takes out the stored metrics whose kind is among the given ones and keeps the rest. With 11, 12
// and 13 stored and only 12 matching, 11 and 13 are written back and the use of 12 is given back.
bool CCharStyle::OverrideMetric(uint16_t kinds) {
    CTextStyles* sheet = Sheet();
    IStyleMetricHooks* hooks = StyleMetricHooks();
    if (!sheet || !hooks) return false;
    bool dropped = false;
    {
        TStyleOwnData own(this);
        Sorvex::ITaggedAccess* record = own.Get();
        if (!record) return false;
        std::vector<int32_t> kept;
        std::vector<int32_t> gone;
        for (const int32_t metric : StoredMetrics(record)) {
            const uint32_t kind = hooks->TestKind(sheet, metric, kinds);
            if (kind == 0) {
                kept.push_back(metric);
                continue;
            }
            gone.push_back(metric);
            // The drawing style loses the metric at once and does not wait for the next
            // validation.
            resolved.style.ResetMetric(kind);
        }
        if (!gone.empty()) {
            dropped = true;
            WriteStoredMetrics(record, kept);
            TRecordDetached detached(record);
            for (const int32_t metric : gone)
                sheet->DeleteAt(metric);
        }
    }
    // Invalidated only after the record's scope has closed. The result tells whether anything was
    // dropped.
    if (dropped) {
        SetStyleFlags(kStyleMetricsValid, true);
        Invalidate(0, kInvalMetricsDropped);
    }
    return dropped;
}

// Collects the hooks' answers for the stored metrics into one set of bits. The list is copied
// first so that the record is closed again while the hooks run.
uint16_t CCharStyle::MetricCheck() {
    Validate(0);
    CTextStyles* sheet = Sheet();
    IStyleMetricHooks* hooks = StyleMetricHooks();
    if (!sheet || !hooks) return 0;
    std::vector<int32_t> metrics;
    {
        TStyleOwnData own(this);
        metrics = StoredMetrics(own.Get());
    }
    uint16_t answer = 0;
    for (const int32_t metric : metrics)
        answer |= hooks->CheckMetric(sheet, metric, resolved.style);
    return answer;
}

void CCharStyle::UpdateMetricForImplicitTypeFaceProp() {
    CTextStyles* sheet = Sheet();
    IStyleMetricHooks* hooks = StyleMetricHooks();
    if (!sheet || !hooks) return;
    // The fonts of the record, else of the nearest base that names them.
    int32_t requested = 0;
    int32_t face = 0;
    int32_t steps = BaseWalkLimit();
    // The two fonts are looked up separately and may come from different styles: with font 5 here
    // and face 9 in the base, the pair is 5 and 9. The walk ends once both are found.
    for (CStyle* s = this; s && --steps > 0 && (requested <= 0 || face <= 0);
         s = s->BasedUpon() > 0 ? s->Base() : nullptr) {
        TStyleOwnData own(s);
        if (requested <= 0) requested = StoredFont(own.Get(), kCharPropFont);
        if (face <= 0) face = StoredFont(own.Get(), kCharPropResolvedFont);
    }
    // Without a face, or with the requested font as its own face, the stored metrics already
    // belong to the right font.
    if (face <= 0 || face == requested) return;
    TStyleOwnData own(this);
    Sorvex::ITaggedAccess* record = own.Get();
    const std::vector<int32_t> metrics = StoredMetrics(record);
    if (metrics.empty()) return;
    std::vector<int32_t> next;
    {
        TRecordDetached detached(record);
        for (const int32_t metric : metrics) {
            // The equivalent is acquired before the old metric is given back, so if both are the
            // same element it keeps a use throughout. A metric without an equivalent falls out of
            // the list.
            const int32_t equivalent = hooks->AcquireEquivalentMetric(sheet, metric, face);
            if (equivalent > 0) next.push_back(equivalent);
            sheet->DeleteAt(metric);
        }
    }
    if (next != metrics) WriteStoredMetrics(record, next);
}

// Flags of 0 let the change run on to the styles based on this one. Without a record nothing
// happens, not even for them.
void CCharStyle::MetricsChanged(uint32_t tag) {
    TStyleOwnData own(this);
    if (own.Get()) SetMetricInvalid(own.Get(), tag, 0);
}

void CCharStyle::MetricsConverted() {
    SetStyleFlags(kStyleMetricsValid, true);
    fontState &= static_cast<uint16_t>(~(kFontStateMetricsAttached));
    ForgetResolution();
}

// Storing depends on the document: its flag must be set and it must not be the home document.
// Elsewhere the tables live in the drawing style alone.
bool CCharStyle::StoresMetrics() const {
    CStyleList* list = List();
    CMivoDocument* document = list ? list->StyleDocument() : nullptr;
    return document && (document->PersFlags() & kPersBit2) &&
           document != CMivoDocument::HomeDocument();
}

// Attaches the stored metrics to the drawing style and makes the tables still missing. retry is
// only ever set to true here, so the caller must clear it beforehand; a true value stops the work
// before tables are made.
void CCharStyle::ValidateMetrices(TRCharProp* record, CFontDescriptor* font,
                                  Sorvex::ITaggedAccess* ownRecord, bool* retry) {
    CTextStyles* sheet = Sheet();
    IStyleMetricHooks* hooks = StyleMetricHooks();
    if (!sheet || !hooks || !record || !font || !ownRecord || !retry) return;
    const int32_t fontIndex = font->Index();
    const bool stored = StoresMetrics();
    std::vector<int32_t> list = stored ? StoredMetrics(ownRecord) : std::vector<int32_t>{};
    if (TLegacyMetricConverter* converter = sheet->LegacyConverter()) {
        // An older document being brought up to date: the indexes are the old ones, which the
        // converter turns into style metrics; the style resolves again afterwards.
        if (!list.empty()) {
            std::vector<int16_t> old(list.begin(), list.end());
            converter->NoteStyle(static_cast<int16_t>(Index()), static_cast<int16_t>(fontIndex),
                                 old.data(), static_cast<int32_t>(old.size()));
        }
        *retry = true;
        return;
    }
    bool changed = false;
    bool haveWidths = false;
    bool haveKerning = false;
    bool haveVertical = false;
    {
        TRecordDetached detached(ownRecord);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const int32_t metric = *it;
            // An entry whose element is gone asks for another resolution, yet the remaining
            // entries are still attached.
            if (metric <= 0 || !sheet->Elements() || !sheet->Elements()->ElementValid(metric)) {
                *retry = true;
                continue;
            }
            switch (hooks->AttachStoredMetric(sheet, metric, fontIndex, &record->style)) {
            case kMetricWidths:
                haveWidths = true;
                break;
            case kMetricKerning:
                haveKerning = true;
                break;
            case kMetricVertical:
                haveVertical = true;
                break;
            default:
                break;
            }
        }
    }
    if (*retry) return;
    const bool wantKerning = (record->styleBits & kStyleBitKerning) != 0;
    // Widths are needed in any case, kerning only if the style bits ask for it, vertical metrics
    // only if the document stores them. A storing document with widths alone thus still needs a
    // vertical table, while another one does not.
    const bool needed = !haveWidths || (wantKerning && !haveKerning) || (stored && !haveVertical);
    if (sheet->ValidationState() != kSheetValidated) {
        // Tables are made once the sheet's styles stand; this style resolves again then.
        if (needed) *retry = true;
        return;
    }
    SetStyleFlags(kStyleMetricsValid, false);
    fontState &= static_cast<uint16_t>(~(kFontStateMetricsAttached));
    {
        TRecordDetached detached(ownRecord);
        // Puts a new table into the drawing style and, when metrics are stored, into the list.
        const auto attach = [&](TFMTable* table) {
            // Each table arrives with a reference that is released once the drawing style has been
            // given it. When the list is full the table still serves for drawing but gets no
            // stored entry.
            if (!table) return;
            record->style.SetMetric(table);
            if (stored && list.size() < static_cast<size_t>(kMaxStyleMetrics)) {
                const int32_t metric = hooks->AcquireDocuMetric(sheet, table, fontIndex);
                if (metric > 0) {
                    list.push_back(metric);
                    changed = true;
                }
            }
            table->Release();
        };
        if (!haveWidths)
            attach(hooks->AcquireWidthTable(sheet, fontIndex, record->style.GetSize()));
        if (wantKerning && !haveKerning) attach(hooks->AcquireKernTable(sheet, fontIndex));
        if (stored && !haveVertical) attach(hooks->CreateVerticalMetricTable(record->style));
    }
    // Written after the guard's block has ended, when the record is attached again, and only if an
    // entry was added.
    if (changed) WriteStoredMetrics(ownRecord, list);
}
