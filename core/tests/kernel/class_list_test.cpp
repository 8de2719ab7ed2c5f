/*
 * Checks the registries that describe classes at run time and the message dispatch built on them.
 * A descriptor links itself into the chain that starts at TStruct::Head() and carries a callback,
 * which enters fields, constructors or handlers under the class's tag. Consolidation then works
 * out which bytes of an object are stored and joins them into runs. Descriptors can also come
 * late: a test notes the old head and the last index, creates new descriptors and hands both
 * values to RegisterNewClasses. The lists are global, so the order of steps within a test matters.
 */
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/method_table.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/application_fixture.h"

#include <algorithm>
#include <vector>

namespace {

// ---- field records and runs ----

struct TEmbedded {
    static TStruct sStruct;
    static void RegisterClass() {
        // The size is 8, but the fields fill only bytes 0 to 6, four and then two. Elements in a
        // row therefore leave a gap of two bytes, and the test of the runs counts on it.
        const int32_t i = gClassList->RegisterClass(&sStruct, 0, 8, nullptr);
        gClassList->AddField(i, MakeId(0xF0010, 1, TIdKind::kField), 0x34800, 0, 0);
        gClassList->AddField(i, MakeId(0xF0010, 2, TIdKind::kField), 0x34080, 0, 4);
    }
};
TStruct TEmbedded::sStruct(StructId(0xF0010), 0, 0, &TEmbedded::RegisterClass);

// Holds fields of the different kinds that the tests tell apart. The offsets and the size of 160
// exist only for the registry: no CFielded is created here, so they need not match a real object.
class CFielded : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The 1 is what FieldKindsFollowTheType reads back as classFlags.
        const int32_t i = gClassList->RegisterClass(&sClass, 1, 160, nullptr);
        gClassList->AddField(i, MakeId(0xF0011, 1, TIdKind::kField), 0x34800, 0, 100);
        gClassList->AddField(i, MakeId(0xF0011, 2, TIdKind::kField), 0x34080, 0, 104);
        gClassList->AddField(i, MakeId(0xF0011, 3, TIdKind::kField), 0x42040, 0, 108); // value list
        gClassList->AddField(i, MakeId(0xF0011, 4, TIdKind::kField), 0x3C052, 0x01, 112);
        gClassList->AddField(i, MakeId(0xF0011, 5, TIdKind::kField), 0x47800, 0, 116);
        // The last argument is the number of elements: two structures of 8 bytes, at 120 and 128.
        // The type is given as a structure id and becomes a class index during consolidation.
        gClassList->AddField(i, MakeId(0xF0011, 6, TIdKind::kField), StructId(0xF0010), 0, 120, 2);
        gClassList->AddField(i, MakeId(0xF0011, 7, TIdKind::kField), 0x45840, 0, 140);
    }
};
TClass CFielded::sClass(ClassId(0xF0011), kCObjectClassTag, 0, &CFielded::RegisterClass);

using ClassListTest = KernelTest;

TEST_F(ClassListTest, FieldKindsFollowTheType) {
    const TClassRecord* r = gClassList->Record(CFielded::sClass.classIndex);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->fields.size(), 7u);
    EXPECT_EQ(r->fields[0].kindFlags, kFieldPlain);
    EXPECT_EQ(r->fields[2].kindFlags, kFieldValue);
    EXPECT_EQ(r->fields[3].kindFlags, kFieldObjectPtr | kFieldNotOwned);
    EXPECT_EQ(r->fields[4].kindFlags, kFieldItemRef);
    // After consolidation the structure field names its class record and is embedded.
    EXPECT_EQ(r->fields[5].kindFlags, kFieldEmbedded);
    EXPECT_EQ(r->fields[5].typeId, static_cast<uint32_t>(TEmbedded::sStruct.classIndex));
    EXPECT_EQ(r->classFlags, 1);
}

