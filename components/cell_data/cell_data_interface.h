// CCellDataInterface: how a component that draws data (the business chart) reads the cells of
// another one, a sheet or a piece of one. Coordinates are 1-based within the current range of
// cells that the interface offers; a source with several ranges hands out the next one through
// AcquireNextCellDataInterface. References made through it name cells of the source so that
// the reader follows them as the source changes.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class TAddress;
class TValue;

constexpr uint32_t kCCellDataInterfaceClassTag = 0x01497042;
// The value types the interface answers for cells and ranges.
constexpr uint32_t kCellDataTypeNumber = 0x00049840;
constexpr uint32_t kCellDataTypeDate = 0x000AF040;
constexpr uint32_t kCellDataTypeTime = 0x000AF840;
constexpr uint32_t kCellDataTypeText = 0x0004C040;
constexpr uint32_t kCellDataTypeComponent = 0x01454842;
// An empty range, or one of mixed types.
constexpr uint32_t kCellDataTypeMixed = 0x00032040;

class CCellDataInterface : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCellDataInterface(const CObject* owner);

    // The size of the current range, into each pointer that is given.
    virtual void GetSourceSize(int16_t* columns, int16_t* rows, int16_t* planes) = 0;
    // The cell's value; true when it has one.
    virtual bool GetCellValue(int16_t column, int16_t row, TValue* out) = 0;
    // The type of the block: the last type of a cell that has one, row by row; 0 when every
    // cell is empty. Sources that know their cells' types answer it themselves.
    virtual uint32_t GetTypeOfRange(int16_t firstColumn, int16_t firstRow, int16_t lastColumn,
                                    int16_t lastRow);
    virtual uint32_t GetTypeOfCell(int16_t column, int16_t row);
    // Whether references can be made (the source still exists); a copy of data makes none.
    virtual bool CanCreateReferences() { return false; }
    // A reference to the block, or to one cell, into *out (left as it was when none can be
    // made); freed with FreeReference.
    virtual void CreateReference(TAddress* /*out*/, int16_t /*firstColumn*/, int16_t /*firstRow*/,
                                 int16_t /*lastColumn*/, int16_t /*lastRow*/) {}
    virtual void CreateReference(TAddress* /*out*/, int16_t /*column*/, int16_t /*row*/) {}
    virtual void FreeReference(TAddress* /*address*/) {}
    // The interface moved to the source's next range (a reference for the caller), or null
    // when there is none.
    virtual CCellDataInterface* AcquireNextCellDataInterface() { return nullptr; }

protected:
    // A field of a delimited text as a cell's value: nothing for an empty unquoted field, else
    // a number, date or time when an unquoted field reads as one (with the reading settings of
    // the owner's document), else a string of the field; true when there is a value.
    bool FieldToValue(const char16_t* chars, int32_t count, bool quoted, TValue* out) const;
};
