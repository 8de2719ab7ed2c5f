/*
 * Keeps a document's sheet of text styles: it finds entries by index, counts their uses, sets the
 * style slot of a piece of text and holds a default character and a default paragraph style. A new
 * sheet gets its defaults from InitList. A stored one gets its checks in FlattenExtra, where an
 * old format is brought up to date and use counts are repaired before the defaults are checked,
 * character styles validated and a font supplied. An index obtained by resolving or transferring
 * carries one use, which must end up in a slot or go back through DeleteAt. Both defaults are
 * 16-bit indexes, with 0 for none.
 */
#include "text/styles/text_styles.h"

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/style_use_counts.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/storage_item.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/streams/item_stream.h"
#include "core/lists/use_var_list.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "graphics/typography/font_interfaces.h"
#include "text/styles/fonts_list.h"
#include "text/styles/legacy_metric_converter.h"
#include "text/styles/para_style.h"
#include "text/styles/style_metric.h"
#include "text/styles/font_descriptor.h"

TClass CTextStyles::sClass(kCTextStylesClassTag, kCStyleListClassTag, 1,
                           &CTextStyles::RegisterClass);

namespace {

CObject* MakeTextStyles(const RItem& item, TClassInstanceSize size) {
    return new CTextStyles(item, size);
}

} // namespace

void CTextStyles::RegisterClass() {
    RegisterDropMessages();
    const int32_t c = gClassList->RegisterClass(&sClass, 1, sizeof(CTextStyles), &MakeTextStyles);
    // Both defaults are stored as bare 16-bit indexes, not as counted references, so after reading
    // they can name an entry that no longer fits; RepairDefaults checks them.
    gClassList->AddField(c, kFieldDefaultCharStyle, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CTextStyles, defaultCharStyle));
    gClassList->AddField(c, kFieldDefaultParaStyle, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CTextStyles, defaultParaStyle));
    // The field stays registered so that the metric records of older documents can be read; the
    // update after loading takes the list out again.
    gClassList->AddField(c, kFieldLegacyMetricList, kTypeLegacyMetricList, 0,
                         VL_FIELD_OFFSET(CTextStyles, legacyMetrics));
}

// Unlike the constructor for a new sheet, this one leaves kSheetImplicitTypeFaces alone, because
// the flag word is persistent and a stored sheet brings its own setting.
CTextStyles::CTextStyles(const RItem& item, TClassInstanceSize size) : CStyleList(item, size) {
    SetStyleRefType(kTypeTextStyleRef);
    validationState = 0; // the character styles read are validated once the sheet is read
    BindFontCollection();
}

namespace {

// Accepts null, since a group nobody asked for has no placeholder. The list is forgotten before
// the release, as the sheet is going away and the placeholder must not refer back to it.
void ReleasePlaceholder(CStyle* placeholder) {
    if (!placeholder) return;
    placeholder->ForgetList();
    placeholder->Release();
}

} // namespace

CTextStyles::CTextStyles(const CObject* owner, CActor* next, uint16_t flags, int32_t index)
    : CStyleList(owner, next, flags, index) {
    SetStyleRefType(kTypeTextStyleRef);
    AddSectionFlags(kSheetImplicitTypeFaces);
    BindFontCollection();
}

CTextStyles::~CTextStyles() {
    // The document's pointer is cleared only when it names this very sheet, so destroying another
    // sheet of the same document leaves the current one in place.
    if (CMivoDocument* document = StyleDocument())
        if (document->TextStyles() == this) document->SetTextStyles(nullptr);
    ReleasePlaceholder(charGroup);
    ReleasePlaceholder(paraGroup);
    if (legacyMetrics) legacyMetrics->Release();
    // The two font lists are not counted by the sheet, so they are detached rather than released.
    if (fontsLists) fontsLists->Detach();
    fontsLists = nullptr;
    if (typeFaces) typeFaces->Detach();
    typeFaces = nullptr;
    converter.reset();
    if (fontCollection) fontCollection->Release();
}

