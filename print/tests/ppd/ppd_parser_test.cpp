// The PPD reader: the parts of key lines, comments, quoted values over several lines, keys that
// want no further lines, every line end, values outside the stream, and the file itself.
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "print/ppd/ppd_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The text of a part, or nothing when the key answers null.
std::optional<std::string> Part(CStr* (TPPDKey::*get)(CStr*) const, const TPPDKey* key) {
    CStr text;
    // Calls whichever of the getters was passed in. Testing its result keeps a missing part
    // (nullopt) apart from a part that is present but empty.
    if (!(key->*get)(&text)) return std::nullopt;
    return text.ToUTF8();
}

// A key that wants only its first line.
class TFirstLineKey : public TPPDKey {
public:
    using TPPDKey::TPPDKey;
    // The request calls this for a matching line. Answering false takes the key out of the
    // request, so later lines with its keyword no longer reach it.
    bool Notify(TPPDObject*) override {
        ++lines;
        return false;
    }
    int lines = 0;
};

// Holds one parser at a time. The pointer that Parse returns is good until the next Parse or the
// end of the test.
class PPDParserTest : public KernelTest {
protected:
    // A parser over the text (the stream is the parser's).
    TPPDParser* Parse(const std::string& text) {
        auto* stream = new TVectorStream(0, false);
        stream->bytes.assign(text.begin(), text.end());
        parser.emplace(stream);
        // The parser has its own hold on the stream by now, so the creator's reference can go; the
        // order of these two steps matters.
        stream->Release();
        return &*parser;
    }
    std::optional<TPPDParser> parser;
};

// The expected parts, in the order the braces of the case table fill them. An empty {} there means
// nullopt, so the getter must answer null; it does not mean an empty string.
struct TWant {
    std::optional<std::string> option, optTrans, value, valTrans;
};

void ExpectParts(const TPPDKey* key, const TWant& want, const std::string& what) {
    EXPECT_EQ(Part(&TPPDKey::GetOption, key), want.option) << what;
    EXPECT_EQ(Part(&TPPDKey::GetOptTrans, key), want.optTrans) << what;
    EXPECT_EQ(Part(&TPPDKey::GetValue, key), want.value) << what;
    EXPECT_EQ(Part(&TPPDKey::GetValTrans, key), want.valTrans) << what;
}

TEST_F(PPDParserTest, KeyLinesAreTakenApart) {
    // The first plain slash splits a text from its translation and later ones stay, as in "60 lpi
    // / 300 dpi". An escaped slash does not split and keeps its backslash, a slash with nothing
    // after it remains in the value, and an escaped quote does not close the value. Empty quotes
    // read as no value. Without a colon the rest of the line is the value. A tab does not end the
    // keyword, so "PageSize\tA5" is matched whole.
    const struct {
        const char* line;
        const char* keyword;
        TWant want;
    } cases[] = {
        {"*DefaultColorSep: ProcessBlack.60lpi.300dpi/60 lpi / 300 dpi",
         "DefaultColorSep",
         {std::nullopt, std::nullopt, "ProcessBlack.60lpi.300dpi", "60 lpi / 300 dpi"}},
        {"*ColorSepScreenAngle ProcessCyan.60lpi.300dpi/60 lpi / 300 dpi: \"15\"",
         "ColorSepScreenAngle",
         {"ProcessCyan.60lpi.300dpi", "60 lpi / 300 dpi", "15", std::nullopt}},
        {"*NickName", "NickName", {}},
        {"*NickName: \"Office Printer PS\"", "NickName", {{}, {}, "Office Printer PS", {}}},
        {"*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"",
         "PageSize",
         {"A4", std::nullopt, "<</PageSize[595 842]>>setpagedevice", std::nullopt}},
        {"*Font Courier: Standard \"(002.004S)\" Standard ROM",
         "Font",
         {"Courier", {}, "Standard \"(002.004S)\" Standard ROM", {}}},
        {"*Resolution 300dpi/300 DPI: \"\"", "Resolution", {"300dpi", "300 DPI", {}, {}}},
        {"*Path: a\\/b/c", "Path", {{}, {}, "a\\/b", "c"}},
        {"*Trailing: ends/", "Trailing", {{}, {}, "ends/", {}}},
        {"*Quoted: \"a\\\"b\"/\"its name\"", "Quoted", {{}, {}, "a\\\"b", "its name"}},
        {"*NoColon rest of it", "NoColon", {{}, {}, "rest of it", {}}},
        {"*NickName:\t\t  \"Tabbed\"", "NickName", {{}, {}, "Tabbed", {}}},
        {"*PageSize\tA5: x", "PageSize\tA5", {{}, {}, "x", {}}},
    };
    for (const auto& c : cases) {
        TPPDParser* ppd = Parse(std::string(c.line) + "\n");
        TPPDRequest* request = ppd->CreateRequest();
        auto* key = new TPPDKey(c.keyword);
        request->AddKey(key);
        request->Send();
        ASSERT_EQ(request->FirstKey(), key);
        // Offsets count from the start of the stream to the asterisk, so a key on the first line
        // answers 0.
        EXPECT_EQ(key->LineOffset(), 0) << c.line;
        ExpectParts(key, c.want, c.line);
    }
}

