// The Ghostscript method: its version rule and argument vector, the PostScript it hands the
// program and the arguments it runs (through a runner of the test's own), its failures, and a
// real conversion with the system's gs when it is there.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"
#include "extensions/tests/Picture/user_thread_scope.h"

#include "core/kernel/message.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/service_registry.h"
#include "extensions/pdfwriter/generator/ps_generator.h"
#include "extensions/pdfwriter/methods/ps_only_method.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "desktop/windows/modal_window.h"
#include "print/driver/print_driver.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/loops/page_loop.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/testing/null_font_manager.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using namespace Pdfwriter;
using namespace pdfwriter_test;
namespace fs = std::filesystem;

// The expected numbers are the major version times 100 plus the first two decimals, so "8.5"
// counts as 8.50 and gives 850 while "8.09" gives 809. A third part and a trailing line break are
// ignored: "10.00.0\n" is 1000. Text without a leading number, and a number too large to hold,
// give 0.
TEST(GhostscriptTool, VersionsFromTheirText) {
    const struct {
        const char* text;
        int32_t version;
    } cases[] = {{"8.54", 854}, {"8.5", 850},        {"8.1", 810},    {"8.09", 809},
                 {"9", 900},    {"10.00.0\n", 1000}, {"10.02", 1002}, {"", 0},
                 {"gs", 0},     {"99999999999.1", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GhostscriptVersionOf(c.text), c.version) << c.text;
}

// The vector goes to the program as separate elements, so the space, quotes, semicolon and
// parentheses in these two paths must come through unchanged, each path inside one element.
// Quoting added on the way would become part of the file name.
TEST(GhostscriptTool, ArgumentsAreOneElementEachWithoutQuotes) {
    TGhostscriptInstallation gs;
    gs.version = 1000;
    gs.programPath = "/usr/bin/gs";
    const std::string ps = "/tmp/a b/\"x\";rm -rf.ps";
    const std::string pdf = "/home/u/My PDF's (1).pdf";
    const struct {
        int16_t preset;
        const char* option; // null: none
    } presets[] = {{1, "-dPDFSETTINGS=/default"},  {2, "-dPDFSETTINGS=/screen"},
                   {3, "-dPDFSETTINGS=/ebook"},    {4, "-dPDFSETTINGS=/printer"},
                   {5, "-dPDFSETTINGS=/prepress"}, {6, nullptr}};
    for (const auto& p : presets) {
        // With -dNOPAUSE and -dBATCH, Ghostscript neither waits between pages nor stays at its
        // prompt after the last file; without them a run with nobody at the keyboard would hang.
        std::vector<std::string> expected = {"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH"};
        // Preset 6 stands for no option at all, so the vector is one element shorter and not given
        // an empty string.
        if (p.option) expected.emplace_back(p.option);
        for (const char* tail : {"-sDEVICE=pdfwrite"})
            expected.emplace_back(tail);
        expected.push_back("-sOutputFile=" + pdf);
        expected.emplace_back("-f");
        expected.push_back(ps);
        EXPECT_EQ(GhostscriptPDFArguments(gs, p.preset, ps, pdf), expected) << p.preset;
    }
    // An old program gets its PDF operator and the include folders as one search path.
    gs.version = 854;
    // The folders are filled in only for this second half, so no -I element is expected in the
    // vectors above. Here they join into one element with a colon between them.
    gs.libraryFolder = "/gs/lib";
    gs.resourceFolder = "/gs/Resource";
    const std::vector<std::string> old = GhostscriptPDFArguments(gs, 6, ps, pdf);
    const std::vector<std::string> expected = {"/usr/bin/gs",
                                               "-q",
                                               "-dNOPAUSE",
                                               "-dBATCH",
                                               "-I/gs/lib:/gs/Resource",
                                               "-sDEVICE=pdfwrite",
                                               "-sOutputFile=" + pdf,
                                               "-c",
                                               ".setpdfwrite",
                                               "-f",
                                               ps};
    EXPECT_EQ(old, expected);
}

// ---- a runner of the test's own ----

struct TFakeGhostscript {
    // The hooks take plain function addresses, so whatever the fake is told and whatever it
    // records has to be static. It therefore outlives a test: SetUp puts the settings back, but
    // the recorded arguments and PostScript stay until the next conversion or until a test clears
    // them.
    static inline std::string versionText = "10.00.0\n";
    static inline bool present = true;
    static inline int32_t exitCode = 0;
    static inline std::string said;
    // Holds the vector of the last conversion. A version query leaves it alone, so an empty vector
    // after a clear proves that no conversion was started.
    static inline std::vector<std::string> arguments;
    static inline std::string postScript;
    static inline bool writesPDF = true;

    // An empty string is the answer for a program that is not found. Any name is found while
    // present is true, so the path shows which name was asked for.
    static std::string Find(const std::string& name) {
        return present ? "/opt/fake/bin/" + name : std::string();
    }
    // Serves both kinds of call: a vector of exactly two elements ending in "--version" gets the
    // version text and exit code 0, and everything else counts as a conversion and is recorded.
    static HostProcess::TRunResult Run(const HostProcess::TRunRequest& request) {
        HostProcess::TRunResult result;
        result.outcome = HostProcess::TRunOutcome::kExited;
        result.exitCode = 0;
        if (request.arguments.size() == 2 && request.arguments[1] == "--version") {
            result.output = versionText;
            return result;
        }
        arguments = request.arguments;
        // The PostScript path is the last element of the vector. The file has to be read during
        // the run, since its folder is removed by the time the export returns.
        std::ifstream in(arguments.back(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        postScript = bytes.str();
        // The output path is what follows the 13 characters of "-sOutputFile=". The stub PDF is
        // written whatever the exit code, so a failing run also leaves a partial file that the
        // method has to clear away.
        for (const std::string& a : arguments)
            if (writesPDF && a.rfind("-sOutputFile=", 0) == 0)
                std::ofstream(a.substr(13), std::ios::binary) << "%PDF-1.4 half";
        // The chosen exit code applies to conversions only. A test that sets 1 thus gets past the
        // version check and fails at the conversion itself.
        result.exitCode = exitCode;
        result.output = said;
        return result;
    }
};

class GhostscriptMethodTest : public PdfwriterTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so everything made here lives
        // inside it.
        PdfwriterTest::SetUp();
        // The PostScript's procedure sets are the program's own resources.
        english = std::make_unique<TEnglishProgramResources>();
        // Static settings changed by an earlier test would otherwise leak into this one.
        TFakeGhostscript::versionText = "10.00.0\n";
        TFakeGhostscript::present = true;
        TFakeGhostscript::exitCode = 0;
        TFakeGhostscript::said.clear();
        TFakeGhostscript::writesPDF = true;
        program.Attach(AcquireSorvexFactoryService());
        ASSERT_TRUE(program);
        // Printing PostScript asks for a font manager by this class ID; the null one stands in for
        // it. The registration is taken back in TearDown while the factory service is still held.
        RegisterMadeFactory(program.Get(), CLSID_PSFontManager,
                            new TSorvexClassFactory<print_testing::XNullFontManager>, nullptr);
        folder = fs::temp_directory_path() /
                 ("vorlano-gs-test-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder name is built from the run's seed and the test's name, so a later run can
        // meet the same name. Clearing it first matters because the tests compare the complete
        // list of files in it.
        fs::remove_all(folder);
        fs::create_directories(folder);
        TPoint a4(kA4Width, kA4Height);
        job.Attach(new CPrintJob(nullptr, nullptr, &request));
        job->SetPaperFormat(kPaperA4, &a4, nullptr);
    }
    void TearDown() override {
        // Tests with the real gs never exchange the hooks, so they have nothing in saved to put
        // back and set realGhostscript to pass over this step.
        if (!realGhostscript) SetGhostscriptHooks(saved);
        job.Clear();
        program->UnregisterFactory(CLSID_PSFontManager);
        program.Clear();
        fs::remove_all(folder);
        english.reset();
        PdfwriterTest::TearDown();
    }
    void UseFake() {
        // The exchange returns the hooks that were active before. Call this once per test: a
        // second call would store the fake as the hooks to restore.
        saved = SetGhostscriptHooks({&TFakeGhostscript::Find, &TFakeGhostscript::Run});
    }
    // Prints one page with the text into a Ghostscript session writing `pdf`; the failure the
    // end of the print throws is the result.
    int32_t Export(const fs::path& pdf, const char* text) {
        return ExportWith<XGSConverterMethod>(pdf, text, nullptr);
    }
    // The same through the method; with an error, the print ends with it.
    template <class Method>
    int32_t ExportWith(const fs::path& pdf, const char* text, CException* endError) {
        // Plays the part of the print loop by hand for one page: BeginPrint, BeginPage, the text,
        // EndPage, EndPrint. An exception from any of these steps is turned into the returned
        // status, so tests can compare plain numbers.
        TempRef<CPDFSession> session;
        session.Attach(new CPDFSession(nullptr, &request));
        TFileSpec file;
        file.SetNativePath(pdf.string());
        session->SetOutputFile(file);
        Method* method = new Method;
        IVLUnknown* made = method->CreateSession(session.Get(), IID_IConversionJob);
        // The conversion object is used after this release, so it may not depend on the caller's
        // reference to the method.
        method->Release();
        // The cast is valid only because IID_IConversionJob was the interface asked for in
        // CreateSession; the two must be changed together.
        auto* conversion = static_cast<IConversionJob*>(made);
        int32_t status = 0;
        try {
            // The generator, focus and writer references live inside the try block, so they are
            // released before the conversion object, also when a step throws.
            TempRef<IVLUnknown> generator;
            generator.Attach(conversion->BeginPrint(job.Get(), 0));
            Fixed page[4] = {kA4Width, kA4Height, 0, 0};
            TValue pageValue;
            pageValue.Set(0x74840, page, static_cast<int16_t>(sizeof page), false);
            TempRef<IVLUnknown> focus;
            focus.Attach(conversion->BeginPage(job.Get(), 0, &pageValue));
            TempRef<Sorvex::IPSFocus> writer(focus.Get(), Sorvex::IID_IPSFocus);
            // The moveto comes before the scale, so the flip mirrors the letters about the point
            // already set and does not move it. The text goes between PostScript parentheses
            // without escaping, so callers must pass none with a backslash or an unbalanced
            // parenthesis.
            const std::string show = std::string("/Helvetica findfont 24 scalefont setfont ") +
                                     "72 72 moveto 1 -1 scale (" + text + ") show\n";
            writer->WriteText(show.c_str());
            conversion->EndPage(job.Get(), 0);
            conversion->EndPrint(job.Get(), 0, endError);
        } catch (CException* e) {
            // An error exception gives its own code and any other exception gives -1. The check
            // below comes second on purpose: it overrides either value with 1, which marks a
            // failure that carries Ghostscript's own message.
            status = e->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(e)->ErrorCode()
                         : -1;
            if (e->IsA(kCGSErrExceptionClassTag)) {
                TempRef<CStr> shown(e->ErrorText(nullptr, 0));
                errorText = shown ? shown->ToUTF8() : std::string();
                status = 1;
            }
            // The handler owns the caught exception and has to release it once its code and text
            // have been read.
            e->Release();
        }
        // Stands after the try block so that the conversion object is released on success and on
        // failure alike.
        made->Release();
        return status;
    }
    // The order of a directory listing is not defined, so a caller expecting more than one file
    // sorts the result before comparing.
    std::vector<std::string> FilesIn(const fs::path& where) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::unique_ptr<TEnglishProgramResources> english;
    TMessage request{0x8A814, nullptr};
    TempRef<ISorvexFactoryService> program;
    TempRef<CPrintJob> job;
    fs::path folder;
    TGhostscriptHooks saved;
    bool realGhostscript = false;
    // Filled only when an export fails with a CGSErrException. It keeps its old text otherwise, so
    // a test with several exports clears it in between.
    std::string errorText;
};

TEST_F(GhostscriptMethodTest, TheProgramGetsTheDocumentsPostScriptAndTheChosenFileOnly) {
    UseFake();
    const fs::path pdf = folder / "Report (final).pdf";
    EXPECT_EQ(Export(pdf, "Hello PDF"), 0);
    const std::string& ps = TFakeGhostscript::postScript;
    // A search backwards from position 0 can match only at the start, so this checks that the text
    // begins with the header.
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u) << ps;
    // The document-information mark names the user the program runs for as its author, by the
    // system's account, also when the environment names no user.
    const std::string user = VHGetSystemUserName();
    // For a user "ann" the mark is "[/Author(ann)", a line break and "/Creator(". With no user
    // name the author entry drops out completely and does not become an empty pair of parentheses.
    const std::string mark =
        "[" + (user.empty() ? std::string() : "/Author(" + user + ")") + "\n/Creator(";
    EXPECT_NE(ps.find(mark), std::string::npos) << mark << "\n" << ps;
    for (const char* part : {"%%Creator:", ")\n/DOCINFO pdfmark\n", "%%Page: ", "(Hello PDF) show",
                             "showpage", "%%EOF"})
        EXPECT_NE(ps.find(part), std::string::npos) << part << "\n" << ps;
    const std::vector<std::string>& a = TFakeGhostscript::arguments;
    // Guards the indexing from the end below, where the last three elements are the output option,
    // "-f" and the PostScript path.
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(a[0], "/opt/fake/bin/gs");
    EXPECT_EQ(a[a.size() - 2], "-f");
    // The PDF is written beside the chosen file under another name, then takes its place.
    const std::string output = a[a.size() - 3];
    ASSERT_EQ(output.rfind("-sOutputFile=", 0), 0u);
    // Staying in the same folder keeps both names on one file system, where a rename can put the
    // finished file in place in one step.
    EXPECT_EQ(fs::path(output.substr(13)).parent_path(), folder);
    EXPECT_NE(output.substr(13), pdf.string());
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{pdf.filename().string()});
    // The PostScript's job folder is gone.
    EXPECT_FALSE(fs::exists(a.back()));
}

