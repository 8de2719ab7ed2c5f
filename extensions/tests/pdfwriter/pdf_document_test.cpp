// The document's file-name formula: the behaviour that keeps its number, its calculation
// interface, the session's formula property (read without making the behaviour, set making
// it), save and reopen (also of a record stored high byte first), clones, and the file names
// that formula values give, kept inside the output folder.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "extensions/pdfwriter/document/pdf_document.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "runtime/application/application.h"
#include "storage/item_addresses/address.h"
#include "storage/tests/document_file_fixture.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace Pdfwriter;

// A formula service of the test's own: a formula is its text, numbered from 1 as it is made;
// its value is the text itself. It sets the number through the receiver's calculation
// interface, as the formula service does.
class CTestFormulas final : public CCalculator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CTestFormulas() : CCalculator(kServiceCalculator) {}

    // The part of the formula's address is the formula's number, and the value is the text kept
    // under it. A number without text gives an error code, which a test below expects to see again
    // as the session's own failure.
    int32_t CalcFormula(const TAddress& formula, const TAddress&, TValue* out) override {
        ++calculated;
        auto it = texts.find(int32_t(formula.Part()));
        if (it == texts.end()) return int32_t(0x800B8828);
        CStr* s = CStr::Create(it->second.c_str());
        out->Set(s, kCStrClassTag);
        // The value has been set by now, so the reference from Create is given back.
        s->Release();
        return 0;
    }
    // Notes the pair of addresses and makes no formula, so the receiver's number stays as the
    // caller left it.
    int32_t TransferFormula(const TAddress& from, const TAddress& to, uint16_t, TExtFunctionCallPB*,
                            int32_t) override {
        transfers.push_back({from, to});
        return 0;
    }

    // The receiver's calculation interface and part.
    static CCalcInterface* ReceiverOf(TMessage* m, uint32_t* part) {
        // Each step may come up empty: no receiver in the message, no address in the value, no
        // object in the address. Any of these ends in a null interface and part 0 or the part
        // found.
        TValue* receiver = m->LookupElement(kElemFormulaReceiver);
        const TAddress* address = receiver ? TAddress::FromValue(*receiver) : nullptr;
        CObject* object = address ? address->Object() : nullptr;
        *part = address ? address->Part() : 0;
        // The object and the part are read before this release, because the address is looked at
        // inside the receiver value.
        if (receiver) receiver->Release();
        return object ? CCalculator::CalcInterface(object) : nullptr;
    }
    // Makes, replaces or removes a formula. The receiver's interface is found first; then a text
    // gets the next number, while an empty or absent text takes the formula away. Either way the
    // result goes back as a number set through that interface.
    static uintptr_t OnCreate(CObject* self, TMessage* m) {
        auto* me = static_cast<CTestFormulas*>(self);
        uint32_t part = 0;
        CCalcInterface* calc = ReceiverOf(m, &part);
        if (!calc) return StatusAnswer(int32_t(0x8003B018));
        TValue* text = m->LookupElement(kElemDirectObject);
        CStr* s = text && text->Type() ? text->AcquireStr() : nullptr;
        if (text) text->Release();
        if (!s || s->IsEmpty()) {
            if (s) s->Release();
            // The old number is needed to find the text, so the text is erased before the
            // receiver's number is set to 0.
            me->texts.erase(calc->GetFormulaAddr(part));
            calc->SetFormulaAddr(part, 0, 0);
            return 0;
        }
        // Numbers are not used again: setting a second formula on the same part gives 2 and leaves
        // the text under 1 in the map. Since the first number is 1, 0 can stand for no formula.
        const int32_t number = ++me->made;
        me->texts[number] = s->ToUTF8();
        s->Release();
        calc->SetFormulaAddr(part, number, 0);
        return 0;
    }
    // Finds the text by the number in the direct object and writes it into a string that the asker
    // supplies. A missing number counts as 0, which has no text and so gives the error.
    static uintptr_t OnText(CObject* self, TMessage* m) {
        auto* me = static_cast<CTestFormulas*>(self);
        TValue* number = m->LookupElement(kElemDirectObject);
        const int32_t n = number ? int32_t(number->payload) : 0;
        if (number) number->Release();
        TValue* out = m->LookupElement(kElemFormulaText);
        // The payload is the address of the asker's own string object, which is filled in place;
        // nothing is added to the message.
        auto* text = out ? reinterpret_cast<CStr*>(out->payload) : nullptr;
        if (out) out->Release();
        auto it = me->texts.find(n);
        if (it == me->texts.end() || !text) return StatusAnswer(int32_t(0x800B8828));
        *text = it->second.c_str();
        return 0;
    }
    // Counts the request and leaves the texts alone, as the tests look only at whether a deletion
    // was asked for.
    static uintptr_t OnDelete(CObject* self, TMessage*) {
        ++static_cast<CTestFormulas*>(self)->deleted;
        return 0;
    }

    // Texts by formula number. Tests change an entry directly to give a formula another value, or
    // erase it to make the calculation fail.
    std::map<int32_t, std::string> texts;
    // The source and target of each transfer asked for, in order.
    std::vector<std::pair<TAddress, TAddress>> transfers;
    // The last number given out.
    int32_t made = 0;
    int calculated = 0;
    int deleted = 0;
};
TClass CTestFormulas::sClass(::ClassId(0xF3A61), kCCalculatorClassTag, 0,
                             &CTestFormulas::RegisterClass);