TEST_F(PPDParserTest, CommentsAndBlocksAreNoKeys) {
    TPPDParser* ppd = Parse("*% NickName: \"comment\"\n"
                            "*%NickName: \"comment\"\n"
                            "NickName: \"no asterisk\"\n"
                            "*End\n*CloseUI: *PageSize\n*CloseGroup: General\n");
    TPPDRequest* request = ppd->CreateRequest();
    // A null keyword makes a key that collects every key line, and adding it sets kPPDCollectAll
    // without a call to SetFlags. A line wrongly taken for a key would show up as an extra key in
    // the count below.
    request->AddKey(new TPPDKey(nullptr));
    EXPECT_TRUE(request->Flags() & kPPDCollectAll);
    request->Send();
    EXPECT_EQ(request->KeyCount(), 1) << "only the collecting key itself";
}

TEST_F(PPDParserTest, AQuotedValueGoesOnOverLinesWithItsLineEnds) {
    const char* ends[] = {"\n", "\r", "\r\n"};
    // The value must carry the line ends of the file unchanged: with "\r\n" it reads
    // "one\r\ntwo\r\nthree", not a normalised form.
    for (const char* end : ends) {
        const std::string e(end);
        const std::string text = "*PPD-Adobe: \"4.3\"" + e + "*JCLBegin: \"one" + e + "two" + e +
                                 "three\"" + e + "*End" + e + "*NickName: \"After\"" + e;
        TPPDParser* ppd = Parse(text);
        // Both requests come from the same parser, so the second Send must find the lines again
        // from the start of the text. The values must be the same with and without kPPDKeepValues.
        for (uint16_t flags : {uint16_t{0}, kPPDKeepValues}) {
            TPPDRequest* request = ppd->CreateRequest();
            request->SetFlags(flags);
            auto* begin = new TPPDKey("JCLBegin");
            auto* nick = new TPPDKey("NickName");
            request->AddKey(begin);
            request->AddKey(nick);
            request->Send();
            EXPECT_EQ(Part(&TPPDKey::GetValue, begin), "one" + e + "two" + e + "three")
                << "line end " << e.size() << " flags " << flags;
            EXPECT_EQ(Part(&TPPDKey::GetValue, nick), "After");
            // Reading goes on after *End at the right byte. The key line begins at offset 50 with
            // one-byte line ends and at 55 with "\r\n", as five line ends come before it.
            EXPECT_EQ(nick->LineOffset(), static_cast<int32_t>(text.rfind("*NickName")));
        }
    }
}

TEST_F(PPDParserTest, BrokenQuotedValuesAreEmpty) {
    const struct {
        const char* text;
    } cases[] = {
        {"*Value: \"never closed\n*End\n"},         // *End before the closing quote
        {"*Value: \"runs to the end\nof the file"}, // no closing quote at all
        {"*Value: \"closed\nhere\"\n*Other: x\n"},  // the next key line is not *End
    };
    for (const auto& c : cases) {
        TPPDParser* ppd = Parse(c.text);
        TPPDRequest* request = ppd->CreateRequest();
        auto* key = new TPPDKey("Value");
        request->AddKey(key);
        request->Send();
        // The keyword matches in each case, so the key stays usable, but a value whose end cannot
        // be established is dropped whole instead of being returned in part.
        EXPECT_EQ(Part(&TPPDKey::GetValue, key), std::nullopt) << c.text;
        EXPECT_EQ(key->ValueLength(), 0);
    }
}

TEST_F(PPDParserTest, AKeyThatWantsNoMoreSeesNoFurtherLinesAndTheLastLineWins) {
    TPPDParser* ppd =
        Parse("*DefaultFont: Courier\n*Font A: x\n*DefaultFont: Helvetica\n*Font B: y\n");
    TPPDRequest* request = ppd->CreateRequest();
    // The Courier line reaches this key, which answers false and leaves the request; Helvetica is
    // not passed to it. The plain Font key sees both of its lines, and B replaces A. The test does
    // not touch this pointer again after Send.
    auto* once = new TFirstLineKey("DefaultFont");
    auto* fonts = new TPPDKey("Font");
    request->AddKey(once);
    request->AddKey(fonts);
    request->Send();
    ASSERT_EQ(request->FirstKey(), fonts) << "the key that answered false is gone";
    EXPECT_EQ(request->KeyCount(), 1);
    EXPECT_EQ(Part(&TPPDKey::GetOption, fonts), "B");
}

TEST_F(PPDParserTest, LongLinesAreCutAndTheRestReadAsTheNextLine) {
    const std::string longValue(300, 'v');
    TPPDParser* ppd = Parse("*Long: " + longValue + "\n*" + std::string(260, 'K') +
                            ": x\n*Quote: \"" + longValue + "\"\n*End\n");
    TPPDRequest* request = ppd->CreateRequest();
    auto* cut = new TPPDKey("Long");
    auto* quoted = new TPPDKey("Quote");
    request->AddKey(cut);
    request->AddKey(quoted);
    // These 254 letters and the asterisk make 255 characters, the part of the overlong keyword
    // line that is left after the cut.
    request->AddKey(new TPPDKey(std::string(254, 'K').c_str()));
    request->Send();
    // A line is cut at 255 characters, and "*Long: " takes 7 of them, which leaves 248 of the 300
    // letters. The other 52 are read as a line of their own, which is no key because it lacks the
    // asterisk.
    EXPECT_EQ(Part(&TPPDKey::GetValue, cut), std::string(255 - 7, 'v'));
    // A quoted value is bounded by the file, not by the line.
    EXPECT_EQ(Part(&TPPDKey::GetValue, quoted), longValue);
}

TEST_F(PPDParserTest, AValueOutsideTheStreamReadsAsNone) {
    // Built by hand instead of through Parse because the test needs the stream afterwards to move
    // its end. It keeps its own reference until the last check is done.
    auto* stream = new TVectorStream(0, true);
    const std::string text = "*NickName: \"A long nick name\"\n";
    stream->bytes.assign(text.begin(), text.end());
    TPPDParser ppd(stream);
    TPPDRequest* request = ppd.CreateRequest();
    auto* key = new TPPDKey("NickName");
    request->AddKey(key);
    request->Send();
    EXPECT_EQ(Part(&TPPDKey::GetValue, key), "A long nick name");
    // The value starts at offset 12, after the 11 characters before the quote and the quote
    // itself. An end at 15 leaves offsets 12 to 14, "A l". The shorter answer shows that GetValue
    // goes back to the stream here and does not return a text saved by Send.
    stream->SetEoF(15); // the file shrank: part of the value is left
    EXPECT_EQ(Part(&TPPDKey::GetValue, key), "A l");
    // Now the end lies before the value's start at 12, so nothing of it is left and the getter
    // answers null, not an empty string.
    stream->SetEoF(5);
    EXPECT_EQ(Part(&TPPDKey::GetValue, key), std::nullopt);
    stream->Release();
}

TEST_F(PPDParserTest, ACollectingRequestKeepsABoundedNumberOfKeys) {
    std::string text;
    // Identical lines suffice, since a collecting request keeps a key for each line instead of
    // letting the last one win. Fifty more than the limit are offered, and the surplus is dropped
    // without losing the keys already collected.
    for (int i = 0; i < kPPDMostCollectedKeys + 50; ++i)
        text += "*K: v\n";
    TPPDParser* ppd = Parse(text);
    TPPDRequest* request = ppd->CreateRequest();
    request->AddKey(new TPPDKey(nullptr));
    request->Send();
    EXPECT_EQ(request->KeyCount(), kPPDMostCollectedKeys);
}

TEST_F(PPDParserTest, AFileIsReadThroughItsSpecification) {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // chose.
    char folder[] = "/tmp/ppd_parser_testXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/printer.ppd";
    // Binary mode keeps the "\r\n" as written. The stream is a temporary, so the file is flushed
    // and closed at the end of this statement, before the parser opens it.
    std::ofstream(path, std::ios::binary) << "*PPD-Adobe: \"4.3\"\r\n*LanguageLevel: \"3\"\r\n";
    TFileSpec spec;
    spec.Set(path.c_str());
    {
        // The inner block destroys the parser before the folder is removed, so the file is no
        // longer in use by then.
        TPPDParser ppd(spec);
        TPPDRequest* request = ppd.CreateRequest();
        auto* level = new TPPDKey("LanguageLevel");
        request->AddKey(level);
        request->Send();
        EXPECT_EQ(Part(&TPPDKey::GetValue, level), "3");
    }
    std::filesystem::remove_all(folder);
}

} // namespace