TEST_F(ClassListTest, ConsolidateMergesAdjacentFieldsIntoRuns) {
    const TClassRecord* r = gClassList->Record(CFielded::sClass.classIndex);
    // CObject's flag word, then 100..106 (4 + 2 bytes joined), the first embedded structure
    // at 120..126, the second at 128..134, the double at 140..148. The value list at 108 takes
    // no bytes; the pointer and the item reference at 112 and 116 are never copied raw, but
    // count with their stored 4 bytes each.
    std::vector<std::pair<int, int>> runs;
    // A run keeps its gap from the end of the run before it, not an offset, so the sum has to be
    // carried along. After the run 100..106 a gap of 14 leads to 120, and after 126 a gap of 2
    // leads to 128.
    int end = 0;
    for (const TFieldRun& run : r->runs) {
        runs.push_back({end + run.gap, run.length});
        end += run.gap + run.length;
    }
    const int16_t flagsOffset = CObject::FlagsFieldOffset();
    const std::vector<std::pair<int, int>> expected = {
        {flagsOffset, 2}, {100, 6}, {120, 6}, {128, 6}, {140, 8}};
    EXPECT_EQ(runs, expected);
    // Five runs add four bytes each to a base of 12, which makes 32. The stored bytes come to 36:
    // the runs hold 28, and the pointer and the item reference add 4 each.
    EXPECT_EQ(r->fieldsOffset, 12 + 4 * 5);
    EXPECT_EQ(r->storedBytes, 2 + 6 + 4 + 4 + 6 + 6 + 8);
}

// The iterator gives the class's own fields first and the base's last, so CObject's flag word ends
// the list, whereas ChainFields puts the bases first. An array of structures gets a single enter
// and a single leave, both with offset 120. The fields of its elements carry offsets counted from
// the start of the object: 120 and 124, then 128 and 132.
TEST_F(ClassListTest, FieldIteratorDescendsIntoStructuresAndBases) {
    TClassFieldIterator it(gClassList, CFielded::sClass.classIndex,
                           kFieldMaskStored | kFieldEnterStruct | kFieldLeaveStruct);
    TFieldRecord f;
    int16_t what;
    std::vector<std::pair<int16_t, int16_t>> seen; // (what, offset)
    while (it.PlusPlus(&f, &what))
        seen.push_back({what, f.offset});
    const int16_t flagsOffset = CObject::FlagsFieldOffset();
    const std::vector<std::pair<int16_t, int16_t>> expected = {
        {kFieldPlain, 100},        {kFieldPlain, 104},       {kFieldValue, 108},
        {kFieldObjectPtr, 112},    {kFieldItemRef, 116},     {kFieldEnterStruct, 120},
        {kFieldPlain, 120},        {kFieldPlain, 124},       {kFieldPlain, 128},
        {kFieldPlain, 132},        {kFieldLeaveStruct, 120}, {kFieldPlain, 140},
        {kFieldPlain, flagsOffset}};
    EXPECT_EQ(seen, expected);
}

// IndexOf answers 0 for a tag it does not know, so 0 never stands for a class. A second
// registration keeps the index but replaces size and fields; after Dispose neither the tag nor the
// index leads to a record.
TEST_F(ClassListTest, RegistryLookupsAndReRegistration) {
    const int32_t index = gClassList->IndexOf(CFielded::sClass.tag);
    EXPECT_EQ(index, CFielded::sClass.classIndex);
    EXPECT_EQ(gClassList->InstanceSize(index), 160);
    EXPECT_EQ(gClassList->IndexOf(0x12345678), 0);
    // Registering again reuses the entry and drops the old fields.
    EXPECT_EQ(gClassList->RegisterClass(&CFielded::sClass, 0, 72, nullptr), index);
    EXPECT_TRUE(gClassList->Record(index)->fields.empty());
    EXPECT_EQ(gClassList->InstanceSize(index), 72);
    static_cast<TStruct&>(CFielded::sClass).Dispose(); // as when its module unloads
    EXPECT_EQ(gClassList->Record(index), nullptr);
    EXPECT_EQ(gClassList->IndexOf(CFielded::sClass.tag), 0);
}

