// The panels of the file browser, one per entry of its settings' panel list. CSPPanel binds a
// panel to its entry and to the window's controller; CSPFavouritePanel is a named panel of
// favourites; CSPNewWithPanel offers a tile per kind of component; CSPMRUPanel shows the files
// used last.
#pragma once

#include "core/kernel/identifier.h"
#include "core/strings/str.h"
#include "runtime/application/actors/actor.h"
#include "ui/palettes/filebrowser/sp_element_controller.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sorvex {
class IFileReference;
class IMutableDictionary;
} // namespace Sorvex
class CSPController;
struct TSPDialogHost;

// How a panel's settings dialog ended: done, back to the new panel's kind, cancelled.
enum class TSPDialogEnd { kDone, kBack, kCancelled };
class CSPFavElementControllerBase;
class CSPFavFilesController;
class CSPFavMRUController;
class CSPFavNewWithController;
class CSPElementsView;
class CView;
class TRecord;

constexpr uint32_t kCSPPanelClassTag = 0x17F6042;
// The favourites panel's kind, as the messages that make new panels name it. Its id is also
// the statistics-settings dialog behaviour's, which keeps it: the panel's class takes the next
// free family.
constexpr uint32_t kSPFavouritePanelKind = 0x17F2042;
constexpr uint32_t kCSPFavouritePanelClassTag = ClassId(12291); // 0x1801842
constexpr uint32_t kCSPNewWithPanelClassTag = 0x17F6842;
constexpr uint32_t kCSPMRUPanelClassTag = 0x17FB842;
constexpr uint32_t kCSPFolderPanelClassTag = 0x17FA842;

// The kinds of panels.
constexpr int32_t kSPPanelNewWith = 5;
constexpr int32_t kSPPanelRecent = 6;
constexpr int32_t kSPPanelFavourites = 7;
constexpr int32_t kSPPanelFolder = 8;

// The name of a panel and the edited copy's switches of a favourites panel's settings:
// whether it shows favourite documents and templates.
constexpr uint32_t kPropSPName = 0x7D01A;
constexpr uint32_t kPropSPShowNewWith = 0x17F201A;
constexpr uint32_t kPropSPShowDocuments = 0x17F202A;
constexpr uint32_t kPropSPShowStationery = 0x17F203A;
constexpr uint32_t kPropSPShowRecent = 0x17F204A;
// A favourites panel's count of recent files (and, in a new panel's settings, the kinds of
// component of its new-with section).
constexpr uint32_t kPropSPRecentShown = 0x17DE06A;
constexpr uint32_t kPropSPNewWithKinds = 0x17F207A;
// The new-with section's choice of kinds, which the settings' edit copy does not offer.
constexpr uint32_t kPropSPFavouritesChoice = 0x17F981A;
// The recent count a favourites panel's settings start with.
constexpr int32_t kSPEditRecentCount = 6;
// The message that goes back from a new favourites panel's settings to the choice of its kind.
constexpr uint32_t kMsgSPBack = 0x17F70D0;

// The tags of the grids in the panels' views.
constexpr uint32_t kSPNewWithGridTag = 0x17F7017;
constexpr uint32_t kSPRecentGridTag = 0x17F7027;
constexpr uint32_t kSPFavouritesGridTag = 0x17DE03A;

