// The web export's writer and its output folder: the folder is used, cleared of web files only
// when the user agrees, or kept with a warning; images are numbered from 1 in every export and
// a picture shared by two components is one file; the spacer is written once; cross references
// become links into the files that hold their anchors; notes come once each in ascending order;
// document texts and names can add no markup and no path.
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/outside_tools.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using zhq_testing::ZHQWriterTest;
namespace fs = std::filesystem;

// A PNG of one red pixel, and one of another colour.
const pict_test::Bytes kPNG = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
    0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Puts twelve extra bytes in front of the last twelve of a copy of kPNG. The result has other
// bytes and another length, so the shared-picture test can expect it to become a file of its own.
pict_test::Bytes OtherPNG() {
    pict_test::Bytes other = kPNG;
    other.insert(other.end() - 12,
                 {0x00, 0x00, 0x00, 0x00, 0x74, 0x45, 0x58, 0x74, 0x00, 0x00, 0x00, 0x00});
    return other;
}

// The user's answers to the folder questions, and what was asked.
class TFolderAnswers final : public IAskUserService {
public:
    // The previous service is saved in the initializer list, before the body overwrites the
    // global, so the destructor has the right one to put back.
    explicit TFolderAnswers(bool clear) : clear(clear), previous(gAskUserService) {
        gAskUserService = this;
    }
    // Putting the old service back ends the effect with the scope. Two of these objects alive
    // together must go in reverse order of their making, or the global would keep pointing at a
    // dead one.
    ~TFolderAnswers() override { gAskUserService = previous; }
    // A copy would put the previous service back when it died, while the first object was still
    // meant to answer.
    TFolderAnswers(const TFolderAnswers&) = delete;
    TFolderAnswers& operator=(const TFolderAnswers&) = delete;

    // Answers by writing into the record it is handed, not by a return value. The question is
    // noted first, so one that ends in a cancellation is still counted.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        // Cancel() leaves by an exception, so a cancelled question never reaches the code that
        // writes an answer into the record.
        if (cancels) Cancel();
        if (!record) return;
        // The folder name is read for both kinds of question. The string comes with a reference of
        // its own and is released once its text is copied.
        if (TempRef<TValue> name(record->LookupElement(kElemZHQFolderName)); name)
            if (CStr* s = name->AcquireStr()) {
                folderName = s->ToUTF8();
                s->Release();
            }
        // The foreign folder warning only informs: no answer is written for it.
        if (question != kAlertZHQClearFolder) return;
        // The offered value has to be read before the answer replaces it below. If the element is
        // absent, offeredOff stays false and the check in the folder test fails, so a missing
        // default is noticed too.
        if (TempRef<TValue> before(record->LookupElement(kElemZHQClearFolder)); before)
            offeredOff = !before->GetBoolean();
        // The answer goes into the same element that carried the offered value; the caller finds
        // it there after AskUser returns.
        TValue answer(kTypeBoolean, clear ? 1 : 0);
        record->SetElement(kElemZHQClearFolder, &answer, true);
    }

    bool clear;
    bool cancels = false;
    std::vector<uint32_t> questions;
    std::string folderName;
    bool offeredOff = false;

private:
    IAskUserService* previous;
};

// The names in a folder (not entering subfolders), with each file's bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> found;
    // The order in which a directory iterator gives entries is unspecified. The map sorts them by
    // name, so two snapshots of a folder can be compared directly.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Links and folders are shown by a mark and never read. Since is_directory() follows a
        // link, the link question is asked first when choosing the mark; a link to a folder thus
        // shows as "<link>". A link replaced by a plain copy of its target would show up as a
        // difference.
        found[name] = entry.is_symlink() || entry.is_directory()
                          ? std::string("<") + (entry.is_symlink() ? "link" : "folder") + ">"
                          : ZHQWriterTest::Read(entry.path().string());
    }
    return found;
}

