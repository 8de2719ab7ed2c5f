/*
 * Turns a delimited text into a grid of values in two stages. Construction copies the source's
 * runs into one string and measures the grid; later calls read only that string. SkipField is the
 * shared scanner, so measuring, positioning and cutting out a cell agree on where a field ends.
 * currentRow, currentColumn and fieldStart form one cursor and have to change together, while
 * sequentialColumn and sequentialRow keep a separate place for GetValueAndForward. Even a plain
 * cell read moves the cursor, so calls on one reader share changing state.
 */
#include "calc/cell_data/text_access_data_interface.h"

#include "components/cell_data/tab_sep_text_data_interface.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/value.h"
#include "text/text_access/text_access.h"
#include "transfer/text_export/text_access.h"

#include <algorithm>
#include <limits>

TClass CTextAccessDataInterface::sClass(kCTextAccessDataInterfaceClassTag,
                                        kCCellDataInterfaceClassTag, 0,
                                        &CTextAccessDataInterface::RegisterClass);

namespace {

constexpr char16_t kLineEnd = 13;
constexpr char16_t kNoCharacter = 0xFFFF;
// The end mark every text of the program ends with: no cell holds it.
constexpr char16_t kEndOfText = 0xE835;
// A run is read in pieces of this many characters at most.
constexpr int32_t kRunPiece = 4096;
// Rows and columns are kept as int16_t, so the measured grid is cut off at 32767 each way and
// cells beyond that cannot be addressed.
constexpr int32_t kMostCells = std::numeric_limits<int16_t>::max();

bool IsWhite(char16_t ch, bool noTab) {
    // Without a script manager only the space and, where allowed, the tab count as white space.
    if (!gScriptMngr) return ch == u' ' || (!noTab && ch == u'\t');
    return noTab ? gScriptMngr->IsWhiteSpaceNoTab(ch) : gScriptMngr->IsWhiteSpace(ch);
}

} // namespace

void CTextAccessDataInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CTextAccessDataInterface), nullptr);
}

CTextAccessDataInterface::CTextAccessDataInterface(const CObject* owner, CTextAccess* given,
                                                   char16_t quoteChar, char16_t separatorChar)
    : CCellDataInterface(owner), access(given), quote(quoteChar), separator(separatorChar) {
    if (access) access->AddRef();
    ReadTextOrLetGo();
}

CTextAccessDataInterface::CTextAccessDataInterface(const CObject* owner, ISorvexTextAccess* given,
                                                   char16_t quoteChar, char16_t separatorChar)
    : CCellDataInterface(owner), face(given), quote(quoteChar), separator(separatorChar) {
    if (face) face->AddRef();
    ReadTextOrLetGo();
}

void CTextAccessDataInterface::ReadTextOrLetGo() {
    // A reader that cannot be made gives back the access it took: no destructor runs for it.
    try {
        ReadText();
    } catch (...) {
        if (access) access->Release();
        if (face) face->Release();
        access = nullptr;
        face = nullptr;
        throw;
    }
}

CTextAccessDataInterface::~CTextAccessDataInterface() {
    if (access) access->Release();
    if (face) face->Release();
}

// Gathers one whole run in runBuffer and answers true only when it holds characters; empty runs
// are passed over, so false means the source is exhausted.
bool CTextAccessDataInterface::NextTextRun() {
    runBuffer.clear();
    if (face) {
        while (face->NextRun()) {
            const int32_t length = face->RunLength();
            if (length < 1) continue;
            std::u16string piece(static_cast<size_t>(std::min(length, kRunPiece)) + 1, u'\0');
            // One run can take several calls: a run of 10000 characters gets a buffer of 4097, and
            // the loop appends pieces until the source answers zero or less.
            for (;;) {
                const int32_t n =
                    face->GetCharacters(piece.data(), static_cast<int32_t>(piece.size()));
                if (n <= 0) break;
                runBuffer.append(piece.data(),
                                 static_cast<size_t>(std::min<int32_t>(n, piece.size())));
            }
            if (!runBuffer.empty()) return true;
        }
        return false;
    }
    if (access) {
        TTextRunDesc run;
        while (access->PlusPlus(&run)) {
            if (run.length < 1) continue;
            std::vector<uint16_t> piece(static_cast<size_t>(std::min(run.length, kRunPiece)) + 1);
            // This source is told where to read from, so the offset has to advance by exactly what
            // was appended, or characters would be repeated or lost.
            for (int32_t offset = 0;;) {
                const int32_t n =
                    access->GetCharacters(offset, piece.data(), static_cast<int32_t>(piece.size()));
                if (n <= 0) break;
                // The answer is capped at the buffer's size, so a larger count cannot make the
                // append read past the buffer.
                const size_t taken = std::min<size_t>(static_cast<size_t>(n), piece.size());
                runBuffer.append(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(taken));
                offset += static_cast<int32_t>(taken);
            }
            if (!runBuffer.empty()) return true;
            run = TTextRunDesc();
        }
    }
    return false;
}

