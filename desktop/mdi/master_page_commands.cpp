// The commands of a layout's master pages: Window > Master Pages opens the master pages of the
// layout in front (and, in front of the master pages, a layout that follows them); Format > New
// Master Page, Delete Master Page and Follow Next Master Page add a master page, delete the
// selected ones, and give the selected pages the next master page to follow, each one step that
// Edit > Undo takes back.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "desktop/mdi/window_targets.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_selection.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kMsgShowMasterPages = 0x014B5A04;
constexpr uint32_t kMsgNewMasterPage = 0x014B5A14;
constexpr uint32_t kMsgDeleteMasterPage = 0x014B5A24;
constexpr uint32_t kMsgFollowNextMasterPage = 0x014B5A34;
// The master-page list's messages that make and delete master pages.
constexpr uint32_t kElemCreateType = 0x0007D047;

// The layout or master-page list the window the commands go to shows, or null.
CPages* FrontPages() {
    CWindow* window = TargetWindow(DefaultTarget());
    CActor* shown = window ? PrintedIn(window) : nullptr;
    return CObject::IsA(shown, kCPagesClassTag) ? static_cast<CPages*>(shown) : nullptr;
}

CMasterPages* AsMasterList(CPages* pages) {
    return CObject::IsA(pages, kCMasterPagesClassTag) ? static_cast<CMasterPages*>(pages) : nullptr;
}

// The master pages of what the front window shows: the list itself, or the layout's.
CMasterPages* FrontMasterList() {
    CPages* pages = FrontPages();
    if (CMasterPages* list = AsMasterList(pages)) return list;
    return pages ? pages->MasterPageList() : nullptr;
}

// The pages selected in the front window's view of `pages` (none when its selection is another,
// a text's or a drawing's).
std::vector<CPage*> SelectedPages(CPages* pages) {
    std::vector<CPage*> selected;
    CObject* target = DefaultTarget();
    CPagesSelection* selection = nullptr;
    if (CObject::IsA(target, kCPagesSelectionClassTag)) {
        selection = static_cast<CPagesSelection*>(target);
    } else if (CWindow* window = TargetWindow(target)) {
        uint16_t flags = 0;
        CContextTarget* context = window->DispatchTargetObject(&flags);
        CSelection* found = context ? context->GetSelection(pages) : nullptr;
        if (CObject::IsA(found, kCPagesSelectionClassTag))
            selection = static_cast<CPagesSelection*>(found);
    }
    if (!selection || selection->Pages() != pages) return selected;
    for (int16_t i = 1; i <= selection->Count(); ++i)
        if (CPage* page = selection->PageAt(i); page && !page->Hidden()) selected.push_back(page);
    return selected;
}

int VisibleMasterPages(CMasterPages* list) {
    int n = 0;
    for (int32_t i = 1; i <= list->PageCount(); ++i)
        if (CMasterPage* master = list->MasterPageAt(i); master && !master->Hidden()) ++n;
    return n;
}

void OpenWindowOf(CPages* shown) {
    CMivoDocument* document = shown ? shown->MivoDocument() : nullptr;
    const CMivoDocument::TDocumentServices& services = CMivoDocument::DocumentServices();
    if (document && services.openComponentWindow) services.openComponentWindow(document, shown);
}

// Window > Master Pages: from a layout to its master pages, from master pages back to the first
// layout that follows them.
void DispatchShowMasterPages(TMessage* message, uint32_t) {
    CPages* pages = FrontPages();
    CPages* other = nullptr;
    CMasterPages* left = AsMasterList(pages);
    if (left) {
        if (!left->Dependents().empty()) other = left->Dependents().front();
    } else if (pages) {
        other = pages->MasterPageList();
    }
    if (!other) ThrowError(kStatusNotAvailable);
    if (message->IsQuery()) return;
    TempRef<CPages> held(other);
    other->AddRef();
    // The texts typed on the master pages reach the pages' copies of their frames.
    if (left) left->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    OpenWindowOf(other);
}

