// The plain-text export: the bytes of each encoding (held to cmp, iconv and Python's codecs),
// the scripted codes, the stored choice, the footnotes after the text through the runs and
// through the text access, the given stream, the refused sources, and damaged sources.
#include "transfer/export/plain_text_export.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str_list.h"
#include "core/tests/declared_parameters.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/processes/process_run.h"
#include "core/collections/property_dict.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/hooks/ask_user_service.h"
#include "transfer/files/file_finder.h"
#include "transfer/tests/fixed_folder_sources.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/text_export/scripted_text.h"
#include "transfer/text_export/text_access.h"
#include "transfer/translators/text_translator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace TransferTest;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRunsSourceClassTag = ClassId(0xF3793);

// An object whose text is a sequential text access of a script.
class CRunsSource : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    static void RegisterClass() {}
    explicit CRunsSource(std::shared_ptr<const TScript> s) : script(std::move(s)) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kCTextAccessClassTag || !script)
            return CObject::GetProperty(tag, out, parameter, flag);
        TempRef<CScriptedTextAccess> access(new CScriptedTextAccess(script));
        out->Set(access.Get(), kCTextAccessClassTag);
        return 0;
    }
    std::shared_ptr<const TScript> script;
};
TClass CRunsSource::sClass(kRunsSourceClassTag, kCObjectClassTag, 0, &CRunsSource::RegisterClass);

// A selection of a text access, or of two objects.
class TTextSelection final : public CSelection {
public:
    explicit TTextSelection(std::shared_ptr<const TAccessScript> s, int objects = 1)
        : CSelection(nullptr, nullptr), script(std::move(s)), count(objects),
          selected(new CRunsSource(nullptr)) {}
    ~TTextSelection() override { selected->Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropTextAccess) return CSelection::GetProperty(tag, out, parameter, flag);
        auto* access = new XScriptedAccess(script);
        out->Set(access);
        access->Release();
        return 0;
    }
    void GetSelectionToken(TValue* out) override {
        TToken one(selected, nullptr);
        if (count == 1) {
            *out = one;
            return;
        }
        for (int i = 0; i < count; ++i)
            out->AddToList(&one, true, true);
    }

private:
    std::shared_ptr<const TAccessScript> script;
    int count;
    CObject* selected; // what the selection names
};

std::shared_ptr<const TAccessScript> AccessScript(std::vector<std::u16string> runs,
                                                  std::vector<TNoteScript> notes = {}) {
    auto script = std::make_shared<TAccessScript>();
    script->runs = std::move(runs);
    script->notes = std::move(notes);
    return script;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

HostProcess::TRunResult RunTool(std::vector<std::string> arguments) {
    HostProcess::TRunRequest request;
    request.arguments = std::move(arguments);
    request.output.sink = HostProcess::TSink::kMemory;
    request.errors.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 30000;
    return HostProcess::Run(request);
}

Bytes StreamBytes(TStream* stream) {
    stream->SetPos(0);
    Bytes bytes(static_cast<size_t>(stream->EoF()));
    if (!bytes.empty()) stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

class PlainTextExportTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-plain-export-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        exporter.Attach(new CPlainTextExport);
    }
    void TearDown() override {
        exporter.Clear();
        std::filesystem::remove_all(folder);
        KernelTest::TearDown();
    }

    std::string Path(const std::string& name) { return (folder / name).string(); }

    // The translate message of an export of the object into a file (or into the stream).
    TempRef<TMessage> Request(CObject* source, const std::string& path, TStream* into = nullptr,
                              uint16_t flags = 0) {
        TempRef<TMessage> m(new TMessage(kMsgTranslate, nullptr));
        if (!flags) flags = kMatchSourceToken | (into ? kMatchTargetObject : kMatchTargetFile);
        TValue f(kTypeInt16, flags);
        m->SetElement(kElemTranslateFlags, &f, true);
        if (source) {
            TToken token(source, nullptr);
            m->SetElement(kElemTranslateSourceToken, &token, true);
        }
        if (into) {
            TValue stream;
            stream.Set(into, kTStreamClassTag);
            m->SetElement(kElemTranslateTargetObject, &stream, true);
        } else if (!path.empty()) {
            TFileSpec spec;
            spec.SetNativePath(path);
            TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
            m->SetElement(kElemTranslateTargetFile, &file, true);
        }
        return m;
    }
    // Chooses the option as the dialog leaves it in an options record.
    void Choose(int32_t option) {
        TRecord record;
        TValue number(kTypeIndex, static_cast<uintptr_t>(option));
        record.SetElement(kElemPlainTextOption, &number, true);
        exporter->ReadOptions(&record, false);
    }
    // Exports the script's runs into a new file; answers its bytes.
    Bytes ExportRuns(std::shared_ptr<const TScript> script, const std::string& name) {
        TempRef<CRunsSource> source(new CRunsSource(std::move(script)));
        TempRef<TMessage> m = Request(source.Get(), Path(name));
        EXPECT_EQ(exporter->Translate(m.Get()), 0);
        return ReadFile(Path(name));
    }

    std::filesystem::path folder;
    TempRef<CPlainTextExport> exporter;
};

