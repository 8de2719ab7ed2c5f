// The sections of a favourites panel: CSPFavElementControllerBase answers the tiles of one
// section; CSPFavNewWithController keeps the kinds of component the panel offers for new
// documents; CSPFavFilesController keeps the panel's favourite documents or templates;
// CSPFavMRUController shows the newest of the program's recent files. Each keeps its content in
// the panel's configuration and shows it in the section's grid.
#pragma once

#include "core/kernel/object.h"
#include "ui/palettes/filebrowser/sp_element_controller.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IFileReference;
class ISorvexMenu;
class IMutableArray;
class IMutableDictionary;
} // namespace Sorvex
class CSPElementsView;
class CSPFavouritePanel;
class CSPFileView;
class CSPService;
class TMessage;
class TToken;

constexpr uint32_t kCSPFavElementControllerBaseClassTag = 0x17F9042;
constexpr uint32_t kCSPFavNewWithControllerClassTag = 0x17F9842;
constexpr uint32_t kCSPFavFilesControllerClassTag = 0x17FB042;
constexpr uint32_t kCSPFavMRUControllerClassTag = 0x17FC042;
// The tags of the new-with and recent sections' grids.
constexpr uint32_t kSPNewWithSectionTag = 0x17F2027;
constexpr uint32_t kSPRecentSectionTag = 0x17F2057;
// Whether a component kind is in the new-with section (its tag the parameter).
constexpr uint32_t kPropSPComponentShown = 0x17F205A;
// The recent section's count when a panel shows no count of its own; the longest it shows.
constexpr int32_t kSPDefaultRecentCount = 4;
// The section tags of the favourite documents and templates (also their grids' tags).
constexpr uint32_t kSPDocumentsSectionTag = 0x17F2037;
constexpr uint32_t kSPStationerySectionTag = 0x17F2047;
// A file that is in the section already.
constexpr int32_t kStatusFavouriteListed = static_cast<int32_t>(0x817F2018);

class CSPFavElementControllerBase : public CObject, public Sorvex::ISPElementController {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSPFavElementControllerBase(CSPFavouritePanel* panel);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    CSPController* Controller() override;
    CSPFavouritePanel* Panel() const { return panel; }
    CSPElementsView* SectionView() const { return sectionView; }
    // The panel's views are gone.
    void ForgetView() { sectionView = nullptr; }
    virtual void Disconnect() { panel = nullptr; }
    virtual bool IsShown() const = 0;
    // Makes the section's grid (one reference), filled with the section's tiles and shown while
    // the section is.
    virtual CSPElementsView* MakeView() = 0;
    virtual void UpdateDefaultMark() {}

protected:
    // A new grid with the tag whose tiles this controller answers.
    CSPElementsView* NewGrid(uint32_t tag);
    // The section's grid (and its frame) shows while the section does.
    void ShowGrid();
    // The grid's tiles all go.
    void ClearGrid();

    CSPFavouritePanel* panel;               // not counted
    CSPElementsView* sectionView = nullptr; // not counted: the panel's view holds it
};

class CSPFavFilesController final : public CSPFavElementControllerBase {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The section under the key of the configuration ("Documents" or "Stationery").
    CSPFavFilesController(CSPFavouritePanel* panel, uint32_t key, uint32_t sectionTag,
                          Sorvex::IMutableDictionary* configuration);
    ~CSPFavFilesController() override;

    bool IsShown() const override { return files != nullptr; }
    uint32_t SectionTag() const { return sectionTag; }
    // Makes the section's grid (one reference) with a tile per file that is still there; the
    // entries of files that are gone leave the configuration.
    CSPElementsView* MakeView() override;
    // Shows (an empty list made) or hides (the list removed) the section; whether it changed.
    bool ShowSection(bool on);
    // Adds the file at the position (negative: the end); a file listed already fails.
    void AddFile(Sorvex::IFileReference* reference, int32_t position);
    int32_t IndexOfFile(Sorvex::IFileReference* reference) const;
    int32_t Count() const;
    void UpdateDefaultMark() override;

