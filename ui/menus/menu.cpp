/*
 * Keeps a menu as a list of slots, one per menu element, and mirrors the entries of those slots in
 * a native Win32 menu. Inserting an element makes its slot and hands the element a cookie, the
 * slot's address; the element then adds, changes and removes its entries through the site methods,
 * naming the slot by that cookie. Native positions are worked out from the order of the slots and
 * their entry counts, so both lists must change together. A choice comes back from Windows as a
 * 16-bit id, which the global menu handler turns into a command.
 */
#include "ui/menus/menu.h"

#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "host/window/menus/menus.h"
#include "ui/menus/custom_menu_item.h"
#include "ui/menus/menu_handler_link.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/sub_menu_item.h"
#include "graphics/focus/window_access.h"
#include "host/window/window_calls.h"
#include "ui/views/view.h"

#include <algorithm>

TClass CMenu::sClass(kCMenuClassTag, kCObjectClassTag, 0, &CMenu::RegisterClass);

// May be null, and the code below checks for that. Without a handler items get no id from it and a
// choice made in the native menu is not passed on.
IMenuHandler* gMenuHandler = nullptr;

namespace {

void ReleaseIfHeld(IVLUnknown* held) {
    if (held) held->Release();
}

} // namespace

// An entry owns one reference of each object it points to, so erasing it from its slot is enough
// to let them go. Code that fills these fields must hand over a reference of its own.
TMenuEntry::~TMenuEntry() {
    ReleaseIfHeld(perform);
    if (subMenu) subMenu->Release();
    ReleaseIfHeld(handler);
    ReleaseIfHeld(icon);
}

CMenu::CMenu(const CObject* owner, int16_t kind_, int16_t textStyle_, bool contextFlag_)
    : CObject(owner), menuOwner(const_cast<CObject*>(owner)), kind(kind_), textStyle(textStyle_),
      contextFlag(contextFlag_) {}

// The order matters. Command ids go first, then each element is told to leave while its slot and
// cookie are still valid, so that it may call back. Only after that are the native entries taken
// out, the slots freed and the native menu destroyed.
CMenu::~CMenu() {
    Activate(false);
    for (std::unique_ptr<TSlot>& slot : slots) {
        if (gMenuHandler)
            for (const std::unique_ptr<TMenuEntry>& entry : slot->entries)
                if (entry->nativeId)
                    gMenuHandler->RemoveItemCommand(static_cast<int16_t>(entry->nativeId));
        if (slot->element)
            slot->element->ClearSite(this, reinterpret_cast<Sorvex::TMenuCookie>(slot.get()));
    }
    // DestroyMenu also destroys the popups still attached to a menu, so the entries are first
    // detached with RemoveMenu, which leaves a sub-menu's handle alive. Going from the last to the
    // first keeps the remaining positions valid.
    if (hMenu) {
        // The sub-menus' native menus are their own menus' to destroy.
        for (int32_t k = GetMenuItemCount(hMenu); k > 0; --k)
            RemoveMenu(hMenu, static_cast<uint32_t>(k - 1), kMFByPosition);
    }
    for (std::unique_ptr<TSlot>& slot : slots)
        FreeSlot(slot);
    slots.clear();
    liveSlots.clear();
    if (gMenuHandler) gMenuHandler->RemoveMenu(this);
    if (hMenu) DestroyMenu(hMenu);
    hMenu = nullptr;
}

// Each interface is reached through its own cast, since the base parts of the object lie at
// different addresses. The caller gets a counted reference; an interface not listed here is left
// to CObject, which does its own counting.
IVLUnknown* CMenu::AcquireInterface(const TGUID& iid) {
    IVLUnknown* answer = nullptr;
    if (iid == Sorvex::IID_ISorvexMenuElementSite)
        answer = static_cast<Sorvex::ISorvexMenuElementSite*>(this);
    else if (iid == Sorvex::IID_ISorvexMenu)
        answer = static_cast<Sorvex::ISorvexMenu*>(this);
    else if (iid == Sorvex::IID_ISorvexStandaloneMenu)
        answer = static_cast<Sorvex::ISorvexStandaloneMenu*>(this);
    else
        return CObject::AcquireInterface(iid);
    AddRef();
    return answer;
}

// The caller gets a reference of its own, or null when the menu has no owner.
CObject* CMenu::AcquireOwner() {
    if (menuOwner) menuOwner->AddRef();
    return menuOwner;
}

// One available item is enough. Slots whose element is not a CMenuItem, such as the separators
// made for a null element, have no item and do not count.
bool CMenu::Available() {
    for (size_t k = 0; k < slots.size(); ++k)
        if (slots[k]->item && slots[k]->item->Available()) return true;
    return false;
}

// Switching on makes sure that the native menu exists. Switching off just clears the flag: the
// native menu and its entries stay until the destructor.
void CMenu::Activate(bool on) {
    if (Active() == on) return;
    if (on) {
        CreateSysMenu(nullptr);
        flags |= kMenuActive;
    } else {
        flags = static_cast<uint16_t>(flags & ~kMenuActive);
    }
}

// May be called repeatedly: once the native menu exists, just its place with the handler is looked
// up. The text parameter is not used.
int32_t CMenu::CreateSysMenu(const CStr*) {
    if (hMenu) return gMenuHandler ? gMenuHandler->FindMenuSlot(this, false) : 1;
    const int32_t slot = gMenuHandler ? gMenuHandler->AddMenu(this) : 1;
    // Every kind but the bar needs a popup menu, because TrackPopupMenu and popup entries work
    // with popup handles.
    hMenu = kind == kMenuKindBar ? CreateMenu() : CreatePopupMenu();
    return slot;
}

int32_t CMenu::SysCount() const {
    // GetMenuItemCount answers -1 on failure, which counts as no entries here.
    return hMenu ? std::max(GetMenuItemCount(hMenu), 0) : 0;
}

// Asking has a side effect: the elements are set up first, since they may add their entries only
// then. Slots alone do not count, so a menu whose elements put in nothing is empty.
bool CMenu::IsEmpty() {
    if (slots.empty()) return true;
    Setup(0);
    return SysCount() < 1;
}

