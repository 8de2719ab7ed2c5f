// Files of every kind the writer makes, in both byte orders, in one strip and in many, checked
// with other programs' readers: libtiff's tools accept them (tiffinfo -D, tiffdump), libtiff's
// uncompressed copy (tiffcp -c none) matches them pixel for pixel (tiffcmp) and holds exactly the
// bytes written, and Pillow reads them as it reads that copy. The copies' directories read back
// through CTIFFDirectory in tag order.
#include "core/tests/child_process.h"
#include "pictures/tests/tiff/tiff_setups.h"
#include "pictures/tests/tiff/tiff_test_reader.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using tiff_test::Bytes;

constexpr int kToolTimeoutMs = 60000;

// The program's path in PATH (or the usual system folder), or empty.
std::string FindProgram(const std::string& name) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        for (std::string folder; std::getline(list, folder, ':');)
            folders.push_back(folder);
    }
    folders.push_back("/usr/bin");
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Runs the program without a shell, its standard output and error into *output; answers its
// exit status, or -1 when it could not run or did not end in time.
int RunTool(const std::vector<std::string>& arguments, const std::string& logFile,
            std::string* output) {
    const TestChild::TChild child = TestChild::Start(arguments, {}, logFile, true);
    const int status = TestChild::Wait(child, kToolTimeoutMs);
    *output = TestChild::ReadFile(logFile);
    if (status < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadBytes(const std::string& path) {
    const std::string text = TestChild::ReadFile(path);
    return Bytes(text.begin(), text.end());
}

// A Python with Pillow, or empty.
std::string PythonWithPillow(const std::string& log) {
    for (const std::string& python : {std::string("/usr/bin/python3"), FindProgram("python3")}) {
        std::string output;
        if (!python.empty() && ::access(python.c_str(), X_OK) == 0 &&
            RunTool({python, "-c", "import PIL"}, log, &output) == 0)
            return python;
    }
    return {};
}

// Each line of the list: our file, libtiff's uncompressed copy, and the raw image bytes when
// Pillow's bytes are the stored ones (else "-"). Pillow must read ours as it reads the copy.
constexpr char kPillowCheck[] = R"(
import sys
from PIL import Image
failures = 0
for line in open(sys.argv[1]):
    ours, copy, raw = line.split()
    try:
        theirs = Image.open(copy)
        theirs.load()
    except Exception as e:
        print('SKIP', ours, 'Pillow cannot read the copy either:', e)
        continue
    try:
        im = Image.open(ours)
        im.load()
    except Exception as e:
        print('FAIL', ours, e)
        failures += 1
        continue
    if (im.mode, im.size, im.tobytes()) != (theirs.mode, theirs.size, theirs.tobytes()):
        print('FAIL', ours, 'differs from the copy', im.mode, theirs.mode)
        failures += 1
    elif raw != '-' and im.tobytes() != open(raw, 'rb').read():
        print('FAIL', ours, 'differs from the bytes written')
        failures += 1
sys.exit(1 if failures else 0)
)";

bool PillowBytesAreRaw(const std::string& name) {
    return name == "grey8" || name == "rgb8" || name == "rgba8" || name == "cmyk8" ||
           name == "palette8";
}

TEST(TIFFTools, LibtiffAndPillowReadEveryKindOfFile) {
    const std::string tiffinfo = FindProgram("tiffinfo");
    const std::string tiffdump = FindProgram("tiffdump");
    const std::string tiffcp = FindProgram("tiffcp");
    const std::string tiffcmp = FindProgram("tiffcmp");
    if (tiffinfo.empty() || tiffdump.empty() || tiffcp.empty() || tiffcmp.empty())
        GTEST_SKIP() << "libtiff-tools (tiffinfo, tiffdump, tiffcp, tiffcmp) is not installed; "
                        "tools/setup installs it";
    TestChild::TTempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string log = folder.path + "/log";
    std::ofstream list(folder.path + "/list");
    std::string output;
    int files = 0;
    for (const tiff_test::Setup& s : tiff_test::AllSetups()) {
        const Bytes pixels = tiff_test::Pattern(tiff_test::ImageSize(s), 11);
        for (bool big : {false, true})
            for (int32_t rows : {-1, 3}) {
                const std::string name =
                    s.name + (big ? "-mm" : "-ii") + (rows == -1 ? "-one" : "-many");
                const std::string ours = folder.path + "/" + name + ".tif";
                const std::string copy = folder.path + "/" + name + "-copy.tif";
                WriteFile(ours, tiff_test::WriteImage(s.init, pixels, big, rows));
                EXPECT_EQ(RunTool({tiffinfo, "-D", ours}, log, &output), 0) << name << output;
                // A Predictor entry beside PackBits (the writer records one for every strip
                // compressor) is the one thing libtiff remarks on.
                const std::string remark =
                    "TIFFReadDirectory: Warning, Unknown field with tag 317 (0x13d) encountered.";
                if (const auto at = output.find(remark); at != std::string::npos)
                    output.erase(at, remark.size());
                EXPECT_EQ(output.find("Warning"), std::string::npos) << name << output;
                EXPECT_EQ(output.find("rror"), std::string::npos) << name << output;
                EXPECT_EQ(RunTool({tiffdump, ours}, log, &output), 0) << name << output;
                ASSERT_EQ(
                    RunTool({tiffcp, "-c", "none", big ? "-B" : "-L", ours, copy}, log, &output), 0)
                    << name << output;
                EXPECT_EQ(RunTool({tiffcmp, ours, copy}, log, &output), 0) << name << output;
                // libtiff decoded our strips to exactly the bytes that were written.
                tiff_test::Image image;
                ASSERT_NO_THROW(tiff_test::ReadImage(ReadBytes(copy), &image)) << name;
                EXPECT_EQ(image.compression, 1u) << name;
                EXPECT_EQ(image.pixels, pixels) << name;
                // The copy's directory, iterated in tag order.
                TTIFFDirIterator it(image.directory);
                uint16_t tag = 0, previous = 0;
                int32_t seen = 0;
                while (it.PlusPlus(&tag, nullptr, nullptr, nullptr)) {
                    EXPECT_TRUE(seen == 0 || tag > previous) << name;
                    previous = tag;
                    ++seen;
                }
                EXPECT_EQ(seen, image.directory->EntryCount()) << name;
                EXPECT_EQ(image.directory->GetUInt(kTIFFTagImageWidth), uint32_t(s.width)) << name;
                std::string raw = "-";
                if (PillowBytesAreRaw(s.name)) {
                    raw = folder.path + "/" + name + ".raw";
                    WriteFile(raw, pixels);
                }
                list << ours << ' ' << copy << ' ' << raw << '\n';
                ++files;
            }
    }
    list.close();
    EXPECT_EQ(files, 48);
    const std::string python = PythonWithPillow(log);
    if (python.empty()) GTEST_SKIP() << "python3-pil is not installed; tools/setup installs it";
    const std::string script = folder.path + "/check.py";
    std::ofstream(script) << kPillowCheck;
    EXPECT_EQ(RunTool({python, script, folder.path + "/list"}, log, &output), 0) << output;
    EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
    if (!output.empty()) std::cout << output; // the kinds Pillow cannot read at all
}

} // namespace
