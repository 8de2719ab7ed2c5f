/*
 * Lists the installed fonts for the program and finds the typeface or font instance that fits a
 * stored name, a value, a Windows font record or a UI font kind. StartUp loads the host catalog,
 * the font cache turns its faces into records, and MergeEnumeration brings the sorted typeFaces
 * and the families map in line with them. Missing coverage and later rescans are worked on by
 * background threads that use the service itself, so the destructor ends them before it takes the
 * state apart. Collections are told when families come or go and when the service does. A notice
 * from the watched folders arrives through the main loop's filter, rescans the catalog and
 * rematches the collections.
 */
#include "extensions/TPX/win_font_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/hierachical_fonts_list_provider.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/style_match.h"
#include "extensions/TPX/type_faces_list_provider.h"
#include "extensions/TPX/win_font_cache.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_type_face.h"
#include "core/services/atoms.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/generic_threads/generic_thread.h"
#include "transfer/files/file_spec.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "host/fonts/logical_dpi.h"
#include "host/messages/message_queue.h"
#include "host/files/program_folder.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <cstring>
#include <functional>
#include <string>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace TPX {

namespace {

// The priority of the font service's background threads.
constexpr int8_t kBackgroundFontPriority = -20;

TSorvexClassFactoryCreater<XWinFontService> sWinFontServiceCreater(kFontServiceId);

constexpr double kDefaultTextSize = 10.0;
// Sizes are pixels at this resolution.
constexpr double kReferenceDpi = 96.0;
// The two smallest kinds are 9 points at the screen's resolution (864 = 9 x 96).
constexpr double kNinePointsAtReference = 864.0;
// The size for a kind that no row of the table names; it comes with a null font name.
constexpr double kUnknownKindSize = 13;

// One font for several kinds. Unused places in kinds are 0, and the search skips them, so kind 0
// matches no row; a row with six kinds has no 0 at all.
struct TUIFontRow {
    int32_t kinds[6]; // 0 ends a shorter row
    const char* fullName;
    double size; // 0: the size is worked out from the screen
    int32_t styleBits;
};

constexpr int32_t kMenuFontKind = 14;
constexpr int32_t kSmallTahomaKind = 23;
constexpr int32_t kSmallTovrekKind = 24;

// The rows whose size is 0 hold just the kinds whose size UIFontSpecOf works out. A kind added
// here with size 0 needs a branch there too, or it keeps the size 0.
constexpr TUIFontRow kUIFontRows[] = {
    {{2, 3, 11, 13, 22}, kUIFaceTahoma, 13, 0},
    {{5}, kUIFaceCourierNew, 13, 0},
    {{6}, kUIFaceCourierNew, 11, 0},
    {{7, 8}, kUIFaceTovrek, 11, 0},
    {{9, 17}, kUIFaceTahoma, 9, kStyleBold},
    {{12, 16, 18, 21}, kUIFaceTahoma, 9, 0},
    {{kMenuFontKind}, kUIFaceTahoma, 0, 0},
    {{kSmallTahomaKind}, kUIFaceTahoma, 0, 0},
    {{kSmallTovrekKind}, kUIFaceTovrek, 0, 0},
    {{1, 4, 10, 15, 19, 20}, kUIFaceTahoma, 11, 0},
};

} // namespace

// Finds the row that lists the kind and fills in the sizes that depend on the screen. A resolution
// of 0 or less is replaced first, because both computed sizes divide by it.
TUIFontSpec UIFontSpecOf(int32_t kind, int32_t dpi, int32_t menuFontPixels) {
    if (dpi <= 0) dpi = HostFonts::kHeadlessDpi;
    for (const TUIFontRow& row : kUIFontRows) {
        for (int32_t k : row.kinds) {
            if (k == 0 || k != kind) continue;
            TUIFontSpec spec{row.fullName, row.size, row.styleBits};
            // The menu font's height may be negative, so its magnitude counts, and it is brought
            // from the screen's resolution to the reference one: -24 pixels at 192 dpi give 24 *
            // 96 / 192 = 12.
            if (kind == kMenuFontKind)
                spec.size =
                    (menuFontPixels < 0 ? -menuFontPixels : menuFontPixels) * kReferenceDpi / dpi;
            // The result shrinks as the resolution grows: 864 / 96 = 9, but 864 / 144 = 6.
            if (kind == kSmallTahomaKind || kind == kSmallTovrekKind)
                spec.size = kNinePointsAtReference / dpi;
            return spec;
        }
    }
    return TUIFontSpec{nullptr, kUnknownKindSize, 0};
}

// The service whose folders are watched, or null. The loop filter gets just an event, so it finds
// the service here; StartWatching sets it and StopWatching clears it.
XWinFontService* XWinFontService::sWatching = nullptr;
// Read in the first StartUp alone, so setting it after that starts no watching.
bool XWinFontService::sWatchWhenStarted = false;
// When not empty, this folder takes the place of the application's preference folder for the cache
// file, and no application is needed to build the path.
std::string XWinFontService::sFontCacheFolder;
// Called once in each rescan pass, after the catalog was enumerated and the restart request
// cleared. A rescan requested from here therefore leads to another pass.
XWinFontService::TRescanPassObserver XWinFontService::sRescanPassObserver = nullptr;

namespace {

// The main loop's filter: the watched font folders' message makes the service that watches
// them take the notice.
bool FontFoldersChangedFilter(TEventData* event) {
    // Events for a window and other messages are left to the loop. The font message counts as
    // handled even when no service watches that descriptor any more, as with a message still
    // queued after StopWatching.
    if (event->hwnd || event->message != kMsgFontFoldersChanged) return false;
    XWinFontService* service = XWinFontService::Watching();
    if (service && service->WatchesDescriptor(static_cast<int>(event->lParam))) {
        try {
            service->CheckFontChanges(0);
        } catch (CException* e) {
            e->Release(); // the fonts stay as they were matched
        }
    }
    return true;
}

} // namespace

// Stands between the application's property lookups and the service. It is reference counted and
// may be held longer than the service lives, so ServiceGone cuts its pointer, and from then on it
// refuses each request.
class XWinFontService::XPropertyRelay final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLProperty>> {
public:
    explicit XPropertyRelay(XWinFontService* service) : service(service) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        return service ? service->GetProperty(tag, out, parameter, flag) : kStatusPropertyRefused;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override {
        return kStatusPropertyRefused;
    }
    void ServiceGone() { service = nullptr; }

private:
    XWinFontService* service;
};

// Without an application there is nothing to register with: relay stays null and the destructor
// skips the whole unregistering part. The keys are kept because they are what the lookups are
// removed by.
XWinFontService::XWinFontService() {
    if (!gApplication) return;
    registeredWith = gApplication;
    relay = new XPropertyRelay(this);
    for (const uint32_t property :
         {kPropInstalledFamilies, kPropInstalledTypeFaces, kPropInstalledFamiliesAgain})
        lookupKeys.push_back(
            gApplication->RegisterPropertyLookup(property, static_cast<IVLProperty*>(relay)));
}