// Finds the slot that holds a 1-based position counted over the entries of all slots. With slots
// of 2 and 3 entries, position 4 passes the first slot (total becomes 3) and gives the second
// slot's item with indexInSlot 4 - 3 + 1 = 2. Past the last entry the answer is null, as it is for
// a slot without an item.
CMenuItem* CMenu::Topic(int16_t position, int16_t* indexInSlot) {
    int32_t total = 1;
    for (const std::unique_ptr<TSlot>& slot : slots) {
        const auto n = static_cast<int32_t>(slot->entries.size());
        if (position < total + n) {
            if (indexInSlot) *indexInSlot = static_cast<int16_t>(position - total + 1);
            return slot->item;
        }
        total += n;
    }
    return nullptr;
}

// Looks at this menu's own items and does not go into sub-menus. The answer is a 1-based element
// index, 0 when no command has the tag.
int32_t CMenu::FindElementByCommandTag(uint32_t tag) const {
    for (size_t k = 0; k < slots.size(); ++k) {
        const CMenuItem* item = slots[k]->item;
        if (item && item->ItemCommand() && item->ItemCommand()->CommandTag() == tag)
            return static_cast<int32_t>(k + 1);
    }
    return 0;
}

// Passes the target down through the sub-menus. A command that already has a target object keeps
// it, so a second call does not redirect commands that took the first target.
void CMenu::SetTarget(CObject* target, const TToken* token, uint32_t targetFlags) {
    for (const std::unique_ptr<TSlot>& slot : slots) {
        CMenuItem* item = slot->item;
        if (!item) continue;
        if (item->IsA(kCSubMenuItemClassTag)) {
            if (CMenu* sub = static_cast<CSubMenuItem*>(item)->SubMenu())
                sub->SetTarget(target, token, targetFlags);
        } else if (CCommand* command = item->ItemCommand()) {
            if (!command->Target().object) command->SetTarget(target, token, targetFlags);
        }
    }
}

// Nothing is drawn here: the answer just says whether the command belongs to this menu or to a
// sub-menu at any depth.
bool CMenu::ShowFeedback(CCommand* command) const {
    for (const std::unique_ptr<TSlot>& slot : slots) {
        CMenuItem* item = slot->item;
        if (!item) continue;
        if (item->ItemCommand() == command) return true;
        if (item->IsA(kCSubMenuItemClassTag)) {
            CMenu* sub = static_cast<CSubMenuItem*>(item)->SubMenu();
            if (sub && sub->ShowFeedback(command)) return true;
        }
    }
    return false;
}

// Unlike SetTarget, this reaches a sub-menu item's own command as well as the commands inside its
// menu.
void CMenu::MakeCommandsInActive(bool inactive) {
    for (const std::unique_ptr<TSlot>& slot : slots) {
        CMenuItem* item = slot->item;
        if (!item) continue;
        if (CCommand* command = item->ItemCommand()) command->SetInactive(inactive);
        if (item->IsA(kCSubMenuItemClassTag))
            if (CMenu* sub = static_cast<CSubMenuItem*>(item)->SubMenu())
                sub->MakeCommandsInActive(inactive);
    }
}

// The handler is told of the beginning and the end of the change, and the end must follow even
// when an element throws, hence the catch that closes the bracket and rethrows. The loop goes by
// index because an element may change the list while it reacts.
void CMenu::MilieuChanged(const uint32_t* milieu) {
    if (!gMenuHandler || !milieu) return;
    gMenuHandler->BeginMenubarChange();
    try {
        for (size_t k = 0; k < slots.size(); ++k)
            if (Sorvex::ISorvexMenuElement* element = slots[k]->element)
                element->MilieuChanged(milieu);
    } catch (...) {
        gMenuHandler->EndMenubarChange();
        throw;
    }
    gMenuHandler->EndMenubarChange();
}

// Finds the item before which a sub-menu with this key belongs, counting on slots sorted by key.
// With keys 10, 20, 20, 30 the key 20 gives the item with 30, so equal keys stay in order of
// arrival. Null means that it goes at the end.
CMenuItem* CMenu::InsertPos(int16_t key) const {
    for (const std::unique_ptr<TSlot>& slot : slots)
        if (CObject::IsA(slot->item, kCSubMenuItemClassTag) &&
            static_cast<CSubMenuItem*>(slot->item)->OrderKey() > key)
            return slot->item;
    return nullptr;
}

// A null command stands for all items that have a command; otherwise just the items of that
// command drop their native entries.
void CMenu::DisplayChange(CCommand* command) {
    for (size_t k = 0; k < slots.size(); ++k) {
        CMenuItem* item = slots[k]->item;
        if (item && item->ItemCommand() && (!command || item->ItemCommand() == command))
            item->RemoveSysItems();
    }
}

// kStatusRefused means that the property is not known. The menu answers first, then the items in
// order, and the first answer that is not a refusal ends the search, even if it is another error.
int32_t CMenu::GetProperty(uint32_t tag, TValue* out, const TValue* param, bool flag) {
    const int32_t own = CObject::GetProperty(tag, out, param, flag);
    if (own != kStatusRefused) return own;
    for (size_t k = 0; k < slots.size(); ++k) {
        CMenuItem* item = slots[k]->item;
        if (!item) continue;
        const int32_t asked = item->GetProperty(tag, out, param, flag);
        if (asked != kStatusRefused) return asked;
    }
    return kStatusRefused;
}

// Unlike a query, a value goes to every item, whatever the others answer. The result is raised by
// the items while it is below 1: with -5 from the menu itself and 0, 1, 0 from three items it
// becomes 0, then 1, and stays 1.
int32_t CMenu::SetProperty(uint32_t tag, const TValue* value, const TValue* param) {
    if (tag == kPropMenuIgnored) return 0;
    int32_t answer = CObject::SetProperty(tag, value, param);
    for (size_t k = 0; k < slots.size(); ++k) {
        CMenuItem* item = slots[k]->item;
        if (!item) continue;
        const int32_t set = item->SetProperty(tag, value, param);
        if (answer < 1 && set >= 0) answer = set;
    }
    return answer;
}

int32_t CMenu::InsertBefore(int32_t index, CMenuItem* item) {
    return InsertElementBefore(index, item);
}

int32_t CMenu::InsertInOrder(CMenuItem* item) {
    return InsertElementInOrder(item);
}

