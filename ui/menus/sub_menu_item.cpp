/*
 * Ties one menu entry to the menu it opens, and supplies the separator element. The entry can only
 * be made once the item has both a site and a sub-menu, so SetSite, Setup and SetHidden all lead
 * to InsertEntry. The bit kItemEntriesMade records that the entry stands, and enabling or renaming
 * from outside Setup happens only while it is set. The bit kSubMenuHidden comes first: while it is
 * set, Setup leaves everything alone. The sub-menu is held by a counted reference and points back
 * to the item as its parent.
 */
#include "ui/menus/sub_menu_item.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/access_key_str.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item_context.h"

TClass CSubMenuItem::sClass(kCSubMenuItemClassTag, kCMenuItemClassTag, 0,
                            &CSubMenuItem::RegisterClass);

namespace {

// The argument is an object pointer passed as an integer. An object of another class gives an item
// without a menu instead of a wrong cast.
CObject* MakeSubMenuItem(uintptr_t menu) {
    auto* object = reinterpret_cast<CObject*>(menu);
    return new CSubMenuItem(CObject::IsA(object, kCMenuClassTag) ? static_cast<CMenu*>(object)
                                                                 : nullptr);
}

} // namespace

// ---- CSubMenuItem ----

void CSubMenuItem::RegisterClass() {
    const int32_t maker = RegisterMaker(kCSubMenuItemClassTag, &MakeSubMenuItem);
    gConstructorList->AddParameter(maker, kElemItemMenu, kTypeMenuPointer, 0, sizeof(void*), 0);
}

CSubMenuItem::CSubMenuItem(CMenu* menu_) : CMenuItem(menu_, nullptr, 0) {}

CSubMenuItem::CSubMenuItem(uint16_t flags, int16_t key, CMenu* sub, CStr* title_)
    : CMenuItem(nullptr, nullptr, flags), orderKey(key) {
    if (sub) {
        sub->AddRef();
        subMenu = sub;
        sub->SetParentItem(this);
    }
    if (title_) {
        title_->AddRef();
        title = title_;
    }
}

CSubMenuItem::~CSubMenuItem() {
    if (subMenu) {
        // The back pointer is cleared only while it still names this item, so a sub-menu that has
        // since been given another parent keeps it.
        if (subMenu->ParentItem() == this) subMenu->SetParentItem(nullptr);
        subMenu->Release();
    }
    if (title) title->Release();
}

IVLUnknown* CSubMenuItem::AcquireInterface(const TGUID& iid) {
    // The item inherits IVLUnknown along several bases, so the cast picks the side that belongs to
    // the interface asked for. The reference added here is the caller's to release.
    if (iid == Sorvex::IID_ISorvexMenuElementHiding) {
        AddRef();
        return static_cast<Sorvex::ISorvexMenuElementHiding*>(this);
    }
    if (iid == Sorvex::IID_ISorvexMenuElementText) {
        AddRef();
        return static_cast<Sorvex::ISorvexMenuElementText*>(this);
    }
    return CMenuItem::AcquireInterface(iid);
}

bool CSubMenuItem::InMenuBar() const {
    return menu && menu->Kind() == kMenuKindBar;
}

void CSubMenuItem::InsertEntry() {
    // The last test makes repeated calls harmless: a second one finds the bit set and inserts
    // nothing.
    if (!site || !subMenu || (itemFlags & kItemEntriesMade)) return;
    subMenu->CreateSysMenu(title);
    site->InsertSubMenu(cookie, 1, static_cast<ICObject*>(subMenu), title, 0);
    itemFlags |= kItemEntriesMade;
}

void CSubMenuItem::SetSite(Sorvex::ISorvexMenuElementSite* site_, Sorvex::TMenuCookie cookie_,
                           CMenu* menu_) {
    // The base call goes first because the tests after it, and InMenuBar, read the members and not
    // the arguments.
    CMenuItem::SetSite(site_, cookie_, menu_);
    if (!site || !menu || !subMenu) return;
    subMenu->SetKind(InMenuBar() ? kMenuKindPullDown : kMenuKindSubMenu);
    if (!IsHidden()) InsertEntry();
}