// The order matters: property lookups and folder notices are cut off first, then the threads end,
// and only then are instances, typefaces, cache and collections let go, since the threads use
// them.
XWinFontService::~XWinFontService() {
    if (relay) {
        // The keys count within one application: another one's are not ours to remove.
        if (registeredWith && registeredWith == gApplication)
            for (const int32_t key : lookupKeys)
                registeredWith->UnRegisterPropertyLookup(key);
        // The relay is cut off before the reference is dropped, because another holder may still
        // call it.
        relay->ServiceGone();
        relay->Release();
    }
    StopWatching();
    // The background threads work on the service: they end before it goes.
    WaitForBackgroundWork();
    for (XWinFontInstance* instance : instances)
        instance->ServiceGone();
    instances.clear();
    ReleaseTypeFaces();
    // Must come before the reset, as SaveFontCache does nothing without a cache.
    SaveFontCache();
    cache.reset();
    // Collections that outlive the service answer no more lookups.
    for (XFontInstanceCollection* c : collections)
        c->ServiceGone();
    collections.clear();
    if (defaultCollection) defaultCollection->Release();
    if (!uiFontFile.empty()) catalog.RemoveFontFile(uiFontFile);
}

void XWinFontService::StartUp() {
    // A later start lists the fonts anew; the file added stays added.
    const bool again = started;
    // Set before the work begins, so that calls made from here that ask for a started service,
    // such as StartWatching, do not start it again. It stays set when the catalog fails to load; a
    // later start then rescans, and RequestRescan makes the cache that is still lacking.
    started = true;
    const HostFonts::TFontStatus status = again ? catalog.Rescan() : catalog.Load();
    if (!again && sWatchWhenStarted && status == HostFonts::TFontStatus::kOk) StartWatching();
    if (status == HostFonts::TFontStatus::kOk && uiFontFile.empty()) {
        // The program's own UI font is added before the cache takes the catalog's faces. Its path
        // is remembered only if the file gave at least one face, so a failed attempt is tried
        // again on the next start, and the destructor removes just what was added.
        const std::string file = ProgramResourceFolder() + "/" + kUIFontFileName;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error) && catalog.AddFontFile(file) > 0)
            uiFontFile = file;
    }
    if (status != HostFonts::TFontStatus::kOk) return;
    if (!again)
        StartFontCache();
    else
        RequestRescan();
}

// ---- the installed typefaces ----

namespace {

// CStr::Compare's answer for a text that sorts before the other.
constexpr uint16_t kCompareLess = 0x2;

// The text of an atom, or an empty string for atom 0 and for an atom whose text cannot be had.
// Callers compare the result without a separate check.
std::u16string AtomText(uint32_t atom) {
    if (!atom) return {};
    CStr text;
    return AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF16() : std::u16string();
}

// The order of typeFaces. Compare answers with bits, so the "less" bit is tested instead of
// comparing the answer with a number.
bool TypeFaceFullNameBefore(XWinTypeFace* a, XWinTypeFace* b) {
    CStr one(AtomText(a->FullNameAtom()).c_str());
    CStr two(AtomText(b->FullNameAtom()).c_str());
    return (one.Compare(two) & kCompareLess) != 0;
}

// The Unicode block bit of a character as the coverage words number them, -1 for none.
int32_t CoverageBitOf(char32_t c) {
    struct TBlock {
        char32_t first, last;
        int32_t bit;
    };
    // The ranges include both ends and leave gaps. U+0416 lies in 0400 to 04FF and gives bit 9,
    // while U+0500 lies between two rows and gives -1.
    static constexpr TBlock kBlocks[] = {
        {0x0000, 0x007F, 0},  {0x0080, 0x00FF, 1},  {0x0100, 0x017F, 2},  {0x0180, 0x024F, 3},
        {0x0250, 0x02AF, 4},  {0x02B0, 0x02FF, 5},  {0x0300, 0x036F, 6},  {0x0370, 0x03FF, 7},
        {0x0400, 0x04FF, 9},  {0x0530, 0x058F, 10}, {0x0590, 0x05FF, 11}, {0x0600, 0x06FF, 13},
        {0x0900, 0x097F, 15}, {0x0E00, 0x0E7F, 24}, {0x10A0, 0x10FF, 26}, {0x1E00, 0x1EFF, 29},
        {0x1F00, 0x1FFF, 30}, {0x2000, 0x206F, 31}, {0x20A0, 0x20CF, 33}, {0x2100, 0x214F, 35},
        {0x2190, 0x21FF, 37}, {0x2200, 0x22FF, 38}, {0x2500, 0x257F, 43}, {0x25A0, 0x25FF, 45},
        {0x2600, 0x26FF, 46}, {0x3000, 0x303F, 48}, {0x3040, 0x309F, 49}, {0x30A0, 0x30FF, 50},
        {0x4E00, 0x9FFF, 59}, {0xAC00, 0xD7AF, 56}, {0xE000, 0xF8FF, 60}, {0xFB00, 0xFB4F, 62},
        {0xFE70, 0xFEFF, 67}, {0xFF00, 0xFFEF, 68},
    };
    for (const TBlock& b : kBlocks)
        if (c >= b.first && c <= b.last) return b.bit;
    return -1;
}

} // namespace

// Builds the cache file's path from a name pattern in the string resources and the application's
// file name. An empty answer means that there is no place for the file: the name came out empty,
// or neither a set folder nor a valid preference path was there.
std::string XWinFontService::FontCachePath() {
    TStringList list(kFontCacheNameList, ModuleDomain());
    list.Init();
    CStr pattern;
    list.GetString(kFontCacheNameIndex, &pattern);
    CApplication* app = gApplication;
    const std::string name =
        FontCacheFileName(pattern.ToUTF16(), app ? app->AppFileName() : std::string("vorlano"));
    if (name.empty()) return {};
    if (!sFontCacheFolder.empty()) return sFontCacheFolder + "/" + name;
    if (!app) return {};
    TFileSpec spec;
    CStr text(TempRef<CStr>(CStr::Create(name.c_str()))->ToUTF16().c_str());
    app->MakeAPrefFileSpec(text, &spec);
    return spec.Valid() ? spec.NativePath() : std::string();
}

// Empties the members before it touches the objects. Both containers are swapped into locals, so a
// call back into the service while a family or face is being let go finds empty lists and not
// half-released ones.
void XWinFontService::ReleaseTypeFaces() {
    std::map<uint32_t, XWinFontFamily*> goneFamilies;
    goneFamilies.swap(families);
    defaultFamily = nullptr;
    familyIndex.clear();
    for (auto& [atom, family] : goneFamilies) {
        family->ServiceGone();
        family->Release();
    }
    std::vector<XWinTypeFace*> gone;
    gone.swap(typeFaces);
    for (XWinTypeFace* face : gone) {
        // Other holders may keep the face after this release, so it is marked invalid first.
        face->Invalidate();
        face->Release();
    }
}