// Indexes start at 1; one past the end appends. With 3 elements, index 9 is placed at offset
// min(9, 4) - 1 = 3 and the answer is 4. A null element makes a separator.
int32_t CMenu::InsertElementBefore(int32_t index, Sorvex::ISorvexMenuElement* element) {
    if (index < 1) ThrowError(kStatusElementIndex);
    TempRef<Sorvex::ISorvexMenuElement> separator;
    if (!element) {
        separator = TempRef<Sorvex::ISorvexMenuElement>(new TSeparatorElement);
        element = separator.Get();
    }
    auto slot = std::make_unique<TSlot>();
    TSlot* made = slot.get();
    {
        // The slot holds its own reference of the element, and a second one through `item` when
        // the element is a CMenuItem. FreeSlot gives both back.
        element->AddRef();
        made->element = element;
        TempRef<ICObject> object(static_cast<ICObject*>(element->AcquireInterface(IID_ICObject)));
        CObject* base = object ? object->BaseObject() : nullptr;
        if (CObject::IsA(base, kCMenuItemClassTag)) {
            base->AddRef();
            made->item = static_cast<CMenuItem*>(base);
        }
    }
    // Must be asked before the insertion, since Count() grows with it.
    const bool appended = index > Count();
    const size_t at = static_cast<size_t>(std::min<int32_t>(index, Count() + 1) - 1);
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(at), std::move(slot));
    SlotsMoved(at);
    // The cookie has to be registered before SetSite, because the element may use it at once and
    // SlotOf refuses an unknown one. The slot's address stays the same when the vector moves its
    // unique_ptrs, which is what lets it serve as a cookie.
    liveSlots.insert(reinterpret_cast<Sorvex::TMenuCookie>(made));
    element->SetSite(this, reinterpret_cast<Sorvex::TMenuCookie>(made), this);
    return appended ? Count() : index;
}

// Appends first and sorts afterwards, and only for a bar; other kinds keep the order of insertion.
// The sort is stable, so a new sub-menu lands after those with the same key.
int32_t CMenu::InsertElementInOrder(Sorvex::ISorvexMenuElement* element) {
    const int32_t at = InsertElementBefore(Count() + 1, element);
    if (kind != kMenuKindBar) return at;
    TSlot* placed = slots.back().get();
    auto keyOf = [](const std::unique_ptr<TSlot>& slot) -> int16_t {
        // Items that are not sub-menus count as key 0 and so stand before the sub-menus with
        // positive keys.
        return CObject::IsA(slot->item, kCSubMenuItemClassTag)
                   ? static_cast<CSubMenuItem*>(slot->item)->OrderKey()
                   : int16_t{0};
    };
    // The native entries follow their slots: they are taken out and put back in the new order.
    std::stable_sort(slots.begin(), slots.end(),
                     [&](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
    // Any slot may have moved, so all indexes and remembered positions are renewed before
    // ReorderNative, whose closing notices ask for positions.
    SlotsMoved(0);
    if (hMenu) ReorderNative();
    // The new slot is found again by its address, as the sort may have put it anywhere.
    for (size_t k = 0; k < slots.size(); ++k)
        if (slots[k].get() == placed) return static_cast<int32_t>(k + 1);
    return Count();
}

// Removes one element and answers how many are left. The entries must go first, while the cookie
// is still valid, because RemoveItems looks the slot up by it.
int32_t CMenu::DeleteAt(int32_t index) {
    if (index < 1 || index > Count()) ThrowError(kStatusElementIndex);
    {
        TSlot* doomed = slots[static_cast<size_t>(index - 1)].get();
        RemoveItems(reinterpret_cast<Sorvex::TMenuCookie>(doomed), 1,
                    static_cast<int32_t>(doomed->entries.size()));
    }
    // Moved out rather than erased in place, so that the slot outlives its removal from the list
    // and its address can still be given to ClearSite.
    std::unique_ptr<TSlot> slot = std::move(slots[static_cast<size_t>(index - 1)]);
    slots.erase(slots.begin() + (index - 1));
    SlotsMoved(static_cast<size_t>(index - 1));
    // From here on the cookie is dead: an element that calls back with it during ClearSite gets
    // kStatusNotAnElement.
    liveSlots.erase(reinterpret_cast<Sorvex::TMenuCookie>(slot.get()));
    slot->entries.clear();
    if (slot->element)
        slot->element->ClearSite(this, reinterpret_cast<Sorvex::TMenuCookie>(slot.get()));
    FreeSlot(slot);
    return Count();
}

// Gives up the entries first and then the two references taken on insertion. The slot's place in
// the list and its cookie are the caller's to deal with.
void CMenu::FreeSlot(std::unique_ptr<TSlot>& slot) {
    slot->entries.clear();
    if (slot->item) slot->item->Release();
    slot->item = nullptr;
    ReleaseIfHeld(slot->element);
    slot->element = nullptr;
}

// The pointer is borrowed, without a reference for the caller, and is null when the element at
// that index is not a CMenuItem.
CMenuItem* CMenu::ItemObj(int32_t index) const {
    if (index < 1 || index > Count()) ThrowError(kStatusElementIndex);
    return slots[static_cast<size_t>(index - 1)]->item;
}

// With kMenuSetupThroughParent, an observing menu that has a parent item leaves the work to that
// item. Otherwise each element sets itself up here.
void CMenu::Setup(uint16_t how) {
    if ((how & kMenuSetupThroughParent) && (flags & kMenuObservingItems) && parentItem) {
        parentItem->Setup(false);
        return;
    }
    if (!hMenu) CreateSysMenu(nullptr);
    // By index: an element's set-up may change the list.
    for (size_t k = 0; k < slots.size(); ++k) {
        Sorvex::ISorvexMenuElement* element = slots[k]->element;
        if (!element) continue;
        try {
            element->Setup(false);
        } catch (CException* e) {
            e->Release(); // one element's failure leaves the others to be set up
        }
    }
}

// Shows the menu and waits for the choice. True means that the menu was put up, even if nothing
// was chosen; false means that no window could be found for the view. The menu stays active
// afterwards, which PopUpTemporarily undoes.
bool CMenu::PopUpMenuSelect(CView* view, uint8_t popFlags, int32_t x, int32_t y) {
    Activate(true);
    Setup(0);
    if (!view) return false;
    CView* windowView = view->EnclosingWinWindowView();
    if (!windowView) return false;
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        windowView->AcquireInterface(IID_IWinWindowAccess)));
    HWND owner = access ? access->WinWindow() : nullptr;
    if (!owner) return false;
    // The point goes through three systems: the view's, the enclosing window view's, then the
    // window's pixels. ClientToScreen makes the last step, because TrackPopupMenu wants screen
    // coordinates.
    TPoint where(x, y);
    view->LocalToGlobal(&where, windowView, 1);
    const TIntPoint pixel = access->ViewPosToWinPos(where);
    POINT screen{pixel.x, pixel.y};
    ClientToScreen(owner, &screen);
    const uint32_t how =
        (popFlags & kPopUpLeftButton) ? kTPMReturnCmd : kTPMReturnCmd | kTPMRightButton;
    // With the return-command flag Windows answers the chosen id here instead of sending
    // WM_COMMAND, so the choice must be passed on by hand. Zero means that nothing was chosen or
    // that the menu could not be shown.
    const BOOL picked = TrackPopupMenu(hMenu, how, screen.x, screen.y, 0, owner, nullptr);
    // Ids are 16 bits wide and the handler takes them signed: 0x8001 becomes -32767.
    // RemoveItemCommand gets its ids through the same conversion, so the numbers agree.
    const auto id = static_cast<int16_t>(picked & 0xFFFF);
    if (id != 0 && gMenuHandler) gMenuHandler->MenuSelection(id);
    return true;
}

