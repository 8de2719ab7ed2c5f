// Typeface font data: every table of 10, 100 and 1000 installed faces read through the table
// access (the directory, then each table by tag), beside FreeType reading the same tables with
// FT_Load_Sfnt_Table; and .pfb files of 10^4, 10^5 and 10^6 bytes read back as .pfa text
// through the .pfb stream, beside t1ascii converting the same file. Where fewer faces are
// installed, the list of sfnt faces is gone through again. Uses the system's font
// configuration (or the one FONTCONFIG_FILE names).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "bench/bench_temp_path.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "host/fonts/font_catalog.h"

// posix_spawnp takes the child's environment explicitly, and passing this one gives t1ascii the
// same variables as the bench.
extern char** environ;

namespace {

struct TFaceAt {
    std::string file;
    // A collection (.ttc, .otc) holds several faces in one file, so the path alone does not name a
    // face.
    uint32_t index;
};

// The installed sfnt faces, as the catalog lists them.
const std::vector<TFaceAt>& SfntFaces() {
    // Built on the first call and kept for the process. Both users call this before their timed
    // loop, so the catalog's loading stays out of the timings and the two sides go through the
    // same faces in the same order.
    static const std::vector<TFaceAt> faces = [] {
        std::vector<TFaceAt> out;
        HostFonts::TFontCatalog catalog;
        // A failed load leaves an empty list, which callers must test for before taking an index
        // modulo its size.
        if (catalog.Load() != HostFonts::TFontStatus::kOk) return out;
        for (const HostFonts::TFaceRecord& face : catalog.Faces()) {
            const std::string& f = face.file;
            // The match is by extension and case-sensitive, so a file ending in ".TTF" is not
            // listed.
            if (f.size() > 4 && (f.ends_with(".ttf") || f.ends_with(".otf") ||
                                 f.ends_with(".ttc") || f.ends_with(".otc")))
                out.push_back({f, face.index});
        }
        return out;
    }();
    return faces;
}

void BM_TableAccessEveryTable(benchmark::State& state) {
    StartBenchKernel();
    const auto& faces = SfntFaces();
    if (faces.empty()) {
        state.SkipWithError("no sfnt faces installed");
        return;
    }
    const auto count = static_cast<size_t>(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            // Wraps round when fewer faces are installed: with 300 faces and a count of 1000, i =
            // 300 is face 0 again and i = 999 is face 99.
            const TFaceAt& face = faces[i % faces.size()];
            // The try covers one face, so a font that throws loses only its remaining tables;
            // those already added to bytes still count.
            try {
                TempRef<TPX::XWinTTTableAccess> access;
                access.Attach(TPX::OpenTableAccess(face.file, face.index));
                TempRef<TPX::ITTTableData> directory;
                directory.Attach(access->GetTableDirectory());
                int32_t length = 0;
                const uint8_t* d = directory->GetData(&length);
                // The sfnt header takes 12 bytes and each table record 16, starting with its tag.
                // The bound admits whole records only: a directory of 60 bytes gives records at
                // 12, 28 and 44, and one shorter than 28 gives none.
                for (int32_t at = 12; at + 16 <= length; at += 16) {
                    // The first byte of the tag goes lowest, so "cmap" (63 6D 61 70) becomes
                    // 0x70616D63. FreeType's tags have the opposite byte order, so the two kinds
                    // cannot be exchanged.
                    const uint32_t tag = uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 |
                                         uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
                    TempRef<TPX::ITTTableData> table;
                    table.Attach(access->GetTable(tag));
                    // Stays 0 when GetTable gives no table, so that tag adds nothing to the total.
                    int32_t n = 0;
                    if (table) benchmark::DoNotOptimize(table->GetData(&n));
                    bytes += n;
                }
            } catch (CException* e) {
                e->Release();
            }
        }
    }
    // The count has run on through all iterations, so it is not multiplied by their number here.
    state.SetBytesProcessed(bytes);
    // A value below the argument shows that some faces were read more than once.
    state.counters["distinct faces"] = double(std::min(count, faces.size()));
}
BENCHMARK(BM_TableAccessEveryTable)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The outside peer: FreeType opening each face and loading every table it lists.
void BM_FreeTypeLoadSfntTable(benchmark::State& state) {
    const auto& faces = SfntFaces();
    if (faces.empty()) {
        state.SkipWithError("no sfnt faces installed");
        return;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("FreeType did not start");
        return;
    }
    const auto count = static_cast<size_t>(state.range(0));
    int64_t bytes = 0;
    // Kept across tables and faces, so its capacity soon reaches the largest table and few
    // allocations fall in the timed part.
    std::vector<FT_Byte> buffer;
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            const TFaceAt& face = faces[i % faces.size()];
            FT_Face ft = nullptr;
            // No face exists after a failed open, so there is nothing to release before going on.
            if (FT_New_Face(library, face.file.c_str(), FT_Long(face.index), &ft) != 0) continue;
            FT_ULong tag = 0, length = 0;
            // The table index runs until FreeType returns an error, which it does for the first
            // index past the last table.
            for (FT_UInt t = 0; FT_Sfnt_Table_Info(ft, t, &tag, &length) == 0; ++t) {
                FT_ULong size = 0;
                // With a null buffer and a length of 0, FreeType loads nothing and stores the
                // table's length in size. The buffer is sized from that before the second call
                // reads the data.
                if (FT_Load_Sfnt_Table(ft, tag, 0, nullptr, &size) != 0) continue;
                // Zero-padded to 4 bytes, as the table access hands tables out.
                buffer.assign((size + 3) & ~FT_ULong(3), 0);
                // Counts the table's own length without the padding: a 54-byte table gets a
                // 56-byte buffer but adds 54.
                if (FT_Load_Sfnt_Table(ft, tag, 0, buffer.data(), &size) == 0)
                    bytes += FT_Long(size);
                benchmark::DoNotOptimize(buffer.data());
            }
            FT_Done_Face(ft);
        }
    }
    FT_Done_FreeType(library);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FreeTypeLoadSfntTable)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A .pfb of about `size` bytes: a text segment, a binary segment of most of it, the trailer.