class CSPPanel : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSPPanel(CSPController* owner);
    ~CSPPanel() override;

    CSPController* Owner() const { return owner; }
    Sorvex::IMutableDictionary* Configuration() const { return configuration; }

    // Ends the panel's use by the window.
    virtual void Disconnect() { owner = nullptr; }
    virtual int32_t PanelKind() const = 0;
    // Marks the tile that is the default for New.
    virtual void UpdateDefaultMark() {}
    // Fills a new panel's entry (the record may carry its settings), then loads it.
    virtual void CreateConfiguration(TRecord* settings, Sorvex::IMutableDictionary* entry);
    // Holds the entry as the configuration.
    virtual void LoadConfiguration(Sorvex::IMutableDictionary* entry);
    // The panel's own title into `out`; false when it has none.
    virtual bool GetTitle(CStr* out);
    // The panel's view (one reference), made for the window's panel box; null when none.
    virtual CView* CreatePanelView(CView* container) = 0;
    // The panel was shown: it becomes the controller's active panel.
    void PanelActivated(bool shown);
    // The settings editor: a new panel's first edit for the dialog host (the base has no
    // settings: done at once); an edit of this panel's settings on a copy, whether it may be
    // committed, its commit (answers whether anything changed) and its end.
    virtual TSPDialogEnd AddNewPanel(TSPDialogHost*) { return TSPDialogEnd::kDone; }
    virtual void BeginEdit() {}
    virtual bool CanCommitEdit() const { return true; }
    virtual bool CommitEdit() { return false; }
    virtual void EndEdit() {}
    virtual bool Editing() const { return false; }
    // The template of the panel's settings dialog (`adding`: of a new panel), 0 without one;
    // the properties of the edited copy the dialog shows, strings first, then booleans.
    virtual uint32_t SettingsTemplate(bool) const { return 0; }
    virtual std::vector<uint32_t> SettingsTexts() const { return {}; }
    virtual std::vector<uint32_t> SettingsSwitches() const { return {}; }
    // The window's views that showed the panel are gone.
    virtual void ForgetView() {}
    // The view the panel last made for the window (not counted), or null.
    virtual CView* ShownView() const { return nullptr; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The remove message: the user is asked first (caution 20 of list 3000 with the panel's
    // name); on OK the window's controller removes the panel. A query answers 0; without an
    // owner 0x8003B038.
    int32_t RemoveAfterCaution(TMessage* message);

private:
    CSPController* owner;                                // not counted
    Sorvex::IMutableDictionary* configuration = nullptr; // counted
};

// The panels that hold their tiles in a grid and answer the tiles.
class CSPGridPanel : public CSPPanel, public Sorvex::ISPElementController {
public:
    explicit CSPGridPanel(CSPController* owner) : CSPPanel(owner) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    CSPController* Controller() override { return Owner(); }
    bool BuildContextMenu(CSPElementView* element, TValue* out) override;
    int32_t RemoveElement(CSPElementView* element) override;

    CSPElementsView* Grid() const { return grid; }
    void ForgetView() override { grid = nullptr; }
    CView* ShownView() const override;

protected:
    // Makes the panel's grid with the tag, the panel answering its tiles (one reference).
    CSPElementsView* MakeGrid(uint32_t tag);
    CSPElementsView* grid = nullptr; // not counted: the window's views hold it
};

class CSPFavouritePanel final : public CSPPanel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSPFavouritePanel(CSPController* owner) : CSPPanel(owner) {}
    ~CSPFavouritePanel() override;

    int32_t PanelKind() const override { return kSPPanelFavourites; }
    void Disconnect() override;
    void UpdateDefaultMark() override;
    void CreateConfiguration(TRecord* settings, Sorvex::IMutableDictionary* entry) override;
    void LoadConfiguration(Sorvex::IMutableDictionary* entry) override;
    bool GetTitle(CStr* out) override;
    // The view of the sections, one below the other: new documents of chosen kinds, favourite
    // documents, favourite templates and the newest recent files, each grid in a frame that
    // takes drops on its margin.
    CView* CreatePanelView(CView* container) override;
    // The panel's view, once made (not counted).
    CView* PanelView() const { return panelView; }
    void ForgetView() override;
    // Renames the panel: false when the name is unchanged; an empty name fails.
    bool SetName(const CStr& text);
    // Adds the file to the templates when it is one, else to the documents.
    void AddFavouriteFile(Sorvex::IFileReference* reference);
    CSPFavFilesController* Documents() const { return documents; }
    CSPFavFilesController* Stationery() const { return stationery; }
    CSPFavNewWithController* NewWith() const { return newWith; }
    CSPFavMRUController* Recent() const { return recent; }
    // The recent section's count: "MRUCount", 4 without one.
    int32_t RecentShown() const;
    // The create-element message: files (class 0x1F6840) join the favourites.
    int32_t CreateElementMessage(TMessage* message);
    // The remove message: without a target the panel goes (after asking the user).
    int32_t RemoveMessage(TMessage* message);

    // The settings: the name, which sections show and how many recent files. A new panel's
    // edit starts with the name "Favourites 1", every section shown with the preset kinds of
    // component and 6 recent files; its commit has the controller make the panel.
    TSPDialogEnd AddNewPanel(TSPDialogHost* host) override;
    void BeginEdit() override;
    bool CanCommitEdit() const override;
    bool CommitEdit() override;
    void EndEdit() override;
    bool Editing() const override { return edit != nullptr; }
    uint32_t SettingsTemplate(bool adding) const override;
    std::vector<uint32_t> SettingsTexts() const override {
        return {kPropSPName, kPropSPRecentShown};
    }
    std::vector<uint32_t> SettingsSwitches() const override {
        return {kPropSPShowNewWith, kPropSPShowDocuments, kPropSPShowStationery, kPropSPShowRecent};
    }
    // While an edit runs its copy answers first; the name is read and renamed through 0x7D01A.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    struct TEditCopy {
        TSPDialogHost* host = nullptr; // a new panel's; null while this panel is edited
        CStr name;
        bool showNewWith = true;
        bool showDocuments = true;
        bool showStationery = true;
        bool showRecent = true;
        int32_t recentCount = kSPEditRecentCount;
        std::vector<uint32_t> components; // the kinds of the new-with section
    };
    // The four sections in their order.
    std::vector<CSPFavElementControllerBase*> Sections() const;
    void ReleaseSections();
    bool* EditSwitch(uint32_t tag);
    // A count given as a number or as the dialog's text; false for none.
    static bool CountOfValue(const TValue* value, int32_t* count);
    // The recent count, 0 to 20 (else the range error); a count above the service's recent
    // limit raises the limit. Whether it changed.
    bool SetRecentShown(int32_t count);
    int32_t EditProperty(uint32_t tag, TValue* out);
    int32_t SetEditProperty(uint32_t tag, const TValue* value);

    std::unique_ptr<TEditCopy> edit;

    CSPFavNewWithController* newWith = nullptr;  // counted
    CSPFavFilesController* documents = nullptr;  // counted
    CSPFavFilesController* stationery = nullptr; // counted
    CSPFavMRUController* recent = nullptr;       // counted
    CView* panelView = nullptr;                  // not counted: the window's views hold it
};

