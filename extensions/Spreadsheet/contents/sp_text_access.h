// The cells of a sheet as a stream of text runs, for the services that read text one run after
// the other (plain-text export and converters, search, spelling, mail merge). Every cell of the
// range (plane by plane, row by row, column by column) gives one run: its text as shown,
// followed by a tab when further columns follow in the row, else by a carriage return; an
// empty cell gives the separator alone. A cell holding rich text hands over to that text's own
// access for its runs, and a cell holding a component shows it as a floating object.
// CSpTextAccess is the run reader of the export code (a CTextAccess);
// XMivoSpTextAccessInterface is the interface the text services read through.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "transfer/text_export/text_access.h"
#include "text/text_access/text_access.h"
#include "text/text_access/text_ranges.h"

#include <cstdint>
#include <string>

class CSpContents;
class CTextStyles;
class XSubAccessRangeIterator;
class XSpCellContainerRangeIterator;

constexpr uint32_t kCSpTextAccessClassTag = 0x165F042;
// The interface object refuses to be made without a sheet.
constexpr int32_t kStatusSpNoContents = static_cast<int32_t>(0x8003B018);
constexpr char16_t kSpColumnSeparator = 9;
constexpr char16_t kSpRowSeparator = 13;

// A zombie hold on a sheet, so that a reader notices when the sheet is deleted under it.
class TSpSheetHold {
public:
    explicit TSpSheetHold(CSpContents* contents);
    ~TSpSheetHold();
    TSpSheetHold(const TSpSheetHold&) = delete;
    TSpSheetHold& operator=(const TSpSheetHold&) = delete;

    // The sheet while it lives, else null.
    CSpContents* Live();

private:
    CSpContents* contents; // zombie-held
};

// The walk over the cells of a range that both accesses share. It holds the sheet through a
// zombie hold, so that a deleted sheet ends the reading.
class TSpTextCells {
public:
    explicit TSpTextCells(CSpContents* contents) : sheet(contents) {}

    // The sheet while it lives.
    CSpContents* Live() { return sheet.Live(); }
    // The range to walk: all zero stands for the whole sheet, whole lines become 1..16001, the
    // ends are cut to the used cells. A range with no cells left gives no runs.
    void Prepare(const T3DRange& range);
    // To the next cell; false past the last one (the walk is then over).
    bool Next();
    bool Open() const { return open; }
    const T3DRange& Range() const { return range; }
    const T3DCoords& Cell() const { return cell; }
    bool LastInRow() const { return cell.col >= range.colEnd - 1; }
    bool AtLastCell() const;
    bool SeveralCells() const;
    int32_t CellsLeft() const;
    // The current cell's kind, its text as shown (none for rich text), its rich-text part and
    // its value index.
    uint16_t ReadCell(std::u16string* text, uint32_t* part, int32_t* valueIndex = nullptr);
    char16_t Separator() const { return LastInRow() ? kSpRowSeparator : kSpColumnSeparator; }

private:
    TSpSheetHold sheet;
    T3DRange range;
    T3DCoords cell;
    bool open = false;
};

class CSpTextAccess : public CTextAccess {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The whole used sheet.
    explicit CSpTextAccess(CSpContents* contents);
    ~CSpTextAccess() override;

    void Initialize(const T3DRange& range);
    bool InfoSupported(uint32_t kind) override;
    bool PlusPlus(TTextRunDesc* run) override;
    void Reset() override;
    bool More() override;
    int32_t GetCharacters(int32_t index, uint16_t* buffer, int32_t count) override;
    bool GetRunInfo(uint32_t kind, void* out) override;
    int32_t ProgressUnitsRemaining() override;

private:
    void DropNested();
    // The characters of a rich text of several lines stay on one line among the cells.
    bool FlattenLines() const;

    TSpTextCells cells;
    T3DRange asked;
    uint16_t cellKind = 0;
    std::u16string runText;
    CTextAccess* nested = nullptr; // counted
    bool ownRun = true;
};

class XMivoSpTextAccessInterface final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextAccess, IVLTextAccessStyleInfo>> {
public:
    // The cells of the range (all zero: the whole sheet). Without a sheet it throws
    // kStatusSpNoContents.
    XMivoSpTextAccessInterface(CSpContents* contents, const T3DRange& range);