// The fields of a class and its bases are kept once worked out: every change of the records
// shows in the next answer, for the class itself and for the classes derived from it.
TEST_F(ClassListTest, ChainFieldsFollowEveryChangeOfTheRecords) {
    const int32_t base = CObject::sClass.classIndex;
    const int32_t derived = CFielded::sClass.classIndex;
    auto tags = [](const std::vector<TFieldRecord>& fields) {
        std::vector<uint32_t> out;
        for (const TFieldRecord& f : fields)
            out.push_back(f.fieldTag);
        return out;
    };
    // Reads the records afresh at every call, so it follows the changes below and can be held
    // against the kept answer.
    auto expected = [&] {
        std::vector<uint32_t> out = tags(gClassList->Record(base)->fields);
        const std::vector<uint32_t> own = tags(gClassList->Record(derived)->fields);
        out.insert(out.end(), own.begin(), own.end());
        return out;
    };
    ASSERT_EQ(gClassList->Record(derived)->fields.size(), 7u);
    EXPECT_EQ(tags(gClassList->ChainFields(derived)), expected()) << "bases first";
    const uint32_t added = MakeId(0xF0012, 1, TIdKind::kField);
    // The ChainFields call above has already worked out the answer for the derived class. A change
    // to the base alone must still discard it, or the added tag would be missing from the next
    // answer.
    gClassList->AddField(base, added, 0x34800, 0, 4);
    const std::vector<uint32_t> afterBase = tags(gClassList->ChainFields(derived));
    EXPECT_EQ(afterBase, expected());
    EXPECT_NE(std::find(afterBase.begin(), afterBase.end(), added), afterBase.end());
    gClassList->RegisterClass(&CFielded::sClass, 0, 72, nullptr); // drops its own fields
    EXPECT_EQ(tags(gClassList->ChainFields(derived)), tags(gClassList->Record(base)->fields));
    // Own fields come after those of the bases, so this one has to be the last of the chain.
    gClassList->AddField(derived, added + 1, 0x34800, 0, 8);
    EXPECT_EQ(gClassList->ChainFields(derived).back().fieldTag, added + 1);
    gClassList->DeleteClassRecord(derived);
    EXPECT_TRUE(gClassList->ChainFields(derived).empty());
    // Index 0 and an index past Count() have no record and give an empty list, as the deleted one
    // does.
    EXPECT_TRUE(gClassList->ChainFields(0).empty());
    EXPECT_TRUE(gClassList->ChainFields(gClassList->Count() + 1).empty());
}

// ---- descriptors ----

TEST_F(ClassListTest, BasesAreResolvedAndUnknownBasesMakeRoots) {
    EXPECT_EQ(CObject::sClass.base, nullptr); // its base tag names no descriptor
    EXPECT_EQ(CZombie::sClass.base, &CObject::sClass);
    EXPECT_TRUE(IsA(&CFielded::sClass, kCObjectClassTag));
    EXPECT_FALSE(IsA(nullptr, kCObjectClassTag));
    EXPECT_TRUE(CObject::sClass.IsA(0));
    EXPECT_EQ(TStruct::FindClassInfo(kCZombieClassTag), &CZombie::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(0x7FFFF842), nullptr);
}

TEST_F(ClassListTest, ClassesWithoutHandlersAnywhereAreMarked) {
    // CFielded registers fields but no handler, and neither does CObject, so both carry the marker
    // instead of a table of their own. Compare with the marker before using methods as a table.
    EXPECT_EQ(CObject::sClass.methods, kNoMethodTable);
    EXPECT_EQ(CFielded::sClass.methods, kNoMethodTable);
}

// An extension's classes entered after its load, as the extension manager does. A module's
// descriptors stay linked until it unloads; these stay until the process ends.
int gBatchRegistered = 0;