// Only -2 and -3 are handled here; any other index goes to the base list. A placeholder is made
// with base 0 and stands for its group without taking up an entry.
CStyle* CTextStyles::StyleAt(int32_t index, uint32_t kind) {
    if (index != kCharStyleGroup && index != kParaStyleGroupIndex)
        return CStyleList::StyleAt(index, kind);
    // Bound by reference to the member, so the object made below is stored there and the next
    // request returns the same one.
    CStyle*& placeholder = index == kCharStyleGroup ? charGroup : paraGroup;
    if (!placeholder) {
        // The placeholders belong to the run-time home: they are never stored.
        CMivoDocument* document = StyleDocument();
        placeholder = new CStyle(document ? document->RuntimeOnlyHome() : nullptr);
        placeholder->Initialize(this, index, 0, 0, 0);
    }
    return placeholder;
}

CStyleList* CTextStyles::InheritList() {
    CMivoDocument* document = StyleDocument();
    CMivoDocument* inherited = document ? document->InheritDocu() : nullptr;
    CTextStyles* sheet = inherited ? inherited->TextStyles() : nullptr;
    // A sheet that turned up as its own parent would make a walk along the chain endless, so it
    // counts as having none.
    return sheet == this ? nullptr : sheet;
}

// Kind 0 accepts an entry of any class. Only when that finds nothing is the class tag passed on,
// which lets the base list answer with a style of that class.
CStyle* CTextStyles::TextStyleAt(int32_t index, uint32_t classTag) {
    CStyle* style = StyleAt(index, 0);
    return style ? style : StyleAt(index, classTag);
}

// The caller must give the added use back through DeleteAt. With no default set the result is 0
// and no use is taken.
int32_t CTextStyles::DefaultCharStyle() {
    if (defaultCharStyle > 0) UseFreeAt(defaultCharStyle, true);
    return defaultCharStyle;
}

int32_t CTextStyles::DefaultParaStyle() {
    if (defaultParaStyle > 0) UseFreeAt(defaultParaStyle, true);
    return defaultParaStyle;
}

int32_t CTextStyles::DefaultStyleIndex(uint32_t classTag) {
    if (classTag == kCCharStyleClassTag) return DefaultCharStyle();
    if (classTag == kCParaStyleClassTag) return DefaultParaStyle();
    return 0;
}

// The counterpart of DefaultStyleIndex for a mere look: it adds no use, so the caller has nothing
// to give back.
CStyle* CTextStyles::DefaultSheet(uint32_t classTag) {
    const int32_t index = classTag == kCCharStyleClassTag   ? defaultCharStyle
                          : classTag == kCParaStyleClassTag ? defaultParaStyle
                                                            : 0;
    return index > 0 ? StyleAt(index, classTag) : nullptr;
}

// The component number sits in the low bits under the group code: component 5 enters 0x1000005 for
// characters and 0x5000005 for paragraphs.
void CTextStyles::AddToInventoryList(CList32* list) {
    if (!list) return;
    list->InsertInOrder(ComponentIndex() | kCharGroupCode);
    list->InsertInOrder(ComponentIndex() | kParaGroupCode);
}

// Gives one use back. The special cases below matter only for the last use, because only then can
// the entry disappear.
void CTextStyles::DeleteAt(int32_t index) {
    CUseVarList* elements = Elements();
    if (index <= 0 || !elements || !elements->ElementValid(index)) return;
    if (elements->UseCountAt(index) > 1) return CStyleList::DeleteAt(index);
    // The cached object is tried first, so that an entry is brought in through StyleAt only when
    // it is not loaded.
    CStyle* style = CachedStyle(index);
    if (!style) style = StyleAt(index, 0);
    // Only paragraph styles already in the cache are searched. On a match the method returns
    // without lowering the count, so the entry keeps its last use and the paragraph style's
    // pointer stays valid.
    if (auto* charStyle = dynamic_cast<CCharStyle*>(style)) {
        // A paragraph style still reading it keeps it.
        for (int32_t i = 1; i <= elements->Count(); ++i)
            if (auto* para = dynamic_cast<CParaStyle*>(CachedStyle(i)))
                if (para->PeekCharStyleCache() == charStyle) return;
    }
    if (auto* para = dynamic_cast<CParaStyle*>(style)) {
        // Its character style goes with it when nothing else uses that.
        CCharStyle* charStyle = para->PeekCharStyleCache();
        // The index is read now because the character style object may be gone once the paragraph
        // style is deleted.
        const int32_t charIndex = charStyle ? charStyle->Index() : 0;
        // The extra use keeps the character style alive while the paragraph style goes. If the
        // paragraph style held the only use, the count runs 1, 2, 1 and the DeleteAt below removes
        // the entry; with one other user it runs 2, 3, 2, 1 and the entry stays.
        if (charIndex > 0) UseFreeAt(charIndex, true);
        CStyleList::DeleteAt(index);
        if (charIndex > 0) DeleteAt(charIndex);
        return;
    }
    CStyleList::DeleteAt(index);
}

