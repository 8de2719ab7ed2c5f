#include "layout/pages/layout_function_group.h"

#include "calc/calculator/calc_interface.h"
#include "calc/functions/builtin_call.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/module_functions.h"
#include "calc/interpreter/interpreter.h"
#include "components/component_list/component_list.h"
#include "components/kernel/cont_iterator.h"
#include "components/kernel/cont_tree_iter.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "layout/pages/master_page.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "text/editing/text_view_kinds.h"
#include "word/small_text.h"
#include "word/word_contents.h"

#include <memory>

TClass CLayoutFunctionGroup::sClass(kCLayoutFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                    &CLayoutFunctionGroup::RegisterClass);

namespace {

constexpr uint32_t kPropObjectName = 0x0007D01A;
// Containers that show a part of a component are walked this deep at most.
constexpr int kMostTreeLevels = 64;
// The number, position and count of the one page of a component in a window of its own.
constexpr int32_t kOwnWindowPage = 1;

[[noreturn]] void NotAvailable() {
    ThrowError(kStatusCalcNotAvailable);
}

// The layout of the formula's document whose name is the argument's text.
CPages* NamedLayout(const TBuiltinCall& c, int i) {
    const std::u16string text = c.Text(i);
    const CStr name(text.c_str());
    CMivoDocument* document = MivoDocumentOf(c.object);
    auto* list = document ? static_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) NotAvailable();
    for (int32_t k = 1; k <= list->Count(); ++k) {
        if (!list->ComponentValid(k) || list->ComponentClassAt(k) != kCPagesClassTag) continue;
        CStr own;
        list->GetComponentName(k, &own);
        if (own.Equal(name, 0)) {
            CObject* layout = list->ComponentObjectAt(k);
            if (layout && layout->IsA(kCPagesClassTag)) return static_cast<CPages*>(layout);
        }
    }
    NotAvailable();
}

// The layouts of the document (master-page lists among them, with `masters`), in the order of
// its component list.
template <class Visit>
void ForEachLayout(CObject* object, bool masters, Visit visit) {
    CMivoDocument* document = object ? MivoDocumentOf(object) : nullptr;
    auto* list = document ? static_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) return;
    for (int32_t k = 1; k <= list->Count(); ++k) {
        if (!list->ComponentValid(k)) continue;
        const uint32_t kind = list->ComponentClassAt(k);
        if (kind != kCPagesClassTag && !(masters && kind == kCMasterPagesClassTag)) continue;
        CObject* layout = list->ComponentObjectAt(k);
        if (layout && layout->IsA(kCPagesClassTag)) visit(static_cast<CPages*>(layout));
    }
}

// The page of the document's layouts, or the part of one of its master pages, that `holds`.
template <class Holds>
CPage* FindPage(CObject* inDocument, Holds holds) {
    CPage* found = nullptr;
    ForEachLayout(inDocument, true, [&](CPages* layout) {
        const bool masters = layout->IsA(kCMasterPagesClassTag);
        for (int32_t i = 1; !found && i <= layout->PageCount(); ++i) {
            CPage* page = layout->PageAt(i);
            if (masters && CObject::IsA(page, kCMasterPageClassTag)) {
                auto* master = static_cast<CMasterPage*>(page);
                if (holds(master->Right()))
                    found = master->Right();
                else if (holds(master->Left()))
                    found = master->Left();
            } else if (holds(page)) {
                found = page;
            }
        }
    });
    return found;
}

// The page whose contents (the drawing that holds its frames) the component is: the pages of
// the document's layouts and the parts of its master pages are asked, without reading the
// contents of other pages.
CPage* PageWithContents(CObject* component) {
    CObject* head = component->ClusterHead();
    if (!head) return nullptr;
    const TAddress shown(head, 0);
    return FindPage(
        head, [&](CPage* page) { return page && page->ContentsAddress().Item() == shown.Item(); });
}

// Whether a page's contents hold the small text: the drawings answer it.
TSmallTextHolderCall sSmallTextHolder = nullptr;

// The page a container of the tree names: a layout's token names one of its pages by its
// part code; a page's own token names the page, and a page's contents stand on their page.
CPage* PageOfLevel(const TToken& level) {
    CObject* at = *level;
    if (!at) return nullptr;
    if (at->IsA(kCPageClassTag)) return static_cast<CPage*>(at);
    if (!at->IsA(kCPagesClassTag) && at->IsA(kCMivoComponentClassTag)) return PageWithContents(at);
    if (!at->IsA(kCPagesClassTag)) return nullptr;
    const TValue* code = level.PartCode();
    if (!code || code->typeId != kPageRefValueType) return nullptr;
    return static_cast<CPages*>(at)->ResolvePageRef(static_cast<int16_t>(code->payload));
}

