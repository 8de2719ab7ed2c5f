// An entry for the seed runs' own tests: an input starting with 'L' leaks a block; any other is
// kept in a process-wide cache the first time it is seen, as the readers' caches keep what they
// load, which is no leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

std::set<std::string>& Cache() {
    static auto* cache = new std::set<std::string>;
    return *cache;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!input.empty() && input[0] == 'L') {
        // Nothing reaches the block once the pointer is gone.
        void* volatile lost = std::malloc(64 + size);
        (void)lost;
        return 0;
    }
    Cache().insert(input);
    return 0;
}
