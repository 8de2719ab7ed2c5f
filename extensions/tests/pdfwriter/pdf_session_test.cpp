// The export session: its properties without a print job, the output naming, the method
// selection and the settings record written, loaded and merged, and the summary text.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value_list.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/str.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace pdfwriter_test;
using namespace Pdfwriter;

TValue Boolean(bool on) {
    TValue v;
    v.Set(kTypeBoolean, on ? 1u : 0u);
    return v;
}

// The payload is an unsigned word, so a negative number travels as its two's complement bit
// pattern: -1 goes in as 0xFFFFFFFF.
TValue Int32(int32_t n) {
    TValue v;
    v.Set(kTypeInt32, static_cast<uint32_t>(n));
    return v;
}

// The creating reference is dropped as soon as the value has the string, so a caller has nothing
// to release beyond the value itself.
TValue Text(const char* text) {
    TValue v;
    CStr* s = CStr::Create(text);
    v.Set(s, kCStrClassTag);
    s->Release();
    return v;
}

TValue ClassId(const TGUID& id) {
    TValue v;
    v.Set(kTypeMethodClassId, &id, int16_t(sizeof(TGUID)), false);
    return v;
}

std::string StringOf(CPDFSession* session, uint32_t tag) {
    TValue out;
    session->GetProperty(tag, &out, nullptr, false);
    CStr* s = out.Type() ? out.AcquireStr() : nullptr;
    if (!s) return "<none>";
    std::string text = s->ToUTF8();
    s->Release();
    return text;
}

// A method whose sessions take the messages the export session does not know.
int32_t gHandlerAnswer = 0;
// The tag the handler last received. The test sets it back to 0 before each message, so a tag left
// from an earlier case cannot pass for a new one.
uint32_t gHandlerSaw = 0;
// Adds IVLMsgHandler to the interfaces a conversion session lists, which is what lets the export
// session find a handler to pass its unknown messages to. The answer comes from gHandlerAnswer, so
// one session can play every case of the table.
class XHandlingSession final
    : public TConversionSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLProperty, IVLMsgHandler>> {
public:
    using TConversionSession::TConversionSession;
    int32_t HandleMessage(uint32_t tag, TMessage*) override {
        gHandlerSaw = tag;
        return gHandlerAnswer;
    }
};
// Registered with no factory: the test makes it with new and hands it straight to SelectMethod.
class XHandlingMethod final : public TConversionMethod<XHandlingMethod, XHandlingSession> {
public:
    static constexpr TGUID kClassId = {0x7E57BEEF, 4, 4, {0, 0, 0, 0, 0, 0, 0, 4}};
    static constexpr uint32_t kMethodTag = 0x44;
    // A method reports that it cannot run by throwing from this check, as XTestMethod does for
    // tags with the bit 0x100. An empty body therefore lets the selection succeed on every
    // computer.
    void CheckAvailable() override {}
};

class PDFSessionTest : public PdfwriterTest {
protected:
    void SetUp() override {
        PdfwriterTest::SetUp();
        // The base class has to be set up first, because MakeService hands the service the
        // factories made there.
        service = MakeService();
        service->EnsureMethodTable(); // the module's three methods
    }
    void TearDown() override {
        // The service goes before the base class takes its world down: that step clears the
        // factories the service works with and then expects that no test method is alive.
        service.Clear();
        PdfwriterTest::TearDown();
    }
    // Attach takes over the reference that new gives, so the session ends with the returned
    // TempRef. The message is passed as a plain pointer; tests with a message of their own declare
    // it before the session, so that it outlives the session.
    TempRef<CPDFSession> NewSession(TMessage* message) {
        TempRef<CPDFSession> session;
        session.Attach(new CPDFSession(service.Get(), message));
        return session;
    }
    TempRef<CPDFExportService> service;
    // Carries no settings element, so a session over it starts with nothing stored. It is shared
    // by the tests that do not care what the request holds.
    TMessage request{0x8A814, nullptr};
};

