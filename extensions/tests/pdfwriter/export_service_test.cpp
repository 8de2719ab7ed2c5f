// The PDF export service: the method table, acquiring methods with and without an identifier,
// the two list properties and the export command's query.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "runtime/application/actors/targeteer.h"

namespace {

using namespace pdfwriter_test;
using namespace Pdfwriter;

// Tests how the export service picks, creates and keeps conversion methods. Most tests fill its
// table with class ids and order keys, then ask for a method by identifier or for the first that
// can run, or read the tags of all of them. Methods are created when first needed and stay in the
// table, so the tests watch the table's pointers and the creation counters as well as the answers.
// The last test puts a selection into the global targeteer and queries the export command, which
// must create no method.
TValue ClassIdValue(const TGUID& id) {
    TValue v;
    v.Set(kTypeMethodClassId, &id, int16_t(sizeof(TGUID)), false);
    return v;
}

// The cast is unchecked, so the pointer must be one that was acquired as IID_IConversionMethod.
uint32_t TagOf(IVLUnknown* method) {
    return static_cast<IConversionMethod*>(method)->MethodTag();
}

// A selection that answers its print targets (an empty list), or refuses them.
class CPrintTargetsSelection : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CPrintTargetsSelection(bool refuses) : refuses(refuses) {}
    // Tags other than the print targets go to the base class, so the object otherwise behaves like
    // a plain CObject.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropPrintTargets) return CObject::GetProperty(tag, out, parameter, flag);
        // Counted before the refusal, so that asked shows the question arrived whichever way it is
        // answered.
        ++asked;
        if (refuses) return kStatusRefused;
        TValueList none;
        none.ConvertToList(4);
        // The caller may ask without an output, just to learn whether the property is available.
        // An empty list is still an answer: the status 0 counts, not the number of targets.
        if (out) out->Set(&none, true);
        return 0;
    }
    bool refuses;
    int asked = 0;
};
TClass CPrintTargetsSelection::sClass(0x7E5C042, kCObjectClassTag, 0,
                                      &CPrintTargetsSelection::RegisterClass);

class ExportServiceTest : public PdfwriterTest {
protected:
    // A service whose table is only what the test adds (the module's records are not read
    // while the table holds entries).
    TempRef<CPDFExportService> ServiceOf(std::initializer_list<std::pair<TGUID, int16_t>> methods) {
        TempRef<CPDFExportService> service = MakeService();
        // Entries are added in the order listed, which the test for equal keys depends on.
        for (const auto& m : methods)
            Add(service.Get(), m.first, m.second, "Method");
        return service;
    }
    // Reading the tags is not passive: the service has to create a method to learn its tag. The
    // status must be kStatusPropertyAdded even when the list comes back empty.
    std::vector<uint32_t> Tags(CPDFExportService* service) {
        TValueList list;
        EXPECT_EQ(service->GetProperty(kPropMethodTags, &list, nullptr, false),
                  kStatusPropertyAdded);
        std::vector<uint32_t> tags;
        // List positions start at 1, and NthElement hands out a reference that is released after
        // use.
        for (int32_t i = 1; i <= list.ElementCount(); ++i) {
            TValue* v = list.NthElement(i);
            tags.push_back(v->GetTag());
            v->Release();
        }
        return tags;
    }
};

TEST_F(ExportServiceTest, WithoutRecordsNothingCanBeAcquiredEveryTime) {
    gOwnDomain = nullptr; // the program's domain has no 'pdfC' resources
    TTestDomainList none("/nonexistent/Resources");
    TempRef<CPDFExportService> service = MakeService();
    // The second round shows that a failed look-up leaves nothing behind that would change the
    // next answer. Asking with and without an identifier fails in the same way.
    for (int i = 0; i < 2; ++i) {
        EXPECT_ERROR_STATUS(service->AcquireConversionMethod(nullptr, IID_IConversionMethod),
                            kStatusNoConversionMethod);
        TValue id = ClassIdValue(CLSID_XPSOnlyMethod);
        EXPECT_ERROR_STATUS(service->AcquireConversionMethod(&id, IID_IConversionMethod),
                            kStatusNoConversionMethod);
    }
    EXPECT_TRUE(Tags(service.Get()).empty());
    EXPECT_TRUE(service->MethodTable().empty());
    EXPECT_EQ(service->MethodName(CLSID_XPSOnlyMethod), nullptr);
}