TEST_F(PlainTextExportTest, EveryOptionWritesItsBytesAsCmpIconvAndPythonReadThem) {
    struct TCase {
        int32_t option;
        Bytes expected;
        const char* iconvName;  // decoding of the file, mark and all
        const char* pythonName; // a codec that takes a mark away
    } const cases[] = {
        {1, {0xEF, 0xBB, 0xBF, 'a', 'b', 0x0D, 0x0A, 'c'}, "UTF-8", "utf-8-sig"},
        {2, {'a', 'b', 0x0D, 0x0A, 'c'}, "UTF-8", "utf-8"},
        {3, {0xFF, 0xFE, 'a', 0, 'b', 0, 0x0D, 0, 0x0A, 0, 'c', 0}, "UTF-16", "utf-16"},
        {4, {'a', 0, 'b', 0, 0x0D, 0, 0x0A, 0, 'c', 0}, "UTF-16LE", "utf-16-le"},
        {5, {'a', 'b', 0x0D, 0x0A, 'c'}, "WINDOWS-1252", "cp1252"},
        {6, {'a', 'b', 0x0D, 'c'}, "MACINTOSH", "mac_roman"},
    };
    const auto script = MakeScript({Plain(u"ab\rc")});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.option);
        Choose(c.option);
        const std::string name = "option" + std::to_string(c.option) + ".txt";
        EXPECT_EQ(ExportRuns(script, name), c.expected);
        WriteFile(Path("expected.txt"), c.expected);
        EXPECT_TRUE(RunTool({"cmp", Path(name), Path("expected.txt")}).Succeeded());
        const HostProcess::TRunResult decoded =
            RunTool({"iconv", "-f", c.iconvName, "-t", "UTF-8", Path(name)});
        ASSERT_TRUE(decoded.Succeeded()) << decoded.errors;
        const std::string line = c.option == 6 ? "ab\rc" : "ab\r\nc";
        // iconv keeps the UTF-8 mark as a character; UTF-16's it takes as the byte order.
        EXPECT_EQ(decoded.output, (c.option == 1 ? std::string("\xEF\xBB\xBF") : "") + line);
        const HostProcess::TRunResult python = RunTool(
            {"/usr/bin/python3", "-c",
             "import sys; sys.stdout.write(open(sys.argv[1], 'rb').read().decode(sys.argv[2]))",
             Path(name), c.pythonName});
        ASSERT_TRUE(python.Succeeded()) << python.errors;
        EXPECT_EQ(python.output, line);
    }
}

