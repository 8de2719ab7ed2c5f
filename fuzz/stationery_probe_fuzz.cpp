// The open dialog's stationery test over file heads: a file without an extension is stationery
// when its byte at offset 28 is 2. Any head, short or long, is answered without a failure, and
// the answer is exactly that rule.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/strings/str.h"
#include "transfer/dialogs/mivo_file_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/vorlano_stationery_probe_" +
               std::to_string(getpid());
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    const bool expected = size > 28 && data[28] == 2;
    const bool answered = FileIsStationery(CStr(path.c_str()), nullptr);
    std::remove(path.c_str());
    if (answered != expected) std::abort();
    return 0;
}