// Puts a face in its sorted place and into its family, making the family if it is the first face
// of it. The service takes its own reference, so the caller keeps the one it has. A face without a
// family name is left out silently.
void XWinFontService::AddTypeFace(XWinTypeFace* face) {
    if (!face) ThrowError(kStatusFontNoObject);
    face->LoadNames();
    if (!face->FamilyAtom()) return;
    const uint32_t familyAtom = face->FamilyAtom();
    // A reference to the map's slot, null when the family is new. Assigning to it below stores the
    // family in the map.
    XWinFontFamily*& family = families[familyAtom];
    if (!family) {
        defaultFamily = nullptr; // a preferred family may have come
        family = new XWinFontFamily(familyAtom, this);
        // A family born during a suspension joins it, so that its observers hear nothing before
        // ResumeNotifications.
        if (suspensions > 0) family->Observers().Suspend();
        familyIndex.clear();
        // Goes through a copy, because a collection may be tracked or forgotten while the others
        // are being told.
        for (XFontInstanceCollection* c : std::vector<XFontInstanceCollection*>(collections))
            c->InstalledFamilyAdded(family);
    }
    // The upper bound puts a face after those already there with the same full name, so among
    // equal names the earlier one is still found first.
    auto at = std::upper_bound(typeFaces.begin(), typeFaces.end(), face, TypeFaceFullNameBefore);
    face->AddRef();
    typeFaces.insert(at, face);
    family->AddToFamily(face);
}

// Takes a face out of the list and out of its family, and drops the family with its last face. A
// face that is not listed changes nothing.
void XWinFontService::RemoveTypeFace(XWinTypeFace* face) {
    auto found = std::find(typeFaces.begin(), typeFaces.end(), face);
    if (found == typeFaces.end()) return;
    typeFaces.erase(found);
    for (auto f = families.begin(); f != families.end(); ++f) {
        if (!f->second->RemoveFromFamily(face)) continue;
        // The family's last face went: so does the family.
        XWinFontFamily* gone = f->second;
        if (gone == defaultFamily) defaultFamily = nullptr;
        // The family leaves the map before the collections are told, so a lookup they make no
        // longer finds it. The object itself lives until the release below, as its atom is still
        // needed.
        families.erase(f);
        familyIndex.clear();
        for (XFontInstanceCollection* c : std::vector<XFontInstanceCollection*>(collections))
            c->InstalledFamilyRemoved(gone->FamilyAtom());
        gone->ServiceGone();
        gone->Release();
        // The erase made the iterator invalid, so the loop must not go on.
        break;
    }
    // Gives back the reference that AddTypeFace took. It comes last because this may end the face;
    // a caller that needs the face afterwards must hold its own reference.
    face->Release();
}

int32_t ChooseDefaultFamily(const std::vector<std::string>& installed,
                            const std::function<std::string(const char*)>& standIn) {
    if (installed.empty()) return -1;
    const auto indexOf = [&installed](const std::string& name) -> int32_t {
        if (name.empty()) return -1;
        const auto found = std::find(installed.begin(), installed.end(), name);
        return found == installed.end() ? -1 : int32_t(found - installed.begin());
    };
    // Every preferred name is tried among the installed families before any stand-in: the
    // host's matching always answers with some face, so asking it first would hide them.
    for (const char* name : kPreferredSubstituteFamilies)
        if (const int32_t index = indexOf(name); index >= 0) return index;
    if (standIn)
        for (const char* name : kPreferredSubstituteFamilies)
            if (const int32_t index = indexOf(standIn(name)); index >= 0) return index;
    return 0;
}

// Finds the default family once and keeps it until families come or go or TypeFacesChanged clears
// it. Null means that no family is installed.
XWinFontFamily* XWinFontService::DefaultFamily() {
    if (defaultFamily) return defaultFamily;
    const std::vector<XWinFontFamily*>& index = FamilyIndex();
    std::vector<std::string> names;
    names.reserve(index.size());
    for (XWinFontFamily* family : index) {
        CStr text;
        const uint32_t atom = family->FamilyAtom();
        // An unreadable name still takes a place in the list, since the chosen number is used as
        // an index into the families.
        names.push_back(atom && AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF8()
                                                                             : std::string());
    }
    const int32_t chosen = ChooseDefaultFamily(names, [this](const char* name) -> std::string {
        const HostFonts::TFaceMatch match = catalog.FindFace(name);
        // The host's answer may be "no face", so its number is checked against the catalog before
        // use.
        if (match.face < 0 || size_t(match.face) >= catalog.Faces().size()) return {};
        return catalog.Faces()[size_t(match.face)].family;
    });
    defaultFamily = chosen < 0 ? nullptr : index[size_t(chosen)];
    return defaultFamily;
}

XWinFontFamily* XWinFontService::FamilyOf(uint32_t familyAtom) const {
    auto found = families.find(familyAtom);
    return found == families.end() ? nullptr : found->second;
}

// The families sorted by name, built on demand. An empty index stands for an outdated one, which
// is why adding or removing a family clears it. The reference returned shows those changes, so a
// caller that lets other code run meanwhile needs a copy.
const std::vector<XWinFontFamily*>& XWinFontService::FamilyIndex() {
    if (familyIndex.empty() && !families.empty()) {
        for (auto& [atom, family] : families)
            familyIndex.push_back(family);
        std::stable_sort(familyIndex.begin(), familyIndex.end(),
                         [](XWinFontFamily* a, XWinFontFamily* b) {
                             return AtomText(a->FamilyAtom()) < AtomText(b->FamilyAtom());
                         });
    }
    return familyIndex;
}

// The family's place in the name order of FamilyIndex, or -1 for an atom that names no installed
// family. The number holds only until a family comes or goes.
int32_t XWinFontService::IndexOfFamily(uint32_t familyAtom) {
    XWinFontFamily* family = FamilyOf(familyAtom);
    if (!family) return -1;
    const auto& index = FamilyIndex();
    const auto at = std::find(index.begin(), index.end(), family);
    return at == index.end() ? -1 : int32_t(at - index.begin());
}

// Brings whatever depends on the typefaces up to date. During MergeEnumeration this runs while
// notifications are suspended, so the lists' observers are reached when the suspension ends.
void XWinFontService::TypeFacesChanged(bool) {
    ++typeFacesChangedCount;
    defaultFamily = nullptr;
    // The instances find their fonts again; a fallback for a character may be another now.
    const std::vector<XWinFontInstance*> live = instances;
    // Every character cache is dropped before the first instance looks again, so that no new
    // lookup meets an old fallback. The loops use a copy, since an instance that goes calls
    // InstanceGone, which changes the member.
    for (XWinFontInstance* instance : live)
        instance->DropCharacterCache();
    for (XWinFontInstance* instance : live)
        instance->Relookup();
    if (typeFacesList) typeFacesList->Observers().AllChanged();
    if (familiesList) familiesList->Observers().AllChanged();
}

// Answers the three installed-font properties with a list object. With a null out nothing is made
// or started; the status alone tells that the property is known. A request with a parameter is
// refused.
int32_t XWinFontService::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool) {
    if (parameter) return kStatusPropertyRefused;
    IVLUnknown* (XWinFontService::*list)(const TGUID&) = nullptr;
    TGUID iid = Sorvex::IID_IHierachicalListProvider;
    if (tag == kPropInstalledFamilies || tag == kPropInstalledFamiliesAgain) {
        list = &XWinFontService::AcquireFamiliesList;
    } else if (tag == kPropInstalledTypeFaces) {
        list = &XWinFontService::AcquireTypeFacesList;
        iid = Sorvex::IID_IListProvider;
    } else {
        return kStatusPropertyRefused;
    }
    if (out) {
        TempRef<IVLUnknown> made;
        // The acquired reference is attached, not added to, so it is given back when this block
        // ends.
        made.Attach((this->*list)(iid));
        out->Set(made.Get());
    }
    return kStatusPropertyAdded;
}

