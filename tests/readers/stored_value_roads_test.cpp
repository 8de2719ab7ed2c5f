// Every road by which stored bytes become a value refuses a value that claims a type holding an
// address: an object, an object pointer, an interface, a record with a pointer field, a pointer
// word. Each road is fed the same crafted input for each claim and must give its format's error
// (and leak nothing, which the sanitizer build checks); a plain type on the same road reads.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list32.h"
#include "core/services/class_factory.h"
#include "core/templates/constructor_service.h"
#include "core/templates/template_format_list.h"
#include "core/tests/template_fixture.h"
#include "tests/resources/resource_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using TStoredBytes = std::vector<uint8_t>;

// A record whose second field is an object pointer, and one of plain numbers only.
constexpr uint32_t kTypePointerRecord = StructId(0xF0A01);
constexpr uint32_t kTypePlainRecord = StructId(0xF0A02);
constexpr uint32_t kTypePointerWord = 0x0003C050; // a pointer to a thing, not an object

struct TPointerRecord {
    static TStruct sStruct;
    static void RegisterClass() {
        const int32_t i = gClassList->RegisterClass(&sStruct, 0, 16, nullptr);
        gClassList->AddField(i, MakeId(0xF0A01, 1, TIdKind::kField), kTypeInt32, 0, 0);
        gClassList->AddField(i, MakeId(0xF0A01, 2, TIdKind::kField), kTypeObjectPtr, 0, 8);
    }
};
TStruct TPointerRecord::sStruct(kTypePointerRecord, 0, 0, &TPointerRecord::RegisterClass);

struct TPlainRecord {
    static TStruct sStruct;
    static void RegisterClass() {
        const int32_t i = gClassList->RegisterClass(&sStruct, 0, 8, nullptr);
        gClassList->AddField(i, MakeId(0xF0A02, 1, TIdKind::kField), kTypeInt32, 0, 0);
        gClassList->AddField(i, MakeId(0xF0A02, 2, TIdKind::kField), kTypeInt32, 0, 4);
    }
};
TStruct TPlainRecord::sStruct(kTypePlainRecord, 0, 0, &TPlainRecord::RegisterClass);

// What a road answered: nothing thrown, a status, or the value form's "no stored form".
constexpr int32_t kRead = 0;
constexpr int32_t kNoStoredForm = 1;

int32_t Outcome(const std::function<void()>& road) {
    try {
        road();
    } catch (CException* e) {
        int32_t answer = -1;
        if (e->IsA(kCNotSupportedExceptionClassTag))
            answer = kNoStoredForm;
        else if (e->IsA(kCErrorExceptionClassTag))
            answer = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
        return answer;
    }
    return kRead;
}

// The claim's data: a word for inline types, sixteen bytes of made-up addresses otherwise.
TStoredBytes DataOf(uint32_t type) {
    return TStoredBytes(IsInlineType(type) ? 4 : 16, 0x41);
}

// Low byte first, as the machine and the template streams hold them.
void PutLow32(TStoredBytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLow16(TStoredBytes* b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

// A value in its stored form: type id, length, data (all short enough for one length byte).
TStoredBytes StoredValue(uint32_t type) {
    TStoredBytes b;
    PutLow32(&b, type);
    const TStoredBytes data = DataOf(type);
    b.push_back(static_cast<uint8_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A stream over the bytes (which must outlive it), low byte first.
TPtrStream* LowFirst(const TStoredBytes& bytes) {
    auto* s = new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size()));
    s->SetSex(false);
    return s;
}

constexpr uint32_t kFmtClaim = 0x7E0C1040;      // a widget whose one value has the claim's type
constexpr uint32_t kFmtClaimBlock = 0x7E0C2040; // the same as a block of the claim's format
constexpr uint32_t kElemClaim = 0x7E0C1017;

class StoredValueRoadsTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        RegisterTestWidget();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        ASSERT_TRUE(factories);
        service = TempRef<Sorvex::IConstructorService>(static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService)));
        ASSERT_TRUE(service);
    }
    void TearDown() override {
        service.Clear();
        ResourceTest::TearDown();
    }

public:
    // A template with one widget whose value is read as the claim: `block` makes it a
    // sized block of the claim's own format, else a value of the claim's size.
    void ConstructClaim(uint32_t type, bool block) {
        TTemplateBytes image;
        const TStoredBytes data = DataOf(type);
        image.U16(2);
        image.U32(kFmtClaim).U32(kWidgetClass).U16(1);
        image.U32(kElemClaim).U32(type).U16(0).U16(
            block ? 0xFFFF : static_cast<uint16_t>(data.size()));
        image.U32(type).U32(0).U16(0); // the claim as a format, for the block
        TempRef<CTemplateFormatList> formats(new CTemplateFormatList());
        formats->AddFormats(image.bytes.data(), static_cast<int32_t>(image.bytes.size()));
        TTemplateBytes body;
        body.U16(0); // no optional values
        if (block) body.bytes.push_back(static_cast<uint8_t>(data.size()));
        body.Bytes(data);
        TTemplateBytes stream;
        stream.Record(kFmtClaim, body).End();
        TempRef<TPtrStream> s(LowFirst(stream.bytes));
        TempRef<Sorvex::IConstructor> constructor(static_cast<Sorvex::IConstructor*>(
            service->AcquireConstructor(s.Get(), formats.Get(), IID_IConstructor)));
        CObject* made = nullptr;
        constructor->ConstructNext(nullptr, nullptr, &made);
        if (made) made->Release();
    }