TEST_F(PDFSessionTest, WithoutAPrintJobPrintPropertiesAreRefused) {
    TempRef<CPDFSession> session = NewSession(&request);
    TValue parameter = Int32(1);
    TValue out;
    for (uint32_t tag : {kPropColourMode, kPropFirstPage, 0x14B80AAu, kPropLayoutPages}) {
        EXPECT_EQ(session->GetProperty(tag, &out, nullptr, false), kStatusRefused) << tag;
        EXPECT_EQ(session->SetProperty(tag, &out, nullptr), kStatusRefused) << tag;
    }
    // The same property without a parameter is answered with "pdf", as TheExtensionIsPdf shows; it
    // is the parameter that leads to the refusal here.
    EXPECT_EQ(session->GetProperty(kPropFileExtension, &out, &parameter, false), kStatusRefused);
    TMessage choose(kMsgChoosePPDFile, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(session->Message(&choose)),
              static_cast<uint32_t>(kStatusNotAvailable));
    // The same message is now turned into a query, so the command has to be tried first. Asking
    // whether a PPD file can be chosen must give the same answer as trying to choose one.
    choose.MakeQuery();
    EXPECT_EQ(static_cast<uint32_t>(session->Message(&choose)),
              static_cast<uint32_t>(kStatusNotAvailable));
    // Without a target list taken the source is not offered.
    EXPECT_EQ(session->GetProperty(kPropSource, &out, nullptr, false), kStatusNotAvailable);
}

TEST_F(PDFSessionTest, MultipleFilesOnAnUntitledSourceMakeAnEmptyBaseNameThatStays) {
    TempRef<CPDFSession> session = NewSession(&request);
    EXPECT_EQ(session->BaseName(), nullptr);
    TValue on = Boolean(true);
    // A set that alters the session answers kStatusChanged, one that repeats the present value
    // answers 0, and one the present mode does not allow answers kStatusRefused. The tests below
    // rely on this difference to see whether anything really changed.
    EXPECT_EQ(session->SetProperty(kPropMultipleFiles, &on, nullptr), kStatusChanged);
    ASSERT_NE(session->BaseName(), nullptr);
    EXPECT_TRUE(session->BaseName()->IsEmpty());
    EXPECT_EQ(session->SetProperty(kPropMultipleFiles, &on, nullptr), 0);
    TValue name = Text("Report");
    EXPECT_EQ(session->SetProperty(kPropBaseName, &name, nullptr), kStatusChanged);
    EXPECT_EQ(session->SetProperty(kPropBaseName, &name, nullptr), 0);
    TValue off = Boolean(false);
    EXPECT_EQ(session->SetProperty(kPropMultipleFiles, &off, nullptr), kStatusChanged);
    // Leaving the mode keeps the name: "Report" can still be read through BaseName, although the
    // property can no longer be set.
    ASSERT_NE(session->BaseName(), nullptr);
    EXPECT_EQ(session->BaseName()->ToUTF8(), "Report");
    // Out of multiple-file mode the naming properties are refused.
    EXPECT_EQ(session->SetProperty(kPropBaseName, &name, nullptr), kStatusRefused);
    TValue out;
    EXPECT_EQ(session->GetProperty(kPropNamesByFormula, &out, nullptr, false), kStatusRefused);
}

