#include "core/tests/exception_expect.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/numeric/float_helpers.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/kernel_fixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class ValueTest : public KernelTest {};

// Runs `body`, which must throw a CConversionException with these ids.
template <class Body>
void ExpectConversionFailure(Body body, uint32_t source, uint32_t target) {
    try {
        body();
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCConversionExceptionClassTag));
        EXPECT_EQ(static_cast<CConversionException*>(e)->SourceType(), source);
        EXPECT_EQ(static_cast<CConversionException*>(e)->TargetType(), target);
        e->Release();
    }
}

double DoubleOf(const TValue& v) {
    return v.GetDouble();
}

TValue MakeDouble(double d) {
    TValue v;
    v.Set(kTypeDouble, &d, sizeof d, false);
    return v;
}

// A counted heap value is what conversions answer; this one is owned by the test.
struct Owned {
    TValue* v;
    ~Owned() {
        if (v) v->Release();
    }
    TValue* operator->() const { return v; }
};

} // namespace

TEST_F(ValueTest, StorageOfEveryKindOfTypeId) {
    struct Case {
        uint32_t type;
        bool inlined;
        int32_t width;
        TTypeManager manager;
    };
    const Case cases[] = {
        {0x000123C0, true, 1, &DefaultSmallTypeManager},  // 8-bit inline
        {0x00012380, true, 2, &DefaultSmallTypeManager},  // 16-bit inline
        {0x00012300, true, 4, &DefaultSmallTypeManager},  // 32-bit inline
        {0x00012340, false, 0, &DefaultLargeTypeManager}, // a heap block
        {0x00012342, false, 0, &DefaultCObjectManager},   // a counted object
        {0x00012343, false, 0, &InterfaceTypeManager},    // a counted interface
        {0x00012352, true, 4, &DefaultSmallTypeManager},  // an uncounted object pointer
        {0x00012362, true, 4, &DefaultSmallTypeManager},  // a pointer to a pointer
        {0x80012300, false, 0, &DefaultLargeTypeManager}, // an array of 32-bit items
        {kTypeInt32, true, 4, &IntegerTypeManager},       // registered
        {kTypeRecord, false, 0, &ValueListTypeManager},   // registered
        {kTypeDouble, false, 0, &TNumTypeManager},        // registered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(IsInlineType(c.type), c.inlined);
        EXPECT_EQ(InlineWidth(c.type), c.width);
        EXPECT_EQ(TTypeRegistrator::LookupManager(c.type), c.manager);
    }
    // In memory the payload is pointer-wide, so that a pointer fits in an inline value.
    EXPECT_EQ(sizeof(TSimpleValue::payload), sizeof(void*));
    EXPECT_EQ(sizeof(TSimpleValue::countOrOwner), sizeof(void*));
}

TEST_F(ValueTest, KindsAnsweredByOperationZero) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {kTypeEmpty, 0},
        {kTypeInt8, kKindNumeric},
        {kTypeUInt32, kKindNumeric},
        {kTypeFixed, kKindNumeric},
        {kTypeDouble, kKindNumeric},
        {kTypeFloat32, kKindNumeric},
        {kTypeValueList, kKindList},
        {kTypeRecord, kKindList},
        {kTypeUnicodeText, kKindText},
        {kTypeCStr, kKindText},
        {kTypeObject, kTypeObject},
        {0x00012342, kTypeObject}, // an object type without a manager of its own
        {kTypeInterface, kTypeInterface},
        {kTypeValueRef, 0},
        {kTypeTag, kTypeTag},
        {0x00012340, 0x00012340},
    };
    for (auto [type, kind] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(TTypeRegistrator::TypeKind(type), kind);
    }
}

TEST_F(ValueTest, HeapValuesCountTheirReferences) {
    auto* v = new TValue(kTypeInt32, 5);
    EXPECT_EQ(v->flags & kValueStorageBits, kValueHeap);
    EXPECT_EQ(v->AddRef(), 2);
    EXPECT_EQ(v->Release(), 1);
    EXPECT_EQ(v->Release(), 0); // freed; the sanitizer sees any later use

    // A value without storage bits (inside another structure) counts nothing.
    TSimpleValue plain;
    plain.Set(kTypeInt32, 1);
    EXPECT_EQ(plain.AddRef(), 0);
    EXPECT_EQ(plain.Release(), 0);
}

