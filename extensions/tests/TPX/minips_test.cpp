// The font programs' PostScript interpreter: objects and stacks, the scanner's tokens, the
// operators, eexec sections, and the bounds that keep a hostile program from exhausting
// memory or the stack. Where Ghostscript is installed, the operator programs are also run
// there and must leave the same stack and raise the same errors.
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/minips_filters.h"
#include "extensions/TPX/minips_interpreter.h"
#include "extensions/TPX/minips_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace MiniPS;

namespace {

// A stream over a copy of the text.
class TTextStream {
public:
    explicit TTextStream(std::string t) : text(std::move(t)) {
        stream.Attach(new TPtrStream(text.data(), static_cast<int32_t>(text.size())));
    }
    TStream* Get() const { return stream.Get(); }

private:
    std::string text;
    TempRef<TStream> stream;
};

class MiniPSTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        atoms.Attach(new Sorvex::XNameAtoms);
        context = std::make_unique<TContext>(atoms.Get());
        context->InstallOperators();
    }
    void TearDown() override {
        context.reset();
        atoms.Clear();
        KernelTest::TearDown();
    }

    // Runs the program; answers the error code (0 without one).
    int32_t Run(const std::string& program) {
        // A failed run leaves its sources behind.
        while (context->ExecutionDepth() > 0) context->PopSource();
        TTextStream text(program);
        TempRef<IInterpreter> interpreter(context->CreateInterpreter());
        try {
            context->Run(text.Get(), interpreter.Get());
        } catch (const PSException& e) {
            return e.Code();
        }
        return 0;
    }

    // The operand stack in the form of ==, bottom first, one blank between objects.
    std::string Stack() {
        std::string out;
        for (size_t i = context->OperandDepth(); i-- > 0;) {
            if (!out.empty()) out += ' ';
            out += Show(context->ElementAt(i));
        }
        return out;
    }

    std::string Show(const TObject& o) {
        switch (o.Kind()) {
        case kKindNull: return "null";
        case kKindMark: return "-mark-";
        case kKindBoolean: return o.Value().integer ? "true" : "false";
        case kKindInteger: return std::to_string(o.Value().integer);
        case kKindReal: {
            char b[32];
            std::snprintf(b, sizeof b, "%g", static_cast<double>(o.Value().real));
            std::string s = b;
            if (s.find_first_of(".e") == std::string::npos) s += ".0";
            return s;
        }
        case kKindName: return (o.IsExecutable() ? "" : "/") + context->AtomText(o.Value().atom);
        case kKindOperator: return "--op--";
        case kKindString: {
            const auto& b = o.Value().string->bytes;
            return "(" + std::string(b.begin(), b.end()) + ")";
        }
        case kKindArray: {
            std::string s = o.IsExecutable() ? "{" : "[";
            bool first = true;
            for (const TObject& e : o.Value().array->elements) {
                if (!first) s += ' ';
                first = false;
                s += Show(e);
            }
            return s + (o.IsExecutable() ? "}" : "]");
        }
        case kKindDictionary: return "-dict-";
        default: return "-file-";
        }
    }

    // The objects the scanner makes of the text, shown, one blank between them.
    std::string Scan(const std::string& text, int32_t* error = nullptr) {
        TTextStream in(text);
        TempRef<XScanner> scanner(new XScanner(*context));
        scanner->SetStream(in.Get());
        std::string out;
        TObject o;
        try {
            while (scanner->NextObject(o)) {
                if (!out.empty()) out += ' ';
                out += Show(o);
            }
        } catch (const PSException& e) {
            if (error) *error = e.Code();
            return out;
        }
        if (error) *error = 0;
        return out;
    }

    TempRef<Sorvex::INameAtoms> atoms;
    std::unique_ptr<TContext> context;
};

// ---- object model ----

TEST_F(MiniPSTest, CopiesOfAStringShareIt) {
    TempRef<XPSString> s(new XPSString(3));
    const TObject a = TObject::String(s.Get(), false, 0);
    const TObject b = a; // NOLINT: the copy is the point
    context->Push(b);
    context->Push(TObject::Integer(0, false));
    context->Push(TObject::Integer(65, false));
    ASSERT_EQ(Run("put"), 0);
    EXPECT_EQ(a.Value().string->bytes[0], 65);
    EXPECT_EQ(Show(a), Show(b));
}

