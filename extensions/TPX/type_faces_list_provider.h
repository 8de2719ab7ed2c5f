// The installed typefaces as one flat list, in the font service's full-name order, for the font
// menus and palettes: each element is a typeface's IFontAccess, its title its full name. The
// service tells the list's observers whenever its typefaces change.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"

#include <cstdint>

namespace TPX {

class XWinFontService;

// The element property of a typeface's title, and the status of an answered property.
constexpr uint32_t kListPropTitle = 0x6A03A;
constexpr int32_t kStatusListPropertyAnswered = 0x3C0A8;

class XTypeFacesListProvider final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListProvider>> {
public:
    // Holds a reference to the service, which points to the provider while it lives.
    explicit XTypeFacesListProvider(XWinFontService* service);
    ~XTypeFacesListProvider() override;

    // No description of the list.
    IVLUnknown* AcquireInfo() override { return nullptr; }
    int32_t Count() override;
    // The typeface's IFontAccess; a null `out` throws 0x80041018, an index outside 0x800CE018.
    TValue* GetAt(int32_t index, TValue* out) override;
    // The first typeface whose identity the value's typeface has (0 or 1).
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override;
    // The title (kListPropTitle): the full name appended to `out` when given; other tags
    // 0x8003C038.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }

    Sorvex::TListObservers& Observers() { return observers; }
    // The service goes (it never does while the provider holds it, but its destruction clears).
    void ServiceGone() { service = nullptr; }

private:
    XWinFontService* service; // counted
    Sorvex::TListObservers observers;
};

} // namespace TPX
