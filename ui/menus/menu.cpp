#include "ui/menus/menu.h"

#include "components/commands/command_interfaces.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "ui/menus/menu_item.h"
#include "ui/views/menu_interfaces.h"

#include <algorithm>

TClass CMenu::sClass(kCMenuClassTag, kCObjectClassTag, 0, &CMenu::RegisterClass);

namespace {

// The resource elements that carry a flags word before their data.
constexpr uint32_t kElementWithFlags1 = 0x90842;
constexpr uint32_t kElementWithFlags2 = 0x96042;
constexpr uint32_t kElementSeparator = 0;

void ReleaseIfHeld(IVLUnknown* held) {
    if (held) held->Release();
}

} // namespace

TMenuEntry::~TMenuEntry() {
    ReleaseIfHeld(perform);
    if (subMenu) subMenu->Release();
    ReleaseIfHeld(handler);
    ReleaseIfHeld(icon);
}

CMenu::CMenu(const CObject* owner, int16_t kind_, int16_t textStyle_, bool contextFlag_)
    : CObject(owner), menuOwner(const_cast<CObject*>(owner)), kind(kind_), textStyle(textStyle_),
      contextFlag(contextFlag_) {}

CMenu::~CMenu() {
    for (std::unique_ptr<TSlot>& slot : slots) {
        if (slot->element)
            slot->element->ClearSite(this, reinterpret_cast<Sorvex::TMenuCookie>(slot.get()));
        FreeSlot(slot);
    }
    slots.clear();
    liveSlots.clear();
}

IVLUnknown* CMenu::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::IID_ISorvexMenuElementSite) return CObject::AcquireInterface(iid);
    AddRef();
    return static_cast<Sorvex::ISorvexMenuElementSite*>(this);
}

CObject* CMenu::AcquireOwner() {
    if (menuOwner) menuOwner->AddRef();
    return menuOwner;
}

bool CMenu::Available() {
    for (size_t k = 0; k < slots.size(); ++k)
        if (slots[k]->item && slots[k]->item->Available()) return true;
    return false;
}

void CMenu::Activate(bool on) {
    if (Active() == on) return;
    if (on) {
        CreateSysMenu(nullptr);
        flags |= kMenuActive;
    } else {
        flags = static_cast<uint16_t>(flags & ~kMenuActive);
    }
}

int32_t CMenu::CreateSysMenu(const CStr*) {
    sysMenu = true;
    return 1;
}

int32_t CMenu::InsertBefore(int32_t index, CMenuItem* item) {
    return InsertElementBefore(index, item);
}

int32_t CMenu::InsertInOrder(CMenuItem* item) {
    return InsertElementBefore(Count() + 1, item);
}

int32_t CMenu::InsertElementBefore(int32_t index, Sorvex::ISorvexMenuElement* element) {
    auto slot = std::make_unique<TSlot>();
    TSlot* made = slot.get();
    if (element) {
        element->AddRef();
        made->element = element;
        TempRef<ICObject> object(
            static_cast<ICObject*>(element->AcquireInterface(IID_ICObject)));
        CObject* base = object ? object->BaseObject() : nullptr;
        if (CObject::IsA(base, kCMenuItemClassTag)) {
            base->AddRef();
            made->item = static_cast<CMenuItem*>(base);
        }
    } else {
        auto separator = std::make_unique<TMenuEntry>();
        separator->kind = TMenuEntry::Kind::kSeparator;
        made->entries.push_back(std::move(separator));
    }
    const size_t at = static_cast<size_t>(std::clamp<int32_t>(index, 1, Count() + 1) - 1);
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(at), std::move(slot));
    liveSlots.insert(reinterpret_cast<Sorvex::TMenuCookie>(made));
    if (element) element->SetSite(this, reinterpret_cast<Sorvex::TMenuCookie>(made), this);
    return Count();
}

int32_t CMenu::DeleteAt(int32_t index) {
    if (index < 1 || index > Count()) ThrowError(kStatusElementIndex);
    std::unique_ptr<TSlot> slot = std::move(slots[static_cast<size_t>(index - 1)]);
    slots.erase(slots.begin() + (index - 1));
    liveSlots.erase(reinterpret_cast<Sorvex::TMenuCookie>(slot.get()));
    slot->entries.clear();
    if (slot->element)
        slot->element->ClearSite(this, reinterpret_cast<Sorvex::TMenuCookie>(slot.get()));
    FreeSlot(slot);
    return Count();
}

void CMenu::FreeSlot(std::unique_ptr<TSlot>& slot) {
    slot->entries.clear();
    if (slot->item) slot->item->Release();
    slot->item = nullptr;
    ReleaseIfHeld(slot->element);
    slot->element = nullptr;
}