std::vector<uint8_t> MakePfb(size_t size) {
    const std::string head = "%!PS-AdobeFont-1.0: Bench 001.000\n/FontName /Bench def\n"
                             "currentfile eexec\n";
    std::string trailer;
    // Eight lines of 64 zeros make the 512 zeros that close the encrypted part of a Type 1 font,
    // ahead of cleartomark.
    for (int i = 0; i < 8; ++i)
        trailer += std::string(64, '0') + "\n";
    trailer += "cleartomark\n";
    // The 18 bytes are three segment headers of 6. For 10000, the head of 73 and trailer of 532
    // leave 9377 binary bytes, and the end marker brings the file to 10002. Sizes up to 623 would
    // leave nothing, or wrap the unsigned subtraction, so they get 16 bytes.
    const size_t binary =
        size > head.size() + trailer.size() + 18 ? size - head.size() - trailer.size() - 18 : 16;
    std::vector<uint8_t> out;
    // A segment is the byte 0x80, its type (1 for text, 2 for binary), a four-byte length with the
    // low byte first, then the data. A length of 9377 (0x24A1) is written A1 24 00 00.
    auto segment = [&](uint8_t type, const std::string& bytes) {
        const auto n = uint32_t(bytes.size());
        out.insert(out.end(),
                   {0x80, type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    segment(1, head);
    std::string cipher(binary, '\0');
    // The fixed seed gives the same bytes on each run and to both converters. Bits 16 to 23 of the
    // state are used, because the low bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (char& c : cipher)
        c = char((x = x * 1103515245 + 12345) >> 16);
    segment(2, cipher);
    segment(1, trailer);
    // The end marker is type 3 and carries no length.
    out.insert(out.end(), {0x80, 0x03});
    return out;
}

void BM_PfbStreamToPfa(benchmark::State& state) {
    StartBenchKernel();
    const std::vector<uint8_t> pfb = MakePfb(size_t(state.range(0)));
    std::vector<char> chunk(65536);
    int64_t produced = 0;
    for (auto _ : state) {
        try {
            // Reading uses the stream up, so each iteration needs a new one; pfb outlives them
            // all.
            TempRef<CpfbStream> stream;
            stream.Attach(new CpfbStream(pfb.data(), pfb.size()));
            for (;;) {
                const int32_t n = stream->ReadMax(int32_t(chunk.size()), chunk.data());
                produced += n;
                benchmark::DoNotOptimize(chunk.data());
                // A read that does not fill the chunk is taken as the end. Text of exactly 65536
                // bytes therefore needs a second read to finish.
                if (n < int32_t(chunk.size())) break;
            }
        } catch (CException* e) {
            e->Release();
            state.SkipWithError("the .pfb did not read");
            return;
        }
    }
    // The rate is over the .pfb bytes read, as for t1ascii, so the two compare directly although
    // the text is longer than its source.
    state.SetBytesProcessed(int64_t(pfb.size()) * int64_t(state.iterations()));
    // produced sums all iterations; the division gives the text length of one conversion.
    state.counters["pfa bytes"] = double(produced) / double(state.iterations());
}
BENCHMARK(BM_PfbStreamToPfa)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The outside peer: t1ascii converting the same file (a process each time, as it is used).
void BM_T1asciiToPfa(benchmark::State& state) {
    const std::vector<uint8_t> pfb = MakePfb(size_t(state.range(0)));
    const std::string in = BenchTempPath("font_data.pfb"), out = BenchTempPath("font_data.pfa");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a child opens it.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(pfb.data()), std::streamsize(pfb.size()));
    for (auto _ : state) {
        char* const argv[] = {const_cast<char*>("t1ascii"), const_cast<char*>(in.c_str()),
                              const_cast<char*>(out.c_str()), nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, "t1ascii", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("t1ascii is not installed (package t1utils)");
            // Leaves the loop and not the function, so that both temporary files are still
            // removed.
            break;
        }
        int status = 0;
        // Waiting puts the child's whole run inside the iteration and reaps it, so no zombies pile
        // up.
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("t1ascii failed");
            break;
        }
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    state.SetBytesProcessed(int64_t(pfb.size()) * int64_t(state.iterations()));
}
BENCHMARK(BM_T1asciiToPfa)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace
