// The cells of a sheet as a stream of text runs, for the services that read text one run after
// the other (plain-text export and converters, search, spelling, mail merge). Every cell of the
// range (plane by plane, row by row, column by column) gives one run: its text as shown,
// followed by a tab when further columns follow in the row, else by a carriage return; an
// empty cell gives the separator alone. A cell holding rich text hands over to that text's own
// access for its runs. CSpTextAccess is the run reader of the export code (a CTextAccess);
// XMivoSpTextAccessInterface is the interface the text services read through.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"
#include "transfer/text_export/text_access.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <string>

class CSpContents;
class CTextStyles;
class XSubAccessRangeIterator;

constexpr uint32_t kCSpTextAccessClassTag = 0x165F042;
// The interface object refuses to be made without a sheet.
constexpr int32_t kStatusSpNoContents = static_cast<int32_t>(0x8003B018);
constexpr char16_t kSpColumnSeparator = 9;
constexpr char16_t kSpRowSeparator = 13;

// The walk over the cells of a range that both accesses share. It holds the sheet through a
// zombie hold, so that a deleted sheet ends the reading.
class TSpTextCells {
public:
    explicit TSpTextCells(CSpContents* contents);
    ~TSpTextCells();
    TSpTextCells(const TSpTextCells&) = delete;
    TSpTextCells& operator=(const TSpTextCells&) = delete;

    // The sheet while it lives.
    CSpContents* Live();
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
    // The current cell's kind, its text as shown (none for rich text) and its rich-text part.
    uint16_t ReadCell(std::u16string* text, uint32_t* part);
    char16_t Separator() const { return LastInRow() ? kSpRowSeparator : kSpColumnSeparator; }

private:
    CSpContents* contents; // zombie-held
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

class XMivoSpTextAccessInterface final : public ISorvexTextAccess, public IVLTextAccessStyleInfo {
public:
    // The cells of the range (all zero: the whole sheet). Without a sheet it throws
    // kStatusSpNoContents.
    XMivoSpTextAccessInterface(CSpContents* contents, const T3DRange& range);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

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

private:
    ~XMivoSpTextAccessInterface();
    void DropNested();
    bool EnterNested(uint32_t part);
    bool Step();

    int32_t refCount = 1;
    TSpTextCells cells;
    T3DRange asked;
    uint16_t cellKind = 0;
    std::u16string runText;
    int32_t readPosition = 0;
    ISorvexTextAccess* nested = nullptr; // counted
    bool ownRun = true;
    bool softHyphens = false;
    CTextStyles* textStyles = nullptr;
    static constexpr int kSubAccessKinds = 6;
    XSubAccessRangeIterator* subAccesses[kSubAccessKinds] = {};
};

// The iterator a reader keeps for one range kind: the same object all along, while the inner
// iterator it passes to is replaced cell by cell (null where the cell has none).
class XSubAccessRangeIterator final : public ISorvexTextRangeIterator {
public:
    XSubAccessRangeIterator() = default;
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    void Reset() override;
    ISorvexTextRange* AcquireNext() override;
    bool More() override { return true; }

    // Takes the inner iterator (one reference of its own; null clears it).
    void SetInner(ISorvexTextRangeIterator* inner);
    bool HasInner() const { return inner != nullptr; }

private:
    ~XSubAccessRangeIterator();
    int32_t refCount = 1;
    ISorvexTextRangeIterator* inner = nullptr;
};