// Shared body of the callbacks below. They are lambdas without captures, as a plain function
// pointer requires, so they cannot hold their descriptor and it is looked up by tag. New
// descriptors are linked in front, which makes the lookup find a replacement before the class it
// replaces.
void RegisterBatchClass(uint32_t tag, int16_t fieldOffset, uint32_t fieldType) {
    TStruct* self = TStruct::FindClassInfo(tag); // the newest descriptor of the tag
    const int32_t i = gClassList->RegisterClass(self, 0, 64, nullptr);
    gClassList->AddField(i, MakeId(IdFamily(tag), 1, TIdKind::kField), fieldType, 0, fieldOffset);
    ++gBatchRegistered;
}

// Registers without any field of its own, so a field found in its entry later can only come from
// the replacement.
class COverridden : public CObject {
public:
    static TClass sClass;
};
TClass COverridden::sClass(ClassId(0xF0022), kCObjectClassTag, 0,
                           [] { gClassList->RegisterClass(&COverridden::sClass, 0, 64, nullptr); });

TEST_F(ClassListTest, RegisterNewClassesEntersASecondBatch) {
    // Both values must be taken before the new descriptors are made. The old head marks where the
    // new batch ends in the chain, and the last index tells new entries from old ones.
    TStruct* oldHead = TStruct::Head();
    const int32_t lastIndex = gClassList->Count();
    auto* base = new TClass(ClassId(0xF0020), kCObjectClassTag, 0,
                            [] { RegisterBatchClass(ClassId(0xF0020), 40, 0x34800); });
    auto* derived = new TClass(ClassId(0xF0021), ClassId(0xF0020), 0,
                               [] { RegisterBatchClass(ClassId(0xF0021), 44, 0x34080); });
    // Replaces a class the program registered at start-up.
    auto* replacement = new TClass(ClassId(0xF0022), kCObjectClassTag, 1,
                                   [] { RegisterBatchClass(ClassId(0xF0022), 48, 0x34800); });
    gBatchRegistered = 0;
    CClassList::RegisterNewClasses(oldHead, lastIndex);
    EXPECT_EQ(gBatchRegistered, 3); // only the new batch registered
    EXPECT_EQ(derived->base, base);
    EXPECT_EQ(base->base, &CObject::sClass);
    EXPECT_EQ(derived->methods, kNoMethodTable);
    const TClassRecord* r = gClassList->Record(derived->classIndex);
    ASSERT_FALSE(r->runs.empty()); // the base's field at 40..44 joins the own one at 44..46
    EXPECT_EQ(r->runs[0].gap, 40);
    EXPECT_EQ(r->runs[0].length, 6);

    EXPECT_EQ(replacement->classIndex, COverridden::sClass.classIndex); // the entry is reused
    // The replacement sits in an entry from before the batch. Consolidating only the entries after
    // lastIndex would pass it over and leave it without the run checked below.
    EXPECT_LE(replacement->classIndex, lastIndex);
    const TClassRecord* replaced = gClassList->Record(replacement->classIndex);
    EXPECT_EQ(replaced->descriptor, replacement);
    ASSERT_FALSE(replaced->runs.empty()); // consolidated although it is not a new entry
    EXPECT_EQ(replaced->runs[0].gap, 48);
    EXPECT_EQ(replaced->storedBytes, 4 + 2); // its field and the object's flag word
}

// ---- constructors ----

class CMade : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The cast to a generic function loses Make's signature. What the call passes then follows
        // from the parameter entries, so they must match Make in number and order.
        const int32_t i = gConstructorList->RegisterConstructor(
            sClass.tag, reinterpret_cast<TGenericFunction>(&Make));
        gConstructorList->AddParameter(i, 0x1017, 0x34800, 0, 4, 0);
        gConstructorList->AddParameter(i, 0x1027, 0x34800, kParamOptional, 4, 77);
        gConstructorList->AddParameter(i, 0x1037, 0x34810, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(uintptr_t a, uintptr_t b, uintptr_t c) {
        auto* m = new CMade;
        m->a = static_cast<int32_t>(a);
        m->b = static_cast<int32_t>(b);
        // The argument is an address here, and a missing one arrives as its default 0, so it must
        // be tested before it is read. The -1 then shows that nothing was passed.
        m->c = c ? *reinterpret_cast<int32_t*>(c) : -1;
        return m;
    }
    int32_t a = 0, b = 0, c = 0;
};
TClass CMade::sClass(ClassId(0xF0030), kCObjectClassTag, 0, &CMade::RegisterClass);

