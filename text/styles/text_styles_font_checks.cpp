// The sheet's checks of the document's fonts: the fonts property values name, the symbol fonts
// a selection maps to, the use counts the character styles make, the fonts the font service
// matched anew, and the fonts missing on this machine that the user is told of.
#include "components/styles/style_list.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Walks a sheet's font descriptors and character styles and acts on what links them, the font
// indexes the styles hold. Fonts are passed around as descriptor indexes with counted uses: an
// acquiring method adds a use, and DeleteAt gives it back. Two installers hand plain functions to
// the document class during static initialization, so showing a document leads into
// ScriptFontMetricCheck without the document class naming it. The walks that change entries first
// copy indexes or pointers into a vector, then work from that copy.
std::optional<uint32_t> sSymbolMapping;

// Reads the tag from the style's own record and masks the reference down to a list index. A record
// without the tag gives 0, which callers take as no font, since they test for an index above 0.
int32_t FontReference(Sorvex::ITaggedAccess* record, uint32_t tag) {
    int32_t reference = 0;
    if (!ReadOwn(record, tag, kTypeTextStyleRef, &reference)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
}

// Whether the descriptor's font stands in for one that is not installed.
bool FontIsMissing(CFontDescriptor* descriptor) {
    // Asking for the instance can throw. A descriptor that fails this way counts as not missing,
    // so one bad entry neither stops the check nor reaches the user's list.
    try {
        TempRef<IVLUnknown> instance(descriptor->AcquireInstance(TPX::IID_IFontInstance));
        return instance && static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts() > 0;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// A plain function, because the document's hook takes a function pointer and not a member of the
// sheet.
void CheckSheetShown(CTextStyles* sheet) {
    sheet->ScriptFontMetricCheck();
}

// A document shown checks its sheet's fonts.
const struct TSheetShownCheckInstaller {
    TSheetShownCheckInstaller() { CMivoDocument::SetSheetShownCheck(&CheckSheetShown); }
} sSheetShownCheckInstaller;

// The document's bit for keeping font metrics: the sheet's styles bind or give up theirs.
void FixSheetMetrics(CTextStyles* sheet, bool keep) {
    sheet->FixPersMetrics(keep);
}
const struct TSheetMetricsFixInstaller {
    TSheetMetricsFixInstaller() { CMivoDocument::SetSheetMetricsFix(&FixSheetMetrics); }
} sSheetMetricsFixInstaller;

} // namespace

// Passes the news to every open document that has a sheet; actors of another class and documents
// without a sheet are skipped. Without an application there is nothing to walk.
void DocumentsFontInstancesChanged() {
    if (!gApplication) return;
    const std::vector<CActor*> documents = gApplication->DocumentList();
    for (CActor* actor : documents) {
        auto* document = dynamic_cast<CMivoDocument*>(actor);
        CTextStyles* sheet = document ? document->TextStyles() : nullptr;
        if (!sheet) continue;
        try {
            sheet->DocFontInstancesChanged();
        } catch (CException* e) {
            // One document's trouble leaves the others to be told.
            e->Release();
        }
    }
}

// Reads the preference once and keeps the answer. The fallback, kSymbolMappingAsk, is kept too, so
// a first call made before the hooks exist fixes that answer until
// ForgetMappingForSymbolFontsState is called.
uint32_t MappingForSymbolFontsState() {
    if (!sSymbolMapping) {
        uint32_t mode = kSymbolMappingAsk;
        TValue preference;
        if (gApplicationHooks &&
            gApplicationHooks->GetPropertyPreference(kPrefSymbolFontMapping, &preference) == 0 &&
            !preference.IsEmpty())
            mode = static_cast<uint32_t>(preference.payload);
        sSymbolMapping = mode;
    }
    return *sSymbolMapping;
}

void ForgetMappingForSymbolFontsState() {
    sSymbolMapping.reset();
}

// Returns a descriptor index carrying one added use, which the caller must give back with
// DeleteAt. A result of 0 means no font and no use taken. For the font tags ResolveFont adds the
// use, and it throws when the value names a font it can't resolve.
int32_t CTextStyles::AcquireFontOfPropertyValue(uint32_t tag, const TValue* value) {
    if (!value || value->IsEmpty()) return 0;
    switch (tag) {
    case kCharPropFont:
    case kCharPropTypeFace:
    case kCharPropFontWithFace:
        return ResolveFont(value, nullptr);
    case kCCharStyleClassTag:
    case kCharPropStyleToken: {
        if (value->Type() != kTypeTextStyleRef) return 0;
        const auto index =
            static_cast<int32_t>(static_cast<uint32_t>(value->payload) & kStyleIndexMask);
        auto* style = dynamic_cast<CCharStyle*>(TextStyleAt(index, kCCharStyleClassTag));
        if (!style) return 0;
        const int32_t font = style->GetStyleInfo(0)->resolvedFont;
        // The index is checked before UseAt, so no use is added to an entry that is gone or isn't
        // a font descriptor.
        if (font <= 0 || !FontAt(font)) return 0;
        // The style keeps its own use; this extra one gives the caller the same duty as a result
        // from ResolveFont.
        Elements()->UseAt(font);
        return font;
    }
    default:
        return 0;
    }
}

// On success the caller holds two things: a reference on the returned access and a use of the
// font, whose index is written to fontIndex. On every other path both are given back and fontIndex
// is left untouched.
TPX::IFontAccess* CTextStyles::AcquireFontForMappingForSymbolFont(uint32_t tag, const TValue* value,
                                                                  int32_t* fontIndex) {
    // Only the "no" setting stops here; with "ask" the font is still looked up and returned.
    if (MappingForSymbolFontsState() == kSymbolMappingNo) return nullptr;
    const int32_t font = AcquireFontOfPropertyValue(tag, value);
    if (font <= 0) return nullptr;
    TPX::IFontAccess* access = nullptr;
    try {
        CFontDescriptor* descriptor = FontAt(font);
        if (descriptor)
            access =
                static_cast<TPX::IFontAccess*>(descriptor->AcquireInstance(TPX::IID_IFontAccess));
    } catch (...) {
        // The use was taken before the instance was asked for, so it has to be returned before the
        // exception goes on.
        DeleteAt(font);
        throw;
    }
    if (access && access->IsSymbolFont()) {
        if (fontIndex) *fontIndex = font;
        return access;
    }
    if (access) access->Release();
    DeleteAt(font);
    return nullptr;
}

// Switches all character styles of the sheet in separate passes: validate, switch, then update
// metrics. Each pass finishes for all styles before the next begins, so no style is updated while
// another is still in the old mode. The section flag changes only after the styles have.
void CTextStyles::SetUseImplicitTypeFaceProp(bool on) {
    if (UsesImplicitTypeFaces() == on) return;
    std::vector<CCharStyle*> styles;
    TStyleListIterator it(this, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* s = nullptr; it.PlusPlus(&s);)
        if (auto* style = dynamic_cast<CCharStyle*>(s)) styles.push_back(style);
    // Turning on validates every style. Turning off validates just those without
    // kStyleFontsMatched and leaves the matched ones as they are.
    for (CCharStyle* style : styles)
        if (on || !(style->StyleFlags() & kStyleFontsMatched)) style->Validate(0);
    for (CCharStyle* style : styles)
        style->SetUseImplicitTypeFaceProp(on);
    if (on) {
        for (CCharStyle* style : styles)
            style->UpdateMetricForImplicitTypeFaceProp();
        AddSectionFlags(kSheetImplicitTypeFaces);
    } else {
        RemoveSectionFlags(kSheetImplicitTypeFaces);
    }
    SetClusterDirty();
    StyleFontsChanged(nullptr);
}

// The record passed in is ignored; every call counts as one change.
void CTextStyles::StyleFontsChanged(Sorvex::ITaggedAccess*) {
    // The lists of the document's fonts read this count to know they are to be made again.
    ++styleFontChanges;
}

// Makes the stored use count of each descriptor equal to the references found in the styles' own
// records. A style whose font and resolved font both name font 7 counts twice. With two such
// styles the wanted count is 4: a stored 3 gains one use, a stored 5 loses one.
void CTextStyles::ValidateFontUses() {
    CUseVarList* elements = Elements();
    if (!elements) return;
    std::map<int32_t, int32_t> references;
    TStyleListIterator styles(this, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* style = nullptr; styles.PlusPlus(&style);) {
        TStyleOwnData own(style);
        for (const uint32_t tag : {kCharPropFont, kCharPropResolvedFont})
            if (const int32_t font = FontReference(own.Get(), tag); font > 0) ++references[font];
    }
    // Indexes are collected first because the DeleteAt calls below can remove descriptors, which
    // must not happen under a running iterator.
    std::vector<int32_t> fonts;
    TStyleListIterator descriptors(this, 0x3, kCFontDescriptorClassTag, -1);
    for (CStyle* s = nullptr; descriptors.PlusPlus(&s);)
        if (dynamic_cast<CFontDescriptor*>(s)) fonts.push_back(descriptors.Index());
    for (const int32_t font : fonts) {
        const auto found = references.find(font);
        // A font no style refers to has no map entry and is wanted 0 times, so all its uses are
        // given back.
        const int32_t wanted = found == references.end() ? 0 : found->second;
        int32_t uses = UseCountAt(font);
        for (; uses < wanted; ++uses)
            elements->UseAt(font);
        // The last use given back takes the descriptor with it.
        for (; uses > wanted && elements->ElementValid(font); --uses)
            DeleteAt(font);
    }
}

// Works in two passes: first every descriptor is asked whether its match changed, then the styles
// resolved to one of those fonts are told. A style is thus notified once, after all descriptors
// have been brought up to date.
void CTextStyles::DocFontInstancesChanged() {
    std::set<int32_t> rematched;
    TStyleListIterator descriptors(this, 0x3, kCFontDescriptorClassTag, -1);
    for (CStyle* s = nullptr; descriptors.PlusPlus(&s);) {
        auto* descriptor = dynamic_cast<CFontDescriptor*>(s);
        if (!descriptor) continue;
        try {
            if (descriptor->CheckMatchGeneration()) rematched.insert(descriptors.Index());
        } catch (CException* e) {
            // A descriptor not matched yet has nothing the service could have changed.
            e->Release();
        }
    }
    if (rematched.empty()) return;
    TStyleListIterator styles(this, 0x3, kCCharStyleClassTag, -1);
    for (CStyle* s = nullptr; styles.PlusPlus(&s);) {
        auto* style = dynamic_cast<CCharStyle*>(s);
        if (style && rematched.count(style->GetStyleInfo(0)->resolvedFont))
            style->TriggerDocuStyleChanged();
    }
}

// Narrows the missing fonts step by step: collect them, find which are in use, mark the rest
// unused, then put the remaining names in one question. It returns early when nothing is missing
// or no name can be shown.
void CTextStyles::ScriptFontMetricCheck() {
    CMivoDocument* document = StyleDocument();
    // Goes into the question as 1 or 0. A sheet without a document counts as storing no metrics.
    const bool storesNoMetrics = !document || !(document->PersFlags() & kPersBit2);
    std::vector<int32_t> missing;
    {
        TStyleListIterator descriptors(this, 0x3, kCFontDescriptorClassTag, -1);
        for (CStyle* s = nullptr; descriptors.PlusPlus(&s);)
            if (auto* descriptor = dynamic_cast<CFontDescriptor*>(s);
                descriptor && FontIsMissing(descriptor))
                missing.push_back(descriptors.Index());
    }
    if (missing.empty()) return;

    // Which of them text really uses: named styles keep theirs; the fonts of unnamed styles
    // (direct formatting) count only when a component claims the style.
    std::set<int32_t> kept;
    std::vector<TFontUseRecord> records;
    {
        std::vector<CCharStyle*> unnamed;
        TStyleListIterator styles(this, 0x3, kCCharStyleClassTag, -1);
        for (CStyle* s = nullptr; styles.PlusPlus(&s);) {
            auto* style = dynamic_cast<CCharStyle*>(s);
            if (!style) continue;
            if (style->Named())
                kept.insert(style->GetStyleInfo(0)->resolvedFont);
            else
                unnamed.push_back(style);
        }
        for (const int32_t font : missing) {
            // A named style already settles this font, so the components needn't be asked about
            // it.
            if (kept.count(font)) continue;
            for (CCharStyle* style : unnamed) {
                const TRCharProp* r = style->GetStyleInfo(0);
                // Either link is enough, the font asked for or the one resolved to. If font 5 is
                // missing and unnamed styles 12 and 14 refer to it, two records result, one for
                // each style.
                if (r->resolvedFont == font || r->requestedFont == font)
                    records.push_back(TFontUseRecord{static_cast<int16_t>(style->Index()),
                                                     static_cast<int16_t>(font), 0, 0});
            }
        }
    }
    if (!records.empty() && document) {
        // The message carries just the array's address and no length, so an empty record marks the
        // end. Two real records make an array of three.
        records.push_back(TFontUseRecord{});
        const auto allClaimed = [&records] {
            // The end record is left out: its inUse stays 0 and would keep the answer at false.
            return std::all_of(records.begin(), records.end() - 1,
                               [](const TFontUseRecord& r) { return r.inUse != 0; });
        };
        const int32_t components = document->StyleNoticeReceiverCount();
        for (int32_t i = 0; i < components && !allClaimed(); ++i) {
            try {
                TempRef<CObject> component(document->AcquireStyleNoticeReceiver(i));
                if (!component) continue;
                // Components answer by setting inUse in these very records, so the vector must not
                // grow or shrink while messages go out.
                TValue uses(kTypeFontUsesPtr, reinterpret_cast<uintptr_t>(records.data()));
                TMessage message(kMsgFontUses, this, 0, 1, kParamFontUses, kEncodeCopy, &uses);
                component->Message(&message);
            } catch (CException* e) {
                // One component's failure leaves the others to answer.
                e->Release();
            }
        }
        // Drops the end record so that the loop below sees real ones alone.
        records.pop_back();
    }
    std::vector<int32_t> shown;
    for (const int32_t font : missing) {
        // One claimed record is enough for a font. Without a document nobody is asked, so only
        // fonts of named styles count as used.
        bool used = kept.count(font) != 0;
        for (const TFontUseRecord& r : records)
            used = used || (r.font == font && r.inUse);
        if (used) {
            shown.push_back(font);
        } else if (CFontDescriptor* descriptor = FontAt(font)) {
            descriptor->SetUnused();
        }
    }

    // The set sorts the names and merges equal ones: two descriptors showing the same name appear
    // once.
    std::set<std::u16string> names;
    for (const int32_t font : shown) {
        CFontDescriptor* descriptor = FontAt(font);
        if (!descriptor) continue;
        CStr name;
        try {
            descriptor->DisplayName(&name);
        } catch (CException* e) {
            e->Release();
        }
        // A descriptor whose name failed or is empty is left out of both the text and the count.
        if (!name.ToUTF16().empty()) names.insert(name.ToUTF16());
    }
    if (names.empty()) return;
    CStr separator;
    ResGetString(kGenericTextsList, kTextNameSeparator, &separator, nullptr);
    std::u16string joined;
    for (const std::u16string& name : names) {
        if (!joined.empty()) joined += separator.ToUTF16();
        joined += name;
    }
    TempRef<CStr> text;
    text.Attach(new CStr(joined.c_str()));
    // The count is that of distinct names, matching the joined text, and can be lower than the
    // number of missing descriptors.
    TRecord question(kTypeRecord, 1, kElemMissingFontCount, kEncode32, kTypeInt32,
                     static_cast<uint32_t>(names.size()));
    TValue textValue(text.Get(), kTypeCStr);
    question.SetElement(kElemMissingFontNames, &textValue, true);
    TValue noMetrics(kTypeInt32, static_cast<uintptr_t>(storesNoMetrics ? 1 : 0));
    question.SetElement(kElemMissingFontNoMetrics, &noMetrics, true);
    try {
        // The application asks if there is one, otherwise the service; with neither, the check
        // ends silently.
        if (gApplication)
            gApplication->AskUser(kAlertMissingFonts, this, &question);
        else if (gAskUserService)
            gAskUserService->AskUser(kAlertMissingFonts, this, &question);
    } catch (CException* e) {
        // The user's answer (or a cancel) changes nothing here.
        e->Release();
    }
}