TEST_F(PDFSessionTest, NamesByFormulaAndTheFirstNumber) {
    TempRef<CPDFSession> session = NewSession(&request);
    TValue on = Boolean(true);
    session->SetProperty(kPropMultipleFiles, &on, nullptr);
    TValue off = Boolean(false);
    // Multiple files start out numbered, not named by formula, so setting false repeats the
    // present state.
    EXPECT_EQ(session->SetProperty(kPropNamesByFormula, &off, nullptr), 0); // unchanged
    TValue five = Int32(5);
    EXPECT_EQ(session->SetProperty(kPropFirstNumber, &five, nullptr), kStatusChanged);
    EXPECT_EQ(session->SetProperty(kPropFirstNumber, &five, nullptr), 0);
    // The first number has to be set before this step, since naming by formula closes that
    // property for reading and for writing.
    EXPECT_EQ(session->SetProperty(kPropNamesByFormula, &on, nullptr), kStatusChanged);
    EXPECT_EQ(session->SetProperty(kPropNamesByFormula, &on, nullptr), 0);
    TValue six = Int32(6);
    EXPECT_EQ(session->SetProperty(kPropFirstNumber, &six, nullptr), kStatusRefused);
    // The refused 6 left the earlier 5 in place. The accessor still gives it while the property is
    // refused.
    EXPECT_EQ(session->FirstNumber(), 5);
    TValue out;
    EXPECT_EQ(session->GetProperty(kPropFirstNumber, &out, nullptr, false), kStatusRefused);
    // A formula-named file needs the document's formula.
    TFileSpec file;
    EXPECT_ERROR_STATUS(session->NextOutputFile(&file), kStatusNoFileNameFormula);
}

TEST_F(PDFSessionTest, UnknownMessagesGoToTheConversionSessionsHandler) {
    TempRef<CPDFSession> session = NewSession(&request);
    constexpr uint32_t kOwnCommand = 0x1C0C810;
    TMessage command(kOwnCommand, nullptr);
    // Statuses are compared as unsigned words on both sides, so that they match by bit pattern
    // whatever the signedness of each operand.
    EXPECT_EQ(static_cast<uint32_t>(session->Message(&command)),
              static_cast<uint32_t>(kStatusNotHandled)); // no conversion session
    XHandlingMethod* method = new XHandlingMethod;
    EXPECT_TRUE(session->SelectMethod(method));
    // The test gives up its own reference at once; from here on the session has to keep the method
    // alive.
    method->Release();
    struct TCase {
        int32_t answer;
        int32_t result;
    } cases[] = {{0x3C028, 0}, {0, 0}, {kStatusNotHandled, kStatusNotHandled}};
    // Only kStatusNotHandled comes through unchanged. Any other answer tried here counts as
    // handled and becomes 0: a handler that answers 0x3C028 gives the sender 0, not 0x3C028.
    for (const TCase& c : cases) {
        gHandlerAnswer = c.answer;
        gHandlerSaw = 0;
        TMessage again(kOwnCommand, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(session->Message(&again)), static_cast<uint32_t>(c.result))
            << c.answer;
        EXPECT_EQ(gHandlerSaw, kOwnCommand);
    }
    // The PostScript-only session offers a handler; the Distiller session none.
    XPSOnlyMethod* ps = new XPSOnlyMethod;
    // Asking for the handler interface directly shows whether a session offers it: the result is
    // null when it does not, otherwise a reference the caller has to release.
    IVLUnknown* psSession = ps->CreateSession(nullptr, IID_IVLMsgHandler);
    EXPECT_NE(psSession, nullptr);
    if (psSession) psSession->Release();
    ps->Release();
    XDistillerWinMethod* distiller = new XDistillerWinMethod;
    EXPECT_EQ(distiller->CreateSession(nullptr, IID_IVLMsgHandler), nullptr);
    distiller->Release();
}

TEST_F(PDFSessionTest, TheExtensionIsPdf) {
    TempRef<CPDFSession> session = NewSession(&request);
    TValue out;
    EXPECT_EQ(session->GetProperty(kPropFileExtension, &out, nullptr, false), kStatusPropertyAdded);
    EXPECT_EQ(StringOf(session.Get(), kPropFileExtension), "pdf");
}

