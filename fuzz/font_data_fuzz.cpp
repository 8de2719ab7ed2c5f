// Reads arbitrary bytes as the font data of a typeface: through the table access (format tag,
// directory, every table the directory names and a few it may not, HasTables) for the first
// faces, and through the .pfb stream read back as .pfa text in chunks of a size the first byte
// chooses, its eexec section then decrypted. Every run ends with the font's own errors
// (CException) or MiniPS's, never a crash, an overread or a leak.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/minips_filters.h"
#include "extensions/TPX/minips_interpreter.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kLargestInput = size_t{1} << 20;
constexpr uint32_t kFacesRead = 3;
// The .pfa text read of one input, and the decrypted bytes of its eexec section.
constexpr size_t kLargestTextRead = size_t{4} << 20;
constexpr int32_t kDecryptedRead = 4096;

const char* const kTags[] = {"head", "cmap", "OS/2", "name", "glyf", "CFF ", "typ1", "ZZZZ"};

uint32_t Touch(TPX::ITTTableData* table) {
    if (!table) return 0;
    int32_t length = 0;
    const uint8_t* data = table->GetData(&length);
    uint32_t sum = table->GetTag();
    // The padding up to a multiple of 4 is the table's own.
    const int32_t padded = (length + 3) & ~3;
    for (int32_t i = 0; i < padded; i += 37)
        sum += data[i];
    if (length > 0) sum += data[length - 1] + data[padded - 1];
    table->Release();
    return sum;
}

void ReadTables(const uint8_t* data, size_t size, uint32_t index) {
    TempRef<TPX::XWinTTTableAccess> access;
    try {
        access.Attach(TPX::TableAccessFromBytes(std::vector<uint8_t>(data, data + size), index));
    } catch (CException* e) {
        e->Release();
        return;
    }
    volatile uint32_t sink = 0;
    try {
        sink = sink + access->GetFontFormat();
        TPX::ITTTableData* directory = access->GetTableDirectory();
        std::vector<uint32_t> tags;
        if (directory) {
            int32_t length = 0;
            const uint8_t* d = directory->GetData(&length);
            for (int32_t at = 12; at + 16 <= length; at += 16)
                tags.push_back(uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 |
                               uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24);
            sink = sink + Touch(directory);
        }
        for (const char* tag : kTags)
            tags.push_back(TPX::TableTag({tag[0], tag[1], tag[2], tag[3], 0}));
        for (const uint32_t tag : tags)
            sink = sink + Touch(access->GetTable(tag));
        sink = sink + access->HasTables(tags.data(), int32_t(tags.size()));
        sink = sink + Touch(access->GetTable(0));
    } catch (CException* e) {
        e->Release();
    }
    (void)sink;
}

// The .pfa text of the bytes, read `step` bytes at a time (the stream's own buffered reads when
// `step` is 0).
std::string ReadPfa(const uint8_t* data, size_t size, int32_t step) {
    std::string text;
    try {
        TempRef<CpfbStream> stream;
        stream.Attach(new CpfbStream(data, size));
        std::vector<char> buffer(step > 0 ? size_t(step) : 4096);
        while (text.size() < kLargestTextRead) {
            const int32_t n = step > 0 ? stream->BSRead(step, 0, buffer.data())
                                       : stream->ReadMax(int32_t(buffer.size()), buffer.data());
            text.append(buffer.data(), size_t(n));
            if (n < int32_t(buffer.size()) && (step == 0 || n < step)) break;
        }
    } catch (CException* e) {
        e->Release();
    }
    return text;
}

void Decrypt(const std::string& text) {
    const size_t eexec = text.find("eexec");
    if (eexec == std::string::npos) return;
    std::string section = text.substr(eexec + 5);
    while (!section.empty() && (section[0] == '\r' || section[0] == '\n' || section[0] == ' '))
        section.erase(0, 1);
    TempRef<Sorvex::XNameAtoms> atoms;
    atoms.Attach(new Sorvex::XNameAtoms);
    MiniPS::TContext context(atoms.Get());
    try {
        TempRef<TStream> in;
        in.Attach(new TPtrStream(section.data(), static_cast<int32_t>(section.size())));
        TempRef<TMiniPSeexecInFilter> filter(new TMiniPSeexecInFilter(&context, in.Get()));
        char out[kDecryptedRead];
        filter->ReadMax(kDecryptedRead, out);
    } catch (const MiniPS::PSException&) {
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > kLargestInput) return 0;
    const int32_t step = data[0] & 0x7F; // 0: through the stream's buffer
    ++data;
    --size;
    for (uint32_t index = 0; index < kFacesRead; ++index)
        ReadTables(data, size, index);
    const std::string text = ReadPfa(data, size, step);
    if (data[-1] & 0x80) Decrypt(text);
    return 0;
}
