/*
 * Walks a source tree, reads the quoted includes of its source files and turns each broken layer
 * rule into one line of text. CheckTree first gathers every path, since an include can only be
 * resolved against the complete set, and only then scans the files in sorted order. Each resolved
 * include is judged at once by the areas of its two ends, and it may also add an edge to the
 * folder graph of a folder-checked area. The circle search runs last, when those graphs are
 * complete. Paths are relative to the root with forward slashes throughout.
 */
#include "tools/layercheck/layer_check.h"

#include "tools/layercheck/include_scan.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

namespace fs = std::filesystem;

namespace LayerCheck {

namespace {

// One include between two folders of a folder-checked area, kept as the example of the edge.
struct TEdgeExample {
    // Both are file paths; the folders they stand for are the keys of the graph.
    std::string from;
    std::string to;
};

// The folders of one folder-checked area and the includes between them.
using TFolderGraph = std::map<std::string, std::map<std::string, TEdgeExample>>;

// The suffix must match exactly, case included. A file with another suffix, such as .inl, is not
// scanned but can still be the target of an include.
bool IsSource(const fs::path& path) {
    static const std::string kSuffixes[] = {".h", ".hpp", ".cpp", ".cc", ".c"};
    const std::string suffix = path.extension().string();
    return std::find(std::begin(kSuffixes), std::end(kSuffixes), suffix) != std::end(kSuffixes);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(fs::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Drops the zero bytes left at the end when fewer bytes arrive than the file size promised.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Resolves an include as the compiler does: beside the including file first, then from the
// root. Answers nothing for a file outside the tree.
std::optional<std::string> Resolve(const std::string& file, const std::string& include,
                                   const std::unordered_set<std::string>& files) {
    // For a file directly in the root rfind gives npos, and npos + 1 wraps to 0, so the folder is
    // empty.
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    for (const std::string& written : {folder + include, include}) {
        std::string path = fs::path(written).lexically_normal().generic_string();
        if (files.contains(path)) return path;
    }
    return std::nullopt;
}

// The folder of a folder-checked area that a file within it counts for: its direct subfolder,
// or the area itself for the files directly in it.
std::string FolderOf(const std::string& area, const std::string& file) {
    // The file must lie within the area, as the search starts behind the area's own slash. With
    // area "ui", ui/text/a.cpp gives "ui/text" and ui/a.cpp gives "ui".
    const size_t slash = file.find('/', area.size() + 1);
    return slash == std::string::npos ? area : file.substr(0, slash);
}

// Reports the shortest circle through each folder that lies on one, each circle once.
void ReportCircles(const std::string& area, const TFolderGraph& graph,
                   std::vector<std::string>& problems) {
    std::vector<std::string> folders;
    for (const auto& [from, targets] : graph) {
        folders.push_back(from);
        for (const auto& target : targets)
            folders.push_back(target.first);
    }
    // Sorted and without duplicates, so that index() can search by halves and a smaller number
    // means an earlier name. Targets are gathered too, because a folder that includes nothing has
    // no key in the graph.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    const size_t n = folders.size();
    auto index = [&](const std::string& folder) {
        return static_cast<size_t>(std::lower_bound(folders.begin(), folders.end(), folder) -
                                   folders.begin());
    };
    // The set drops repeats and orders the reports by folder name.
    std::set<std::vector<size_t>> circles; // each begins with its first folder
    for (size_t first = 0; first < n; ++first) {
        // Breadth first from the folder back to itself.
        std::vector<size_t> cameFrom(n, n);
        std::deque<size_t> queue{first};
        // The value n means "not reached yet". The start is deliberately left unmarked, so
        // reaching it again fills cameFrom[first] and ends the search; breadth first makes that
        // way back a shortest one.
        while (!queue.empty() && cameFrom[first] == n) {
            const size_t at = queue.front();
            queue.pop_front();
            const auto found = graph.find(folders[at]);
            if (found == graph.end()) continue;
            for (const auto& target : found->second) {
                const size_t next = index(target.first);
                if (cameFrom[next] != n) continue;
                cameFrom[next] = at;
                queue.push_back(next);
            }
        }
        if (cameFrom[first] == n) continue;
        std::vector<size_t> circle{first};
        // Walks the links backwards from the start. For 0 -> 1 -> 2 -> 0 this collects 0, 2, 1,
        // and reversing all but the first restores 0, 1, 2.
        for (size_t at = cameFrom[first]; at != first; at = cameFrom[at])
            circle.push_back(at);
        std::reverse(circle.begin() + 1, circle.end());
        // The same circle found from folder 1 reads 1, 2, 0; turning it to begin with its smallest
        // number makes it equal to 0, 1, 2, so the set keeps one.
        std::rotate(circle.begin(), std::min_element(circle.begin(), circle.end()), circle.end());
        circles.insert(circle);
    }
    for (std::vector<size_t> circle : circles) {
        // Repeats the first folder at the end so that the loop below also prints the closing edge.
        circle.push_back(circle.front());
        std::string text = "circle between " + area + " folders: " + folders[circle.front()];
        for (size_t k = 1; k < circle.size(); ++k) {
            // Neighbours in a circle are always joined by an edge of the graph, so at() finds both
            // keys.
            const TEdgeExample& example = graph.at(folders[circle[k - 1]]).at(folders[circle[k]]);
            text +=
                " -> " + folders[circle[k]] + " (" + example.from + " includes " + example.to + ")";
        }
        problems.push_back(text);
    }
}

} // namespace

TCheckResult CheckTree(const fs::path& root, const TRules& rules) {
    // Every file of the tree, so that includes of files of any kind resolve.
    const std::string rootText = root.generic_string();
    // Length to cut from each path, including the slash after the root: 4 for "src", and also 4
    // for "src/", which brings its own.
    const size_t prefix = rootText.size() + (rootText.ends_with('/') ? 0 : 1);
    std::unordered_set<std::string> files;
    std::vector<std::string> sources;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string path = it->path().generic_string().substr(prefix);
        if (it->is_directory()) {
            const bool skipped =
                it->path().filename().string().starts_with('.') ||
                std::find(rules.skipped.begin(), rules.skipped.end(), path) != rules.skipped.end();
            // Only stops the descent into this folder. Files beneath it never enter the set, so
            // includes of them stay unresolved and are not checked.
            if (skipped) it.disable_recursion_pending();
        } else if (it->is_regular_file()) {
            files.insert(path);
            if (IsSource(it->path())) sources.push_back(path);
        }
    }
    // Directory order is unspecified; sorting makes the order of the problems and the choice of
    // edge examples repeatable.
    std::sort(sources.begin(), sources.end());

    TCheckResult result;
    result.files = sources.size();
    std::vector<TFolderGraph> graphs(rules.folderChecked.size());
    for (const std::string& file : sources) {
        const TUnit* from = rules.UnitOf(file);
        // Also met by files directly in the root, since a unit only holds files beneath its
        // folder.
        if (!from) {
            result.problems.push_back(file + " belongs to no area of the rules");
            continue;
        }
        for (const TInclude& include : ScanIncludes(ReadFile(root / file))) {
            const std::optional<std::string> target = Resolve(file, include.path, files);
            // System and other outside headers end here without a problem.
            if (!target) continue;
            const TUnit* to = rules.UnitOf(*target);
            if (to && !TRules::MayInclude(*from, *to)) {
                result.problems.push_back(file + ":" + std::to_string(include.line) + " includes " +
                                          *target + ": " + from->name + " may not depend on " +
                                          to->name);
            }
            // Independent of the layer verdict above: an include within one area is allowed there,
            // yet can still close a circle between its folders.
            for (size_t k = 0; k < graphs.size(); ++k) {
                const std::string& area = rules.folderChecked[k];
                if (!IsWithin(file, area) || !IsWithin(*target, area)) continue;
                const std::string fromFolder = FolderOf(area, file);
                const std::string toFolder = FolderOf(area, *target);
                // Includes inside one folder make no edge, so no circle has fewer than two
                // folders. try_emplace keeps the first example, which is the first including file
                // in path order.
                if (fromFolder != toFolder)
                    graphs[k][fromFolder].try_emplace(toFolder, TEdgeExample{file, *target});
            }
        }
    }
    for (size_t k = 0; k < graphs.size(); ++k)
        ReportCircles(rules.folderChecked[k], graphs[k], result.problems);
    return result;
}

} // namespace LayerCheck