CMenuItem* CMenu::ItemObj(int32_t index) const {
    if (index < 1 || index > Count()) ThrowError(kStatusElementIndex);
    return slots[static_cast<size_t>(index - 1)]->item;
}

void CMenu::Setup(uint16_t how) {
    if ((how & kMenuSetupThroughParent) && (flags & kMenuObservingItems) && parentItem) {
        parentItem->Setup(false);
        return;
    }
    CreateSysMenu(nullptr);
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

bool CMenu::PopUpMenuSelect(CView*, uint8_t, int32_t, int32_t) {
    Activate(true);
    Setup(0);
    return false;
}

int32_t CMenu::ReadElements(int32_t position, TStream* stream, const TResSpec&) {
    if (!stream || !gConstructorList || !stream->BytesAvailable(2)) return 0;
    int16_t count = 0;
    *stream >> count;
    int32_t taken = 0;
    int32_t at = std::clamp<int32_t>(position, 1, Count() + 1);
    for (int16_t k = 0; k < count; ++k) {
        if (!stream->BytesAvailable(4)) break;
        uint32_t tag = 0;
        *stream >> tag;
        if (tag == kElementSeparator) {
            InsertBefore(at++, nullptr);
            ++taken;
            continue;
        }
        uint16_t elementFlags = 0;
        if (tag == kElementWithFlags1 || tag == kElementWithFlags2) {
            if (!stream->BytesAvailable(2)) break;
            *stream >> elementFlags;
        }
        TMessage creation(tag, this);
        const TValue me(this, kCMenuClassTag);
        const TValue flagWord(kTypeUInt16, static_cast<uintptr_t>(elementFlags));
        const TValue source(stream, kTStreamClassTag);
        creation.SetElement(kElemItemMenu, const_cast<TValue*>(&me), true);
        creation.SetElement(kElemItemFlags, const_cast<TValue*>(&flagWord), true);
        creation.SetElement(kElemItemStream, const_cast<TValue*>(&source), true);
        CObject* made = nullptr;
        try {
            made = gConstructorList->Construct(&creation);
        } catch (CException* e) {
            e->Release();
            break;
        }
        // An element of a kind nobody makes: its length is unknown, so the rest is lost.
        if (!made) break;
        if (made->IsA(kCMenuItemClassTag)) {
            InsertBefore(at++, static_cast<CMenuItem*>(made));
            ++taken;
        }
        made->Release();
    }
    return taken;
}

int32_t CMenu::EntryCount() const {
    int32_t n = 0;
    for (const std::unique_ptr<TSlot>& slot : slots)
        n += static_cast<int32_t>(slot->entries.size());
    return n;
}

const TMenuEntry* CMenu::Entry(int32_t position) const {
    if (position < 1) return nullptr;
    for (const std::unique_ptr<TSlot>& slot : slots) {
        const auto n = static_cast<int32_t>(slot->entries.size());
        if (position <= n) return slot->entries[static_cast<size_t>(position - 1)].get();
        position -= n;
    }
    return nullptr;
}

bool CMenu::PerformEntry(int32_t position) {
    const TMenuEntry* entry = Entry(position);
    if (!entry || !entry->perform || !entry->enabled) return false;
    TempRef<CObject> owner(AcquireOwner());
    static_cast<ICommandPerform*>(entry->perform)
        ->Perform(owner.Get(), nullptr, entry->valueIndex,
                  contextFlag ? 0x0040 : 0x0010);
    return true;
}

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

TMenuEntry* CMenu::EntryAt(Sorvex::TMenuCookie cookie, int32_t position) const {
    TSlot* slot = SlotOf(cookie);
    if (position < 1 || position > static_cast<int32_t>(slot->entries.size())) return nullptr;
    return slot->entries[static_cast<size_t>(position - 1)].get();
}

TMenuEntry* CMenu::NewEntry(TSlot* slot, int32_t position) {
    const auto n = static_cast<int32_t>(slot->entries.size());
    const size_t at = static_cast<size_t>(std::clamp<int32_t>(position, 1, n + 1) - 1);
    auto entry = std::make_unique<TMenuEntry>();
    TMenuEntry* made = entry.get();
    slot->entries.insert(slot->entries.begin() + static_cast<std::ptrdiff_t>(at),
                         std::move(entry));
    return made;
}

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
    return static_cast<int32_t>(SlotOf(cookie)->entries.size());
}