// Ties the three formula messages to their handlers, so that code which sends them to the
// registered service reaches this class.
void CTestFormulas::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgCreateFormula, &OnCreate);
    RegisterMessageMethod(&sClass, kMsgGetFormulaText, &OnText);
    RegisterMessageMethod(&sClass, kMsgDeleteFormula, &OnDelete);
}

// Puts the test's formula service in place while it lives, and back what was there.
class TFormulaScope {
public:
    // The earlier service is looked up and given an extra reference before it is replaced, so that
    // it is still there to be put back. It may be null.
    TFormulaScope() {
        before = CMivoService::LookupService(kServiceCalculator);
        if (before) before->AddRef();
        formulas = new CTestFormulas;
        CMivoService::RegisterService(formulas, kServiceCalculator);
    }
    ~TFormulaScope() {
        // The earlier service is registered again before the test's own is released, so the
        // registry does not name an object that may be gone.
        CMivoService::RegisterService(before, kServiceCalculator);
        if (before) before->Release();
        formulas->Release();
    }
    // A copy would release both services a second time and undo the registration twice.
    TFormulaScope(const TFormulaScope&) = delete;
    TFormulaScope& operator=(const TFormulaScope&) = delete;
    CTestFormulas* formulas = nullptr;
    CMivoService* before = nullptr;
};

TValue BooleanValue(bool on) {
    TValue v;
    v.Set(kTypeBoolean, on ? 1u : 0u);
    return v;
}

TValue TextValue(const char* text) {
    TValue v;
    CStr* s = CStr::Create(text);
    v.Set(s, kCStrClassTag);
    s->Release();
    return v;
}

std::string TextOf(const TValue& v) {
    CStr* s = v.Type() ? v.AcquireStr() : nullptr;
    if (!s) return "<none>";
    std::string t = s->ToUTF8();
    s->Release();
    return t;
}

constexpr uint32_t kDocumentClusterType = 0x6D042;

