/*
 * Fetches the font lists of the front document and turns the combined one into choices for a font
 * menu. The path runs from the target document through its text styles to its font collection, and
 * a null at any step means there is no document to ask. AcquireFrontFontsList then falls back on
 * application-wide lists, so FrontDocumentFontChoices reads whatever list it gets in the same way.
 */
#include "ui/palettes/fonts/font_choices.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/list_provider.h"
#include "graphics/typography/font_interfaces.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "ui/palettes/fonts/font_panel_top_level_list.h"

TPX::IFontInstanceCollection* FrontDocumentFonts() {
    CMivoDocument* document = CFontPanelTopLevelList::TargetDocument();
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    return styles ? styles->FontCollection() : nullptr;
}

IVLUnknown* AcquireFrontFontsList(TFrontFontsList kind, const TGUID& iid) {
    if (TPX::IFontInstanceCollection* fonts = FrontDocumentFonts()) {
        IVLUnknown* list = nullptr;
        switch (kind) {
        case TFrontFontsList::kUsed:
            list = fonts->AcquireUsedFontsList(iid);
            break;
        case TFrontFontsList::kAllMarked:
            list = fonts->AcquireAllFontsList(iid);
            break;
        case TFrontFontsList::kBoth:
            list = fonts->AcquireBothFontsList(iid);
            break;
        }
        // A null list from the document does not end the search: control drops to the fallbacks
        // below.
        if (list) return list;
    }
    if (kind == TFrontFontsList::kUsed) return nullptr;
    // Without a front document: the installed families the application's property answers.
    if (IVLUnknown* installed = TPX::AcquireApplicationFontList(TPX::kPropInstalledFamilies, iid))
        return installed;
    TempRef<TPX::IFontService> service(TPX::AcquireFontService());
    return service ? service->AcquireFamiliesList(iid) : nullptr;
}

std::vector<TFontChoice> FrontDocumentFontChoices() {
    std::vector<TFontChoice> choices;
    try {
        TempRef<IVLUnknown> made;
        // Attach takes over the acquired reference, so every return and a throw from the loop
        // release the list.
        made.Attach(AcquireFrontFontsList(TFrontFontsList::kBoth, Sorvex::IID_IListProvider));
        if (!made) return choices;
        auto* list = static_cast<Sorvex::IListProvider*>(made.Get());
        const int32_t count = list->Count();
        for (int32_t i = 0; i < count; ++i) {
            TFontChoice choice;
            bool answered = false;
            // The answered flag, not an empty string, marks a separator; an answered but empty
            // name is skipped.
            choice.family = TPX::FontListElementTextAt(list, i, &choice.inUse, &answered);
            if (!answered) {
                // The element without a text is the separator (none at the start or twice).
                choice.separator = true;
                if (choices.empty() || choices.back().separator) continue;
            } else if (choice.family.empty()) {
                continue;
            }
            choices.push_back(std::move(choice));
        }
    } catch (CException* e) {
        // Without the font lists the choice offers what it has of its own.
        e->Release();
        // A throw midway leaves some choices already gathered; clearing them gives the caller a
        // whole list or none.
        choices.clear();
    }
    return choices;
}