namespace {

// An object with a value member: the value's counts are the object's.
class CHolder : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    CHolder() {
        member.Set(kTypeInt32, 3); // a fresh record: the flag word becomes 0
        member.flags = kValueObjectMember;
        member.countOrOwner = static_cast<uintptr_t>(reinterpret_cast<char*>(&member) -
                                                     reinterpret_cast<char*>(UnknownInterface()));
    }
    TSimpleValue member;
};
TClass CHolder::sClass(ClassId(0xF0100), kCObjectClassTag, 0, nullptr);

} // namespace

TEST_F(ValueTest, MemberValuesCountTheirObject) {
    auto* holder = new CHolder;
    EXPECT_EQ(holder->member.AddRef(), 2);
    EXPECT_EQ(holder->RefCount(), 2);
    EXPECT_EQ(holder->member.Release(), 1);
    EXPECT_EQ(holder->RefCount(), 1);
    // A setter keeps the storage bits.
    static_cast<TValue&>(static_cast<TSimpleValue&>(holder->member)).Set(kTypeTag, 9);
    EXPECT_EQ(holder->member.flags & kValueStorageBits, kValueObjectMember);
    EXPECT_EQ(holder->member.Release(), 0); // the last reference: the object goes
}

TEST_F(ValueTest, ListElementsPinTheirBlockAndHoldTheList) {
    auto* list = new TValueList(2, false);
    TValue a(kTypeInt32, 1), b(kTypeInt32, 2);
    list->AddElement(&a, true).AddElement(&b, true);
    TValue* first = list->NthElement(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags & kValueStorageBits, kValueListElement);
    EXPECT_EQ(static_cast<int32_t>(list->countOrOwner), 2); // the element holds the list
    const auto* block = reinterpret_cast<const TListData*>(list->payload);
    EXPECT_EQ(block->useCount, 1);
    // While pinned, deleting leaves an empty element in place (a plain list keeps its count).
    list->DeleteElement(1);
    EXPECT_EQ(list->ElementCount(), 2);
    EXPECT_TRUE(first->IsEmpty());
    // Releasing the element releases the list, never the element's own record.
    EXPECT_EQ(first->Release(), 1);
    EXPECT_EQ(block->useCount, 0);
    EXPECT_EQ(list->Release(), 0);
}

TEST_F(ValueTest, CopiesAreIndependentAndReleaseWhatTheyHold) {
    const char data[] = "abcdef";
    TValue block(0x00012340, data, sizeof data, false);
    ASSERT_NE(block.payload, reinterpret_cast<uintptr_t>(data)); // a private copy
    TValue copy(block);
    EXPECT_NE(copy.payload, block.payload);
    EXPECT_TRUE(copy.Equal(block));
    reinterpret_cast<char*>(copy.payload)[0] = 'X';
    EXPECT_FALSE(copy.Equal(block));

    auto* object = new CObject;
    {
        TValue ref(object, 0);
        EXPECT_EQ(ref.Type(), kTypeObject);
        EXPECT_EQ(object->RefCount(), 2);
        TValue second(ref);
        EXPECT_EQ(object->RefCount(), 3);
        TValue uncounted(kTypeObjectPtr, reinterpret_cast<uintptr_t>(object));
        EXPECT_EQ(object->RefCount(), 3);
    }
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(ErrorStatusOf([] { TValue v(static_cast<CObject*>(nullptr), 0); }), kStatusMissing);
    object->Release();
}

TEST_F(ValueTest, FillingAFilledRecordReleasesWhatItHeld) {
    auto* object = new CObject;
    const double d = 2.5;
    const char data[] = "abcdef";
    // Each way of filling a record that holds a counted object gives the object back.
    const std::vector<void (*)(TValue*, const double*, const char*)> fills{
        [](TValue* v, const double* x, const char*) { v->DoSet(kTypeDouble, x, sizeof *x, false); },
        [](TValue* v, const double*, const char* b) { v->DoSet(0x00012340, b, 7, false); },
        [](TValue* v, const double*, const char* b) {
            v->DoSet(0x00012340, Malloc(7, kAllocThrow), 7, true);
            std::memcpy(reinterpret_cast<void*>(v->payload), b, 7);
        },
        [](TValue* v, const double* x, const char*) {
            TValue other(kTypeDouble, x, sizeof *x, false);
            v->DoSet(&other, true);
        },
        [](TValue* v, const double* x, const char*) {
            TValue other(kTypeDouble, x, sizeof *x, false);
            v->DoSet(&other, false);
        },
        [](TValue* v, const double*, const char*) { v->DoSet(nullptr, true); },
    };
    for (size_t i = 0; i < fills.size(); ++i) {
        TValue held(object, 0);
        ASSERT_EQ(object->RefCount(), 2);
        fills[i](&held, &d, data);
        EXPECT_EQ(object->RefCount(), 1) << "fill " << i;
    }
    // A block held before is freed too (the leak checker sees it otherwise), and the record
    // as its own source, or its own block adopted again, stays as it was.
    TValue block(0x00012340, data, sizeof data, false);
    block.DoSet(0x00012340, data, sizeof data, false);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(block.payload), data, sizeof data), 0);
    block.DoSet(&block, true);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(block.payload), data, sizeof data), 0);
    void* own = reinterpret_cast<void*>(block.payload);
    block.DoSet(0x00012340, own, sizeof data, true);
    EXPECT_EQ(reinterpret_cast<void*>(block.payload), own);
    EXPECT_EQ(std::memcmp(own, data, sizeof data), 0);
    object->Release();
}