// Walks out from every container that shows the token's part of its component, through the
// containers above each: `visit` gets each level of each container's tree and answers whether
// that tree is done.
template <class Visit>
void ForEachContainerLevel(const TToken& token, Visit visit) {
    CObject* object = *token;
    if (!object || !object->IsA(kCMivoComponentClassTag)) return;
    TToken single;
    std::unique_ptr<TIterator> containers(
        static_cast<CMivoComponent*>(object)->GetContainersIterator(&token, &single, 1));
    auto walk = [&](const TToken& container) {
        TContTreeIter tree(&container);
        TToken level;
        for (int n = 0; n < kMostTreeLevels && tree.UPlusPlus(&level); ++n)
            if (visit(level)) return;
    };
    if (containers) {
        TToken container;
        while (containers->UPlusPlus(&container))
            walk(container);
    } else if (*single) {
        walk(single);
    }
}

// Whether the page is a master page or one of its parts: the template of the pages that follow
// it rather than a page of a layout.
bool IsMasterPage(const CPage* page) {
    return CObject::IsA(page, kCMPagePartClassTag) || CObject::IsA(page, kCMasterPageClassTag);
}

// Whether the page of a layout follows the master page or part.
bool Follows(CPage* page, const CPage* master) {
    CMPagePart* part = page->MasterPage(false);
    return part && (part == master || part->Master() == master);
}

// The one visible page of the document's layouts (of the one layout, when given) that follows
// the master page or part, so that its texts are drawn on that page alone; null when no page or
// several pages follow it.
CPage* OnlyPageFollowing(CPage* master, CPages* only) {
    CPage* follower = nullptr;
    bool several = false;
    ForEachLayout(master, false, [&](CPages* layout) {
        if (only && layout != only) return;
        for (int32_t i = 1; !several && i <= layout->PageCount(); ++i) {
            CPage* page = layout->PageAt(i);
            if (!page || page->Hidden() || !Follows(page, master)) continue;
            several = follower != nullptr;
            follower = page;
        }
    });
    return several ? nullptr : follower;
}

// Whether any container shows the component: one that none shows stands in a window of its
// own (a text window), which is one page.
bool ShownInAContainer(CObject* component) {
    bool shown = false;
    ForEachContainerLevel(TToken(component, nullptr), [&](const TToken&) {
        shown = true;
        return true;
    });
    return shown;
}

// The page that the containers showing the token lie on (of the one layout, when given): every
// layout met walking out from each container names a page; they must all be the same page.
// A container on a master page's part stands for the pages that follow the part: a text there
// (a header, a footer) is drawn on each of them, so it has a page when one page alone follows
// the part or when the text also stands on that page. A text on the part alone, followed by
// several pages (each showing a copy of its own), is the master page's own: its part is
// answered. Null when none is met.
CPage* PageShowing(const TToken& token, CPages* only) {
    CPage* found = nullptr;
    CPage* part = nullptr;
    bool severalParts = false;
    ForEachContainerLevel(token, [&](const TToken& level) {
        CPage* page = PageOfLevel(level);
        if (!page) return false;
        if (IsMasterPage(page)) {
            if (part && part != page) severalParts = true;
            part = page;
            return true;
        }
        if (only && page->Pages() != only) return false;
        if (found && found != page) NotAvailable();
        found = page;
        return false;
    });
    if (part && !severalParts) {
        CPage* follower = OnlyPageFollowing(part, only);
        if (!follower && !found && !only) return part;
        // A text drawn on several pages has no single page number.
        if (!follower || (found && found != follower)) NotAvailable();
        return follower;
    }
    if (part) NotAvailable();
    return found;
}

// The page a drawing's small text (the words of its text objects) stands on: the page whose
// contents hold it. On a master page's part it stands for the one page that follows the part
// (each following page shows a copy of its own); followed by several, it is the part's own.
// Null for a small text that no page holds (a drawing in a window of its own).
CPage* PageOfSmallText(CObject* text) {
    // The text names the cluster of the drawing that owns it, and each page the address of its
    // drawing: the pages are asked without reading their drawings. A text that names no owner
    // (a copy not yet asked for by its drawing) is looked for in the drawings themselves.
    Sorvex::IItemRecord* owner = nullptr;
    if (CObject::IsA(text, kCSmallTextClassTag))
        owner = static_cast<CSmallText*>(text)->OwnerItem().Item().Record();
    CPage* page = nullptr;
    if (owner) {
        page = FindPage(text, [&](CPage* candidate) {
            return candidate && candidate->ContentsAddress().Item() == owner;
        });
    } else if (sSmallTextHolder) {
        page = FindPage(text, [&](CPage* candidate) {
            CMivoComponent* contents = candidate ? candidate->Contents() : nullptr;
            return contents && sSmallTextHolder(contents, text);
        });
    }
    if (!page || !IsMasterPage(page)) return page;
    CPage* follower = OnlyPageFollowing(page, nullptr);
    return follower ? follower : page;
}

