// Reads arbitrary bytes as a TIFF file: the header, then the chain of directories (at most a
// few), each iterated in tag order and queried; a directory that reads is written again and
// must read back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "pictures/tiff/tiff_directory.h"

namespace {

// Each directory read from the input is copied into plain entries, which then serve as the
// reference for the typed queries and for the comparison after a rewrite. A mismatch aborts the
// process, while a CException counts as a normal refusal of the input. The limit also ends a chain
// whose offsets lead back to an earlier directory.
constexpr int kMaxDirectories = 4;

struct Entry {
    uint16_t tag;
    int type;
    int32_t count;
    std::vector<uint8_t> bytes;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(CTIFFDirectory* directory) {
    std::vector<Entry> out;
    TTIFFDirIterator it(directory);
    Entry e;
    int32_t size;
    uint16_t previous = 0;
    while (it.PlusPlus(&e.tag, &e.type, &e.count, &size)) {
        // The first entry is exempt because previous starts at 0, so tag 0 may come first. After
        // that tags must strictly rise: 256 followed by 256 aborts just as 256 followed by 255
        // does.
        if (!out.empty() && e.tag <= previous) std::abort(); // not in tag order
        previous = e.tag;
        e.bytes.resize(size_t(size));
        if (directory->GetEntryData(e.tag, e.bytes.data(), size) != size) std::abort();
        out.push_back(e);
    }
    return out;
}

// The typed queries answer or throw their own errors, never anything else.
void Query(CTIFFDirectory* directory, const std::vector<Entry>& entries) {
    // Each typed query has its own try block, so a tag that one refuses still reaches the next.
    for (const Entry& e : entries) {
        try {
            directory->GetUInt(e.tag);
        } catch (CException* x) {
            x->Release();
        }
        try {
            directory->GetInt(e.tag);
        } catch (CException* x) {
            x->Release();
        }
        try {
            TIFFRational r;
            directory->GetRational(e.tag, &r);
        } catch (CException* x) {
            x->Release();
        }
        try {
            uint32_t values[8];
            directory->GetUIntValues(e.tag, values, 8);
        } catch (CException* x) {
            x->Release();
        }
        // Outside the try blocks: an exception here ends the whole input.
        TStream* s = directory->AcquireEntryReadAccess(e.tag);
        if (s->EoF() != int32_t(e.bytes.size())) std::abort();
        s->Release();
    }
}

void RoundTrip(CTIFFDirectory* directory, const std::vector<Entry>& entries) {
    auto* out = new TTempStream();
    directory->WriteHeader(out, kTIFFHeaderSize);
    directory->WriteDirectory(out);
    auto* again = new CTIFFDirectory();
    // The directory was announced right behind the header, so the header read back must give that
    // same offset.
    if (again->ReadHeader(out) != kTIFFHeaderSize) std::abort();
    again->ReadDirectory(out, kTIFFHeaderSize);
    if (Entries(again) != entries) std::abort();
    again->Release();
    out->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    auto* stream = new TPtrStream(static_cast<const void*>(data), int32_t(size));
    auto* directory = new CTIFFDirectory();
    try {
        int32_t offset = directory->ReadHeader(stream);
        for (int i = 0; i < kMaxDirectories && offset != 0; ++i) {
            // The one directory object is used for every round, so its entries are checked before
            // the next read. An offset of 0 ends the chain.
            offset = directory->ReadDirectory(stream, offset);
            const std::vector<Entry> entries = Entries(directory);
            Query(directory, entries);
            RoundTrip(directory, entries);
        }
    } catch (CException* e) {
        e->Release();
    }
    directory->Release();
    stream->Release();
    return 0;
}