    // Iterators of the URL references, cross references, names, index entries, formulas and
    // floating objects; none for footnotes and other kinds.
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID& iid) override;
    void SetSoftHyphens(bool on) override;
    void Reset() override;
    bool NextRun() override;
    bool RunHasRanges() override;
    uint16_t SourceEncoding() override { return kTextAccessUnicode; }
    int16_t RunLanguage() override;
    int32_t RunLength() override;
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override;

    int32_t AcquireCharStyle(CDocument* target) override;
    int32_t AcquireParaStyle(CDocument*) override { return 0; }

    // The text styles in which character styles are reported (the sheet's by default).
    void SetTextStyles(CTextStyles* styles);
    // Where the current run starts in its cell's text (0 for the cell's first run).
    int32_t RunStartInCell() const { return runStart; }

private:
    ~XMivoSpTextAccessInterface() override;
    void DropNested();
    bool EnterNested(uint32_t part);
    // A cell holding a component: its floating-object iterator, when floating objects are read.
    bool EnterComponent(int32_t valueIndex);
    bool Step();

    TSpTextCells cells;
    T3DRange asked;
    uint16_t cellKind = 0;
    std::u16string runText;
    int32_t readPosition = 0;
    int32_t runStart = 0;
    ISorvexTextAccess* nested = nullptr; // counted
    bool ownRun = true;
    bool softHyphens = false;
    CTextStyles* textStyles = nullptr;
    static constexpr int kSubAccessKinds = 6;
    XSubAccessRangeIterator* subAccesses[kSubAccessKinds] = {};
};

// The iterator a reader keeps for one range kind: the same object all along, while the inner
// iterator it passes to is replaced cell by cell (null where the cell has none).
class XSubAccessRangeIterator final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRangeIterator>> {
public:
    XSubAccessRangeIterator() = default;
    void Reset() override;
    ISorvexTextRange* AcquireNext() override;
    bool More() override { return true; }

    // Takes the inner iterator (one reference of its own; null clears it).
    void SetInner(ISorvexTextRangeIterator* inner);
    bool HasInner() const { return inner != nullptr; }

private:
    ~XSubAccessRangeIterator() override;
    ISorvexTextRangeIterator* inner = nullptr;
};

// The component of one cell as a floating object of the cell's run. It answers the component's
// properties, and the cell's size (of its merged cells) as the object's bounds. Once its
// iterator is gone it lies nowhere.
class XSpreadsheetFloaterRange final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<ISorvexTextRange, IVLTextAccessFloatingObjectAccess>> {
public:
    XSpreadsheetFloaterRange(XSpCellContainerRangeIterator* iterator, CSpContents* contents,
                             int32_t valueIndex);

    // 1 while the cell's first run is current, 5 in its later runs and after a reset, 0 once
    // the iterator is gone.
    int32_t RunRelation() override;
    // The object stands at the start of the run: 0, or -1 once the iterator is gone or reset.
    int32_t RunStartOffset() override;
    int32_t RunEndOffset() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                        bool recordForm) override;
    // A cell's component is not changed through the text: throws CNotSupportedException.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    void Detach() { iterator = nullptr; }

private:
    ~XSpreadsheetFloaterRange() override = default;
    // Whether the range lies in the runs (its iterator lives and was not reset).
    bool Placed() const;

    XSpCellContainerRangeIterator* iterator; // not counted; null once it goes
    TSpSheetHold sheet;
    int32_t valueIndex;
};

// The floating objects of a cell that holds a component: its one range, handed out once.
class XSpCellContainerRangeIterator final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexTextRangeIterator>> {
public:
    // The access is not counted: it drops its iterators before it goes.
    XSpCellContainerRangeIterator(XMivoSpTextAccessInterface* access, CSpContents* contents,
                                  int32_t valueIndex);

    void Reset() override;
    ISorvexTextRange* AcquireNext() override;
    bool More() override { return true; }

    XMivoSpTextAccessInterface* Access() const { return access; }
    bool WasReset() const { return reset; }

private:
    ~XSpCellContainerRangeIterator() override;

    XMivoSpTextAccessInterface* access; // not counted
    XSpreadsheetFloaterRange* range;    // counted
    bool delivered = false;
    bool reset = false;
};
