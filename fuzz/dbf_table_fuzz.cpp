// Reads bytes as the dBASE import reads a table and its memo file: the first two bytes give the
// table's length (little-endian, cut to what follows), the table's bytes follow and the rest is
// the memo file. The header and descriptors are read; when they pass, the memo header is read,
// every field of every record goes through every decoder and the memo lookup, the table is
// rendered as text and filled into a loose sheet. A bad table may be refused with the reader's
// status; nothing may crash, hang, read past the bytes or allocate beyond them.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/dbfio/dbf_reader.h"
#include "extensions/dbfio/dbf_text_access.h"
#include "extensions/dbfio/dbf_translator.h"
#include "fuzz/fuzz_kernel.h"

namespace {

// Every decoder over every field of every record the table holds, at most this many records.
constexpr int32_t kMostRecords = 2000;

void DecodeAll(CDBFReader* reader, TStream* memo) {
    const TDBFHeader& header = reader->Header();
    TStream* table = reader->Table();
    const int32_t end = table->EoF();
    for (int32_t r = 0; r < header.recordCount && r < kMostRecords; ++r) {
        const int64_t at = header.headerLength + int64_t(r) * header.recordLength;
        if (at >= end) break;
        for (int32_t i = 1; i <= reader->FieldCount(); ++i) {
            const TDBFFieldDesc field = reader->Field(i);
            table->SetPos(static_cast<int32_t>(at) + 1);
            double d = 0;
            int32_t n = 0;
            uint8_t b = 0;
            int32_t start = 0, stop = 0;
            uint16_t encoding = header.encoding;
            const int32_t from = table->GetPos();
            reader->ReadLogical(field, &b);
            table->SetPos(from);
            reader->ReadDate(field, &d);
            table->SetPos(from);
            reader->ReadDouble(field, &d);
            table->SetPos(from);
            reader->ReadCurrency(field, &d);
            table->SetPos(from);
            reader->ReadInteger(field, &n);
            table->SetPos(from);
            reader->ReadDateTime(field, &d);
            table->SetPos(from);
            reader->ReadNumber(field, &d);
            table->SetPos(from);
            if (reader->LocateMemo(field, memo, &start, &stop, &encoding) && memo &&
                (start < 0 || stop < start || stop > memo->EoF()))
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 2 || size > (1 << 20)) return 0;
    size_t tableLength = data[0] | (data[1] << 8);
    if (tableLength > size - 2) tableLength = size - 2;
    const uint8_t* tableBytes = data + 2;
    const uint8_t* memoBytes = tableBytes + tableLength;
    const size_t memoLength = size - 2 - tableLength;
    TempRef<TStream> table(new TPtrStream(tableBytes, static_cast<int32_t>(tableLength)));
    TempRef<TStream> memo(new TPtrStream(memoBytes, static_cast<int32_t>(memoLength)));
    table->SetSex(false);
    memo->SetSex(false);
    {
        TDBFHeader header;
        try {
            table->SetPos(0);
            header.HeaderFromStream(table.Get());
        } catch (CException* e) {
            e->Release();
        }
    }
    TempRef<CFixedList> fields(new CFixedList(nullptr, kDbfFieldDescSize, 0, 0, 0, 0));
    TempRef<CDBFReader> reader(new CDBFReader(table.Get(), fields.Get()));
    try {
        reader->ReadHeader();
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    TStream* memoFile = memoLength && reader->ReadMemoHeader(memo.Get()) ? memo.Get() : nullptr;
    try {
        DecodeAll(reader.Get(), memoFile);
        int32_t skipped = 0;
        RenderDbfTable(reader.Get(), memoFile, false, &skipped);
        RenderDbfTable(reader.Get(), memoFile, true, &skipped);
        TempRef<CSpContents> sheet(new CSpContents(nullptr, 0));
        TToken token(sheet.Get(), nullptr);
        CDBFTranslator translator;
        {
            TSpImporter importer(&token, nullptr, false);
            translator.FillSheet(reader.Get(), memoFile, &importer, reader->Header().encoding);
        }
    } catch (CException* e) {
        e->Release();
    }
    C3DimTree::InvalidateCache();
    return 0;
}
