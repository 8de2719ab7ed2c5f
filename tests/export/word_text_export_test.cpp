// A word text exported as plain text: its text access is what the export reads.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "components/kernel/mivo_component.h"
#include "core/tests/kernel_fixture.h"
#include "transfer/export/plain_text_export.h"
#include "transfer/files/file_spec.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Takes one text through a whole export: it is inserted into a word text, handed to the exporter
// as the source token of a translate message, and the file written is read back and compared byte
// by byte. The fixture adds nothing to KernelTest; the test makes its own folder and removes it
// last.
class WordTextExportTest : public KernelTest {};

TEST_F(WordTextExportTest, AParagraphTypedInAWordTextComesOutInTheChosenEncoding) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vorlano-word-export-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // This inner block ends the place, the exporter and the input stream before the folder is
        // removed.
        word_testing::TStyledTextPlace place;
        place.Insert(0, u"ab\rc");
        // A component: the export reads it through its text access.
        ASSERT_TRUE(place.Text()->IsA(kCMivoComponentClassTag));
        TempRef<CPlainTextExport> exporter(new CPlainTextExport);
        // The options go in before Translate is called; under index 1 the file is expected to
        // begin with a UTF-8 byte order mark.
        TRecord options;
        TValue first(kTypeIndex, uintptr_t{1});
        options.SetElement(kElemPlainTextOption, &first, true);
        exporter->ReadOptions(&options, false);
        const std::string path = (folder / "word.txt").string();
        TMessage message(kMsgTranslate, nullptr);
        // The two flags answer to the two elements set below, the source token and the target
        // file.
        TValue flags(kTypeInt16, kMatchSourceToken | kMatchTargetFile);
        message.SetElement(kElemTranslateFlags, &flags, true);
        TToken source(place.Text(), nullptr);
        message.SetElement(kElemTranslateSourceToken, &source, true);
        TFileSpec spec;
        spec.SetNativePath(path);
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        message.SetElement(kElemTranslateTargetFile, &file, true);
        EXPECT_EQ(exporter->Translate(&message), 0);
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        // The carriage return becomes the pair 0D 0A: 3 bytes of mark, 2 of "ab", 2 of line end
        // and 1 of "c" make 8.
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 'a', 'b', 0x0D, 0x0A, 'c'}));
    }
    std::filesystem::remove_all(folder);
}

} // namespace
