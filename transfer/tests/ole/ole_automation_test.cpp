/*
 * Exercises the wrappers for OLE strings, variants, results and dispatch objects through their
 * public calls. Text enters as UTF-8, becomes counted UTF-16 strings or string variants, and is
 * compared there or converted back. Failures arrive as CException pointers: the catching code
 * checks the class with IsA before casting down, and releases the exception when done. The
 * dispatch tests drive a recording object on the stack, whose reference count and last call show
 * what the driver did with it.
 */
#include "transfer/ole/ole_automation.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The caller owns the new string's one reference, which is why the tests wrap the result in a
// TempRef. The length is counted in UTF-8 bytes, not characters.
CStr* Text(const char* utf8) {
    CStr* s = new CStr;
    s->Set(utf8, static_cast<int32_t>(std::strlen(utf8)), kStrEncodingUTF8);
    return s;
}

TEST(OleStrings, TextRoundTripsThroughUTF16IncludingCharactersBeyondTheBMP) {
    TempRef<CStr> text(Text("a\xF0\x9F\x98\x80z")); // a, U+1F600, z
    TTempOleStr ole(text.Get());
    ASSERT_NE(ole.Get(), nullptr);
    EXPECT_EQ(SysStringLen(ole.Get()), 4u) << "a surrogate pair is two units";
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(std::u16string(ole.Get(), 4), (std::u16string{u'a', 0xD83D, 0xDE00, u'z'}));
    EXPECT_EQ(ole.Get()[4], 0) << "closed by a zero unit";
    TempRef<CStr> back(ole.Str(nullptr));
    EXPECT_EQ(back->ToUTF8(), "a\xF0\x9F\x98\x80z");

    TTempOleStr copy(ole);
    // A copy has a buffer of its own, so each object can free its string. Four units of two bytes
    // make the 8 bytes expected next.
    EXPECT_NE(copy.Get(), ole.Get());
    EXPECT_EQ(SysStringByteLen(copy.Get()), 8u);
    // The cast picks the overload taking a CStr. A null string empties the object, and copying an
    // empty object gives another empty one.
    copy = static_cast<const CStr*>(nullptr);
    EXPECT_EQ(copy.Get(), nullptr);
    TTempOleStr none(static_cast<const CStr*>(nullptr));
    EXPECT_EQ(none.Get(), nullptr);
    TTempOleStr fromNull(none);
    EXPECT_EQ(fromNull.Get(), nullptr);
}

TEST(OleVariants, ConstructorsAndAssignmentsChooseTheTypesTheyName) {
    struct TCase {
        const char* what;
        TOleVariant variant;
        VARTYPE type;
        int32_t value; // the 16 or 32 bits of the payload
    };
    // These four variants are first given a type and then assigned a value of another C++ type.
    // Assigning a long keeps VT_BOOL or VT_ERROR, while the byte and the short replace VT_I4 with
    // their own type.
    TOleVariant byteToI4(static_cast<int32_t>(1), VT_I4);
    byteToI4 = static_cast<unsigned char>(7);
    TOleVariant longToBool(static_cast<unsigned char>(1), VT_BOOL);
    longToBool = static_cast<int32_t>(0);
    TOleVariant longToError(static_cast<int32_t>(2), VT_ERROR);
    longToError = static_cast<int32_t>(5);
    TOleVariant shortToI4(static_cast<int32_t>(9), VT_I4);
    shortToI4 = static_cast<int16_t>(-3);
    // The type asked for is honoured only in some pairings: a byte wanted as VT_I4 becomes VT_I2,
    // and a long wanted as VT_R8 stays VT_I4. True is stored as -1, all sixteen bits set, so both
    // byte 1 and long 3 give -1 as VT_BOOL.
    const std::vector<TCase> cases = {
        {"byte 1 as VT_BOOL", TOleVariant(static_cast<unsigned char>(1), VT_BOOL), VT_BOOL, -1},
        {"byte 1 as VT_I4", TOleVariant(static_cast<unsigned char>(1), VT_I4), VT_I2, 1},
        {"long as VT_ERROR", TOleVariant(static_cast<int32_t>(0x80004005), VT_ERROR), VT_ERROR,
         static_cast<int32_t>(0x80004005)},
        {"long 3 as VT_BOOL", TOleVariant(static_cast<int32_t>(3), VT_BOOL), VT_BOOL, -1},
        {"long as VT_R8", TOleVariant(static_cast<int32_t>(42), VT_R8), VT_I4, 42},
        {"byte 7 into VT_I4", byteToI4, VT_UI1, 7},
        {"long 0 into VT_BOOL", longToBool, VT_BOOL, 0},
        {"long 5 into VT_ERROR", longToError, VT_ERROR, 5},
        {"short into VT_I4", shortToI4, VT_I2, -3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.variant.vt, c.type);
        // The union member read has to match the width stored. VT_BOOL holds 16 bits, so it is
        // read through iVal; lVal would take in two bytes that are not part of the value.
        if (c.type == VT_UI1) {
            EXPECT_EQ(c.variant.bVal, c.value);
        } else if (c.type == VT_I2 || c.type == VT_BOOL) {
            EXPECT_EQ(c.variant.iVal, c.value);
        } else {
            EXPECT_EQ(c.variant.lVal, c.value);
        }
    }
}

