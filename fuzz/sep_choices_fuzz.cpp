// Feeds bytes (as UTF-16 code units, low byte first) as the separation choices a document's
// print settings keep. A form that reads must write back to a form that reads the same again;
// no form may crash the reader or make it take more plates than it allows.
#include "print/loops/sep_choices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string form;
    for (size_t i = 0; i + 1 < size; i += 2)
        form.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    TSepChoices read;
    if (!ReadSepChoices(form, &read)) return 0;
    if (read.plates.size() > kMostStoredPlates) std::abort();
    // (Numbers are written with four decimals: a form near the longest may grow past it.)
    const std::u16string written = WriteSepChoices(read);
    if (written.size() > kLongestStoredChoices) return 0;
    TSepChoices again;
    if (!ReadSepChoices(written, &again)) std::abort();
    if (again.processOnly != read.processOnly ||
        again.blackAndSpotsOnly != read.blackAndSpotsOnly || again.screenSet != read.screenSet ||
        again.plates.size() != read.plates.size())
        std::abort();
    for (size_t i = 0; i < read.plates.size(); ++i)
        if (again.plates[i].name != read.plates[i].name ||
            again.plates[i].printed != read.plates[i].printed ||
            again.plates[i].HasScreen() != read.plates[i].HasScreen())
            std::abort();
    return 0;
}
