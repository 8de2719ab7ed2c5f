// vorlano_scriptasm listing... -o out.vrs: assembles the control-script listings into the
// resource source of their 'ScrC' resources.
#include "tools/scriptasm/script_assembler.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An -o with nothing after it is taken as a listing name, so it ends in the usage text or
        // in a read failure and never sets the output.
        if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else
            inputs.push_back(arg);
    }
    if (output.empty() || inputs.empty()) {
        std::cerr << "usage: vorlano_scriptasm listing... -o out.vrs\n";
        return 2;
    }
    // Scripts from all the listings collect here before the output is opened, so a fault in any
    // listing leaves an existing output file as it was. They keep the order of the arguments and,
    // within a listing, the order of its script lines.
    std::vector<TAssembledScript> all;
    for (const std::string& name : inputs) {
        std::ifstream in(name);
        if (!in) {
            std::cerr << name << ": cannot be read\n";
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        try {
            for (TAssembledScript& s : AssembleScripts(text.str()))
                all.push_back(std::move(s));
        } catch (const std::exception& e) {
            std::cerr << name << ": " << e.what() << "\n";
            return 1;
        }
    }
    std::ofstream out(output);
    out << ScriptsAsResources(all);
    return out ? 0 : 1;
}
