// Feeds raw bytes to the readers of the calculation engine's stored and resource data: the
// first byte picks the byte order and the reader, the rest is the data.
//   0: flattened addresses (item id in a container, part); what reads back writes the same bytes
//   1: a reference descriptor block; its data swapped to the machine's order, copied, released
//   2: an operator table resource ('FoSc'), then lookups of the rest as text
//   3: parse tables ('PaTa', their length first) driving a parse of the rest as tokens
//   with the high bit set: a spreadsheet reference text, read from a UTF-16 stream (bit 4: high
//        byte first) in either notation (the low bits as FuzzReferenceText takes them)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calc/parser/parse_table_format.h"
#include "calc/parser/parser.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/sp_reference_text_fuzzing.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/memory_cluster_store.h"

namespace {

// A container with a few clusters; addresses are read in the context of the first one's head.
struct TContainerFixture {
    TContainerFixture() {
        container = new CMemoryClusterStore;
        for (RClusterItem& c : clusters) {
            CObject* placeholder = nullptr;
            c.New(container, &placeholder, 0x66757A7A, 1);
            CObject* head = new CObject(placeholder);
            c.SetClusterHead(head, &placeholder);
            head->Release();
        }
        context = *clusters[0];
    }
    CMemoryClusterStore* container;
    RClusterItem clusters[3];
    CObject* context;
};

void ReadAddresses(const uint8_t* data, size_t size, bool highByteFirst) {
    static TContainerFixture fixture;
    TPtrStream in(data, static_cast<int32_t>(size));
    in.SetSex(highByteFirst);
    while (!in.EndOfStream()) {
        const int32_t start = in.GetPos();
        TValue value;
        value.Unflatten(&in, kTypeAddress, in.EoF() - start, kFlattenNoType, fixture.context);
        // Written again, the value gives the stored address it was read from (the length
        // before it may have been stored in a longer form than the shortest).
        const int32_t length = in.GetPos() - start;
        if (length < kAddressStoredSize) __builtin_trap();
        uint8_t out[kAddressStoredSize + 1];
        TPtrStream writer(out, sizeof out, true);
        writer.SetSex(highByteFirst);
        if (value.Flatten(&writer, kFlattenNoType, fixture.context) != sizeof out) __builtin_trap();
        if (std::memcmp(out + 1, data + in.GetPos() - kAddressStoredSize, kAddressStoredSize) != 0)
            __builtin_trap();
    }
}

void ReadDescriptor(const uint8_t* data, size_t size) {
    std::vector<uint32_t> aligned((size + 3) / 4);
    std::memcpy(aligned.data(), data, size);
    const TReferenceDesc* stored =
        TReferenceDesc::FromBytes(aligned.data(), static_cast<int32_t>(size));
    if (!stored) return;
    TObjAndRefDesc record;
    record.desc = TReferenceDesc::Duplicate(stored);
    record.desc->UnitsInMachineOrder();
    uint16_t n = 0;
    const uint8_t* bytes = record.desc->GetDataPtr(&n);
    volatile uint32_t sum = 0;
    for (uint16_t i = 0; i < n; ++i)
        sum = sum + bytes[i];
    TValue value;
    SetObjAndRefDescValue(&value, record);
    TValue copy(value);
    record.Release();
    record.Release();
}

void ReadOperatorTable(const uint8_t* data, size_t size) {
    TScannerOperatorTable table(data, static_cast<int32_t>(size));
    std::vector<char16_t> text(size);
    for (size_t i = 0; i < size; ++i)
        text[i] = data[i];
    int id = 0, variant = 0;
    for (size_t i = 0; i < size; ++i) {
        const int n =
            table.LookupOperator(text.data() + i, static_cast<int>(size - i), &id, &variant);
        if (n < 0 || static_cast<size_t>(n) > size - i) __builtin_trap();
        if (n) {
            CStr printed;
            table.TranslateBack(id, variant, &printed);
        }
    }
}

// Token ids are the bytes of the input.
class TFuzzParser : public CParser {
public:
    TFuzzParser() { elementSize = sizeof(TSemantics); }

protected:
    int DoScan(TSemantics*, TLineDesc*, CStr*) override {
        if (input->GetPos() >= inputEnd) return 0;
        const uint8_t b = input->ReadByte();
        return b < 64 ? 258 + b : b;
    }
};

void ParseWithTables(const uint8_t* data, size_t size) {
    if (size < 2) return;
    size_t tableSize = static_cast<size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    if (tableSize > size) tableSize = size;
    RItem tables;
    tables.New(static_cast<int32_t>(tableSize), kItemZeroFill);
    tables.Record()->Write(0, data, static_cast<int32_t>(tableSize));
    uint8_t tokenTable[ParseTableFormat::kKeywordsAt] = {0, 0, 0, 0, 2, 1, 3, 1, 4, 1, 7, 1};
    RItem tokens;
    tokens.New(sizeof tokenTable, kItemZeroFill);
    tokens.Record()->Write(0, tokenTable, sizeof tokenTable);
    TFuzzParser parser;
    parser.SetParseTables(tables.Record(), tokens.Record());
    TPtrStream in(data + tableSize, static_cast<int32_t>(size - tableSize));
    TTempStream code;
    parser.Parse(&in, &code);
}

// The text read through the stream reader as the formula parser hands it over, then as text.
void ReadSheetReference(const uint8_t* data, size_t size, uint8_t mode) {
    InstallRefParsersOnce();
    TPtrStream in(data, static_cast<int32_t>(size));
    in.SetEncoding(kEncodingUnicode);
    in.SetSex(mode & 0x10);
    T3DCoords cell;
    T3DRange range;
    uint16_t marks = 0;
    const T3DCoords own(3, 5, 1);
    const int32_t kind = SpParseReference(mode & 1 ? kSpParseRC : 0, &in, &cell, &range,
                                          mode & 2 ? &own : nullptr, &marks);
    if (kind != kSpRefKindCell && kind != kSpRefKindRange && in.GetPos() != 0) __builtin_trap();
    if (in.GetPos() > in.EoF()) __builtin_trap();
    std::u16string text;
    in.SetPos(0);
    while (in.GetPos() + 1 < in.EoF())
        text.push_back(in.ReadUnicode());
    FuzzReferenceText(text, mode & 0x07);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size == 0 || size > (1u << 16)) return 0;
    const uint8_t mode = data[0];
    try {
        if (mode & 0x80) {
            ReadSheetReference(data + 1, size - 1, mode);
            return 0;
        }
        switch ((mode >> 1) & 3) {
        case 0:
            ReadAddresses(data + 1, size - 1, mode & 1);
            break;
        case 1:
            ReadDescriptor(data + 1, size - 1);
            break;
        case 2:
            ReadOperatorTable(data + 1, size - 1);
            break;
        default:
            ParseWithTables(data + 1, size - 1);
            break;
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
