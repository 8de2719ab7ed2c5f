// The menu elements that are no commands: CSubMenuItem, the entry that opens another menu (a
// pull-down of the menu bar or a nested sub-menu), greyed while nothing in it is available,
// hidden and shown again by the application's milieu; and TSeparatorElement, one separator.
#pragma once

#include "ui/menus/menu_item.h"

#include <cstdint>
#include <vector>

class CAccessKeyStr;
class CStr;
class TStream;
struct TResSpec;

constexpr uint32_t kCSubMenuItemClassTag = 0x75042;
// Flags of a sub-menu item: its entry is hidden.
constexpr uint16_t kSubMenuHidden = 0x0008;
// A sub-menu whose entry goes while it has no entries.
constexpr uint16_t kMenuHideWhenEmpty = 0x0040;

namespace Sorvex {
// {C3AEB7D0-2950-11D7-99F7-0003931BAB54}
inline constexpr TGUID IID_ISorvexMenuElementHiding = {
    0xC3AEB7D0, 0x2950, 0x11D7, {0x99, 0xF7, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {18ACDCFC-29F0-11D7-B99A-0003931BAB54}
inline constexpr TGUID IID_ISorvexMenuElementText = {
    0x18ACDCFC, 0x29F0, 0x11D7, {0xB9, 0x9A, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

class ISorvexMenuElementHiding : public IVLUnknown {
public:
    virtual bool IsHidden() = 0;
    virtual void SetHidden(bool hidden) = 0;

protected:
    ~ISorvexMenuElementHiding() = default;
};

class ISorvexMenuElementText : public IVLUnknown {
public:
    // A copy of the title into `out` (a new string when null), answered.
    virtual CStr* GetText(CStr* out) = 0;
    virtual void SetText(CObject* text) = 0;

protected:
    ~ISorvexMenuElementText() = default;
};
} // namespace Sorvex

class CSubMenuItem : public CMenuItem,
                     public Sorvex::ISorvexMenuElementHiding,
                     public Sorvex::ISorvexMenuElementText {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An item of `menu` without sub-menu, title or milieu (the resources' constructor).
    explicit CSubMenuItem(CMenu* menu);
    // An item not in a menu yet that opens `subMenu` (both counted).
    CSubMenuItem(uint16_t flags, int16_t orderKey, CMenu* subMenu, CStr* title);
    ~CSubMenuItem() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CMenuItem::AddRef(); }
    int32_t Release() override { return CMenuItem::Release(); }

    void SetSite(Sorvex::ISorvexMenuElementSite* site, Sorvex::TMenuCookie cookie,
                 CMenu* menu) override;
    void Setup(bool flag) override;
    void MilieuChanged(const uint32_t* milieu) override;
    // Reads an entry of a 'Menu' resource: order key, the number of its 'Menu' and its title.
    void Initialize(TStream* stream, const TResSpec& spec) override;
    // Reads the head of an 'AMnu' resource: order key, milieu tags, title.
    void InitializeAutoMenu(TStream* stream, const TResSpec& spec);
    // The part of that head after the item's own entry: the order key and the milieu tags into
    // the given places (either may be null), and the title, counted (a bad tag count throws).
    static CAccessKeyStr* ReadAutoMenuHead(TStream* stream, int16_t* orderKey,
                                           std::vector<uint32_t>* milieu);
    // A new sub-menu for the item (with a stream: read from it as a 'Menu').
    void CreateSubMenu(TStream* stream, const TResSpec& spec);

    // Hiding removes the entry; showing sets it up and enables it. With `alsoCommands` the
    // sub-menu's commands follow.
    virtual void SetHidden(bool hidden, bool alsoCommands);
    bool IsHidden() override { return (itemFlags & kSubMenuHidden) != 0; }
    void SetHidden(bool hidden) override { SetHidden(hidden, false); }
    CStr* GetText(CStr* out) override;
    void SetText(CObject* text) override;
    void SetItemText(const CStr& text);
    // −1 without milieu; 1 when the tag is one of the item's, else 0.
    int TestMilieu(uint32_t tag) const;
    // Enables the entry when the application's milieu matches (or the item has none).
    void FixAbleState(const uint32_t* currentMilieu);

    CMenu* SubMenu() const { return subMenu; }
    const CStr* Title() const { return title; }
    int16_t OrderKey() const { return orderKey; }
    const std::vector<uint32_t>& Milieu() const { return milieu; }

private:
    void InsertEntry();
    bool InMenuBar() const;

    CMenu* subMenu = nullptr; // counted
    CStr* title = nullptr;    // counted
    std::vector<uint32_t> milieu;
    int16_t orderKey = 0;
};

// One separator in a menu, made at its first set-up.
class TSeparatorElement final : public Sorvex::ISorvexMenuElement {
public:
    TSeparatorElement() = default;
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    void SetSite(Sorvex::ISorvexMenuElementSite* site, Sorvex::TMenuCookie cookie,
                 CMenu* menu) override;
    void ClearSite(Sorvex::ISorvexMenuElementSite* site, Sorvex::TMenuCookie cookie) override;
    IVLUnknown* AcquireMenu(const TGUID& iid, int32_t* position) override;
    void Setup(bool flag) override;
    void MilieuChanged(const uint32_t*) override {}
    void HelpText(int32_t, CStr*, CStr*) override {}

private:
    ~TSeparatorElement() = default;
    int16_t refCount = 1;
    Sorvex::ISorvexMenuElementSite* site = nullptr; // not counted
    Sorvex::TMenuCookie cookie = 0;
};
