// Names computed from document values become plain file names inside the output folder.
#include "extensions/pdfwriter/naming/plain_file_name.h"
#include "extensions/pdfwriter/session/pdf_session.h"

#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Pdfwriter::ReduceToPlainFileName;

// Separators, colons and control characters each become an underscore, while dots and spaces are
// trimmed from both ends: "  . .name. " leaves "name". When nothing remains, as with ".." or an
// empty text, the name is "Export". Letters outside ASCII are kept.
TEST(PlainFileNameTest, ReducesToOneNameWithoutWayOut) {
    struct TCase {
        std::string text;
        std::string name;
    } cases[] = {
        {"Report 3.pdf", "Report 3.pdf"},
        {"../x", "_x"},
        {"..", "Export"},
        {"/etc/passwd", "_etc_passwd"},
        {"a/b", "a_b"},
        {"a\\b:c", "a_b_c"},
        {".hidden", "hidden"},
        {"  . .name. ", "name"},
        {"tab\there\nnew\x7F", "tab_here_new_"},
        {"", "Export"},
        {"Ärger €.pdf", "Ärger €.pdf"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReduceToPlainFileName(c.text), c.name) << c.text;
}

TEST(PlainFileNameTest, LongNamesAreCutAtACharacterBoundary) {
    const std::string ascii(300, 'a');
    EXPECT_EQ(ReduceToPlainFileName(ascii).size(), Pdfwriter::kPlainFileNameMaxBytes);
    std::string wide;
    for (int i = 0; i < 150; ++i)
        wide += "\xC3\xA4"; // ä, two bytes each
    // The single "x" moves every two-byte character to an odd offset, and the text is now 301
    // bytes long. A cut that keeps whole characters leaves 1 + 2n bytes, an odd size; an even size
    // would mean half a character at the end.
    wide = "x" + wide;
    const std::string cut = ReduceToPlainFileName(wide);
    EXPECT_LE(cut.size(), Pdfwriter::kPlainFileNameMaxBytes);
    EXPECT_EQ(cut.size() % 2, 1u);                            // the "x" and whole characters only
    EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xC3u); // no lead byte left alone
}

class FileInFolderTest : public KernelTest {};

TEST_F(FileInFolderTest, FormulaValuesStayInsideTheOutputFolder) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vorlano-out";
    TDirSpec dir;
    dir.SetNativePath(folder.string());
    const std::string values[] = {
        "../x", "/etc/passwd",         "a/b", ".hidden", std::string(300, 'n'),
        "..",   "../../etc/cron.d/job"};
    for (const std::string& value : values) {
        CStr* name = CStr::Create(value.c_str());
        TFileSpec file;
        // FileInFolder is static, so the rule can be tested without a session, a service or a
        // method.
        Pdfwriter::CPDFSession::FileInFolder(dir, *name, &file);
        name->Release();
        const std::filesystem::path made(file.NativePath());
        // Had a value such as "../../etc/cron.d/job" kept its separators, the parent would be
        // another folder than the one given.
        EXPECT_EQ(made.parent_path().lexically_normal(), folder.lexically_normal()) << value;
        const std::string leaf = made.filename().string();
        EXPECT_FALSE(leaf.empty()) << value;
        // No leading dot rules out both a hidden file and the special names "." and "..". For an
        // empty leaf this reads the terminating null character, which std::string allows.
        EXPECT_NE(leaf[0], '.') << value;
        EXPECT_EQ(leaf.find('/'), std::string::npos) << value;
        EXPECT_LE(leaf.size(), Pdfwriter::kPlainFileNameMaxBytes) << value;
    }
}

} // namespace
