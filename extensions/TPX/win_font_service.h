// The font service of the typography extension, in its least form: it lists the installed fonts
// through the host's font catalog and answers the fonts of the 24 user-interface text styles.
// Collections of document fonts, lookups of stored fonts and the font lists come later.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_interfaces.h"
#include "host/fonts/font_catalog.h"
#include "host/fonts/font_change_watch.h"
#include "host/messages/message_numbers.h"
#include "runtime/application/dispatch/main_event_loop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TPX {

class XFontInstanceCollection;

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

class XWinFontService final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontService>> {
public:
    XWinFontService() = default;
    ~XWinFontService() override;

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

    const HostFonts::TFontCatalog& Catalog() const { return catalog; }
    // Starts the service when it was not.
    void StartOnce() {
        if (!started) StartUp();
    }

    // The collections tell the service of themselves, to be re-matched when fonts change.
    void AddCollection(XFontInstanceCollection* collection);
    void RemoveCollection(XFontInstanceCollection* collection);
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

private:
    HostFonts::TFontCatalog catalog;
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
};

} // namespace TPX