void CMenu::InsertItem(Sorvex::TMenuCookie cookie, int32_t position, const TValue*,
                       int16_t valueIndex, const CStr* text, int32_t option,
                       const CStr* shortcut) {
    TSlot* slot = SlotOf(cookie);
    IVLUnknown* perform = AcquirePerform(slot);
    TMenuEntry* entry = NewEntry(slot, position);
    entry->perform = perform;
    entry->valueIndex = valueIndex;
    entry->option = option;
    if (text) entry->text = *text;
    if (shortcut && shortcut->ByteLength() > 0 && !(flags & kMenuNoShortcutTexts)) {
        entry->shortcut = *shortcut;
        entry->hasShortcut = true;
    }
}

void CMenu::InsertSubMenu(Sorvex::TMenuCookie cookie, int32_t position, IVLUnknown* menu,
                          const CStr* text, int32_t option) {
    TSlot* slot = SlotOf(cookie);
    if (!menu) ThrowError(kStatusMissing);
    TempRef<ICObject> object(menu, IID_ICObject);
    CObject* base = object->BaseObject();
    if (!CObject::IsA(base, kCMenuClassTag)) ThrowError(kStatusBadParameter);
    auto* sub = static_cast<CMenu*>(base);
    sub->CreateSysMenu(nullptr);
    TMenuEntry* entry = NewEntry(slot, position);
    entry->kind = TMenuEntry::Kind::kSubMenu;
    sub->AddRef();
    entry->subMenu = sub;
    entry->option = option;
    if (text) entry->text = *text;
}

void CMenu::InsertSeparator(Sorvex::TMenuCookie cookie, int32_t position) {
    NewEntry(SlotOf(cookie), position)->kind = TMenuEntry::Kind::kSeparator;
}

void CMenu::InsertCustomItem(Sorvex::TMenuCookie cookie, int32_t position, const TValue*,
                             int16_t valueIndex, IVLUnknown* handler) {
    TSlot* slot = SlotOf(cookie);
    if (!handler) ThrowError(kStatusMissing);
    IVLUnknown* perform = handler->AcquireInterface(IID_ICommandPerform);
    TMenuEntry* entry = NewEntry(slot, position);
    entry->kind = TMenuEntry::Kind::kCustom;
    handler->AddRef();
    entry->handler = handler;
    entry->perform = perform;
    entry->valueIndex = valueIndex;
}

void CMenu::RemoveItems(Sorvex::TMenuCookie cookie, int32_t position, int32_t count) {
    TSlot* slot = SlotOf(cookie);
    if (count < 1) return;
    const auto n = static_cast<int32_t>(slot->entries.size());
    const int32_t first = std::max<int32_t>(position, 1);
    if (first > n) return;
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t{first} - 1 + count, n));
    slot->entries.erase(slot->entries.begin() + (first - 1), slot->entries.begin() + end);
}

void CMenu::EnableItem(Sorvex::TMenuCookie cookie, int32_t position, bool enabled) {
    if (TMenuEntry* entry = EntryAt(cookie, position)) entry->enabled = enabled;
}

void CMenu::SetItemText(Sorvex::TMenuCookie cookie, int32_t position, const CStr* text) {
    if (TMenuEntry* entry = EntryAt(cookie, position)) entry->text = text ? *text : CStr();
}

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

void CMenu::SetItemMark(Sorvex::TMenuCookie cookie, int32_t position, int16_t mark) {
    if (TMenuEntry* entry = EntryAt(cookie, position))
        entry->mark = std::clamp<int16_t>(mark, 0, 3);
}

void CMenu::SetItemMarkChar(Sorvex::TMenuCookie cookie, int32_t position, char16_t mark) {
    SetItemMark(cookie, position, (mark & 0xFF) ? 1 : 0);
}

void CMenu::ClearItemMarks(Sorvex::TMenuCookie cookie, int32_t first, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        TMenuEntry* entry = EntryAt(cookie, first + k);
        if (!entry) break;
        entry->mark = 0;
    }
}

void CMenu::SetItemIcon(Sorvex::TMenuCookie cookie, int32_t position, IVLUnknown* icon) {
    TMenuEntry* entry = EntryAt(cookie, position);
    if (!entry) return;
    if (icon) icon->AddRef();
    ReleaseIfHeld(entry->icon);
    entry->icon = icon;
}

void CMenu::RegisterItemCommand(Sorvex::TMenuCookie cookie, int32_t position, const TValue*,
                                int16_t valueIndex) {
    TSlot* slot = SlotOf(cookie);
    TMenuEntry* entry = EntryAt(cookie, position);
    if (!entry) return;
    IVLUnknown* perform = AcquirePerform(slot);
    ReleaseIfHeld(entry->perform);
    entry->perform = perform;
    entry->valueIndex = valueIndex;
}