TEST(OleVariants, EqualityComparesTypeAndPayload) {
    // Two separate strings with equal text, so that equality has to come from the characters and
    // not from a shared pointer.
    TempRef<CStr> abc(Text("abc"));
    TempRef<CStr> abc2(Text("abc"));
    TempRef<CStr> abd(Text("abd"));
    TOleVariant a(abc.Get());
    TOleVariant b(abc2.Get());
    TOleVariant d(abd.Get());
    EXPECT_EQ(a.vt, VT_BSTR);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == d);
    EXPECT_FALSE(a == TOleVariant(static_cast<int32_t>(3), VT_I4)) << "types differ";
    TOleVariant nullText(static_cast<const CStr*>(nullptr));
    EXPECT_TRUE(nullText == TOleVariant(static_cast<const CStr*>(nullptr)));
    EXPECT_TRUE(a == a);

    // Two arrays are unequal even when they are the same array.
    TOleVariant first;
    // Type and array are set by hand, which makes this variant the array's owner: its destructor
    // frees the array. The vector has two elements, starting at index 0.
    first.vt = VT_ARRAY | VT_I4;
    first.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_NE(first.parray, nullptr);
    TOleVariant second;
    // Copying the raw VARIANT bytes goes round the class's own copying, so both variants hold the
    // very same array pointer. Without the Detach below, both destructors would free that array.
    std::memcpy(static_cast<VARIANT*>(&second), static_cast<VARIANT*>(&first), sizeof(VARIANT));
    EXPECT_FALSE(first == second);
    second.Detach(); // only one owns the array

    TOleVariant x;
    x = 2.5;
    EXPECT_TRUE(x == TOleVariant(x));
    TOleVariant y;
    // 2.5 is exact both as a float and as a double, so the inequality below comes from the types
    // and not from rounding.
    y = 2.5f;
    EXPECT_EQ(y.vt, VT_R4);
    EXPECT_FALSE(x == y);
}