// The token of the formula's own place: its object and part.
TToken FormulaToken(const TBuiltinCall& c) {
    TToken token;
    TAddress(c.object, c.part).GetAddressToken(&token);
    return token;
}

// The layout and the page of the formula (the page only for the page functions). A formula of
// a component that no container shows, no layout named, answers false: its own window is its
// one page, numbered 1.
bool LayoutAndPage(const TBuiltinCall& c, bool wantPage, CPages** layout, CPage** page) {
    CPages* named = c.count >= 1 && c.Has(0) ? NamedLayout(c, 0) : nullptr;
    *layout = nullptr;
    *page = nullptr;
    if (!wantPage && named) {
        *layout = named;
        return true;
    }
    if (!named && CObject::IsA(c.object, kCSmallTextClassTag)) {
        *page = PageOfSmallText(c.object);
        if (!*page) return false;
        *layout = (*page)->Pages();
        if (!*layout) NotAvailable();
        return true;
    }
    if (!named && c.object && !c.object->IsA(kCPagesClassTag) &&
        c.object->IsA(kCMivoComponentClassTag) && !ShownInAContainer(c.object))
        return false;
    if (c.object && c.object->IsA(kCPagesClassTag)) {
        *layout = static_cast<CPages*>(c.object);
        if (wantPage) *page = (*layout)->ResolvePageRef(static_cast<int16_t>(c.part));
    } else if (c.object && c.object->IsA(kCMivoComponentClassTag)) {
        const TToken formula = FormulaToken(c);
        *page = PageShowing(formula, named);
        // A text not laid out yet (a page's new copy of a header) shows no range in its
        // containers; when they all stand on one page, that page is the formula's.
        if (!*page && formula.PartCode()) *page = PageShowing(TToken(c.object, nullptr), named);
        if (*page) *layout = (*page)->Pages();
    }
    if (!*layout || (wantPage && !*page)) NotAvailable();
    return true;
}

// What a page number shows on the master page itself, where it stands for the number of each
// page that follows the master page.
constexpr const char16_t* kMasterPageNumberMark = u"#";

// Whether the formula is a text's that stands on a master page alone (the pages that follow
// show copies of their own): it has no page number of its own.
bool OnMasterPageAlone(const TBuiltinCall& c, CPage* page) {
    return c.object && !c.object->IsA(kCPagesClassTag) && IsMasterPage(page);
}

void SetFixed(const TBuiltinCall& c, int32_t number) {
    c.result->value.Set(kTypeFixed, static_cast<uint32_t>(number) << 16);
}

// The name of the layout, or of the one container that shows the formula.
void LayoutName(const TBuiltinCall& c) {
    CStr name;
    if (c.object && c.object->IsA(kCPagesClassTag)) {
        TValue value;
        if (c.object->GetProperty(kPropObjectName, &value, nullptr, false) >= 0)
            name = CInterpreter::TextOfValue(&value, c.scan).c_str();
    } else if (c.object && c.object->IsA(kCMivoComponentClassTag)) {
        bool named = false;
        ForEachContainerLevel(FormulaToken(c), [&](const TToken& level) {
            CObject* at = *level;
            TValue value;
            if (!at || at->GetProperty(kPropObjectName, &value, level.PartCode(), false) < 0)
                return false;
            // A formula shown in several containers has no single name.
            if (named) NotAvailable();
            name = CInterpreter::TextOfValue(&value, c.scan).c_str();
            named = true;
            return true;
        });
        if (!named) NotAvailable();
    } else {
        NotAvailable();
    }
    c.SetString(name.ToUTF16());
}

// The page number of the page that shows the referenced part.
void PageOfReference(const TBuiltinCall& c) {
    const TValue& argument = c.args[0].value;
    if (argument.Type() != kTypeToken) NotAvailable();
    const auto& token = static_cast<const TToken&>(argument);
    CObject* object = *token;
    const TValue* part = token.PartCode();
    if (!object || !part || part->Type() != kTypeUInt32 || part->payload == 0) NotAvailable();
    CCalcInterface* calc = CCalculator::CalcInterface(object);
    if (!calc) NotAvailable();
    auto* code = new TValue;
    if (!calc->DataPartToPartCode(static_cast<uint32_t>(part->payload), code)) {
        code->Release();
        NotAvailable();
    }
    const TToken shown(object, code);
    code->Release();
    CPages* only = c.count >= 2 && c.Has(1) ? NamedLayout(c, 1) : nullptr;
    CPage* page = PageShowing(shown, only);
    if (!page) NotAvailable();
    SetFixed(c, page->PageNumber());
}

CObject* MakeLayoutFunctionGroup() {
    return new CLayoutFunctionGroup;
}

