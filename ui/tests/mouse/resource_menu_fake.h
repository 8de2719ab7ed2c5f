// The menu service as the platform offers it, for tests: it makes a menu of a kind, which reads
// its items from a menu resource and records where it pops up.
#pragma once

#include "core/kernel/resource_spec.h"
#include "ui/views/menu_interfaces.h"

#include <vector>

class TResourceMenu final : public Sorvex::ISorvexMenu, public Sorvex::ISorvexStandaloneMenu {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* answer = nullptr;
        // Both bases derive from IVLUnknown, so each answer is cast through the base that was
        // asked for; the plain IVLUnknown goes through ISorvexMenu.
        if (iid == Sorvex::IID_ISorvexMenu || iid == IID_IVLUnknown)
            answer = static_cast<Sorvex::ISorvexMenu*>(this);
        else if (iid == Sorvex::IID_ISorvexStandaloneMenu)
            answer = static_cast<Sorvex::ISorvexStandaloneMenu*>(this);
        if (answer) AddRef();
        return answer;
    }
    int32_t AddRef() override { return ++count; }
    // Reaching zero deletes nothing, as the menu is a member of its service; a test can read count
    // to see whether references balance.
    int32_t Release() override { return --count; }
    void GetGUID(TGUID*) override {}
    void GetMenuStyle(RStyle*) override {}
    void SetMenuStyle(TStyleData*) override {}
    IVLUnknown* AcquireParentMenu(const TGUID&, int32_t*) override { return nullptr; }
    IVLUnknown* FindMenu(const TGUID&, bool, const TGUID&) override { return nullptr; }
    IVLUnknown* FindMilieuMenu(uint32_t, bool, const TGUID&) override { return nullptr; }
    int32_t Count() override { return 0; }
    IVLUnknown* AcquireElement(int32_t, const TGUID&) override { return nullptr; }
    int32_t IndexOfElement(IVLUnknown*) override { return 0; }
    int32_t InsertElementInOrder(Sorvex::ISorvexMenuElement*) override { return 0; }
    int32_t InsertElementBefore(int32_t, Sorvex::ISorvexMenuElement*) override { return 0; }
    int32_t DeleteAt(int32_t) override { return 0; }
    // Keeps just the id, so spec must not be null, and Count() still answers 0 afterwards.
    void ReadMenuResource(const TResSpec* spec) override { read.push_back(spec->id); }
    void ReadMenu(TStream*, const TResSpec&) override {}
    IVLUnknown* CreateSubMenuItem(CObject*, const TGUID&) override { return nullptr; }
    int32_t NativeCount() override { return 0; }
    bool PopUp(CView* v, uint8_t, const TPoint& p) override {
        shownIn = v;
        where = p;
        temporarily = false;
        return true;
    }
    bool PopUpTemporarily(CView* v, uint8_t, const TPoint& p, int32_t) override {
        shownIn = v;
        where = p;
        temporarily = true;
        return true;
    }
    int32_t count = 0;
    std::vector<int16_t> read;
    // Borrowed without a reference, null until the first pop-up; a later pop-up overwrites it.
    CView* shownIn = nullptr;
    TPoint where;
    bool temporarily = false;
};

class TMenuService final : public Sorvex::ISorvexMenuService {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_ISorvexMenuService && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    // Fixed answers: the service's owner decides its lifetime, not its callers.
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }
    IVLUnknown* CreateMenu(int32_t kind, const TGUID& iid) override {
        // Recorded before the interface is looked up, so a kind is listed even when iid is unknown
        // and the answer is null.
        kinds.push_back(kind);
        return menu.AcquireInterface(iid);
    }
    std::vector<int32_t> kinds;
    TResourceMenu menu;
};
