// CSPController: the controller of the file-browser window. It owns one panel per entry of the
// settings' panel list, the list of component kinds that the panels offer, and the window's
// panel box, which shows the panels one below the other, each under its title.
#pragma once

#include "core/kernel/object.h"
#include "core/strings/str.h"
#include "ui/views/windows/window_owner.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IMutableArray;
class ISorvexMenu;
} // namespace Sorvex
class CContainer;
class CSPFavouritePanel;
class CSPFileView;
class CSPPanel;
class CSPService;
class CView;
class CWindow;
class TDirSpec;
class TFileSpec;
class TRecord;

constexpr uint32_t kCSPControllerClassTag = 0x17F7042;
// The window of the file browser.
constexpr uint32_t kSPWindowTemplate = 0x145D7E7;
// The switches the preferences dialog shows: open the browser for New, when the program is
// opened again, when the last document closed, and the recent-files panel.
constexpr uint32_t kSPPreferenceSwitches[] = {0x17FD05A, 0x17FD06A, 0x17FD07A, 0x17F705A};

// A kind of component the file browser offers.
struct TSPComponentKind {
    uint32_t tag = 0;
    CStr name;
};

class CSPController final : public CObject, public Sorvex::IWindowOwner {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The controller of the window; its panels come from the service's settings (default
    // settings are installed when the panel list cannot be read).
    CSPController(CObject* owner, CWindow* window);
    ~CSPController() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // Sorvex::IWindowOwner
    bool CloseHook(CWindow*) override { return false; }
    void WindowClosed(CWindow* window) override;

    CSPService* Service() const { return service; }
    CWindow* Window() const { return window; }
    int32_t PanelCount() const { return static_cast<int32_t>(panels.size()); }
    CSPPanel* PanelAt(int32_t index) const; // 0-based, null out of range
    CSPPanel* ActivePanel() const { return activePanel; }
    int32_t FavouritesCount() const { return favouritesCount; }

    // The kinds of components offered, sorted by name.
    const std::vector<TSPComponentKind>& ComponentKinds();
    // The name of an offered kind; false when the kind is not offered.
    bool ComponentInfo(uint32_t tag, CStr* name);

    void LoadPanels();
    // A panel for the settings' panel entry at the position made and shown, or taken away
    // (its entry is gone already).
    void InsertPanel(int32_t entry);
    void RemovePanel(int32_t entry);
    void RemovePanelObject(CSPPanel* panel);
    void PanelChanged(CSPPanel* panel);
    void SetActivePanel(CSPPanel* panel);
    void UpdateDefaultMarks();
    bool IsTemplate(const TFileSpec& file) const;

    // The panel box that shows the panels (not counted: the window's views hold it); made by
    // the window's template.
    CContainer* PanelBox() const { return panelBox; }
    void SetPanelBox(CContainer* box);
    // Makes the panel views anew in the panel box.
    void ShowPanels();
    // Places the panel views again (their contents changed).
    void LayOutPanels();
    // A new folder panel, named, for the folder; kept in the settings and shown.
    void AddFolderPanel(const TDirSpec& folder, const CStr& name);
    // The menu of the panel box's empty area into `out`; false when there is none.
    bool BuildBoxMenu(TValue* out);
    // The preferences dialog: the switches of the service and the recent list's length, set
    // when the user confirms. CommitPreferences sets them from the dialog's record (a length
    // outside 1 to 20 is refused with a range error, and nothing changes).
    void RunPreferences();
    void CommitPreferences(TRecord* copy);

    // The favourites panel that "add to favourites" adds to: the active panel when it is one,
    // else the first (not counted); null without one.
    CSPFavouritePanel* CurrentFavouritesPanel() const;

    // The context menus of the tiles: a new menu (one reference) or null; an item with text n
    // of the file browser's texts (its parameter marker filled when a text is given) whose
    // command posts the command tag to the target; a separator; the open items of a file.
    Sorvex::ISorvexMenu* CreatePopupMenu();
    void AddMenuItem(int32_t n, const CStr* parameter, uint32_t command, CObject* target,
                     Sorvex::ISorvexMenu* menu);
    void AddSeparator(Sorvex::ISorvexMenu* menu);
    // A template gets "new from template" and "open template", any other file "open"; `itself`
    // tells which of a template's two the click does.
    void AddFileOpenItems(CSPFileView* file, bool itself, Sorvex::ISorvexMenu* menu);

    // The service's change notices.
    int32_t ChangedMessage(TMessage* message);

private:
    CSPPanel* MakePanel(Sorvex::IMutableArray* entries, int32_t index);
    // The position in the panels of the entry at the position in the settings' panel list.
    int32_t PanelIndexOfEntry(int32_t entry) const;
    // The position of the panel's entry in the settings' panel list, -1 when it has none.
    int32_t EntryIndexOfPanel(const CSPPanel* panel) const;
    void ReleasePanels();

    CSPService* service = nullptr; // counted
    CWindow* window = nullptr;     // counted until the window closes
    std::vector<TSPComponentKind> componentKinds;
    bool componentKindsMade = false;
    Sorvex::IMutableArray* panelEntries = nullptr; // counted
    std::vector<CSPPanel*> panels;                 // counted
    CSPPanel* activePanel = nullptr;               // not counted
    int32_t favouritesCount = 0;
    CContainer* panelBox = nullptr; // not counted
};