// The PostScript-only method writes the document's PostScript as the chosen file, in the place
// of one already there, under the extension "ps"; an export that ends with an error leaves the
// old file as it was and nothing beside it.
TEST_F(GhostscriptMethodTest, PostScriptOnlyKeepsThePostScriptAsTheFile) {
    const fs::path ps = folder / "Letter.ps";
    // The second pass finds the first file already in place, so it covers replacing as well as
    // creating.
    for (const char* text : {"First PS", "Second PS"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ExportWith<XPSOnlyMethod>(ps, text, nullptr), 0);
        std::ifstream in(ps, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(written.rfind("%!PS-Adobe-3.0\n", 0), 0u) << written;
        for (const std::string& part : {std::string("(") + text + ") show", std::string("showpage"),
                                        std::string("/DOCINFO pdfmark"), std::string("%%EOF")})
            EXPECT_NE(written.find(part), std::string::npos) << part;
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Letter.ps"});
    }
    // The size serves as the mark of the old file. "Second PS" and "Third PS" differ in length,
    // which helps it tell the two apart.
    const auto before = fs::file_size(ps);
    CException* failure = new CErrorException(kStatusMissing);
    // The error is handed to EndPrint and not thrown back, so the status is 0 although the export
    // was abandoned. The exception stays with the test, which releases it afterwards.
    EXPECT_EQ(ExportWith<XPSOnlyMethod>(ps, "Third PS", failure), 0);
    failure->Release();
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Letter.ps"});
    EXPECT_EQ(fs::file_size(ps), before);
    // The session names its extension.
    TempRef<CPDFSession> session;
    session.Attach(new CPDFSession(nullptr, &request));
    XPSOnlyMethod* method = new XPSOnlyMethod;
    TempRef<IVLUnknown> made;
    // This time the same object is asked for through its property interface, which the cast to
    // IVLProperty below relies on.
    made.Attach(method->CreateSession(session.Get(), IID_IVLProperty));
    method->Release();
    TValue extension;
    auto* properties = static_cast<IVLProperty*>(made.Get());
    EXPECT_EQ(properties->GetProperty(kPropFileExtension, &extension, nullptr, false),
              kStatusPropertyAdded);
    TempRef<CStr> text(extension.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF8(), "ps");
}

TEST_F(GhostscriptMethodTest, FailuresAreToldAndLeaveNoFileBehind) {
    UseFake();
    const fs::path pdf = folder / "out.pdf";
    std::ofstream(pdf) << "the old file";
    // Each row fails at a later stage than the one before: no program, a version of 809 that is
    // refused, then a run that exits with 1. What the program printed decides between the last
    // two: with no output the plain failure code is told, with output the message is shown.
    struct {
        const char* what;
        bool present;
        const char* version;
        int32_t exitCode;
        const char* said;
        int32_t status;
    } cases[] = {
        {"gs missing", false, "", 0, "", kStatusGhostscriptMissing},
        {"gs too old", true, "8.09", 0, "", kStatusGhostscriptTooOld},
        {"gs fails silently", true, "10.0", 1, "", kStatusGhostscriptFailed},
        {"gs fails and says why", true, "10.0", 1, "Error: /undefined in foo", 1},
    };
    // Every setting of the fake is written in each round, so no row inherits anything from the one
    // before.
    for (const auto& c : cases) {
        TFakeGhostscript::present = c.present;
        TFakeGhostscript::versionText = c.version;
        TFakeGhostscript::exitCode = c.exitCode;
        TFakeGhostscript::said = c.said;
        errorText.clear();
        EXPECT_EQ(Export(pdf, "x"), c.status) << c.what;
        if (c.status == 1) {
            // The program's words must be contained in the message but not be all of it.
            EXPECT_NE(errorText.find("Error: /undefined in foo"), std::string::npos) << errorText;
            EXPECT_NE(errorText, "Error: /undefined in foo"); // framed by the module's text
        }
        // The old file is untouched and nothing else is left in the folder.
        std::ifstream in(pdf);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "the old file") << c.what;
        // In the two rows where the conversion runs, the fake has written a partial PDF before
        // failing, so a single file here proves that it was removed.
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"out.pdf"}) << c.what;
    }
}

