// The web export's writer as an exporter runs it: the program's application with its
// preferences in the test's own configuration folder, the module's resources through its
// domain, an output folder of the test's own and an export reset before and after each test.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/outside_tools.h"
#include "core/tests/test_domain_list.h"
#include "extensions/ZHQ/module_entry.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "host/files/program_folder.h"
#include "product/tests/mivo_app_fixture.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace zhq_testing {

namespace fs = std::filesystem;

class ZHQWriterTest : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        domains.emplace(ProgramResourceFolder());
        SetZHQModuleDomain(domains->Add("ZHQ", TestBuildPath("program/Resources")));
        CHTMLTranslator::FreeStringLists();
        CHTMLTranslator::ResetExport(nullptr);
        out = temp.path + "/out";
        fs::create_directories(out);
        CHTMLTranslator::SetCurrentOutputFile(Spec(out + "/index.html"));
    }
    void TearDown() override {
        CHTMLTranslator::ResetExport(nullptr);
        CHTMLTranslator::FreeStringLists();
        SetZHQModuleDomain(nullptr);
        domains.reset();
        MivoAppTest::TearDown();
    }

public:
    static TFileSpec Spec(const std::string& path) {
        TFileSpec spec;
        spec.SetNativePath(path);
        return spec;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Every line of the text ends in CR LF, the last one too.
    static void ExpectCRLFLines(const std::string& text) {
        if (text.empty()) return;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            EXPECT_EQ(at > 0 ? text[at - 1] : '\0', '\r') << "at byte " << at;
    }
    // What the Python script prints about the file (its first argument); *missing is set when
    // a module it imports is not installed.
    static std::string RunPython(const std::string& script, const std::string& path,
                                 bool* missing) {
        const std::string python = TestChild::OutsideProgram("/usr/bin/python3", "python3");
        const auto run = TestChild::RunOutsideTool({python, "-c", script, path});
        *missing = run.output.find("No module named") != std::string::npos;
        if (!*missing) {
            EXPECT_TRUE(run.Succeeded()) << run.output;
        }
        return run.output;
    }

protected:
    // What the writer writes into a file of the output folder, read back whole.
    template <typename F>
    std::string Written(const std::string& name, F&& write) {
        TFileSpec file = Spec(out + "/" + name);
        TempRef<TStream> stream(file.Create(true, kZHQCreatePermission));
        write(stream.Get());
        stream->Close();
        return Read(out + "/" + name);
    }

    std::optional<TTestDomainList> domains;
    std::string out;
};

} // namespace zhq_testing