// Runs a table of folder contents through PrepareOutputFolder and compares a snapshot from before
// with one from after. Only the case with nothing but web files and the answer yes may lose files;
// in the others the two snapshots must be equal.
TEST_F(ZHQWriterTest, TheOutputFolderIsUsedClearedOnlyOfWebFilesOrKeptWithAWarning) {
    // One folder to set up and what must come of it. An empty list of questions means the folder
    // is taken without asking, and the answer matters only where the clear question is put.
    struct TCase {
        const char* what;
        std::vector<std::string> files;
        bool subfolder;
        bool link;
        bool answer;
        std::vector<uint32_t> questions;
        bool cleared;
    };
    // One name for each accepted extension, and F.HTML in capitals to show that the case of the
    // extension doesn't matter.
    const std::vector<std::string> web = {"a.html", "b.jpg", "c.png", "d.css", "e.gif", "F.HTML"};
    const std::vector<TCase> cases = {
        {"empty", {}, false, false, true, {}, false},
        {"web files, no", web, false, false, false, {kAlertZHQClearFolder}, false},
        {"web files, yes", web, false, false, true, {kAlertZHQClearFolder}, true},
        {"a subfolder", {"a.html"}, true, false, true, {kAlertZHQForeignFolder}, false},
        {"another file",
         {"a.html", "notes.txt"},
         false,
         false,
         true,
         {kAlertZHQForeignFolder},
         false},
        {"a file without extension",
         {"a.html", "README"},
         false,
         false,
         true,
         {kAlertZHQForeignFolder},
         false},
        {"a link named as a page", {"a.html"}, false, true, true, {kAlertZHQForeignFolder}, false},
    };
    // The target of the link lies beside the export folder, so a change to it would mean that the
    // link had been followed.
    const std::string outside = temp.path + "/outside.html";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = temp.path + "/site";
        // The cases share one path, so what the last case left has to go first. Removing the tree
        // removes a link itself and not the file it points to.
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(outside, "not the export's");
        for (const std::string& name : c.files)
            Write(folder + "/" + name, "bytes of " + name);
        if (c.subfolder) {
            fs::create_directories(folder + "/pictures");
            Write(folder + "/pictures/x.png", "inner");
        }
        // The link has a web file's name, but it still has to count as foreign: its name alone
        // must not make the folder one that may be cleared.
        if (c.link) fs::create_symlink(outside, folder + "/b.html");
        const auto before = Contents(folder);
        // A new object for each case starts with no questions noted, and it must exist before
        // PrepareOutputFolder runs, since that is when the global service is asked.
        TFolderAnswers answers(c.answer);
        CHTMLTranslator::PrepareOutputFolder(Spec(folder));
        EXPECT_EQ(answers.questions, c.questions);
        // The user is shown just the last part of the path, "site", not the whole of it. With no
        // question asked, there is no name to check.
        if (!c.questions.empty()) {
            EXPECT_EQ(answers.folderName, "site");
        }
        // The offered value is looked at only where the clear question was the one question put;
        // the warning offers no choice.
        if (c.questions == std::vector<uint32_t>{kAlertZHQClearFolder}) {
            EXPECT_TRUE(answers.offeredOff) << "the question starts with clearing off";
        }
        if (c.cleared) {
            EXPECT_TRUE(Contents(folder).empty());
        } else {
            EXPECT_EQ(Contents(folder), before) << "every byte is kept";
        }
        // The snapshot shows a subfolder as a mere "<folder>", so a file deleted inside it would
        // go unnoticed without this reading.
        if (c.subfolder) {
            EXPECT_EQ(Read(folder + "/pictures/x.png"), "inner");
        }
        // Checked in all cases, though only the link case gives PrepareOutputFolder a way to reach
        // this file.
        EXPECT_EQ(Read(outside), "not the export's");
    }
}

