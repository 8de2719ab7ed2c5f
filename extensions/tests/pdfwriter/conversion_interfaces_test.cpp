// The conversion-method interfaces: their identifiers, the method classes' identity, their
// class factories and the faces and lifetime of a conversion session.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "core/kernel/value_list.h"
#include "host/processes/child_process.h"

namespace {

using namespace pdfwriter_test;
using namespace Pdfwriter;

// Checks the conversion methods and their sessions through their interfaces, mostly by counting
// references. A method is made directly or by its class factory, and it makes sessions, which hold
// the method in turn. Many tests end with a Release that must answer 0, which proves that no face
// or session kept a reference. Two small classes with a shared destruction counter make a
// session's end visible, and the last tests use sessions of real methods for settings and
// printing.
std::string Text(const TGUID& id) {
    // The extra character is for the terminating zero, which the conversion to std::string needs
    // to find the end.
    char buffer[kGUIDTextLength + 1];
    id.ToString(buffer);
    return buffer;
}

// The identifiers are compared as text, so a wrong digit in any field of a constant shows up in
// the failure message.
TEST(ConversionInterfacesTest, IdentifiersAreThoseOfTheInterfacesAndMethods) {
    struct TCase {
        const TGUID& id;
        const char* text;
    } cases[] = {
        {IID_IConversionMethod, "{caaa8a2e-3081-11d8-b6b7-000a958a2de0}"},
        {IID_IConversionSession, "{1770c8ed-87ab-11d8-b73a-000a95a27b30}"},
        {IID_IConversionJob, "{fb391eaa-3215-11d8-8cb4-000a958a2de0}"},
        {IID_IConverterService, "{c4017973-3081-11d8-ae2a-000a958a2de0}"},
        {CLSID_XDistillerWinMethod, "{b3e25249-3098-11d8-91f4-000a958a2de0}"},
        {CLSID_XGSConverterMethod, "{d9084dca-3099-11d8-90f2-000a958a2de0}"},
        {CLSID_XPSOnlyMethod, "{d28fd5b4-3099-11d8-af44-000a958a2de0}"},
        {kPDFExportServiceId, "{bd68714e-3081-11d8-8b48-000a958a2de0}"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Text(c.id), c.text);
}

// M must be a method class that can be made without arguments. The tag and class id are passed in
// by the caller, so the class is compared with values written down apart from it.
template <class M>
void ExpectIdentity(const TGUID& id, uint32_t tag) {
    M* method = new M;
    EXPECT_EQ(method->MethodTag(), tag);
    EXPECT_EQ(method->ClassID(), id);
    TValue value;
    method->GetClassIDValue(&value);
    EXPECT_EQ(value.Type(), kTypeMethodClassId);
    // The payload is read as a pointer in the next check, so a zero must stop here. ASSERT leaves
    // this helper alone; the calling test goes on with its next method.
    ASSERT_NE(value.payload, 0u);
    EXPECT_EQ(*reinterpret_cast<const TGUID*>(value.payload), id);
    EXPECT_ERROR_STATUS(method->GetClassIDValue(nullptr), kStatusMissing);
    // The property face refuses everything it does not know.
    TValue out;
    // Unknown properties are refused by a returned status, unlike the null output above, which is
    // reported as an error.
    EXPECT_EQ(method->SetProperty(0x1C0E04A, &out, nullptr), kStatusRefused);
    EXPECT_EQ(method->GetProperty(0x1C0701A, &out, nullptr, false), kStatusRefused);
    method->Release();
}

TEST(ConversionInterfacesTest, MethodsKnowTheirTagsAndClassIds) {
    ExpectIdentity<XDistillerWinMethod>(CLSID_XDistillerWinMethod, 0x1C0D017);
    ExpectIdentity<XGSConverterMethod>(CLSID_XGSConverterMethod, 0x1C0E017);
    ExpectIdentity<XPSOnlyMethod>(CLSID_XPSOnlyMethod, 0x1C0C817);
}

// The PostScript method needs nothing from the computer and the Distiller one is expected to be
// missing. Ghostscript may or may not be installed, so the test looks for the gs program itself
// and expects the matching answer.
TEST(ConversionInterfacesTest, AvailabilityFollowsWhatThisComputerHas) {
    XPSOnlyMethod* ps = new XPSOnlyMethod;
    EXPECT_EQ(ErrorStatusOf([&] { ps->CheckAvailable(); }), 0);
    ps->Release();
    XDistillerWinMethod* distiller = new XDistillerWinMethod;
    EXPECT_ERROR_STATUS(distiller->CheckAvailable(), kStatusDistillerMissing);
    distiller->Release();
    XGSConverterMethod* gs = new XGSConverterMethod;
    const bool hasGs = !HostProcess::FindProgram("gs").empty();
    EXPECT_EQ(ErrorStatusOf([&] { gs->CheckAvailable(); }), hasGs ? 0 : kStatusGhostscriptMissing);
    // The probe is answered even with no output to fill and whether or not gs was found. With a
    // parameter it is refused.
    EXPECT_EQ(gs->GetProperty(kPropGhostscriptProbe, nullptr, nullptr, false), 0);
    TValue parameter;
    parameter.Set(kTypeInt32, 1u);
    EXPECT_EQ(gs->GetProperty(kPropGhostscriptProbe, nullptr, &parameter, false), kStatusRefused);
    gs->Release();
}

// An outer object is an error, whereas an interface the method lacks gives a plain null. Callers
// of CreateInstance have to handle both.
TEST(ConversionInterfacesTest, TheClassFactoryRefusesToAggregate) {
    auto* factory = new TSorvexClassFactory<XPSOnlyMethod>;
    XPSOnlyMethod* outer = new XPSOnlyMethod;
    EXPECT_ERROR_STATUS(
        factory->CreateInstance(static_cast<IConversionMethod*>(outer), IID_IConversionMethod),
        kStatusBadParameter);
    IVLUnknown* made = factory->CreateInstance(nullptr, IID_IConversionMethod);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<IConversionMethod*>(made)->MethodTag(), kPSOnlyMethodTag);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IConversionJob), nullptr);
    made->Release();
    outer->Release();
    factory->Release();
}

