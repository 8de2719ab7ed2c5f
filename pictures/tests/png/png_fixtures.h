// The PNG tests' pictures, written once per test program by make_png_fixtures.py into a private
// folder: NAME.png and NAME.raw (the rows the bitmap must deliver).
#pragma once

#include "core/tests/child_process.h"
#include "host/processes/process_run.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace png_fixtures {

// The fixtures, made once for the whole suite in a private folder; empty when Python is absent.
class Fixtures {
public:
    static Fixtures& Get() {
        static Fixtures fixtures;
        return fixtures;
    }
    bool Ready() const { return ready; }
    std::string Path(const std::string& name) const { return folder.path + "/" + name; }
    std::vector<uint8_t> Read(const std::string& name) const {
        const std::string text = TestChild::ReadFile(Path(name));
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    std::string why;

private:
    Fixtures() {
        std::string script;
        try {
            script = TestSourcePath("pictures/tests/png/make_png_fixtures.py");
        } catch (const std::runtime_error&) {
            // No source folder in the environment: the fixtures are skipped below.
        }
        const std::string python = ::access("/usr/bin/python3", X_OK) == 0
                                       ? "/usr/bin/python3"
                                       : HostProcess::FindProgram("python3");
        if (script.empty() || python.empty() || folder.path.empty()) {
            why = "no Python or no source folder";
            return;
        }
        HostProcess::TRunRequest request;
        request.arguments = {python, script, folder.path};
        request.output.sink = HostProcess::TSink::kMemory;
        request.errorsWithOutput = true;
        request.timeoutMs = 60000;
        const HostProcess::TRunResult result = HostProcess::Run(request);
        ready = result.Succeeded();
        if (!ready) why = "the fixture script failed: " + result.output;
    }
    TestChild::TTempFolder folder;
    bool ready = false;
};

#define REQUIRE_PNG_FIXTURES()                                                                     \
    if (!png_fixtures::Fixtures::Get().Ready()) GTEST_SKIP() << png_fixtures::Fixtures::Get().why

} // namespace png_fixtures
