// The palette service and its palettes. The service owns the program's palettes (those that
// the areas describe, ui/palettes/palette_content.h); each palette (CWinPaletteObject) is
// closed, open as a floating window, or open docked into one of the frame's four docking bars,
// and keeps its state, docking side and place and its size in the runtime preferences under
// "Palettes" > "States" > its key, so that the next run of the program opens it again where it
// was. The docking bars, the docked views' frames and the dockable floating window ask the
// palette to move between floating and docked.
#pragma once

#include "runtime/application/actors/actor.h"
#include "ui/application_frame/docking_view.h"
#include "ui/views/windows/window_owner.h"

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/window_types.h"

class CDockingView;
class CStr;
class CWindow;
class TMessage;
class CWinPaletteService;
struct TPaletteDescription;
struct TPaletteListEntry;
namespace Sorvex {
class IMutableDictionary;
}

constexpr uint32_t kCWinPaletteServiceClassTag = 0x34A042;
constexpr uint32_t kCWinPaletteObjectClassTag = 0x34F842;

// Palette flags: the default dock site (1 left, 2 top, 3 right, 4 bottom; 0 counts as left and 5
// to 7 as bottom); docked by default; kept out of the palette list.
constexpr uint16_t kPaletteFlagDockSite = 0x0007;
constexpr uint16_t kPaletteFlagDocked = 0x0008;
constexpr uint16_t kPaletteFlagUnlisted = 0x0800;
// Docked, the palette keeps a selection of its own and shows a caption with a close box.
constexpr uint16_t kPaletteFlagWithTarget = 0x8000;

// The keys of the preferences and of a palette's state.
inline constexpr char kPaletteKeyPalettes[] = "Palettes";
inline constexpr char kPaletteKeyStates[] = "States";
inline constexpr char kPaletteKeyState[] = "State";
inline constexpr char kPaletteKeyIsOpen[] = "IsOpen";
inline constexpr char kPaletteStateClosed[] = "closed";
inline constexpr char kPaletteStateOpen[] = "open";

// A palette's open property, which the service also reports changed.
constexpr uint32_t kPaletteOpenProperty = 0x1A181A;

// The floating palette window's kind: a sizeable palette.
constexpr int8_t kPaletteWindowKind = 111;

class CWinPaletteObject final : public CActor, public IDockPalette, public Sorvex::IWindowOwner {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A palette of the service for the description; its state is loaded from `states` (the
    // "States" dictionary) under its key. A title given replaces the description's (a palette
    // resource's own).
    CWinPaletteObject(CWinPaletteService* service, const TPaletteDescription& description,
                      Sorvex::IMutableDictionary* states, const CStr* title = nullptr);
    ~CWinPaletteObject() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CActor::AddRef(); }
    int32_t Release() override { return CActor::Release(); }

    // The floating window's owner: a closing by the user stores "State" = "closed".
    bool CloseHook(CWindow*) override { return false; }
    // The floating window's close box: a content that cannot close now keeps the window open.
    bool CloseRequest(CWindow* window, TMessage* message) override;
    void WindowClosed(CWindow* window) override;
    // The bars' side: the palette's state, and its docked frame.
    Sorvex::IMutableDictionary* DockDictionary() override { return dictionary; }
    void Docked(CView* view, bool vertical) override;

    uint32_t Tag() const { return tag; }
    uint16_t Flags() const { return flags; }
    int16_t Order() const { return order; }
    // The key of the palette in "States": "tag%08X".
    static std::string KeyOf(uint32_t tag);
    // No stored state was found when the palette was made (and no default state was given).
    bool IsNew() const { return isNew; }
    // A first start's default state: "State" becomes "open" or "closed", and the palette is no
    // longer new.
    void SetDefaultState(bool open);
    // "open" while docked or floating, else "closed".
    const char* CurrentState() const;
    // "open" or "closed"; true when that changed something.
    bool SetState(const std::string& key);
    bool IsDocked() const { return dockedContent != nullptr; }
    CView* DockedContent() const { return dockedContent; }
    CWindow* FloatingWindow() const { return window; }
    // The side of "DockSite" (0 left .. 3 bottom; another value counts as top).
    int32_t StoredSide() const;

    // The palette's title (empty without one).
    CStr Title() const;
    // The docked palette's close box: the palette closes unless its content cannot close now.
    void CloseByUser();