TEST_F(MiniPSTest, ExecutingLiteralAndExecutableObjects) {
    TempRef<IInterpreter> interpreter(context->CreateInterpreter());
    TempRef<XPSString> s(new XPSString(1));
    TTextStream text("x");
    const TObject objects[] = {TObject::Null(false), TObject::String(s.Get(), false, 0),
                               TObject::File(text.Get(), false, 0)};
    const TObject executable[] = {TObject::Null(true), TObject::String(s.Get(), true, 0),
                                  TObject::File(text.Get(), true, 0)};
    for (const TObject& o : objects) interpreter->ExecuteObject(o);
    EXPECT_EQ(context->OperandDepth(), 3u);
    for (const TObject& o : executable) interpreter->ExecuteObject(o);
    EXPECT_EQ(context->OperandDepth(), 3u);
    context->ClearOperands();
}

TEST_F(MiniPSTest, AProcedureInTheTextIsDataAndRunsThroughAName) {
    EXPECT_EQ(Run("{1 2}"), 0);
    EXPECT_EQ(Stack(), "{1 2}");
    context->ClearOperands();
    EXPECT_EQ(Run("/p {1 2} def p"), 0);
    EXPECT_EQ(Stack(), "1 2");
}

TEST_F(MiniPSTest, AnErrorInAProcedureLeavesTheOffendingObjectOnTop) {
    EXPECT_EQ(Run("/p {1 /k get} def p"), kTypeCheck);
    EXPECT_EQ(Stack(), "1 /k get");
}

TEST_F(MiniPSTest, OperandStackAccess) {
    EXPECT_THROW(context->Pop(), PSException);
    context->Push(TObject::Integer(1, false));
    context->Push(TObject::Mark());
    EXPECT_EQ(context->CountToMark(), 0u);
    EXPECT_EQ(context->ElementAt(0).Kind(), kKindMark);
    try {
        context->ElementAt(2);
        ADD_FAILURE();
    } catch (const PSException& e) {
        EXPECT_EQ(e.Code(), kStackUnderflow);
    }
    context->ClearOperands();
    context->Push(TObject::Integer(1, false));
    try {
        context->CountToMark();
        ADD_FAILURE();
    } catch (const PSException& e) {
        EXPECT_EQ(e.Code(), kUnmatchedMark);
        EXPECT_STREQ(e.what(), "PSException");
    }
}

TEST_F(MiniPSTest, UserdictShadowsSystemdict) {
    const uint32_t add = context->Atomize("add");
    EXPECT_EQ(context->Lookup(add).Kind(), kKindOperator);
    context->Define(add, TObject::Integer(5, false));
    EXPECT_EQ(context->Lookup(add).Kind(), kKindInteger);
    EXPECT_EQ(context->Where(add), context->DictionaryAt(0));
    EXPECT_EQ(context->DictionaryAt(1)->Find(add)->Kind(), kKindOperator);
}

TEST_F(MiniPSTest, ExtractionHelpers) {
    EXPECT_EQ(GetNumber(TObject::Integer(3, false)), 3.0f);
    EXPECT_EQ(GetNumber(TObject::Real(2.5f, false)), 2.5f);
    EXPECT_EQ(GetInteger(TObject::Integer(-7, false)), -7);
    EXPECT_TRUE(GetBoolean(TObject::Boolean(true, false)));
    struct TBad {
        int (*call)(TContext&);
    };
    const TBad bad[] = {
        {[](TContext&) { return GetInteger(TObject::Real(1, false)); }},
        {[](TContext& c) { return GetString(TObject::Integer(1, false), c, nullptr) ? 1 : 0; }},
        {[](TContext&) { return GetBoolean(TObject::Integer(1, false)) ? 1 : 0; }},
        {[](TContext&) { return static_cast<int>(GetNumber(TObject::Mark())); }},
    };
    for (const TBad& b : bad) {
        try {
            b.call(*context);
            ADD_FAILURE();
        } catch (const PSException& e) {
            EXPECT_EQ(e.Code(), kTypeCheck);
        }
    }
    std::unique_ptr<CStr> name(
        GetString(TObject::Name(context->Atomize("Helvetica"), false), *context, nullptr));
    EXPECT_EQ(name->Len(), 9);
    CStr kept;
    TempRef<XPSString> s(new XPSString(2));
    EXPECT_EQ(GetString(TObject::String(s.Get(), false, 0), *context, &kept), &kept);
    EXPECT_EQ(kept.Len(), 2);
}

