// The collection of a document's fonts, over the host's font catalog: a font named by its full,
// PostScript or family name (or by the description a font wrote) is the catalog's face of that
// name, or fontconfig's stand-in for a name that is not installed. Each face has one instance in
// the collection, so that the same font is found as the same object. The instances are grouped
// by family (one family instance a family), and the collection is the list of the families the
// document uses, in name order, each with its typefaces as a sub-list; it hands out the lists of
// all installed families with the used ones marked, and of both.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"
#include "graphics/typography/font_interfaces.h"

#include "host/fonts/face_record.h"
#include "host/fonts/font_catalog.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TPX {

class XBothFontsListProvider;
class XFamilyListInUseWrapper;
class XFontFamilyInstance;
class XWinDocFontInstance;
class XWinFontFamily;
class XWinFontService;
class XWinUIFontInstance;
struct TFontLookupNames;

class XFontInstanceCollection final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IFontInstanceCollection, Sorvex::IHierachicalListProvider>> {
public:
    // Reads the service's catalog; holds a reference to the service when `holdService`
    // (the service tells every collection when it goes either way).
    XFontInstanceCollection(XWinFontService* service, bool holdService);
    ~XFontInstanceCollection() override;

    // The face that the description's full name, else its family name, names.
    IVLUnknown* FindInstance(IFontLookupInfo* info, const TGUID& iid) override;
    // A value holding a font name; null for any other value or an empty name.
    IVLUnknown* AcquireFontInstance(const TValue* value, const uint32_t* options,
                                    const TGUID& iid) override;

    // The instance of a name as `iid` (one reference), or null when nothing can stand in. With
    // bold or italic in `styleBits`, the face of the name's family (or of its stand-in's) in
    // that weight and slant; `synthesize`: what that face lacks of them is made up.
    IVLUnknown* AcquireNamed(const std::string& name, const TGUID& iid, int32_t styleBits = 0,
                             bool synthesize = true);
    // The one instance of the face, found by `name`, with `styleBits` asked of it (those the
    // face lacks made up), as `iid` (one reference).
    // A stand-in with `stored` names reports `level` and keeps those names' family.
    IVLUnknown* AcquireInstance(const HostFonts::TFaceRecord& face, bool substitute,
                                const std::string& name, int32_t styleBits, const TGUID& iid,
                                const std::shared_ptr<const TFontLookupNames>& stored = {},
                                int32_t level = kMatchSubstitute);
    // After the installed fonts changed: every instance whose name now finds another face (a
    // font that was missing arrives, or one goes) shows that face with a new generation.
    // Answers how many changed.
    int32_t Rematch();
    // The service goes before its own collection: no more lookups.
    void ServiceGone() { service = nullptr; }
    // The service's collection that `other` answers for (this one included), or null.
    XFontInstanceCollection* CollectionOf(IVLUnknown* other) const;
    // The installed fonts, or null once the service is gone.
    const HostFonts::TFontCatalog* Catalog() const;
    XWinFontService* Service() const { return service; }
    // The instance of the catalog's face at `faceIndex` as `iid` (one reference), or null.
    IVLUnknown* AcquireFace(size_t faceIndex, const TGUID& iid);
    // The family of that name as `iid` (one reference).
    IVLUnknown* AcquireFamily(const std::string& family, const TGUID& iid);

    // The family instance of the instance's family name, made on first request (one
    // reference).
    XFontFamilyInstance* AcquireFamilyInstance(XWinDocFontInstance* instance);
    // A document instance of the collection goes: its family instance forgets it, and a family
    // left without instances goes from the list.
    void FontInstanceGone(XWinDocFontInstance* instance);
    const std::map<uint32_t, XFontFamilyInstance*>& FamilyInstances() const { return families; }
    // The family instance of the atom (not counted), or null.
    XFontFamilyInstance* FindFamilyInstance(uint32_t familyAtom) const;
    // The service's installed families came or went: the family instance of that name, if
    // any, takes or drops it.
    void InstalledFamilyAdded(XWinFontFamily* family);
    void InstalledFamilyRemoved(uint32_t familyAtom);
    // A catalog instance of the collection started or stopped being used.
    void FontInstanceUseChanged(XWinUIFontInstance* instance, bool used);
    // A family instance's members or their use changed (`changed`: whether the family is in
    // use changed with it): the list of used families follows, and the all-fonts list is told.
    void FamilyUseChanged(XFontFamilyInstance* family, uint32_t typeFaceAtom, bool changed);

