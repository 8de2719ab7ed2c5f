// vorlano_rescomp: compiles resource sources into one compiled resource file.
//   vorlano_rescomp -o <output.rrc> --module <name> <source>... [--module <name> <source>...]
// Every source that follows a --module belongs to that module.
#include "tools/rescomp/resource_compiler.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    std::string output;
    std::vector<ResComp::TModuleResources> modules;
    std::vector<std::string> errors;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--module" && i + 1 < argc) {
            modules.push_back({argv[++i], {}});
        } else if (!modules.empty() && !arg.empty() && arg[0] != '-') {
            std::ifstream in(arg, std::ios::binary);
            if (!in) {
                errors.push_back(arg + ": cannot be read");
                ok = false;
                continue;
            }
            std::stringstream text;
            text << in.rdbuf();
            ok = ResComp::ParseSource(text.str(), arg, &modules.back().resources, &errors) && ok;
        } else {
            std::cerr << "usage: vorlano_rescomp -o <output> --module <name> <source>...\n";
            return 2;
        }
    }
    if (output.empty()) {
        std::cerr << "vorlano_rescomp: no output file given\n";
        return 2;
    }
    std::vector<uint8_t> image;
    if (ok) ok = ResComp::WriteResourceFile(modules, &image, &errors);
    for (const std::string& e : errors)
        std::cerr << e << "\n";
    if (!ok) return 1;
    // Written beside and renamed, so that a failed run never leaves a half file.
    const std::string temporary = output + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        if (!out) {
            std::cerr << temporary << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::cerr << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}
