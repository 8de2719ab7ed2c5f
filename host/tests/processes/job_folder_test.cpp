/*
 * Checks the life of a job folder: where it is created and with which rights, which names lead
 * into it, and that it disappears with everything inside. The fixture points TMPDIR at a temporary
 * folder of its own, so the tests can tell exactly what was left behind. RunJob plays a typical
 * job and returns the path, which lets a test look for the folder after its owner is gone.
 */
#include "host/processes/job_folder.h"
#include "host/processes/process_run.h"

#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using HostProcess::TJobFolder;
using ProcessTest::TScopedEnv;
using ProcessTest::TTempFolder;

class JobFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(temporary.path.empty()); }
    TTempFolder temporary;
    // Must stay below temporary: members are initialised in the order of declaration, and this one
    // reads temporary.path.
    TScopedEnv tmpdir{"TMPDIR", temporary.path};
};

// A job as the tools run it: a fixed input name and a tool that writes its output beside it.
std::string RunJob(TJobFolder* folder, const char* exitCode) {
    EXPECT_EQ(folder->Create(), 0);
    std::ofstream(folder->FilePath("ps2pdf(tmp).ps")) << "%!PS\n";
    HostProcess::TRunRequest request;
    request.arguments = {ProcessTest::ProcessProbe(), "exit", exitCode};
    request.output = {HostProcess::TSink::kFile, folder->FilePath("ps2pdf(tmp).pdf")};
    // The result is ignored on purpose of the callers' checks, which look at the folder and not at
    // the tool's exit code.
    HostProcess::Run(request);
    return folder->Path();
}

TEST_F(JobFolderTest, AJobFolderIsPrivateAndInTheTemporaryFolder) {
    TJobFolder folder;
    ASSERT_EQ(folder.Create(), 0);
    struct stat st;
    // lstat does not follow links, so a symbolic link to a directory would fail the next check.
    ASSERT_EQ(lstat(folder.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // rfind with position 0 can match only at the start, so a result of 0 means the path begins
    // with this text.
    EXPECT_EQ(folder.Path().rfind(temporary.path + "/" + HostProcess::kJobFolderPrefix + ".", 0),
              0u);
    TJobFolder other;
    ASSERT_EQ(other.Create(), 0);
    EXPECT_NE(other.Path(), folder.Path());
}

TEST_F(JobFolderTest, OnlyPlainNamesLeadIntoTheFolder) {
    TJobFolder folder;
    EXPECT_EQ(folder.FilePath("PDFInfo.dat"), "") << "no folder yet";
    ASSERT_EQ(folder.Create(), 0);
    EXPECT_EQ(folder.FilePath("pdf2raster(tmp).png"), folder.Path() + "/pdf2raster(tmp).png");
    EXPECT_EQ(folder.FilePath("PDFInfo 12.dat"), folder.Path() + "/PDFInfo 12.dat");
    // The length 3 keeps the zero byte; without it the last entry would be "a", a plain name.
    const std::string refused[] = {
        "", ".", "..", "../x", "a/b", "/etc/passwd", std::string("a\0b", 3)};
    for (const auto& name : refused)
        EXPECT_EQ(folder.FilePath(name), "") << name;
    EXPECT_EQ(TJobFolder().Create("a/b"), EINVAL);
}

TEST_F(JobFolderTest, TheFolderGoesAfterSuccessFailureAndAnException) {
    std::string path;
    {
        TJobFolder folder;
        path = RunJob(&folder, "0");
        // Shows that the folder lasts as long as its object, so the later absence comes from the
        // destructor.
        EXPECT_TRUE(std::filesystem::exists(path + "/ps2pdf(tmp).pdf"));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        TJobFolder folder;
        path = RunJob(&folder, "1");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    try {
        TJobFolder folder;
        path = RunJob(&folder, "0");
        // Unwinding destroys the folder object before the handler is entered.
        throw std::runtime_error("the caller fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // Catches leftovers under other names too, from all three runs.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path));
}

TEST_F(JobFolderTest, RemovalFollowsNoLinkAndTakesWhatAToolMadeInside) {
    const std::string outside = temporary.path + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    std::ofstream(outside + "/keep.txt") << "keep";
    std::string path;
    {
        TJobFolder folder;
        ASSERT_EQ(folder.Create(), 0);
        path = folder.Path();
        std::filesystem::create_directories(path + "/pages/1");
        std::ofstream(path + "/pages/1/page.png") << "png";
        // Removal has to delete the links themselves. Descending through this one would take
        // keep.txt with it.
        std::filesystem::create_directory_symlink(outside, path + "/link-to-folder");
        std::filesystem::create_symlink(outside + "/keep.txt", path + "/link-to-file");
        EXPECT_TRUE(folder.Remove());
        // The path is cleared by the removal, so the second call and the destructor have no folder
        // left to act on.
        EXPECT_EQ(folder.Path(), "");
        EXPECT_TRUE(folder.Remove()) << "removing twice does no harm";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ProcessTest::ReadFile(outside + "/keep.txt"), "keep");
}

TEST_F(JobFolderTest, AMissingTemporaryFolderIsAnError) {
    // Overrides the fixture's TMPDIR for this test. A failed Create returns the errno value and
    // leaves the object as if it had not been called, with no path and no file names.
    TScopedEnv missing("TMPDIR", temporary.path + "/missing");
    TJobFolder folder;
    EXPECT_EQ(folder.Create(), ENOENT);
    EXPECT_EQ(folder.Path(), "");
    EXPECT_EQ(folder.FilePath("x"), "");
}

} // namespace
