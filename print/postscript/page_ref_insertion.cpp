/*
 * Marks page references and hyperlinks in the PostScript output by way of insertions. Two hooks,
 * installed when the program's statics are initialised, let the text engine hand over an area
 * without knowing the PostScript focus. Each hook wraps the area in an insertion and sends it to
 * the focus; the insertion's SendInsertion later fills a template from the string resources. A
 * page reference gets its number only then, from the list in the output's flatten store, so
 * entries added after the hook ran still count.
 */
#include "print/postscript/page_ref_insertion.h"

#include "core/kernel/interfaces.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "print/postscript/flatten_state.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "text/reflow/line_drawing.h"

#include <algorithm>
#include <string>

namespace {

// Releases the interfaces taken, the last taken first, as the scope ends.
class TTaken {
public:
    TTaken() = default;
    TTaken(const TTaken&) = delete;
    TTaken& operator=(const TTaken&) = delete;
    ~TTaken() {
        for (int i = count - 1; i >= 0; --i)
            held[i]->Release();
    }
    template <class T>
    T* Keep(T* unknown) {
        // Null is passed through without being held, so a caller can keep first and test
        // afterwards.
        if (unknown && count < kMost) held[count++] = unknown;
        return unknown;
    }

private:
    static constexpr int kMost = 4;
    IVLUnknown* held[kMost] = {};
    int count = 0;
};

// Hands the line drawing's page references to a PostScript focus as insertions.
bool AddPageRefInsertion(IVLUnknown* focus, int32_t first, int32_t second, const TRect& area) {
    if (!focus) return false;
    auto* ps = static_cast<Sorvex::IPSFocus*>(focus->AcquireInterface(Sorvex::IID_IPSFocus));
    // False tells the text engine that the focus is not a PostScript one and that nothing was
    // sent.
    if (!ps) return false;
    auto* insertion = new TPageRefInsertion(first, second, area);
    try {
        ps->SendInsertion(insertion);
    } catch (...) {
        // The creating reference is given up whether or not sending succeeds, so the insertion
        // lives on only where the focus took a reference of its own.
        insertion->Release();
        ps->Release();
        throw;
    }
    insertion->Release();
    ps->Release();
    return true;
}

// Hands a hyperlink's address area to a PostScript focus.
bool AddLinkInsertion(IVLUnknown* focus, const TRect& area, const std::u16string& address) {
    if (!focus) return false;
    auto* ps = static_cast<Sorvex::IPSFocus*>(focus->AcquireInterface(Sorvex::IID_IPSFocus));
    if (!ps) return false;
    auto* insertion = new TLinkInsertion(area, address);
    try {
        ps->SendInsertion(insertion);
    } catch (...) {
        insertion->Release();
        ps->Release();
        throw;
    }
    insertion->Release();
    ps->Release();
    return true;
}

// Installed with the program: the text engine lies below the PostScript output.
const bool kHookInstalled =
    (SetPageRefInsertionHook(&AddPageRefInsertion), SetLinkInsertionHook(&AddLinkInsertion), true);

} // namespace

TPageRefInsertion::TPageRefInsertion(int32_t firstKey, int32_t secondKey, const TRect& rect)
    : first(firstKey), second(secondKey), area(rect) {
    (void)kHookInstalled;
}

TPageRefInsertion::~TPageRefInsertion() = default;

int32_t PageRefNumber(IPageRefList* list, int32_t first, int32_t second) {
    if (!list) return 0;
    const int32_t n = list->PageRefCount();
    for (int32_t i = 0; i < n; ++i) {
        const TPageRef ref = list->PageRefAt(i);
        // The first match wins when a pair is listed more than once. An entry with page 0 reads
        // the same as none, and SendInsertion writes nothing for either.
        if (ref.component == first && ref.index == second) return ref.page;
    }
    return 0;
}

void TPageRefInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) {
    if (!focus) return;
    // Declared before the first interface is taken, so each early return below releases what was
    // taken so far.
    TTaken taken;
    auto* state = taken.Keep(AcquireFocusFlattenState(focus));
    if (!state) return;
    IFlattenStore* store = state->Store();
    // The page-reference collectors keep the list in the table of the whole output.
    IKeyedObjectTable* table = store ? store->Table(kFlattenLevelOutput) : nullptr;
    if (!table) return;
    IVLUnknown* stored =
        taken.Keep(table->FetchObject(table->KeyOfName(kPageRefListKey), IID_IVLUnknown));
    // KeyOfName makes a key for a name not yet known, so an output without a list ends here with
    // no object, not with an error.
    if (!stored) return;
    auto* list = taken.Keep(static_cast<IPageRefList*>(stored->AcquireInterface(IID_IPageRefList)));
    // If the stored object does not offer the list interface, the pointer is null and
    // PageRefNumber answers 0.
    const int32_t number = PageRefNumber(list, first, second);
    if (number == 0) return;
    CStr format;
    ResGetString(kPSFragmentsList, kPSPageRefFragment, &format, nullptr);
    const std::string text = format.ToUTF8();
    if (text.empty()) return;
    // The arguments are pairs of a type and a value, ended by 0. Their order must match the
    // placeholders of the template in the resources.
    focus->WriteFormatted(text.c_str(), Sorvex::kPSArgFixed, area.left, Sorvex::kPSArgFixed,
                          area.top, Sorvex::kPSArgFixed, area.right, Sorvex::kPSArgFixed,
                          area.bottom, Sorvex::kPSArgInt, number, 0);
}

TLinkInsertion::TLinkInsertion(const TRect& rect, const std::u16string& text)
    : area(rect), address(text) {
    (void)kHookInstalled;
}

TLinkInsertion::~TLinkInsertion() = default;

// For example, a(b)\c becomes a\(b\)\\c. Without the escapes a parenthesis or backslash in the
// address could end or change the string in the output.
std::u16string EscapePSString(const std::u16string& text) {
    std::u16string out;
    out.reserve(std::min(text.size(), kMaxLinkAddress));
    for (char16_t c : text) {
        // The limit counts the escaped text and is tested before a character is begun, so a
        // backslash is never parted from the character it escapes.
        if (out.size() >= kMaxLinkAddress) break;
        if (c < 0x20 || c == 0x7F) continue;
        if (c == u'\\' || c == u'(' || c == u')') out.push_back(u'\\');
        out.push_back(c);
    }
    return out;
}

void TLinkInsertion::SendInsertion(Sorvex::IPSFocus* focus, TPSInsertionNotifier*) {
    if (!focus || address.empty()) return;
    CStr format;
    ResGetString(kPSFragmentsList, kPSLinkAnnotation, &format, nullptr);
    const std::string text = format.ToUTF8();
    if (text.empty()) return;
    // A named local, because its address is passed below and it must live until the call returns.
    const CStr escaped(EscapePSString(address).c_str());
    focus->WriteFormatted(text.c_str(), Sorvex::kPSArgFixed, area.left, Sorvex::kPSArgFixed,
                          area.top, Sorvex::kPSArgFixed, area.right, Sorvex::kPSArgFixed,
                          area.bottom, Sorvex::kPSArgStr, &escaped, 0);
}
