// The sections of a favourites panel: CSPFavElementControllerBase answers the tiles of one
// section; CSPFavFilesController keeps the panel's favourite documents or templates in its
// configuration and shows them in the section's grid.
#pragma once

#include "core/kernel/object.h"
#include "ui/palettes/filebrowser/sp_element_controller.h"

#include <cstdint>

namespace Sorvex {
class IFileReference;
class IMutableArray;
class IMutableDictionary;
} // namespace Sorvex
class CSPElementsView;
class CSPFavouritePanel;
class CSPFileView;
class TMessage;
class TToken;

constexpr uint32_t kCSPFavElementControllerBaseClassTag = 0x17F9042;
constexpr uint32_t kCSPFavFilesControllerClassTag = 0x17FB042;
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

protected:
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
    CSPElementsView* MakeView();
    // Shows (an empty list made) or hides (the list removed) the section; whether it changed.
    bool ShowSection(bool on);
    // Adds the file at the position (negative: the end); a file listed already fails.
    void AddFile(Sorvex::IFileReference* reference, int32_t position);
    int32_t IndexOfFile(Sorvex::IFileReference* reference) const;
    int32_t Count() const;
    void UpdateDefaultMark();

    bool BuildContextMenu(CSPElementView* element, TValue* out) override;
    int32_t RemoveElement(CSPElementView* element) override;
    // A drag of a file's tile (of any panel) may drop into the section: the templates take
    // only templates. The token of a place names this controller with the 0-based place.
    bool AcceptDrag(CObject* dragger, CSPElementView* source, int32_t gap) override;
    bool ElementToken(int32_t gap, TToken* out) override;
    // Whether the file may stand in this section (a template only among the templates).
    bool Takes(Sorvex::IFileReference* reference) const;
    // The drop (the token's part the place): a file of this section moves there, another one
    // is added there; 0xAE818 for a drop the section cannot use.
    int32_t DropMessage(TMessage* message);
    // Moves the file to the 0-based place (as the list's move counts it); false when it is not
    // in the section.
    bool MoveFile(Sorvex::IFileReference* reference, int32_t place);

private:
    // The section's grid shows while the section does.
    void ShowGrid();
    CSPFileView* MakeTile(Sorvex::IFileReference* reference);

    Sorvex::IMutableDictionary* configuration; // counted
    uint32_t key;
    uint32_t sectionTag;
    Sorvex::IMutableArray* files = nullptr; // counted; null while hidden
};
