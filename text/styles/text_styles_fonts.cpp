// The style sheet's side of fonts: the document's fonts as font descriptor entries, found or
// made for live fonts and for the values that name fonts, and the typeface matches that wait
// for a base style to change.
#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value_list.h"
#include "core/dictionaries/tagged_access.h"
#include "storage/documents/mivo_document.h"
#include "graphics/typography/font_interfaces.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <optional>

void CTextStyles::BindFontCollection() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return;
    TempRef<IVLUnknown> service(
        registry->AcquireService(TPX::kFontServiceId, TPX::IID_IFontService));
    if (!service) return;
    // Each sheet has a collection of its own: its fonts, their use and its font lists are
    // those of its document alone.
    fontCollection = static_cast<TPX::IFontInstanceCollection*>(
        static_cast<TPX::IFontService*>(service.Get())
            ->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
}

void CTextStyles::GiveDefaultFont() {
    auto* style = dynamic_cast<CCharStyle*>(TextStyleAt(defaultCharStyle, kCCharStyleClassTag));
    if (!style || !fontCollection) return;
    {
        TStyleOwnData own(style);
        int32_t size = 0;
        if (own.Get() && own.Get()->Find(kCharPropFont, &size, nullptr, false)) return;
    }
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry || !registry->IsServiceRegistered(TPX::kFontServiceId)) return;
    TempRef<TPX::IFontServiceForInstanceCollection> fonts(
        static_cast<TPX::IFontServiceForInstanceCollection*>(registry->AcquireService(
            TPX::kFontServiceId, TPX::IID_IFontServiceForInstanceCollection)));
    if (!fonts) return;
    try {
        TempRef<IVLUnknown> font(
            fonts->AcquireDefaultFontInstance(TPX::IID_IFontInstance, fontCollection));
        if (!font) return;
        const TValue value(font.Get());
        style->SetProperty(kCharPropFont, &value, nullptr);
    } catch (CException* e) {
        e->Release(); // without it the text takes the program's fallback, as before
    }
}

CFontDescriptor* CTextStyles::FontAt(int32_t index) {
    if (index <= 0 || !Elements() || !Elements()->ElementValid(index)) return nullptr;
    return dynamic_cast<CFontDescriptor*>(StyleAt(index, 0));
}

int32_t CTextStyles::AddQuietElement(uint32_t classTag) {
    Elements()->SuspendNotifications();
    int32_t index = 0;
    try {
        index = AddStyleElement(classTag, 0, nullptr, nullptr, 0);
        // A measurement or a font's description entered while a style is worked out (a copy or a
        // drawing reads the style) is no change of the user's: it goes with the next save but
        // asks nothing at quit.
        DocumentDirty(false);
    } catch (...) {
        Elements()->ResumeNotifications();
        throw;
    }
    Elements()->ResumeNotifications();
    return index;
}

int32_t CTextStyles::AcquireDocuFont(IVLUnknown* font) {
    if (!font) ThrowError(kStatusMissing);
    TStyleListIterator it(this, 0x2, kCFontDescriptorClassTag, -1);
    for (CStyle* s = nullptr; it.PlusPlus(&s);) {
        auto* descriptor = dynamic_cast<CFontDescriptor*>(s);
        if (!descriptor) continue;
        TempRef<IVLUnknown> access;
        try {
            access.Attach(descriptor->AcquireInstance(TPX::IID_IFontAccess));
        } catch (CException* e) {
            // A description no font stands for any more is no candidate.
            e->Release();
            continue;
        }
        if (access && static_cast<TPX::IFontAccess*>(access.Get())->IsEquivalent(font)) {
            Elements()->UseAt(it.Index());
            return it.Index();
        }
    }
    const int32_t index = AddQuietElement(kCFontDescriptorClassTag);
    try {
        CFontDescriptor* descriptor = FontAt(index);
        if (!descriptor) ThrowError(kStatusMissing);
        descriptor->InitNewFont(font);
    } catch (...) {
        DeleteAt(index);
        throw;
    }
    return index;
}

int32_t CTextStyles::ResolveFont(const TValue* value, const uint32_t* options) {
    if (!value || value->IsEmpty()) ThrowError(kStatusFontUnresolved);
    if (value->Type() == kTypeTextStyleRef) {
        const auto index =
            static_cast<int32_t>(static_cast<uint32_t>(value->payload) & kStyleIndexMask);
        if (index == 0) return 0;
        if (!FontAt(index)) ThrowError(kStatusFontUnresolved);
        Elements()->UseAt(index);
        return index;
    }
    if (!fontCollection) ThrowError(kStatusFontUnresolved);
    std::optional<TStyleNotificationSuspender> quiet;
    if (CMivoDocument* document = StyleDocument();
        document && !document->StyleNotificationsSuspended())
        quiet.emplace(document);
    TempRef<IVLUnknown> font;
    if (value->Type() == kTypeInterface) {
        // A font object: an instance serves as it is; a typeface of a family is found in the
        // document's collection by its full name.
        font.Attach(value->AcquireInterface(TPX::IID_IFontInstance));
        if (!font) {
            TempRef<IVLUnknown> access(value->AcquireInterface(TPX::IID_IFontAccess));
            if (!access) ThrowError(kStatusFontUnresolved);
            TempRef<CStr> name(new CStr);
            static_cast<TPX::IFontAccess*>(access.Get())->GetName(name.Get());
            if (name->IsEmpty()) ThrowError(kStatusFontUnresolved);
            const TValue named(name.Get(), kTypeCStr);
            font.Attach(
                fontCollection->AcquireFontInstance(&named, options, TPX::IID_IFontInstance));
        }
    } else {
        font.Attach(fontCollection->AcquireFontInstance(value, options, TPX::IID_IFontInstance));
    }
    if (!font) ThrowError(kStatusFontUnresolved);
    const int32_t index = AcquireDocuFont(font.Get());
    if (value->RecordType() == kTypeFontDescription) {
        // What the record tells beyond what the font wrote helps find it again elsewhere.
        try {
            if (CFontDescriptor* descriptor = FontAt(index))
                descriptor->CompleteFont(static_cast<const TRecord*>(value));
        } catch (...) {
            DeleteAt(index);
            throw;
        }
    }
    return index;
}

int32_t CTextStyles::ResolveFontRecord(const TRecord* record, uint32_t options) {
    return ResolveFont(record, &options);
}

CFontDescriptor* CTextStyles::FindFont(uint32_t tag, const CStr& name) {
    TStyleListIterator it(this, 0x2, kCFontDescriptorClassTag, -1);
    for (CStyle* s = nullptr; it.PlusPlus(&s);)
        if (auto* descriptor = dynamic_cast<CFontDescriptor*>(s);
            descriptor && descriptor->MatchName(tag, name))
            return descriptor;
    return nullptr;
}

void CTextStyles::PostponeMatchSchnitt(CStyle* trigger, CCharStyle* style, uint16_t argument) {
    postponed.insert(postponed.begin(), TPostponedMatch{trigger, style, argument});
}

void CTextStyles::RemovePostponedMatchSchnitt(CStyle* style) {
    std::erase_if(postponed, [style](const TPostponedMatch& m) {
        return m.trigger == style || m.style == style;
    });
}

void CTextStyles::DoPostponedMatchSchnitt(CStyle* trigger) {
    std::vector<TPostponedMatch> due;
    for (auto it = postponed.begin(); it != postponed.end();) {
        if (it->trigger == trigger) {
            due.push_back(*it);
            it = postponed.erase(it);
        } else {
            ++it;
        }
    }
    for (const TPostponedMatch& m : due)
        m.style->SafeMatchSchnitt(m.argument);
}