// Works in two ways: a style tag replaces the index in the slot, while other tags go to
// SetDirectStyleProp, which edits a variant. The slot owns one use of the style it names, and each
// path below keeps that balance.
int32_t CTextStyles::SetDirectProperty(int16_t* slot, uint32_t tag, const TValue* value,
                                       uint16_t flags) {
    if (!slot) return kStatusPropertyRefused;
    const bool charTag = tag == kCharPropStyleToken || tag == kCCharStyleClassTag;
    const bool paraTag = tag == kParaPropSheetToken || tag == kCParaStyleClassTag;
    CStyle* current = *slot > 0 ? CStyleList::StyleAt(*slot, 0) : nullptr;
    // Any other property, and a style tag aimed at a slot of the other kind, changes the
    // holder's own variant of its style.
    const bool otherKind =
        current && ((charTag && current->Kind() == kCParaStyleClassTag) ||
                    (tag == kCParaStyleClassTag && current->Kind() == kCCharStyleClassTag));
    if ((!charTag && !paraTag) || otherKind) {
        uint32_t slotKind = current ? current->Kind() : 0;
        if (!current) {
            // With an empty slot the tag itself decides the kind. Bit 0x1 is tested first, so a
            // tag that is both a character and a paragraph property (info 0x3) yields a character
            // style.
            const uint16_t info = TextStylesInfo(tag);
            slotKind = (info & 0x1) ? kCCharStyleClassTag : (info & 0x2) ? kCParaStyleClassTag : 0;
        }
        if (slotKind == 0) return kStatusPropertyRefused;
        return SetDirectStyleProp(slot, slotKind, tag, value, flags);
    }
    const uint32_t kind = charTag ? kCCharStyleClassTag : kCParaStyleClassTag;
    // The index comes back with one use for this method, which is either handed to the slot or
    // returned on the way out.
    const int32_t index = ResolveStyleReference(value, kind);
    // The slot already holds its own use of this style, so the one just resolved goes back and 0
    // reports that nothing changed.
    if (index != 0 && index == *slot) {
        DeleteAt(index);
        return 0;
    }
    if (index > 0) {
        CStyle* style = CStyleList::StyleAt(index, 0);
        // A reference may name a style of the wrong kind. Its use goes back and the slot keeps its
        // old index, though the status is the same as for a change.
        if (!style || style->Kind() != kind) {
            DeleteAt(index);
            return kStatusStyleChanged;
        }
    }
    // Index 0 clears the slot, but only for callers that allow no style through flag bit 0x1.
    if (index == 0 && !(flags & 0x1)) return kStatusNoStyleNamed;
    // The old use is dropped only after the new style was resolved and checked, so a refused value
    // leaves the slot intact. The new use then passes to the slot.
    if (*slot > 0) DeleteAt(*slot);
    *slot = static_cast<int16_t>(index);
    return kStatusStyleChanged;
}

namespace {

// The style a stored sheet of the program holds first, with one use for its name.
int32_t ReadProgramSheet(CStyleList* list, int16_t resourceId) {
    RItem item(kResTypeStyleSheet, resourceId, static_cast<CDomain*>(nullptr));
    // A missing resource throws, so callers need not handle an absent program style.
    if (item.IsEmpty()) ThrowError(kStatusNoStyleAtIndex);
    TItemStream stream(&item);
    return list->CreateFromStream(&stream);
}

} // namespace

// Does nothing for the home document, for a sheet without a document, or when kPersBit2 is clear.
void CTextStyles::SaveStyleMetrics() {
    CMivoDocument* document = StyleDocument();
    if (!document || !(document->PersFlags() & kPersBit2) ||
        document == CMivoDocument::HomeDocument())
        return;
    // Styles whose metrics are not bound yet make theirs first, so that they are stored too.
    TStyleListIterator styles(this, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* style = nullptr; styles.PlusPlus(&style);)
        if (!(style->StyleFlags() & kStyleMetricsValid)) style->Validate(0);
    // A second iterator is started after the validation, so that metric entries added by it are
    // visited as well.
    TStyleListIterator metrics(this, 0x2, kCStyleMetricClassTag, -1);
    for (CStyle* s = nullptr; metrics.PlusPlus(&s);)
        if (auto* metric = dynamic_cast<CStyleMetric*>(s)) metric->SaveMetric(false);
}

