// The glyph names of codes 32 to 255 of a PostScript encoding array as Ghostscript prints them,
// to compare the module's standard encodings with.
#pragma once

#include "core/tests/child_process.h"
#include "extensions/tests/TPX/ghostscript_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// "StandardEncoding" or "ISOLatin1Encoding": 224 names; empty when Ghostscript failed.
inline std::vector<std::string> GhostscriptEncodingNames(const std::string& array) {
    TestChild::TTempFolder folder;
    const std::string file = folder.path + "/e.ps";
    const std::string program = array + " 32 224 getinterval { = } forall\n";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return {};
    std::fwrite(program.data(), 1, program.size(), f);
    std::fclose(f);
    const TestChild::TChild child = TestChild::Start(
        {kGhostscriptPath, "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dSAFER", file}, {},
        folder.path + "/out.txt", true);
    if (TestChild::Wait(child, 30000) != 0) return {};
    std::istringstream out(TestChild::ReadFile(child.output));
    std::vector<std::string> printed;
    for (std::string line; std::getline(out, line);)
        printed.push_back(line);
    return printed;
}