TEST(OleVariants, ChangeTypeToItsOwnTypeCallsNothing) {
    TOleVariant v(static_cast<int32_t>(12), VT_I4);
    // The counter runs on across calls, so the test compares with its value at the start instead
    // of with a fixed number.
    const uint32_t before = VariantChangeTypeCount();
    v.ChangeType(VT_I4);
    EXPECT_EQ(VariantChangeTypeCount(), before);
    EXPECT_EQ(v.vt, VT_I4);
    // The variant is converted in place, and each step starts from the last one's result: the long
    // 12 becomes the text "12", which then becomes the short 12.
    v.ChangeType(VT_BSTR);
    EXPECT_EQ(VariantChangeTypeCount(), before + 1);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), u"12");
    v.ChangeType(VT_I2);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 12);
    // A failed conversion is a CHRESULTException carrying OLE's result.
    TempRef<CStr> word(Text("twelve"));
    // The assignment replaces the short with text that is no number, so the conversion to VT_I4
    // has to fail.
    v = word.Get();
    try {
        v.ChangeType(VT_I4);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCHRESULTExceptionClassTag));
        EXPECT_EQ(static_cast<CHRESULTException*>(e)->Result(), kDispETypeMismatch);
        e->Release();
    }
}

TEST(OleVariants, AttachAndDetachHandTheBytesOver) {
    TempRef<CStr> abc(Text("abc"));
    TOleVariant owner(abc.Get());
    // Detach gives the bytes away without copying the string. Until Attach takes them, raw is a
    // plain VARIANT and nothing would free the string by itself.
    VARIANT raw = owner.Detach();
    EXPECT_EQ(owner.vt, VT_EMPTY);
    TOleVariant taker;
    taker.Attach(raw);
    // Attach empties its source, so the string has one owner again. Its three characters are 6
    // bytes.
    EXPECT_EQ(raw.vt, VT_EMPTY);
    ASSERT_EQ(taker.vt, VT_BSTR);
    EXPECT_EQ(SysStringByteLen(taker.bstrVal), 6u);
}

// The result property of an exception, as an integer.
uint32_t ResultProperty(CException* e) {
    TValue value;
    // These checks are EXPECTs because gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns one.
    EXPECT_EQ(e->GetProperty(kPropErrorCodeText, &value, nullptr, false), 0);
    EXPECT_EQ(value.Type(), kTypeUInt32);
    return static_cast<uint32_t>(value.payload);
}

TEST(OleResults, ThrowHRESULTMapsTheResultsOfTheTable) {
    struct TCase {
        uint32_t result;
        int32_t error; // the program's error, 0 for the other kinds
        uint32_t kind; // the class of the exception
    };
    // Neighbouring results can end up as different kinds: 0x80030002 and 0x80030004 become program
    // errors, while 0x80030003 between them stays a CHRESULTException. 0x00040101 has its top bit
    // clear, which marks a success code, yet it is thrown as a cancellation.
    const std::vector<TCase> cases = {
        {0x80030002, kFileSpecNotFound, kCErrorExceptionClassTag},
        {0x80030004, kFileSpecTooManyOpenFiles, kCErrorExceptionClassTag},
        {0x80030005, kFileSpecAccessDenied, kCErrorExceptionClassTag},
        {0x80030020, kFileSpecSharingViolation, kCErrorExceptionClassTag},
        {0x80030008, 0, kCMemoryExceptionClassTag},
        {0x8007000E, 0, kCMemoryExceptionClassTag},
        {0x8004000C, 0, kCCancelExceptionClassTag},
        {0x00040101, 0, kCCancelExceptionClassTag},
        {0x80030003, 0, kCHRESULTExceptionClassTag},
        {0x80040154, 0, kCHRESULTExceptionClassTag},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.result);
        try {
            ThrowHRESULT(static_cast<int32_t>(c.result));
        } catch (CException* e) {
            EXPECT_TRUE(e->IsA(c.kind));
            if (c.error) {
                // The static_cast below checks nothing, so the class is asserted first.
                ASSERT_TRUE(e->IsA(kCErrorExceptionClassTag));
                EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), c.error);
            }
            if (c.kind == kCHRESULTExceptionClassTag) {
                // The exception must keep the whole result, compared unsigned so that the top bit
                // does not turn it negative.
                EXPECT_EQ(ResultProperty(e), c.result);
            }
            if (c.kind == kCCancelExceptionClassTag) {
                TempRef<CStr> text(e->ErrorText(nullptr, 0));
                EXPECT_EQ(text.Get(), nullptr) << "a cancellation is silent";
            }
            e->Release();
        }
    }
}