void CTextStyles::FlattenExtra(int16_t phase, void* parameterBlock) {
    CStyleList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenNewHead) ReadDocuFontHandling();
    // The tables of the style metrics go into their entries before the sheet is written: a
    // table made since the last save is stored with the document, not made again when it opens.
    if (phase == kFlattenClusterWrite) SaveStyleMetrics();
    if (phase != kFlattenClusterRead) return;
    int major = 0;
    int minor = 0;
    CMivoDocument* document = StyleDocument();
    // A document whose version cannot be told is treated as being of the present format. For
    // example, major 3 is updated and major 4 is not.
    if (document && document->GetDocuVersion(kProductCodeName, &major, &minor) &&
        major < kSheetPresentFormat) {
        saveMetricsV5 = true;
        if (UpdateStylesAfterLoad(major, minor, 0)) DocumentDirty(false);
        // Runs after the update, because the styles may have changed which descriptors and metrics
        // they name.
        RepairUseCounts();
    }
    // Comes before the validation, so that a default brought in as a replacement is validated
    // along with the rest.
    RepairDefaults();
    // The format update may have validated the styles already; the state then reads
    // kSheetValidated and the pass is not repeated.
    if (validationState < kSheetValidated) ValidateCharStyles();
    // A stored default text without a font (written where no font service ran) shows, lists
    // and prints in the default document font, as a new sheet's does.
    GiveDefaultFont();
    ReadDocuFontHandling();
}

void CTextStyles::ReadDocuFontHandling() {
    // The program switched document fonts off: this sheet does without them.
    TValue mode;
    // Without hooks, or when the preference cannot be read, the present setting stays. Only the
    // off value is acted on, so this never switches document fonts on again.
    if (gApplicationHooks &&
        gApplicationHooks->GetPropertyPreference(kPrefDocuFontHandling, &mode) == 0 &&
        static_cast<uint32_t>(mode.payload) == kDocuFontsOff)
        ChangeDocuFontHandling(kDocuFontsOff);
}

void CTextStyles::ValidateCharStyles() {
    // The state is 1 during the pass, so a style that asks for ValidationState meanwhile can tell
    // that it is running.
    validationState = 1;
    TStyleListIterator styles(this, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* style = nullptr; styles.PlusPlus(&style);)
        style->Validate(0);
    validationState = kSheetValidated;
}

// Only the major version matters. The order is fixed: the converter must exist before the styles
// are updated and validated, since they hand their old metric indexes to it, and only then can it
// convert and write.
bool CTextStyles::UpdateStylesAfterLoad(int major, int, int) {
    if (major >= kSheetPresentFormat) return false;
    bool changed = false;
    if (CUseVarList* elements = Elements()) elements->SuspendNotifications();
    try {
        // Formats 2 and 3 keep their metrics in the sheet already: their list is only dropped.
        if (legacyMetrics && major > 1) {
            FreeLegacyMetricList();
            changed = true;
        }
        // The records are read out of the stored list here, before the list is deleted below. A
        // document without a list still gets a converter.
        converter = legacyMetrics ? std::make_unique<TLegacyMetricConverter>(
                                        this, TLegacyMetricRecord::ReadList(legacyMetrics))
                                  : std::make_unique<TLegacyMetricConverter>(this);
        if (legacyMetrics) {
            FreeLegacyMetricList();
            changed = true;
        }
        if (major < 2) changed |= UpdateOldFormatStyles();
        CMivoDocument* document = StyleDocument();
        if (document && (document->PersFlags() & kPersBit2)) {
            // Validating, the character styles hand their old metric indexes over.
            ValidateCharStyles();
            changed = true;
        }
        converter->Convert();
        converter->WriteStyleMetrics();
        // Dropped before the styles are told, so LegacyConverter answers null by the time
        // MetricsConverted runs.
        converter.reset();
        TStyleListIterator chars(this, 0x3, kCCharStyleClassTag, -1);
        for (CStyle* style = nullptr; chars.PlusPlus(&style);)
            if (auto* c = dynamic_cast<CCharStyle*>(style)) c->MetricsConverted();
    } catch (...) {
        // A failure must not leave the converter behind or the notifications suspended, so both
        // are undone before the exception travels on.
        converter.reset();
        if (CUseVarList* elements = Elements()) elements->ResumeNotifications();
        throw;
    }
    if (CUseVarList* elements = Elements()) elements->ResumeNotifications();
    return changed;
}

