// The installed families as a two-level list for the font menus and palettes: the families in
// name order, each with its members (style slots) as a sub-list when it has two or more.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>

namespace TPX {

class XWinFontService;
class XWinFontFamily;

class XHierachicalFontsListProvider final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IFontFamilyListProviderAccess, Sorvex::IHierachicalListProvider>> {
public:
    // Holds a reference to the service, which points to the provider while it lives.
    explicit XHierachicalFontsListProvider(XWinFontService* service);
    ~XHierachicalFontsListProvider() override;

    // IListProvider answers as the hierarchical list.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // IFontFamilyListProviderAccess; an index outside throws 0x800CE018.
    uint32_t FamilyAtomAt(int32_t index) override;
    int32_t IndexOfFamily(uint32_t familyAtom) override;

    // IHierachicalListProvider
    // A dictionary with "is_Hierachical", "Hierachical_elements_are_performable" and
    // "has_Icons" true.
    IVLUnknown* AcquireInfo() override;
    int32_t Count() override;
    // The family as IVLUnknown; a null `out` throws 0x80041018.
    TValue* GetAt(int32_t index, TValue* out) override;
    // The family of the value's family atom (its IFontFamily, else its IFontAccess).
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override;
    // The family name (0x6A03A) or icon (0x6A08A); other tags 0x8003C038.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }
    // 0 for a family of fewer than two slots, else 2 when expanded, 1 when not.
    int32_t SubTreeState(int32_t index) override;
    // The family's member list, for a family of two or more slots; else null.
    IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) override;
    void SetSubTreeExpanded(int32_t index, bool expanded) override;

    Sorvex::TListObservers& Observers() { return observers; }

private:
    XWinFontFamily* FamilyAt(int32_t index);

    XWinFontService* service; // counted
    Sorvex::TListObservers observers;
};

} // namespace TPX