// The folder holds one web file, which would bring up the clear question if there were someone to
// ask. With no service installed the call must neither fail nor delete.
TEST_F(ZHQWriterTest, WithoutAUserInterfaceTheAnswerIsNo) {
    // The rest of the test means nothing if a service is installed, so it stops here in that case.
    // It also relies on TFolderAnswers having put back the old service in earlier tests.
    ASSERT_EQ(gAskUserService, nullptr);
    Write(out + "/page.html", "old page");
    CHTMLTranslator::PrepareOutputFolder(Spec(out));
    EXPECT_EQ(Read(out + "/page.html"), "old page");
}

// Covers a question that ends by an exception instead of an answer. PrepareOutputFolder has to
// absorb it, since nothing here catches it.
TEST_F(ZHQWriterTest, AQuestionClosedWithoutAnAnswerDeletesNothingAndTheExportGoesOn) {
    Write(out + "/page.html", "old page");
    // A text file in the parent folder makes that folder a foreign one for the second call.
    Write(temp.path + "/other.txt", "x");
    // The answer would be yes, so if the page survives it is owed to the cancellation and not to a
    // no.
    TFolderAnswers answers(true);
    answers.cancels = true;
    CHTMLTranslator::PrepareOutputFolder(Spec(out));
    // The exact list is compared before the second call adds its own question to it.
    EXPECT_EQ(answers.questions, std::vector<uint32_t>{kAlertZHQClearFolder});
    EXPECT_EQ(Read(out + "/page.html"), "old page");
    // The warning closed the same way only tells.
    CHTMLTranslator::PrepareOutputFolder(Spec(temp.path));
    // Only the last question is looked at, because the first one is still in the list.
    EXPECT_EQ(answers.questions.back(), kAlertZHQForeignFolder);
}

// Tries a path that is a file and a path that doesn't exist. Both get the same status, and the
// folder is not made on the fly.
TEST_F(ZHQWriterTest, AnOutputThatIsNoFolderIsRefused) {
    Write(temp.path + "/file.html", "x");
    for (const std::string& path : {temp.path + "/file.html", temp.path + "/missing"}) {
        SCOPED_TRACE(path);
        EXPECT_ERROR_STATUS(CHTMLTranslator::PrepareOutputFolder(Spec(path)), kStatusZHQBadOutput);
    }
    // The file bears a web file's name, yet refusing it as a folder must not delete or empty it.
    EXPECT_EQ(Read(temp.path + "/file.html"), "x");
}

class ZHQPictureFileTest : public ZHQWriterTest {
protected:
    void TearDown() override {
        // The export's list holds the pictures: it lets them go before their document.
        CHTMLTranslator::ResetExport(nullptr);
        document.reset();
        ZHQWriterTest::TearDown();
    }
    // Makes the document on first use and gives the same one afterwards, so pictures placed in one
    // test share one document. That is needed for two components to share picture data.
    pict_test::TDocumentFile& Document() {
        if (!document) document = std::make_unique<pict_test::TDocumentFile>(temp.path + "/d.vdoc");
        return *document;
    }
    // Turns the out parameter into a result, so a test can compare the name in one line. If
    // WritePictureFile throws, no name is returned.
    std::u16string WritePicture(CPictContents* picture) {
        std::u16string name;
        CHTMLTranslator::WritePictureFile(picture, &name);
        return name;
    }
    std::unique_ptr<pict_test::TDocumentFile> document;
};

