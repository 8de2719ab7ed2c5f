/*
 * Runs two modal dialogs: the list of the fonts in the target document, and the choice of an
 * installed family or typeface to replace one with. The first rebuilds its list, asks, and sends
 * the list a replace message naming the chosen position, over and over until the user closes it.
 * The second gathers the installed fonts as offers, preselects one from the asker's properties and
 * writes the user's choice back into those properties. Choices and value lists count from 1, while
 * vectors and list providers count from 0, so the code shifts by one wherever they meet.
 */
#include "desktop/windows/font_replace_dialog.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/list_provider.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "graphics/typography/font_interfaces.h"
#include "product/mivo_app.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/fonts_list.h"
#include "text/styles/replace_font_state.h"
#include "text/styles/text_styles.h"
#include "ui/palettes/fonts/font_choices.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The buttons' answers of the fonts window (Close answers the cancel answer).
constexpr int32_t kAnswerReplaceFamily = 3;
constexpr int32_t kAnswerReplaceTypeFace = 4;
// The view of a dialog's prompt.
constexpr uint32_t kPromptView = 0x67067;
// Texts of the font list: the prompts of the two dialogs (^0 the fonts), the mark of a font
// that is not installed, the window's note of a document without fonts.
constexpr int32_t kTextReplaceFamilyPrompt = 22;
constexpr int32_t kTextReplaceTypeFacePrompt = 23;
constexpr int32_t kTextNotInstalled = 24;
constexpr int32_t kTextTypefaceOfFamily = 25; // ^0 the family, ^1 the typeface
constexpr int32_t kTextUsedByDocument = 26;   // ^0 a family or typeface the document uses
constexpr uint32_t kStatusPropDelivered = 0x3C0A8;

std::u16string ListText(int32_t entry) {
    CStr text;
    ResGetString(entry, kFontListTexts, nullptr, &text);
    return text.ToUTF16();
}

// Replaces the first occurrence only; a text without the marker comes back unchanged. With "^0
// (used)" and "Arial" the result is "Arial (used)".
std::u16string Replaced(std::u16string text, const std::u16string& marker,
                        const std::u16string& by) {
    const size_t at = text.find(marker);
    if (at != std::u16string::npos) text.replace(at, marker.size(), by);
    return text;
}