TEST_F(MiniPSTest, ADictionaryOfSizeZeroTakesEntriesUpToItsBound) {
    ASSERT_EQ(Run("/d 0 dict def"), 0);
    XPSDict* d = context->Lookup(context->Atomize("d")).Value().dictionary;
    for (uint32_t i = 0; i < 1000; ++i) d->Put(context->Atomize("k" + std::to_string(i)), {});
    EXPECT_EQ(d->Size(), 1000u);
    EXPECT_EQ(context->Lookup(context->Atomize("d")).Access(), 4);
}

TEST_F(MiniPSTest, MissingStreamOrInterpreter) {
    TTextStream text("1");
    TempRef<IInterpreter> interpreter(context->CreateInterpreter());
    EXPECT_ERROR_STATUS(context->Run(nullptr, interpreter.Get()), kStatusMissing);
    EXPECT_ERROR_STATUS(context->Run(text.Get(), nullptr), kStatusMissing);
    TempRef<XScanner> scanner(new XScanner(*context));
    TObject o;
    EXPECT_ERROR_STATUS(scanner->NextObject(o), kStatusMissing);
    char b[1];
    EXPECT_ERROR_STATUS(scanner->Read(1, b), kStatusMissing);
}

TEST_F(MiniPSTest, CurrentFileIsTheInnermostScannersStreamUnderAProcedure) {
    TTextStream text("1");
    TempRef<XScanner> scanner(new XScanner(*context));
    scanner->SetStream(text.Get());
    context->PushSource(static_cast<IObjectSource*>(scanner.Get()), text.Get());
    TempRef<XPSArray> proc(new XPSArray(0));
    context->PushProcedure(proc.Get());
    EXPECT_EQ(context->CurrentFile(), text.Get());
    context->PopSource();
    context->PopSource();
    EXPECT_EQ(context->CurrentFile(), nullptr);
}

// ---- scanner ----

TEST_F(MiniPSTest, ScannerTokens) {
    struct TCase {
        const char* text;
        const char* objects;
        int32_t error;
    };
    const TCase cases[] = {
        {"abc/def", "abc /def", 0},
        {"% only a comment", "", 0},
        {"%c\r\nx", "x", 0},
        {"%c\r", "", 0},
        {"{1 %c\r", "", kSyntaxError},
        {"(a(b)c)", "(a(b)c)", 0},
        {"(a\\)b)", "(a)b)", 0},
        {"(\\101)", "(101)", 0},
        {"(\\n\\t)", "(\n\t)", 0},
        {"{1 {2} /x}", "{1 {2} /x}", 0},
        {"-5 +7", "-5 7", 0},
        {"3.25 .5 1. 1e3 25e-1", "3.25 0.5 1.0 1000.0 2.5", 0},
        {"- . e5 1.2.3 1e 1e+ 12ab", "- . e5 1.2.3 1e 1e+ 12ab", 0},
        {"16#1F", "16#1F", 0},
        {"true /false", "true false", 0},
        {"<< >>", "<< >>", 0},
        {"[1]", "[ 1 ]", 0},
        {"/", "/", 0},
        {"/{", "/", kSyntaxError},
        {"<41>", "", kSyntaxError},
        {"1 }", "1", kSyntaxError},
        {"1 )", "1", kSyntaxError},
        {"{1 2", "", kSyntaxError},
        {"a\xE9" "b", "a\xE9" "b", 0},
        {"2147483647 2147483648 -2147483648", "2147483647 2.14748e+09 -2147483648", 0},
    };
    for (const TCase& c : cases) {
        int32_t error = -1;
        const std::string got = Scan(c.text, &error);
        if (c.error == 0 || c.error == kSyntaxError) {
            EXPECT_EQ(error, c.error) << c.text;
            EXPECT_EQ(got, c.objects) << c.text;
        }
    }
    // /true is a literal boolean, not a name.
    TTextStream in("/true");
    TempRef<XScanner> scanner(new XScanner(*context));
    scanner->SetStream(in.Get());
    TObject o;
    ASSERT_TRUE(scanner->NextObject(o));
    EXPECT_EQ(o.Kind(), kKindBoolean);
    EXPECT_FALSE(o.IsExecutable());
}