bool CMenu::PopUp(CView* view, uint8_t popFlags, const ::TPoint& where) {
    return PopUpMenuSelect(view, popFlags, where.x, where.y);
}

// Puts the menu up without shortcut texts and then restores what this call changed, also after an
// exception. The flag must be set before the set-up inside PopUpMenuSelect, since InsertItem reads
// it when an entry is made.
bool CMenu::PopUpTemporarily(CView* view, uint8_t popFlags, const ::TPoint& where, int32_t) {
    // Both states are read beforehand, so that a menu that was already active or already without
    // shortcuts stays so.
    const bool wasActive = Active();
    const bool hadNoShortcuts = (flags & kMenuNoShortcutTexts) != 0;
    flags |= kMenuNoShortcutTexts;
    auto restore = [&] {
        if (!wasActive) Activate(false);
        if (!hadNoShortcuts) flags = static_cast<uint16_t>(flags & ~kMenuNoShortcutTexts);
    };
    bool shown = false;
    try {
        shown = PopUpMenuSelect(view, popFlags, where.x, where.y);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return shown;
}

// A menu without a parent item, such as one at the top level, has no parent menu and answers null.
IVLUnknown* CMenu::AcquireParentMenu(const TGUID& iid, int32_t* index) {
    return parentItem ? parentItem->AcquireMenu(iid, index) : nullptr;
}

// Searches depth first. This menu itself is compared even with thisLevelOnly, which just keeps the
// search out of the sub-menus.
IVLUnknown* CMenu::FindMenu(const TGUID& wanted, bool thisLevelOnly, const TGUID& iid) {
    if (wanted == guid) return AcquireInterface(iid);
    if (thisLevelOnly) return nullptr;
    for (size_t k = 0; k < slots.size(); ++k) {
        if (!CObject::IsA(slots[k]->item, kCSubMenuItemClassTag)) continue;
        CMenu* sub = static_cast<CSubMenuItem*>(slots[k]->item)->SubMenu();
        if (!sub) continue;
        if (IVLUnknown* found = sub->FindMenu(wanted, false, iid)) return found;
    }
    return nullptr;
}

// It is the sub-menu item, not the menu, that is tested for the tag, so a menu cannot find itself
// and thisLevelOnly leaves nothing to look at. Each item is tested before the search goes into its
// menu.
IVLUnknown* CMenu::FindMilieuMenu(uint32_t tag, bool thisLevelOnly, const TGUID& iid) {
    if (thisLevelOnly) return nullptr;
    for (size_t k = 0; k < slots.size(); ++k) {
        if (!CObject::IsA(slots[k]->item, kCSubMenuItemClassTag)) continue;
        auto* item = static_cast<CSubMenuItem*>(slots[k]->item);
        CMenu* sub = item->SubMenu();
        if (!sub) continue;
        if (item->TestMilieu(tag) >= 1) return sub->AcquireInterface(iid);
        if (IVLUnknown* found = sub->FindMilieuMenu(tag, false, iid)) return found;
    }
    return nullptr;
}

IVLUnknown* CMenu::AcquireElement(int32_t index, const TGUID& iid) {
    if (index < 1 || index > Count()) ThrowError(kStatusElementIndex);
    return slots[static_cast<size_t>(index - 1)]->element->AcquireInterface(iid);
}

// One object may show a different pointer for each interface, so both sides are asked for
// IID_IVLUnknown and those pointers are compared. The answer is 0 when the element is not in the
// menu; a null element throws.
int32_t CMenu::IndexOfElement(IVLUnknown* element) {
    if (!element) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> wanted(element->AcquireInterface(IID_IVLUnknown));
    for (size_t k = 0; k < slots.size(); ++k) {
        TempRef<IVLUnknown> own(slots[k]->element->AcquireInterface(IID_IVLUnknown));
        if (own.Get() == wanted.Get()) return static_cast<int32_t>(k + 1);
    }
    return 0;
}

// Makes the item without inserting it; that is left to the caller. A title that is not a CStr is
// ignored. The TempRef drops the creation reference, so the returned interface is what keeps the
// item alive.
IVLUnknown* CMenu::CreateSubMenuItem(CObject* title, const TGUID& iid) {
    CStr* text = nullptr;
    if (CObject::IsA(title, kCStrClassTag)) text = static_cast<CStr*>(title);
    TempRef<CSubMenuItem> item(new CSubMenuItem(0, 0, this, text));
    return item->AcquireInterface(iid);
}

int32_t CMenu::NativeCount() {
    Setup(0);
    return SysCount();
}

// Counts a custom entry once, however many items it stands for; ItemCount counts the items.
int32_t CMenu::EntryCount() const {
    int32_t n = 0;
    for (const std::unique_ptr<TSlot>& slot : slots)
        n += static_cast<int32_t>(slot->entries.size());
    return n;
}

// Takes a 1-based position over all slots and subtracts each slot's count on the way: with slots
// of 2 and 3 entries, position 4 becomes 2 in the second slot. The pointer is borrowed and lasts
// as long as the entry.
const TMenuEntry* CMenu::Entry(int32_t position) const {
    if (position < 1) return nullptr;
    for (const std::unique_ptr<TSlot>& slot : slots) {
        const auto n = static_cast<int32_t>(slot->entries.size());
        if (position <= n) return slot->entries[static_cast<size_t>(position - 1)].get();
        position -= n;
    }
    return nullptr;
}

// Runs an entry directly, without the native menu or its ids. Separators, sub-menus and disabled
// entries answer false.
bool CMenu::PerformEntry(int32_t position) {
    const TMenuEntry* entry = Entry(position);
    if (!entry || !entry->perform || !entry->enabled) return false;
    // The reference keeps the owner alive while the command runs.
    TempRef<CObject> owner(AcquireOwner());
    static_cast<ICommandPerform*>(entry->perform)
        ->Perform(owner.Get(), nullptr, entry->valueIndex, contextFlag ? 0x0040 : 0x0010);
    return true;
}

// The menu service is asked first; if there is none, or its menu is not a CMenu, a plain one is
// made. The caller gets one reference either way.
CMenu* CMenu::CreateSubMenu() {
    CMenu* made = nullptr;
    TempRef<Sorvex::ISorvexMenuService> service(static_cast<Sorvex::ISorvexMenuService*>(
        AcquireSorvexMenuService(Sorvex::IID_ISorvexMenuService)));
    if (service) {
        TempRef<IVLUnknown> menu(service->CreateMenu(kMenuKindSubMenu, Sorvex::IID_ISorvexMenu));
        TempRef<ICObject> object;
        if (menu) object.AcquireFrom(menu.Get(), IID_ICObject);
        CObject* base = object ? object->BaseObject() : nullptr;
        if (CObject::IsA(base, kCMenuClassTag)) {
            // Both TempRefs let go at the end of the block, so the menu needs a reference of its
            // own to outlive them.
            base->AddRef();
            made = static_cast<CMenu*>(base);
            made->SetOwner(menuOwner);
        }
    }
    if (!made) made = new CMenu(menuOwner, kMenuKindSubMenu, textStyle, contextFlag);
    made->SetTextStyle(textStyle);
    return made;
}

// ---- the element site ----

CMenu::TSlot* CMenu::SlotOf(Sorvex::TMenuCookie cookie) const {
    // A cookie is trusted only while it names a slot of the list.
    if (!liveSlots.count(cookie)) ThrowError(kStatusNotAnElement);
    return reinterpret_cast<TSlot*>(cookie);
}

// Answers the zero-based native position of a slot's first entry, leaving out BarShift. Slots with
// 2, 0 and 3 entries start at 0, 2 and 2. Slots below positionsKnown hold a valid firstPos, so
// that mark must be lowered whenever an earlier slot gains or loses entries.
int32_t CMenu::FirstPos(const TSlot* slot) {
    // Positions are worked out from the first slot not known, so that a set-up that fills the
    // slots in order stays linear.
    while (positionsKnown <= slot->index && positionsKnown < slots.size()) {
        TSlot* next = slots[positionsKnown].get();
        next->firstPos = 0;
        if (positionsKnown > 0) {
            const TSlot* before = slots[positionsKnown - 1].get();
            next->firstPos = before->firstPos + static_cast<int32_t>(before->entries.size());
        }
        ++positionsKnown;
    }
    return slot->firstPos;
}

// Must follow every insertion, removal or sort of slots, with the first offset that changed. Slots
// before it keep their remembered positions, and the mark is lowered but not raised.
void CMenu::SlotsMoved(size_t from) {
    for (size_t k = from; k < slots.size(); ++k)
        slots[k]->index = k;
    positionsKnown = std::min(positionsKnown, from);
}

// While an MDI child is maximized, Windows puts the child's system menu in front of the bar as an
// entry without text, which moves the menu's own entries by one. Two characters of buffer are
// enough, since it only matters whether there is any text.
int32_t CMenu::BarShift() const {
    if (kind != kMenuKindBar || !hMenu || !gMenuHandler || GetMenuItemCount(hMenu) < 1) return 0;
    if (!gMenuHandler->ActiveChildMaximized()) return 0;
    char16_t text[2] = {};
    return GetMenuStringW(hMenu, 0, text, 2, kMFByPosition) == 0 ? 1 : 0;
}

// Only a bar is on the screen permanently and needs redrawing; a popup is drawn when it opens.
void CMenu::DrawBar() const {
    if (kind == kMenuKindBar && gMenuHandler) gMenuHandler->DrawMenubar();
}

// Call it once slots and native menu agree again, because the custom items are told positions that
// are worked out from the slots.
void CMenu::NativeChanged() {
    TellCustomPositions();
    MenuSizeChanged();
    Changed(kChangeMenuEntries, true);
    DrawBar();
}

// In a Windows menu a tab starts the right-hand column, so the shortcut text follows one, as in
// "Open", tab, "Ctrl+O".
std::u16string CMenu::NativeText(const TMenuEntry& entry) {
    std::u16string text = entry.text.ToUTF16();
    if (entry.hasShortcut) {
        text.push_back(u'\t');
        text.append(entry.shortcut.ToUTF16());
    }
    return text;
}

// Empties the native menu and builds it again from the slots, which must already be in their new
// order. RemoveMenu leaves the sub-menus' handles valid for appending again, and the items keep
// their ids, so their registered commands still apply.
void CMenu::ReorderNative() {
    for (int32_t k = GetMenuItemCount(hMenu); k > 0; --k)
        RemoveMenu(hMenu, static_cast<uint32_t>(k - 1), kMFByPosition);
    for (const std::unique_ptr<TSlot>& slot : slots)
        for (const std::unique_ptr<TMenuEntry>& entry : slot->entries) {
            switch (entry->kind) {
            case TMenuEntry::Kind::kSeparator:
                AppendMenuW(hMenu, kMFSeparator, 0, nullptr);
                break;
            case TMenuEntry::Kind::kSubMenu:
                AppendMenuW(hMenu, kMFPopup,
                            reinterpret_cast<uintptr_t>(entry->subMenu->NativeMenu()),
                            entry->text.ToUTF16().c_str());
                break;
            default:
                AppendMenuW(hMenu, kMFString, entry->nativeId, NativeText(*entry).c_str());
                // A newly appended entry is enabled, so the disabled state has to be applied
                // again; the entry just added is the last one.
                if (!entry->enabled)
                    EnableMenuItem(hMenu, static_cast<uint32_t>(GetMenuItemCount(hMenu) - 1),
                                   kMFByPosition | kMFGrayed);
                break;
            }
        }
    NativeChanged();
}

// The position counts entries inside the slot, a custom entry being one; ItemAt counts items
// instead. Outside the slot the answer is null, but a dead cookie throws.
TMenuEntry* CMenu::EntryAt(Sorvex::TMenuCookie cookie, int32_t position) const {
    TSlot* slot = SlotOf(cookie);
    if (position < 1 || position > static_cast<int32_t>(slot->entries.size())) return nullptr;
    return slot->entries[static_cast<size_t>(position - 1)].get();
}

// Grows the slot alone; the caller must add the native entry at the same place. The pointer stays
// good when later entries are added, since the vector holds unique_ptrs.
TMenuEntry* CMenu::NewEntry(TSlot* slot, int32_t position) {
    const auto n = static_cast<int32_t>(slot->entries.size());
    const size_t at = static_cast<size_t>(std::clamp<int32_t>(position, 1, n + 1) - 1);
    auto entry = std::make_unique<TMenuEntry>();
    TMenuEntry* made = entry.get();
    slot->entries.insert(slot->entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    CountChanged(slot);
    return made;
}

// Answers a new reference that the entry takes over, or null when the element cannot perform
// commands.
IVLUnknown* CMenu::AcquirePerform(const TSlot* slot) {
    return slot->element ? slot->element->AcquireInterface(IID_ICommandPerform) : nullptr;
}

IVLUnknown* CMenu::AcquireMenu(Sorvex::TMenuCookie cookie, const TGUID& iid, int32_t* position) {
    TSlot* slot = SlotOf(cookie);
    if (position) {
        for (size_t k = 0; k < slots.size(); ++k)
            if (slots[k].get() == slot) *position = static_cast<int32_t>(k + 1);
    }
    return AcquireInterface(iid);
}

int32_t CMenu::ItemCount(Sorvex::TMenuCookie cookie) {
    const TSlot* slot = SlotOf(cookie);
    int32_t n = 0;
    for (const std::unique_ptr<TMenuEntry>& entry : slot->entries)
        n += ItemsOf(*entry);
    return n;
}

// A custom entry counts for at least one item even when its handler reports none, so walks by item
// index still move forward.
int32_t CMenu::ItemsOf(const TMenuEntry& entry) {
    if (entry.kind != TMenuEntry::Kind::kCustom || !entry.handler) return 1;
    return std::max(static_cast<Sorvex::Win::ICustomMenuItem*>(entry.handler)->Count(), 1);
}

// Finds the entry that covers a 1-based item index, and the item's place inside it. With a plain
// entry, a custom one of 4 items and another plain one, index 4 falls in the custom entry with
// within = 4 - 2 + 1 = 3, and index 6 is the last entry.
TMenuEntry* CMenu::ItemAt(Sorvex::TMenuCookie cookie, int32_t index, int32_t* within) const {
    TSlot* slot = SlotOf(cookie);
    if (index < 1) return nullptr;
    int32_t first = 1;
    for (const std::unique_ptr<TMenuEntry>& entry : slot->entries) {
        const int32_t n = ItemsOf(*entry);
        if (index < first + n) {
            if (within) *within = index - first + 1;
            return entry.get();
        }
        first += n;
    }
    return nullptr;
}

// Leads from an entry found by item index back to its position among the slot's entries, as the
// native menu needs it; 0 when the slot does not hold it.
int32_t CMenu::EntryPosition(Sorvex::TMenuCookie cookie, const TMenuEntry* entry) const {
    const TSlot* slot = SlotOf(cookie);
    for (size_t k = 0; k < slot->entries.size(); ++k)
        if (slot->entries[k].get() == entry) return static_cast<int32_t>(k + 1);
    return 0;
}

// Custom items are told their native position, which shifts when entries before them come or go.
// The count of custom entries spares menus without them the walk.
void CMenu::TellCustomPositions() {
    if (customEntries == 0 || !hMenu) return;
    for (const std::unique_ptr<TSlot>& slot : slots) {
        const int32_t first = FirstPos(slot.get());
        for (size_t k = 0; k < slot->entries.size(); ++k) {
            const TMenuEntry& entry = *slot->entries[k];
            if (entry.kind == TMenuEntry::Kind::kCustom && entry.handler)
                static_cast<Sorvex::Win::ICustomMenuItem*>(entry.handler)
                    ->SetPosition(first + static_cast<int32_t>(k));
        }
    }
}

void CMenu::InsertItem(Sorvex::TMenuCookie cookie, int32_t position, const TValue* value,
                       int16_t valueIndex, const CStr* text, int32_t option, const CStr* shortcut) {
    TSlot* slot = SlotOf(cookie);
    if (!hMenu) CreateSysMenu(nullptr);
    // Positions outside the slot are drawn to its ends: with 3 entries, 9 becomes 4 and 0 becomes
    // 1.
    const int32_t clamped =
        std::clamp<int32_t>(position, 1, static_cast<int32_t>(slot->entries.size()) + 1);
    IVLUnknown* perform = AcquirePerform(slot);
    TMenuEntry* entry = NewEntry(slot, clamped);
    entry->perform = perform;
    entry->valueIndex = valueIndex;
    entry->option = option;
    if (text) entry->text = *text;
    // The choice is made when the entry is created: an entry made while kMenuNoShortcutTexts is
    // set stays without its shortcut after the flag is cleared.
    if (shortcut && shortcut->ByteLength() > 0 && !(flags & kMenuNoShortcutTexts)) {
        entry->shortcut = *shortcut;
        entry->hasShortcut = true;
    }
    // The id must be known before the native entry is made, since that entry carries it. The value
    // goes to the handler; the entry itself keeps just the value's index.
    if (perform && gMenuHandler)
        entry->nativeId = static_cast<uint16_t>(gMenuHandler->AddItemCommand(
            this, static_cast<ICommandPerform*>(perform), value, valueIndex));
    // FirstPos depends on the slots before this one, so the entry just added does not disturb it.
    // A slot that starts at 5 with position 2 gives the native position 6.
    InsertMenuW(hMenu, static_cast<uint32_t>(FirstPos(slot) + clamped - 1),
                kMFString | kMFByPosition, entry->nativeId, NativeText(*entry).c_str());
    NativeChanged();
}

// The menu must be a CMenu, since its native handle is needed, and must not be this menu itself.
void CMenu::InsertSubMenu(Sorvex::TMenuCookie cookie, int32_t position, IVLUnknown* menu,
                          const CStr* text, int32_t option) {
    TSlot* slot = SlotOf(cookie);
    if (!menu) ThrowError(kStatusMissing);
    TempRef<ICObject> object(menu, IID_ICObject);
    CObject* base = object->BaseObject();
    if (!CObject::IsA(base, kCMenuClassTag)) ThrowError(kStatusBadParameter);
    auto* sub = static_cast<CMenu*>(base);
    if (sub == this) ThrowError(kStatusBadParameter);
    if (!hMenu) CreateSysMenu(nullptr);
    // The native entry is made from the sub-menu's handle, so that handle has to exist by now.
    if (!sub->hMenu) sub->CreateSysMenu(nullptr);
    const int32_t clamped =
        std::clamp<int32_t>(position, 1, static_cast<int32_t>(slot->entries.size()) + 1);
    TMenuEntry* entry = NewEntry(slot, clamped);
    entry->kind = TMenuEntry::Kind::kSubMenu;
    sub->AddRef();
    entry->subMenu = sub;
    entry->option = option;
    if (text) entry->text = *text;
    // The shift skips the entry that Windows may have put at the front of a bar: position 2 in the
    // first slot is native 1, or 2 with a maximized child.
    InsertMenuW(hMenu, static_cast<uint32_t>(FirstPos(slot) + clamped - 1 + BarShift()),
                kMFPopup | kMFByPosition, reinterpret_cast<uintptr_t>(sub->hMenu),
                entry->text.ToUTF16().c_str());
    NativeChanged();
}

void CMenu::InsertSeparator(Sorvex::TMenuCookie cookie, int32_t position) {
    TSlot* slot = SlotOf(cookie);
    if (!hMenu) CreateSysMenu(nullptr);
    const int32_t clamped =
        std::clamp<int32_t>(position, 1, static_cast<int32_t>(slot->entries.size()) + 1);
    // A separator has neither command nor id, so a choice can't reach it and PerformEntry refuses
    // it.
    NewEntry(slot, clamped)->kind = TMenuEntry::Kind::kSeparator;
    InsertMenuA(hMenu, static_cast<uint32_t>(FirstPos(slot) + clamped - 1),
                kMFSeparator | kMFByPosition, 0, nullptr);
    NativeChanged();
}

void CMenu::InsertCustomItem(Sorvex::TMenuCookie cookie, int32_t position, const TValue* value,
                             int16_t valueIndex, IVLUnknown* handler) {
    TSlot* slot = SlotOf(cookie);
    if (!handler) ThrowError(kStatusMissing);
    TempRef<Sorvex::Win::ICustomMenuItem> item(
        static_cast<Sorvex::Win::ICustomMenuItem*>(handler->AcquireInterface(IID_ICustomMenuItem)));
    if (!item) ThrowMissingInterface(IID_ICustomMenuItem);
    if (!hMenu) CreateSysMenu(nullptr);
    const int32_t clamped =
        std::clamp<int32_t>(position, 1, static_cast<int32_t>(slot->entries.size()) + 1);
    // The command comes from the handler here, not from the slot's element as with plain items.
    IVLUnknown* perform = handler->AcquireInterface(IID_ICommandPerform);
    TMenuEntry* entry = NewEntry(slot, clamped);
    entry->kind = TMenuEntry::Kind::kCustom;
    entry->handler = item.Get();
    // The TempRef gives its reference back at the end, so the entry takes one of its own.
    item->AddRef();
    ++customEntries;
    entry->perform = perform;
    entry->valueIndex = valueIndex;
    if (perform && gMenuHandler)
        entry->nativeId = static_cast<uint16_t>(gMenuHandler->AddItemCommand(
            this, static_cast<ICommandPerform*>(perform), value, valueIndex));
    MENUITEMINFOW info;
    info.fMask = kMIIMId | kMIIMType | kMIIMData;
    info.fType = kMFTOwnerDraw;
    info.wID = entry->nativeId;
    // Windows hands this pointer back with the owner-draw messages but does not count it. The
    // entry's reference keeps the item alive, which is why the native entry must go before the
    // entry is freed.
    info.dwItemData = reinterpret_cast<uintptr_t>(item.Get());
    const int32_t native = FirstPos(slot) + clamped - 1;
    InsertMenuItemW(hMenu, static_cast<uint32_t>(native), 1, &info);
    try {
        // Comes after the native insertion, because the item is told the menu and the position it
        // now has.
        item->Attach(hMenu, native);
    } catch (CException*) {
        // An item that cannot take its place leaves the menu as it was.
        RemoveItems(cookie, clamped, 1);
        throw;
    }
    NativeChanged();
}

// Removes up to `count` entries from a 1-based position and is content with a range that reaches
// past the end. The native entries go first, while the entries still exist, and then the slot's
// own.
void CMenu::RemoveItems(Sorvex::TMenuCookie cookie, int32_t position, int32_t count) {
    TSlot* slot = SlotOf(cookie);
    if (count < 1) return;
    const auto n = static_cast<int32_t>(slot->entries.size());
    const int32_t first = std::max<int32_t>(position, 1);
    if (first > n) return;
    // The sum is made in 64 bits so that a huge count meaning "the rest" does not overflow. With 5
    // entries, position 3 and count 2 end at 4; a count of INT32_MAX ends at 5.
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t{first} - 1 + count, n));
    if (hMenu) {
        const int32_t base = FirstPos(slot) + BarShift();
        // Backwards, so that removing one native entry does not shift those still to be removed.
        for (int32_t k = end; k >= first; --k) {
            TMenuEntry& entry = *slot->entries[static_cast<size_t>(k - 1)];
            if (entry.kind == TMenuEntry::Kind::kCustom && entry.handler)
                static_cast<Sorvex::Win::ICustomMenuItem*>(entry.handler)->Detach();
            if (entry.nativeId && gMenuHandler)
                gMenuHandler->RemoveItemCommand(static_cast<int16_t>(entry.nativeId));
            entry.nativeId = 0;
            RemoveMenu(hMenu, static_cast<uint32_t>(base + k - 1), kMFByPosition);
        }
    }
    // Done apart from the native part, so that the number of custom entries stays right without a
    // native menu too.
    for (int32_t k = first; k <= end; ++k)
        if (slot->entries[static_cast<size_t>(k - 1)]->kind == TMenuEntry::Kind::kCustom)
            --customEntries;
    // The range is half open: first 2 and end 4 erase the offsets 1 to 3, which are entries 2, 3
    // and 4. Erasing also releases what the entries hold.
    slot->entries.erase(slot->entries.begin() + (first - 1), slot->entries.begin() + end);
    CountChanged(slot);
    if (hMenu) NativeChanged();
}

