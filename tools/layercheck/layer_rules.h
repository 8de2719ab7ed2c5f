// The rules of the layer check: which folder belongs to which area, the order of the areas,
// and the areas whose subfolders may form no include circle. Read from tools/layers.txt, whose
// comments describe the syntax.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace LayerCheck {

enum class TUnitKind {
    kLayer, // an area in the order: includes its own and lower areas
    kTop,   // sits on top: includes anything
    kAlone  // includes only itself
};

struct TUnit {
    std::string name; // its folder, as messages name it
    TUnitKind kind = TUnitKind::kLayer;
    int rank = 0; // position in the order, lowest 0 (layers only)
};

// A bad rules text; what() is "line N: text".
class TRulesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRules {
    std::vector<TUnit> units;
    std::vector<std::string> folderChecked;
    std::vector<std::string> skipped;

    // The unit that a file (a path relative to the root) belongs to, or null.
    const TUnit* UnitOf(std::string_view file) const;
    // Whether a file of unit from may include a file of unit to.
    static bool MayInclude(const TUnit& from, const TUnit& to);
};

// Answers whether path lies beneath folder.
bool IsWithin(std::string_view path, std::string_view folder);

TRules ParseRules(std::string_view text);

} // namespace LayerCheck