// Opens a document that can be saved and reopened, with the test's formula service registered
// around each test.
class PDFDocumentTest : public DocumentFileTest {
protected:
    PDFDocumentTest() : DocumentFileTest("formula.vtst", "VTst", kDocumentClusterType) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        scope = std::make_unique<TFormulaScope>();
    }
    void TearDown() override {
        // The document is taken down while the test's formula service is still registered; the
        // scope is ended after that.
        DocumentFileTest::TearDown();
        scope.reset();
    }
    // A session exporting `source` (a document or a part of one).
    static TempRef<CPDFSession> SessionOf(CObject* source) {
        TempRef<CPDFSession> session;
        // Attach takes over the reference that comes with new, so the TempRef is the session's one
        // owner here.
        session.Attach(new CPDFSession(nullptr, nullptr));
        TToken token;
        token.SetToken(source, nullptr);
        // The source is handed over as a token to the object, the same way for a whole document
        // and for a part.
        session->SetProperty(kPropSource, &token, nullptr);
        return session;
    }
    // A session exporting the document, in multiple-file mode with names by formula.
    TempRef<CPDFSession> FormulaSession(CMivoDocument* document) {
        TempRef<CPDFSession> session = SessionOf(document);
        TValue on = BooleanValue(true);
        // Both switches are needed for names by formula: the first asks for several files, the
        // second says where their names come from.
        session->SetProperty(kPropMultipleFiles, &on, nullptr);
        session->SetProperty(kPropNamesByFormula, &on, nullptr);
        return session;
    }
    static CPDFDocument* BehaviourOf(CMivoDocument* document) {
        // The behaviour is looked up by its class tag, which makes the cast fit. A document
        // without one gives null, and nothing is created by asking.
        return static_cast<CPDFDocument*>(document->FindBehavior(kCPDFDocumentClassTag));
    }
    std::unique_ptr<TFormulaScope> scope;
};

// A part of a document that answers a name of its own, as a layout's page answers its
// layout's ("Layout 1").
class CNamedPart final : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    static void RegisterClass() {}
    explicit CNamedPart(const CObject* document) : CObject(document) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Just this one property is answered here; other tags go to the base class.
        if (tag != kPropSourceDocumentName) return CObject::GetProperty(tag, out, parameter, flag);
        TempRef<CStr> text(new CStr(u"Layout 1"));
        // The answer's place may be null, in which case the status alone is given.
        if (out) out->Set(text.Get(), kCStrClassTag);
        return 0;
    }
};
TClass CNamedPart::sClass(::ClassId(0xF3A62), kCObjectClassTag, 0, &CNamedPart::RegisterClass);

// The file of an export is proposed under the document's name, as the export dialog proposes
// it for every format, also for a page that answers its layout's name; a source outside any
// document gives its own name.
TEST_F(PDFDocumentTest, TheExportIsProposedUnderTheDocumentsName) {
    CMivoDocument* document = NewDocument();
    const std::u16string documentName = document->DisplayName(0);
    // An empty document name would let the comparison below pass without showing anything.
    ASSERT_FALSE(documentName.empty());
    struct TCase {
        const char* what;
        const CObject* owner;
        std::u16string proposed;
    } cases[] = {{"a page of the document", document, documentName},
                 {"a part outside any document", nullptr, u"Layout 1"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // With a null owner the part belongs to no document, so its own "Layout 1" is the one name
        // the session can find.
        TempRef<CNamedPart> part(new CNamedPart(c.owner));
        TempRef<CPDFSession> session = SessionOf(part.Get());
        TempRef<CStr> proposed(session->ProposedFileName());
        ASSERT_TRUE(proposed);
        EXPECT_EQ(proposed->ToUTF16(), c.proposed);
    }
}

// A saved document's own extension is no part of the name proposed: that name is the base of
// the files of a page each and of the PostScript, which would otherwise be "Report.vld1.pdf"
// and "Report.vld.ps". Another extension belongs to the name and stays.
TEST_F(PDFDocumentTest, TheProposedNameLeavesOutTheDocumentsOwnExtension) {
    // The second case shows that upper and lower case count the same and that .vlt is an own
    // extension too. In the last case the extension is the whole name; leaving it out would leave
    // an empty one, so it stays.
    const struct {
        std::u16string file;
        std::u16string proposed;
    } cases[] = {{u"/somewhere/Report.vld", u"Report"},
                 {u"/somewhere/Letter.VLT", u"Letter"},
                 {u"/somewhere/Notes.txt", u"Notes.txt"},
                 {u"/somewhere/.vld", u".vld"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CStr(c.file.c_str()).ToUTF8());
        CMivoDocument* document = NewDocument();
        document->ChangeName(c.file);
        TempRef<CNamedPart> part(new CNamedPart(document));
        TempRef<CPDFSession> session = SessionOf(part.Get());
        TempRef<CStr> proposed(session->ProposedFileName());
        ASSERT_TRUE(proposed);
        EXPECT_EQ(proposed->ToUTF16(), c.proposed);
    }
}

// Turning "A file per page" on names the files after the document, also where the source is a
// page of a layout that answers its layout's name: not "Layout 11.pdf" for "lay.vld".
TEST_F(PDFDocumentTest, AFilePerPageNamesItsFilesAfterTheDocument) {
    CMivoDocument* document = NewDocument();
    document->ChangeName(u"/somewhere/lay.vld");
    TempRef<CNamedPart> part(new CNamedPart(document));
    TempRef<CPDFSession> session = SessionOf(part.Get());
    TValue on = BooleanValue(true);
    // Setting this switch is enough to fill in the file name; no name is given to the session
    // beforehand.
    session->SetProperty(kPropMultipleFiles, &on, nullptr);
    TempRef<CStr> name(session->AcquireFileName());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->ToUTF16(), u"lay");
}