TEST_F(PlainTextExportTest, CharactersBeyondAsciiAreConvertedAsThePythonCodecsDecodeThem) {
    const std::u16string text = u"caf\u00E9 \u00FC\u00DF\r\u00E0";
    const char* codecs[] = {"utf-8-sig", "utf-8", "utf-16", "utf-16-le", "cp1252", "mac_roman"};
    const auto script = MakeScript({Plain(text)});
    for (int32_t option = 1; option <= 6; ++option) {
        SCOPED_TRACE(option);
        Choose(option);
        const std::string name = "accents" + std::to_string(option) + ".txt";
        ExportRuns(script, name);
        const HostProcess::TRunResult python =
            RunTool({"/usr/bin/python3", "-c",
                     "import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read()"
                     ".decode(sys.argv[2]).encode('utf-16-le'))",
                     Path(name), codecs[option - 1]});
        ASSERT_TRUE(python.Succeeded()) << python.errors;
        std::u16string expected = text;
        expected.replace(expected.find(u'\r'), 1, option == 6 ? u"\r" : u"\r\n");
        EXPECT_EQ(python.output,
                  std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
    }
}

TEST_F(PlainTextExportTest, ScriptedCodesChooseTheEncodingAndMark) {
    struct TCase {
        uint32_t code;
        uint16_t encoding;
        bool mark;
    } const cases[] = {
        {kCodeUTF16Mark, kPlainTextUTF16, true},
        {kCodeUTF16NoMark, kPlainTextUTF16, false},
        {kCodeUTF8Mark, kPlainTextUTF8, true},
        {kCodeUTF8NoMark, kPlainTextUTF8, false},
        {kCodeMacRoman, kPlainTextMacRoman, false},
        {0x58585858, kPlainTextWinLatin1, false}, // 'XXXX'
    };
    for (const TCase& c : cases) {
        bool mark = !c.mark;
        EXPECT_EQ(CPlainTextExport::EncodingOfCode(c.code, &mark), c.encoding) << c.code;
        EXPECT_EQ(mark, c.mark) << c.code;
    }
    // Through the message: Mac Roman's line end, Windows Latin 1's, neither with a mark.
    const std::pair<uint32_t, Bytes> exports[] = {
        {kCodeMacRoman, {'a', 0x0D, 0x8E}},
        {0x51515151, {'a', 0x0D, 0x0A, 0xE9}},
    };
    int n = 0;
    for (const auto& [code, bytes] : exports) {
        TempRef<CRunsSource> source(new CRunsSource(MakeScript({Plain(u"a\r\u00E9")})));
        const std::string path = Path("coded" + std::to_string(++n) + ".txt");
        TempRef<TMessage> m = Request(source.Get(), path);
        TValue value(kTypeEnumeration, code);
        m->SetElement(kElemPlainTextEncodingCode, &value, true);
        EXPECT_EQ(exporter->Translate(m.Get()), 0);
        EXPECT_EQ(ReadFile(path), bytes);
    }
}

TEST_F(PlainTextExportTest, TheStoredChoiceIsReadAndAnOptionOutsideTheTableIsRefused) {
    // No element and no preferences: UTF-8 with a mark, option 1.
    TRecord empty;
    exporter->SetEncoding(kPlainTextWinLatin1, false);
    exporter->ReadOptions(&empty, true);
    EXPECT_EQ(exporter->Encoding(), kPlainTextUTF8);
    EXPECT_TRUE(exporter->ByteOrderMark());
    EXPECT_EQ(exporter->OptionIndex(exporter->Encoding(), exporter->ByteOrderMark()), 1);
    for (const int32_t option : {0, exporter->OptionCount() + 1, 8}) {
        TRecord record;
        TValue number(kTypeIndex, static_cast<uintptr_t>(static_cast<uint32_t>(option)));
        record.SetElement(kElemPlainTextOption, &number, true);
        EXPECT_EQ(ErrorStatusOf([&] { exporter->ReadOptions(&record, true); }), kStatusBadParameter)
            << option;
    }
    EXPECT_EQ(ErrorStatusOf([&] { exporter->OptionAt(8, nullptr); }), kStatusBadParameter);
    // The options' names come in option order and the first option of a kind is its index.
    TValue names;
    ASSERT_EQ(exporter->GetProperty(kPropPlainTextEncodingNames, &names, nullptr, false), 0);
    auto* list = static_cast<CStrList*>(names.ObjectPayload());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), exporter->OptionCount());
    for (int32_t i = 1; i <= list->Count(); ++i) {
        TempRef<CStr> name(list->GetAt(i, nullptr));
        EXPECT_FALSE(name->IsEmpty()) << i;
    }
    EXPECT_EQ(exporter->OptionIndex(kPlainTextUTF16, false), 4);
    EXPECT_EQ(exporter->OptionIndex(0x7777, false), 1);
}