TEST_F(ValueTest, DataNotOwnedIsNeverFreedAndMovesIntoAPrivateCopy) {
    char outside[8] = "outside";
    TValue borrowed;
    borrowed.Set(0x00012340, outside, sizeof outside, true); // adopted...
    borrowed.flags |= kValueDataNotOwned;                    // ...but not owned
    TValue moved;
    moved.Set(&borrowed, false);
    EXPECT_TRUE(borrowed.IsEmpty());
    ASSERT_NE(moved.payload, reinterpret_cast<uintptr_t>(outside));
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(moved.payload), "outside", 8), 0);
    // Disposing a value whose data is not owned only clears the pointer.
    TValue again;
    again.Set(0x00012340, outside, sizeof outside, true);
    again.flags |= kValueDataNotOwned;
    again.Dispose();
    EXPECT_EQ(again.payload, 0u);
}

TEST_F(ValueTest, ConvertingToItsOwnTypeAnswersItselfWithAReference) {
    auto* v = new TValue(kTypeInt32, 7);
    TValue* same = v->Convert(kTypeInt32);
    EXPECT_EQ(same, v);
    EXPECT_EQ(static_cast<int32_t>(v->countOrOwner), 2);
    same->Release();
    // A type without a wider form promoted to the promoted form answers itself.
    TValue* promoted = v->Convert(kTypePromoted);
    EXPECT_EQ(promoted, v);
    promoted->Release();
    auto* tag = new TValue(kTypeTag, 0x1234A);
    TValue* tagPromoted = tag->Convert(kTypePromoted);
    EXPECT_EQ(tagPromoted, tag);
    tagPromoted->Release();
    tag->Release();
    v->Release();
}