TEST_F(PDFDocumentTest, ADocumentWithoutTheBehaviourHasAnEmptyFormula) {
    CMivoDocument* document = NewDocument();
    TempRef<CPDFSession> session = FormulaSession(document);
    TValue out;
    // Reading succeeds with an empty value. A document without a formula is not an error at this
    // point; it becomes one when a file name is asked for.
    EXPECT_EQ(session->GetProperty(kPropFileNameFormula, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), 0u);
    EXPECT_EQ(BehaviourOf(document), nullptr) << "reading makes no behaviour";
    // Formula names without a formula have no name to give.
    TFileSpec file;
    EXPECT_ERROR_STATUS(session->NextOutputFile(&file), kStatusNoFileNameFormula);
}

TEST_F(PDFDocumentTest, AFormulaSetThroughTheSessionSurvivesSaveAndReopen) {
    CMivoDocument* document = NewDocument();
    {
        // This session lives in a block of its own, so it is gone before the document is saved and
        // reopened.
        TempRef<CPDFSession> session = FormulaSession(document);
        TValue formula = TextValue("\"Chapter\"");
        // Setting the formula creates the behaviour and sends the text to the formula service,
        // which answers with its first number, 1. Status codes below 0 mean failure, hence the
        // comparison with 0.
        EXPECT_GE(session->SetProperty(kPropFileNameFormula, &formula, nullptr), 0);
        ASSERT_NE(BehaviourOf(document), nullptr);
        EXPECT_EQ(BehaviourOf(document)->FormulaNumber(), 1);
        TValue out;
        EXPECT_EQ(session->GetProperty(kPropFileNameFormula, &out, nullptr, false), 0);
        EXPECT_EQ(TextOf(out), "\"Chapter\"");
    }
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    CPDFDocument* back = BehaviourOf(document);
    ASSERT_NE(back, nullptr);
    // The document stores the number alone. The text is found again because the test's service,
    // which lives through the reopening, still has "Chapter" under 1.
    EXPECT_EQ(back->FormulaNumber(), 1);
    TempRef<CPDFSession> session = FormulaSession(document);
    TValue out;
    EXPECT_EQ(session->GetProperty(kPropFileNameFormula, &out, nullptr, false), 0);
    EXPECT_EQ(TextOf(out), "\"Chapter\"");
    // Without the formula service the formula is refused.
    CMivoService* formulas = CMivoService::LookupService(kServiceCalculator);
    // The extra reference keeps the service alive while nothing is registered, so that the same
    // one can be put back.
    formulas->AddRef();
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    TValue none;
    EXPECT_EQ(back->GetProperty(kPartFileNameFormula, &none, nullptr, false),
              kStatusPropertyRefused);
    // The value still holds the formula text read above, so it is the missing service that leads
    // to the refusal, not an empty formula.
    EXPECT_EQ(back->SetProperty(kPartFileNameFormula, &out, nullptr), kStatusPropertyRefused);
    // Put back for the teardown, which expects the service to be in place.
    CMivoService::RegisterService(formulas, kServiceCalculator);
    formulas->Release();
}