// Follows the numbering through two exports. In the first, a and b share data and get image1, c
// gets image2; in the second, c comes first and gets image1, and a gets image2.
TEST_F(ZHQPictureFileTest, APictureSharedByTwoComponentsIsOneFileAndEachExportCountsFromOne) {
    CPictContents* a = Document().Place(kPNG);
    CPictContents* b = Document().Place(kPNG);
    CPictContents* c = Document().Place(OtherPNG());
    // Makes sure of the setup: placing equal bytes twice must give shared data and other bytes
    // must not. Otherwise the names below would prove nothing about sharing.
    ASSERT_TRUE(a->SharesDataWith(b));
    ASSERT_FALSE(a->SharesDataWith(c));
    EXPECT_EQ(WritePicture(a), u"image1.png");
    EXPECT_EQ(WritePicture(b), u"image1.png");
    EXPECT_EQ(WritePicture(c), u"image2.png");
    // Three pictures written, two files made: the second call only looked up the name given
    // before.
    EXPECT_EQ(Contents(out).size(), 2u);
    const std::string png(kPNG.begin(), kPNG.end());
    EXPECT_EQ(Read(out + "/image1.png"), png) << "the picture's own bytes, unchanged";
    const pict_test::Bytes other = OtherPNG();
    EXPECT_EQ(Read(out + "/image2.png"), std::string(other.begin(), other.end()));

    // The next export starts at 1 again and keeps nothing of the last one's pictures; before
    // its page is named, an image has no folder to go to.
    CHTMLTranslator::ResetExport(nullptr);
    // The reset also forgot the output file, so there is no folder to write to, and the picture is
    // refused instead of landing in the last export's folder.
    EXPECT_ERROR_STATUS(WritePicture(c), kStatusZHQBadOutput);
    // The refused picture has used up no number, so the next one still becomes image1.
    EXPECT_EQ(CHTMLTranslator::ImageFileCount(), 0);
    fs::create_directories(temp.path + "/second");
    CHTMLTranslator::SetCurrentOutputFile(Spec(temp.path + "/second/index.html"));
    // The number follows the order of writing in this export: c was image2 before and is image1
    // now.
    EXPECT_EQ(WritePicture(c), u"image1.png");
    EXPECT_EQ(WritePicture(a), u"image2.png");
    TFileSpec next;
    // Asking for a new image file draws on the same counter as the pictures. After image1 and
    // image2 it gives 3, whatever the extension.
    CHTMLTranslator::NewImageFileSpec(&next, kZHQFileTypeJPEG, "jpg");
    EXPECT_EQ(next.NativePath(), temp.path + "/second/image3.jpg");
}

// GIF is refused here although .gif files count as web files when the folder is checked: the two
// lists of types are separate. The value 0 stands for a picture with no type set.
TEST_F(ZHQPictureFileTest, APictureOfAnotherTypeThanPNGOrJPEGIsRefused) {
    for (uint32_t type : {kZHQFileTypeGIF, kPictTypeTIFF, 0u}) {
        CPictContents* picture = Document().NewPicture();
        picture->SetPictType(type);
        EXPECT_ERROR_STATUS(WritePicture(picture), kStatusZHQBadOutput);
    }
    // A refusal must come before a number is taken or a file is made, so both the count and the
    // folder are still empty after three attempts.
    EXPECT_EQ(CHTMLTranslator::ImageFileCount(), 0);
    EXPECT_TRUE(Contents(out).empty());
}

