// Overriding a sheet's stored metrics with the installed fonts', and keeping or dropping them
// as the document's choice to store metrics changes.
#include "core/kernel/temp_ref.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/fonts_list.h"
#include "text/styles/text_styles.h"

#include <vector>

// Drops stored metrics in favour of installed fonts, for one font or the whole sheet, and rebuilds
// or removes them when the document's storing choice changes. Descriptors go first, then the
// styles' metrics, then the sheet's font list is told to recheck. That list and the typeface list
// are made on demand and shared through plain pointers, which the Forget methods clear.
bool CTextStyles::OverrideMetric(uint16_t flags, IVLUnknown* instance) {
    if (!instance) return false;
    TempRef<IVLUnknown> root(instance->AcquireInterface(IID_IVLUnknown));
    int32_t found = 0;
    TStyleListIterator fonts(this, 0x3, kCFontDescriptorClassTag, -1);
    for (CStyle* s = nullptr; !found && fonts.PlusPlus(&s);) {
        auto* descriptor = dynamic_cast<CFontDescriptor*>(s);
        if (!descriptor) continue;
        TempRef<IVLUnknown> own(descriptor->AcquireInstance(IID_IVLUnknown));
        if (own && own.Get() == root.Get()) found = fonts.Index();
    }
    if (!found) return false;
    RemoveFontDescriptor(int16_t(found));
    bool dropped = false;
    for (CCharStyle* style : SheetCharStyles(this)) {
        const TRCharProp* r = style->GetStyleInfo(0);
        if (r && r->resolvedFont == found) dropped |= style->OverrideMetric(flags);
    }
    RecheckFontListMetrics(flags, instance);
    return dropped;
}

// Returns true if the sheet had any descriptor at all, even when no style dropped a metric.
bool CTextStyles::OverrideMetric(uint16_t flags) {
    bool any = false;
    // Collected before the loop so that RemoveFontDescriptor doesn't run under the iterator.
    std::vector<int16_t> descriptors;
    TStyleListIterator fonts(this, 0x3, kCFontDescriptorClassTag, -1);
    for (CStyle* s = nullptr; fonts.PlusPlus(&s);)
        if (dynamic_cast<CFontDescriptor*>(s)) descriptors.push_back(int16_t(fonts.Index()));
    for (const int16_t font : descriptors) {
        RemoveFontDescriptor(font);
        any = true;
    }
    for (CCharStyle* style : SheetCharStyles(this))
        any |= style->OverrideMetric(flags);
    if (any) RecheckFontListMetrics(flags, nullptr);
    return any;
}

void CTextStyles::FixPersMetrics(bool keep) {
    CMivoDocument* document = StyleDocument();
    // The home document doesn't keep metrics, whatever the caller asks.
    if (document && document == CMivoDocument::HomeDocument()) keep = false;
    const std::vector<CCharStyle*> styles = SheetCharStyles(this);
    if (keep) {
        // All styles are invalidated before the first is validated, so none is worked out while
        // another still counts as valid.
        for (CCharStyle* style : styles)
            style->Invalidate(0, kInvalMetricsDropped);
        for (CCharStyle* style : styles)
            style->Validate(0);
        return;
    }
    for (CCharStyle* style : styles) {
        TStyleOwnData own(style);
        style->RemoveMetric(own.Get());
    }
    RecheckFontListMetrics(kFontMetricsMisfitOthers | kFontMetricsMisfitVertical, nullptr);
}

void CTextStyles::RecheckFontListMetrics(uint16_t flags, IVLUnknown* instance) {
    if (fontsLists) fontsLists->RecheckMetrics(flags, instance, true);
}

CFontsListList* CTextStyles::AcquireFontsListList() {
    if (fontsLists) {
        fontsLists->AddRef();
        return fontsLists;
    }
    auto* list = new CFontsListList(this);
    // Set without AddRef: the one reference belongs to the caller, and later callers add their
    // own.
    fontsLists = list;
    try {
        list->Rebuild();
    } catch (...) {
        list->Release();
        throw;
    }
    return list;
}

void CTextStyles::ForgetFontsListList(CFontsListList* list) {
    if (fontsLists == list) fontsLists = nullptr;
}

CDocumentTypeFaces* CTextStyles::AcquireDocumentTypeFaces() {
    TempRef<CDocumentTypeFaces> list;
    if (typeFaces) {
        list.Assign(typeFaces);
    } else {
        list.Attach(new CDocumentTypeFaces(this));
        typeFaces = list.Get();
    }
    // Rebuilt on every call, even when shared, unlike the fonts list, which is built once when
    // made.
    list->Rebuild();
    return list.Forget();
}

// A list that is no longer the current one leaves the pointer alone.
void CTextStyles::ForgetDocumentTypeFaces(CDocumentTypeFaces* list) {
    if (typeFaces == list) typeFaces = nullptr;
}