TEST_F(PlainTextExportTest, FootnotesThroughTheRunsFollowTheTextNumbered) {
    Choose(2);
    const auto script = MakeScript({
        Plain(u"One"),
        Anchor(u"*", MakeScript({Plain(u"first "), Plain(u"note")})),
        Plain(u" two"),
        Anchor(u"*", MakeScript({Plain(u"second")})),
        Plain(u"."),
    });
    const Bytes bytes = ExportRuns(script, "notes.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "One[1] two[2].\r\n[1]first note\r\n[2]second\r\n");
}

TEST_F(PlainTextExportTest, FootnotesThroughTheTextAccessComeWithMarkAndSpace) {
    Choose(2);
    const auto text =
        AccessScript({u"Body", u" text\r"}, {{u"a", AccessScript({u"First."})},
                                             {u"\u2020", AccessScript({u"Sec", u"ond."})}});
    TempRef<TTextSelection> selection(new TTextSelection(text));
    TempRef<TMessage> m = Request(selection.Get(), Path("access.txt"));
    EXPECT_EQ(exporter->Translate(m.Get()), 0);
    const Bytes bytes = ReadFile(Path("access.txt"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "Body text\r\n\r\na First.\r\n\xE2\x80\xA0 Second.\r\n");
    // A text without notes ends with its text.
    TempRef<TTextSelection> plain(new TTextSelection(AccessScript({u"x"})));
    TempRef<TMessage> again = Request(plain.Get(), Path("plain.txt"));
    EXPECT_EQ(exporter->Translate(again.Get()), 0);
    EXPECT_EQ(ReadFile(Path("plain.txt")), (Bytes{'x'}));
}

TEST_F(PlainTextExportTest, AGivenStreamTakesItsOwnEncodingAndNoUTF16Mark) {
    Choose(3); // UTF-16 with a mark
    struct TCase {
        const char* name;
        uint16_t streamEncoding;
        bool textAccess;
        Bytes expected;
        uint32_t targetType = 0;
    } const cases[] = {
        {"runs: UTF-16 without mark", 0, false, {'h', 0, 0x0D, 0, 0x0A, 0}},
        {"text access: UTF-16 without mark", 0, true, {'h', 0, 0x0D, 0, 0x0A, 0}},
        {"text access asked for 8-bit text: Windows Latin 1",
         0,
         true,
         {'h', 0x0D, 0x0A},
         kFlavorEightBitText},
        {"runs asked for 8-bit text: still UTF-16",
         0,
         false,
         {'h', 0, 0x0D, 0, 0x0A, 0},
         kFlavorEightBitText},
        {"the stream's UTF-8, with the chosen mark",
         kPlainTextUTF8,
         false,
         {0xEF, 0xBB, 0xBF, 'h', 0x0D, 0x0A}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempRef<TTempStream> stream(new TTempStream);
        stream->SetEncoding(c.streamEncoding);
        TempRef<CObject> source(
            c.textAccess ? static_cast<CObject*>(new TTextSelection(AccessScript({u"h\r"})))
                         : new CRunsSource(MakeScript({Plain(u"h\r")})));
        TempRef<TMessage> m = Request(source.Get(), "", stream.Get());
        if (c.targetType) {
            TValue type(kTypeTag, c.targetType);
            m->SetElement(kElemTranslateTargetType, &type, true);
        }
        EXPECT_EQ(exporter->Translate(m.Get()), 0);
        EXPECT_EQ(StreamBytes(stream.Get()), c.expected);
        // The translator's own choice stays for the next export.
        EXPECT_EQ(exporter->Encoding(), kPlainTextUTF16);
        EXPECT_TRUE(exporter->ByteOrderMark());
    }
}

TEST_F(PlainTextExportTest, TheTranslateMessageDeclaresItsParameters) {
    // Each may be missing: the export itself tells what it lacks (see the refused requests).
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kParamMessage, 0},
        {kElemTranslateFlags, kTypeUInt16},
        {kElemTranslateSourceToken, kElementItself},
        {kElemTranslateTargetFile, kFileSpecPointerType},
        {kElemTranslateTargetObject, kTypeStreamPtr},
        {kElemTranslateTargetType, kTypeTag},
        {0x7D2E7, kTypeBoolean},
        {0x7D2D7, kTypeBoolean},
    };
    EXPECT_EQ(DeclaredParameters(CPlainTextExport::sClass, kMsgTranslate), expected);
}

TEST_F(PlainTextExportTest, RefusedSourcesAndTargetsAnswerTheirStatus) {
    TempRef<CRunsSource> runs(new CRunsSource(MakeScript({Plain(u"a")})));
    TempRef<CRunsSource> nothing(new CRunsSource(nullptr));
    TempRef<TTextSelection> two(new TTextSelection(AccessScript({u"a"}), 2));
    const std::string path = Path("refused.txt");
    struct TCase {
        const char* name;
        TempRef<TMessage> message;
        int32_t status;
    } cases[] = {
        {"no source token", Request(nullptr, path), kStatusMissing},
        {"a source that is no token",
         Request(runs.Get(), path, nullptr, kMatchSourceFile | kMatchTargetFile),
         kStatusBadParameter},
        {"both target kinds",
         Request(runs.Get(), path, nullptr,
                 kMatchSourceToken | kMatchTargetFile | kMatchTargetObject),
         kStatusBadParameter},
        {"a file target without a file", Request(runs.Get(), "", nullptr), kStatusBadParameter},
        {"a source without text", Request(nothing.Get(), path), kStatusBadParameter},
        {"a selection of two objects", Request(two.Get(), path), kStatusExportNotSingle},
    };
    for (TCase& c : cases)
        EXPECT_EQ(ErrorStatusOf([&] { exporter->Translate(c.message.Get()); }), c.status) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PlainTextExportTest, ADamagedSourceStopsTheExportWithinItsRuns) {
    Choose(2);
    // A run that says it is longer than its characters delivers what it has.
    TScriptRun longer = Plain(u"ab");
    longer.declaredLength = 5000;
    EXPECT_EQ(ExportRuns(MakeScript({longer, Plain(u"c")}), "longer.txt"), (Bytes{'a', 'b', 'c'}));
    // A piece larger than asked for, and a footnote whose text never ends, are damage.
    TScriptRun over = Plain(u"ab");
    over.overAnswer = 3;
    auto endless = std::make_shared<TScript>();
    endless->runs = {Plain(u"again")};
    endless->endless = true;
    const std::shared_ptr<const TScript> damaged[] = {
        MakeScript({over}),
        MakeScript({Plain(u"x"), Anchor(u"1", endless)}),
    };
    exporter->SetMostRuns(1000);
    for (const auto& script : damaged) {
        TempRef<CRunsSource> source(new CRunsSource(script));
        TempRef<TMessage> m = Request(source.Get(), Path("damaged.txt"));
        EXPECT_EQ(ErrorStatusOf([&] { exporter->Translate(m.Get()); }), kStatusBadParameter);
    }
}

TEST_F(PlainTextExportTest, ALongTextGoesOutInPiecesWithoutLosingACharacter) {
    Choose(4);
    std::u16string text;
    for (int i = 0; i < 5000; ++i)
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    const Bytes bytes = ExportRuns(MakeScript({Plain(text), Plain(u"\r")}), "long.txt");
    ASSERT_EQ(bytes.size(), text.size() * 2 + 4);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), text.size()), text);
}

