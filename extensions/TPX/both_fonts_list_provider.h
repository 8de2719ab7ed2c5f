// The font list that shows a document's fonts first: the families the document uses, one
// separator element, then all installed families with the used ones marked, as one
// hierarchical list. The indexes of the second part are shifted by the offset (the used
// families plus the separator, read from the used list each time, so that it matches that
// list even while its notices wait), and so are the changes that the all list tells.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"
#include "extensions/TPX/font_list_relay.h"

#include <cstdint>

namespace TPX {

class XFontInstanceCollection;

class XBothFontsListProvider final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IHierachicalListProvider>>,
      private TListRelayOwner {
public:
    // Holds the three (null throws 0x80041018) and enters itself as the collection's
    // both-fonts list, suspended when the collection is.
    XBothFontsListProvider(XFontInstanceCollection* collection,
                           Sorvex::IHierachicalListProvider* usedList,
                           Sorvex::IHierachicalListProvider* allList);
    ~XBothFontsListProvider() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // The used list's description stands for the whole list.
    IVLUnknown* AcquireInfo() override { return used->AcquireInfo(); }
    int32_t Count() override { return all->Count() + Offset(); }
    // The separator is an empty value; a null `out` for it throws 0x80041018.
    TValue* GetAt(int32_t index, TValue* out) override;
    // Found in both parts: the sum of the two lists' answers, the second part's indexes shifted.
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override;
    // The separator has no property: 0x8003C038.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }
    // The separator has no sub-tree (0, null, nothing).
    int32_t SubTreeState(int32_t index) override;
    IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) override;
    void SetSubTreeExpanded(int32_t index, bool expanded) override;

    // The separator's index: the used families come before it.
    int32_t SeparatorIndex() const { return Offset() - 1; }
    void SuspendNotifications() { observers.Suspend(); }
    void ResumeNotifications() { observers.Resume(); }

private:
    // Where the all list's part begins.
    int32_t Offset() const { return used->Count() + 1; }
    // Which part an index is in: the used list (true, the index as it is), the separator
    // (false, -1) or the all list (false, the index there). Throws 0x800CE018 outside.
    bool InUsedPart(int32_t index, int32_t* inPart);
    void Relayed(const TListNotice& notice, int32_t which) override;

    XFontInstanceCollection* collection;    // counted
    Sorvex::IHierachicalListProvider* used; // counted
    Sorvex::IHierachicalListProvider* all;  // counted
    Sorvex::TListObservers observers;
    XListRelay* usedRelay = nullptr; // counted
    XListRelay* allRelay = nullptr;  // counted
};

} // namespace TPX
