// Folder sources for the file finder's tests: the environment, the password database's home
// folder and the program module are what the test sets, not the process's own.
#pragma once

#include "transfer/files/file_finder.h"

#include <map>
#include <string>

namespace TransferTest {

class TFixedFolderSources final : public IFolderSources {
public:
    bool Environment(const char* name, std::string* value) override {
        const auto at = variables.find(name);
        if (at == variables.end()) return false;
        *value = at->second;
        return true;
    }
    std::string PasswordHome() override { return passwordHome; }
    std::string ProgramModule() override { return module; }
    std::map<std::string, std::string> variables;
    std::string passwordHome;
    std::string module;
};

} // namespace TransferTest