// Format > New Master Page: a master page at the end of the front window's master pages.
void DispatchNewMasterPage(TMessage* message, uint32_t) {
    CMasterPages* list = FrontMasterList();
    if (!list) ThrowError(kStatusNotAvailable);
    if (message->IsQuery()) return;
    TempRef<CMasterPages> held(list);
    list->AddRef();
    TValue kind(kTypeTag, kCMasterPageClassTag);
    TValue none;
    TMessage create(kMsgCreateElement, nullptr, 0, 0);
    create.AddElement(kElemCreateType, &kind, true);
    create.AddElement(kElemResult, &none, true);
    const int32_t status = list->Message(&create);
    if (status < 0) ThrowError(status);
}

// Format > Delete Master Page: the master pages (or parts) selected in the master pages'
// window; the last visible master page stays.
void DispatchDeleteMasterPage(TMessage* message, uint32_t) {
    CMasterPages* list = AsMasterList(FrontPages());
    std::vector<CPage*> selected = list ? SelectedPages(list) : std::vector<CPage*>{};
    std::vector<CMasterPage*> masters;
    for (CPage* page : selected) {
        CMasterPage* master = CObject::IsA(page, kCMPagePartClassTag)
                                  ? static_cast<CMPagePart*>(page)->Master()
                                  : dynamic_cast<CMasterPage*>(page);
        // A part of a master page with two parts goes alone.
        const bool whole = master && (page == master || !master->HasTwoParts(false));
        if (whole && std::find(masters.begin(), masters.end(), master) == masters.end())
            masters.push_back(master);
    }
    if (selected.empty() || (list && static_cast<int>(masters.size()) >= VisibleMasterPages(list)))
        ThrowError(kStatusNotAvailable);
    if (message->IsQuery()) return;
    TempRef<CMasterPages> held(list);
    list->AddRef();
    TValueList tokens(false);
    for (CPage* page : selected) {
        TToken token;
        list->MakeToken(&token, page);
        tokens.AddElement(&token, true);
    }
    TMessage remove(kMsgDelete, nullptr, 0, 0);
    remove.AddElement(kElemDirectObject, &tokens, true);
    const int32_t status = list->Message(&remove);
    if (status < 0) ThrowError(status);
}

// Format > Follow Next Master Page: the pages selected in a layout's window follow the next
// master page.
void DispatchFollowNextMasterPage(TMessage* message, uint32_t tag) {
    CPages* pages = FrontPages();
    CMasterPages* list = pages && !AsMasterList(pages) ? pages->MasterPageList() : nullptr;
    std::vector<CPage*> selected = list ? SelectedPages(pages) : std::vector<CPage*>{};
    if (!list || selected.empty() || VisibleMasterPages(list) < 2) ThrowError(kStatusNotAvailable);
    if (message->IsQuery()) return;
    TempRef<CPages> held(pages);
    pages->AddRef();
    pages->FollowNextMasterPage(selected.data(), static_cast<int>(selected.size()), tag);
}

TMsgReg sShowMasterPages(kMsgShowMasterPages, &DispatchShowMasterPages);
TMsgReg sShowMasterPagesQuery(kMsgShowMasterPages | kMsgQueryBit, &DispatchShowMasterPages);
TMsgReg sNewMasterPage(kMsgNewMasterPage, &DispatchNewMasterPage);
TMsgReg sNewMasterPageQuery(kMsgNewMasterPage | kMsgQueryBit, &DispatchNewMasterPage);
TMsgReg sDeleteMasterPage(kMsgDeleteMasterPage, &DispatchDeleteMasterPage);
TMsgReg sDeleteMasterPageQuery(kMsgDeleteMasterPage | kMsgQueryBit, &DispatchDeleteMasterPage);
TMsgReg sFollowNextMasterPage(kMsgFollowNextMasterPage, &DispatchFollowNextMasterPage);
TMsgReg sFollowNextMasterPageQuery(kMsgFollowNextMasterPage | kMsgQueryBit,
                                   &DispatchFollowNextMasterPage);

} // namespace