TEST(OleResults, ErrorTextIsTheResultsTextAloneOrInTheTaskSentence) {
    // The texts expected below are the English ones, so these resources stay in place for the
    // whole test.
    TEnglishProgramResources english;
    CHRESULTException known(kRegDBEClassNotReg);
    TempRef<CStr> bare(known.ErrorText(nullptr, kAlertBare));
    EXPECT_EQ(bare->ToUTF8(), "Class not registered.");
    // Without kAlertBare the same text follows the general sentence about the failed operation.
    TempRef<CStr> wrapped(known.ErrorText(nullptr, 0));
    EXPECT_EQ(wrapped->ToUTF8(), "The operation could not be completed. Class not registered.");

    // A result the table does not know has the program's text for an unknown error.
    CHRESULTException unknown(static_cast<int32_t>(0x8ABC1234));
    TempRef<CStr> generic(unknown.ErrorText(nullptr, kAlertBare));
    EXPECT_EQ(generic->ToUTF8(), "An unexpected error occurred.");
    // The lookup needs no exception object, and the caller has to release the string it returns.
    TempRef<CStr> looked(CHRESULTException::LookupHRESULT(kSTGEShareViolation));
    EXPECT_EQ(looked->ToUTF8(), "A share violation has occurred.");
}

// An automation object that records the calls it gets.
class TRecordingDispatch final : public IDispatch {
public:
    // Answers for two interfaces with itself and one more reference, as COM requires; for others
    // the out pointer is cleared before the failure is returned.
    HRESULT QueryInterface(const TGUID& iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = this;
            AddRef();
            return kSOK;
        }
        *object = nullptr;
        return kENoInterface;
    }
    uint32_t AddRef() override { return ++count; }
    // Only counts and does not delete at zero, because the object lives on the test's stack.
    uint32_t Release() override { return --count; }
    HRESULT GetTypeInfoCount(uint32_t*) override { return kENotImpl; }
    HRESULT GetTypeInfo(uint32_t, uint32_t, ITypeInfo**) override { return kENotImpl; }
    HRESULT GetIDsOfNames(const TGUID&, char16_t**, uint32_t, uint32_t, DISPID*) override {
        return kENotImpl;
    }
    HRESULT Invoke(DISPID member, const TGUID&, uint32_t, uint16_t flags, DISPPARAMS* parameters,
                   VARIANT* result, EXCEPINFO*, uint32_t*) override {
        // The call is recorded before member 99 is refused, so a failing call leaves its traces
        // too.
        lastMember = member;
        lastFlags = flags;
        lastArguments = parameters->cArgs;
        lastNamed = parameters->cNamedArgs ? parameters->rgdispidNamedArgs[0] : 0;
        // Reads the first argument as 32 bits, so callers pass VT_I4 values. The pointers are
        // touched only when their counts say there is something behind them.
        if (parameters->cArgs) lastValue = parameters->rgvarg[0].lVal;
        if (member == 99) return kDispEMemberNotFound;
        if (result) {
            result->vt = VT_I4;
            result->lVal = 1234;
        }
        return kSOK;
    }
    // Starts at 1 for the test itself; whatever lies above that is held by drivers.
    uint32_t count = 1;
    DISPID lastMember = 0;
    uint16_t lastFlags = 0;
    uint32_t lastArguments = 0;
    DISPID lastNamed = 0;
    int32_t lastValue = 0;
};

