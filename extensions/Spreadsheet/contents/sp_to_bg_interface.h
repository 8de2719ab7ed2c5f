// The cell-data interfaces a sheet offers the business chart: CSpToBGInterface over one range
// of a sheet; CSpSelToBGInterface over the ranges of a sheet selection, one after the other;
// CSpScrapToBGInterface over the copied ranges of a clipboard sheet, whose references name the
// cells of the sheet they were copied from, so that a chart follows them. A range of whole lines
// is trimmed to the cells that hold something, so that a chart of whole columns shows the
// rows down to the last filled cell only.
#pragma once

#include "components/cell_data/cell_data_interface.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class CSpContents;
class CSpScrap;
class CSpSelection;

constexpr uint32_t kCSpToBGInterfaceClassTag = 0x01667042;
constexpr uint32_t kCSpSelToBGInterfaceClassTag = 0x01667842;
constexpr uint32_t kCSpScrapToBGInterfaceClassTag = 0x01668042;

class CSpToBGInterface : public CCellDataInterface {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpToBGInterface(const CObject* owner, CSpContents* source);
    ~CSpToBGInterface() override;

    void GetSourceSize(int16_t* columns, int16_t* rows, int16_t* planes) override;
    bool GetCellValue(int16_t column, int16_t row, TValue* out) override;
    uint32_t GetTypeOfRange(int16_t firstColumn, int16_t firstRow, int16_t lastColumn,
                            int16_t lastRow) override;
    uint32_t GetTypeOfCell(int16_t column, int16_t row) override;
    bool CanCreateReferences() override;
    void CreateReference(TAddress* out, int16_t firstColumn, int16_t firstRow, int16_t lastColumn,
                         int16_t lastRow) override;
    void CreateReference(TAddress* out, int16_t column, int16_t row) override;
    void FreeReference(TAddress* address) override;
    CCellDataInterface* AcquireNextCellDataInterface() override;

    // The sheet whose cells are read, or null when it no longer exists.
    virtual CSpContents* SourceSheet();
    // Moves to the next range of the source; false when there is none.
    virtual bool NextRange();

    // The current range becomes the range, trimmed to the used cells.
    void SetRange(const T3DRange& range);
    const T3DRange& CurrentRange() const { return current; }
    uint32_t LastReference() const { return lastReference; }

protected:
    // The range trimmed for the chart (all zero when it cannot be made proper).
    T3DRange Trimmed(const T3DRange& range);
    void FreeLastReference();
    // The type the chart reads of a cell of the source, 0 for none.
    uint32_t TypeAt(const T3DCoords& cell);
    T3DCoords CellAt(int16_t column, int16_t row) const;

    CSpContents* sheet; // zombie-held
    T3DRange current;
    uint32_t lastReference = 0;
    // The sheet the last reference was made on: the source sheet (held by this interface or,
    // for a clipboard sheet, by the subclass).
    CSpContents* referenceSheet = nullptr;
};

class CSpSelToBGInterface : public CSpToBGInterface {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpSelToBGInterface(const CObject* owner, CSpContents* source, CSpSelection* selection);
    ~CSpSelToBGInterface() override;
    bool NextRange() override;

private:
    CSpSelection* selection; // zombie-held
    int32_t next = 0;
};

class CSpScrapToBGInterface : public CSpToBGInterface {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpScrapToBGInterface(const CObject* owner, CSpScrap* scrap);
    ~CSpScrapToBGInterface() override;
    // The sheet the clipboard sheet's cells were copied from.
    CSpContents* SourceSheet() override;
    bool NextRange() override;

private:
    CObject* scrapSource; // zombie-held
    int32_t next = 0;
};
