// A file path of the benchmarks' own in the temporary folder ($TMPDIR or /tmp), unique to the
// process.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string BenchTempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/vorlano_bench_" + std::to_string(getpid()) + "_" +
           name;
}