TEST_F(GhostscriptMethodTest, AFolderThatTakesNoFileFailsBeforeTheProgramRuns) {
    UseFake();
    // The vector is static and may still hold a run from an earlier test, which would make the
    // check for an empty one fail.
    TFakeGhostscript::arguments.clear();
    EXPECT_LT(Export(folder / "missing folder" / "out.pdf", "x"), 0);
    EXPECT_TRUE(TFakeGhostscript::arguments.empty());
    EXPECT_TRUE(FilesIn(folder).empty());
}

// Runs a tool of the system and answers its output.
std::string ToolOutput(const std::vector<std::string>& arguments) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    const HostProcess::TRunResult ran = HostProcess::Run(request);
    // A tool that fails gives an empty string, so callers searching the output for a word fail at
    // that search and need no separate error path.
    return ran.Succeeded() ? ran.output : std::string();
}

TEST_F(GhostscriptMethodTest, TheSystemsGhostscriptMakesAPDFWithTheText) {
    // Set before the first possible skip, because TearDown runs after a skipped test too and reads
    // this flag.
    realGhostscript = true;
    if (HostProcess::FindProgram("gs").empty()) GTEST_SKIP() << "no gs installed";
    const fs::path pdf = folder / "real.pdf";
    ASSERT_EQ(Export(pdf, "Hello PDF"), 0) << errorText;
    ASSERT_TRUE(fs::exists(pdf));
    std::ifstream in(pdf, std::ios::binary);
    // Five zeroed bytes with only four read leave a terminator for the string built from them.
    char head[5] = {};
    in.read(head, 4);
    EXPECT_EQ(std::string(head), "%PDF");
    if (HostProcess::FindProgram("pdfinfo").empty()) GTEST_SKIP() << "no pdfinfo installed";
    const std::string info = ToolOutput({"pdfinfo", pdf.string()});
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // The number starts after the six characters of "Pages:"; stoi passes over the blanks in
    // between.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 1) << info;
    const std::string text = ToolOutput({"pdftotext", pdf.string(), "-"});
    EXPECT_NE(text.find("Hello PDF"), std::string::npos) << text;
}