int32_t XWinFontService::SetProperty(uint32_t, const TValue*, const TValue*) {
    return kStatusPropertyRefused;
}

IVLUnknown* XWinFontService::AcquireFamiliesList(const TGUID& iid) {
    StartOnce();
    // A provider that is already there is shared. Otherwise a new one is made, and the local
    // reference to it goes at the return: the interface handed to the caller is then what keeps it
    // alive.
    if (familiesList) return familiesList->AcquireInterface(iid);
    TempRef<XHierachicalFontsListProvider> made(new XHierachicalFontsListProvider(this));
    return made->AcquireInterface(iid);
}

void XWinFontService::InstanceGone(XWinFontInstance* instance) {
    instances.erase(std::remove(instances.begin(), instances.end(), instance), instances.end());
}

IVLUnknown* XWinFontService::AcquireTypeFacesList(const TGUID& iid) {
    StartOnce();
    if (typeFacesList) return typeFacesList->AcquireInterface(iid);
    TempRef<XTypeFacesListProvider> made(new XTypeFacesListProvider(this));
    return made->AcquireInterface(iid);
}

// Copies the names that the source knows. A missing name leaves its field empty, and
// LookupTypeFace skips empty fields; with no source at all the result matches no face.
TFontLookupNames LookupNamesOf(IFontLookupInfo* info) {
    TFontLookupNames names;
    if (!info) return names;
    const std::pair<uint32_t, std::u16string*> fields[] = {
        {kNameFull, &names.fullName},
        {kNamePostScript, &names.postScriptName},
        {kNameUniqueIdentifier, &names.uniqueIdentifier},
        {kNameFamily, &names.familyName},
        {kNameLegacyFamily, &names.legacyFamilyName},
        {kNameStyle, &names.styleName}};
    for (const auto& [tag, field] : fields) {
        TempRef<CStr> name(info->GetName(tag));
        if (name) *field = name->ToUTF16();
    }
    // The bits are reset on failure, whatever the failed call may have left in them.
    if (!info->GetLong(kFontStyleBitsTag, &names.styleBits)) names.styleBits = 0;
    return names;
}

// Tries the stored names from the most to the least specific: unique identifier, PostScript name,
// full name, then family with style. The level tells whether the face was found by name or only by
// family after a name had missed.
XWinTypeFace* XWinFontService::LookupTypeFace(const TFontLookupNames& names, int32_t* level) const {
    if (level) *level = kMatchExact;
    // Takes the first face that fits in the order of typeFaces, which is sorted by full name.
    auto first = [&](auto&& fits) -> XWinTypeFace* {
        for (XWinTypeFace* face : typeFaces)
            if (fits(face)) return face;
        return nullptr;
    };
    // The stored full name's atom, none made: a name that no text of the program has given
    // names no face.
    uint32_t fullAtom = 0;
    if (!names.fullName.empty()) {
        CStr full(names.fullName.c_str());
        fullAtom = AcquireStringAtoms()->Lookup(&full);
    }
    // A unique identifier is taken unless its face has another full name than the stored one.
    if (!names.uniqueIdentifier.empty()) {
        XWinTypeFace* face = first([&](XWinTypeFace* f) {
            return AtomText(f->NameAtom(kNameUniqueIdentifier, 0)) == names.uniqueIdentifier;
        });
        if (face && (!fullAtom || !face->FullNameAtom() || face->FullNameAtom() == fullAtom))
            return face;
    }
    bool nameMissed = false;
    if (!names.postScriptName.empty()) {
        if (XWinTypeFace* face = first([&](XWinTypeFace* f) {
                return AtomText(f->PostScriptNameAtom()) == names.postScriptName;
            }))
            return face;
        // Remembered for the level: a face found later by its family alone is then no exact match.
        nameMissed = true;
    }
    if (fullAtom) {
        if (XWinTypeFace* face =
                first([&](XWinTypeFace* f) { return f->FullNameAtom() == fullAtom; }))
            return face;
    }
    // Reaching this line with a full name means that no face carries it. A missed unique
    // identifier alone does not count as a miss, so a source that stores only a family and a style
    // can still match exactly.
    if (!names.fullName.empty()) nameMissed = true;
    // The legacy family name is used only when there is no family name.
    const bool legacy = names.familyName.empty();
    const std::u16string& family = legacy ? names.legacyFamilyName : names.familyName;
    if (family.empty()) return nullptr;
    TStyleMatch match(names.styleBits);
    XWinTypeFace* found = nullptr;
    for (XWinTypeFace* face : typeFaces) {
        // A legacy family name may be the full name of the face itself.
        if (legacy && AtomText(face->FullNameAtom()) == family) {
            found = face;
            break;
        }
        if (AtomText(face->FamilyAtom()) != family) continue;
        // A face with the stored style name ends the search. The other faces of the family are
        // offered to the style match, whose best one is taken only if no style name fitted.
        if (!names.styleName.empty() && AtomText(face->TypeFaceAtom()) == names.styleName) {
            found = face;
            break;
        }
        match.Offer(face);
    }
    if (!found) found = match.Best();
    // When nothing is found the level still says exact, so callers must look at the returned face
    // first.
    if (found && level) *level = nameMissed ? kMatchFamilyAndStyle : kMatchExact;
    return found;
}

// The same search without style bits from the caller and without a level, so a match by family
// alone looks the same here as an exact one.
XWinTypeFace* XWinFontService::LookupTypeFace(const std::u16string& fullName,
                                              const std::u16string& postScriptName,
                                              const std::u16string& familyName,
                                              const std::u16string& styleName) const {
    TFontLookupNames names;
    names.fullName = fullName;
    names.postScriptName = postScriptName;
    names.familyName = familyName;
    names.styleName = styleName;
    return LookupTypeFace(names);
}

// Both parts are needed, because one font file can hold several faces, told apart by their index.
XWinTypeFace* XWinFontService::TypeFaceOfFile(const std::string& file, uint32_t index) const {
    for (XWinTypeFace* face : typeFaces)
        if (face->Record().index == index && face->Record().file == file) return face;
    return nullptr;
}

// Finds the first face whose coverage words have the bit of the character's block. That speaks for
// the block, not for the single character. Faces whose coverage is not known yet are passed over,
// so the answer can change once they are completed.
XWinTypeFace* XWinFontService::FindTypeFaceForCharacter(char32_t character) const {
    const int32_t bit = CoverageBitOf(character);
    if (bit < 0) return nullptr;
    // The bit number is split into a word and a place in it: U+AC00 has bit 56, so word 1 is
    // shifted right by 24 and its lowest bit tested.
    for (XWinTypeFace* face : typeFaces)
        if (face->CoverageKnown() && (face->Coverage()[size_t(bit / 32)] >> (bit % 32) & 1u) != 0)
            return face;
    return nullptr;
}