TEST_F(MiniPSTest, TheStreamStandsAfterOneWhiteSpaceCharacter) {
    struct TCase {
        const char* text;
        int32_t position; // after the first object
    };
    const TCase cases[] = {
        {"RD xy", 3}, {"RD\r\nxy", 3}, {"abc/def", 3}, {"{1}x", 3}, {"{1} x", 4}, {"(s) x", 3},
    };
    for (const TCase& c : cases) {
        TTextStream in(c.text);
        TempRef<XScanner> scanner(new XScanner(*context));
        scanner->SetStream(in.Get());
        TObject o;
        ASSERT_TRUE(scanner->NextObject(o)) << c.text;
        EXPECT_EQ(in.Get()->GetPos(), c.position) << c.text;
    }
    // Raw bytes after RD come through Read, and scanning goes on after them.
    TTextStream in("/g 3 RD \x01)( ND");
    TempRef<XScanner> scanner(new XScanner(*context));
    scanner->SetStream(in.Get());
    TObject o;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(scanner->NextObject(o));
    char raw[3];
    scanner->Read(3, raw);
    EXPECT_EQ(std::string(raw, 3), "\x01)(");
    ASSERT_TRUE(scanner->NextObject(o));
    EXPECT_EQ(Show(o), "ND");
    EXPECT_FALSE(scanner->NextObject(o));
}

TEST_F(MiniPSTest, TheEndOfTheDataInsideAStringIsTheStreamsError) {
    TTextStream in("(abc");
    TempRef<XScanner> scanner(new XScanner(*context));
    scanner->SetStream(in.Get());
    TObject o;
    EXPECT_ERROR_STATUS(scanner->NextObject(o), kStatusStreamPastEnd);
}

// ---- operators ----

struct TOperatorCase {
    const char* program;
    const char* stack; // after the run, bottom first
    int32_t error;
    bool peerAgrees; // Ghostscript gives the same (it is a larger PostScript)
};

const TOperatorCase kOperatorCases[] = {
    {"1 2 3 2 index", "1 2 3 1", 0, true},
    {"1 0 index", "1 1", 0, true},
    {"1 5 index", "1 5 index", kStackUnderflow, true},
    {"1 -1 index", "1 -1 index", kRangeCheck, true},
    {"mark 1 2 counttomark", "-mark- 1 2 2", 0, true},
    {"1 2 cleartomark", "1 2 cleartomark", kUnmatchedMark, true},
    {"[ 1 2 3 ] [ ]", "[1 2 3] []", 0, true},
    {"(abc) 1 get", "98", 0, true},
    {"(abc) 3 get", "(abc) 3 get", kRangeCheck, true},
    {"(abc) dup 1 65 put", "(aAc)", 0, true},
    {"/d 1 dict def d /k 5 put d /k get", "5", 0, true},
    {"/d 1 dict def d /q get", "-dict- /q get", kUndefined, true},
    {"/d 1 dict def d 1 5 put", "-dict- 1 5 put", kLimitCheck, false},
    {"3 4 add", "7", 0, true},
    {"2147483647 1 add", "2.14748e+09", 0, false}, // Ghostscript has 64-bit integers
    {"3 4.0 add", "3 4.0 add", kTypeCheck, false},
    {"true {1} if", "1", 0, true},
    {"false {1} {2} ifelse", "2", 0, true},
    {"1 {2} if", "1 {2} if", kTypeCheck, true},
    {"end", "", 0, false},
    {"end end", "end", kDictStackUnderflow, false},
    {"userdict /x 1 put x /w 2 def w", "1 2", 0, true},
    {"/y load", "/y load", kUndefined, true},
    {">>", ">>", kUndefined, false},
    {"1 2 exch pop dup count", "2 2 2", 0, true},
    {"1 2 clear count", "0", 0, true},
    {"/a 2 array def a 0 7 put a", "[7 null]", 0, true},
    {"3 string 1 get", "0", 0, true},
    {"-1 string", "-1 string", kRangeCheck, true},
    {"/k (v) known", "/k (v) known", kLimitCheck, false},
    {"userdict /nope known systemdict /add known", "false true", 0, true},
    {"StandardEncoding", "/StandardEncoding", 0, false},
    {"1 exch", "1 exch", kStackUnderflow, true},
    {"(s) print 5 == 1 readonly executeonly noaccess", "1", 0, false},
    {"/F 1 dict definefont", "-dict-", 0, false},
    {"currentdict begin 3 /z exch def z end", "3", 0, true},
};