// ---- the pages of a document through the whole export ----

// A document of three A4 pages, each showing "Page" and its number.
class TThreePageHandler final : public CPrintHandler {
public:
    static constexpr int16_t kPages = 3;
    explicit TThreePageHandler(const CObject* home) : CPrintHandler(home) {}
    // Narrows the range asked for to the pages that exist: 3 to 9 becomes 3 to 3, and a first page
    // of 0 becomes 1.
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override {
        info->firstPage = std::max<int16_t>(info->firstPage, 1);
        info->lastPage = std::min<int16_t>(info->lastPage, kPages);
        return 1;
    }
    void PageSize(int16_t, TPoint* size) override { *size = TPoint(kA4Width, kA4Height); }
    bool PrintAPage(uint16_t flags) override {
        CPrintJob* job = PrintJob();
        IFocus* focus = job->OpenPage(flags);
        // Without a focus there is nothing to draw on or close, so the page is reported as not
        // printed.
        if (!focus) return false;
        {
            // The inner block releases the writer before ClosePage is given the focus it came
            // from.
            TempRef<Sorvex::IPSFocus> writer(focus, Sorvex::IID_IPSFocus);
            const std::string show = "/Helvetica findfont 24 scalefont setfont 72 72 moveto "
                                     "1 -1 scale (Page " +
                                     std::to_string(job->CurPageNumber()) + ") show\n";
            writer->WriteText(show.c_str());
        }
        job->ClosePage(flags, focus);
        return true;
    }
};