TEST_F(ClassListTest, ConstructFromAMessage) {
    // The 2 counts the elements that follow, and each takes four arguments: tag, encoding, type
    // and value. An element added here needs a higher count too. The optional 0x1027 is left out
    // on purpose, to bring in its default.
    TMessage message(CMade::sClass.tag, nullptr, 0, 2, 0x1017, kEncode32, kTypeInt32, 5u, 0x1037,
                     kEncode32, kTypeInt32, 6u);
    TRecord extra(0, 1, 0x1017, kEncode32, kTypeInt32, 9u); // searched before the message
    auto* made = static_cast<CMade*>(gConstructorList->Construct(&message, &extra));
    ASSERT_NE(made, nullptr);
    // The message offers 5 for the same parameter, so a 9 proves that the extra record won.
    EXPECT_EQ(made->a, 9);
    EXPECT_EQ(made->b, 77); // the default of a missing optional parameter
    EXPECT_EQ(made->c, 6);  // passed by address: one level of indirection more
    made->Release();
}

// There are two ways to fail. A null message, or a tag without a constructor, gives nullptr; a
// constructor that is found but cannot be given its parameters throws.
TEST_F(ClassListTest, ConstructFailures) {
    TMessage unknown(ClassId(0xF0031), nullptr);
    EXPECT_EQ(gConstructorList->Construct(&unknown), nullptr);
    EXPECT_EQ(gConstructorList->Construct(nullptr), nullptr);

    TMessage missing(CMade::sClass.tag, nullptr);
    try {
        gConstructorList->Construct(&missing); // a required parameter is missing
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusNotHandled);
        // Exceptions are thrown as pointers to objects, so the handler that catches one also has
        // to release it, and only after reading its codes.
        e->Release();
    }
    // A tag where a number is wanted: nothing converts it.
    TMessage tagged(CMade::sClass.tag, nullptr, 0, 1, 0x1017, kEncode32, kTypeTag, 1u);
    try {
        gConstructorList->Construct(&tagged);
        ADD_FAILURE();
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCConversionExceptionClassTag));
        EXPECT_EQ(static_cast<CConversionException*>(e)->SourceType(), kTypeTag);
        EXPECT_EQ(static_cast<CConversionException*>(e)->TargetType(), kTypeInt32);
        e->Release();
    }
}

// A constructor of twelve parameters, as the grid layout's template constructor has.
CObject* MakeOfTwelve(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                      uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10,
                      uintptr_t a11, uintptr_t a12) {
    auto* m = new CMade;
    const uintptr_t all[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12};
    // The first argument ends up in the highest of twelve bits, so twelve right ones give 0xFFF.
    // If the first two changed places, both their bits would be 0 and the result 0x3FF, which
    // tells where the order broke.
    for (size_t i = 0; i < std::size(all); ++i)
        m->a = m->a * 2 + (all[i] == i + 1 ? 1 : 0); // one bit per argument in its place
    return m;
}

TEST_F(ClassListTest, AConstructorTakesUpToTwelveArgumentsInTheirOrder) {
    const uint32_t tag = ClassId(0xF0032);
    // Twelve arguments are the most a constructor can take. The second round adds one more and
    // must be refused with an exception rather than called with an argument cut off.
    for (const int32_t count : {12, 13}) {
        const int32_t index = RegisterMaker(tag, &MakeOfTwelve);
        TMessage message(tag, nullptr);
        for (int32_t k = 1; k <= count; ++k) {
            // The ids run from 0x2017 for k = 1 to 0x20D7 for k = 13, and the value is k itself,
            // which is what MakeOfTwelve compares with. Entry and message element must use the
            // same id, since the value is found by it.
            gConstructorList->AddParameter(index, 0x2007 + 0x10 * k, kTypeInt32, 0, 4, 0);
            TValue v(kTypeInt32, static_cast<uintptr_t>(k));
            message.SetElement(0x2007 + 0x10 * k, &v, true);
        }
        if (count == 12) {
            auto* made = static_cast<CMade*>(gConstructorList->Construct(&message));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->a, 0xFFF);
            made->Release();
            continue;
        }
        try {
            gConstructorList->Construct(&message);
            ADD_FAILURE() << "thirteen arguments";
        } catch (CException* e) {
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBadParameterForm);
            e->Release();
        }
    }
    // Leaves the tag without a function and without parameters, so nothing of this test's maker
    // stays in the global list.
    gConstructorList->RegisterConstructor(tag, nullptr);
}