void CTextAccessDataInterface::ReadText() {
    text.clear();
    // The source may have been read before, so it is rewound first; otherwise the text could start
    // in the middle.
    if (face) face->Reset();
    if (access) access->Reset();
    while (NextTextRun())
        for (char16_t ch : runBuffer)
            if (ch != kEndOfText) text.push_back(ch);
    runBuffer.clear();
    CalcSourceSize();
}

// Counts with the same scanner that later finds the cells. With tab separators, "a", tab, "b",
// line end, "c" gives a separated field (widest becomes 2), a field that ends its line (lines
// becomes 1) and an open field that stops the loop; the rest holds "c", so the grid is 2 columns
// by 2 rows.
void CTextAccessDataInterface::CalcSourceSize() {
    const auto* chars = text.data();
    const auto count = static_cast<int32_t>(text.size());
    int32_t q = 0, lineStart = 0, lines = 0, fields = 1, widest = 1;
    for (;;) {
        bool quoted = false;
        const int answer = SkipField(chars, count, &q, quote, separator, &quoted);
        if (answer == kTextFieldSeparated) {
            widest = std::max(widest, ++fields);
        } else if (answer == kTextFieldEndsLine) {
            ++lines;
            fields = 1;
            lineStart = q;
        } else {
            break;
        }
    }
    // A last line without an end counts when it holds characters.
    int32_t rest = lineStart;
    // The test on fields keeps a last line made only of separators, such as a single tab, which
    // the white space test alone would drop.
    if (SkipWhiteSpaceInBuffer(chars, count, &rest, false) || fields > 1) ++lines;
    // An empty text still gives a grid of one cell, since both sizes are at least 1.
    rows = static_cast<int16_t>(std::clamp(std::max(lines, 1), 1, kMostCells));
    columns = static_cast<int16_t>(std::clamp(widest, 1, kMostCells));
    currentRow = currentColumn = 1;
    fieldStart = 0;
    // No column has been read yet; GetValueAndForward takes any column below 1 as the first.
    sequentialColumn = -1;
    sequentialRow = 1;
}

bool CTextAccessDataInterface::SkipWhiteSpaceInBuffer(const char16_t* chars, int32_t count,
                                                      int32_t* q, bool noTab) {
    while (*q < count) {
        const char16_t ch = chars[*q];
        // A line end stops the skipping and answers true, so an empty line is still seen as
        // something to read and SkipField can end it.
        if (ch == kLineEnd || !IsWhite(ch, noTab)) return ch != kNoCharacter;
        ++*q;
    }
    return false;
}

// Scans one field and leaves *q just past the character that ended it, ready for the next call.
// For 'a''b' the second quote closes the quotation, the third reopens it because closed is still
// set, and the last closes it again, so *quoted is true.
int CTextAccessDataInterface::SkipField(const char16_t* chars, int32_t count, int32_t* q,
                                        char16_t quoteChar, char16_t separatorChar, bool* quoted) {
    bool closed = false;
    if (quoted) *quoted = false;
    if (*q >= count) return kTextFieldOpen;
    // A tab that separates fields must not be skipped as white space, or empty fields would vanish
    // and later cells would shift left.
    if (!SkipWhiteSpaceInBuffer(chars, count, q, separatorChar == u'\t') &&
        (*q >= count || chars[*q] != kLineEnd))
        return kTextFieldOpen;
    bool inQuotes = false;
    bool atStart = true;
    while (*q < count) {
        const char16_t ch = chars[(*q)++];
        // Tested before the quotation state, so a quote left open ends with its line and cannot
        // swallow the rows below. A separator inside quotes, by contrast, is passed over as text.
        if (ch == kNoCharacter || ch == kLineEnd) {
            if (quoted) *quoted = closed;
            return kTextFieldEndsLine;
        }
        if (inQuotes) {
            if (ch == quoteChar) {
                inQuotes = false;
                closed = true;
            }
            continue;
        }
        // A quote opens a quotation at the field's start, or again right after one closed (a
        // doubled quote); elsewhere it is an ordinary character, as in "it's".
        if (ch == quoteChar && (atStart || closed)) {
            inQuotes = true;
            closed = false;
            atStart = false;
            continue;
        }
        if (ch == separatorChar) {
            if (quoted) *quoted = closed;
            return kTextFieldSeparated;
        }
        atStart = false;
        // Any ordinary character after a closing quote clears the mark, so 'a'b is not reported as
        // quoted and a later quote in it does not reopen a quotation.
        closed = false;
    }
    if (quoted) *quoted = closed;
    return kTextFieldOpen;
}

void CTextAccessDataInterface::GetSourceSize(int16_t* columnsOut, int16_t* rowsOut,
                                             int16_t* planes) {
    if (columnsOut) *columnsOut = columns;
    if (rowsOut) *rowsOut = rows;
    if (planes) *planes = 1;
}