// The user's answer to the options dialog: an option, or a cancel.
class TOptionsAnswer final : public IAskUserService {
public:
    explicit TOptionsAnswer(int32_t option) : answer(option), before(gAskUserService) {
        gAskUserService = this;
    }
    ~TOptionsAnswer() override { gAskUserService = before; }
    void AskUser(uint32_t question, CObject* asker, TRecord* record) override {
        asked = question;
        TValue names;
        namesShown = asker->GetProperty(kPropPlainTextEncodingNames, &names, nullptr, false) == 0;
        TempRef<TValue> preset(record->LookupElement(kElemPlainTextOption));
        presetOption = preset ? preset->GetIndex() : 0;
        if (answer == 0) Cancel();
        TValue number(kTypeIndex, static_cast<uintptr_t>(answer));
        record->SetElement(kElemPlainTextOption, &number, true);
    }
    int32_t answer;
    IAskUserService* before;
    uint32_t asked = 0;
    bool namesShown = false;
    int32_t presetOption = 0;
};

// A summary target: the text the export's choice is summed up in.
class CSummaryTarget : public CObject {
public:
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        if (tag != kPropPlainTextSummary) return kStatusNotHandled;
        TempRef<CStr> text(value->AcquireStr());
        summary = text ? text->ToUTF16() : u"";
        return 0;
    }
    std::u16string summary;
};

