// layercheck: checks that the areas of the source tree include each other in one direction only.
//   layercheck <repo-root> [<rules-file>]     (the rules default to <repo-root>/tools/layers.txt)
// Prints one line per forbidden include and answers 1; 0 when there is none; 2 when the rules or
// the tree cannot be read.
#include "tools/layercheck/layer_check.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: layercheck <repo-root> [<rules-file>]\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::filesystem::path rulesFile = argc > 2 ? argv[2] : root / "tools" / "layers.txt";
    try {
        std::ifstream in(rulesFile, std::ios::binary);
        if (!in) {
            std::cerr << "layercheck: " << rulesFile.string() << ": cannot be read\n";
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        const LayerCheck::TRules rules = LayerCheck::ParseRules(text.str());
        const LayerCheck::TCheckResult result = LayerCheck::CheckTree(root, rules);
        for (const std::string& problem : result.problems)
            std::cout << problem << "\n";
        if (result.problems.empty()) {
            std::cout << "layercheck: " << result.files << " files, no forbidden include\n";
            return 0;
        }
        std::cout << "layercheck: " << result.files << " files, " << result.problems.size()
                  << " problems\n";
        return 1;
    } catch (const LayerCheck::TRulesError& e) {
        std::cerr << "layercheck: " << rulesFile.string() << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "layercheck: " << e.what() << "\n";
    }
    return 2;
}
