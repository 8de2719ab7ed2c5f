/*
 * Parses the text of the layer rules and answers the two questions the tree check asks: which unit
 * a file belongs to, and whether one unit may include another. Parsing goes line by line under the
 * current section heading and stops at the first error with an exception that names the line. The
 * order of the lines under [layers] is itself a rule, because it sets the ranks that MayInclude
 * compares.
 */
#include "tools/layercheck/layer_rules.h"

#include <algorithm>
#include <sstream>

namespace LayerCheck {

namespace {

// kNone holds until the first heading, so that a folder given before it is an error.
enum class TSection { kNone, kLayers, kTop, kAlone, kFolders, kSkip };

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Splits at white space and drops trailing slashes, so "core/" and "core" count as the same
// folder. A lone "/" is kept for IsPlainPath to refuse.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) {
        while (word.size() > 1 && word.back() == '/')
            word.pop_back();
        words.push_back(word);
    }
    return words;
}

// Accepts only relative paths in the form the file paths have, because they are compared as text.
// The last character is tested separately since getline yields no empty part after a final slash;
// "a//b" is caught in the loop.
bool IsPlainPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');)
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

[[noreturn]] void Fail(int line, const std::string& text) {
    throw TRulesError("line " + std::to_string(line) + ": " + text);
}

} // namespace

// The slash test keeps "core2/a.h" out of "core". A folder is not within itself.
bool IsWithin(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

const TUnit* TRules::UnitOf(std::string_view file) const {
    const TUnit* best = nullptr;
    size_t bestLength = 0;
    for (const TUnit& unit : units) {
        // The longest matching name wins whatever the order of the units: with "tools" and
        // "tools/gen", tools/gen/a.cpp belongs to the second.
        if (unit.name.size() > bestLength && IsWithin(file, unit.name)) {
            best = &unit;
            bestLength = unit.name.size();
        }
    }
    // Points into units, so it holds only while that list is unchanged; null when no unit contains
    // the file.
    return best;
}

bool TRules::MayInclude(const TUnit& from, const TUnit& to) {
    // Units are compared by address, so both must come from the same TRules.
    if (&from == &to || from.kind == TUnitKind::kTop) return true;
    if (from.kind == TUnitKind::kAlone) return false;
    // A layer reaches itself and lower ranks, never a top or alone unit, whose rank of 0 means
    // nothing.
    return to.kind == TUnitKind::kLayer && to.rank <= from.rank;
}

TRules ParseRules(std::string_view text) {
    TRules rules;
    TSection section = TSection::kNone;
    int layers = 0;
    int lineNumber = 0;
    // Shared by [layers], [top] and [alone], so a folder can't be given in two of them. The other
    // two sections check for repeats in their own lists.
    std::vector<std::string> seen;
    auto takePath = [&](const std::string& path, std::vector<std::string>& list) {
        if (!IsPlainPath(path)) Fail(lineNumber, "'" + path + "' is not a folder path");
        if (std::find(list.begin(), list.end(), path) != list.end())
            Fail(lineNumber, "'" + path + "' is given twice");
        list.push_back(path);
    };
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; the clamp then keeps remove_prefix within the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        // Without a '#' find gives npos and substr keeps the whole line.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line.front() == '[') {
            static const std::pair<std::string_view, TSection> kSections[] = {
                {"[layers]", TSection::kLayers},
                {"[top]", TSection::kTop},
                {"[alone]", TSection::kAlone},
                {"[folders]", TSection::kFolders},
                {"[skip]", TSection::kSkip}};
            // Cleared first so that a heading which matches no entry is noticed below.
            section = TSection::kNone;
            for (const auto& [name, kind] : kSections)
                if (line == name) section = kind;
            if (section == TSection::kNone)
                Fail(lineNumber, "unknown section " + std::string(line));
            continue;
        }
        const std::vector<std::string> words = Words(line);
        if (section == TSection::kNone)
            Fail(lineNumber, std::string("'").append(line).append("' stands before any section"));
        if (section == TSection::kFolders || section == TSection::kSkip) {
            for (const std::string& path : words)
                takePath(path, section == TSection::kFolders ? rules.folderChecked : rules.skipped);
            continue;
        }
        if (section == TSection::kLayers) {
            // Every area is one top-level folder: a folder within another area cannot stand
            // for a layer of its own.
            for (const std::string& path : words) {
                const size_t slash = path.find('/');
                // A malformed path such as "/core" passes by here and gets the message of takePath
                // instead.
                if (IsPlainPath(path) && slash != std::string::npos)
                    Fail(lineNumber, "'" + path + "' is a folder within '" + path.substr(0, slash) +
                                         "': every area of [layers] is one top-level folder");
            }
        }
        if (words.size() != 1) Fail(lineNumber, "one folder per line here");
        const TUnitKind kind = section == TSection::kLayers ? TUnitKind::kLayer
                               : section == TSection::kTop  ? TUnitKind::kTop
                                                            : TUnitKind::kAlone;
        takePath(words.front(), seen);
        // Ranks count up from 0 in the order given, so the first folder of [layers] is the lowest
        // and each later one may include those before it.
        rules.units.push_back({words.front(), kind, kind == TUnitKind::kLayer ? layers++ : 0});
    }
    // Concerns the whole text, so it is thrown without a line number.
    if (layers == 0) throw TRulesError("no [layers] given");
    return rules;
}

} // namespace LayerCheck