TEST_F(PlainTextExportTest, TheOptionsDialogKeepsTheChoiceInTheRecordAndThePreferences) {
    TransferTest::TFixedFolderSources sources;
    sources.passwordHome = (folder / "home").string();
    sources.variables["XDG_CONFIG_HOME"] = (folder / "config").string();
    sources.module = (folder / "program/libvorlano.so").string();
    std::filesystem::create_directories(folder / "home");
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "program/Extensions");
    WriteFile(sources.module, {'x'});
    IFolderSources* previous = CFileFinder::SetFolderSources(&sources);
    auto* app = new CApplication;
    app->LoadPreferences();
    {
        // Chosen in the dialog: the record and the preferences hold option 6.
        TOptionsAnswer user(6);
        TRecord options;
        exporter->OptionsDialog(&options);
        EXPECT_EQ(user.asked, kAskPlainTextOptions);
        EXPECT_TRUE(user.namesShown);
        EXPECT_EQ(user.presetOption, 1) << "the current choice is offered first";
        EXPECT_EQ(exporter->Encoding(), kPlainTextMacRoman);
        TValue kept;
        ASSERT_NE(app->UIPreferences(), nullptr);
        EXPECT_EQ(app->UIPreferences()->GetDictProperty(kElemPlainTextOption, &kept), 0);
        EXPECT_EQ(kept.GetIndex(), 6);
        // A record without a choice now takes the preferences' one; the summary names it.
        TRecord empty;
        TempRef<CSummaryTarget> target(new CSummaryTarget);
        EXPECT_EQ(exporter->SelectedByUser(true, target.Get(), 0, &empty, nullptr), 1);
        EXPECT_EQ(exporter->Encoding(), kPlainTextMacRoman);
        TempRef<CStr> name(static_cast<CStrList*>([&] {
                               TValue names;
                               exporter->GetProperty(kPropPlainTextEncodingNames, &names, nullptr,
                                                     false);
                               return names.ObjectPayload();
                           }())
                               ->GetAt(6, nullptr));
        EXPECT_NE(target->summary.find(name->ToUTF16()), std::u16string::npos);
        EXPECT_EQ(exporter->SelectedByUser(false, nullptr, 0, nullptr, nullptr), 0);
    }
    {
        // A cancelled dialog takes back the element it added.
        TOptionsAnswer user(0);
        TRecord options;
        EXPECT_NE(ErrorStatusOf([&] { exporter->OptionsDialog(&options); }), 0);
        EXPECT_EQ(options.ElementCount(), 0);
    }
    app->ReleasePreferences();
    app->Release();
    CFileFinder::SetFolderSources(previous);
}

} // namespace