// The position counts items, so a request for a later item of a custom entry is ignored instead of
// changing the whole entry.
void CMenu::EnableItem(Sorvex::TMenuCookie cookie, int32_t position, bool enabled) {
    // A custom entry that stands for several items takes the state of its first.
    int32_t within = 1;
    TMenuEntry* entry = ItemAt(cookie, position, &within);
    if (!entry || within != 1) return;
    entry->enabled = enabled;
    if (!hMenu) return;
    // The item index has to be turned into the entry's position, since the native menu has one
    // entry for a custom item of any size.
    const int32_t pos = FirstPos(SlotOf(cookie)) + EntryPosition(cookie, entry) - 1 + BarShift();
    EnableMenuItem(hMenu, static_cast<uint32_t>(pos),
                   kMFByPosition | (enabled ? kMFEnabled : kMFGrayed));
    DrawBar();
}

void CMenu::SetItemText(Sorvex::TMenuCookie cookie, int32_t position, const CStr* text) {
    TMenuEntry* entry = EntryAt(cookie, position);
    if (!entry) return;
    entry->text = text ? *text : CStr();
    if (!hMenu) return;
    const auto pos = static_cast<uint32_t>(FirstPos(SlotOf(cookie)) + position - 1);
    // ModifyMenuW replaces all flags of an entry, so the present ones are read first and given
    // back.
    const uint32_t state = GetMenuState(hMenu, pos, kMFByPosition);
    if (state == kMenuNotFound) return;
    // Keeps states such as checked and grayed. The high bits are cut off because for a sub-menu
    // they hold its number of entries, and the type bits go because the entry now shows text.
    uint32_t keep = (state & 0xFF & ~(kMFBitmap | kMFOwnerDraw | kMFPopup)) | kMFByPosition;
    // An entry that opens a sub-menu keeps it under the new text.
    if (entry->kind == TMenuEntry::Kind::kSubMenu && entry->subMenu)
        ModifyMenuW(hMenu, pos, keep | kMFPopup,
                    reinterpret_cast<uintptr_t>(entry->subMenu->NativeMenu()),
                    entry->text.ToUTF16().c_str());
    else
        ModifyMenuW(hMenu, pos, keep, GetMenuItemID(hMenu, static_cast<int32_t>(pos)),
                    NativeText(*entry).c_str());
    DrawBar();
    MenuSizeChanged();
    Changed(kChangeMenuEntries, true);
}

