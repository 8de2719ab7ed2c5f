// Runs a fuzz entry over files, without libFuzzer: what the standalone driver and the program of
// all entries (vorlano_fuzz_seeds) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

using TFuzzEntryPoint = int (*)(const uint8_t* data, size_t size);

// Feeds each file whole to the entry, in order. 1 when a file cannot be read, else 0.
inline int RunFuzzEntryOverFiles(TFuzzEntryPoint entry, int count, char** files) {
    for (int i = 0; i < count; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", files[i]);
            return 1;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        entry(bytes.data(), bytes.size());
    }
    return 0;
}
