// XCollectionController: lets a list control show and edit a typed collection (an array of text
// strings and dictionaries) as a list. A client gives it the array and the table from property
// tags to dictionary keys and asks it for the list object (a CCollectionUIList), whose items are
// the array's elements. It is made through its class factory only: whoever asks the class
// factories for its class id gets one.
#pragma once

#include "core/kernel/interface_impl.h"

#include <cstdint>
#include <utility>
#include <vector>

class CCollectionUIList;
class TValue;

namespace Sorvex {

class IMutableArray;

// {6B24F9A2-D1A0-11D8-B8C2-000A95A27B30}
inline constexpr TGUID IID_ICollectionController = {
    0x6B24F9A2, 0xD1A0, 0x11D8, {0xB8, 0xC2, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {E3AA5CF6-D1A3-11D8-8979-000A95A27B30}: the controller's class factory.
inline constexpr TGUID CLSID_XCollectionController = {
    0xE3AA5CF6, 0xD1A3, 0x11D8, {0x89, 0x79, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// A second mapping for a tag or a key.
constexpr int32_t kStatusMappingTaken = static_cast<int32_t>(0x8003B018);

class ICollectionController : public IVLUnknown {
public:
    // Takes a reference on the array (null allowed) and lets the previous one go.
    virtual void SetCollection(IMutableArray* array) = 0;
    // Maps a property tag to a dictionary key; a tag or a key mapped already throws
    // 0x8003B018 and changes nothing.
    virtual void AddKeyMapping(uint32_t tag, uint32_t key) = 0;
    // A value the client keeps here; the controller does not read it.
    virtual void SetClientValue(int32_t value) = 0;
    // Adds the list object to `out` (the one that lives, else a new one); without an array
    // throws 0x80041018. Null `out` does nothing.
    virtual int32_t AcquireUIList(TValue* out) = 0;

protected:
    ~ICollectionController() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICollectionController>) {
    return IID_ICollectionController;
}

class XCollectionController final : public XBase<TInterfaceList<ICollectionController>> {
public:
    using TKeyMap = std::vector<std::pair<uint32_t, uint32_t>>;

    XCollectionController() = default;
    ~XCollectionController() override;

    void SetCollection(IMutableArray* array) override;
    void AddKeyMapping(uint32_t tag, uint32_t key) override;
    void SetClientValue(int32_t value) override { clientValue = value; }
    int32_t AcquireUIList(TValue* out) override;

    const TKeyMap& KeyMap() const { return keyMap; }
    int32_t ClientValue() const { return clientValue; }
    // The key a tag is mapped to; 0 when it is not mapped.
    uint32_t KeyFor(uint32_t tag) const;

private:
    friend class ::CCollectionUIList;
    IMutableArray* collection = nullptr; // counted
    TKeyMap keyMap;
    int32_t clientValue = 0;
    CCollectionUIList* uiList = nullptr; // not counted; the list clears it when it goes
};

} // namespace Sorvex