// Lists the faces at once, so that they can be used when this returns; only the coverage still
// missing may be left to a thread.
void XWinFontService::StartFontCache() {
    cache = std::make_unique<TWinFontCache>(FontCachePath());
    cache->EnumerateInstalledFonts(catalog.Faces());
    cache->ValidateWithCache(false, this);
    MergeEnumeration(cache.get());
    bool pending = false;
    for (XWinTypeFace* face : typeFaces)
        pending = pending || face->HasPendingEntry();
    // With nothing left to complete no CompleteTypeFaces will run, so the cache is saved here.
    if (!pending) {
        SaveFontCache();
        return;
    }
    // The coverage of the new faces is read in the background when there is a loom.
    if (gLoom && gLoom->ThisThread()) {
        completionThread =
            NewGenericThread(&CompletionThreadProc, reinterpret_cast<uintptr_t>(this), gLoom,
                             kBackgroundFontPriority, 0);
        if (completionThread) return;
    }
    // Reached without a running loom thread or when the new thread could not be made: the work is
    // then done before returning.
    CompleteTypeFaces();
}

// The thread's parameter is the service. WaitForThread sets it to 0 when it kills a thread, so a
// late run finds no service and returns.
int32_t XWinFontService::CompletionThreadProc(int call, CGenericThread* thread) {
    auto* service = reinterpret_cast<XWinFontService*>(thread->Param());
    if (call != kGenericThreadRun || !service) return 0;
    try {
        service->CompleteTypeFaces();
    } catch (CException* e) {
        // A kill or a failure: the entries left are completed on the next start.
        e->Release();
    }
    return 0;
}