bool CTextStyles::UpdateOldFormatStyles() {
    CUseVarList* elements = Elements();
    if (!elements) return false;
    // The stored counts of the font descriptors are not trusted: each keeps one use while the
    // styles take theirs anew, and that one goes afterwards, with every descriptor no style
    // names.
    std::vector<int32_t> fonts;
    {
        TStyleListIterator descriptors(this, 0x3, kCFontDescriptorClassTag, -1);
        for (CStyle* font = nullptr; descriptors.PlusPlus(&font);)
            fonts.push_back(font->Index());
    }
    // With the count reset to 1, a descriptor that two styles take ends at 1 + 2 - 1 = 2 after the
    // last loop; one that no style takes ends at 0 and goes.
    for (int32_t index : fonts)
        elements->ResetUseCount(index, 1);
    formatUpdate = false;
    if (CMivoDocument* document = StyleDocument()) {
        TValue flag;
        // The flag counts only when the property was read and is a boolean; otherwise it stays
        // false.
        if (document->GetProperty(kDocPropFormatUpdate, &flag, nullptr, false) == 0 &&
            flag.typeId == kTypeBoolean)
            formatUpdate = (flag.payload & 0xFF) != 0;
    }
    bool changed = false;
    try {
        TStyleListIterator styles(this, 0x3, 0, -1);
        for (CStyle* style = nullptr; styles.PlusPlus(&style);) {
            if (auto* para = dynamic_cast<CParaStyle*>(style)) changed |= para->UpdateFormat();
            if (auto* chars = dynamic_cast<CCharStyle*>(style)) changed |= chars->UpdateFormat();
        }
    } catch (...) {
        formatUpdate = false;
        throw;
    }
    formatUpdate = false;
    // An entry may have vanished during the update, so its validity is checked before the
    // temporary use is freed.
    for (int32_t index : fonts)
        if (elements->ElementValid(index)) UseFreeAt(index, false);
    return changed;
}

void CTextStyles::SetLegacyMetricList(CUseVarList* list) {
    // The sheet takes over the caller's reference. Setting the same list again must not release
    // it, as the member would then point to a list it no longer holds.
    if (list == legacyMetrics) return;
    if (legacyMetrics) legacyMetrics->Release();
    legacyMetrics = list;
}

// The caller makes sure there is a list. The member is cleared first, so nothing reaches the list
// through the sheet while the document deletes it.
void CTextStyles::FreeLegacyMetricList() {
    CUseVarList* list = legacyMetrics;
    legacyMetrics = nullptr;
    gClassList->DeleteFromDocument(list);
    DocumentDirty(false);
}

// Each style reports the entries it refers to, and the stored counts are then compared with these
// sums. Character styles are only raised, since text outside the sheet can hold uses that no style
// reports; descriptors and metrics are set exactly.
void CTextStyles::RepairUseCounts() {
    CUseVarList* elements = Elements();
    if (!elements) return;
    TStyleUseCounts counts;
    for (int32_t i = 1; i <= elements->Count(); ++i)
        if (elements->ElementValid(i))
            if (CStyle* style = StyleAt(i, 0)) style->CollectUseCounts(&counts);
    for (const auto& [index, count] : counts.All()) {
        if (index <= 0 || index > elements->Count() || !elements->ElementValid(index)) continue;
        CStyle* style = StyleAt(index, 0);
        if (!style || style->Kind() != kCCharStyleClassTag) continue;
        // Its name holds one use besides the references.
        const int32_t wanted = count + (style->Named() ? 1 : 0);
        // A named style with two reported references wants 3: a count of 1 gains two uses, while a
        // count of 5 is left as it is.
        for (int32_t have = UseCountAt(index); have < wanted; ++have)
            UseFreeAt(index, true);
    }
    // Font descriptors and style metrics have exactly the uses the styles report: one no
    // style names goes.
    std::vector<int32_t> exact;
    // The indexes are gathered first, because the deletions in the next loop can remove entries.
    for (int32_t i = 1; i <= elements->Count(); ++i)
        if (elements->ElementValid(i))
            if (CStyle* style = StyleAt(i, 0);
                style && (style->Kind() == kCFontDescriptorClassTag ||
                          style->Kind() == kCStyleMetricClassTag))
                exact.push_back(i);
    for (const int32_t index : exact) {
        const int32_t wanted = counts.Count(index);
        int32_t have = UseCountAt(index);
        for (; have < wanted; ++have)
            UseFreeAt(index, true);
        // The last DeleteAt removes the entry, so validity is tested before each further step.
        // With none wanted and 2 held, two calls empty it.
        for (; have > wanted && elements->ElementValid(index); --have)
            DeleteAt(index);
    }
}