// Higher keys come first. The keys 5, 9, 5, 1 give 9 (0x0F2), then the two fives as they were
// added (0x0F3 before the PostScript method), then 1 (0x1F1).
TEST_F(ExportServiceTest, TagsFollowTheOrderKeysAndEqualKeysKeepTheirOrder) {
    TempRef<CPDFExportService> service = ServiceOf({{XOtherMethod::kClassId, 5},
                                                    {XAvailableMethod::kClassId, 9},
                                                    {CLSID_XPSOnlyMethod, 5},
                                                    {XUnavailableMethod::kClassId, 1}});
    EXPECT_EQ(Tags(service.Get()), (std::vector<uint32_t>{0x0F2, 0x0F3, kPSOnlyMethodTag, 0x1F1}));
}

// The search goes down the keys: 9 cannot run, 8 needs the missing Distiller, 7 can run and is
// taken. The method with key 6 is never reached, so its table entry stays null.
TEST_F(ExportServiceTest, WithoutAnIdentifierTheFirstMethodThatCanRunIsTaken) {
    TempRef<CPDFExportService> service = ServiceOf({{XUnavailableMethod::kClassId, 9},
                                                    {CLSID_XDistillerWinMethod, 8},
                                                    {XAvailableMethod::kClassId, 7},
                                                    {XOtherMethod::kClassId, 6}});
    TempRef<IVLUnknown> method(service->AcquireConversionMethod(nullptr, IID_IConversionMethod));
    ASSERT_TRUE(method);
    EXPECT_EQ(TagOf(method.Get()), 0x0F2u);
    // The methods tried on the way were made and are kept; the last one was never needed.
    EXPECT_NE(service->MethodTable()[0].method, nullptr);
    EXPECT_EQ(service->MethodTable()[3].method, nullptr);
}

// An identifier overrides both the order and the availability: the method with key 1 is returned
// although it cannot run and one with key 9 could. A caller who names a method has to check by
// itself whether it is available.
TEST_F(ExportServiceTest, AnIdentifierPicksItsMethodWhetherItCanRunOrNot) {
    TempRef<CPDFExportService> service =
        ServiceOf({{XAvailableMethod::kClassId, 9}, {XUnavailableMethod::kClassId, 1}});
    TValue id = ClassIdValue(XUnavailableMethod::kClassId);
    TempRef<IVLUnknown> method(service->AcquireConversionMethod(&id, IID_IConversionMethod));
    EXPECT_EQ(TagOf(method.Get()), 0x1F1u);
    TempRef<IVLUnknown> again(service->AcquireConversionMethod(&id, IID_IConversionMethod));
    EXPECT_EQ(again.Get(), method.Get()); // made once
    // This class id is known to the fixture but was not added to the table, and the table alone
    // decides.
    TValue unknown = ClassIdValue(kFlakyClassId);
    EXPECT_ERROR_STATUS(service->AcquireConversionMethod(&unknown, IID_IConversionMethod),
                        kStatusNoConversionMethod);
    // A value that is no class id names no method.
    TValue number;
    number.Set(kTypeInt32, 7u);
    EXPECT_ERROR_STATUS(service->AcquireConversionMethod(&number, IID_IConversionMethod),
                        kStatusNoConversionMethod);
}

TEST_F(ExportServiceTest, AMissingInterfaceIsTheMissingInterfaceException) {
    TempRef<CPDFExportService> service = ServiceOf({{XAvailableMethod::kClassId, 9}});
    // The method is found here and only the interface is lacking, so the answer differs from
    // kStatusNoConversionMethod. The same method then gives its property face without trouble.
    EXPECT_EQ(ErrorStatusOf([&] { service->AcquireConversionMethod(nullptr, IID_IConversionJob); }),
              -1);
    TempRef<IVLUnknown> property(service->AcquireConversionMethod(nullptr, IID_IVLProperty));
    EXPECT_TRUE(property);
}

