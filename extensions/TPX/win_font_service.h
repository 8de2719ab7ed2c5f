// The font service of the typography extension: it lists the installed fonts through the host's
// font catalog and the font cache (its typefaces and their families), follows changes of the
// font folders, answers the fonts of the user-interface text styles, makes the collections of
// the documents' fonts, finds the installed faces of stored fonts, and gives the font lists of
// the font menus.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/win_font_cache.h"
#include "graphics/typography/font_interfaces.h"
#include "host/fonts/font_catalog.h"
#include "host/fonts/font_change_watch.h"
#include "host/messages/message_numbers.h"
#include "runtime/application/dispatch/main_event_loop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CApplication;

namespace TPX {

class XFontInstanceCollection;
class XWinTypeFace;
class TWinFontCache;
class XTypeFacesListProvider;
class XHierachicalFontsListProvider;
class XWinFontInstance;
class XWinFontFamily;
} // namespace TPX
class CGenericThread;
namespace TPX {

// The program's own user-interface font, looked for in the resource folder.
constexpr const char* kUIFontFileName = "Tovrek95.ttf";
// The faces of the user-interface fonts, by full name.
constexpr const char* kUIFaceTahoma = "Tahoma";
constexpr const char* kUIFaceCourierNew = "Courier New";
constexpr const char* kUIFaceTovrek = "Tovrek 95";

// Style bit of the bold user-interface fonts.
constexpr int32_t kStyleBold = 0x1;

// What a user-interface font kind asks for: a face (null for none), a size in pixels at 96 dots
// per inch and style bits.
struct TUIFontSpec {
    const char* fullName = nullptr;
    double size = 0;
    int32_t styleBits = 0;
};

// The face, size and style bits of font kind `kind` at the screen's `dpi`, given the menu font's
// height in pixels.
TUIFontSpec UIFontSpecOf(int32_t kind, int32_t dpi, int32_t menuFontPixels);

// Posted to no window when the watched font folders have something to tell.
constexpr uint32_t kMsgFontFoldersChanged = kWMApp + 0x0101;

// The families tried in turn for the family that stands in for stored fonts nothing installed
// fits.
inline constexpr const char* kPreferredSubstituteFamilies[] = {"Verdana", "Times New Roman",
                                                               "Arial"};

// The index in `installed` (family names in the service's order) of the default family: the
// first preferred family installed, else the first installed family the host stands in with for
// one of them (`standIn` names it, "" for none), else the first family; -1 when none is installed.
int32_t ChooseDefaultFamily(const std::vector<std::string>& installed,
                            const std::function<std::string(const char*)>& standIn);

// The program's string list whose strings 85 and 86 name the localized default document
// fonts, tried by full name for a collection's default font before the first installed face.
constexpr int16_t kDefaultFontsStringList = 700;
inline constexpr int16_t kDefaultDocumentFontStrings[] = {85, 86};

// The names and style bits a stored font description gives (empty: not given).
struct TFontLookupNames {
    std::u16string fullName;
    std::u16string postScriptName;
    std::u16string uniqueIdentifier;
    std::u16string familyName;
    std::u16string legacyFamilyName;
    std::u16string styleName;
    int32_t styleBits = 0;
};
// Reads them from a font lookup.
TFontLookupNames LookupNamesOf(IFontLookupInfo* info);

// What a Windows logical font record (LOGFONT or ENUMLOGFONTEX, 8-bit or wide) asks for: its
// face name, for the enumeration records its full and style names (UTF-8), its weight, pitch
// and family byte, and the style bits of its weight, italic, underline and strike-out.
struct TLogFontRecord {
    std::string faceName;
    std::string fullName;
    std::string styleName;
    int32_t weight = 0;
    uint8_t pitchAndFamily = 0;
    int32_t styleBits = 0;
};
// The style bit of a record's strike-out (its underline's is kRecordStyleUnderline).
constexpr int32_t kRecordStyleStrikeOut = 0x200;
// Reads the record of that kind (kRecordLogFontA .. kRecordEnumLogFontExW; the caller checks
// the kind and that the record holds that many bytes).
TLogFontRecord ReadLogFontRecord(const uint8_t* record, int32_t kind);
// What each agreement of a record with a typeface scores: the full name, the face name, the
// style name, the pitch and family, the weight, the style bits. A face name or better makes an
// exact match.
constexpr int32_t kRecordFullNameScore = 1000;
constexpr int32_t kRecordFaceNameScore = 500;
constexpr int32_t kRecordStyleScore = 10;
constexpr int32_t kRecordPitchScore = 50;
constexpr int32_t kRecordWeightScore = 8;
constexpr int32_t kRecordStyleBitsScore = 9;

class XWinFontService final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IFontService, IFontServiceForInstanceCollection, IVLProperty>> {
public:
    // Registers the font-list properties with the application when there is one.
    XWinFontService();
    ~XWinFontService() override;