// With `out` the text is copied there and `out` is returned; without it the caller gets a new CStr
// to release. A missing entry or an empty text answers null and empties `out`.
CStr* CMenu::GetItemText(Sorvex::TMenuCookie cookie, int32_t position, CStr* out) {
    TMenuEntry* entry = EntryAt(cookie, position);
    if (!entry || entry->text.ByteLength() == 0) {
        if (out) *out = CStr();
        return nullptr;
    }
    if (!out) return new CStr(entry->text);
    *out = entry->text;
    return out;
}

// The position counts items, so inside a custom entry it picks one item: index 4 may be that
// entry's third. The entry's own mark then follows its first item only.
void CMenu::SetItemMark(Sorvex::TMenuCookie cookie, int32_t position, int16_t mark) {
    int32_t within = 1;
    TMenuEntry* entry = ItemAt(cookie, position, &within);
    if (!entry) return;
    const int16_t clamped = std::clamp<int16_t>(mark, 0, 3);
    if (entry->kind == TMenuEntry::Kind::kCustom) {
        // The item marks itself (a grid marks one of its cells).
        if (within == 1) entry->mark = clamped;
        if (entry->handler)
            static_cast<Sorvex::Win::ICustomMenuItem*>(entry->handler)->SetMark(within, clamped);
        return;
    }
    entry->mark = clamped;
    if (!hMenu) return;
    const auto pos =
        static_cast<uint32_t>(FirstPos(SlotOf(cookie)) + EntryPosition(cookie, entry) - 1);
    // Null bitmaps give the standard check mark. They are set each time, so an entry that changes
    // from mixed to plainly checked loses the mixed marker.
    HANDLE checked =
        entry->mark == kCheckMixed && gMenuHandler ? gMenuHandler->MixedSelectionMarker() : nullptr;
    SetMenuItemBitmaps(hMenu, pos, kMFByPosition, nullptr, checked);
    CheckMenuItem(hMenu, pos, kMFByPosition | (entry->mark ? kMFChecked : 0));
}