void CTextStyles::RepairDefaults() {
    if (!Elements()) return;
    for (int k = 0; k < 2; ++k) {
        int16_t& slot = k == 0 ? defaultCharStyle : defaultParaStyle;
        const uint32_t kind = k == 0 ? kCCharStyleClassTag : kCParaStyleClassTag;
        // The index that comes back is stored even when the default was kept, so the slot takes
        // whatever ValidateDefault settled on.
        if (const int32_t kept = ValidateDefault(slot, kind)) {
            slot = static_cast<int16_t>(kept);
            continue;
        }
        int32_t index = 0;
        // The inherited document's default is preferred; the program's resources serve only a
        // sheet that inherits from none.
        if (auto* from = dynamic_cast<CTextStyles*>(InheritList())) {
            const int32_t source = k == 0 ? from->defaultCharStyle : from->defaultParaStyle;
            index = Transfer(from, source, kStyleTransferBetweenLists, kind);
            DeleteAt(index); // the name holds it
        } else {
            // Resource 3000 holds the default character style and 3001 the default paragraph
            // style.
            index = ReadProgramSheet(this, static_cast<int16_t>(kDefaultStyleSheets + k));
        }
        slot = static_cast<int16_t>(index);
        if (CStyle* style = index > 0 ? CStyleList::StyleAt(index, 0) : nullptr)
            style->SetStyleFlags(kStyleDefault | kStyleProtectedDefault, false);
        DocumentDirty(false);
    }
}

void CTextStyles::GiveDefaultParaCharStyle() {
    auto* para = dynamic_cast<CParaStyle*>(CStyleList::StyleAt(defaultParaStyle, 0));
    // A paragraph style that already has a character style keeps it, and without a default
    // character style there is nothing to give.
    if (!para || defaultCharStyle <= 0 || para->CharStyleCache()) return;
    const TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(defaultCharStyle));
    const int32_t status = para->SetProperty(kParaPropCharStyle, &reference, nullptr);
    // Only negative statuses are errors; kStatusStyleChanged is positive and means success.
    if (status < 0) ThrowError(status);
}

// With resource 0 and no inherited sheet neither branch runs: the defaults stay 0 and the flag
// loop at the end skips them.
void CTextStyles::InitList(int16_t resourceId) {
    if (resourceId != 0) {
        for (int k = 0; k < 2; ++k) {
            const int32_t index = ReadProgramSheet(this, static_cast<int16_t>(resourceId + k));
            (k == 0 ? defaultCharStyle : defaultParaStyle) = static_cast<int16_t>(index);
        }
        GiveDefaultFont();
        GiveDefaultParaCharStyle();
    } else if (auto* from = dynamic_cast<CTextStyles*>(InheritList())) {
        // Both styles are transferred before either use goes back, and kSheetDefaultsInherited
        // records that the defaults came from another sheet.
        const int32_t chars =
            Transfer(from, from->defaultCharStyle, kStyleTransferBetweenLists, kCCharStyleClassTag);
        const int32_t paras =
            Transfer(from, from->defaultParaStyle, kStyleTransferBetweenLists, kCParaStyleClassTag);
        // The transfers' own uses go back: the names hold the styles.
        DeleteAt(chars);
        DeleteAt(paras);
        defaultCharStyle = static_cast<int16_t>(chars);
        defaultParaStyle = static_cast<int16_t>(paras);
        AddSectionFlags(kSheetDefaultsInherited);
    }
    for (int32_t index :
         {static_cast<int32_t>(defaultCharStyle), static_cast<int32_t>(defaultParaStyle)})
        if (CStyle* style = index > 0 ? CStyleList::StyleAt(index, 0) : nullptr)
            style->SetStyleFlags(kStyleDefault | kStyleProtectedDefault, false);
}

