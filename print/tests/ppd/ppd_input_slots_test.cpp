// The paper sources of a PPD file: the sources offered, in the file's order, with their names
// and code; the default; and what is passed over because it would break the printed document.
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "print/ppd/ppd_input_slots.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps the parser in the fixture, so it outlives the call to Read and lasts until the next Read
// or the end of the test.
class PPDInputSlotsTest : public KernelTest {
protected:
    // May be called repeatedly in one test, since emplace destroys the previous parser first. A
    // null defaultOption is passed on for callers that do not want the default.
    std::vector<TPPDInputSlot> Read(const std::string& text, std::string* defaultOption) {
        auto* stream = new TVectorStream(0, false);
        stream->bytes.assign(text.begin(), text.end());
        parser.emplace(stream);
        // Gives up the creator's reference once the parser has the stream; from here the parser
        // keeps it alive. Releasing before emplace would hand over a dead stream.
        stream->Release();
        return ReadPPDInputSlots(&*parser, defaultOption);
    }
    std::optional<TPPDParser> parser;
};

TEST_F(PPDInputSlotsTest, TheSourcesComeInTheFilesOrderWithTheirNamesAndCode) {
    std::string defaultOption;
    const std::vector<TPPDInputSlot> slots =
        Read("*PPD-Adobe: \"4.3\"\n*OpenUI *InputSlot/Paper Source: PickOne\n"
             "*DefaultInputSlot: Lower\n"
             "*InputSlot Upper/Upper Tray: \"<</MediaPosition 0>> setpagedevice\"\n"
             "*InputSlot Manual: \"<</ManualFeed true>>\nsetpagedevice\"\n*End\n"
             "*InputSlot Lower/Lower Tray: \"<</MediaPosition 1>> setpagedevice\"\n"
             "*InputSlot Upper/Again: \"ignored\"\n*CloseUI: *InputSlot\n",
             &defaultOption);
    // Four source lines give three slots: the second Upper is dropped and the first keeps its name
    // and code. The check is an ASSERT because the lines below index up to slots[2].
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].option, "Upper");
    EXPECT_EQ(slots[0].name, u"Upper Tray");
    EXPECT_EQ(slots[0].code, "<</MediaPosition 0>> setpagedevice");
    // Without a translation the option is the name; code over lines keeps its line end.
    EXPECT_EQ(slots[1].name, u"Manual");
    EXPECT_EQ(slots[1].code, "<</ManualFeed true>>\nsetpagedevice");
    EXPECT_EQ(slots[2].name, u"Lower Tray");
    // The default is named before the Lower source appears in the text, so it must be accepted
    // whatever the order.
    EXPECT_EQ(defaultOption, "Lower");
    // In PostScript, "[" pushes a mark and "stopped" catches an error raised by the code between
    // the braces. "cleartomark" then removes whatever was left above the mark, including the
    // result of "stopped", so a failing feature leaves the stack as it was.
    EXPECT_EQ(InputSlotSetup(slots[1]),
              "[{\n%%BeginFeature: *InputSlot Manual\n<</ManualFeed true>>\nsetpagedevice\n"
              "%%EndFeature\n} stopped cleartomark\n");
}

TEST_F(PPDInputSlotsTest, CodeThatWouldBreakTheDocumentIsNoSource) {
    // One character over the limit, the shortest code that must be refused for its length.
    const std::string longCode(kLongestInputSlotCode + 1, 'x');
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"a structure comment", "*InputSlot A/A: \"%%EOF\"\n"},
        {"a structure comment on a later line", "*InputSlot B/B: \"1 pop\n  %%Page: 9 9\"\n*End\n"},
        {"empty code", "*InputSlot C/C: \"\"\n"},
        {"overlong code", "*InputSlot D/D: \"" + longCode + "\"\n*End\n"},
        {"a name that is no word", "*InputSlot E\x01/E: \"0 pop\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that must be overwritten: the reader has to clear the caller's string when it
        // accepts no default, not leave the old text in it.
        std::string defaultOption = "kept?";
        EXPECT_TRUE(Read("*PPD-Adobe: \"4.3\"\n" + c.line + "*DefaultInputSlot: Two Words\n",
                         &defaultOption)
                        .empty());
        EXPECT_EQ(defaultOption, "");
    }
}

TEST_F(PPDInputSlotsTest, ABoundedNumberOfSourcesIsKept) {
    std::string text = "*PPD-Adobe: \"4.3\"\n";
    // The number makes each option distinct. Repeated options are dropped as duplicates, so with a
    // single name the limit would not be reached.
    for (size_t i = 0; i < kMostInputSlots + 10; ++i)
        text += "*InputSlot S" + std::to_string(i) + ": \"" + std::to_string(i) + " pop\"\n";
    EXPECT_EQ(Read(text, nullptr).size(), kMostInputSlots);
}

} // namespace
