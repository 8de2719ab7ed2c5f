// The fonts of one family in one collection of document fonts: the collection keeps one per
// family name. The document's font instances of that family belong to it, so that equivalent
// fonts are found again and the family hears which of its fonts are in use. As a family
// (IFontFamily) it offers the catalog's faces of that name as the collection's instances; as a
// list (IListProvider) it is the family's typefaces for the font lists: those of the installed
// family, then those that only the document's fonts have (a font that is not installed, or a
// style made up), the ones the document uses marked.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"
#include "extensions/TPX/font_list_relay.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TPX {

class XFontInstanceCollection;
class XWinDocFontInstance;
class XWinFontFamily;
class XWinUIFontInstance;

// The icon of a family that is not installed.
constexpr int16_t kIconFamilyNotInstalled = 755;
// A font's use counted in (`used`) or out, never below none: whether the count crossed
// between 0 and 1, which its family hears of.
inline bool CountUse(int32_t& count, bool used) {
    const int32_t before = count;
    if (used)
        ++count;
    else if (count > 0)
        --count;
    return (before == 0) != (count == 0);
}

// What RemoveFontInstance answers.
constexpr int32_t kNotAMember = 0;
constexpr int32_t kMembersLeft = 1;
constexpr int32_t kNoMemberLeft = 2;

class XFontFamilyInstance final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IFontFamily, Sorvex::IListProvider>>,
      private TListRelayOwner {
public:
    // `collection` is not counted: it holds the family instance and tells when it goes.
    XFontFamilyInstance(XFontInstanceCollection* collection, uint32_t familyAtom,
                        std::string familyName);
    ~XFontFamilyInstance() override;

    // The collection goes: the family answers no faces from now on, and lets go of the
    // collection's own instances, which go with it.
    void CollectionGone();

    // A member equivalent to `instance` (not counted), or null.
    XWinDocFontInstance* FindEquivalentInstance(XWinDocFontInstance* instance) const;
    // `instance` becomes a member (not counted: it tells when it goes, or the collection
    // holds it for its life).
    void AddFontInstance(XWinDocFontInstance* instance);
    void AddFontInstance(XWinUIFontInstance* instance);
    // Takes the member out: kNotAMember, kMembersLeft or kNoMemberLeft.
    int32_t RemoveFontInstance(IFontAccess* access);
    // A member's use count crossed between 0 and 1.
    void FontInstanceUseChanged(IFontAccess* instance, bool used);
    // A member now shows another typeface of the family: the typeface list is read anew, and
    // for a used member the lists that mark its typefaces are told.
    void FontInstanceFaceChanged(IFontAccess* instance);
    // The service's installed family of this name (one reference), or null when none is
    // installed; it came or went.
    void SetInstalledFamily(XWinFontFamily* family);
    XWinFontFamily* InstalledFamily() const { return installed; }
    // The installed member closest to the style bits, `reference` offered first and its style
    // name wanted: the reference itself, or a document instance of the member in the
    // collection with those bits, as `iid`; null without an installed family.
    IVLUnknown* AcquireInstanceWithStyle(int32_t styleBits, XWinDocFontInstance* reference,
                                         const TGUID& iid);

    // Whether some member is in use, and whether a member of that typeface is.
    bool InUse() const { return inUse; }
    bool IsTypeFaceUsed(uint32_t typeFaceAtom);
    // The open state of the family's sub-tree in the hierarchical lists.
    bool Expanded() const { return expanded; }
    void SetExpanded(bool on) { expanded = on; }
    Sorvex::TListObservers& Observers() { return observers; }
    // How many members there are, how many are in use, and how often the family heard of
    // changes.
    size_t MemberCount() const { return members.size(); }
    int32_t UsedCount() const { return used; }
    int32_t UseChanges() const { return useChanges; }
    int32_t FaceChanges() const { return faceChanges; }

    // IFontFamily over the typeface list, and while it is empty over the catalog's faces of
    // the family name.
    uint32_t FamilyAtom() override { return familyAtom; }
    int32_t GetTypeFaceAtoms(uint32_t* out, int32_t max) override;
    // The installed family's icon; a family that is not installed has kIconFamilyNotInstalled.
    void GetIcon(TResSpec* out) override;
    // The face of that style name when given and there; else the face whose own bold and
    // italic bits are those asked for, else the one that agrees in most of them (the lighter,
    // upright one on a tie); null when the family has no faces.
    IVLUnknown* AcquireMatchingInstance(uint32_t typeFaceAtom, const int32_t* styleBits,
                                        int32_t reserved, const TGUID& iid) override;
    // First: the bits some face of the family has; second: the bits some face lacks.
    void GetStyleCoverage(int32_t out[2]) override;
    // The member in the list with that typeface, else the catalog's face of that style.
    IVLUnknown* AcquireTypeFaceByAtom(uint32_t atom, const TGUID& iid) override;

    // IListProvider over the typeface list.
    // A dictionary with "has_Icons" true.
    IVLUnknown* AcquireInfo() override;
    int32_t Count() override;
    // The typeface's member, else the installed typeface; null `out` throws 0x80041018, an
    // index outside 0x800CE018. Nothing is set when neither is there.
    TValue* GetAt(int32_t index, TValue* out) override;
    // The entry of the value's typeface when the value is that entry's font.
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override;
    // The typeface's name (0x6A03A), marked when the document uses it, and its icon (0x6A08A).
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }

private:
    struct TMember {
        IFontAccess* access;
        IFontInstance* instance;
        XWinDocFontInstance* document; // null for an instance of the catalog
    };
    struct TEntry {
        uint32_t atom;
        IFontAccess* access; // the member of the typeface that is used, or null
    };

    void Add(const TMember& member);
    // The members in use, counted anew (a handful): `used` and `inUse` follow.
    void Recount();
    // The change of a member's use: the list is read anew and the collection told.
    void UseChanged(IFontAccess* access, bool wasInUse);
    void BuildList();
    void SortList();
    const TEntry& EntryAt(int32_t index);
    // The catalog's indexes of the family's faces, in its order.
    std::vector<size_t> Faces() const;
    // The installed family's list changed: the typefaces are read anew.
    void Relayed(const TListNotice& notice, int32_t which) override;

    XFontInstanceCollection* collection;
    uint32_t familyAtom;
    std::string name;
    std::vector<TMember> members;
    std::vector<TEntry> typeFaces;
    bool listValid = false;
    bool inUse = false;
    bool expanded = false;
    Sorvex::TListObservers observers;
    XWinFontFamily* installed = nullptr; // counted
    XListRelay* relay = nullptr;         // counted, hears the installed family
    int32_t used = 0;
    int32_t useChanges = 0;
    int32_t faceChanges = 0;
};

} // namespace TPX