TEST_F(ClassListTest, RegisteringAConstructorAgainDropsItsParameters) {
    const int32_t index = gConstructorList->FindConstructor(CMade::sClass.tag);
    ASSERT_GT(index, 0);
    EXPECT_EQ(gConstructorList->Parameters(index)->size(), 3u);
    // The tag keeps its index, but the three old parameters describe arguments of the former
    // function. Left in place, they would be applied to whatever function is registered next.
    EXPECT_EQ(gConstructorList->RegisterConstructor(CMade::sClass.tag, nullptr), index);
    EXPECT_TRUE(gConstructorList->Parameters(index)->empty());
    // 0 means that the tag has no constructor, which is why the index above must be greater than
    // 0.
    EXPECT_EQ(gConstructorList->FindConstructor(0x1), 0);
}

// ---- method tables and dispatch ----

TEST(MethodTable, GrowsThroughOddPrimesAndFindsEveryEntry) {
    CMethodList list;
    // The test puts a list of its own in place of the global one. The pointer must be put back at
    // the end, because the local list is gone once the test returns.
    CMethodList* saved = gMethodList;
    gMethodList = &list;
    CMethodTable table;
    std::vector<int16_t> capacities{table.Capacity()};
    for (uint32_t i = 1; i <= 40; ++i) {
        // The low hexadecimal digit of a tag is its kind, and these tags mix the kinds: i = 1
        // gives 0x1238, while i = 3 gives 0x36A0, an entry of kind 0.
        table.AddMethod(i * 0x1234 + 4, static_cast<int32_t>(i));
        if (table.Capacity() != capacities.back()) capacities.push_back(table.Capacity());
        // One slot at least stays free, so that a probe for a missing tag comes to an end. The
        // third entry would fill a capacity of 3 and makes the table grow to 5; forty entries end
        // at 41.
        EXPECT_LT(table.Count(), table.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int16_t>{3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41}));
    for (uint32_t i = 1; i <= 40; ++i)
        EXPECT_EQ(table.LookupMethod(i * 0x1234 + 4), (int32_t)i);
    EXPECT_EQ(table.LookupMethod(0x99994), -1);
    gMethodList = saved;
}

TEST(MethodTable, KindZeroEntryStandsForEveryKind) {
    CMethodTable table;
    table.AddMethod(0x1230, 7);
    uint32_t found = 0;
    // 0x1234 and 0x123C differ from the entry 0x1230 in the last digit alone, so both find it, and
    // found reports the tag of the entry instead of the one asked for. 0x1244 differs in the digit
    // before and is not found.
    EXPECT_EQ(table.LookupMethod(0x1234, &found), 7);
    EXPECT_EQ(found, 0x1230u);
    EXPECT_EQ(table.LookupMethod(0x123C), 7);
    EXPECT_EQ(table.LookupMethod(0x1244), -1);
    // A tag whose hash is 0 probes downwards from slot 0 with step 1.
    CMethodTable zero;
    // AddMethod returns the slot plus one: 1 stands for slot 0 and 3 for slot 2. 0x60 mod 3 is 0
    // as well, so the second tag collides with the first and wraps round to the top of the table.
    EXPECT_EQ(zero.AddMethod(0x304, 1), 1); // (0x30 mod 3) = 0: slot 0
    EXPECT_EQ(zero.AddMethod(0x604, 2), 3); // slot 0 taken: slot 2 next
}