TEST_F(ValueTest, ConversionsThroughConvertersManagersAndPromotion) {
    struct Case {
        const char* what;
        TValue source;
        uint32_t target;
        uintptr_t expected;
    };
    const Case cases[] = {
        {"fixed 200 to int16", TValue(kTypeFixed, 200 << 16), kTypeInt16, 200},
        {"fixed 1.5 rounds up", TValue(kTypeFixed, 0x18000), kTypeInt16, 2},
        {"fixed -1.5 rounds up", TValue(kTypeFixed, static_cast<uint32_t>(-0x18000)), kTypeInt16,
         0xFFFFFFFF}, // kept to 16 bits, sign-extended
        {"int32 to fixed", TValue(kTypeInt32, 300), kTypeFixed, 300u << 16},
        {"int32 to index", TValue(kTypeInt32, 12), kTypeIndex, 12},
        {"int16 to int32 by promotion", TValue(kTypeInt16, 0xFFFF), kTypeInt32, 0xFFFFFFFF},
        {"int8 to boolean", TValue(kTypeInt8, 4), kTypeBoolean, 1},
        {"empty to tag", TValue(), kTypeTag, 0},
        {"empty to boolean", TValue(), kTypeBoolean, 0},
        {"boolean to int32 (built by the target)", TValue(kTypeBoolean, 1), kTypeInt32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned converted{c.source.Convert(c.target)};
        EXPECT_EQ(converted->Type(), c.target);
        EXPECT_EQ(converted->payload & 0xFFFF'FFFF, c.expected);
    }
    // Step-wise: an 8-bit integer has no way to a double but through its wider form.
    TValue small(kTypeInt8, 0xFB); // -5
    Owned asDouble{small.Convert(kTypeDouble)};
    EXPECT_EQ(DoubleOf(*asDouble.v), -5.0);
    // A double to fixed point: times 65536, rounded half up on both sides of zero.
    struct TFixedCase {
        double value;
        int32_t fixed;
    };
    for (const TFixedCase& k :
         {TFixedCase{2.99999, 196607}, TFixedCase{-3.0, -196608}, TFixedCase{-2.99999, -196607},
          TFixedCase{-1.5, -98304}, TFixedCase{-0.5 / 65536, 0}, TFixedCase{0.5 / 65536, 1},
          TFixedCase{-1.5 / 65536, -1}, TFixedCase{3.0, 196608}}) {
        SCOPED_TRACE(k.value);
        Owned fixed{MakeDouble(k.value).Convert(kTypeFixed)};
        EXPECT_EQ(static_cast<int32_t>(fixed->payload), k.fixed);
    }
    Owned fromEmpty{TValue().Convert(kTypeDouble)};
    EXPECT_EQ(DoubleOf(*fromEmpty.v), 0.0);
    // The arithmetic form: fixed point when it fits, else a double.
    Owned big{TValue(kTypeInt32, 40000).Promote(kTypeArithmetic)};
    EXPECT_EQ(big->Type(), kTypeDouble);
    EXPECT_EQ(DoubleOf(*big.v), 40000.0);
    Owned small300{TValue(kTypeInt32, 300).Promote(kTypeArithmetic)};
    EXPECT_EQ(small300->Type(), kTypeFixed);
    EXPECT_EQ(small300->payload, 300u << 16);
}

TEST_F(ValueTest, NothingConvertsGivesTheSourceAndTargetIds) {
    ExpectConversionFailure([] { TValue(kTypeInt32, 40000).Convert(kTypeInt16)->Release(); },
                            kTypeInt32, kTypeInt16);
    ExpectConversionFailure([] { TValue(kTypeFixed, 200 << 16).Convert(kTypeInt8)->Release(); },
                            kTypeFixed, kTypeInt8);
    ExpectConversionFailure([] { TValue(kTypeUInt32, 1).Convert(kTypeInt32)->Release(); },
                            kTypeUInt32, kTypeInt32);
    // After a promotion step the promoted value's type is reported.
    ExpectConversionFailure([] { TValue(kTypeInt8, 1).Convert(kTypeTag)->Release(); }, kTypeInt32,
                            kTypeTag);
    // The typed getters let the failure pass.
    ExpectConversionFailure([] { TValue(kTypeTag, 1).GetInt32(); }, kTypeTag, kTypeInt32);
    // The refusing type refuses with its own status.
    EXPECT_EQ(ErrorStatusOf([] { TValue(kTypeRefusing, 1).Convert(kTypeInt32)->Release(); }),
              kStatusRefusesConversion);
}

namespace {

constexpr uint32_t kTypeTestFrom = 0x07770000;
constexpr uint32_t kTypeTestTo = 0x07771000;

void TestConverterOld(const TValue* s, TValue* d, uint32_t t) {
    d->Set(t, s->payload + 1);
}
void TestConverterNew(const TValue* s, TValue* d, uint32_t t) {
    d->Set(t, s->payload + 2);
}
// Registered twice: the later registration wins.
TConverterRegistrator sOld(kTypeTestFrom, kTypeTestTo, &TestConverterOld);
TConverterRegistrator sNew(kTypeTestFrom, kTypeTestTo, &TestConverterNew);

void LateConverter(const TValue* s, TValue* d, uint32_t t) {
    d->Set(t, s->payload * 10);
}

} // namespace

TEST_F(ValueTest, ConverterTableIsBuiltOnceAndTheNewestRegistrationWins) {
    ASSERT_TRUE(TConverterRegistrator::HashTableBuilt());
    const uint32_t size = TConverterRegistrator::HashTableSize();
    EXPECT_EQ(size % 2, 1u);
    for (uint32_t d = 3; d * d <= size; d += 2)
        EXPECT_NE(size % d, 0u) << "not prime: " << size;
    TConverterRegistrator::BuildHashTable(); // again: nothing changes
    EXPECT_EQ(TConverterRegistrator::HashTableSize(), size);
    EXPECT_EQ(TConverterRegistrator::sConverterRegistrators, nullptr); // the list moved over

    Owned converted{TValue(kTypeTestFrom, 5).Convert(kTypeTestTo)};
    EXPECT_EQ(converted->payload, 7u);
    // A module loaded after start-up registers its converters late; they are still found.
    static TConverterRegistrator late(kTypeTag, 0x07772000, &LateConverter);
    Owned lateConverted{TValue(kTypeTag, 4).Convert(0x07772000)};
    EXPECT_EQ(lateConverted->payload, 40u);
}

TEST_F(ValueTest, ComparisonsAcrossTypes) {
    struct Case {
        const char* what;
        TValue a;
        TValue b;
        uint16_t code;
    };
    const Case cases[] = {
        {"unsigned 32-bit compares unsigned", TValue(kTypeUInt32, 0x80000000),
         TValue(kTypeUInt32, 1), kCompareGreater},
        {"8-bit values reduced to 8 bits", TValue(kTypeInt8, 0xFFFFFFFF), TValue(kTypeInt8, 255),
         kCompareEqual},
        {"int32 against fixed (taken as int32)", TValue(kTypeInt32, 3), TValue(kTypeFixed, 0x18000),
         kCompareGreater},
        {"fixed against int32", TValue(kTypeFixed, 0x18000), TValue(kTypeInt32, 2), kCompareLess},
        {"a number and a tag cannot be ordered", TValue(kTypeInt32, 2), TValue(kTypeTag, 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.Compare(c.b), c.code);
    }
    // A single and a double 1.5: the single's manager cannot compare, the double's can.
    float f = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    TValue single(kTypeFloat32, bits);
    TValue dbl = MakeDouble(1.5);
    EXPECT_TRUE(single.Equal(dbl));
    EXPECT_TRUE(dbl.Equal(single));
    EXPECT_EQ(single.Compare(dbl) & kCompareEqual, kCompareEqual);
    EXPECT_FALSE(TValue(kTypeInt32, 1).Equal(TValue(kTypeTag, 1)));
}

TEST_F(ValueTest, TypedGettersFlagsAndChanges) {
    EXPECT_EQ(TValue(kTypeInt16, 0x8001).GetInt32(), -32767);
    EXPECT_EQ(TValue(kTypeInt32, 3).GetFixed(), 3 << 16);
    EXPECT_TRUE(TValue(kTypeInt32, 5).GetBoolean());
    EXPECT_FALSE(TValue(kTypeInt32, 0).GetBoolean());
    EXPECT_EQ(TValue().GetTag(), 0u);
    EXPECT_EQ(TValue(kTypeInt32, 9).GetIndex(), 9);

    uint16_t word = 0x0004;
    EXPECT_EQ(TValue(kTypeBoolean, 1).SetFlag(&word, 0x0004), 0); // already set: untouched
    EXPECT_EQ(word, 0x0004);
    EXPECT_EQ(TValue(kTypeBoolean, 0).SetFlag(&word, 0x0004), kStatusFlagChanged);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(TValue(kTypeBoolean, 0).SetFlagInvers(&word, 0x0001), kStatusFlagChanged);
    EXPECT_EQ(word, 1);

    TValue fixed(kTypeFixed, 1 << 16);
    TValue amount(kTypeInt32, 2);
    fixed.ChangeBy(&amount);
    EXPECT_EQ(fixed.GetFixed(), 3 << 16);
    TValue integer(kTypeInt32, 1);
    EXPECT_EQ(ErrorStatusOf([&] { integer.ChangeBy(&amount); }), kStatusNoChangeBy);
    // Past the largest fixed-point number the sum wraps in 32 bits (the sanitizer build
    // stops on a signed overflow).
    TValue large(kTypeFixed, 0x7FFF0000);
    TValue step(kTypeFixed, 0x20000);
    large.ChangeBy(&step);
    EXPECT_EQ(large.GetFixed(), static_cast<int32_t>(0x80010000u));
}

// Ordering is mirrored: a is less than b exactly when b is greater than a, and equality holds
// both ways; at the ends of each range too.
TEST_F(ValueTest, ComparisonIsMirrored) {
    struct Pair {
        const char* what;
        TValue a;
        TValue b;
    };
    const auto fixed = [](int32_t v) { return TValue(kTypeFixed, static_cast<uint32_t>(v)); };
    const auto int32 = [](int32_t v) { return TValue(kTypeInt32, static_cast<uint32_t>(v)); };
    const Pair pairs[] = {
        {"int32 ends", int32(INT32_MIN), int32(INT32_MAX)},
        {"int32 neighbours", int32(-1), int32(0)},
        {"int32 equal", int32(7), int32(7)},
        {"uint32 across the sign bit", TValue(kTypeUInt32, 0x80000000), TValue(kTypeUInt32, 1)},
        {"uint32 ends", TValue(kTypeUInt32, 0xFFFFFFFF), TValue(kTypeUInt32, 0)},
        {"int8 reduced", TValue(kTypeInt8, 0x80), TValue(kTypeInt8, 0x7F)},
        {"int16 reduced", TValue(kTypeInt16, 0x8000), TValue(kTypeInt16, 0x7FFF)},
        {"fixed ends", fixed(INT32_MIN), fixed(INT32_MAX)},
        {"fixed neighbours", fixed(-1), fixed(0)},
        {"doubles", MakeDouble(-1e300), MakeDouble(1e300)},
        {"double zeros", MakeDouble(-0.0), MakeDouble(0.0)},
        {"int32 and an equal fixed", int32(2), fixed(2 << 16)},
        {"double and int32", MakeDouble(2.5), int32(3)},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        const uint16_t ab = p.a.Compare(p.b);
        const uint16_t ba = p.b.Compare(p.a);
        ASSERT_NE(ab, 0);
        EXPECT_EQ((ab & kCompareLess) != 0, (ba & kCompareGreater) != 0);
        EXPECT_EQ((ab & kCompareGreater) != 0, (ba & kCompareLess) != 0);
        EXPECT_EQ((ab & kCompareEqual) != 0, (ba & kCompareEqual) != 0);
    }
}

TEST_F(ValueTest, TextConversions) {
    auto text = [](const TValue& v) {
        CStr* s = v.AcquireStr();
        std::string utf8 = s ? s->ToUTF8() : "<null>";
        if (s) s->Release();
        return utf8;
    };
    EXPECT_EQ(text(TValue(kTypeFixed, 0x18000)), "1.5");
    EXPECT_EQ(text(MakeDouble(-0.25)), "-0.25");
    const char16_t units[] = u"Text";
    EXPECT_EQ(text(TValue(kTypeUnicodeText, units, 8, false)), "Text");
    // A record reads as its title element.
    TRecord record(0, 1);
    auto* title = new CStr("Title");
    TValue titleValue(title, 0);
    title->Release();
    record.AddElement(0x7D01A, &titleValue, true);
    EXPECT_EQ(text(record), "Title");
    ExpectConversionFailure([] { TRecord(0, 0).AcquireStr(); }, kTypeRecord, kTypeCStr);
    // A boolean has no text: its failure is the conversion's own exception.
    for (const uint32_t on : {0u, 1u}) {
        SCOPED_TRACE(on);
        ExpectConversionFailure([on] { TValue(kTypeBoolean, on).AcquireStr()->Release(); },
                                kTypeBoolean, kTypeCStr);
    }
    // And back: a string into Unicode text.
    Owned unicode{titleValue.Convert(kTypeUnicodeText)};
    EXPECT_EQ(unicode->size, 10);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(unicode->payload), u"Title", 10), 0);
    auto* str = new CStr("Text");
    TValue strValue(str, 0);
    str->Release();
    EXPECT_TRUE(TValue(kTypeUnicodeText, units, 8, false).Equal(strValue));
    EXPECT_TRUE(strValue.Equal(TValue(kTypeUnicodeText, units, 8, false)));
}

namespace {

// Keeps one fixed-point property.
class CGauge : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropLevel) return CObject::GetProperty(tag, out, parameter, flag);
        out->AddToList(kTypeFixed, static_cast<uint32_t>(level), true);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropLevel) return CObject::SetProperty(tag, value, parameter);
        level = value->GetFixed();
        return 0;
    }
    static constexpr uint32_t kPropLevel = 0x7101A;
    int32_t level = 1 << 16;
};
TClass CGauge::sClass(ClassId(0xF0101), kCObjectClassTag, 0, nullptr);

} // namespace

TEST_F(ValueTest, ChangePropertyChangesTheValueByTheAmount) {
    auto* gauge = new CGauge;
    TValue amount(kTypeInt32, 2);
    EXPECT_EQ(gauge->ChangeProperty(CGauge::kPropLevel, &amount, nullptr), 0);
    EXPECT_EQ(gauge->level, 3 << 16);
    // A property that is refused is answered unchanged; one that cannot change throws.
    EXPECT_EQ(gauge->ChangeProperty(0x7102A, &amount, nullptr), kStatusRefused);
    EXPECT_EQ(ErrorStatusOf([&] { gauge->ChangeProperty(kPropClassTag, &amount, nullptr); }),
              kStatusNoChangeBy);
    gauge->Release();
}