void CSubMenuItem::Setup(bool) {
    if (IsHidden() || !subMenu) return;
    // The sub-menu is set up before its count and availability are read, so both reflect its
    // present entries.
    subMenu->Setup(0);
    if ((subMenu->Flags() & kMenuHideWhenEmpty) && subMenu->SysCount() == 0) {
        RemoveSysItems();
        return;
    }
    InsertEntry();
    // In a menu bar the entry's enabling is left as it is here; FixAbleState and MilieuChanged
    // deal with it by milieu.
    if (site && !InMenuBar()) site->EnableItem(cookie, 1, subMenu->Available());
}

void CSubMenuItem::SetHidden(bool hidden, bool alsoCommands) {
    if (alsoCommands && subMenu) subMenu->MakeCommandsInActive(hidden);
    if (hidden) {
        itemFlags |= kSubMenuHidden;
        RemoveSysItems();
    } else {
        // The bit must go before Setup, which returns at once for a hidden item. The enabling
        // afterwards also covers an entry that Setup has just greyed because nothing in the
        // sub-menu was available.
        itemFlags = static_cast<uint16_t>(itemFlags & ~kSubMenuHidden);
        Setup(false);
        if (site && (itemFlags & kItemEntriesMade)) site->EnableItem(cookie, 1, true);
    }
}

CStr* CSubMenuItem::GetText(CStr* out) {
    // With a null `out` the caller owns the new string. Otherwise `out` is overwritten, with an
    // empty string when there is no title, and answered without another reference.
    if (!out) return title ? new CStr(*title) : new CStr;
    *out = title ? *title : CStr();
    return out;
}

void CSubMenuItem::SetText(CObject* text) {
    if (!CObject::IsA(text, kCStrClassTag)) ThrowError(kStatusBadParameter);
    SetItemText(*static_cast<CStr*>(text));
}

void CSubMenuItem::SetItemText(const CStr& text) {
    // The copy is made before the old title is released, so `text` may be the item's own title,
    // and a failing copy leaves that title in place.
    TempRef<CStr> copy(new CStr(text));
    if (title) title->Release();
    title = copy.Forget();
    if (site && (itemFlags & kItemEntriesMade)) site->SetItemText(cookie, 1, title);
}

int CSubMenuItem::TestMilieu(uint32_t tag) const {
    if (milieu.empty()) return -1;
    for (uint32_t own : milieu)
        if (own == tag) return 1;
    return 0;
}

void CSubMenuItem::MilieuChanged(const uint32_t* given) {
    if (milieu.empty() || !given) return;
    // The list ends with a 0. A list that starts with it holds no tags and merely greys a visible
    // entry, without hiding it.
    if (given[0] == 0) {
        if (!IsHidden() && site && (itemFlags & kItemEntriesMade))
            site->EnableItem(cookie, 1, false);
        return;
    }
    // One shared tag is enough. With own tags 5 and 7, the list 7, 9, 0 matches at once and shows
    // the item, while 9, 0 hides it.
    bool matches = false;
    for (const uint32_t* at = given; *at && !matches; ++at)
        matches = TestMilieu(*at) == 1;
    SetHidden(!matches, false);
}

void CSubMenuItem::FixAbleState(const uint32_t* current) {
    if (IsHidden() || !site || !(itemFlags & kItemEntriesMade)) return;
    // An item without milieu starts out enabled and skips the loop. One with milieu is greyed when
    // `current` is null or shares no tag.
    bool enable = milieu.empty();
    for (const uint32_t* at = current; at && *at && !enable; ++at)
        enable = TestMilieu(*at) == 1;
    site->EnableItem(cookie, 1, enable);
}

void CSubMenuItem::Initialize(TStream* stream, const TResSpec& spec) {
    CMenuItem::Initialize(stream, spec);
    int16_t number = 0;
    *stream >> orderKey >> number;
    TempRef<CAccessKeyStr> text(new CAccessKeyStr);
    text->Unflatten(stream, 0, 0, 0);
    if (title) title->Release();
    title = text.Forget();
    if (number != 0) {
        // The copy keeps the rest of the specification and changes just the id, so the sub-menu is
        // looked up the same way as this resource.
        TResSpec sub = spec;
        sub.id = number;
        CMenu::ReadSubMenuResource(this, sub);
    }
    // Number 0, or a read that left no sub-menu, ends with an empty one.
    if (!subMenu) CreateSubMenu(nullptr, spec);
}