void CMenu::SetItemMarkChar(Sorvex::TMenuCookie cookie, int32_t position, char16_t mark) {
    // The character is not shown; only whether its low byte is zero matters, for unmarked or the
    // plain mark 1.
    SetItemMark(cookie, position, (mark & 0xFF) ? 1 : 0);
}

// Walks by items and stops at the slot's end. For a plain entry followed by a custom one of 4
// items, first 1 and count 4 clear the plain one, then send ClearMarks(1, 3) to the custom one:
// min(4 - 1 + 1, 4 - 1) = 3.
void CMenu::ClearItemMarks(Sorvex::TMenuCookie cookie, int32_t first, int32_t count) {
    int32_t k = 0;
    while (k < count) {
        int32_t within = 1;
        TMenuEntry* entry = ItemAt(cookie, first + k, &within);
        if (!entry) break;
        if (entry->kind == TMenuEntry::Kind::kCustom && entry->handler) {
            // The stretch that falls inside the entry goes to it at once.
            const int32_t inside = std::min(ItemsOf(*entry) - within + 1, count - k);
            static_cast<Sorvex::Win::ICustomMenuItem*>(entry->handler)->ClearMarks(within, inside);
            if (within == 1) entry->mark = 0;
            k += inside;
            continue;
        }
        SetItemMark(cookie, first + k, 0);
        ++k;
    }
}

void CMenu::SetItemIcon(Sorvex::TMenuCookie cookie, int32_t position, IVLUnknown* icon) {
    TMenuEntry* entry = EntryAt(cookie, position);
    if (!entry) return;
    // The new icon is counted before the old one is released, so setting the same icon again
    // cannot free it in between. Null takes the icon away.
    if (icon) icon->AddRef();
    ReleaseIfHeld(entry->icon);
    entry->icon = icon;
}

void CMenu::RegisterItemCommand(Sorvex::TMenuCookie cookie, int32_t position, const TValue*,
                                int16_t valueIndex) {
    TSlot* slot = SlotOf(cookie);
    TMenuEntry* entry = EntryAt(cookie, position);
    if (!entry) return;
    // Acquired before the old reference is released, since both may be the same object. For a
    // custom entry this replaces the handler's command with that of the slot's element.
    IVLUnknown* perform = AcquirePerform(slot);
    ReleaseIfHeld(entry->perform);
    entry->perform = perform;
    entry->valueIndex = valueIndex;
}