class XThreePages final : public CObject {
public:
    // The handler is created with this object as its home, and the one reference from new is held
    // until the destructor releases it.
    XThreePages() : handler(new TThreePageHandler(this)) {}
    ~XThreePages() override { handler->Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // This is how the session's source leads to its print handler. A null out only asks
        // whether the property is there and still gets 0; every other request goes to the base
        // class.
        if (tag == 0x8709A && !parameter) {
            if (out) out->Set(handler, kCPrintHandlerClassTag);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }

private:
    TThreePageHandler* handler;
};

// Exports the three pages with Ghostscript with the options as the options dialog gives them:
// one PDF, or a file per page in the folder (without one, the user is asked for it), named
// "Page" and a number from 1.
void ExportThreePages(TMessage* request, const TPDFExportOptions& options, const fs::path& pdf,
                      const fs::path& pagesFolder) {
    TempRef<TRecord> settings;
    settings.Attach(new TRecord(0));
    // The page range travels in the request's settings record, which is filled and attached before
    // the session is created from that request.
    CPDFSession::RecordPageRange(options, settings.Get());
    request->SetElement(kElemSettings, settings.Get(), true);
    TempRef<CPDFSession> session;
    session.Attach(new CPDFSession(nullptr, request));
    TempRef<XThreePages> source(new XThreePages);
    TToken token;
    token.SetToken(source.Get(), nullptr);
    session->SetSource(&token);
    TempRef<XGSConverterMethod> method(new XGSConverterMethod);
    session->SelectMethod(method.Get());
    session->ApplyOptions(options);
    // A file per page with an empty folder matches neither branch, so the session runs with no
    // target set and has to ask for one.
    if (options.filePerPage && !pagesFolder.empty()) {
        TDirSpec into;
        into.SetNativePath(pagesFolder.string());
        session->SetOutputFolder(into);
    } else if (!options.filePerPage) {
        TFileSpec file;
        file.SetNativePath(pdf.string());
        session->SetOutputFile(file);
    }
    // Unlike ExportWith, which makes the page calls itself, this lets the session drive the whole
    // print from the source's handler.
    session->Run(false);
}

// Zero at both ends means all pages, and zero at one end leaves that end open: with three pages, 2
// and 0 print pages 2 and 3, while 0 and 1 print only page 1.
TPDFExportOptions Pages(int32_t first, int32_t last, bool filePerPage) {
    TPDFExportOptions options;
    options.allPages = first == 0 && last == 0;
    options.firstPage = first;
    options.lastPage = last;
    options.filePerPage = filePerPage;
    options.baseName = u"Page";
    return options;
}

int32_t PagesOf(const fs::path& pdf) {
    const std::string info = ToolOutput({"pdfinfo", pdf.string()});
    const size_t pages = info.find("Pages:");
    // -1 is no possible page count, so a missing file or a failed tool shows up as a mismatch in
    // the comparison.
    return pages == std::string::npos ? -1 : std::stoi(info.substr(pages + 6));
}

// The page range of the settings chooses the pages that reach the PDF; a file per page puts each
// page into a PDF of its own, named the base name and its number, counted from the first
// number whatever the page's own number.
TEST_F(GhostscriptMethodTest, ThePageRangeAndAFilePerPageReachThePDFs) {
    realGhostscript = true;
    for (const char* tool : {"gs", "pdfinfo", "pdftotext"})
        if (HostProcess::FindProgram(tool).empty()) GTEST_SKIP() << "no " << tool << " installed";
    TUserThreadScope printing; // the print runs on a user thread
    // Besides plain ranges, the rows cover an end past the last page (3 to 9 prints 3) and a range
    // given backwards (3 to 2 prints 2 and 3).
    const struct {
        TPDFExportOptions how;
        std::vector<int> pages; // the pages shown, in order
    } cases[] = {{Pages(0, 0, false), {1, 2, 3}}, {Pages(2, 3, false), {2, 3}},
                 {Pages(2, 0, false), {2, 3}},    {Pages(0, 1, false), {1}},
                 {Pages(3, 9, false), {3}},       {Pages(3, 2, false), {2, 3}},
                 {Pages(0, 0, true), {1, 2, 3}},  {Pages(2, 3, true), {2, 3}}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pages " << c.how.firstPage << " to " << c.how.lastPage
                                          << ", per page " << c.how.filePerPage);
        // A folder for each row keeps the file lists apart, since they are compared as a whole at
        // the end of the round.
        const fs::path where = folder / ("run" + std::to_string(++run));
        fs::create_directories(where);
        // A new message for each row, because the export stores its settings record in it.
        TMessage request(0x8A814, nullptr);
        const fs::path pdf = where / "All.pdf";
        ASSERT_EQ(ErrorStatusOf([&] { ExportThreePages(&request, c.how, pdf, where); }), 0);
        std::vector<std::string> expectedFiles;
        if (!c.how.filePerPage) {
            expectedFiles.push_back("All.pdf");
            EXPECT_EQ(PagesOf(pdf), static_cast<int32_t>(c.pages.size()));
            const std::string text = ToolOutput({"pdftotext", pdf.string(), "-"});
            size_t at = 0;
            for (int page : c.pages) {
                // Each search starts at the previous hit, so the pages must be found in their
                // order and not merely be present.
                at = text.find("Page " + std::to_string(page), at);
                EXPECT_NE(at, std::string::npos) << page << "\n" << text;
            }
            // Pages outside the range must be absent from the text, which the page count alone
            // would not show.
            for (int page = 1; page <= 3; ++page) {
                if (std::find(c.pages.begin(), c.pages.end(), page) == c.pages.end()) {
                    EXPECT_EQ(text.find("Page " + std::to_string(page)), std::string::npos)
                        << page << "\n"
                        << text;
                }
            }
        } else {
            for (size_t i = 0; i < c.pages.size(); ++i) {
                // The file number follows the position in the range and the text follows the page:
                // for pages 2 to 3, Page1.pdf shows "Page 2" and Page2.pdf shows "Page 3".
                const std::string name = "Page" + std::to_string(i + 1) + ".pdf";
                expectedFiles.push_back(name);
                EXPECT_EQ(PagesOf(where / name), 1) << name;
                const std::string text = ToolOutput({"pdftotext", (where / name).string(), "-"});
                EXPECT_NE(text.find("Page " + std::to_string(c.pages[i])), std::string::npos)
                    << name << "\n"
                    << text;
            }
        }
        std::vector<std::string> files = FilesIn(where);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, expectedFiles);
    }
}

