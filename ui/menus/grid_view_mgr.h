// CGridViewMgr: the abstract manager of a grid of cells (colours, patterns, dashes, symbols)
// that a list command offers after its text entries: it knows the cells' number, size and
// spacing, draws the cells that lie in the area being drawn, keeps an outline of the whole grid
// for quick visibility tests and answers the cells' values as properties. A concrete grid says
// how a cell is drawn, found and valued. The two grid list providers join a provider's text
// entries (1 to n) and the grid's cells (n + 1 on) into one list; a third joins a string
// list's entries and any grid source (a colour, dash or pattern grid).
#pragma once

#include "components/commands/command_interfaces.h"
#include "components/commands/list_provider.h"
#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"
#include "graphics/shapes/shape.h"

#include <cstdint>
#include <memory>

class CDomain;
class TIcon;
class IFocus;

constexpr uint32_t kCGridViewMgrClassTag = 0xBB842;
// The grid's properties: its cell count, its list kind, itself; the value of a cell (with the
// cell's 1-based number as parameter).
constexpr uint32_t kPropGridCellCount = 0x6A0AA;
constexpr uint32_t kPropGridListKind = 0x6A0CA;
constexpr uint16_t kGridListKind = 64;
constexpr uint32_t kPropGridCellValue = 0x6A01A;
// A cell number outside 1 .. cellCount.
constexpr int32_t kStatusNoSuchCell = static_cast<int32_t>(0x8003C048);
// The special cell that shows the grid's icon.
constexpr int16_t kIconCell = -1;
// The notice that makes a grid provider look its string list up again.
constexpr uint32_t kNoticeGridListChanged = 0x91019;
// A command flag: the list's values are the entry numbers themselves.
constexpr uint16_t kCmdValuesAreIndexes = 0x0200;

class CGridViewMgr : public CObject, public Sorvex::ISorvexGridUI {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CGridViewMgr(const CObject* owner);
    ~CGridViewMgr() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    void InitGridViewMgr(int32_t cellWidth, int32_t cellHeight, int32_t gap, int16_t extra,
                         int16_t iconId, CDomain* domain);

    // Draws the special cell -1 (the grid's icon); concrete grids draw the others.
    virtual void DrawCell(IFocus* focus, int16_t index, const TValue* value, const TRect& rect,
                          bool flag);
    // Two operations of concrete grids that nothing in the system calls.
    virtual void GridOperation1() = 0;
    virtual void GridOperation2() = 0;
    // Draws the cells of a grid of `columns` × `rows` at (x, y) that lie in the area being
    // drawn and answers the top of the row after the last one drawn. With `useOutline`, an
    // outline made for the same column count that the area does not touch draws nothing and
    // answers the grid's bottom; after drawing the outline is made anew.
    virtual int32_t Draw(IFocus* focus, int32_t x, int32_t y, int16_t columns, int16_t rows,
                         int32_t unused1, int32_t unused2, bool useOutline, bool cellFlag);
    // The 1-based cell that holds the value, 0 or less when none does.
    virtual int32_t FindCell(const TValue* value) = 0;
    virtual void CellValue(int16_t index, TValue* out) = 0;

    int16_t CellCount() const { return cellCount; }
    void SetCellCount(int16_t count) { cellCount = count; }
    int32_t CellWidth() const { return cellWidth; }
    int32_t CellHeight() const { return cellHeight; }
    int32_t Gap() const { return gap; }
    int16_t Extra() const { return extra; }
    const RShape& Outline() const { return outline; }

    // The grid source.
    int32_t Count() override { return cellCount; }
    int16_t ColumnCount(bool) override { return outlineColumns; }
    void GetCellSize(int32_t kind, ::TPoint* size) override;
    int32_t FramesCells(int32_t) override { return 0; }
    void DrawItem(int32_t index, int32_t kind, int32_t option, const ::TRect* cell,
                  IFocus* focus) override;
    void DrawValue(const TValue* value, int32_t kind, int32_t option, const ::TRect* cell,
                   IFocus* focus) override;
    int32_t GetIndex(const TValue* value) override { return FindCell(value); }
    void GetValue(int32_t index, TValue* out) override;
    void MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) override;
    void MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) override;

private:
    // Whether the outline, moved to (x, y), touches the area the focus draws.
    bool OutlineTouches(IFocus* focus, int32_t x, int32_t y);
    void MakeOutline(IFocus* focus, int32_t left, int32_t y, int16_t columns, int16_t rows);

    int16_t cellCount = 0;
    int16_t extra = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t gap = 0;
    CDomain* domain = nullptr;
    int16_t iconId = 0;
    std::unique_ptr<TIcon> icon; // the icon cell's pixel icon, made on first drawing
    int16_t outlineColumns = 0;
    RShape outline;
};

// The entries of a string-list resource, then the grid's cells. The string list may follow a
// property of the command's target that names it.
class TGridListProvider : public TStringListProvider {
public:
    TGridListProvider(CGridViewMgr* grid, const TResSpec* spec, uint32_t specProperty,
                      CObject* targetObject, uint32_t targetTag);
    ~TGridListProvider() override;

    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void Setup() override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetIndex(const TValue* value) override;
    void CalcSelection(const TValue* value, int32_t base) override;
    void HandleChangedNoti(TMessage* message, CObject* changed, uint32_t notice) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;
    // The list follows its resource and the grid: nothing else is taken.
    bool SetList(const TValue* value) override;

    CGridViewMgr* Grid() const { return grid; }
    bool TargetSays() const { return targetSays; }

private:
    CGridViewMgr* grid = nullptr;    // counted
    TResSpec spec;                   // the string list asked for
    TResSpec loaded;                 // the string list now loaded
    CObject* targetObject = nullptr; // counted, observed by the owner command
    uint32_t targetTag = 0;
    uint32_t specProperty = 0;
    bool targetSays = false;
    bool setupNeeded = false;
    bool setupRunning = false;
};

// The entries of a list object, then the grid's cells.
class TGridCListProvider : public TCListProvider {
public:
    TGridCListProvider(CGridViewMgr* grid, CObject* listObject);
    ~TGridCListProvider() override;

    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetIndex(const TValue* value) override;
    void CalcSelection(const TValue* value, int32_t base) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;

    CGridViewMgr* Grid() const { return grid; }

private:
    CGridViewMgr* grid = nullptr; // counted
};

// The entries of a string-list resource (none without one), then the cells of a grid source.
class TGridUIListProvider : public TStringListProvider {
public:
    // Takes a reference of the grid.
    TGridUIListProvider(Sorvex::ISorvexGridUI* grid, const TResSpec* spec);
    ~TGridUIListProvider() override;
    TGridUIListProvider(const TGridUIListProvider&) = delete;
    TGridUIListProvider& operator=(const TGridUIListProvider&) = delete;

    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetIndex(const TValue* value) override;
    void CalcSelection(const TValue* value, int32_t base) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;
    // The list is the resource's and the grid's: nothing else is taken.
    bool SetList(const TValue*) override { return false; }

    Sorvex::ISorvexGridUI* Grid() const { return grid; }

private:
    Sorvex::ISorvexGridUI* grid = nullptr; // counted
    TResSpec spec;
};