// Three faces are taken on top of the first reference. After their three releases the last one
// answers 0, so the refused session interface added no count.
TEST(ConversionInterfacesTest, MethodFacesShareOneObject) {
    XPSOnlyMethod* method = new XPSOnlyMethod;
    IVLUnknown* unknown = method->AcquireInterface(IID_IVLUnknown);
    IVLUnknown* face = method->AcquireInterface(IID_IConversionMethod);
    IVLUnknown* property = method->AcquireInterface(IID_IVLProperty);
    // The two faces must be the same pointer, since object identity is judged by comparing
    // IVLUnknown. The property face is only checked for being there, because its address may
    // differ.
    EXPECT_EQ(unknown, face);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(method->AcquireInterface(IID_IConversionSession), nullptr);
    unknown->Release();
    face->Release();
    property->Release();
    EXPECT_EQ(method->Release(), 0);
}

// A session that counts its destruction.
int gSessionsGone = 0;
class XCountedSession final
    : public TConversionSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLProperty>> {
public:
    using TConversionSession::TConversionSession;
    // Runs once for each session destroyed. The counter is global, so the tests that read it set
    // it to 0 first.
    ~XCountedSession() override { ++gSessionsGone; }
};
// The smallest method the template accepts: a class id, a tag and a CheckAvailable that never
// objects. Its sessions are of the counting class above.
class XCountedMethod final : public TConversionMethod<XCountedMethod, XCountedSession> {
public:
    static constexpr TGUID kClassId = {0x7E57BEEF, 3, 3, {0, 0, 0, 0, 0, 0, 0, 3}};
    static constexpr uint32_t kMethodTag = 0x77;
    void CheckAvailable() override {}
};