TEST_F(PDFSessionTest, NumberedNamesFollowTheBaseNameInTheFolder) {
    TempRef<CPDFSession> session = NewSession(&request);
    TValue on = Boolean(true);
    session->SetProperty(kPropMultipleFiles, &on, nullptr);
    TValue name = Text("../Report");
    session->SetProperty(kPropBaseName, &name, nullptr);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vorlano-pdf";
    TDirSpec dir;
    dir.SetNativePath(folder.string());
    session->SetOutputFolder(dir);
    // Starts the count for the files that follow. No first number was set, so it begins at 1, and
    // each NextOutputFile moves it on by one.
    session->BeginNumbering();
    // The base name "../Report" cannot lead out of the folder: its leading dots are dropped and
    // the slash becomes an underscore, so the first file is "_Report1.pdf" and not a "Report1.pdf"
    // one folder up.
    for (const char* expected : {"_Report1.pdf", "_Report2.pdf", "_Report3.pdf"}) {
        TFileSpec file;
        session->NextOutputFile(&file);
        const std::filesystem::path made(file.NativePath());
        EXPECT_EQ(made.filename().string(), expected);
        // Both paths are normalised first, so that a different spelling of the same folder does
        // not count as a difference. The test makes no folder; only the paths are compared.
        EXPECT_EQ(made.parent_path().lexically_normal(), folder.lexically_normal());
    }
}

TEST_F(PDFSessionTest, ChoosingAMethodGivesItsTagClassIdAndSession) {
    TempRef<CPDFSession> session = NewSession(&request);
    TValue out;
    EXPECT_EQ(session->GetProperty(kPropMethodTag, &out, nullptr, false), kStatusRefused);
    TValue id = ClassId(CLSID_XPSOnlyMethod);
    EXPECT_EQ(session->SetProperty(kPropMethodClassId, &id, nullptr), kStatusChanged);
    // Choosing the class that is already selected is no change, so the answer is 0.
    EXPECT_EQ(session->SetProperty(kPropMethodClassId, &id, nullptr), 0);
    EXPECT_EQ(session->GetProperty(kPropMethodTag, &out, nullptr, false), kStatusPropertyAdded);
    EXPECT_EQ(out.GetTag(), kPSOnlyMethodTag);
    TValue classId;
    EXPECT_EQ(session->GetProperty(kPropMethodClassId, &classId, nullptr, false), 0);
    // The id lies in the value's payload itself, as ClassId puts it there, so it can be read back
    // in place.
    EXPECT_EQ(*reinterpret_cast<const TGUID*>(classId.payload), CLSID_XPSOnlyMethod);
    TempRef<IVLUnknown> job(session->AcquireConversionInterface(IID_IConversionJob));
    EXPECT_TRUE(job);
    // A method that cannot run here is refused, marked with the selection task.
    TValue distiller = ClassId(CLSID_XDistillerWinMethod);
    // Stays 0 if nothing is thrown, so a selection that wrongly succeeds fails the check below.
    uint32_t task = 0;
    try {
        session->SetProperty(kPropMethodClassId, &distiller, nullptr);
    } catch (CException* e) {
        task = e->TaskTag();
        // The exception is caught by pointer and counted, so the handler that ends it has to
        // release it.
        e->Release();
    }
    EXPECT_EQ(task, kTaskSelectMethod);
    // A failed selection must leave the earlier method in use instead of a session without one.
    EXPECT_EQ(session->Method()->MethodTag(), kPSOnlyMethodTag);
    // The service's list of method tags passes through.
    TValueList tags;
    EXPECT_EQ(session->GetProperty(kPropMethodTags, &tags, nullptr, false), kStatusPropertyAdded);
    // These are the three methods EnsureMethodTable took from the module. Distiller is among them
    // although it cannot run here, and the fixture's test methods are not, although their
    // factories are registered.
    EXPECT_EQ(tags.ElementCount(), 3);
}