class CBaseActor : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The returned index ties the parameter to this handler. Without an element 0x1117 the
        // default 0 is passed and Handle logs 1000; with a 5 it logs 1005.
        int32_t p = RegisterMethod(&sClass, 0x1114, &Handle);
        AddParameter(&sClass, p, 0x1117, 0x34800, kParamOptional, 4, 0);
        RegisterMethod(&sClass, 0x2220, &Family); // kind 0
        RegisterMethod(&sClass, 0x5004, &CatchAll);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Handle(CObject* self, uintptr_t n) {
        static_cast<CBaseActor*>(self)->log.push_back(1000 + static_cast<int>(n));
        return 0;
    }
    static uintptr_t Family(CObject* self) {
        static_cast<CBaseActor*>(self)->log.push_back(2);
        return 42;
    }
    static uintptr_t CatchAll(CObject* self) {
        static_cast<CBaseActor*>(self)->log.push_back(3);
        // The cast to uint32_t comes first, so where uintptr_t is wider the upper half of the
        // result is zero, whatever the sign of the status.
        return static_cast<uint32_t>(kStatusNotHandled);
    }
    std::vector<int> log;
};
TClass CBaseActor::sClass(ClassId(0xF0E40), kCObjectClassTag, 0, &CBaseActor::RegisterClass);

