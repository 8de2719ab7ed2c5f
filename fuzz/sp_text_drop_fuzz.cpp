// Feeds bytes to a sheet as the text of a dropped text access, read into cells from a cell on
// (tabs to the next column, line ends to the next row). The first four bytes choose the start
// cell's column and row (each as a 16-bit number, modulo a little more than the sheet, so that
// the edges are met); the rest is the text as UTF-16, delivered in runs of the length the fifth
// byte gives. Text that would reach beyond the sheet must be refused before any cell is
// written; every answer is a status, never a crash. The text then goes in once more as a string
// set as the cell's data.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/text_access/text_access.h"
#include "transfer/channels/transfer_channels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Texts of more characters are cut, so that one input stays quick.
constexpr size_t kMostCharacters = 1 << 14;

// A text access that delivers the text in runs of a given length.
class TRunSource final : public ISorvexTextAccess {
public:
    TRunSource(std::u16string t, int32_t run) : text(std::move(t)), runLength(run) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_ISorvexTextAccess && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        const int32_t n = --refs;
        if (n == 0) delete this;
        return n;
    }
    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID&, const TGUID&) override {
        return nullptr;
    }
    void SetSoftHyphens(bool) override {}
    void Reset() override { start = end = 0; }
    bool NextRun() override {
        if (end >= static_cast<int32_t>(text.size())) return false;
        start = end;
        end = std::min<int32_t>(start + runLength, static_cast<int32_t>(text.size()));
        read = start;
        return true;
    }
    bool RunHasRanges() override { return false; }
    uint16_t SourceEncoding() override { return 0x8000; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return end - start; }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override {
        const int32_t n = std::min(most, end - read);
        std::copy_n(text.data() + read, n, buffer);
        read += n;
        return n;
    }
    int32_t ProgressUnitsRemaining() override { return 0; }

private:
    ~TRunSource() = default;
    std::u16string text;
    int32_t runLength;
    int32_t refs = 1, start = 0, end = 0, read = 0;
};

void Run(const uint8_t* data, size_t size) {
    if (size < 5) return;
    auto word = [&](size_t at) { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); };
    const int16_t col = static_cast<int16_t>(1 + word(0) % (kSpLastLine + 2));
    const int16_t row = static_cast<int16_t>(1 + word(2) % (kSpLastLine + 2));
    const int32_t run = 1 + data[4];
    std::u16string text;
    for (size_t i = 5; i + 1 < size && text.size() < kMostCharacters; i += 2)
        text += static_cast<char16_t>(word(i));

    auto* store = new CMemoryClusterStore;
    auto* document = new CMivoDocument;
    store->SetDocument(document);
    RClusterItem cluster;
    CSpContents* sheet = NewSheetCluster(store, &cluster);
    auto* access = new TRunSource(text, run);
    T3DRange filled;
    bool refused = false;
    try {
        sheet->HandleNewTextAccessData(access, T3DCoords(col, row, 1), &filled, nullptr);
    } catch (CException* e) {
        e->Release();
        refused = true;
    }
    access->Release();
    // A refused text leaves the sheet empty; a read one stays inside the sheet.
    if (refused && !sheet->CellIsEmpty(T3DCoords(col, row, 1))) std::abort();
    if (!refused && (filled.colEnd > kSpEndLine || filled.rowEnd > kSpEndLine)) std::abort();
    // The same text set as the cell's data, as an AutoText Insert gives it: read once for the
    // cell's type and stored there, or refused.
    {
        TempRef<CStr> string(
            CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16));
        TValue value(string.Get(), kCStrClassTag);
        TempRef<CTransfer> channel(new CValueTransfer(nullptr, &value, true));
        const T3DRange cell = T3DRange::Of(col, row, 1, static_cast<int16_t>(col + 1),
                                           static_cast<int16_t>(row + 1), 2);
        TValue part(kTypeT3DRange, &cell, sizeof cell, false);
        const TToken target(sheet, &part);
        try {
            sheet->SetDataFromTransfer(nullptr, kKindText, &target, channel.Get(), nullptr, false,
                                       nullptr, nullptr, false);
        } catch (CException* e) {
            e->Release();
        }
    }
    cluster.DisposeClusterObjects();
    cluster = RClusterItem();
    store->Release();
    document->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    C3DimTree::InvalidateCache();
    return 0;
}
