// The text export: a channel's text written into a new text file, replacing what was there.
#include "transfer/text_export/text_export.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/declared_parameters.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_translator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class TextExportTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-text-export-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }
    std::filesystem::path folder;
};

TEST_F(TextExportTest, TheChannelsTextReplacesTheFile) {
    const std::string path = (folder / "out.txt").string();
    std::ofstream(path) << "an older and longer text";
    RItem text;
    text.New(5, 0);
    text.Record()->Write(0, "hello", 5);
    TempRef<CBufferTransfer> channel(new CBufferTransfer(nullptr));
    channel->AddType(kFlavorEightBitText, &text);
    TMessage message(kMsgTranslate, nullptr);
    TValue channelValue;
    channelValue.Set(channel.Get(), kCTransferClassTag);
    message.SetElement(kElemTranslateTransfer, &channelValue, true);
    TFileSpec spec;
    spec.SetNativePath(path);
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    message.SetElement(kElemTranslateTargetFile, &file, true);
    TempRef<CTextExport> exporter(new CTextExport);
    EXPECT_GE(exporter->Translate(&message), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "hello");
    // Without a channel nothing is written.
    TMessage bare(kMsgTranslate, nullptr);
    bare.SetElement(kElemTranslateTargetFile, &file, true);
    EXPECT_EQ(ErrorStatusOf([&] { exporter->Translate(&bare); }), kStatusBadParameter);
}

TEST_F(TextExportTest, TheTranslateMessageDeclaresTheChannelAndTheFile) {
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kParamMessage, 0},
        {kElemTranslateTransfer, 0x9E852},
        {kElemTranslateTargetFile, kFileSpecPointerType}};
    EXPECT_EQ(DeclaredParameters(CTextExport::sClass, kMsgTranslate), expected);
    // A channel element that holds something else is refused before any file is made.
    TMessage message(kMsgTranslate, nullptr);
    TValue notAChannel(kTypeInt32, 5);
    message.SetElement(kElemTranslateTransfer, &notAChannel, true);
    TempRef<CTextExport> exporter(new CTextExport);
    EXPECT_LT(ErrorStatusOf([&] { exporter->Translate(&message); }), 0);
}

} // namespace