// The page of the layout on which a text's position is laid out, for the index and the table
// of contents: the containers whose reflows hold the position, walked out to their pages (a
// container on a master page's part stands for the one page that follows the part). The
// lookup it replaces tries other page owners.
TPageLookupCall sPreviousPageLookup = nullptr;

bool PageOfTextPosition(CWordContents* text, int32_t position, CObject* pageOwner,
                        int16_t* number) {
    CContainers* slots = text ? text->Containers() : nullptr;
    auto* only =
        CObject::IsA(pageOwner, kCPagesClassTag) ? static_cast<CPages*>(pageOwner) : nullptr;
    if (!slots || slots->Count() == 0 || !only)
        return sPreviousPageLookup && sPreviousPageLookup(text, position, pageOwner, number);
    TContIterator containers(slots, true, 0, true);
    containers.SkipHidden();
    containers.SetFilters(&CWordContents::RangeShownFilter, nullptr, text,
                          static_cast<uint32_t>(position));
    TToken container;
    while (containers.PlusPlus(&container, nullptr, nullptr, 0, nullptr)) {
        TContTreeIter tree(&container);
        TToken level;
        for (int n = 0; n < kMostTreeLevels && tree.UPlusPlus(&level); ++n) {
            CPage* page = PageOfLevel(level);
            if (!page) continue;
            if (IsMasterPage(page)) page = OnlyPageFollowing(page, only);
            if (page && page->Pages() == only) {
                *number = page->PageNumber();
                return true;
            }
            break; // the page of this container lies in another layout
        }
    }
    return false;
}

struct TPageLookupInstaller {
    TPageLookupInstaller() { sPreviousPageLookup = SetPageLookupCall(&PageOfTextPosition); }
} sPageLookupInstaller;

} // namespace

TSmallTextHolderCall SetSmallTextHolderCall(TSmallTextHolderCall call) {
    const TSmallTextHolderCall previous = sSmallTextHolder;
    sSmallTextHolder = call;
    return previous;
}

void CLayoutFunctionGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CLayoutFunctionGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCLayoutFunctionGroupClassTag, &MakeLayoutFunctionGroup);
}

CLayoutFunctionGroup::CLayoutFunctionGroup() : CFunctionGroup(kCLayoutFunctionGroupClassTag, 1) {}

CObject* CLayoutFunctionGroup::Make() {
    return MakeLayoutFunctionGroup();
}

void CLayoutFunctionGroup::Install() {
    CFunctionGroupList::InstallGroup(kCLayoutFunctionGroupClassTag, [] {
        return static_cast<CFunctionGroup*>(new CLayoutFunctionGroup);
    });
}

void CLayoutFunctionGroup::Uninstall() {
    CFunctionGroupList::UninstallGroup(kCLayoutFunctionGroupClassTag);
}

void CLayoutFunctionGroup::StdFunctionCall(uint32_t id, TVStackElement* result,
                                           TVStackElement* parameters, int count, CObject* object,
                                           uint32_t part) {
    const TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    CPages* layout = nullptr;
    CPage* page = nullptr;
    switch (id) {
    case kFnPageNumber:
        if (!LayoutAndPage(c, true, &layout, &page)) return SetFixed(c, kOwnWindowPage);
        if (OnMasterPageAlone(c, page)) return c.SetString(kMasterPageNumberMark);
        return SetFixed(c, page->PageNumber());
    case kFnPagePosition:
        if (!LayoutAndPage(c, true, &layout, &page)) return SetFixed(c, kOwnWindowPage);
        if (OnMasterPageAlone(c, page)) return c.SetString(kMasterPageNumberMark);
        return SetFixed(c, page->PageNumber() - layout->NumberOffset());
    case kFnPageCount:
        if (!LayoutAndPage(c, false, &layout, &page)) return SetFixed(c, kOwnWindowPage);
        return SetFixed(c, layout->VisiblePageCount());
    case kFnFirstPageNumber:
        if (!LayoutAndPage(c, false, &layout, &page)) return SetFixed(c, kOwnWindowPage);
        return SetFixed(c, layout->NumberOffset() + 1);
    case kFnLastPageNumber:
        if (!LayoutAndPage(c, false, &layout, &page)) return SetFixed(c, kOwnWindowPage);
        return SetFixed(c, layout->NumberOffset() + layout->VisiblePageCount());
    case kFnLayoutName:
        return LayoutName(c);
    case kFnPageOfReference:
        return PageOfReference(c);
    default:
        break;
    }
    CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
}

void CLayoutFunctionGroup::FunctionUseChange(uint32_t id, const TAddress& formula, bool) {
    if (id != kFnPageOfReference) return;
    CObject* object = formula.Object();
    CDocument* document = object ? object->Document() : nullptr;
    if (document) document->Changed(0, false);
}