bool CTextAccessDataInterface::SetReadPos(int16_t column, int16_t row) {
    if ((!access && !face) || row < 1 || row > rows || column < 1 || column > columns) return false;
    // Set before the search, so a position inside the grid is remembered for GetValueAndForward
    // even when its row turns out to be too short.
    sequentialColumn = column;
    sequentialRow = row;
    // The scanner only moves forwards, so an earlier cell means starting again from the first.
    // Going from column 3 to column 1 of row 2 rescans row 1; going to column 4 continues from
    // fieldStart.
    if (row < currentRow || (row == currentRow && column < currentColumn)) {
        currentRow = currentColumn = 1;
        fieldStart = 0;
    }
    const auto* chars = text.data();
    const auto count = static_cast<int32_t>(text.size());
    while (currentRow < row) {
        bool quoted = false;
        const int answer = SkipField(chars, count, &fieldStart, quote, separator, &quoted);
        if (answer == kTextFieldOpen) return false;
        if (answer == kTextFieldEndsLine) {
            ++currentRow;
            currentColumn = 1;
        } else {
            ++currentColumn;
        }
    }
    while (currentColumn < column) {
        int32_t q = fieldStart;
        bool quoted = false;
        // The row ends before the column: the position stays at its last field.
        if (SkipField(chars, count, &q, quote, separator, &quoted) != kTextFieldSeparated)
            return false;
        fieldStart = q;
        ++currentColumn;
    }
    return true;
}

bool CTextAccessDataInterface::GetCellValue(int16_t column, int16_t row, TValue* out) {
    TValue value;
    if (out) out->Dispose();
    // SetReadPos moves the sequential position; restoring it lets single cells be read in between
    // without disturbing a forward pass.
    const int16_t keepColumn = sequentialColumn, keepRow = sequentialRow;
    const bool placed = SetReadPos(column, row);
    sequentialColumn = keepColumn;
    sequentialRow = keepRow;
    if (!placed) return false;
    const auto* chars = text.data();
    const auto count = static_cast<int32_t>(text.size());
    int32_t q = fieldStart;
    bool quoted = false;
    const int answer = SkipField(chars, count, &q, quote, separator, &quoted);
    // A separator or line end has already been passed and is not part of the field. For "ab", tab,
    // "c" the first scan leaves q at 3, so end is 2; an open field ends at q itself.
    const int32_t end = answer == kTextFieldOpen ? q : q - 1;
    // The field's characters: leading white space goes, a quotation gives its inside (a
    // doubled quote one quote character), what follows a closing quote stays.
    int32_t p = fieldStart;
    SkipWhiteSpaceInBuffer(chars, end, &p, separator == u'\t');
    std::u16string field;
    bool wasQuoted = false;
    if (p < end && chars[p] == quote) {
        wasQuoted = true;
        bool inQuotes = true;
        for (++p; p < end; ++p) {
            const char16_t ch = chars[p];
            if (inQuotes && ch == quote) {
                // Looking one character ahead tells a doubled quote from a closing one: 'it''s'
                // gives it's. The bound is end, so a quote that belongs to the next field is not
                // examined.
                if (p + 1 < end && chars[p + 1] == quote) {
                    field.push_back(quote);
                    ++p;
                } else {
                    inQuotes = false;
                }
            } else {
                field.push_back(ch);
            }
        }
    } else if (p < end) {
        // Only leading white space was skipped, so spaces at the end of an unquoted field stay in
        // it.
        field.assign(chars + p, chars + end);
    }
    // A quoted field is passed on as a string even when it holds digits, so '12' and 12 are
    // handled differently.
    const bool asString = wasQuoted || static_cast<int32_t>(field.size()) > kTextCellMostParsed;
    const bool has =
        FieldToValue(field.data(), static_cast<int32_t>(field.size()), asString, &value);
    if (out) *out = value;
    return has;
}

uint32_t CTextAccessDataInterface::GetTypeOfCell(int16_t column, int16_t row) {
    TValue value;
    return GetCellValue(column, row, &value) ? CellDataTypeOf(value) : 0;
}

bool CTextAccessDataInterface::GetValueAndForward(TValue* out, int16_t* column, int16_t* row) {
    if (out) out->Dispose();
    const int16_t c = sequentialColumn < 1 ? int16_t{1} : sequentialColumn;
    const int16_t r = sequentialRow;
    if (r < 1 || r > rows || c > columns) return false;
    if (column) *column = c;
    if (row) *row = r;
    // The answer is ignored on purpose of the walk: a cell its row does not reach still counts as
    // visited, with *out left disposed, so every row yields the full number of columns.
    GetCellValue(c, r, out);
    // Moves row by row: with 2 columns the order is (1,1), (2,1), (1,2). After the last cell the
    // row stands past rows, and the range test above ends the pass on the next call.
    if (c < columns) {
        sequentialColumn = static_cast<int16_t>(c + 1);
    } else {
        sequentialColumn = 1;
        sequentialRow = static_cast<int16_t>(r + 1);
    }
    return true;
}
