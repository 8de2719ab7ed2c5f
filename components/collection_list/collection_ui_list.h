// CCollectionUIList: an array of a simple collection shown as a list of rows, each row one
// dictionary of the array and each column one key of those dictionaries (a text string). Lists
// and palettes read the row count and the cells as properties (the row as an index parameter)
// and write cells the same way; every change reaches the list's observers as a list-change
// message (rows 1-based). A list made for a collection controller takes its columns from the
// controller's key table, and its rows may also be text strings (their text is the row's name),
// hold dictionaries under a key, and be deleted with the Delete message.
#pragma once

#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <utility>
#include <vector>

class CStr;
class TMessage;

namespace Sorvex {
class IMutableArray;
class IDictionary;
class XCollectionController;
} // namespace Sorvex

constexpr uint32_t kCCollectionUIListClassTag = 0xCB042;
// The Delete message of a list item (its direct parameter the item's token).
constexpr uint32_t kMsgDeleteItem = 0x7D064;
// Item properties: the item's token, and the name of a text item.
constexpr uint32_t kPropItemToken = 0x7D11A;
constexpr uint32_t kPropItemName = 0x6A03A;
constexpr uint32_t kPropItemTitle = 0x7D01A;
// The list property that list controls ask of the collection's lists (always 0x100).
constexpr uint32_t kPropCollectionListKind = 0x10481A;
constexpr uint16_t kCollectionListKindValue = 0x100;

class CCollectionUIList : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The columns: property tag and the dictionary key (name atom) it reads.
    using TColumns = std::vector<std::pair<uint32_t, uint32_t>>;
    CCollectionUIList(Sorvex::IMutableArray* array, TColumns columns);
    // The controller's list: its columns are the controller's key table (one reference on both;
    // the controller hands this list out while it lives).
    CCollectionUIList(Sorvex::XCollectionController* controller, Sorvex::IMutableArray* array);
    ~CCollectionUIList() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // What the owner says of a cell edit that comes as a property: 0 takes it, a negative
    // status refuses it (the cell stays).
    using TCellCheck = int32_t (*)(void* context, int32_t row, uint32_t column, const CStr& text);
    void SetCellCheck(TCellCheck check, void* context) {
        cellCheck = check;
        cellCheckContext = context;
    }

    int32_t Count() const;
    // The cell's text into `out`; false when the row has no text under the column's key.
    bool GetCell(int32_t row, uint32_t column, CStr* out) const;
    // Writes the cell and tells the observers (a change of kind 7 with the column).
    void SetCell(int32_t row, uint32_t column, const CStr& text);
    // Removes the row's dictionary and tells the observers (kind 3).
    void DeleteRow(int32_t row);
    // Tells the observers of a change that the array's owner made itself.
    void Notify(int32_t kind, int32_t row, int32_t second = 0);
    // The Delete message: removes the item its token names.
    int32_t DeleteItem(TMessage* message);

private:
    uint32_t KeyOf(uint32_t column) const;
    int32_t GetItemProperty(int32_t row, uint32_t tag, TValue* out);
    int32_t SetItemProperty(int32_t row, uint32_t tag, const TValue* value);

    Sorvex::XCollectionController* controller = nullptr; // counted
    Sorvex::IMutableArray* array;                        // counted
    TColumns columns;
    TCellCheck cellCheck = nullptr;
    void* cellCheckContext = nullptr;
};