TEST_F(PDFSessionTest, WrittenSettingsLoadIntoANewSession) {
    // The record is written once with no flags and once with 0x20; either form has to load into
    // the same choices.
    for (uint32_t flags : {0u, 0x20u}) {
        TRecord record(0);
        {
            // The first session is gone before the second is made, so whatever the second knows of
            // the method, the mode and the number 4 came through the record.
            TempRef<CPDFSession> first = NewSession(&request);
            TValue id = ClassId(CLSID_XPSOnlyMethod);
            first->SetProperty(kPropMethodClassId, &id, nullptr);
            TValue on = Boolean(true);
            first->SetProperty(kPropMultipleFiles, &on, nullptr);
            TValue four = Int32(4);
            first->SetProperty(kPropFirstNumber, &four, nullptr);
            first->WriteSettings(flags, &record);
        }
        TMessage carrying(0x8A814, nullptr);
        carrying.SetElement(kElemSettings, &record, true);
        TempRef<CPDFSession> second = NewSession(&carrying);
        // The caller owns a reference to the returned record and releases it once the settings are
        // loaded.
        TRecord* settings = second->RequestSettings();
        ASSERT_NE(settings, nullptr);
        second->LoadSettings(settings, false);
        settings->Release();
        ASSERT_NE(second->Method(), nullptr) << flags;
        EXPECT_EQ(second->Method()->MethodTag(), kPSOnlyMethodTag) << flags;
        EXPECT_TRUE(second->MultipleFiles()) << flags;
        EXPECT_FALSE(second->NamesByFormula()) << flags;
        EXPECT_EQ(second->FirstNumber(), 4) << flags;
    }
}

TEST_F(PDFSessionTest, ASettingsElementThatIsNoRecordIsRefused) {
    TMessage carrying(0x8A814, nullptr);
    TValue number = Int32(3);
    carrying.SetElement(kElemSettings, &number, true);
    TempRef<CPDFSession> session = NewSession(&carrying);
    // An element of the wrong type is an error, while a request without the element simply gives
    // null, as the second session shows. Callers have to be ready for both.
    EXPECT_ERROR_STATUS(session->RequestSettings(), kStatusNotRecord);
    TempRef<CPDFSession> plain = NewSession(&request);
    EXPECT_EQ(plain->RequestSettings(), nullptr);
}

TEST_F(PDFSessionTest, AnUnknownStoredMethod) {
    TRecord record(0);
    // The fixture registers a factory for this id, but the service's method table has no entry for
    // it, so to the session it is an unknown method.
    TValue unknown = ClassId(kFlakyClassId);
    record.SetElement(kPropMethodClassId, &unknown, true);
    {
        TempRef<CPDFSession> session = NewSession(&request);
        EXPECT_ERROR_STATUS(session->LoadSettings(&record, false), kStatusNoConversionMethod);
        // The failed load selects no substitute by itself; only the interactive load below falls
        // back.
        EXPECT_EQ(session->Method(), nullptr);
    }
    // Interactive: reported (no alert window here) and the first method that can run is used.
    TempRef<CPDFSession> session = NewSession(&request);
    session->LoadSettings(&record, true);
    ASSERT_NE(session->Method(), nullptr);
    TempRef<IVLUnknown> first(service->AcquireConversionMethod(nullptr, IID_IConversionMethod));
    // The pointers are compared, not the class ids: the session uses the very instance the service
    // hands out for its first available method.
    EXPECT_EQ(session->Method(), static_cast<IConversionMethod*>(first.Get()));
    // No stored method at all: the first available one.
    TempRef<CPDFSession> fresh = NewSession(&request);
    fresh->LoadSettings(nullptr, false);
    EXPECT_EQ(fresh->Method(), static_cast<IConversionMethod*>(first.Get()));
}

