// The colour grid of the formatting palette's fill choices: the colours of the document whose
// selection the palette works on (as its colour menus list them: its own colours by name, then
// None and Registration), followed by the palette's fixed colours. A document colour chosen
// there fills with that colour itself (a colour reference), so that the fill follows the colour
// when it is changed, prints on its spot plate and is saved as the document's colour.
#pragma once

#include "components/commands/command_interfaces.h"
#include "core/kernel/interface_impl.h"
#include "graphics/values/colour.h"
#include "ui/menus/grid_view_mgr.h"

#include <cstdint>
#include <vector>

class CColorList;

class TDocuColorGrid final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexGridUI>> {
public:
    // One document colour cell: the colour's index in its list, its value and its kind.
    struct TCell {
        int32_t index = 0;
        TDirectColor color;
        int16_t kind = 0;
        bool operator==(const TCell&) const = default;
    };

    // Takes a reference of the fixed colours (may be null: document colours only).
    explicit TDocuColorGrid(Sorvex::ISorvexGridUI* fixed);
    ~TDocuColorGrid() override;
    TDocuColorGrid(const TDocuColorGrid&) = delete;
    TDocuColorGrid& operator=(const TDocuColorGrid&) = delete;

    // The cells now offered are the colours of `colors` (none for null). The list is only
    // read here: the grid keeps what it shows, never the list. Answers whether that changed.
    bool ShowColors(CColorList* colors);
    const std::vector<TCell>& Cells() const { return cells; }
    Sorvex::ISorvexGridUI* Fixed() const { return fixed; }

    int32_t Count() override;
    int16_t ColumnCount(bool forMenu) override;
    void GetCellSize(int32_t kind, ::TPoint* size) override;
    int32_t FramesCells(int32_t kind) override;
    void DrawItem(int32_t index, int32_t kind, int32_t option, const ::TRect* cell,
                  IFocus* focus) override;
    void DrawValue(const TValue* value, int32_t kind, int32_t option, const ::TRect* cell,
                   IFocus* focus) override;
    // A document colour (a reference to it, or a token of it) is its cell; any other colour
    // the fixed cell that equals it.
    int32_t GetIndex(const TValue* value) override;
    // A document colour's cell gives a colour reference to it.
    void GetValue(int32_t index, TValue* out) override;
    void MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) override;
    void MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) override;

private:
    int32_t Own() const { return static_cast<int32_t>(cells.size()); }
    // The cell of the colour the value names, 0 when it names no document colour shown.
    int32_t CellOfValue(const TValue* value) const;

    Sorvex::ISorvexGridUI* fixed = nullptr; // counted
    std::vector<TCell> cells;
    const CColorList* shown = nullptr; // compared only, never used
};

// The choices of a fill colour: the document's colours (followed as the target's document and
// its colours change) and then the fixed ones, as cells of one grid.
class TDocuColorGridProvider final : public TGridUIListProvider {
public:
    // Takes a reference of the grid.
    explicit TDocuColorGridProvider(TDocuColorGrid* grid);
    ~TDocuColorGridProvider() override;
    TDocuColorGridProvider(const TDocuColorGridProvider&) = delete;
    TDocuColorGridProvider& operator=(const TDocuColorGridProvider&) = delete;

    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    // Looks at the document of the owner's target first.
    void Setup() override;
    void SetOwner(CCommand* owner) override;
    // A colour made, changed or deleted: the owner sets itself up again.
    int32_t HandleListNoti(TMessage* message, CObject* changed) override;
    void HandleChangedNoti(TMessage* message, CObject* changed, uint32_t notice) override;

private:
    // The owner command observes the plain colour list of the colours shown (counted).
    void Watch(CObject* rows);

    TDocuColorGrid* colours; // the grid the base holds
    CObject* watched = nullptr;
};
