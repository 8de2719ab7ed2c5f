// The outside checkers the web export's files are read back with (pngcheck, djpeg, Pillow,
// html5lib): each runs as a child process in the test's own folder, its output caught.
#pragma once

#include "core/tests/child_process.h"

#include <string>
#include <vector>

namespace ZHQTest {

struct TToolRun {
    int status = -1; // the exit status, -1 when it did not end normally
    std::string output;
};

inline TToolRun RunTool(const std::vector<std::string>& arguments, const std::string& folder) {
    const std::string outputFile = folder + "/tool-output.txt";
    TestChild::TChild child = TestChild::Start(arguments, {}, outputFile, true, folder);
    const int waited = TestChild::Wait(child, 60000);
    TToolRun run;
    if (waited >= 0 && WIFEXITED(waited)) run.status = WEXITSTATUS(waited);
    run.output = TestChild::ReadFile(outputFile);
    return run;
}

// Runs a Python script given as text with /usr/bin/python3.
inline TToolRun RunPython(const std::string& script, const std::vector<std::string>& arguments,
                          const std::string& folder) {
    std::vector<std::string> all = {"/usr/bin/python3", "-c", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunTool(all, folder);
}

} // namespace ZHQTest

#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/kernel/stream.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "transfer/files/file_spec.h"

#include <functional>

namespace ZHQTest {

// An export under way in a private folder: the output file is "page.html" there, and every
// registry and counter of the export is reset before and after.
class TExportFolder {
public:
    TExportFolder() {
        CHTMLTranslator::ResetExport(nullptr);
        TFileSpec page;
        page.SetNativePath(temp.path + "/page.html");
        CHTMLTranslator::SetCurrentOutputFile(page);
    }
    ~TExportFolder() { CHTMLTranslator::ResetExport(nullptr); }
    TExportFolder(const TExportFolder&) = delete;
    TExportFolder& operator=(const TExportFolder&) = delete;

    const std::string& Path() const { return temp.path; }
    std::string File(const std::string& name) const { return temp.path + "/" + name; }

    // What `write` writes into a new file of the folder, as bytes.
    std::string Written(const std::function<void(TStream*)>& write,
                        const std::string& name = "written.txt") const {
        TFileSpec file;
        file.SetNativePath(File(name));
        TempRef<TStream> stream;
        stream.Attach(file.Create(true, kPermReadWriteOnly));
        write(stream.Get());
        stream->Close();
        return TestChild::ReadFile(File(name));
    }

private:
    TestChild::TTempFolder temp;
};

} // namespace ZHQTest