// Writes one image, then makes the second fail, and checks that the failure takes nothing back.
// The name in the way has to be image2.png because a has already taken number 1.
TEST_F(ZHQPictureFileTest, AFailingFileWriteKeepsTheFilesAlreadyWritten) {
    CPictContents* a = Document().Place(kPNG);
    CPictContents* c = Document().Place(OtherPNG());
    EXPECT_EQ(WritePicture(a), u"image1.png");
    // The place of the next image is taken by a folder: making the file fails.
    fs::create_directories(out + "/image2.png");
    bool failed = false;
    try {
        WritePicture(c);
    } catch (CException* e) {
        failed = true;
        e->Release();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(Read(out + "/image1.png"), std::string(kPNG.begin(), kPNG.end()));
}

// Two tags of different sizes point to the same file, since the size is given in the tag and not
// in the image. The rest of the test shows that a flag kept for the export, and not the file on
// disk, decides whether the spacer is written.
TEST_F(ZHQWriterTest, TheSpacerIsWrittenOncePerExport) {
    const std::string text = Written("page.html", [](TStream* s) {
        CHTMLTranslator::WriteSpacerImage(s, 3, 4);
        CHTMLTranslator::WriteSpacerImage(s, 10, 1);
    });
    EXPECT_EQ(text, "<img alt=\"\" src=\"spacer.gif\" width=\"3\" height=\"4\">"
                    "<img alt=\"\" src=\"spacer.gif\" width=\"10\" height=\"1\">");
    const std::string gif = Read(out + "/spacer.gif");
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.size(), 43u);
    EXPECT_TRUE(CHTMLTranslator::SpacerWritten());
    // The file is taken away behind the writer's back. If the writer looked at the disk it would
    // write the file again; it goes by its flag and doesn't.
    fs::remove(out + "/spacer.gif");
    CHTMLTranslator::WriteSpacerFile();
    EXPECT_FALSE(fs::exists(out + "/spacer.gif")) << "written once per export";
    // The reset clears the flag and also the current output file, so a page has to be named again
    // before the spacer has a folder to go to.
    CHTMLTranslator::ResetExport(nullptr);
    CHTMLTranslator::SetCurrentOutputFile(Spec(out + "/index.html"));
    CHTMLTranslator::WriteSpacerFile();
    EXPECT_TRUE(fs::exists(out + "/spacer.gif"));
}

// Anchors and references belong to the output file that is current when they are added. Links are
// worked out only at the end, because a page may refer to an anchor in a page written later, as
// page1 does with "end".
TEST_F(ZHQWriterTest, CrossReferencesLinkToTheFileThatHoldsTheirAnchor) {
    CHTMLTranslator::SetCurrentOutputFile(Spec(out + "/page1.html"));
    CHTMLTranslator::AddAnchor(u"intro");
    CHTMLTranslator::AddReference(100, 110, u"end");
    CHTMLTranslator::AddReference(120, 126, u"intro"); // same page
    CHTMLTranslator::AddReference(130, 135, u"nowhere");
    CHTMLTranslator::SetCurrentOutputFile(Spec(out + "/page2.html"));
    CHTMLTranslator::AddAnchor(u"end");
    // This one points backwards, to a page already finished. Pages 1 and 2 thus refer to each
    // other, which no order of writing could settle along the way.
    CHTMLTranslator::AddReference(10, 16, u"intro");
    CHTMLTranslator::SetCurrentOutputFile(Spec(out + "/page3.html"));
    CHTMLTranslator::AddReference(7, 11, u"end");
    std::vector<THTMLFileReplacements> resolved;
    CHTMLTranslator::ResolveReferences(&resolved);
    // One entry for each file that has something to replace. The assertion must come before the
    // loop, which indexes the table of three wanted results by the same number.
    ASSERT_EQ(resolved.size(), 3u);
    struct TWant {
        const char* file;
        int32_t start;
        int32_t end;
        const char* text;
    };
    // The numbers are the range to replace, just as it was passed to AddReference. The text names
    // the file without its folder, so the links still work when the whole export is moved.
    const TWant want[] = {{"/page1.html", 100, 110, "page2.html#end"},
                          {"/page2.html", 10, 16, "page1.html#intro"},
                          {"/page3.html", 7, 11, "page2.html#end"}};
    for (size_t i = 0; i < resolved.size(); ++i) {
        EXPECT_EQ(CStr(resolved[i].file.c_str()).ToUTF8(), out + want[i].file);
        // Three references were added for page1, but only the one to "end" gives a replacement:
        // "intro" is on the page itself and "nowhere" is never added as an anchor.
        ASSERT_EQ(resolved[i].replacements.size(), 1u) << "same-page and unknown anchors stay";
        EXPECT_EQ(resolved[i].replacements[0].start, want[i].start);
        EXPECT_EQ(resolved[i].replacements[0].end, want[i].end);
        EXPECT_EQ(resolved[i].replacements[0].text, want[i].text);
    }
}

