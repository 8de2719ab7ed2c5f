// Runs a fuzz entry over files, without libFuzzer: what the standalone driver and the program of
// all entries (vorlano_fuzz_seeds) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/leak_tracking.h"

using TFuzzEntryPoint = int (*)(const uint8_t* data, size_t size);

// Reads the file whole into `bytes`; false when it cannot be read.
inline bool ReadFuzzInput(const char* file, std::vector<uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Runs the entry over one input: true when, with leak tracking, the input leaked (reported by the
// leak checker). As libFuzzer does after each input, the heap is scanned (which costs about as
// much as a small input) only when the input kept blocks and kept them again when run once more
// with its own blocks untracked: a first run also fills the process's caches.
inline bool FuzzInputLeaks(TFuzzEntryPoint entry, const std::vector<uint8_t>& bytes) {
    BeginFuzzInput();
    entry(bytes.data(), bytes.size());
    if (!EndFuzzInputKeepingBlocks()) return false;
    bool kept;
    {
        TUntrackedBlocks untracked;
        BeginFuzzInput();
        entry(bytes.data(), bytes.size());
        kept = EndFuzzInputKeepingBlocks();
    }
    return kept && FuzzBlocksLeaked();
}

// Feeds each file whole to the entry, in order. 1 when a file cannot be read or an input leaked
// (the leak checker's report, then the input named, as libFuzzer's check after each input would;
// the check at the program's end alone names none); else 0.
inline int RunFuzzEntryOverFiles(TFuzzEntryPoint entry, int count, char** files) {
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> bytes;
        if (!ReadFuzzInput(files[i], bytes)) {
            std::fprintf(stderr, "cannot read %s\n", files[i]);
            return 1;
        }
        if (FuzzInputLeaks(entry, bytes)) {
            // Ended here, as libFuzzer ends, so that the check at the end does not report the same
            // blocks again.
            std::fprintf(stderr, "the input %s leaked the blocks above\n", files[i]);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    return 0;
}