    // The font lists: 0x22F01B and 0x22F03B the families, 0x22F02B the typefaces, as the list
    // provider interfaces, 0x3C0A8; a parameter, or any other tag, 0x8003C038.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override;

    // Lists the installed fonts, with the program's user-interface font file when the resource
    // folder has it.
    void StartUp() override;
    // A new collection of document fonts, and the service's own one (made on first request).
    IVLUnknown* CreateFontInstanceCollection(const TGUID& iid) override;
    IVLUnknown* AcquireDefaultCollection(const TGUID& iid) override;
    double DefaultTextSize() override;
    // Any kind gets a font while a face is installed; a face that is not installed is stood in
    // for by the catalog's match for its name, else by the first face. Starts the service when
    // it was not.
    IVLUnknown* AcquireUIFontInstance(int32_t kind, const TGUID& iid) override;
    // An installed face's full or PostScript name becomes its full name; other names stay.
    CStr* DisplayName(CStr* name) override;

    // The collection side. The collections are the service's own (CreateFontInstanceCollection,
    // AcquireDefaultCollection): another object is refused with 0x80041018, null is the
    // default collection.
    // Collections register themselves when made; these keep a list of the registered objects
    // (not counted) for the notifications to come.
    void AddCollection(IVLUnknown* collection) override;
    void RemoveCollection(IVLUnknown* collection) override;
    // The description's full, else family name (IFontLookupInfo of `source`).
    IVLUnknown* AcquireFontInstanceForLookup(IVLUnknown* source, int32_t flags, const TGUID& iid,
                                             IVLUnknown* collection) override;
    // A value naming a font.
    IVLUnknown* AcquireFontInstanceForValue(const TValue* value, int32_t reserved,
                                            int32_t* styleBits, int32_t flags, const TGUID& iid,
                                            IVLUnknown* collection) override;
    // The installed face of that name, else (without kLookupNoSubstitute) the catalog's stand-in
    // for it at match level 30. A null name throws 0x80041018.
    IVLUnknown* AcquireFontInstanceByName(const CStr* name, uint32_t nameTag, int32_t styleBits,
                                          int32_t flags, const TGUID& iid,
                                          IVLUnknown* collection) override;
    // The typeface that agrees best with the record (the first of the best): exact from a
    // face-name agreement on, else at kMatchWeak; with no agreement at all the first typeface
    // at kMatchSubstitute, or null with kLookupNoSubstitute.
    IVLUnknown* AcquireFontInstanceForRecord(const void* logFont, int32_t kind, int32_t flags,
                                             const TGUID& iid, IVLUnknown* collection) override;
    // The first installed of the localized default document fonts, else the first installed
    // face.
    IVLUnknown* AcquireDefaultFontInstance(const TGUID& iid, IVLUnknown* collection) override;

    const HostFonts::TFontCatalog& Catalog() const { return catalog; }
    // Starts the service when it was not.
    void StartOnce() {
        if (!started) StartUp();
    }

    // The collections tell the service of themselves, to be re-matched when fonts change.
    void TrackCollection(XFontInstanceCollection* collection);
    void ForgetCollection(XFontInstanceCollection* collection);
    // While the lists are rebuilt their observers hear nothing; the outermost resume sends
    // what was queued (lists first, then the families).
    void SuspendNotifications();
    void ResumeNotifications();
    int32_t NotificationSuspensions() const { return suspensions; }
    // Lists the installed fonts anew and re-matches every collection's fonts; answers how many
    // fonts show another face now.
    int32_t FontsChanged();
    // Watches the font folders for added and removed font files; false when none is watched.
    // The main loop hears of a change when it is idle (kMsgFontFoldersChanged), and the
    // service then takes the notice.
    bool StartWatching();
    // The main loop no longer hears of the font folders.
    void StopWatching();
    // Services started from now on watch the font folders (the program's; tests start the
    // watch themselves).
    static void WatchWhenStarted(bool on) { sWatchWhenStarted = on; }
    // The service whose watch the main loop hears, or null.
    static XWinFontService* Watching() { return sWatching; }
    bool WatchesDescriptor(int descriptor) const {
        return queueWatch >= 0 && descriptor == queueWatch;
    }
    // Takes the watch's notice, waiting up to `timeoutMs`; on a notice the fonts are listed
    // and matched anew (FontsChanged). Answers whether there was a notice.
    bool CheckFontChanges(int32_t timeoutMs);