// Notes act as a sorted set: adding 5, 1, 5, 3, 1 leaves 1, 3, 5. Showing them with true adds note
// 6, but only when there is another note to show.
TEST_F(ZHQWriterTest, NotesComeOnceEachInAscendingOrder) {
    EXPECT_EQ(CHTMLTranslator::ShowNotes(true), 0) << "no notes: no alert, not even note 6";
    // Earlier alerts may be in the list already, so the test counts from here.
    const size_t alertsBefore = app->alerts.size();
    for (int32_t note : {5, 1, 5, 3, 1})
        CHTMLTranslator::AddNote(note);
    EXPECT_EQ(CHTMLTranslator::Notes(), (std::vector<int32_t>{1, 3, 5}));
    // The result is the number of notes shown: 1, 3 and 5, and the added 6.
    EXPECT_EQ(CHTMLTranslator::ShowNotes(true), 4);
    EXPECT_EQ(CHTMLTranslator::Notes(), (std::vector<int32_t>{1, 3, 5, 6}));
    ASSERT_EQ(app->alerts.size(), alertsBefore + 1) << "one note alert";
    const std::string& text = app->alerts.back().second;
    std::vector<size_t> at;
    for (int32_t note : {1, 3, 5, 6}) {
        // Notes the place of each text in the alert. A text that isn't found gives npos, the
        // largest value, which could pass the sort check at the end of the list; so it is checked
        // for separately.
        at.push_back(text.find(CHTMLTranslator::ListText(kZHQNotesList, note)));
        EXPECT_NE(at.back(), std::string::npos) << note;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

// Text, attributes and file names each have their own rule. In text, the double quote is escaped
// along with the angle brackets and the ampersand, while the apostrophe stays as it is.
TEST_F(ZHQWriterTest, DocumentTextCanAddNoMarkupAndNamesNoPath) {
    EXPECT_EQ(CHTMLTranslator::EscapeText(u"\"<script>&'x"), "&quot;&lt;script&gt;&amp;'x");
    // An unescaped quote would end the attribute and let the rest of the value start a new one,
    // here an event handler.
    EXPECT_EQ(CHTMLTranslator::EscapeAttribute("a\" onload=\"x"), "a&quot; onload=&quot;x");
    // The second character takes two UTF-16 units. They must be joined into one sequence of four
    // bytes, not turned into three bytes each.
    EXPECT_EQ(CHTMLTranslator::EscapeText(u"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
    // A lone surrogate cannot make the page invalid UTF-8.
    EXPECT_EQ(CHTMLTranslator::EscapeText(std::u16string(1, u'\xd800')), "\xef\xbf\xbd");
    struct TName {
        std::u16string name;
        std::u16string safe;
    };
    // A character that isn't allowed becomes one underscore, so the length is kept: the six
    // characters of "../../" become six underscores and the slash after "etc" a seventh. The one
    // exception is the empty name, which becomes "_" so that there is a name at all.
    const TName names[] = {
        {u"Report 2026", u"Report 2026"},
        {u"../../etc/passwd", u"______etc_passwd"},
        {u".hidden", u"_hidden"},
        {u"a/b\\c:d", u"a_b_c_d"},
        {u"x..y", u"x__y"},
        {u"", u"_"},
        {u"..", u"__"},
        {u"tab\tname?#", u"tab_name__"},
    };
    for (const TName& n : names)
        EXPECT_EQ(CHTMLTranslator::SafeFileName(n.name), n.safe);
}

// Checks the page twice: first its bytes, for line ends and escaping, then its meaning, by giving
// the file to an HTML parser.
TEST_F(ZHQWriterTest, APageHeadAndEndAreUTF8LinesThatParseAsHTML) {
    TempRef<CStr> title(new CStr(u"T\u00e4st <b>\"&\"</b>"));
    const std::string page = Written("page.html", [&](TStream* s) {
        CHTMLTranslator::WritePageHead(nullptr, s, true, false, title.Get());
        // The flag at the end says whether a line end follows. The paragraph is put together from
        // three pieces, and only the last one ends the line.
        CHTMLTranslator::WriteText(s, "<p>", false);
        CHTMLTranslator::WriteText(s, CHTMLTranslator::EscapeText(u"\"<script>alert(1)</script>&"),
                                   false);
        CHTMLTranslator::WriteText(s, "</p>", true);
        CHTMLTranslator::WritePageEnd(s);
    });
    // Seventeen characters are the 15 of the declaration and its CR and LF; nothing may come
    // before them, not even a byte order mark.
    EXPECT_EQ(page.substr(0, 17), "<!DOCTYPE html>\r\n");
    EXPECT_NE(page.find("<title>T\xc3\xa4st &lt;b&gt;&quot;&amp;&quot;&lt;/b&gt;</title>\r\n"),
              std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" type=\"text/css\" href=\"styles.css\">\r\n"
                        "<!--[if gte IE 5.5000]>\r\n"
                        "<link rel=\"stylesheet\" type=\"text/css\" href=\"styles_ie.css\">\r\n"
                        "<![endif]-->\r\n"),
              std::string::npos);
    // The script text of the paragraph is in the page, but starting with an escaped bracket, so a
    // search for the raw tag finds nothing.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    ExpectCRLFLines(page);
    EXPECT_EQ(page.substr(page.size() - 18), "</body>\r\n</html>\r\n");
    // Parsed strictly by html5lib, the page has its title and the paragraph's text as written.
    const std::string script =
        "import sys, html5lib\n"
        "doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse("
        "open(sys.argv[1], 'rb').read().decode('utf-8'))\n"
        "print(doc.find('head/title').text)\n"
        "print(doc.find('body/p').text)\n";
    // RunPython sets this when the parser can't be used. The test is then skipped, but the byte
    // checks above have been made by that time.
    bool missing = false;
    const std::string output = RunPython(script, out + "/page.html", &missing);
    if (missing) GTEST_SKIP() << "python3-html5lib missing";
    // The parser has turned the escapes back into characters, so the output has to equal the texts
    // handed to the writer.
    EXPECT_EQ(output, "T\xc3\xa4st <b>\"&\"</b>\n\"<script>alert(1)</script>&\n");
}

// Fills the same option from several sources to see which wins. Font size reduction is 2 in the
// preferences and 0 in the record, single file is set only in the preferences, and the mode only
// in the record.
TEST_F(ZHQWriterTest, OptionsComeFromTheRecordThenThePreferencesThenTheDefaults) {
    TValue single(kTypeZHQBoolean, 1);
    TValue reduction(kTypeZHQInteger, 2);
    // The preferences have to be loaded before the dictionary is asked for and filled.
    app->LoadPreferences();
    CPropertyDict* preferences = app->UIPreferences();
    ASSERT_NE(preferences, nullptr);
    preferences->SetDictProperty(kElemZHQSingleFile, &single);
    preferences->SetDictProperty(kElemZHQFontSizeReduction, &reduction);
    TRecord record(0);
    TValue mode(kTypeZHQEnumeration, kZHQModeImages);
    // Zero is a value like any other: an element that holds 0 must beat the 2 of the preferences
    // and must not count as missing.
    TValue noReduction(kTypeZHQInteger, 0);
    record.SetElement(kElemZHQExportMode, &mode, true);
    record.SetElement(kElemZHQFontSizeReduction, &noReduction, true);

    CHTMLTranslator::ReadExportOptions(&record, true);
    EXPECT_EQ(CHTMLTranslator::Options().exportMode, kZHQModeImages);
    EXPECT_TRUE(CHTMLTranslator::Options().singleFile);
    EXPECT_EQ(CHTMLTranslator::Options().fontSizeReduction, 0) << "the record wins";
    // Neither the record nor the preferences mention this option and the next, so what is seen
    // here are the defaults.
    EXPECT_TRUE(CHTMLTranslator::Options().originalPictures);
    EXPECT_EQ(CHTMLTranslator::Options().navigationLinks, kZHQNavigationBoth);

    CHTMLTranslator::ReadExportOptions(&record, false);
    // The same record gave true a moment ago. Each reading therefore starts afresh, and nothing of
    // the previous one stays behind.
    EXPECT_FALSE(CHTMLTranslator::Options().singleFile) << "no preferences asked for";

    // Stored, the options are what the next reading without a record finds.
    CHTMLTranslator::StoreExportOptions();
    CHTMLTranslator::ReadExportOptions(nullptr, true);
    EXPECT_EQ(CHTMLTranslator::Options().exportMode, kZHQModeImages);
    // The test had put a 1 into the preferences. Storing has written the current false over it, so
    // storing covers options that are off as well.
    EXPECT_FALSE(CHTMLTranslator::Options().singleFile);

    // A translate message: its elements, and the defaults for the ones it lacks.
    TMessage message(kMsgTranslate, nullptr);
    TValue navigation(kTypeZHQEnumeration, kZHQNavigationTop);
    message.SetElement(kElemZHQNavigationLinks, &navigation, true);
    CHTMLTranslator::ResetExport(&message);
    EXPECT_EQ(CHTMLTranslator::Options().navigationLinks, kZHQNavigationTop);
    // The preferences still hold the images mode stored above, but the reset doesn't look at them:
    // an element the message lacks gets the default.
    EXPECT_EQ(CHTMLTranslator::Options().exportMode, kZHQModeAbsolute);
    EXPECT_FALSE(CHTMLTranslator::Options().singleFile);
}

// The translator answers a query by putting an element into the message itself. The 0 that Message
// returns is only the status, so the answer is looked up afterwards.
TEST_F(ZHQWriterTest, TheExporterQueriesHaveTheirDefaultAnswers) {
    TempRef<CHTMLTranslator> translator(new CHTMLTranslator(nullptr));
    EXPECT_TRUE(translator->IsA(kCTranslatorClassTag));
    TMessage can(kMsgZHQCanWriteHTML, nullptr);
    EXPECT_EQ(translator->Message(&can), 0);
    TempRef<TValue> answer(can.LookupElement(kElemZHQCanWriteHTML));
    // Stops here if no answer was put in, since the next line uses it.
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->GetBoolean());
    TMessage box(kMsgZHQContainerBox, nullptr);
    EXPECT_EQ(translator->Message(&box), 0);
    TempRef<TValue> one(box.LookupElement(kElemZHQContainerBox));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->GetInt32(), 1);
}

} // namespace

namespace {

// A name without the extension gets it, and a name that has it doesn't get it twice, so both
// passes end at the same file. The first replaces "old", the second the file of the first.
TEST_F(ZHQWriterTest, AnHTMLFileTakesTheHTMLExtensionAndReplacesAnOldFile) {
    Write(out + "/report.html", "old");
    for (const char* given : {"/report", "/report.html"}) {
        SCOPED_TRACE(given);
        TFileSpec file = Spec(out + given);
        TempRef<TStream> stream(CHTMLTranslator::CreateHTMLFile(&file));
        EXPECT_EQ(stream->TextType(), kZHQPageDataKind);
        EXPECT_EQ(stream->Encoding(), kZHQPageEncodingWord);
        CHTMLTranslator::WriteText(stream.Get(), "<p>", true);
        // Closed before the file is read, so that what was written is on disk by then.
        stream->Close();
        // The file spec is changed in place: after the call it names the file that was really
        // made.
        EXPECT_EQ(file.NativePath(), out + "/report.html");
        EXPECT_EQ(Read(out + "/report.html"), "<p>\r\n");
    }
}

} // namespace