std::u16string TextOf(const TValue& value) {
    TempRef<CStr> text(value.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

// What the dialog offers: an installed family, and with a typeface one of its typefaces.
struct TOffer {
    // Each offer carries its family, because an offer's place in the vector need not match the
    // family's index in the list. The typeface stays empty when families alone are offered.
    TempRef<IVLUnknown> family;
    std::u16string typeface;
    std::u16string shown;
};

// Whether the list marks its element as one the document uses.
bool MarkedUsed(Sorvex::IListProvider* list, int32_t index) {
    bool used = false;
    TPX::FontListElementTextAt(list, index, &used);
    return used;
}

std::u16string ShownUsed(std::u16string shown, bool used) {
    return used ? Replaced(ListText(kTextUsedByDocument), u"^0", shown) : shown;
}

// The installed families (or their typefaces), those the front document uses marked.
std::vector<TOffer> InstalledOffers(bool typefaces) {
    std::vector<TOffer> offers;
    TempRef<IVLUnknown> list;
    list.Attach(
        AcquireFrontFontsList(TFrontFontsList::kAllMarked, Sorvex::IID_IHierachicalListProvider));
    // A missing list is an error here, not an empty dialog.
    if (!list) ThrowError(kStatusMissing);
    auto* families = static_cast<Sorvex::IHierachicalListProvider*>(list.Get());
    const int32_t count = families->Count();
    for (int32_t i = 0; i < count; ++i) {
        TValue element;
        families->GetAt(i, &element);
        TempRef<IVLUnknown> family(element.AcquireInterface(TPX::IID_IFontFamily));
        // An element that is no font family yields no offer, but i still counts it, so the used
        // mark below is read at the list's own index.
        if (!family) continue;
        const std::u16string name = FamilyName(family.Get());
        const bool familyUsed = MarkedUsed(families, i);
        if (!typefaces) {
            offers.push_back({family, {}, ShownUsed(name, familyUsed)});
            continue;
        }
        // The typefaces of a family of several are marked in its sub-list, in the same order.
        TempRef<IVLUnknown> sub(families->SubTreeState(i) != 0
                                    ? families->AcquireSubList(i, Sorvex::IID_IListProvider)
                                    : nullptr);
        // Stays null for a family without a sub-list; the used test below then falls back on the
        // family's mark.
        auto* faces = static_cast<Sorvex::IListProvider*>(sub.Get());
        TValue names;
        static_cast<TPX::IFontFamily*>(family.Get())->AppendTypeFaceNames(&names);
        const int32_t named = TValueList::CountOf(&names);
        // Names count from 1 and sub-list elements from 0, so name 3 takes its mark from element
        // 2.
        for (int32_t n = 1; n <= named; ++n) {
            TempRef<TValue> face(static_cast<const TValueList&>(names).NthElement(n));
            const std::u16string typeface = face ? TextOf(*face.Get()) : std::u16string();
            std::u16string shown = ListText(kTextTypefaceOfFamily);
            shown = Replaced(Replaced(shown, u"^0", name), u"^1", typeface);
            // The count is checked before the mark is read, in case the sub-list is shorter than
            // the names. Without a sub-list the family's mark speaks for a typeface only if it is
            // the sole one: a used family of three typefaces then marks none of them.
            const bool used = faces ? (n - 1 < faces->Count() && MarkedUsed(faces, n - 1))
                                    : familyUsed && named == 1;
            offers.push_back({family, typeface, ShownUsed(shown, used)});
        }
    }
    return offers;
}

// The offer to select first: the replacement's current choice, else its first candidate.
int32_t FirstChoice(CObject* asker, const std::vector<TOffer>& offers, bool typefaces) {
    std::u16string family;
    std::u16string typeface;
    TValue current;
    // The current choice may be a family or a single font. Only a font fills in the typeface, so a
    // family alone leaves it empty and matches by family name.
    if (asker->GetProperty(kFontsListPropChoice, &current, nullptr, false) ==
        static_cast<int32_t>(kStatusPropDelivered)) {
        TempRef<IVLUnknown> asFamily(current.AcquireInterface(TPX::IID_IFontFamily));
        TempRef<IVLUnknown> asFace(current.AcquireInterface(TPX::IID_IFontAccess));
        if (asFamily) {
            family = FamilyName(asFamily.Get());
        } else if (asFace) {
            family = FontFamilyName(asFace.Get());
            typeface = FontTypeFaceName(asFace.Get());
        }
    } else {
        TValue candidates;
        asker->GetProperty(kFontsListPropCandidates, &candidates, nullptr, false);
        if (TValueList::CountOf(&candidates) > 0) {
            TempRef<TValue> first(static_cast<const TValueList&>(candidates).NthElement(1));
            if (first)
                family = FamilyName(
                    TempRef<IVLUnknown>(first->AcquireInterface(TPX::IID_IFontFamily)).Get());
        }
    }
    // Offers are matched by name, not by object. An empty typeface accepts the family's first
    // offer: if that is at index 4, the result is 5.
    for (size_t i = 0; i < offers.size(); ++i)
        if (FamilyName(offers[i].family.Get()) == family &&
            (!typefaces || typeface.empty() || offers[i].typeface == typeface))
            return static_cast<int32_t>(i) + 1;
    // Returned even when there are no offers; AskFontReplacement's range check then catches the 1.
    return 1;
}

// The fonts window of the document until the user closes it; each replacement asked from it
// shows the list again, as it is then.
void ShowDocumentFonts(CMivoDocument* document) {
    CTextStyles* sheet = document ? document->TextStyles() : nullptr;
    if (!sheet) return;
    TempRef<CFontsListList> list(sheet->AcquireFontsListList());
    if (!list) return;
    // Kept outside the loop so the list reopens at the same position, though after a replacement
    // another font may stand there.
    int32_t chosen = 1;
    for (;;) {
        // Must come before the entries are read, since the last replacement may have changed which
        // fonts the document uses.
        list->Rebuild();
        std::vector<std::u16string> choices;
        for (int32_t p = 1; p <= list->Count(); ++p) {
            std::u16string name;
            const TFontsListEntry* entry = list->EntryAt(p, &name);
            if (entry && FontIsMissing(entry->instance))
                name = Replaced(ListText(kTextNotInstalled), u"^0", name);
            // Added even when no entry was found, so that choice p stays position p of the list;
            // the chosen number is used as that position below.
            choices.push_back(name);
        }
        const int32_t answer = AskChoiceWithWindow(kDocumentFontsWindow, nullptr, choices, &chosen);
        // Any answer but the two replace buttons ends the loop and closes the window for good.
        if (answer != kAnswerReplaceFamily && answer != kAnswerReplaceTypeFace) return;
        // With an empty list, chosen is 1 and the count 0, so a replace button just shows the
        // window again.
        if (chosen < 1 || chosen > list->Count()) continue;
        TMessage message(
            answer == kAnswerReplaceFamily ? kMsgReplaceFontFamily : kMsgReplaceTypeFace, nullptr);
        // The token names the entry by its position in the list. The creation reference to the
        // value is given up once the token has been built with it.
        auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(chosen));
        TToken entry(list.Get(), part);
        part->Release();
        message.SetElement(kParamFontsListEntries, &entry, true);
        try {
            list->Message(&message);
        } catch (CException* e) {
            // The user cancelled the dialog: back to the list.
            if (!e->IsA(kCCancelExceptionClassTag)) throw;
            // The handler owns the caught exception and must release it; one that is rethrown is
            // left for the next handler.
            e->Release();
        }
    }
}

uintptr_t ShowDocumentFontsMessage(CObject*, TMessage* message) {
    CDocument* document = CDocument::TargetDocument();
    // Tested before the query, so the command also reports itself unavailable when the target is
    // not a document of this class.
    if (!CObject::IsA(document, kCMivoDocumentClassTag))
        return static_cast<uint32_t>(kStatusNotAvailable);
    // A query gets 0, meaning available, without opening the window.
    if (!message || message->IsQuery()) return 0;
    // TempRef takes over a reference instead of adding one, so the AddRef supplies the one it
    // releases at the end. This keeps the document alive while the modal window is open.
    TempRef<CDocument> hold(document);
    document->AddRef();
    ShowDocumentFonts(static_cast<CMivoDocument*>(document));
    return 0;
}

} // namespace