TEST_F(PDFDocumentTest, TheCalculationInterfaceKeepsTheNumberOfItsOwnPartOnly) {
    CMivoDocument* document = NewDocument();
    // CreateFor hands over a reference, which the last line of the test gives back.
    CPDFDocument* behaviour = CPDFDocument::CreateFor(document);
    TValue answer;
    ASSERT_EQ(behaviour->GetProperty(kPropCalcInterface, &answer, nullptr, false), 0);
    ASSERT_EQ(answer.Type(), kTypeCalcInterface);
    // The value carries the interface as a bare pointer in its payload.
    auto* calc = reinterpret_cast<CCalcInterface*>(answer.payload);
    EXPECT_EQ(calc->Component(), behaviour);
    EXPECT_TRUE(calc->IsA(kCPDFCalcInterfaceClassTag));
    calc->SetFormulaAddr(kPartFileNameFormula, 12, 0);
    EXPECT_EQ(behaviour->FormulaNumber(), 12);
    // A part that is not the file-name formula is ignored: the 5 is dropped and the 12 stays.
    // Asked for its number, such a part gives 0, the same as having no formula.
    calc->SetFormulaAddr(0x1C0B82A, 5, 0);
    EXPECT_EQ(behaviour->FormulaNumber(), 12);
    EXPECT_EQ(calc->GetFormulaAddr(kPartFileNameFormula), 12);
    EXPECT_EQ(calc->GetFormulaAddr(0x1C0B82A), 0);
    TValue value = TextValue("x");
    // The interface keeps a formula's number but takes no value for it, so setting one fails with
    // -1.
    EXPECT_EQ(calc->SetFormulaValue(kPartFileNameFormula, &value, nullptr, nullptr, 0), -1);
    // The same interface each time.
    TValue again;
    behaviour->GetProperty(kPropCalcInterface, &again, nullptr, false);
    // Callers may hold on to the pointer, so a second question must not make another interface.
    EXPECT_EQ(again.payload, answer.payload);
    behaviour->Release();
}

TEST_F(PDFDocumentTest, FormulaValuesBecomePlainNamesInsideTheOutputFolder) {
    CMivoDocument* document = NewDocument();
    TempRef<CPDFSession> session = FormulaSession(document);
    TValue formula = TextValue("name");
    // This is the first formula made in the test, so it gets number 1. The loop below relies on
    // that number.
    ASSERT_GE(session->SetProperty(kPropFileNameFormula, &formula, nullptr), 0);
    const std::filesystem::path folder(DocumentFileTest::folder.path);
    TDirSpec dir;
    dir.SetNativePath(folder.string());
    session->SetOutputFolder(dir);
    // Longer than the 200 characters that are kept, so the cut can be seen.
    const std::string longName(300, 'n');
    // Leading dots go and each slash becomes an underscore: "../x" ends as "_x" and ".hidden" as
    // "hidden". With no slash left, the value can name neither a parent folder nor one of its own.
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"../x", "_x"},        {"/etc/passwd", "_etc_passwd"},    {"a/b", "a_b"},
        {".hidden", "hidden"}, {longName, std::string(200, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The value of a test formula is its text, so exchanging the text under 1 gives the next
        // file another name without setting the formula again.
        scope->formulas->texts[1] = c.value;
        TFileSpec file;
        session->NextOutputFile(&file);
        const std::filesystem::path made(file.NativePath());
        EXPECT_EQ(made.filename().string(), c.expected);
        // Both paths are brought to normal form first, so that a difference in spelling does not
        // count as another folder.
        EXPECT_EQ(made.parent_path().lexically_normal(), folder.lexically_normal());
    }
    // A failing formula fails the file.
    scope->formulas->texts.erase(1);
    TFileSpec file;
    // The code is the one CalcFormula gives for an unknown number; it must reach the caller
    // unchanged and not be replaced by a made-up file name.
    EXPECT_ERROR_STATUS(session->NextOutputFile(&file), int32_t(0x800B8828));
}