TEST_F(MiniPSTest, Operators) {
    for (const TOperatorCase& c : kOperatorCases) {
        context->ClearOperands();
        EXPECT_EQ(Run(c.program), c.error) << c.program;
        EXPECT_EQ(Stack(), c.stack) << c.program;
        // The base dictionaries again for the next case.
        while (context->DictionaryDepth() > 2) context->EndDictionary();
        if (context->DictionaryDepth() < 2) {
            context.reset();
            context = std::make_unique<TContext>(atoms.Get());
            context->InstallOperators();
        }
    }
}

TEST_F(MiniPSTest, ReadstringFillsFromTheCurrentFile) {
    EXPECT_EQ(Run("currentfile 4 string readstring abcd 1"), 0);
    EXPECT_EQ(Stack(), "(abcd) true 1");
    context->ClearOperands();
    EXPECT_EQ(Run("currentfile 4 string readstring ab"), kLimitCheck);
    // The string holds the bytes read; the stack is as it was, the name on top.
    EXPECT_EQ(Stack(), std::string("-file- (ab\0\0) readstring", 24));
}

// ---- eexec ----

// The eexec encryption of the data, with four lead bytes, in binary or hexadecimal.
std::string Encrypt(const std::string& plain, bool hex) {
    uint16_t r = 55665;
    std::string cipher;
    for (unsigned char p : std::string("\x01\x02\x03\x04") + plain) {
        const auto c = static_cast<uint8_t>(p ^ (r >> 8));
        r = static_cast<uint16_t>((uint32_t{c} + r) * 52845u + 22719u);
        cipher.push_back(static_cast<char>(c));
    }
    if (!hex) return cipher;
    std::string out;
    char b[3];
    for (size_t i = 0; i < cipher.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<uint8_t>(cipher[i]));
        out += b;
        if (i % 32 == 31) out += "\n";
    }
    return out;
}

TEST_F(MiniPSTest, EexecReadsTheDecryptedSectionAndReturnsToTheClearText) {
    const std::string secret =
        "/Private 2 dict def Private begin /RD {string currentfile exch readstring pop} def "
        "/g 3 RD \x01\x02\x03 def end currentfile closefile\n";
    std::string zeros;
    for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
    for (bool hex : {false, true}) {
        context.reset();
        context = std::make_unique<TContext>(atoms.Get());
        context->InstallOperators();
        const std::string program = "/FontName /Test def\ncurrentfile eexec\n" +
                                    Encrypt(secret, hex) + "\n" + zeros + "cleartomark 42\n";
        // As in real fonts, the zeros after the section take up what the decrypting filter
        // reads ahead, and cleartomark clears what is left of them.
        EXPECT_EQ(Run("mark " + program), 0) << hex;
        EXPECT_EQ(Stack(), "42") << hex;
        const TObject privateDict = context->Lookup(context->Atomize("Private"));
        const TObject* g = privateDict.Value().dictionary->Find(context->Atomize("g"));
        ASSERT_TRUE(g);
        EXPECT_EQ(Show(*g), "(\x01\x02\x03)");
    }
}

TEST_F(MiniPSTest, EexecHexWithBreaksBetweenPairsAndBadLeadDigits) {
    std::string hex = Encrypt("7 ", true);
    std::string spaced;
    for (size_t i = 0; i < hex.size(); i += 2) spaced += hex.substr(i, 2) + (i >= 8 ? "\n" : "");
    TTextStream in(spaced);
    TempRef<TMiniPSeexecInFilter> filter(new TMiniPSeexecInFilter(context.get(), in.Get()));
    EXPECT_TRUE(filter->IsHex());
    char two[2];
    filter->Read(2, two);
    EXPECT_EQ(std::string(two, 2), "7 ");
    TTextStream broken(hex.substr(0, 4) + "\n" + hex.substr(4));
    try {
        TempRef<TMiniPSeexecInFilter> bad(new TMiniPSeexecInFilter(context.get(), broken.Get()));
        ADD_FAILURE();
    } catch (const PSException& e) {
        EXPECT_EQ(e.Code(), kSyntaxError);
    }
}