TEST_F(PDFSessionTest, TheSummaryNamesThePages) {
    struct TCase {
        int first;
        int last;
        const char* pages;
    } cases[] = {
        {-32768, -32768, ""},          {3, 3, ", page 3"},
        {2, 7, ", pages 2 to 7"},      {-32768, 7, ", pages up to 7"},
        {2, -32768, ", pages from 2"},
    };
    // -32768 stands for an end that is not given, and its element is then left out of the record.
    // First 2 with no last gives ", pages from 2", and 3 with 3 gives the singular ", page 3".
    for (const TCase& c : cases) {
        TRecord record(0);
        if (c.first != -32768) {
            TValue v;
            // The number goes through uint16_t so that only its low 16 bits are set and no sign
            // bits reach the upper half: 3 is stored as 0x00000003.
            v.Set(0x3B880, static_cast<uint32_t>(static_cast<uint16_t>(c.first)));
            record.SetElement(kPropFirstPage, &v, true);
        }
        if (c.last != -32768) {
            TValue v;
            v.Set(0x3B880, static_cast<uint32_t>(static_cast<uint16_t>(c.last)));
            record.SetElement(kPropLastPage, &v, true);
        }
        TMessage carrying(0x8A814, nullptr);
        carrying.SetElement(kElemSettings, &record, true);
        // LoadSettings is not called, so the summary has to take the page range from the settings
        // element of the request.
        TempRef<CPDFSession> session = NewSession(&carrying);
        CStr* text = session->SummaryText();
        const std::string summary = text->ToUTF8();
        text->Release();
        const std::string head = "Export of \"^0\"" + std::string(c.pages) + "\nPages: as they are";
        EXPECT_EQ(summary, head) << c.pages;
    }
    TempRef<CPDFSession> session = NewSession(&request);
    TValue id = ClassId(CLSID_XPSOnlyMethod);
    session->SetProperty(kPropMethodClassId, &id, nullptr);
    // With a method chosen, its line stands between the heading and the pages line. This request
    // has no settings, so no page range follows the name.
    EXPECT_EQ(StringOf(session.Get(), kPropSummary),
              "Export of \"^0\"\nMethod: PostScript only\nPages: as they are");
}

} // namespace

namespace {

// Running an export with a method and a source fails with the module's own error, whose text
// the module's resources give, so the user sees why no file was made.
TEST_F(PDFSessionTest, RunningWithoutAMethodOrAPrintHandlerFailsBeforeAnyDialog) {
    TempRef<CPDFSession> session = NewSession(&request);
    // Three things are missing in turn: first the method, then the source, then a print handler
    // for the source. Each gives the same status, so every step supplies one of them before
    // running again.
    EXPECT_ERROR_STATUS(session->Run(true), kStatusMissing);
    TValue id = ClassId(CLSID_XPSOnlyMethod);
    session->SetProperty(kPropMethodClassId, &id, nullptr);
    EXPECT_ERROR_STATUS(session->Run(true), kStatusMissing);
    // A text prints through nothing: no print handler, no window.
    TValue source = Text("Report");
    session->SetSource(&source);
    EXPECT_EQ(session->PrintHandler(), nullptr);
    EXPECT_ERROR_STATUS(session->Run(true), kStatusMissing);
    // The module's error texts hold an entry for the code of a method that cannot make its
    // file yet.
    bool textFound = false;
    TResourceIterator texts(kResTypeErrorTexts, false);
    for (RItem resource; texts.PlusPlus(resource);) {
        THandle h;
        resource.Lock(&h, false);
        const uint8_t* start = h.Lock();
        const uint32_t code = static_cast<uint32_t>(kStatusExportNotYet);
        uint8_t key[4];
        // Copies the code in the machine's own byte order, the form in which the search expects to
        // meet it in the resource.
        std::memcpy(key, &code, 4);
        // The entry may stand at any offset, so the whole resource is searched for the four bytes;
        // a result equal to the end means they are not there. A lock that gives null is passed
        // over.
        if (start &&
            std::search(start, start + resource.Size(), key, key + 4) != start + resource.Size())
            textFound = true;
        // Runs for resources with and without a match, as the loop goes on after a hit, so each
        // lock is paired with its unlock.
        resource.Unlock(&h, false);
    }
    EXPECT_TRUE(textFound);
}

} // namespace