TEST_F(PDFDocumentTest, ClonesKeepTheNumberAndTransfersMoveTheFormula) {
    CMivoDocument* document = NewDocument();
    CPDFDocument* source = CPDFDocument::CreateFor(document);
    // The number is set directly, without a text in the service. Cloning copies the number and
    // does not look the formula up.
    source->SetFormulaNumber(7);
    {
        TClonePB pb;
        pb.destination = document;
        CObject* made = source->Clone(&pb);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->IsA(kCPDFDocumentClassTag));
        auto* clone = static_cast<CPDFDocument*>(made);
        EXPECT_EQ(clone->FormulaNumber(), 7);
        // The transfer pass: the clone gives up the copied number and the service makes the
        // formula again from the source.
        TClonePB transfer;
        // In this pass the call goes to the clone itself, with the behaviour it was copied from as
        // destination and the clone as result.
        transfer.phase = kClonePassTransfer;
        transfer.destination = source;
        transfer.result = clone;
        // The pass answers the same object and no new one, so there is a single clone to release.
        EXPECT_EQ(clone->Clone(&transfer), clone);
        // Two behaviours must not share formula 7, since deleting it for one would take it from
        // the other. The number stays 0 here because the test's service only notes the transfer.
        EXPECT_EQ(clone->FormulaNumber(), 0);
        EXPECT_EQ(source->FormulaNumber(), 7);
        ASSERT_EQ(scope->formulas->transfers.size(), 1u);
        EXPECT_TRUE(scope->formulas->transfers[0].first == source->FormulaAddress());
        EXPECT_TRUE(scope->formulas->transfers[0].second == clone->FormulaAddress());
        clone->Release();
    }
    {
        TClonePB pb;
        pb.destination = document;
        // Cloning for a piece is accepted as well and gives a behaviour.
        pb.value1 = kClonePurposePiece;
        CObject* made = source->Clone(&pb);
        ASSERT_NE(made, nullptr);
        made->Release();
    }
    TClonePB wrong;
    wrong.destination = document;
    wrong.value1 = 0x1490040;
    // A purpose the behaviour does not know is an error, not a null result.
    EXPECT_ERROR_STATUS(source->Clone(&wrong), kStatusPDFDocumentCloneClass);
    source->Release();
}

TEST_F(PDFDocumentTest, TakingTheBehaviourOutDeletesItsFormula) {
    CMivoDocument* document = NewDocument();
    CPDFDocument* behaviour = CPDFDocument::CreateFor(document);
    // The number is still 0, so no delete message may be sent.
    behaviour->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(scope->formulas->deleted, 0) << "no formula, nothing to delete";
    behaviour->SetFormulaNumber(3);
    // With a number set, the same call sends the message once.
    behaviour->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(scope->formulas->deleted, 1);
    behaviour->Release();
}

