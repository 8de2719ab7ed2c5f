// The resource compiler: turns resource sources (readable text, one file per module and
// language) into the compiled resource files the program maps. The format of both is described
// in docs/resources.md. Used by the build's tool and by tests that need resource files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ResComp {

struct TResource {
    uint32_t type = 0;
    int16_t id = 0;
    std::vector<uint8_t> bytes;
    std::string where; // "file:line" of its definition
};

struct TModuleResources {
    std::string module;
    std::vector<TResource> resources;
};

// Parses a source text and appends its resources; errors go to *errors as "file:line: text".
// Answers false when there was an error.
bool ParseSource(const std::string& text, const std::string& fileName, std::vector<TResource>* out,
                 std::vector<std::string>* errors);

// Lays out a compiled file holding the modules' resources together, sorted by type and id; a
// type and id given twice, in one module or in two, is an error (the file has no module table).
bool WriteResourceFile(std::vector<TModuleResources> modules, std::vector<uint8_t>* image,
                       std::vector<std::string>* errors);

// A four-character type code from its text ("Str#").
uint32_t TypeCode(const std::string& text);

} // namespace ResComp