    // Docks the palette into the bar of its stored side (a floating window closes).
    void DockAgain();
    // Takes the docked palette out of its bar and shows it floating again.
    void FloatAgain();
    // The frame's docking bar under the pointer (screen pixels) for a floating window dragged
    // there, or null: none there, or Control is held (which keeps the palette floating).
    CDockingView* BarUnderCursor(POINT cursor, bool controlDown) const;
    // A floating window was dropped over `bar` at `cursor` (screen pixels): the window closes
    // and the palette docks there, its place kept.
    void DockAtCursor(CDockingView* bar, POINT cursor);
    // The docked view was dragged out of its bar to `cursor`: the palette floats with its
    // caption under the pointer, and the window follows the pointer while the button is held.
    void TearOff(POINT cursor);
    // At the end of the program: the window and the content are let go without storing a
    // closing, so that the next run finds the palette as it was.
    void Shutdown();

private:
    CView* MakeContent();
    // The content lets the palette close now.
    bool MayClose(CView* content) const;
    // Whether the content shown may go for a move (floating, docking, tearing off).
    bool MayMove() const;
    void Placed(CView* content);
    void Gone(CView* content);
    void MakeFloatingWindow(const POINT* captionAt);
    // Makes the floating window round the content (the window is kept once it is whole).
    void FloatContent(CView* content, const POINT* captionAt);
    void CloseFloatingWindow();
    void RemoveDockedContent();
    void DockInto(CDockingView* bar, const TPoint* at);
    void StoreState(const char* key);
    uint32_t Key(const char* name) const;
    void Changed();

    CWinPaletteService* service;                      // not counted: it outlives its palettes
    Sorvex::IMutableDictionary* dictionary = nullptr; // one reference
    uint32_t tag;
    uint16_t flags;
    int16_t order;
    int32_t defaultLeft;
    int32_t defaultTop;
    int32_t defaultWidth;
    int32_t defaultHeight;
    std::u16string ownTitle; // a palette resource's title (used where the palette has none)
    bool isNew = false;
    bool closingItself = false;     // the palette closes its own window: not a user's closing
    CView* dockedContent = nullptr; // one reference
    CWindow* window = nullptr;      // one reference
};

class CWinPaletteService final : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Takes "Palettes" > "States" from the preference root `root` (made when missing) and
    // makes a palette of every palette resource ('ToPa') for the program's user-interface kind
    // and of every description that no resource names; on a first start the palettes take
    // their default states from the 'PalS' resources.
    explicit CWinPaletteService(Sorvex::IMutableDictionary* root);
    ~CWinPaletteService() override;

    // The service while it lives (not counted), or null.
    static CWinPaletteService* Instance();
    // The palette of a tag (not counted), or null.
    CWinPaletteObject* FindPalette(uint32_t tag) const;
    // The palette whose floating window this is (not counted), or null.
    CWinPaletteObject* PaletteOfWindow(const CWindow* window) const;
    // The palettes in list order: listed before unlisted, then by order value, then by title.
    std::vector<CWinPaletteObject*> Palettes() const;
    Sorvex::IMutableDictionary* States() const { return states; }
    // Opens every palette whose stored state is "open" (an older "IsOpen" true counts once).
    void RestorePalettes();
    // A palette opened or closed: observers of the service hear of the open property, and the
    // Window menu's palette list follows.
    void Changed(uint32_t tag);
    // The palette list of a menu: the listed palettes that have a title, in list order.
    std::vector<TPaletteListEntry> ListEntries() const;
    // Closes an open listed palette and opens a closed one; false for no listed palette.
    bool Switch(uint32_t tag);
    // Every palette lets its window and content go; the service keeps nothing.
    void Shutdown();

private:
    Sorvex::IMutableDictionary* palettesDict = nullptr; // one reference
    Sorvex::IMutableDictionary* states = nullptr;       // one reference
    std::vector<CWinPaletteObject*> palettes;           // one reference each
    // The palettes whose default state a first start set, in the order of those states; they
    // are opened first, once.
    std::vector<CWinPaletteObject*> defaulted; // not counted: the palettes hold them
    void AddPalettesOfResources();
    void ApplyDefaultStates();
};

// Makes the service over the runtime preferences and installs it as the opener of palettes
// (nothing without preferences); RestorePaletteStates opens what was open at the last quit, once
// the frame stands; RemovePaletteService lets it go at the end.
void InstallPaletteService();
void RestorePaletteStates();
void RemovePaletteService();