class CSPNewWithPanel final : public CSPGridPanel {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSPNewWithPanel(CSPController* owner) : CSPGridPanel(owner) {}

    int32_t PanelKind() const override { return kSPPanelNewWith; }
    void UpdateDefaultMark() override;
    void CreateConfiguration(TRecord* settings, Sorvex::IMutableDictionary* entry) override;
    // The new-with panel keeps no entry of its own.
    void LoadConfiguration(Sorvex::IMutableDictionary*) override {}
    CView* CreatePanelView(CView* container) override;
};

class CSPMRUPanel final : public CSPGridPanel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Observes the file browser's service, whose recent list it shows.
    explicit CSPMRUPanel(CSPController* owner);
    ~CSPMRUPanel() override;

    int32_t PanelKind() const override { return kSPPanelRecent; }
    void Disconnect() override;
    void CreateConfiguration(TRecord* settings, Sorvex::IMutableDictionary* entry) override;
    CView* CreatePanelView(CView* container) override;
    // Drops the tile's file from the recent list.
    int32_t RemoveElement(CSPElementView* element) override;
    bool BuildContextMenu(CSPElementView* element, TValue* out) override;
    // Makes the tiles follow the recent list, reusing those there are.
    void RebuildList();
    // The change notice of the service.
    int32_t ChangedMessage(TMessage* message);

private:
    bool observing = false;
};