int32_t CTextStyles::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // An insert-here place stands for no particular style, so the answer is the general style
    // class, not that of characters or paragraphs.
    if (tag == kStyleListPropClass && parameter && parameter->Type() == kTypeInsertHere) {
        out->AddToList(kTypeTag, kCStyleClassTag, false);
        return 0;
    }
    const bool group = parameter && parameter->Type() == kTypeStyleListPart;
    // A group token needs to know which group is meant, so it is refused without a group
    // parameter.
    if (tag == kSheetPropGroupToken && !group) return kStatusPropertyRefused;
    if (tag == kSheetPropHierarchy && group) {
        // Bit 0x4000000 tells the groups apart: 0x5000000 has it set, 0x1000000 does not.
        const bool paragraphs = (static_cast<uint32_t>(parameter->payload) & kParaGroupBit) != 0;
        CIndList* subset =
            CreateHierachySubset(paragraphs ? kParaStyleGroupIndex : kCharStyleGroup);
        if (!subset) return kStatusPropertyRefused;
        out->AddToList(subset, kCIndListClassTag, false);
        subset->Release();
        return 0;
    }
    if (!group ||
        (tag != kSheetPropGroupToken && tag != kSheetPropGroupTitle && tag != kStylePropName))
        return CStyleList::GetProperty(tag, out, parameter, flag);
    const bool paragraphs = (static_cast<uint32_t>(parameter->payload) & kParaGroupBit) != 0;
    if (tag == kSheetPropGroupToken) {
        TToken token;
        auto* part = new TValue(kTypeStyleListPart, paragraphs ? kParaGroupCode : kCharGroupCode);
        try {
            // The value made for the token is released on both paths, whether or not SetToken
            // throws.
            token.SetToken(this, part);
        } catch (...) {
            part->Release();
            throw;
        }
        part->Release();
        out->Set(&token, true);
        return 0;
    }
    CStr* title = NewResGetConstString(kCharStyleTextsList, paragraphs ? 2 : 1, nullptr);
    if (tag == kSheetPropGroupTitle) {
        // A missing title refuses the title property, whereas the icon form below is still
        // answered, with a null name.
        if (!title) return kStatusPropertyRefused;
        out->AddToList(title, kTypeCStr, false);
        title->Release();
        return 0;
    }
    // The title is not released on this path, because its reference travels inside the icon
    // record.
    auto* icon = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
    *icon = TIconTitle{};
    icon->icon.id = paragraphs ? kParaGroupIcon : kCharGroupIcon;
    icon->icon.domain = BaseDomain();
    icon->name = title; // the receiver owns it
    out->AddToList(kTypeIconTitle, icon, static_cast<int16_t>(sizeof(TIconTitle)), true, false);
    return 0;
}

// The two bits are independent, so a tag known to both kinds of style gives 0x3 and an unknown one
// 0.
uint16_t CTextStyles::TextStylesInfo(uint32_t tag) {
    uint16_t info = 0;
    if (CCharStyle::IsCharProp(tag)) info |= 0x1;
    if (CParaStyle::IsParaProp(tag)) info |= 0x2;
    return info;
}

// ---- the text styles as a component of their document ----

namespace {

// A document's text styles are fixed and list their own entries, as its other shared lists.
constexpr uint16_t kDocuTextStylesFlags = kCompFixed | kCompListsOwnEntries;

CObject* MakeDocuTextStyles(CObject* home, CMivoDocument* document) {
    auto* sheet = new CTextStyles(home, nullptr, kDocuTextStylesFlags, 0);
    // The document learns of its sheet as soon as it is made, before InitDocuTextStyles fills in
    // the defaults.
    if (document) document->SetTextStyles(sheet);
    return sheet;
}

void InitDocuTextStyles(CObject* list, CMivoDocument*, int16_t resource) {
    // The resource number selects the source of the defaults: 0 takes them from the inherited
    // document, any other value from the program.
    static_cast<CTextStyles*>(list)->InitList(resource);
}

void JoinDocuTextStyles(CObject* list, CMivoDocument* document) {
    // Expects a document, unlike MakeDocuTextStyles, which also accepts null.
    document->SetTextStyles(static_cast<CTextStyles*>(list));
}

// The static object registers the kind while the program starts, so the component list can make,
// fill and attach text style sheets without naming CTextStyles itself.
struct TDocuTextStylesKind {
    TDocuTextStylesKind() {
        CComponentList::RegisterKind(
            {kCTextStylesClassTag, &MakeDocuTextStyles, &InitDocuTextStyles, &JoinDocuTextStyles});
    }
} sDocuTextStylesKind;

} // namespace