CAccessKeyStr* CSubMenuItem::ReadAutoMenuHead(TStream* stream, int16_t* orderKey,
                                              std::vector<uint32_t>* milieu) {
    int16_t key = 0, count = 0;
    *stream >> key >> count;
    if (count < 0 || count > kMostMilieuTags) ThrowError(kStatusBadParameter);
    if (orderKey) *orderKey = key;
    if (milieu) milieu->clear();
    // The tags are read even when `milieu` is null, since the title follows them in the stream.
    for (int16_t k = 0; k < count; ++k) {
        uint32_t tag = 0;
        *stream >> tag;
        if (milieu) milieu->push_back(tag);
    }
    TempRef<CAccessKeyStr> text(new CAccessKeyStr);
    text->Unflatten(stream, 0, 0, 0);
    return text.Forget();
}

void CSubMenuItem::InitializeAutoMenu(TStream* stream, const TResSpec& spec) {
    CMenuItem::Initialize(stream, spec);
    CAccessKeyStr* text = ReadAutoMenuHead(stream, &orderKey, &milieu);
    // An item with milieu starts hidden and appears when MilieuChanged finds a matching tag.
    if (!milieu.empty()) itemFlags |= kSubMenuHidden;
    if (title) title->Release();
    title = text;
}

void CSubMenuItem::CreateSubMenu(TStream* stream, const TResSpec& spec) {
    CObject* owner = menu ? menu->AcquireOwner() : nullptr;
    TempRef<CObject> heldOwner(owner);
    TempRef<CMenu> made(
        new CMenu(owner, InMenuBar() ? kMenuKindPullDown : kMenuKindSubMenu, 0, false));
    if (menu) made->SetTextStyle(menu->TextStyle());
    if (subMenu) {
        // A sub-menu from before is detached and released first, so the item keeps just one.
        if (subMenu->ParentItem() == this) subMenu->SetParentItem(nullptr);
        subMenu->Release();
    }
    subMenu = made.Forget();
    subMenu->SetParentItem(this);
    if (menu && menu->SysMenuExists()) {
        if (stream) {
            uint16_t ahead = 0;
            *stream >> ahead;
            // The two bytes of the flags word are read ahead and stepped back over: the flags are
            // in place before CreateSysMenu, and ReadMenu still starts at that word.
            stream->SetPos(-2, 1);
            subMenu->AddFlags(ahead);
        }
        subMenu->CreateSysMenu(title);
        if (menu->Active()) subMenu->Activate(true);
    }
    if (stream) subMenu->ReadMenu(stream, spec, false);
}

// ---- TSeparatorElement ----

IVLUnknown* TSeparatorElement::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_ISorvexMenuElement)) return nullptr;
    AddRef();
    return this;
}

int32_t TSeparatorElement::Release() {
    const int32_t left = --refCount;
    // The count is kept in `left` because the member is gone after the delete. A new element
    // starts at 1, its maker's reference.
    if (left == 0) delete this;
    return left;
}

void TSeparatorElement::SetSite(Sorvex::ISorvexMenuElementSite* site_, Sorvex::TMenuCookie cookie_,
                                CMenu*) {
    site = site_;
    cookie = cookie_;
}

void TSeparatorElement::ClearSite(Sorvex::ISorvexMenuElementSite* site_,
                                  Sorvex::TMenuCookie cookie_) {
    // Both site and cookie must match, so a call for an earlier place does not clear the present
    // one.
    if (site_ == site && cookie_ == cookie) site = nullptr;
}

IVLUnknown* TSeparatorElement::AcquireMenu(const TGUID& iid, int32_t* position) {
    return site ? site->AcquireMenu(cookie, iid, position) : nullptr;
}

void TSeparatorElement::Setup(bool flag) {
    // The count test keeps repeated set-ups from adding a second separator.
    if (!flag && site && site->ItemCount(cookie) == 0) site->InsertSeparator(cookie, 1);
}