int32_t XWinFontService::RescanThreadProc(int call, CGenericThread* thread) {
    auto* service = reinterpret_cast<XWinFontService*>(thread->Param());
    if (call != kGenericThreadRun || !service) return 0;
    // Nothing may leave the thread's procedure as an exception. RunRescan has already cleared the
    // running flag by the time it throws, so a later request can start anew.
    try {
        service->RunRescan();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

// Ends the wait with the member set to null and its reference given back. The one exception is a
// thread that asks for itself: it is left as it is.
void XWinFontService::WaitForThread(CGenericThread*& thread) {
    CGenericThread* t = thread;
    if (!t) return;
    CThread* runner = gLoom ? gLoom->ThisThread() : nullptr;
    if (runner == t) return; // the thread itself asks: it is not waited for
    // Cleared before the wait, because other threads run meanwhile and must not find, wait for or
    // release the same thread again.
    thread = nullptr;
    if (runner && t->Loom()) {
        while (t->Pending())
            runner->Wait(t, kWaitUninterruptible);
    } else {
        // No running thread to wait with: the thread must not run past this point.
        t->SetParam(0);
        t->Kill();
    }
    t->Release();
}

void XWinFontService::WaitForBackgroundWork() {
    // The rescan comes first because it may itself be waiting for the completion thread.
    WaitForThread(rescanThread);
    WaitForThread(completionThread);
}

// Makes typeFaces match the enumerated records in two passes: faces without a fitting record go,
// then records without a face get one. Faces that stay keep their objects, so references to them
// remain good.
void XWinFontService::MergeEnumeration(TWinFontCache* from) {
    if (!from) ThrowError(kStatusFontNoObject);
    std::vector<TEnumeratedFace>& records = from->Enumeration();
    // The guard resumes notifications however the function is left, by an exception too. Observers
    // thus hear of the whole merge at its end and not of each face.
    struct TSuspension {
        XWinFontService* service;
        ~TSuspension() { service->ResumeNotifications(); }
    } suspended{this};
    SuspendNotifications();
    std::map<uint32_t, size_t> byKey;
    for (size_t i = 0; i < records.size(); ++i)
        byKey[RecordKeyAtom(records[i].key)] = i;
    std::vector<bool> taken(records.size(), false);
    bool removed = false;
    bool added = false;
    // The index moves on only when the face stays. After a removal the next face has slipped into
    // the same place.
    for (size_t i = 0; i < typeFaces.size();) {
        XWinTypeFace* face = typeFaces[i];
        auto found = byKey.find(face->RecordKey());
        // A face goes when its key is no longer listed, or when the record already carries another
        // typeface object, which then takes its place in the second pass.
        if (found == byKey.end() ||
            (records[found->second].typeFace && records[found->second].typeFace != face)) {
            // Invalidated before the removal, since RemoveTypeFace gives up the service's
            // reference.
            face->Invalidate();
            RemoveTypeFace(face);
            removed = true;
            continue;
        }
        taken[found->second] = true;
        ++i;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (taken[i]) continue;
        TEnumeratedFace& record = records[i];
        // Each record has its own try, so one font that cannot be read does not keep the others
        // out.
        try {
            TempRef<XWinTypeFace> face;
            if (record.typeFace) {
                // The record keeps its own reference, so the local holder needs one more to give
                // back.
                record.typeFace->AddRef();
                face.Attach(record.typeFace);
            } else {
                face.Attach(CreateTypeFace(RecordKeyAtom(record.key), record.record, this,
                                           record.faceClass.kind));
                // A face without a cache entry, or with one it cannot be read from, is not
                // installed.
                if (!record.entry || !face->ReadFromCache(record.entry)) {
                    from->MarkChanged(); // the entry now says why
                    continue;
                }
            }
            AddTypeFace(face.Get());
            added = true;
        } catch (CException* e) {
            // Only real errors are written down for the font. A cancel or any other kind of
            // exception has to end the whole merge, so it is thrown on.
            if (!e->IsA(kCErrorExceptionClassTag) || e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release();
            from->RecordCacheError(record.key, kCacheUnknownErrorText);
        }
    }
    // Cleared only now, because records is a reference into this enumeration.
    from->ClearEnumeration();
    if (removed || added) TypeFacesChanged(added);
}

// Completes the faces whose cache entry still lacks something and saves the cache at the end. It
// counts with an index and reads the size anew each time, because the yield below lets other
// threads change the list.
void XWinFontService::CompleteTypeFaces() {
    for (size_t i = 0; i < typeFaces.size();) {
        XWinTypeFace* face = typeFaces[i];
        if (face->HasPendingEntry()) {
            if (cache) cache->MarkChanged();
            // A face that cannot be completed is taken out, and the instances look again at once,
            // as they may be using it.
            if (!face->CompleteCacheEntry(false)) {
                face->Invalidate();
                RemoveTypeFace(face);
                TypeFacesChanged(false);
                continue; // the next face moved into its place
            }
        }
        // Stepped before the yield, and the face pointer is not used after it.
        ++i;
        YieldIfTimeSliceOver();
    }
    SaveFontCache();
}

// A failed save must not disturb the caller, which may be the destructor, so the exception ends
// here.
void XWinFontService::SaveFontCache() {
    if (!cache) return;
    try {
        cache->Save();
    } catch (CException* e) {
        e->Release(); // the old file stays; the next run reads the fonts again
    }
}

// Gets the typefaces in line with the catalog in the cheapest way open: a first start if there is
// no cache, a restart if a rescan is running, else a new thread, and as the last resort a rescan
// inside this call.
void XWinFontService::RequestRescan() {
    if (!cache) {
        StartFontCache();
        return;
    }
    if (cache->RescanRunning()) {
        cache->RequestRestart();
        return;
    }
    if (gLoom && gLoom->ThisThread()) {
        // The thread of an earlier rescan has ended (its flag is clear): it goes first.
        if (rescanThread && !rescanThread->Pending()) {
            rescanThread->Release();
            rescanThread = nullptr;
        }
        if (!rescanThread) {
            // Set before the thread exists, so that a request arriving before its first run
            // becomes a restart and not a second rescan. It is taken back below if no thread could
            // be made.
            cache->SetRescanRunning(true);
            rescanThread = NewGenericThread(&RescanThreadProc, reinterpret_cast<uintptr_t>(this),
                                            gLoom, kBackgroundFontPriority, 0);
            if (rescanThread) return;
            cache->SetRescanRunning(false);
        }
    }
    // Also reached when an earlier thread is still pending although its flag is clear: it is not
    // replaced, and the rescan runs here.
    RunRescan();
}

// Repeats enumerating, validating and merging until no restart was asked for during a pass. It
// runs on the rescan thread or directly in RequestRescan.
void XWinFontService::RunRescan() {
    // The completion thread works on the same typefaces: the rescan waits until it has ended.
    WaitForThread(completionThread);
    cache->SetRescanRunning(true);
    try {
        do {
            ++rescanPasses;
            cache->EnumerateInstalledFonts(catalog.Faces());
            // Cleared after the enumeration and before the first yield: a request made during the
            // yields finds the flag clear, sets it and gets a further pass. One request during the
            // first pass makes rescanPasses grow by 2.
            cache->ClearRestart();
            if (sRescanPassObserver) sRescanPassObserver(this);
            YieldIfTimeSliceOver();
            if (cache->ValidateWithCache(true, this)) {
                YieldIfTimeSliceOver();
                MergeEnumeration(cache.get());
                YieldIfTimeSliceOver();
            }
        } while (cache->RestartRequested());
    } catch (...) {
        // If the flag stayed set, later requests would only ask for a restart of a loop that no
        // longer runs.
        cache->SetRescanRunning(false);
        throw;
    }
    cache->SetRescanRunning(false);
    SaveFontCache();
}

IVLUnknown* XWinFontService::CreateFontInstanceCollection(const TGUID& iid) {
    // A document's collection does not hold the service: a document still open when the
    // program ends must not keep the service (and the font library's state) alive; the
    // service tells its collections when it goes.
    TempRef<XFontInstanceCollection> made(new XFontInstanceCollection(this, false));
    return made->AcquireInterface(iid);
}

IVLUnknown* XWinFontService::AcquireDefaultCollection(const TGUID& iid) {
    // Made on first use and owned by the service until its destructor.
    if (!defaultCollection)
        defaultCollection =
            static_cast<IFontInstanceCollection*>(new XFontInstanceCollection(this, false));
    return defaultCollection->AcquireInterface(iid);
}

// The list holds plain pointers and takes no reference, so a collection has to be taken out with
// ForgetCollection before it goes.
void XWinFontService::TrackCollection(XFontInstanceCollection* collection) {
    collections.push_back(collection);
}

void XWinFontService::ForgetCollection(XFontInstanceCollection* collection) {
    std::erase(collections, collection);
}

// Suspensions nest, and only the first one reaches the observers. MergeEnumeration may therefore
// run inside a caller's own suspension.
void XWinFontService::SuspendNotifications() {
    if (++suspensions != 1) return;
    for (auto& [atom, family] : families)
        family->Observers().Suspend();
    if (typeFacesList) typeFacesList->Observers().Suspend();
    if (familiesList) familiesList->Observers().Suspend();
}

// Only the resume that brings the count back to 0 has an effect; one without a suspension is
// ignored.
void XWinFontService::ResumeNotifications() {
    if (suspensions <= 0) return;
    if (--suspensions != 0) return;
    // A list made while suspended was never suspended itself.
    if (familiesList && familiesList->Observers().SuspendCount() > 0)
        familiesList->Observers().Resume();
    if (typeFacesList && typeFacesList->Observers().SuspendCount() > 0)
        typeFacesList->Observers().Resume();
    // A copy, since observers told during the loop may cause calls that clear the index.
    const std::vector<XWinFontFamily*> held = FamilyIndex();
    for (XWinFontFamily* family : held)
        if (family->Observers().SuspendCount() > 0) family->Observers().Resume();
}

// ---- the collection side ----

namespace {

// Windows logical font records: the face name of a LOGFONT, and the full name that an
// ENUMLOGFONTEX adds after it.
constexpr size_t kLogFontFaceNameAt = 28;
// Lengths in characters, not bytes: in the wide records each takes twice as many bytes.
constexpr size_t kLogFontFaceNameLength = 32;
constexpr size_t kEnumFullNameLength = 64;

// Latin-1 text of at most `length` bytes up to its NUL, as UTF-8.
std::string NarrowName(const uint8_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length && text[i]; ++i) {
        if (text[i] < 0x80) {
            out += char(text[i]);
        } else {
            // Latin-1 codes equal the Unicode ones, so two bytes always suffice: 0xE9 becomes 0xC3
            // 0xA9.
            out += char(0xC0 | text[i] >> 6);
            out += char(0x80 | (text[i] & 0x3F));
        }
    }
    return out;
}

// UTF-16 text of at most `length` units up to its NUL, as UTF-8.
std::string WideName(const uint8_t* text, size_t length) {
    std::u16string units;
    for (size_t i = 0; i < length; ++i) {
        char16_t unit;
        // Copied bytewise, because the record may lie at an address that is not aligned for 16-bit
        // units.
        std::memcpy(&unit, text + 2 * i, sizeof unit);
        if (!unit) break;
        units += unit;
    }
    if (units.empty()) return {};
    // The length is given in bytes, hence twice the number of units.
    TempRef<CStr> name(CStr::Create(units.data(), int32_t(units.size() * 2), kStrEncodingUTF16));
    return name->ToUTF8();
}

// The places of a LOGFONT's weight, italic, underline and strike-out bytes, and of its pitch
// and family byte; an ENUMLOGFONTEX adds a style name after its full name.
constexpr size_t kLogFontWeightAt = 16;
constexpr size_t kLogFontItalicAt = 20;
constexpr size_t kLogFontUnderlineAt = 21;
constexpr size_t kLogFontStrikeOutAt = 22;
constexpr size_t kLogFontPitchAndFamilyAt = 27;
constexpr size_t kEnumStyleLength = 32;
// A weight above this is bold.
constexpr int32_t kRecordBoldAbove = 400;

// Lets go of an instance that only a substitute could give, when substitutes are refused.
IVLUnknown* Refusing(IVLUnknown* found, int32_t flags) {
    // Nothing found, or substitutes allowed: the reference passes straight through to the caller.
    if (!found || !(flags & kLookupNoSubstitute)) return found;
    TempRef<IVLUnknown> held;
    held.Attach(found);
    TempRef<IVLUnknown> instance;
    instance.Attach(found->AcquireInterface(IID_IFontInstance));
    // Returning null lets held release the instance; otherwise Forget hands the same reference on.
    // An object without the font instance interface cannot be asked for its level and passes.
    if (instance && static_cast<IFontInstance*>(instance.Get())->MatchLevel() >= kMatchSubstitute)
        return nullptr;
    return held.Forget();
}

} // namespace

// Reads a Windows font record from raw bytes. The record must be as long as its kind says, because
// no length is passed that could be checked.
TLogFontRecord ReadLogFontRecord(const uint8_t* record, int32_t kind) {
    TLogFontRecord out;
    const bool wide = kind == kRecordLogFontW || kind == kRecordEnumLogFontExW;
    const size_t unit = wide ? 2 : 1;
    int32_t weight = 0;
    // Copied because the address may not be aligned. A weight of 400 is not bold, 700 is.
    std::memcpy(&weight, record + kLogFontWeightAt, sizeof weight);
    out.weight = weight;
    if (weight > kRecordBoldAbove) out.styleBits |= kFontStyleBold;
    if (record[kLogFontItalicAt]) out.styleBits |= kFontStyleItalic;
    if (record[kLogFontUnderlineAt]) out.styleBits |= kRecordStyleUnderline;
    if (record[kLogFontStrikeOutAt]) out.styleBits |= kRecordStyleStrikeOut;
    out.pitchAndFamily = record[kLogFontPitchAndFamilyAt];
    const auto text = [&](const uint8_t* at, size_t length) {
        return wide ? WideName(at, length) : NarrowName(at, length);
    };
    const uint8_t* faceName = record + kLogFontFaceNameAt;
    out.faceName = text(faceName, kLogFontFaceNameLength);
    if (kind == kRecordEnumLogFontExA || kind == kRecordEnumLogFontExW) {
        // The names follow one another in characters of the record's width. The full name starts
        // at 28 + 32 = 60 in a narrow record and at 28 + 64 = 92 in a wide one, the style name at
        // 124 and 220.
        const uint8_t* fullName = faceName + kLogFontFaceNameLength * unit;
        out.fullName = text(fullName, kEnumFullNameLength);
        out.styleName = text(fullName + kEnumFullNameLength * unit, kEnumStyleLength);
    }
    return out;
}

// Turns an interface pointer from a caller into the service's own collection object, and null into
// the default one. A collection this service does not track raises an error. The result carries no
// reference of its own.
XFontInstanceCollection* XWinFontService::CollectionOf(IVLUnknown* collection) {
    if (!collection) {
        TempRef<IVLUnknown> own;
        own.Attach(AcquireDefaultCollection(IID_IFontInstanceCollection));
        collection = own.Get();
        // The service holds its own collection: it stays after `own` goes.
    }
    // Both sides are compared as the same interface, so an unknown object is never cast to the
    // collection class.
    TempRef<IVLUnknown> asked;
    asked.Attach(collection->AcquireInterface(IID_IFontInstanceCollection));
    for (XFontInstanceCollection* c : collections)
        if (asked &&
            static_cast<IVLUnknown*>(static_cast<IFontInstanceCollection*>(c)) == asked.Get())
            return c;
    ThrowError(kStatusFontNoObject);
}

void XWinFontService::AddCollection(IVLUnknown* collection) {
    if (!collection) ThrowError(kStatusFontNoObject);
    // A pointer that is already there is not added twice. This list plays no part in CollectionOf,
    // which looks at the tracked collections.
    if (std::find(registered.begin(), registered.end(), collection) == registered.end())
        registered.push_back(collection);
}

void XWinFontService::RemoveCollection(IVLUnknown* collection) {
    if (!collection) ThrowError(kStatusFontNoObject);
    std::erase(registered, collection);
}

// Lets the collection match the names that the source object offers. A source without the lookup
// interface is an error, not a miss.
IVLUnknown* XWinFontService::AcquireFontInstanceForLookup(IVLUnknown* source, int32_t flags,
                                                          const TGUID& iid,
                                                          IVLUnknown* collection) {
    if (!source) ThrowError(kStatusFontNoObject);
    TempRef<IVLUnknown> info;
    info.Attach(source->AcquireInterface(IID_IFontLookupInfo));
    if (!info) ThrowMissingInterface(IID_IFontLookupInfo);
    return Refusing(
        CollectionOf(collection)->FindInstance(static_cast<IFontLookupInfo*>(info.Get()), iid),
        flags);
}

IVLUnknown* XWinFontService::AcquireFontInstanceForValue(const TValue* value, int32_t, int32_t*,
                                                         int32_t flags, const TGUID& iid,
                                                         IVLUnknown* collection) {
    if (!value) ThrowError(kStatusFontNoObject);
    return Refusing(CollectionOf(collection)->AcquireFontInstance(value, nullptr, iid), flags);
}

IVLUnknown* XWinFontService::AcquireFontInstanceByName(const CStr* name, uint32_t, int32_t,
                                                       int32_t flags, const TGUID& iid,
                                                       IVLUnknown* collection) {
    if (!name) ThrowError(kStatusFontNoObject);
    return Refusing(CollectionOf(collection)->AcquireNamed(name->ToUTF8(), iid), flags);
}

// Scores the typefaces against the record and makes an instance of the best one. Without a winner
// it returns null when substitutes are refused or no face is installed; otherwise the first
// typeface stands in.
IVLUnknown* XWinFontService::AcquireFontInstanceForRecord(const void* logFont, int32_t kind,
                                                          int32_t flags, const TGUID& iid,
                                                          IVLUnknown* collection) {
    // Checked before the record is read, as ReadLogFontRecord would take an unknown kind for a
    // narrow LOGFONT.
    if (kind < kRecordLogFontA || kind > kRecordEnumLogFontExW) ThrowError(kStatusFontNotSupported);
    if (!logFont) ThrowError(kStatusFontNoObject);
    const TLogFontRecord record = ReadLogFontRecord(static_cast<const uint8_t*>(logFont), kind);
    XFontInstanceCollection* in = CollectionOf(collection);
    StartOnce();
    int32_t score = 0;
    XWinTypeFace* winner = BestTypeFaceForRecord(record, &score);
    if (!winner) {
        if ((flags & kLookupNoSubstitute) || typeFaces.empty()) return nullptr;
        winner = typeFaces.front();
    }
    // The total decides, whichever fields gave it. A record that shares only its weight with a
    // face is a weak match, and a score of 0 means a substitute.
    const int32_t level = score >= kRecordFaceNameScore ? kMatchExact
                          : score > 0                   ? kMatchWeak
                                                        : kMatchSubstitute;
    const HostFonts::TFaceRecord& face = winner->Record();
    if (level == kMatchExact) {
        const std::string& name = face.fullName.empty() ? face.family : face.fullName;
        return in->AcquireInstance(face, false, name, record.styleBits, iid);
    }
    // Another face stands in: the instance keeps the name it was asked for.
    const std::string& asked = !record.fullName.empty() ? record.fullName : record.faceName;
    return in->AcquireInstance(face, true, asked.empty() ? face.fullName : asked, record.styleBits,
                               iid, {}, level);
}

// Adds points for each field that equals the face's own enumeration data. Names are compared
// exactly, and empty ones earn nothing. Null comes back when no face earned a point.
XWinTypeFace* XWinFontService::BestTypeFaceForRecord(const TLogFontRecord& record,
                                                     int32_t* bestScore) const {
    XWinTypeFace* best = nullptr;
    int32_t most = 0;
    for (XWinTypeFace* face : typeFaces) {
        const HostFonts::TEnumerationFields& own = face->Record().enumeration;
        int32_t score = 0;
        if (!record.fullName.empty() && record.fullName == own.fullName)
            score += kRecordFullNameScore;
        if (!record.faceName.empty() && record.faceName == own.faceName)
            score += kRecordFaceNameScore;
        if (!record.styleName.empty() && record.styleName == own.styleName)
            score += kRecordStyleScore;
        if (record.pitchAndFamily == own.pitchAndFamily) score += kRecordPitchScore;
        if (record.weight == own.weight) score += kRecordWeightScore;
        int32_t bits[2] = {};
        face->GetStyleBits(bits);
        if (record.styleBits == bits[0]) score += kRecordStyleBitsScore;
        // The first of the highest scores wins.
        if (score > most) {
            most = score;
            best = face;
        }
    }
    if (bestScore) *bestScore = most;
    return best;
}

IVLUnknown* XWinFontService::AcquireDefaultFontInstance(const TGUID& iid, IVLUnknown* collection) {
    XFontInstanceCollection* in = CollectionOf(collection);
    StartOnce();
    // The strings are candidates in order of preference. A host match that is only a substitute is
    // passed over, so that a later name that is really installed wins.
    for (const int16_t index : kDefaultDocumentFontStrings) {
        TStringList strings(kDefaultFontsStringList, nullptr);
        strings.Init();
        CStr text;
        strings.GetString(index, &text);
        const std::string name = text.ToUTF8();
        if (name.empty()) continue;
        const HostFonts::TFaceMatch match = catalog.FindFace(name);
        if (match.face >= 0 && !match.substitute) return in->AcquireNamed(name, iid);
    }
    // None of the names is installed, so the collection's face 0 is used.
    return in->AcquireFace(0, iid);
}

// Rereads the catalog, asks for a rescan and returns the sum of what the collections report from
// Rematch. The rescan may still be running on its thread when they rematch. If the catalog cannot
// be read, nothing is rematched and the answer is 0.
int32_t XWinFontService::FontsChanged() {
    if (!started) {
        StartUp();
    } else if (catalog.Rescan() != HostFonts::TFontStatus::kOk) {
        return 0;
    } else {
        RequestRescan();
    }
    int32_t changed = 0;
    for (XFontInstanceCollection* c : collections)
        changed += c->Rematch();
    return changed;
}

bool XWinFontService::StartWatching() {
    StartOnce();
    // An earlier watch is undone first, so that calling this twice leaves one queue entry and one
    // filter.
    StopWatching();
    if (!watch.Start(catalog.FontFolders())) return false;
    const int handle = watch.Handle();
    // Without a usable handle queueWatch stays -1 and no message comes by itself, but the service
    // still counts as watching and CheckFontChanges can be called directly.
    if (handle >= 0 && HostMainQueue().Watch(handle, 0, kMsgFontFoldersChanged, 0))
        queueWatch = handle;
    // Registered after the main queue is made, so that it runs before the queue goes.
    static const bool endsAtExit = std::atexit(&EndFontServiceAtExit) == 0;
    (void)endsAtExit;
    loopHook = std::make_unique<TMainEventLoopHook>(&FontFoldersChangedFilter);
    sWatching = this;
    return true;
}

// Can be called at any time, also when nothing is watched. The static pointer is cleared only if
// it is this service's, as another one may have started watching since.
void XWinFontService::StopWatching() {
    if (queueWatch >= 0) HostMainQueue().Unwatch(queueWatch);
    queueWatch = -1;
    loopHook.reset();
    if (sWatching == this) sWatching = nullptr;
}

// Returns whether a notice came within the time given. The collections are rematched before the
// documents are told, since their layout depends on the new matches.
bool XWinFontService::CheckFontChanges(int32_t timeoutMs) {
    if (!watch.WaitForNotice(timeoutMs)) return false;
    FontsChanged();
    // The open documents' styles whose fonts now show another face lay out again.
    DocumentsFontInstancesChanged();
    return true;
}

// Replaces the text in place with the installed font's own spelling and returns the same pointer.
// A name that is unknown or that the host only answers with a substitute stays as it is.
CStr* XWinFontService::DisplayName(CStr* name) {
    if (!name) return name;
    StartOnce();
    const HostFonts::TFaceMatch match = catalog.FindFace(name->ToUTF8());
    if (match.face < 0 || match.substitute || size_t(match.face) >= catalog.Faces().size())
        return name;
    const HostFonts::TFaceRecord& face = catalog.Faces()[size_t(match.face)];
    // A family's name stays the family's: the face fontconfig picks for it may be called
    // otherwise (an OpenType face whose full name is its PostScript name).
    const std::string asked = name->ToUTF8();
    // Compared without regard to case, so "dejavu sans" is recognised as the family "DejaVu Sans"
    // and shown in that form. The casts are needed because tolower is undefined for negative char
    // values.
    const bool family =
        asked.size() == face.family.size() &&
        std::equal(asked.begin(), asked.end(), face.family.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    const std::string& shown = family ? face.family : face.fullName;
    if (!shown.empty()) name->Set(shown.data(), int32_t(shown.size()), kStrEncodingUTF8);
    return name;
}

double XWinFontService::DefaultTextSize() {
    return kDefaultTextSize;
}

// Makes an instance straight from the catalog, without a collection. Null is returned only for an
// empty catalog before the interface is asked for; a font that is not found gives the first face
// instead.
IVLUnknown* XWinFontService::AcquireUIFontInstance(int32_t kind, const TGUID& iid) {
    if (!started) StartUp();
    const auto& faces = catalog.Faces();
    if (faces.empty()) return nullptr;
    // The menu font is asked of the host only for the menu kind; for the others the height is not
    // used.
    const TUIFontSpec spec = UIFontSpecOf(kind, HostFonts::LogicalDpi(),
                                          kind == kMenuFontKind ? catalog.MenuFont().pixels : 0);
    HostFonts::TFaceMatch match;
    if (spec.fullName) match = catalog.FindFace(spec.fullName);
    const bool found = match.face >= 0 && static_cast<size_t>(match.face) < faces.size();
    const HostFonts::TFaceRecord& face = found ? faces[static_cast<size_t>(match.face)] : faces[0];
    // The last argument marks a substitute: either the first face had to serve, or the host's own
    // match was one. The local reference goes at the return, so the acquired interface keeps the
    // instance alive.
    TempRef<XWinUIFontInstance> instance(
        new XWinUIFontInstance(face, spec.size, spec.styleBits, !found || match.substitute));
    return instance->AcquireInterface(iid);
}

} // namespace TPX