    // IFontInstanceCollection: the lists of the document's fonts.
    // The collection itself as the list of used families.
    IVLUnknown* AcquireUsedFontsList(const TGUID& iid) override;
    // The one all-fonts wrapper while it lives, else a new one over the installed families.
    IVLUnknown* AcquireAllFontsList(const TGUID& iid) override;
    // The one both-fonts list while it lives, else a new one.
    IVLUnknown* AcquireBothFontsList(const TGUID& iid) override;
    // The wrappers enter and leave themselves; one that goes unhooks only itself.
    void SetAllFontsWrapper(XFamilyListInUseWrapper* wrapper) { allFonts = wrapper; }
    void SetBothFontsProvider(XBothFontsListProvider* provider) { bothFonts = provider; }
    void AllFontsWrapperGone(XFamilyListInUseWrapper* wrapper) {
        if (allFonts == wrapper) allFonts = nullptr;
    }
    void BothFontsProviderGone(XBothFontsListProvider* provider) {
        if (bothFonts == provider) bothFonts = nullptr;
    }

    // While suspended the lists' observers hear nothing; the outermost resume sends what was
    // queued. The family instances, the all-fonts wrapper and the both-fonts list are
    // suspended with the collection.
    void SuspendNotifications();
    void ResumeNotifications();
    bool Suspended() const { return suspensions > 0; }

    // IListProvider answers as the hierarchical list.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // IHierachicalListProvider over the used families, in name order.
    // A dictionary with "is_Hierachical", "Hierachical_elements_are_performable" and
    // "has_Icons" true.
    IVLUnknown* AcquireInfo() override;
    int32_t Count() override { return int32_t(usedFamilies.size()); }
    // The family instance; a null `out` throws 0x80041018, an index outside 0x800CE018.
    TValue* GetAt(int32_t index, TValue* out) override;
    // The used family of the value's family (its IFontFamily, else its IFontAccess).
    int32_t Find(const TValue* value, Sorvex::IListIndexSink* sink) override;
    // The family name (0x6A03A) or icon (0x6A08A); other tags 0x8003C038.
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(Sorvex::IListObserver* observer) override { observers.AddObserver(observer); }
    void RemoveObserver(Sorvex::IListObserver* observer) override {
        observers.RemoveObserver(observer);
    }
    // Every used family has its typefaces as a sub-list: 2 open, 1 closed.
    int32_t SubTreeState(int32_t index) override;
    IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) override;
    void SetSubTreeExpanded(int32_t index, bool expanded) override;

private:
    // The family instance of that atom (made on first need; the collection's reference).
    XFontFamilyInstance* FamilyInstanceOf(uint32_t atom, const std::string& name);
    // The catalog instance joins the family of its family name.
    void JoinFamily(XWinUIFontInstance* instance);
    // The instance's family name changed: it leaves the family of the former one.
    void MoveToItsFamily(XWinUIFontInstance* instance, uint32_t formerAtom);
    // A family instance without members goes: from the list (observers told), then the map.
    void DropFamily(XFontFamilyInstance* family);
    XFontFamilyInstance* UsedAt(int32_t index) const;
    void SortUsedFamilies();
    // The key of a face found for a name: its file and face index (and the name for a stand-in,
    // so that each missing font keeps its own instance), and the styles made up for it.
    static std::string KeyOf(const HostFonts::TFaceRecord& face, bool substitute,
                             const std::string& name, int32_t madeUp = 0);

    struct TInstance {
        std::string name;             // what it was asked for by
        XWinUIFontInstance* instance; // counted
        int32_t styleBits = 0;        // the bold and italic it was asked for with
        // The stored names of a document font that another face of its family shows: they
        // find it again after the installed fonts change.
        std::shared_ptr<const TFontLookupNames> stored;
    };
    // Shows the face that the stored names find now (the font itself once it is installed);
    // true when the instance changed.
    bool RematchStored(TInstance& instance);
    // The instance shows another face now: its family instance hears of it, or it moves to
    // the family of its new family name.
    void FaceChanged(XWinUIFontInstance* instance, uint32_t familyBefore);
    XWinFontService* service; // null once the service is gone
    bool holdsService;
    std::vector<TInstance> owned;
    std::map<std::string, XWinUIFontInstance*> byKey;
    std::map<uint32_t, XFontFamilyInstance*> families; // by family atom, counted
    std::vector<XFontFamilyInstance*> usedFamilies;    // in name order, not counted
    Sorvex::TListObservers observers;
    XFamilyListInUseWrapper* allFonts = nullptr; // not counted: it holds the collection
    XBothFontsListProvider* bothFonts = nullptr; // not counted: it holds the collection
    int32_t suspensions = 0;
};

} // namespace TPX
