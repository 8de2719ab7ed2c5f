#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/kernel/os_error.h"
#include "transfer/buffer.h"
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

TEST(FilePermissions, AccessOfEveryCode) {
    EXPECT_EQ(FileAccessOfPermission(0), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(51), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(3), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(35), TFileAccess::kReadWrite);
    EXPECT_EQ(FileAccessOfPermission(1), TFileAccess::kRead);
    EXPECT_EQ(FileAccessOfPermission(33), TFileAccess::kRead);
    EXPECT_EQ(FileAccessOfPermission(2), TFileAccess::kNone);
    EXPECT_EQ(FileAccessOfPermission(-1), TFileAccess::kNone);
}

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

TEST(ByteBuffers, GrowKeepsBytesAndClearsNewOnes) {
    TBuffer b;
    b.SetSize(4);
    b.Data()[0] = 7;
    b.SetSize(1000);
    EXPECT_EQ(b.Data()[0], 7);
    EXPECT_EQ(b.Data()[999], 0);
    b.SetSize(0);
    EXPECT_EQ(b.Data(), nullptr);
}

} // namespace
