// The collection of a document's fonts, in its least form over the host's font catalog: a font
// named by its full, PostScript or family name (or by the description a font wrote) is the
// catalog's face of that name, or fontconfig's stand-in for a name that is not installed. Each
// face has one instance in the collection, so that the same font is found as the same object.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"

#include "host/fonts/face_record.h"
#include "host/fonts/font_catalog.h"

#include <map>
#include <string>
#include <vector>

namespace TPX {

class XFontFamilyInstance;
class XWinDocFontInstance;
class XWinFontFamily;
class XWinFontService;
class XWinUIFontInstance;

class XFontInstanceCollection final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IFontInstanceCollection>> {
public:
    // Reads the service's catalog; holds a reference to the service unless it is the
    // service's own collection (which the service holds).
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
    IVLUnknown* AcquireInstance(const HostFonts::TFaceRecord& face, bool substitute,
                                const std::string& name, int32_t styleBits, const TGUID& iid);
    // After the installed fonts changed: every instance whose name now finds another face (a
    // font that was missing arrives, or one goes) shows that face with a new generation.
    // Answers how many changed.
    int32_t Rematch();
    // The service goes before its own collection: no more lookups.
    void ServiceGone() { service = nullptr; }
    // The installed fonts, or null once the service is gone.
    const HostFonts::TFontCatalog* Catalog() const;
    // The instance of the catalog's face at `faceIndex` as `iid` (one reference), or null.
    IVLUnknown* AcquireFace(size_t faceIndex, const TGUID& iid);
    // The family of that name as `iid` (one reference).
    IVLUnknown* AcquireFamily(const std::string& family, const TGUID& iid);

    // The family instance of the instance's family name, made on first request (one
    // reference).
    XFontFamilyInstance* AcquireFamilyInstance(XWinDocFontInstance* instance);
    // A document instance of the collection goes: its family instance forgets it.
    void FontInstanceGone(XWinDocFontInstance* instance);
    const std::map<uint32_t, XFontFamilyInstance*>& FamilyInstances() const { return families; }
    // The service's installed families came or went: the family instance of that name, if
    // any, takes or drops it.
    void InstalledFamilyAdded(XWinFontFamily* family);
    void InstalledFamilyRemoved(uint32_t familyAtom);

private:
    // The family instance of that atom (made on first need; the collection's reference).
    XFontFamilyInstance* FamilyInstanceOf(uint32_t atom, const std::string& name);
    // The key of a face found for a name: its file and face index (and the name for a stand-in,
    // so that each missing font keeps its own instance), and the styles made up for it.
    static std::string KeyOf(const HostFonts::TFaceRecord& face, bool substitute,
                             const std::string& name, int32_t madeUp = 0);

    struct TInstance {
        std::string name;             // what it was asked for by
        XWinUIFontInstance* instance; // counted
        int32_t styleBits = 0;        // the bold and italic it was asked for with
    };
    XWinFontService* service; // null once the service is gone
    bool holdsService;
    std::vector<TInstance> owned;
    std::map<std::string, XWinUIFontInstance*> byKey;
    std::map<uint32_t, XFontFamilyInstance*> families; // by family atom, counted
};

} // namespace TPX