private:
    TempRef<Sorvex::IConstructorService> service;
};

struct TRoad {
    const char* name;
    int32_t refusal; // the road's format error
    std::function<void(StoredValueRoadsTest*, uint32_t)> read;
};

TEST_F(StoredValueRoadsTest, NoRoadMakesAStoredValueOfATypeThatHoldsAnAddress) {
    const TRoad roads[] = {
        {"a stored value", kNoStoredForm,
         [](StoredValueRoadsTest*, uint32_t type) {
             const TStoredBytes b = StoredValue(type);
             TempRef<TPtrStream> s(LowFirst(b));
             TValue value;
             *s.Get() >> value;
         }},
        {"an element of a stored value list", kNoStoredForm,
         [](StoredValueRoadsTest*, uint32_t type) {
             const TStoredBytes element = StoredValue(type);
             TStoredBytes b;
             PutLow32(&b, kTypeValueList);
             b.push_back(static_cast<uint8_t>(10 + element.size()));
             PutLow32(&b, 0); // record type
             PutLow16(&b, 1); // one element
             PutLow16(&b, kStoredListElementSize);
             PutLow16(&b, 0); // list flags
             b.insert(b.end(), element.begin(), element.end());
             TempRef<TPtrStream> s(LowFirst(b));
             TValue list;
             *s.Get() >> list;
         }},
        {"a parameter of a stored message", kNoStoredForm,
         [](StoredValueRoadsTest*, uint32_t type) {
             TStoredBytes b;
             PutLow32(&b, 0x4554); // message tag
             PutLow16(&b, 1);
             PutLow32(&b, 0x1017); // parameter key
             const TStoredBytes value = StoredValue(type);
             b.insert(b.end(), value.begin(), value.end());
             TempRef<TPtrStream> s(LowFirst(b));
             TMessage* message = TMessage::Read(*s.Get());
             message->Release();
         }},
        {"an element of a tagged block", kNoStoredForm,
         [](StoredValueRoadsTest*, uint32_t type) {
             const TStoredBytes data = DataOf(type);
             TStoredBytes b;
             PutLow32(&b, 0x7E0C0017); // tag, in the machine's order
             b.push_back(static_cast<uint8_t>(4 + data.size()));
             PutLow32(&b, type);
             b.insert(b.end(), data.begin(), data.end());
             TTaggedMallocAccess block(0);
             block.ReadBytes(b.data(), static_cast<int32_t>(b.size()));
             TValue value;
             block.GetValue(0x7E0C0017, &value, 0, 0);
         }},
        {"the data type of a stored 32-bit list", kStatusStreamPastEnd,
         [](StoredValueRoadsTest*, uint32_t type) {
             TStoredBytes b = {1}; // one element
             PutLow32(&b, type);
             PutLow32(&b, 0x41414141);
             TempRef<TPtrStream> s(LowFirst(b));
             TempRef<CList32> list(new CList32(nullptr, 0, 0, 0, 0));
             list->ReadContents(*s.Get());
             TValue element;
             list->VGetAt(1, &element);
         }},
        {"a value of a template", kStatusStreamPastEnd,
         [](StoredValueRoadsTest* t, uint32_t type) { t->ConstructClaim(type, false); }},
        {"a block of a template", kStatusStreamPastEnd,
         [](StoredValueRoadsTest* t, uint32_t type) { t->ConstructClaim(type, true); }},
    };
    const struct {
        const char* name;
        uint32_t type;
    } claims[] = {
        {"an object", kTypeObject},
        {"an object pointer", kTypeObjectPtr},
        {"an interface", kTypeInterface},
        {"a record with an object pointer", kTypePointerRecord},
        {"a pointer word", kTypePointerWord},
    };
    for (const TRoad& road : roads) {
        for (const auto& claim : claims)
            EXPECT_EQ(Outcome([&] { road.read(this, claim.type); }), road.refusal)
                << road.name << " claiming " << claim.name;
        // The same input of a plain type reads: the refusal is the claim's, nothing else.
        EXPECT_EQ(Outcome([&] { road.read(this, kTypeInt32); }), kRead) << road.name;
    }
}

TEST_F(StoredValueRoadsTest, TheRuleSaysWhichTypesTakeStoredBytes) {
    const struct {
        uint32_t type;
        bool takes;
    } cases[] = {
        {kTypeInt32, true},          {kTypeInt16, true},          {kTypeDouble, true},
        {kTypeUnicodeText, true},    {kTypePlainRecord, true},    {0x00012340, true},
        {0x8003B880, true}, // an array of 16-bit numbers
        {0x00000302, true}, // an inline number whose id ends in 2
        {kTypeEmpty, true},          {kTypeObject, false},        {kTypeObjectPtr, false},
        {kTypeCStr, false},          {kTypeInterface, false},     {kTypePointerRecord, false},
        {kTypePointerWord, false},   {0x0003C060, false},         {kTypeValueRef, false},
        {kTypeValueList, false},     {kTypeRecord, false},        {kTypeResSpec, false},
        {kTypeMessageAttributes, false},
        {0x8003C042, false}, // an array of objects
        {0x80041840, false}, // an array of value references
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakesStoredBytes(c.type), c.takes) << std::hex << c.type;
}

} // namespace
