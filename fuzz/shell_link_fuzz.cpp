// Reads shell-link files: the reader must answer false for anything damaged and never read
// outside the bytes; a link it accepts names a target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "transfer/files/shell_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMostShellLinkBytes) return 0;
    TShellLinkTarget target;
    if (ReadShellLink(data, size, &target) && target.localPath.empty() &&
        target.networkPath.empty() && target.relativePath.empty())
        std::abort(); // accepted without a target
    return 0;
}