class CDerivedActor : public CBaseActor {
public:
    static TClass sClass;
    // The same message is registered here without its parameter. That does not touch the base's
    // entry, which has its own parameter list, so the base's Handle still gets the 5 after this
    // one has passed the message on.
    static void RegisterClass() { RegisterMethod(&sClass, 0x1114, &Handle); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Handle(CObject* self) {
        static_cast<CBaseActor*>(self)->log.push_back(10);
        return static_cast<uint32_t>(kStatusPassToBase);
    }
};
TClass CDerivedActor::sClass(ClassId(0xF0E41), ClassId(0xF0E40), 0, &CDerivedActor::RegisterClass);

TEST_F(ClassListTest, DispatchWalksTheClassChain) {
    auto* actor = new CDerivedActor;
    TMessage m(0x1114, nullptr, 0, 1, 0x1117, kEncode32, kTypeInt32, 5u);
    EXPECT_EQ(actor->Message(&m), 0); // derived passes to base, which handles it
    EXPECT_EQ(actor->log, (std::vector<int>{10, 1005}));
    EXPECT_EQ(m.Receiver(), actor);

    actor->log.clear();
    TMessage family(0x2224, nullptr);
    EXPECT_EQ(actor->Message(&family), 42); // the kind-0 entry answers 0x2224
    TMessage query(0x222C, nullptr);
    EXPECT_EQ(actor->Message(&query), 42);
    TMessage other(0x9994, nullptr);
    EXPECT_EQ(actor->Message(&other), kStatusNotHandled); // the catch-all declines
    // Family's answer of 42 ends the search, so the catch-all does not see those two messages.
    // Only 0x9994, which has no entry of its own, gets as far as CatchAll.
    EXPECT_EQ(actor->log, (std::vector<int>{2, 2, 3}));

    // Answers are cached: the second delivery costs no new entry.
    const int16_t cached = CDerivedActor::sClass.methods->Count();
    TMessage again(0x9994, nullptr);
    actor->Message(&again);
    EXPECT_EQ(CDerivedActor::sClass.methods->Count(), cached);
    actor->Release();
}

TEST_F(ClassListTest, UnhandledPassOnMessagesGoToTheNextActor) {
    TTestActorLinks links;
    auto* first = new CObject;
    // A plain CObject has no handler for 0x1114, so whatever gets an answer here comes from next.
    // The actor flag and the link are in place for both messages; the only difference is
    // kMsgFlagPassOn, and without it the message stops at first.
    first->SetFlags(kObjActor);
    auto* next = new CBaseActor;
    links.nextHandler[first] = next;
    TMessage plain(0x1114, nullptr);
    EXPECT_EQ(first->Message(&plain), kStatusNotHandled);
    TMessage passOn(0x1114, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(first->Message(&passOn), 0);
    EXPECT_EQ(next->log, std::vector<int>{1000});
    // A next handler that died ends the chain.
    next->ZombieHold();
    // The hold taken just before keeps the memory of the dead object, because links still points
    // to it and the next message looks there. ZombieFree gives that memory up, so it has to come
    // after the message.
    next->Release();
    TMessage toZombie(0x1114, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(first->Message(&toZombie), kStatusNotHandled);
    CObject::ZombieFree(next);
    first->Release();
}

} // namespace

namespace {

TEST_F(ClassListTest, AModulesSegmentOfRecordsIsUnlinkedAndItsClassesGo) {
    TStruct* oldHead = TStruct::Head();
    const int32_t lastIndex = gClassList->Count();
    // A module's two classes, then a later module's one in front of them.
    auto* first = new TClass(ClassId(0xF0E40), kCObjectClassTag, 0,
                             [] { RegisterBatchClass(ClassId(0xF0E40), 40, 0x34800); });
    // These two tags are also those of CBaseActor and CDerivedActor. While the new descriptors are
    // linked they are nearer to the head, so a lookup by tag finds them first.
    auto* last = new TClass(ClassId(0xF0E41), kCObjectClassTag, 0,
                            [] { RegisterBatchClass(ClassId(0xF0E41), 40, 0x34800); });
    CClassList::RegisterNewClasses(oldHead, lastIndex);
    // Marks the border between the two batches, so that the second call enters only the later
    // module's class.
    TStruct* moduleHead = TStruct::Head();
    auto* later = new TClass(ClassId(0xF0E42), kCObjectClassTag, 0,
                             [] { RegisterBatchClass(ClassId(0xF0E42), 40, 0x34800); });
    CClassList::RegisterNewClasses(moduleHead, gClassList->Count());
    ASSERT_GT(last->classIndex, 0);
    // Copied now because unlinking sets the descriptor's own index back to 0, and the old entry
    // still has to be looked up afterwards.
    const int16_t lastIndexOfLast = last->classIndex;

    // The segment runs from the record nearest the head (made last) to the one next to the old
    // head; a segment that is not in the chain, or not whole, changes nothing.
    TStruct::UnlinkSegment(first, last); // the wrong way round: not found as a segment
    // From the head the chain runs later, last, first, oldHead. Starting at first, the walk never
    // meets last, so the call must leave everything linked.
    EXPECT_EQ(TStruct::FindClassInfo(ClassId(0xF0E40)), first);
    TStruct::UnlinkSegment(last, first);
    EXPECT_EQ(TStruct::Head(), later);
    // The segment lies in the middle of the chain, so the record in front of it must now point to
    // the one behind it.
    EXPECT_EQ(later->next, oldHead);
    // Neither record is reached from the head any more.
    for (TStruct* d = TStruct::Head(); d; d = d->next) {
        EXPECT_NE(d, first);
        EXPECT_NE(d, last);
    }
    EXPECT_EQ(TStruct::FindClassInfo(ClassId(0xF0E42)), later);
    EXPECT_EQ(last->classIndex, 0);
    const TClassRecord* dropped = gClassList->Record(lastIndexOfLast);
    EXPECT_TRUE(!dropped || !dropped->descriptor);
    TStruct::UnlinkSegment(last, first); // gone already: nothing
    EXPECT_EQ(TStruct::Head(), later);

    // A single record is a segment that starts and ends with itself. This one is also the head, so
    // here the head has to move and not a neighbour's link.
    TStruct::UnlinkSegment(later, later);
    EXPECT_EQ(TStruct::Head(), oldHead);
    // Deleted only after leaving the chain, since a walk from the head would otherwise step onto
    // freed records. The batch test above never unlinks its descriptors and therefore never
    // deletes them.
    delete first;
    delete last;
    delete later;
}

} // namespace
