// An installed family of the font service: its typefaces grouped by family name, in style
// slots (the typefaces that share one style name; the first stands for the slot), lighter
// styles first. It is the family's member list for the font menus as well.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace TPX {

class XWinFontService;
class XWinTypeFace;
class TFontBestMatch;

// The element property of an element's icon, and the icon of a family whose members differ in
// kind.
constexpr uint32_t kListPropIcon = 0x6A08A;
// Answers a list element's title (the text of `titleAtom`) or its icon into `out` when given:
// 0x3C0A8, or 0x8003C038 for any other tag.
int32_t AnswerTitleOrIcon(uint32_t tag, TValue* out, uint32_t titleAtom, const TResSpec& icon);
constexpr int16_t kIconMixedFamily = 21507;
// Keys of the lists' information dictionaries.
constexpr const char* kListInfoHasIcons = "has_Icons";
constexpr const char* kListInfoHierachical = "is_Hierachical";
constexpr const char* kListInfoPerformable = "Hierachical_elements_are_performable";

// A new dictionary of the collection service with each key true (one reference; null without
// the service).
IVLUnknown* NewListProperties(std::initializer_list<const char*> trueKeys);
// The family atom of a value the family lists look for: its IFontFamily's, else its
// IFontAccess's; 0 for a value with neither.
uint32_t FamilyAtomOfValue(const TValue* value);
// A tree list answers IListProvider as itself (with a reference); null for any other `iid`.
IVLUnknown* AnswerListAsTree(Sorvex::IHierachicalListProvider* tree, const TGUID& iid);

class XWinFontFamily final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListProvider, IFontFamily>> {
public:
    // `service` is not counted: it holds the family.
    XWinFontFamily(uint32_t familyAtom, XWinFontService* service);
    ~XWinFontFamily() override;

    // The face's style name decides its slot; a new slot changes the icon and the order.
    void AddToFamily(XWinTypeFace* face);
    // Takes the face out; answers whether the family has no slot left.
    bool RemoveFromFamily(XWinTypeFace* face);
    // The service lets the family go: it forgets its typefaces, which may go before it (a
    // collection's family instance may still hold the family).
    void ServiceGone();
    bool Expanded() const { return expanded; }
    void SetExpanded(bool on) { expanded = on; }
    int32_t SlotCount() const { return int32_t(slots.size()); }
    // The slot's typefaces (sorted first).
    const std::vector<XWinTypeFace*>& Slot(int32_t index);
    Sorvex::TListObservers& Observers() { return observers; }

    // IFontFamily
    uint32_t FamilyAtom() override { return familyAtom; }
    int32_t GetTypeFaceAtoms(uint32_t* out, int32_t max) override;
    // A null `out` throws 0x80041018; no icon leaves it cleared.
    void GetIcon(TResSpec* out) override;
    // The member closest to the style name (0: none) and style bits (null: no preference), by
    // the best-match search.
    IVLUnknown* AcquireMatchingInstance(uint32_t typeFaceAtom, const int32_t* styleBits,
                                        int32_t reserved, const TGUID& iid) override;
    void GetStyleCoverage(int32_t out[2]) override;
    int32_t TypeFaceCount() override;
    // An index outside throws 0x800CE018.
    uint32_t TypeFaceAtomAt(int32_t index) override;
    IVLUnknown* AcquireTypeFaceAt(int32_t index, const TGUID& iid) override;
    // Nothing without members; else the value becomes a list (unless it is one) and gets each
    // slot's style name as a string.
    void AppendTypeFaceNames(TValue* list) override;
    // The slot of that style name; a name without an atom yet finds none.
    IVLUnknown* AcquireTypeFaceByName(const TValue* name, const TGUID& iid) override;
    IVLUnknown* AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) override;

    // The member closest to the style bits, the reference's style name wanted and the
    // reference offered first; null when none.
    IVLUnknown* AcquireInstanceWithStyle(int32_t styleBits, IFontAccess* reference,
                                         const TGUID& iid);
    // Offers the first typeface of every slot, in slot order.
    void CollectFontInstances(TFontBestMatch& search);

    // IListProvider: one element per style slot.
    // A dictionary with "has_Icons" true.
    IVLUnknown* AcquireInfo() override;
    int32_t Count() override { return TypeFaceCount(); }
    TValue* GetAt(int32_t index, TValue* out) override;
    // The slot holding the value's typeface (a substitute finds none).
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override;
    // The slot's style name (0x6A03A) or icon (0x6A08A); other tags 0x8003C038.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }

private:
    void SortStyles();
    void CheckIndex(int32_t index);
    // The common icon of the slots' first typefaces, or kIconMixedFamily.
    void RecomputeIcon();

    XWinFontService* service;
    Sorvex::TListObservers observers;
    uint32_t familyAtom;
    std::vector<std::vector<XWinTypeFace*>> slots; // not counted: the service holds them
    bool sorted = true;
    int16_t icon = 0;
    bool expanded = false;
};

// The family's member closest to the style bits, the style name of `styleAtom` breaking ties
// (not counted: the service holds its typefaces); null when the family has no members.
XWinTypeFace* BestInFamily(XWinFontFamily* family, uint32_t styleAtom, int32_t styleBits);

} // namespace TPX