TEST_F(PDFDocumentTest, TheDocumentKeepsTheNamingAndFillsWhatTheSettingsLack) {
    CMivoDocument* document = NewDocument();
    TempRef<CApplication> app(new CApplication);
    // Preferences are loaded before a session remembers its settings, and released at the end once
    // the last session is gone.
    app->LoadPreferences();
    {
        // The session ends with this block, so what is found below has to come from the document's
        // own properties.
        TempRef<CPDFSession> session = FormulaSession(document);
        session->RememberSettings();
    }
    TValue kept;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kDocPropMultipleFiles, &kept), 0);
    EXPECT_TRUE(kept.GetBoolean());
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kPropNamesByFormula, &kept), 0);
    EXPECT_TRUE(kept.GetBoolean());
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kPropFirstNumber, &kept), 0);
    // No first number was set, so the session's starting value of 1 is what was kept. That differs
    // from the 7 requested below, which lets the test tell the two apart.
    EXPECT_EQ(kept.GetInt32(), 1);
    // A request that names the first number keeps it; the rest comes from the document.
    TMessage request(0x1C07020, nullptr);
    TRecord settings(0);
    TValue seven;
    seven.Set(kTypeInt32, 7u);
    settings.SetElement(kPropFirstNumber, &seven, true);
    request.SetElement(kElemSettings, &settings, true);
    TempRef<CPDFSession> session;
    session.Attach(new CPDFSession(nullptr, &request));
    TToken token;
    token.SetToken(document, nullptr);
    // The source is set before merging, because the remembered settings are those of the source's
    // document.
    session->SetProperty(kPropSource, &token, nullptr);
    // Fills the gaps in the request's settings: both switches are missing and come from the
    // document, while the first number is there and stays 7 instead of becoming 1.
    session->MergeRememberedSettings(&request);
    TRecord* merged = session->RequestSettings();
    ASSERT_NE(merged, nullptr);
    session->LoadSettings(merged, false);
    // RequestSettings gives a reference to the record, released once the session has loaded from
    // it.
    merged->Release();
    EXPECT_TRUE(session->MultipleFiles());
    EXPECT_TRUE(session->NamesByFormula());
    EXPECT_EQ(session->FirstNumber(), 7);
    // The session is let go by hand, as its TempRef would otherwise keep it until after the
    // preferences are released.
    session.Clear();
    app->ReleasePreferences();
}

// The behaviour's record as a machine that writes high byte first stores it.
class PDFDocumentClusterTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        OpenCluster();
    }
    void TearDown() override {
        // The cluster is closed while the kernel is still up, the reverse of the order in SetUp.
        CloseCluster();
        KernelTest::TearDown();
    }
};

TEST_F(PDFDocumentClusterTest, TheFormulaNumberIsReadInEitherByteOrder) {
    CPDFDocument* behaviour = NewHead<CPDFDocument>(
        kCPDFDocumentClassTag, [](CObject* placeholder) { return new CPDFDocument(placeholder); });
    // Four different bytes make a wrong order visible: turned round, the number would read
    // 0x0D0C0B0A.
    behaviour->SetFormulaNumber(0x0A0B0C0D);
    // Flattening writes the behaviour into the cluster, so it comes before the stored bytes are
    // taken.
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> lo = StoredBytes();
    // Set if the conversion meets something it has no byte order for; the converted copy would
    // then prove nothing.
    bool unexpected = false;
    const std::vector<uint8_t> hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [&](uint32_t, uint8_t*, size_t) { unexpected = true; },
        &unexpected);
    EXPECT_FALSE(unexpected);
    // If both copies were equal, the second round would read the same bytes again and test no
    // other order.
    EXPECT_NE(hi, lo);
    for (bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        Reopen(highFirst ? hi : lo, highFirst);
        CObject* head = *cluster;
        // The class is asserted before the cast below, which does no check of its own.
        ASSERT_TRUE(CObject::IsA(head, kCPDFDocumentClassTag));
        EXPECT_EQ(static_cast<CPDFDocument*>(head)->FormulaNumber(), 0x0A0B0C0D);
        if (highFirst) {
            // Writing the record again gives exactly the low-first bytes, so the foreign byte
            // order ends at reading and leaves no trace in the object.
            EXPECT_EQ(Rewritten(head), lo);
        }
    }
}

} // namespace
