// Feeds raw bytes, as UTF-16 text another program put on the clipboard, to the readers of
// delimited text that a chart takes its cells from: the stream reader over the whole text and
// the text-access reader over runs cut where the first byte says. Every cell is read forwards,
// backwards and in sequence; a cell answers a value exactly when it says it has one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/cell_data/text_access_data_interface.h"
#include "components/cell_data/tab_sep_text_data_interface.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/text_export/text_access.h"

namespace {

// Cells read per reader at most, so that a text of many empty columns stays quick.
constexpr int32_t kMostReads = 4096;

class CRunsAccess final : public CTextAccess {
public:
    CRunsAccess(const std::u16string& text, size_t runLength) {
        for (size_t at = 0; at < text.size(); at += runLength)
            runs.push_back(text.substr(at, runLength));
    }
    bool PlusPlus(TTextRunDesc* run) override {
        if (++at >= static_cast<int32_t>(runs.size())) return false;
        run->length = static_cast<int32_t>(runs[static_cast<size_t>(at)].size());
        return true;
    }
    void Reset() override { at = -1; }
    int32_t GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) override {
        if (at < 0 || at >= static_cast<int32_t>(runs.size())) return 0;
        const std::u16string& r = runs[static_cast<size_t>(at)];
        int32_t n = 0;
        for (; n < max && offset + n < static_cast<int32_t>(r.size()); ++n)
            buffer[n] = r[static_cast<size_t>(offset + n)];
        return n;
    }

private:
    std::vector<std::u16string> runs;
    int32_t at = -1;
};

template <class Cells>
void ReadAll(Cells* cells) {
    int16_t columns = 0, rows = 0, planes = 0;
    cells->GetSourceSize(&columns, &rows, &planes);
    if (columns < 1 || rows < 0 || planes != 1) __builtin_trap();
    int32_t reads = 0;
    TValue value;
    for (int16_t r = 1; r <= rows && reads < kMostReads; ++r)
        for (int16_t c = 1; c <= columns && reads < kMostReads; ++c, ++reads)
            if (cells->GetCellValue(c, r, &value) == value.IsEmpty()) __builtin_trap();
    // Backwards: every step rewinds.
    for (int16_t r = std::min<int16_t>(rows, 8); r >= 1; --r)
        for (int16_t c = std::min<int16_t>(columns, 8); c >= 1; --c)
            if (cells->GetCellValue(c, r, &value) == value.IsEmpty()) __builtin_trap();
    cells->GetTypeOfRange(1, 1, std::min<int16_t>(columns, 16), std::min<int16_t>(rows, 16));
    if (!cells->SetReadPos(1, 1)) return;
    int16_t column = 0, row = 0;
    for (reads = 0; reads < kMostReads && cells->GetValueAndForward(&value, &column, &row); ++reads)
        if (column < 1 || column > columns || row < 1 || row > rows) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t mode = data[0];
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    // The separator: a tab as the clipboard has it, or a comma.
    const char16_t separator = (mode & 1) ? u',' : u'\t';
    const char16_t quote = (mode & 2) ? u'\'' : u'"';
    try {
        const std::u16string lines = TabSepLinesOf(text);
        TPtrStream stream(lines.data(), static_cast<int32_t>(lines.size() * sizeof(char16_t)));
        stream.MarkText(kEncodingUnicode);
        TempRef<CTabSepTextDataInterface> cells(
            new CTabSepTextDataInterface(nullptr, &stream, quote, separator));
        ReadAll(cells.Get());
    } catch (CException* e) {
        e->Release();
    }
    try {
        TempRef<CRunsAccess> access(new CRunsAccess(text, 1 + (mode >> 2)));
        TempRef<CTextAccessDataInterface> cells(
            new CTextAccessDataInterface(nullptr, access.Get(), quote, separator));
        ReadAll(cells.Get());
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