    bool BuildContextMenu(CSPElementView* element, TValue* out) override;
    int32_t RemoveElement(CSPElementView* element) override;
    // A drag of a file's tile (of any panel), or of files from another program, may drop into
    // the section: the templates take only templates. The token of a place names this controller
    // with the 0-based place.
    bool AcceptDrag(CObject* dragger, CSPElementView* source, int32_t gap) override;
    bool ElementToken(int32_t gap, TToken* out) override;
    // Whether the file may stand in this section (a template only among the templates).
    bool Takes(Sorvex::IFileReference* reference) const;
    // The drop (the token's part the place): a file of this section moves there, another one
    // is added there; files from another program that the program opens (or PDF files) are
    // added there in their order, one listed already moving there; 0xAE818 for a drop the
    // section cannot use.
    int32_t DropMessage(TMessage* message);
    // Moves the file to the 0-based place (as the list's move counts it); false when it is not
    // in the section.
    bool MoveFile(Sorvex::IFileReference* reference, int32_t place);

private:
    CSPFileView* MakeTile(Sorvex::IFileReference* reference);
    int32_t DropOutsideFiles(TMessage* message, int32_t place);

    Sorvex::IMutableDictionary* configuration; // counted
    uint32_t key;
    uint32_t sectionTag;
    Sorvex::IMutableArray* files = nullptr; // counted; null while hidden
};

class CSPFavNewWithController final : public CSPFavElementControllerBase {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The section of the configuration's "Components" (hidden while there is none).
    CSPFavNewWithController(CSPFavouritePanel* panel, Sorvex::IMutableDictionary* configuration);
    ~CSPFavNewWithController() override;

    bool IsShown() const override { return components != nullptr; }
    // A tile per kind of the section that the program offers; kinds it does not offer (an
    // extension that is gone) keep their place in the configuration without a tile.
    CSPElementsView* MakeView() override;
    // The kinds, in their order.
    std::vector<uint32_t> Components() const;
    int32_t IndexOfComponent(uint32_t tag) const;
    // Adds the kind at the position (negative or past the end: the end); the section shows.
    void AddComponent(uint32_t tag, int32_t position);
    // The section holds exactly these kinds: those it has keep their place, the others go and
    // the new ones join at the end. Answers whether the section was hidden before.
    bool SetComponents(const std::vector<uint32_t>& tags);
    // Hides the section: its kinds leave the configuration. Whether it changed.
    bool HideSection();
    void UpdateDefaultMark() override;

    // Properties with a component's tag as parameter: 0x17F205A whether it is in the section
    // (set: true adds it at the end, false removes it).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // A tile's menu (use for New, remove), and for the tile or the empty section the sub-menu
    // that ticks the kinds the section shows.
    bool BuildContextMenu(CSPElementView* element, TValue* out) override;
    void AddKindsMenu(Sorvex::ISorvexMenu* menu);
    int32_t RemoveElement(CSPElementView* element) override;
    // Only a kind's tile drops here: one of this section moves, another one is added.
    bool AcceptDrag(CObject* dragger, CSPElementView* source, int32_t gap) override;
    bool ElementToken(int32_t gap, TToken* out) override;
    int32_t DropMessage(TMessage* message);
    // Moves the kind to the 0-based gap; false when it is not in the section.
    bool MoveComponent(uint32_t tag, int32_t place);

private:
    CSPElementView* MakeTile(uint32_t tag, uint32_t defaultTag);

    Sorvex::IMutableDictionary* configuration;   // counted
    Sorvex::IMutableArray* components = nullptr; // counted; null while hidden
};

class CSPFavMRUController final : public CSPFavElementControllerBase {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The count is the configuration's "MRUCount" (hidden without one); observes the service
    // whose recent list it shows.
    CSPFavMRUController(CSPFavouritePanel* panel, Sorvex::IMutableDictionary* configuration);
    ~CSPFavMRUController() override;

    void Disconnect() override;
    bool IsShown() const override { return count >= 0; }
    int32_t Count() const { return count; }
    CSPElementsView* MakeView() override;
    // Shows the newest `count` recent files, or hides the section; whether it changed.
    bool ShowRecent(bool show, int32_t newCount);
    // The tiles follow the service's recent list.
    void Refill();
    int32_t ChangedMessage(TMessage* message);

    // The file leaves the program's recent list (and so every recent section).
    int32_t RemoveElement(CSPElementView* element) override;
    bool BuildContextMenu(CSPElementView* element, TValue* out) override;

private:
    CSPService* Service() const;

    Sorvex::IMutableDictionary* configuration; // counted
    int32_t count = -1;
    CSPService* observed = nullptr; // not counted: the service outlives the panels
};

// The kinds of component a new favourites panel offers at first (the page layout among them).
std::vector<uint32_t> SPPresetComponents();

// Makes the grid's file tiles show the first `limit` files of the service's recent list (all of
// them for a negative limit), reusing the file tiles there are and dropping those left over.
void FillRecentTiles(CSPElementsView* grid, Sorvex::ISPElementController* controller,
                     CSPService* service, int32_t limit);