    // The service's collection that `collection` is (the default one for null); another
    // object throws 0x80041018.
    XFontInstanceCollection* OwnCollectionOf(IVLUnknown* collection) {
        return CollectionOf(collection);
    }

    // ---- font instances over the typefaces ----

    // The live font instances tell the service of themselves (not counted).
    void InstanceMade(XWinFontInstance* instance) { instances.push_back(instance); }
    void InstanceGone(XWinFontInstance* instance);
    const std::vector<XWinFontInstance*>& Instances() const { return instances; }

    // ---- the installed typefaces ----

    // The typefaces of the installed fonts, in full-name order (the service's own references).
    const std::vector<XWinTypeFace*>& TypeFaces() const { return typeFaces; }
    // Adds a typeface (one reference taken) when it has a family name, in full-name order.
    void AddTypeFace(XWinTypeFace* face);
    // Takes a typeface out of the list (its reference let go).
    void RemoveTypeFace(XWinTypeFace* face);
    // The list of typefaces changed (`added`: some came); the collections match their fonts
    // anew.
    void TypeFacesChanged(bool added);
    int32_t TypeFacesChangedCount() const { return typeFacesChangedCount; }
    // The installed families: by family atom, and in the order of their names (the family
    // index, made again after the families changed).
    XWinFontFamily* FamilyOf(uint32_t familyAtom) const;
    const std::vector<XWinFontFamily*>& FamilyIndex();
    // The family's place in the family index, -1 when it is not installed.
    int32_t IndexOfFamily(uint32_t familyAtom);
    // The installed typeface of a stored font: by its unique identifier (unless the face of
    // that identifier is installed under another full name), by its PostScript name, by its
    // full name, else the member of its family (the legacy family name when it has no other)
    // with its style name or, without one, nearest to its style bits. `level` (may be null)
    // is kMatchExact, or kMatchFamilyAndStyle when a full or PostScript name was given and
    // missed. Null when nothing installed fits.
    XWinTypeFace* LookupTypeFace(const TFontLookupNames& names, int32_t* level = nullptr) const;
    // The family that stands in for stored fonts nothing installed fits (cached until the
    // families change; not counted): the first of the preferred substitute families that is
    // installed, or that the host's font matching stands in with for its name; else the first
    // family in name order; null without families.
    XWinFontFamily* DefaultFamily();
    // The first typeface of the highest score for the record, null when none scores above 0;
    // the score through `score`.
    XWinTypeFace* BestTypeFaceForRecord(const TLogFontRecord& record, int32_t* score) const;
    XWinTypeFace* LookupTypeFace(const std::u16string& fullName,
                                 const std::u16string& postScriptName,
                                 const std::u16string& familyName,
                                 const std::u16string& styleName) const;
    // The installed typeface of the face at `index` of the font file, or null.
    XWinTypeFace* TypeFaceOfFile(const std::string& file, uint32_t index) const;
    // The first typeface whose coverage has the Unicode block of `character`, or null.
    XWinTypeFace* FindTypeFaceForCharacter(char32_t character) const;

    // The flat list of the typefaces for the font menus (one provider at a time), as `iid`.
    IVLUnknown* AcquireTypeFacesList(const TGUID& iid);
    void ListProviderMade(XTypeFacesListProvider* provider) { typeFacesList = provider; }
    void ListProviderGone(XTypeFacesListProvider* provider) {
        if (typeFacesList == provider) typeFacesList = nullptr;
    }

    // The two-level list of the installed families for the font menus (one provider at a
    // time), as `iid`.
    IVLUnknown* AcquireFamiliesList(const TGUID& iid) override;
    void FamiliesListMade(XHierachicalFontsListProvider* provider) { familiesList = provider; }
    void FamiliesListGone(XHierachicalFontsListProvider* provider) {
        if (familiesList == provider) familiesList = nullptr;
    }

