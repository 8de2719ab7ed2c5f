// CSpCoordCommand: the command behind the size fields of a sheet selection: the total width of
// the selected columns, the total height of the selected rows, the column width, the row
// height, the four margins, the decimal position of the columns and the baseline of the rows.
// It reads the fields from the selection once, keeps one value per field with its state, links
// the totals with the sizes of one line, checks what is entered, collects it, and applies the
// collected values to the sheet as one undoable edit. Hidden lines take no part: with some
// selected lines hidden, a value reaches the visible ones only.
#pragma once

#include "components/commands/prop_command.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpContents;
class CSpSelection;
class CStr;

constexpr uint32_t kCSpCoordCommandClassTag = 0x0167D042;

// The fields by index: even ones belong to columns, odd ones to rows.
constexpr int kSpCoordFieldCount = 10;
constexpr int kSpCoordTotalWidth = 0;
constexpr int kSpCoordTotalHeight = 1;
constexpr int kSpCoordColumnWidth = 2;
constexpr int kSpCoordRowHeight = 3;
constexpr int kSpCoordLeftMargin = 4;
constexpr int kSpCoordTopMargin = 5;
constexpr int kSpCoordRightMargin = 6;
constexpr int kSpCoordBottomMargin = 7;
constexpr int kSpCoordDecimalPosition = 8;
constexpr int kSpCoordBaseline = 9;
// The property of each field.
extern const uint32_t kSpCoordFieldTags[kSpCoordFieldCount];

// The state bits of a field.
constexpr uint16_t kSpCoordHasValue = 0x01;
constexpr uint16_t kSpCoordMixed = 0x02;
constexpr uint16_t kSpCoordDefinite = 0x04;
constexpr uint16_t kSpCoordAllHidden = 0x08;
constexpr uint16_t kSpCoordRefresh = 0x10;
constexpr uint16_t kSpCoordShowZero = 0x20;

// The command's own properties: the selected row and column counts, and the selected columns
// (rows) as the selection answers them.
constexpr uint32_t kPropSpCoordRowCount = 0x0164C0CA;
constexpr uint32_t kPropSpCoordColumnCount = 0x0164C0DA;
constexpr uint32_t kPropSpCoordColumns = 0x0164C05A;
constexpr uint32_t kPropSpCoordRows = 0x0164C06A;

// The largest size of a line, in points.
constexpr int32_t kSpCoordMostPoints = 32000;

class CSpCoordCommand : public CPropCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A command of `target` (a sheet selection, or an actor whose chain leads to one).
    explicit CSpCoordCommand(CObject* target = nullptr, uint16_t commandFlags = 0);

    // The sheet selection the command sizes, or null.
    CSpSelection* SpSelection() const;
    using CPropCommand::Setup;
    // Reads the fields from the selection, the first time only.
    void Setup();

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The hidden switches of columns and rows.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    uint16_t State(int index) const { return fields[index].state; }
    // A field's value in points (0 without one).
    double Points(int index) const;
    // The text a field shows: the mixed text, or the value in points.
    void GetCoordText(int index, CStr* out) const;
    // A value entered into a field: a number of points (a 16.16 length, or a floating number);
    // checked against the field's limits (a range exception beyond them) and collected.
    void EnterValue(int index, const TValue* value);
    // A text typed into a field: a number of points, "pt" after it allowed. Not a number throws
    // 0x800B2818.
    void EnterText(int index, const std::u16string& text);
    // Whether anything was entered since the last apply.
    bool HasEntries() const { return !entries.empty(); }
    // Applies the collected values to the sheet as one undo step; answers 0x0003C028 when
    // something changed, else 0.
    int32_t PerformCollected();

private:
    struct TField {
        uint16_t state = 0;
        bool floating = false; // the totals hold floating points, the others 16.16
        double points = 0;
        Fixed fixed = 0;
    };
    struct TEntry {
        uint32_t tag;
        int index;     // -1 for a hidden switch
        bool on;       // the hidden switch's value
        double points; // the totals
        Fixed fixed;   // the other fields
    };

    CSpContents* Sheet() const;
    bool Rows(int index) const { return index % 2 != 0; }
    int16_t Visible(bool rows) const;
    bool AllHidden(bool rows) const;
    void SetPropValue(int index, double points);
    void SetMixed(int index);
    void SetNewValue(int index, double points);
    void Enter(uint32_t tag, int index, double points, Fixed fixed, bool on);
    void Drop(uint32_t tag);
    void ReadFields();
    void ChangeHiddenState(int index);

    TField fields[kSpCoordFieldCount];
    std::vector<TEntry> entries;
    int16_t rowCount = 0, columnCount = 0;
    int16_t hiddenRows = 0, hiddenColumns = 0;
    uint16_t coordFlags = 0;
    bool rowsPartlyHidden = false;
    bool columnsPartlyHidden = false;
};