TEST(OleDispatch, PropertiesGoThroughInvokeAndMisuseIsRefused) {
    TRecordingDispatch object;
    {
        // The inner block ends the drivers' lives before the count is checked after it.
        TOleDispatchDriver driver(&object);
        EXPECT_EQ(object.count, 2u);
        TOleVariant got;
        driver.OleGetProperty(7, &got);
        EXPECT_EQ(object.lastFlags, DISPATCH_PROPERTYGET);
        EXPECT_EQ(object.lastArguments, 0u);
        EXPECT_EQ(got.vt, VT_I4);
        EXPECT_EQ(got.lVal, 1234);
        driver.OleSetProperty(8, TOleVariant(static_cast<int32_t>(55), VT_I4), false);
        EXPECT_EQ(object.lastFlags, DISPATCH_PROPERTYPUT);
        // By the rules of automation, a property put passes the new value as an argument named
        // DISPID_PROPERTYPUT; the recorder keeps that name as lastNamed.
        EXPECT_EQ(object.lastNamed, DISPID_PROPERTYPUT);
        EXPECT_EQ(object.lastValue, 55);
        // The last argument chooses a put by reference over a put by value.
        driver.OleSetProperty(8, TOleVariant(static_cast<int32_t>(1), VT_I4), true);
        EXPECT_EQ(object.lastFlags, DISPATCH_PROPERTYPUTREF);
        try {
            TOleVariant none;
            // The recorder refuses member 99, and the driver has to turn the failed result into an
            // exception.
            driver.OleGetProperty(99, &none);
            ADD_FAILURE() << "no exception";
        } catch (CException* e) {
            EXPECT_TRUE(e->IsA(kCHRESULTExceptionClassTag));
            e->Release();
        }
        // A driver with an object refuses a second one, and creating one, before anything.
        EXPECT_ERROR_STATUS(driver.AttachDispatch(&object), kStatusBadParameter);
        EXPECT_ERROR_STATUS(driver.CreateDispatch(IID_IDispatch), kStatusBadParameter);
        TOleDispatchDriver copy(driver);
        // The test's own reference, the driver's and the copy's make three. Assigning to a driver
        // that already has an object is refused, like attaching one.
        EXPECT_EQ(object.count, 3u);
        EXPECT_ERROR_STATUS(copy = driver, kStatusBadParameter);
    }
    EXPECT_EQ(object.count, 1u) << "every driver let its reference go";

    TOleDispatchDriver empty;
    TOleVariant out;
    // A driver without an object reports a missing object instead of calling through null, and a
    // null object is refused by constructor and AttachDispatch alike.
    EXPECT_ERROR_STATUS(empty.OleGetProperty(1, &out), kStatusMissing);
    EXPECT_ERROR_STATUS(TOleDispatchDriver(nullptr), kStatusMissing);
    EXPECT_ERROR_STATUS(empty.AttachDispatch(nullptr), kStatusMissing);
}

TEST(OleDispatch, CreatingAnObjectOfAnotherProgramAnswersClassNotRegistered) {
    // The same identifier is given once as a GUID and once as text, so both overloads must get as
    // far as looking for the class.
    for (const char* how : {"guid", "text"}) {
        SCOPED_TRACE(how);
        TOleDispatchDriver driver;
        try {
            if (std::string(how) == "guid")
                driver.CreateDispatch(IID_IDispatch);
            else
                driver.CreateDispatch("{00020400-0000-0000-C000-000000000046}");
            ADD_FAILURE() << "no exception";
        } catch (CException* e) {
            ASSERT_TRUE(e->IsA(kCHRESULTExceptionClassTag));
            EXPECT_EQ(static_cast<CHRESULTException*>(e)->Result(), kRegDBEClassNotReg);
            e->Release();
        }
        // A failed creation leaves the driver empty.
        EXPECT_EQ(driver.Dispatch(), nullptr);
    }
    TOleDispatchDriver driver;
    // Text that is no class identifier fails earlier, as a bad parameter, before there is a class
    // to look for.
    EXPECT_ERROR_STATUS(driver.CreateDispatch("not a class"), kStatusBadParameter);
}

} // namespace