// Returns false without asking for any other question or a null asker, and true once the choice is
// stored. Cancelling gives no return value but leaves through Cancel.
bool AskFontReplacement(uint32_t question, CObject* asker) {
    const bool typefaces = question == kAlertReplaceTypeFace;
    if ((question != kAlertReplaceFontFamily && !typefaces) || !asker) return false;
    const std::vector<TOffer> offers = InstalledOffers(typefaces);
    std::vector<std::u16string> choices;
    for (const TOffer& offer : offers)
        choices.push_back(offer.shown);
    int32_t chosen = FirstChoice(asker, offers, typefaces);
    TValue title;
    asker->GetProperty(kFontsListPropReplaceTitle, &title, nullptr, false);
    const std::u16string prompt =
        Replaced(ListText(typefaces ? kTextReplaceTypeFacePrompt : kTextReplaceFamilyPrompt), u"^0",
                 TextOf(title));
    // Captures the prompt by reference, which holds because the prompt outlives the modal call
    // that uses it.
    const std::function<void(CWindow*)> prepare = [&prompt](CWindow* window) {
        SetWindowPartText(window, kPromptView, prompt);
    };
    const int32_t answer = AskChoiceWithWindow(question, nullptr, choices, &chosen, prepare);
    // The indexing below relies on Cancel not returning. The range check also covers an empty
    // offer list, where chosen is 1 and the size 0.
    if (answer == kModalCancelAnswer || chosen < 1 || chosen > static_cast<int32_t>(offers.size()))
        Cancel();
    const TOffer& offer = offers[static_cast<size_t>(chosen - 1)];
    const TValue family(offer.family.Get());
    // The chosen family replaces the asker's candidates; for a typeface question its name follows
    // as a string, since an offer holds no font object for it.
    asker->SetProperty(kFontsListPropCandidates, &family, nullptr);
    if (typefaces) {
        TempRef<CStr> name(new CStr(offer.typeface.c_str()));
        const TValue typeface(name.Get(), kTypeCStr);
        asker->SetProperty(kFontsListPropTypefaces, &typeface, nullptr);
    }
    return true;
}

// Registers the handler with the application's class, so the command is answered only after this
// has run.
void InstallDocumentFontsWindow() {
    CObject::RegisterMessageMethod(&CMivoApp::sClass, kMsgShowDocumentFonts,
                                   &ShowDocumentFontsMessage);
}