// A file per page without a folder asks the user for the folder the files go into; cancelled,
// the export ends with nothing written.
TEST_F(GhostscriptMethodTest, AFilePerPageAsksForItsFolder) {
    UseFake();
    TUserThreadScope printing;
    TempRef<CApplication> app;
    app.Attach(new CApplication);
    XFolderAnswers answers(kElemChosenFolder);
    // The service goes back however the test ends.
    const std::unique_ptr<IAskUserService, void (*)(IAskUserService*)> restore(
        std::exchange(gAskUserService, &answers),
        [](IAskUserService* before) { gAskUserService = before; });
    // No folder has been given to the answers yet, so this first export meets a cancelled
    // question.
    TMessage cancelled(0x8A814, nullptr);
    const int32_t status =
        ErrorStatusOf([&] { ExportThreePages(&cancelled, Pages(0, 0, true), {}, {}); });
    EXPECT_EQ(status, -1) << std::hex << status << ": the cancel exception, which has none";
    EXPECT_TRUE(FilesIn(folder).empty());
    answers.folder = folder.string();
    TMessage request(0x8A814, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { ExportThreePages(&request, Pages(2, 3, true), {}, {}); }), 0);
    // Two entries for two exports: the question comes once per export and not once per page,
    // although the second one writes two files.
    EXPECT_EQ(answers.asked, (std::vector<uint32_t>{kDialogExportFolder, kDialogExportFolder}));
    std::vector<std::string> files = FilesIn(folder);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Page1.pdf", "Page2.pdf"}));
}

// What the user types as a page or a first number.
TEST(TypedNumberTest, DigitsAroundSpacesUpToTheMost) {
    // The number -1 stands for text that is refused: empty, signed, with a letter or an inner
    // blank, or above the limit. The limit itself is accepted, so 100 passes and 101 does not. The
    // row of twenty digits exceeds 32 bits and must be refused, not wrapped round to a small
    // number.
    const struct {
        const char16_t* text;
        int32_t most;
        int32_t number;
    } cases[] = {{u"3", 100, 3},
                 {u" 12 ", 100, 12},
                 {u"0", 100, 0},
                 {u"", 100, -1},
                 {u"  ", 100, -1},
                 {u"-2", 100, -1},
                 {u"2a", 100, -1},
                 {u"1 2", 100, -1},
                 {u"100", 100, 100},
                 {u"101", 100, -1},
                 {u"99999999999999999999", 32767, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TypedNumber(c.text, c.most), c.number) << CStr(c.text).ToUTF8();
}

} // namespace
