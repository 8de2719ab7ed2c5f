// The two sides of a menu's elements: the element interface through which a menu sets up and
// asks its elements, and the element-site interface through which an element changes its own
// entries in the menu (positions count from 1 within the element's entries; the cookie names
// the element to the site). Custom entries (the grid, the other-value entry) are reached
// through their handler interface.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CMenu;
class CStr;
class TValue;

namespace Sorvex {

class ISorvexGridUI;

// {5F866EE4-4ADC-11D6-837E-000A27D760C8}
inline constexpr TGUID IID_ISorvexMenuElement = {
    0x5F866EE4, 0x4ADC, 0x11D6, {0x83, 0x7E, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {2B6BEE5B-5600-11D6-95A0-000A27D760C8}
inline constexpr TGUID IID_ISorvexMenuElementSite = {
    0x2B6BEE5B, 0x5600, 0x11D6, {0x95, 0xA0, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {7B14DA36-770F-11D6-BE18-000A27D760C8}
inline constexpr TGUID IID_ISorvexCustomMenuItemHandler = {
    0x7B14DA36, 0x770F, 0x11D6, {0xBE, 0x18, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};

// The site's name for one element (the address of the menu's slot for it).
using TMenuCookie = uintptr_t;

class ISorvexMenuElementSite : public IVLUnknown {
public:
    // The menu's interface `iid` (one reference) and, when given, the element's 1-based place
    // in the menu's element list; an element not in the list throws 0x80249828.
    virtual IVLUnknown* AcquireMenu(TMenuCookie cookie, const TGUID& iid, int32_t* position) = 0;
    // The element's items: its entries, a custom entry counting as the items it stands for
    // (a grid one per cell). Marks address items by this count; the other operations entries.
    virtual int32_t ItemCount(TMenuCookie cookie) = 0;
    // A text entry (the position is clamped to one past the element's last entry); choosing it
    // performs the element's ICommandPerform with the value and value index.
    virtual void InsertItem(TMenuCookie cookie, int32_t position, const TValue* value,
                            int16_t valueIndex, const CStr* text, int32_t option,
                            const CStr* shortcut) = 0;
    // An entry that opens `menu`, which must be a CMenu (else 0x8003B018; null 0x80041018).
    virtual void InsertSubMenu(TMenuCookie cookie, int32_t position, IVLUnknown* menu,
                               const CStr* text, int32_t option) = 0;
    virtual void InsertSeparator(TMenuCookie cookie, int32_t position) = 0;
    virtual void InsertCustomItem(TMenuCookie cookie, int32_t position, const TValue* value,
                                  int16_t valueIndex, IVLUnknown* handler) = 0;
    // Removes up to `count` entries from the position on.
    virtual void RemoveItems(TMenuCookie cookie, int32_t position, int32_t count) = 0;
    virtual void EnableItem(TMenuCookie cookie, int32_t position, bool enabled) = 0;
    virtual void SetItemText(TMenuCookie cookie, int32_t position, const CStr* text) = 0;
    // The entry's text into `out` (a new string when null) and answered; null for none.
    virtual CStr* GetItemText(TMenuCookie cookie, int32_t position, CStr* out) = 0;
    virtual void SetItemOption(TMenuCookie cookie, int32_t position, int32_t option) = 0;
    // 0 none, 1 and 2 the check mark, 3 the mixed-selection mark.
    virtual void SetItemMark(TMenuCookie cookie, int32_t position, int16_t mark) = 0;
    virtual void SetItemMarkChar(TMenuCookie cookie, int32_t position, char16_t mark) = 0;
    virtual void ClearItemMarks(TMenuCookie cookie, int32_t first, int32_t count) = 0;
    virtual void SetItemShortcut(TMenuCookie cookie, int32_t position, const CStr* shortcut) = 0;
    virtual void SetItemIcon(TMenuCookie cookie, int32_t position, IVLUnknown* icon) = 0;
    // Enters the element's ICommandPerform for the position without an entry of its own.
    virtual void RegisterItemCommand(TMenuCookie cookie, int32_t position, const TValue* value,
                                     int16_t valueIndex) = 0;

protected:
    ~ISorvexMenuElementSite() = default;
};

class ISorvexMenuElement : public IVLUnknown {
public:
    virtual void SetSite(ISorvexMenuElementSite* site, TMenuCookie cookie, CMenu* menu) = 0;
    virtual void ClearSite(ISorvexMenuElementSite* site, TMenuCookie cookie) = 0;
    virtual IVLUnknown* AcquireMenu(const TGUID& iid, int32_t* position) = 0;
    // Makes the element's entries current.
    virtual void Setup(bool flag) = 0;
    // `milieu` is a 0-terminated list of tags.
    virtual void MilieuChanged(const uint32_t* milieu) = 0;
    virtual void HelpText(int32_t index, CStr* text1, CStr* text2) = 0;

protected:
    ~ISorvexMenuElement() = default;
};

// The handler of an owner-drawn entry; it draws its entry and performs its command itself.
class ISorvexCustomMenuItemHandler : public IVLUnknown {
public:
    virtual void Attach(ISorvexGridUI* grid, IVLUnknown* item) = 0;

protected:
    ~ISorvexCustomMenuItemHandler() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexMenuElement>) {
    return IID_ISorvexMenuElement;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexMenuElementSite>) {
    return IID_ISorvexMenuElementSite;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexCustomMenuItemHandler>) {
    return IID_ISorvexCustomMenuItemHandler;
}

} // namespace Sorvex
