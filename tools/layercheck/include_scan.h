// Finds the quoted includes of a C or C++ source text, passing over comments and literals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace LayerCheck {

struct TInclude {
    std::string path; // as written between the quotes
    int line = 0;     // 1-based
};

std::vector<TInclude> ScanIncludes(std::string_view source);

} // namespace LayerCheck