// The session's count runs 1 for job, 2 for session, 3 for jobAgain and 4 for the IVLUnknown. Two
// releases bring it back to 2, the job's leaves 1 with the session still alive, and the last one
// destroys it.
TEST(ConversionInterfacesTest, ASessionsJobAndSessionFacesAreOneObjectDestroyedOnce) {
    gSessionsGone = 0;
    XCountedMethod* method = new XCountedMethod;
    IVLUnknown* job = method->CreateSession(nullptr, IID_IConversionJob);
    ASSERT_NE(job, nullptr);
    IVLUnknown* session = job->AcquireInterface(IID_IConversionSession);
    ASSERT_NE(session, nullptr);
    IVLUnknown* jobAgain = session->AcquireInterface(IID_IConversionJob);
    EXPECT_EQ(jobAgain, job);
    EXPECT_EQ(session->AcquireInterface(IID_IVLUnknown), session);
    session->Release(); // the IVLUnknown just taken
    jobAgain->Release();
    // The session holds its method.
    TempRef<IVLUnknown> viaSession(
        static_cast<IConversionSession*>(session)->AcquireMethod(IID_IConversionMethod));
    EXPECT_EQ(static_cast<IConversionMethod*>(viaSession.Get()),
              static_cast<IConversionMethod*>(method));
    viaSession.Clear();
    job->Release();
    EXPECT_EQ(gSessionsGone, 0);
    session->Release();
    EXPECT_EQ(gSessionsGone, 1);
    // Answers 0 only if the destroyed session has given back its reference to the method.
    EXPECT_EQ(method->Release(), 0);
}

// The session is made before it is asked for the interface, so a refusal has to destroy it again:
// the counter reads 1 although the caller got null.
TEST(ConversionInterfacesTest, ASessionWithoutTheAskedInterfaceLeavesNothing) {
    gSessionsGone = 0;
    XCountedMethod* method = new XCountedMethod;
    EXPECT_EQ(method->CreateSession(nullptr, IID_IConverterService), nullptr);
    EXPECT_EQ(gSessionsGone, 1);
    EXPECT_EQ(method->Release(), 0); // the session gave its method back
}

TEST(ConversionInterfacesTest, TheAfterExportActionStartsAsNothingAndIsNotWritten) {
    XGSConverterMethod* method = new XGSConverterMethod;
    IVLUnknown* made = method->CreateSession(nullptr, IID_IConversionSession);
    ASSERT_NE(made, nullptr);
    auto* session = static_cast<IConversionSession*>(made);
    TempRef<IVLProperty> property(
        static_cast<IVLProperty*>(made->AcquireInterface(IID_IVLProperty)));
    TValue action;
    EXPECT_EQ(property->GetProperty(kPropAfterExportAction, &action, nullptr, false), 0);
    EXPECT_EQ(static_cast<uint32_t>(action.GetEnumeration()), kAfterExportNothing);
    TRecord settings(0);
    session->WriteSettings(0, &settings);
    session->WriteSettings(0x20, &settings);
    // Only the preset is written: the action stays out.
    EXPECT_EQ(settings.ElementCount(), 1);
    // Null is expected. The release below matters only when the check fails, so that a failing run
    // does not leak the value as well.
    TValue* none = settings.LookupElement(kPropAfterExportAction);
    EXPECT_EQ(none, nullptr);
    if (none) none->Release();
    // A stored action is read back and then written.
    TValue open;
    open.Set(kTypeAfterExportAction, kAfterExportOpen);
    settings.SetElement(kPropAfterExportAction, &open, true);
    session->ReadSettings(&settings);
    // A fresh record is used, so an action found in it can only have come from the session and not
    // from the settings it was read from.
    TRecord written(0);
    session->WriteSettings(0, &written);
    TValue* stored = written.LookupElement(kPropAfterExportAction);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(stored->GetEnumeration()), kAfterExportOpen);
    stored->Release();
    property.Clear();
    made->Release();
    method->Release();
}

TEST(ConversionInterfacesTest, ThePostScriptOnlyMethodNeedsAnExportSessionForItsFile) {
    XPSOnlyMethod* method = new XPSOnlyMethod;
    IVLUnknown* made = method->CreateSession(nullptr, IID_IConversionJob);
    auto* job = static_cast<IConversionJob*>(made);
    // The generator is there; without an export session to name it there is no file.
    IVLUnknown* generator = job->BeginPrint(nullptr, 0);
    EXPECT_NE(generator, nullptr);
    if (generator) generator->Release();
    EXPECT_ERROR_STATUS(job->BeginPage(nullptr, 0, nullptr), kStatusMissing);
    // Ending must work although BeginPage failed and no file exists, with the 0x8 flag as well as
    // without it. An exception from either call would fail the test.
    job->EndPrint(nullptr, 0x8, nullptr);
    job->EndPrint(nullptr, 0, nullptr);
    made->Release();
    method->Release();
}

} // namespace
