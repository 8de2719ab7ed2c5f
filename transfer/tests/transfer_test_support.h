// Small helpers of the transfer tests: a temporary folder of the test's own, files made in it,
// and the system's exceptions caught as their codes.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/tests/exception_expect.h"
#include "core/strings/str.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace TransferTest {

class TTempFolder {
public:
    TTempFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "vorlano-transfer-XXXXXX");
        path = ::mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TTempFolder() {
        std::error_code ignored;
        // Read-only files and folders are made writable again so that they can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a command of the system prints (standard output), or "" when it cannot be run.
inline std::string CommandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

// A specification of a system path, set without a test of existence.
inline TFileSpec SpecOf(const std::string& native) {
    TFileSpec spec;
    spec.SetNativePath(native);
    return spec;
}

// A file of the test folder, made with its folders.
inline TFileSpec MadeFile(const TTempFolder& folder, const std::string& relative) {
    const std::string path = folder / relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "x");
    return SpecOf(path);
}

inline std::u16string Units(const TTextBuffer& text) {
    return std::u16string(text.Units());
}

inline std::u16string ToUnits(const TFileSpec& spec) {
    TTextBuffer text;
    spec.Path(&text);
    return Units(text);
}

// The Windows error of the COSErrException, the status of the CErrorException that the body
// throws; 0 when it throws none, -1 for another exception.
template <class Body>
int32_t CodeOf(Body body) {
    return ErrorCodeOf(body);
}

} // namespace TransferTest
