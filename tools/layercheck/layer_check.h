// Checks the includes of a source tree against the layer rules: no area includes a higher one,
// and the folders of a folder-checked area form no include circle.
#pragma once

#include "tools/layercheck/layer_rules.h"

#include <filesystem>
#include <string>
#include <vector>

namespace LayerCheck {

struct TCheckResult {
    size_t files = 0;                  // source files read
    std::vector<std::string> problems; // one line each, files in path order, circles last
};

// Reads every .h, .hpp, .cpp, .cc and .c file beneath root, outside the skipped and hidden
// folders. Throws std::filesystem::filesystem_error when the tree cannot be read.
TCheckResult CheckTree(const std::filesystem::path& root, const TRules& rules);

} // namespace LayerCheck