TEST_F(MiniPSTest, HexFilterStopsAtGreater) {
    TTextStream in("41 4 2 4>");
    TempRef<TMiniPSHexInFilter> filter(new TMiniPSHexInFilter(in.Get(), true));
    char out[8];
    EXPECT_EQ(filter->ReadMax(8, out), 3);
    EXPECT_EQ(std::string(out, 3), "AB@");
    TTextStream bad("4x");
    TempRef<TMiniPSHexInFilter> failing(new TMiniPSHexInFilter(bad.Get(), false));
    EXPECT_THROW(failing->ReadMax(1, out), PSException);
}

// ---- bounds ----

TEST_F(MiniPSTest, HostileProgramsEndWithLimitcheck) {
    const std::string deep(1000000, '{');
    const std::string pushes = [] {
        std::string s;
        for (size_t i = 0; i <= kMaxOperandDepth; ++i) s += "1 ";
        return s;
    }();
    const std::string cases[] = {
        "/f {f} def f",
        deep,
        "65536 string",
        "65536 array",
        pushes,
        "/f {65535 string f} def f",
        "/a {b} 0 get def /b {a} 0 get def a",
    };
    for (const std::string& program : cases) {
        EXPECT_EQ(Run(program), kLimitCheck) << program.substr(0, 40);
        context->ClearOperands();
        while (context->ExecutionDepth() > 0) context->PopSource();
    }
    // A string token beyond the bound.
    EXPECT_EQ(Run("(" + std::string(kMaxStringLength + 1, 'x') + ")"), kLimitCheck);
}

TEST_F(MiniPSTest, ACycleThroughPutEndsWithTheContext) {
    EXPECT_EQ(Run("/a 1 array def a 0 a put currentdict /me currentdict put"), 0);
    // LeakSanitizer checks that the context's end frees both.
}

// ---- against Ghostscript ----

TEST_F(MiniPSTest, GhostscriptAgrees) {
    if (access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "Ghostscript is not installed";
    TestChild::TTempFolder folder;
    for (const TOperatorCase& c : kOperatorCases) {
        if (!c.peerAgrees) continue;
        // The program runs in a stopped context; pstack prints top first, one per line.
        const std::string program = std::string("{ ") + c.program +
                                    " } stopped { (ERROR ) print $error /errorname get == } if "
                                    "pstack\n";
        const std::string file = folder.path + "/p.ps";
        {
            std::FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fwrite(program.data(), 1, program.size(), f);
            std::fclose(f);
        }
        const TestChild::TChild child = TestChild::Start(
            {"/usr/bin/gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dSAFER", file}, {},
            folder.path + "/out.txt", true);
        ASSERT_EQ(TestChild::Wait(child, 30000), 0) << c.program;
        std::istringstream out(TestChild::ReadFile(child.output));
        std::string line, error;
        std::vector<std::string> lines;
        while (std::getline(out, line)) {
            if (line.rfind("ERROR ", 0) == 0)
                error = line.substr(7);
            else
                lines.push_back(line);
        }
        std::string peer;
        for (size_t i = lines.size(); i-- > 0;) peer += (peer.empty() ? "" : " ") + lines[i];
        const std::string names[] = {"",           "", "", "", "dictstackunderflow", "", "", "", "",
                                     "",           "", "", "", "", "limitcheck", "", "rangecheck", "",
                                     "stackunderflow", "syntaxerror", "", "typecheck", "undefined",
                                     "",           "", "", "unmatchedmark"};
        EXPECT_EQ(error, names[c.error]) << c.program;
        // Ghostscript restores the operands; ours also has the name that failed on top.
        std::string ours = std::string(c.stack);
        if (c.error) {
            const auto blank = ours.rfind(' ');
            ours = blank == std::string::npos ? "" : ours.substr(0, blank);
        }
        if (ours.find("-dict-") != std::string::npos) continue; // gs prints dictionaries whole
        EXPECT_EQ(peer, ours) << c.program;
    }
}

} // namespace
