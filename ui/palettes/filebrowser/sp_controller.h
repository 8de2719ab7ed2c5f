// CSPController: the controller of the file-browser window. It owns one panel per entry of the
// settings' panel list, the list of component kinds that the panels offer, and the window's
// panel box, which shows the panels one below the other, each under its title.
#pragma once

#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "ui/views/windows/window_owner.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IMutableArray;
class ISorvexMenu;
} // namespace Sorvex
class CContainer;
class CSPController;
class CSPFavouritePanel;
class CSPFileView;
class CSPPanel;
class CSPService;
class CView;
class CWindow;
class TDirSpec;
class TFileSpec;
class TMessage;
class TRecord;

constexpr uint32_t kCSPControllerClassTag = 0x17F7042;
// The window of the file browser.
constexpr uint32_t kSPWindowTemplate = 0x145D7E7;
// The switches the preferences dialog shows: open the browser for New, when the program is
// opened again, when the last document closed, and the recent-files panel.
constexpr uint32_t kSPPreferenceSwitches[] = {0x17FD05A, 0x17FD06A, 0x17FD07A, 0x17F705A};
// The dialogs of the panels: the kind of a new panel, the settings of a new favourites panel,
// of a favourites panel and of a folder panel.
constexpr uint32_t kSPNewPanelDialog = 0x17F70A7;
constexpr uint32_t kSPNewFavouritesDialog = 0x17F70B7;
constexpr uint32_t kSPFavouritesDialog = 0x17F70E7;
constexpr uint32_t kSPFolderDialog = 0x17F70F7;
// The texts of those dialogs and of the panels' menu items.
constexpr int16_t kStrListSPDialogs = 860;
// The answers of their buttons: OK, Cancel, Back (a new panel's kind again), and in the kind
// dialog a favourites panel and a folder panel; in a folder panel's settings the chooser.
constexpr int32_t kSPAnswerOK = 1;
constexpr int32_t kSPAnswerCancel = 2;
constexpr int32_t kSPAnswerBack = 3;
constexpr int32_t kSPAnswerFavourites = 3;
constexpr int32_t kSPAnswerFolder = 4;
constexpr int32_t kSPAnswerChooseFolder = 4;
// The messages: open the new-panel dialog; the settings dialog of the panel they reach; the
// property of the kind a new-panel dialog makes.
constexpr uint32_t kMsgSPNewPanel = 0x17F7020;
constexpr uint32_t kMsgSPPanelSettings = 0x17F70E0;
constexpr uint32_t kPropSPDialogKind = 0x17F701A;
// A dialog kind other than a favourites or a folder panel.
constexpr int32_t kStatusSPBadDialogKind = static_cast<int32_t>(0x8007D118);

// How a panel's settings dialog ended (the panels' header tells).
enum class TSPDialogEnd;

// What a running dialog of the browser works on: the kind of panel a new-panel dialog makes and
// the panel being set up (counted).
struct TSPDialogHost {
    CSPController* controller = nullptr;
    uint32_t chosenKind = 0;
    CSPPanel* panel = nullptr;
    TSPDialogHost() = default;
    TSPDialogHost(const TSPDialogHost&) = delete;
    TSPDialogHost& operator=(const TSPDialogHost&) = delete;
    ~TSPDialogHost();
    void SetPanel(CSPPanel* made);
};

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
    // A panel changed by the user: shown again and the browser's settings saved.
    void PanelEdited(CSPPanel* panel);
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
    bool BuildBoxMenu(TValue* out, const TPoint* where = nullptr);
    // The preferences dialog: the switches of the service and the recent list's length, set
    // when the user confirms. CommitPreferences sets them from the dialog's record (a length
    // outside 1 to 20 is refused with a range error, and nothing changes).
    void RunPreferences();
    void CommitPreferences(TRecord* copy);

    // The favourites panel that "add to favourites" adds to: the active panel when it is one,
    // else the first (not counted); null without one.
    CSPFavouritePanel* CurrentFavouritesPanel() const;

    // ---- the panels' dialogs ----
    // The new-panel dialog: the kind, then the new panel's settings (a favourites panel) or its
    // folder (a folder panel); Back in the settings returns to the kind. The panel made joins
    // the settings, which are saved.
    void RunNewPanel();
    // The next step of the new-panel dialog: a panel of the host's kind is set up (any other
    // kind throws 0x8003B018).
    TSPDialogEnd NextStep(TSPDialogHost* host);
    // The settings dialog of a panel: a new one (with its host) or one of the window (the
    // panel becomes the active one and edits a copy of its settings until the dialog ends). OK
    // commits the copy and saves the settings; a name the panel refuses shows the dialog again.
    TSPDialogEnd RunPanelSettings(CSPPanel* panel, TSPDialogHost* host);
    // The dialog of the template with the record, for the object; the answer of the button
    // that ended it (kSPAnswerCancel when the user cancelled).
    int32_t AskDialog(uint32_t templateId, CObject* object, TRecord* record);
    // The dialog host's kind (favourites 0x17F2042 or folder 0x17FA842; any other is refused
    // with 0x8007D118); answers whether it changed.
    bool SetDialogKind(uint32_t kind);
    TSPDialogHost* DialogHost() const { return dialogHost; }
    // The create-element message (class 0x17F2042 a favourites panel after the last one,
    // 0x17FA842 a folder panel at the end; the settings record in 0x7D027): the panel made
    // from the record joins the settings and the window; 0x8007D058 for another class.
    int32_t CreatePanelMessage(TMessage* message);
    CSPPanel* CreatePanel(uint32_t elementClass, TRecord* settings);
    // The panel whose place in the panel box holds the point (box coordinates), or null.
    CSPPanel* PanelAtPoint(const TPoint& where) const;
    // A file view's "move to" sub-menu: an item per favourites panel other than `except`;
    // nothing without one. From a favourites panel (`except`) the file moves, from another
    // panel (null) it is added.
    void AddMoveToMenu(CSPFileView* file, CSPPanel* except, Sorvex::ISorvexMenu* menu);
    // The sub-menu's command: the tile's file joins the favourites panel `to` (its documents
    // or its templates) and leaves the favourites panel `from` (null: another kind of panel,
    // which keeps it); the settings are saved.
    void MoveFileToPanel(CSPFileView* file, CSPFavouritePanel* to, CSPPanel* from);

    // The context menus of the tiles: a new menu (one reference) or null; an item with text n
    // of the file browser's texts (its parameter marker filled when a text is given) whose
    // command posts the command tag to the target; a separator; the open items of a file.
    Sorvex::ISorvexMenu* CreatePopupMenu();
    void AddMenuItem(int32_t n, const CStr* parameter, uint32_t command, CObject* target,
                     Sorvex::ISorvexMenu* menu, int16_t list = 0);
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
    CContainer* panelBox = nullptr;      // not counted
    TSPDialogHost* dialogHost = nullptr; // the running new-panel dialog's, not owned
};
