#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/kernel/buffer.h"
#include "core/kernel/os_error.h"
#include "transfer/file_spec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Runs f and answers whether it threw an exception of the system (released here).
template <typename F>
bool Throws(F f) {
    try {
        f();
    } catch (CException* e) {
        e->Release();
        return true;
    }
    return false;
}

// A temporary folder of the test's own.
class FileSpecTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vorlano-transfer-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder = templ;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string folder;
};

TEST_F(FileSpecTest, CreateOpenExistsPathAndParent) {
    const TFileSpec spec(TDirSpec(folder), "doc.vor");
    EXPECT_FALSE(spec.Exists());
    EXPECT_TRUE(Throws([&] { spec.Open(kPermReadShareRead); }));

    TStream* out = spec.Create(kPermReadWriteOnly);
    out->Write(5, "hello");
    out->Release();
    EXPECT_TRUE(spec.Exists());

    TStream* in = spec.Open(kPermReadShareRead);
    EXPECT_EQ(in->EoF(), 5);
    char text[5];
    in->Read(5, text);
    EXPECT_EQ(std::string(text, 5), "hello");
    try {
        in->WriteByte('x');
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusStreamNotWritable);
        e->Release();
    }
    in->Release();

    TTextBuffer path;
    spec.Path(&path);
    EXPECT_EQ(path.Text(), folder + "/doc.vor");
    TDirSpec parent;
    spec.GetParentDir(&parent);
    EXPECT_EQ(parent.PathString(), folder);

    spec.Delete();
    EXPECT_FALSE(spec.Exists());
    EXPECT_TRUE(Throws([&] { spec.Delete(); }));
}

TEST_F(FileSpecTest, TemporaryFileNamesStayInTheTemporaryFolder) {
    setenv("TMPDIR", folder.c_str(), 1);
    CStr name("../../escape/name");
    TStream* s = TFileSpec::CreateTempFile(&name, kPermReadWriteOnly);
    unsetenv("TMPDIR");
    TFileSpec spec;
    static_cast<TFileStream*>(s)->GetFileSpec(&spec);
    TDirSpec parent;
    spec.GetParentDir(&parent);
    EXPECT_EQ(parent.PathString(), folder);
    EXPECT_NE(spec.PathString().find("name"), std::string::npos);
    s->Release();
    EXPECT_FALSE(spec.Exists());
}

} // namespace