// The null left in the table is what allows another try. The first acquire is call 1, reading the
// tags is call 2, and after the factory has been made to work the next acquire is call 3.
TEST_F(ExportServiceTest, AFailedCreationStaysNullAndIsTriedAgain) {
    TempRef<CPDFExportService> service = ServiceOf({{kFlakyClassId, 3}});
    TValue id = ClassIdValue(kFlakyClassId);
    EXPECT_ERROR_STATUS(service->AcquireConversionMethod(&id, IID_IConversionMethod),
                        kStatusBadParameter);
    EXPECT_EQ(service->MethodTable()[0].method, nullptr);
    // A method that cannot be created is skipped in the list, while acquiring the same method
    // raises the error.
    EXPECT_TRUE(Tags(service.Get()).empty()); // left out without a message
    EXPECT_EQ(flaky->calls, 2);
    flaky->works = true;
    TempRef<IVLUnknown> method(service->AcquireConversionMethod(&id, IID_IConversionMethod));
    EXPECT_TRUE(method);
    EXPECT_EQ(flaky->calls, 3);
    EXPECT_EQ(Tags(service.Get()).size(), 1u);
}

TEST_F(ExportServiceTest, PropertiesAnswerOnlyWithoutAParameter) {
    TempRef<CPDFExportService> service = ServiceOf({{XAvailableMethod::kClassId, 9}});
    TValue parameter;
    parameter.Set(kTypeInt32, 1u);
    TValueList out;
    EXPECT_EQ(service->GetProperty(kPropMethodTags, &out, &parameter, false), kStatusRefused);
    EXPECT_EQ(service->GetProperty(kPropMethodsProvider, &out, &parameter, false), kStatusRefused);
    // An unknown tag is refused without a parameter too, and setting is refused even for a tag
    // that can be read.
    EXPECT_EQ(service->GetProperty(0x1C0714A, &out, nullptr, false), kStatusRefused);
    EXPECT_EQ(service->SetProperty(kPropMethodTags, &parameter, nullptr), kStatusRefused);
    // The counter is global and keeps running, so it is compared with its value just before the
    // call and not with 0.
    const int made = gTestMethodsMade;
    EXPECT_EQ(service->GetProperty(kPropMethodsProvider, nullptr, nullptr, false),
              kStatusPropertyAdded);
    EXPECT_EQ(gTestMethodsMade, made); // asked without an output, nothing is made
    // The refused calls above were given this list and must have left it untouched.
    EXPECT_EQ(out.ElementCount(), 0);
}

// The interface face has no count of its own: taking it raises the service's count from 1 to 2 and
// releasing it brings back 1. A holder of the face therefore keeps the whole service alive.
TEST_F(ExportServiceTest, TheServiceAnswersItsInterfaceOnTheObjectsCount) {
    TempRef<CPDFExportService> service = MakeService();
    IVLUnknown* face = service->AcquireInterface(IID_IConverterService);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(static_cast<IConverterService*>(face),
              static_cast<IConverterService*>(service.Get()));
    EXPECT_EQ(service->RefCount(), 2);
    face->Release();
    EXPECT_EQ(service->RefCount(), 1);
}

TEST_F(ExportServiceTest, TheCommandsQueryAnswersByThePrintTargetsAndMakesNoSession) {
    TempRef<CPDFExportService> service = ServiceOf({{XAvailableMethod::kClassId, 9}});
    TMessage query(kMsgExportPDF, nullptr);
    query.MakeQuery();
    const int made = gTestMethodsMade;
    // The service returns the status here as a plain value, so a disabled command is an ordinary
    // answer to a query and not an exception.
    const int32_t answer = service->ExportCommand(&query);
    // Without a selection target nothing answers the print targets: the command is disabled.
    EXPECT_EQ(static_cast<uint32_t>(answer), static_cast<uint32_t>(kStatusNotAvailable));
    EXPECT_EQ(gTestMethodsMade, made);

    // The selection the targeteer holds answers them: the command is available, and one that
    // refuses leaves it disabled.
    for (const bool refuses : {false, true}) {
        TempRef<CPrintTargetsSelection> selection;
        selection.Attach(new CPrintTargetsSelection(refuses));
        // The targeteer is global and outlives this loop's selection, so the target is cleared
        // again right after the query, before the checks and before the selection is released.
        gSelTargeteer.SetTargetPiece(selection.Get(), nullptr);
        const int32_t asked = service->ExportCommand(&query);
        gSelTargeteer.ClearTargetPiece(true);
        // One query asks the selection exactly once, in the refusing round as well.
        EXPECT_EQ(selection->asked, 1);
        EXPECT_EQ(static_cast<uint32_t>(asked),
                  static_cast<uint32_t>(refuses ? kStatusNotAvailable : 0))
            << (refuses ? "refusing" : "answering");
    }
    // Neither the available nor the disabled answer created a method, so a menu can send the query
    // often at little cost.
    EXPECT_EQ(gTestMethodsMade, made);
}

} // namespace