    // The font cache (null before the start-up).
    TWinFontCache* FontCache() const { return cache.get(); }
    // Puts the enumeration's faces into the typeface list: faces no longer enumerated go, the
    // new ones come (read from their entries); the enumeration is emptied.
    void MergeEnumeration(TWinFontCache* cache);
    // Lists the installed faces anew through the cache after a font change: on a thread of the
    // loom when there is one, else on the calling thread. Asked again while a rescan runs, that
    // rescan makes one pass more.
    void RequestRescan();
    // One rescan on the calling thread, repeated while a restart is asked for; it first waits
    // for the completion thread.
    void RunRescan();
    // Completes the entries of the new typefaces (their coverage), then writes the cache.
    void CompleteTypeFaces();
    // The threads that complete the new typefaces after the start-up and rescan after font
    // changes (null when none runs).
    CGenericThread* CompletionThread() const { return completionThread; }
    CGenericThread* RescanThread() const { return rescanThread; }
    // Waits (on the loom's running thread) until the rescan and completion threads have ended.
    void WaitForBackgroundWork();
    // Called at the start of every rescan pass, once the pass has listed the faces (tests use
    // it to bring a change into a running pass); null for none.
    using TRescanPassObserver = void (*)(XWinFontService* service);
    static void SetRescanPassObserver(TRescanPassObserver observer) {
        sRescanPassObserver = observer;
    }
    int32_t RescanPasses() const { return rescanPasses; }
    // Writes the cache file now (errors are dropped).
    void SaveFontCache();
    // The folder the cache file is kept in when there is no application object (tests), and
    // the file's full path.
    static void SetFontCacheFolder(std::string folder) { sFontCacheFolder = std::move(folder); }
    static std::string FontCachePath();

private:
    // Enumerates, checks and merges through a new cache object.
    void StartFontCache();
    void ReleaseTypeFaces();

    // The service's collection that `collection` is (the default one for null).
    XFontInstanceCollection* CollectionOf(IVLUnknown* collection);

    // The application's lookups of the font-list properties reach the service through a
    // relay that does not hold it (the application holds the relay until it goes); the
    // service withdraws them when it goes.
    class XPropertyRelay;
    XPropertyRelay* relay = nullptr; // counted
    std::vector<int32_t> lookupKeys;
    // The application the lookups were registered with: only it is asked to remove them.
    CApplication* registeredWith = nullptr;

    HostFonts::TFontCatalog catalog;
    std::vector<IVLUnknown*> registered; // AddCollection's, not counted
    bool started = false;
    std::string uiFontFile;                  // the file added for this process, empty when none
    IVLUnknown* defaultCollection = nullptr; // counted
    std::vector<XFontInstanceCollection*> collections; // not counted: they tell when they go
    HostFonts::TFontChangeWatch watch;
    // The watch as the main queue hears it, with the main loop's filter that takes the notice.
    int queueWatch = -1;
    std::unique_ptr<TMainEventLoopHook> loopHook;
    static XWinFontService* sWatching;
    static bool sWatchWhenStarted;
    static std::string sFontCacheFolder;
    static TRescanPassObserver sRescanPassObserver;

    std::vector<XWinTypeFace*> typeFaces;         // counted
    std::map<uint32_t, XWinFontFamily*> families; // by family atom, counted
    std::vector<XWinFontFamily*> familyIndex;     // not counted
    std::unique_ptr<TWinFontCache> cache;
    int32_t typeFacesChangedCount = 0;
    XTypeFacesListProvider* typeFacesList = nullptr; // not counted: it holds the service
    int32_t suspensions = 0;
    XHierachicalFontsListProvider* familiesList = nullptr; // not counted: it holds the service
    XWinFontFamily* defaultFamily = nullptr;               // not counted: the map holds it
    int32_t rescanPasses = 0;
    std::vector<XWinFontInstance*> instances; // not counted: they tell when they go
    // The background threads (counted); their data is the service, which waits for them (or
    // kills them) before it goes.
    CGenericThread* completionThread = nullptr;
    CGenericThread* rescanThread = nullptr;
    static int32_t CompletionThreadProc(int call, CGenericThread* thread);
    static int32_t RescanThreadProc(int call, CGenericThread* thread);
    // Waits for `thread` to end (from another thread of the loom), then lets it go.
    static void WaitForThread(CGenericThread*& thread);
};

} // namespace TPX
