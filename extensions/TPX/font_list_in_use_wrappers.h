// The installed families as one document sees them: the family wrapper passes every operation
// to the font service's list of all families and marks the text of each family that the
// document uses; the style wrapper does the same for one family's typefaces beneath it. Both
// pass the wrapped lists' changes on and tell their observers when the document's use of a
// family or typeface changes.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"
#include "extensions/TPX/font_list_relay.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>
#include <map>

namespace TPX {

class XFontInstanceCollection;
class XStyleListInUseWrapper;

class XFamilyListInUseWrapper final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IHierachicalListProvider>>,
      private TListRelayOwner {
public:
    // Holds the collection and the list of all families (which must give its family atoms:
    // the missing-interface error otherwise; null throws 0x80041018). Enters itself as the
    // collection's all-fonts wrapper, suspended when the collection is.
    XFamilyListInUseWrapper(XFontInstanceCollection* collection,
                            Sorvex::IHierachicalListProvider* allFamilies);
    ~XFamilyListInUseWrapper() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    IVLUnknown* AcquireInfo() override { return list->AcquireInfo(); }
    int32_t Count() override { return list->Count(); }
    TValue* GetAt(int32_t index, TValue* out) override { return list->GetAt(index, out); }
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override {
        return list->Find(value, sink);
    }
    // The wrapped list's answer; the text of a family the document uses is marked.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }
    int32_t SubTreeState(int32_t index) override { return list->SubTreeState(index); }
    // The family's typefaces in a style wrapper: the one alive for the family, else a new one.
    IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) override;
    void SetSubTreeExpanded(int32_t index, bool expanded) override {
        list->SetSubTreeExpanded(index, expanded);
    }

    // The document's use of the family changed (`changed`: whether it is in use changed).
    void FamilyUseChanged(uint32_t familyAtom, uint32_t typeFaceAtom, bool changed);
    void SuspendNotifications();
    void ResumeNotifications();
    bool Suspended() const { return observers.SuspendCount() > 0; }
    // The style wrappers enter and leave themselves.
    void RegisterStyleWrapper(uint32_t familyAtom, XStyleListInUseWrapper* wrapper);
    void UnregisterStyleWrapper(uint32_t familyAtom, XStyleListInUseWrapper* wrapper);
    XFontInstanceCollection* Collection() const { return collection; }

private:
    void Relayed(const TListNotice& notice, int32_t which) override;

    XFontInstanceCollection* collection;             // counted
    Sorvex::IHierachicalListProvider* list;          // counted
    IFontFamilyListProviderAccess* access = nullptr; // counted
    Sorvex::TListObservers observers;
    std::map<uint32_t, XStyleListInUseWrapper*> styleWrappers; // not counted
    XListRelay* relay = nullptr;                               // counted
};

class XStyleListInUseWrapper final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListProvider>>,
      private TListRelayOwner {
public:
    // Holds the collection, the family wrapper and the family's typeface list (which must be
    // the family: the missing-interface error otherwise; null throws 0x80041018).
    XStyleListInUseWrapper(XFontInstanceCollection* collection, XFamilyListInUseWrapper* owner,
                           Sorvex::IListProvider* typeFaces, uint32_t familyAtom);
    ~XStyleListInUseWrapper() override;

    IVLUnknown* AcquireInfo() override { return list->AcquireInfo(); }
    int32_t Count() override { return list->Count(); }
    TValue* GetAt(int32_t index, TValue* out) override { return list->GetAt(index, out); }
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override {
        return list->Find(value, sink);
    }
    // The wrapped list's answer; the text of a typeface the document uses is marked.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }

    // The document's use of the typeface changed: its element changed (0: a used font now
    // shows another typeface, so any element may have).
    void TypeFaceUseChanged(uint32_t typeFaceAtom);
    void SuspendNotifications() { observers.Suspend(); }
    void ResumeNotifications() { observers.Resume(); }

private:
    void Relayed(const TListNotice& notice, int32_t which) override;

    XFontInstanceCollection* collection; // counted
    XFamilyListInUseWrapper* owner;      // counted
    uint32_t familyAtom;
    Sorvex::IListProvider* list;   // counted
    IFontFamily* family = nullptr; // counted
    Sorvex::TListObservers observers;
    XListRelay* relay = nullptr; // counted
};

} // namespace TPX
