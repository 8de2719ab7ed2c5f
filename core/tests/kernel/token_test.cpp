/*
 * Checks tokens, the values that name an object and may add a property tag and a part code: how
 * they hold the object, compare, form lists, iterate, resolve positions, answer relation queries,
 * and pass messages and property calls on. The stored-form tests write through Flatten and read
 * through Unflatten, with a TTestCluster standing between object pointers and the indices in the
 * bytes. Objects are made with new and released by hand, while tokens drop their holds in their
 * destructors, so the inner scopes decide which counts a later check sees. Handlers for values
 * without an object are registered by scoped objects in the same way.
 */
#include "core/kernel/token.h"

#include "core/kernel/cluster_objects.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/safe_token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/token_relation.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value_list.h"
#include "core/numeric/float_helpers.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class TokenTest : public KernelTest {};

constexpr uint32_t kPropWidth = 0x7A11A;
constexpr uint32_t kTypeDerivedToken = 0x7F1040;

// A token type of its own that hands everything to the token manager.
uint32_t DerivedTokenManager(int32_t operation, void* block) {
    return TokenTypeManager(operation, block);
}
// Lives at namespace scope, so its constructor has registered the type before a test body builds a
// token of it.
TTypeRegistrator sDerivedToken(kTypeDerivedToken, &DerivedTokenManager);

// The objects of a cluster being written or read: the test's list, 1-based.
class TTestCluster final : public IClusterObjects {
public:
    // Returns 0 for an object that is not in the list, which is the index stored for an outside
    // object. A non-zero forcedIndex wins over the lookup, so a test can hand the writer an index
    // that no list of this size would yield.
    int32_t ObjectPointerToIndex(CObject* object) override {
        if (forcedIndex) return forcedIndex;
        const auto at = std::find(objects.begin(), objects.end(), object);
        return at == objects.end() ? 0 : static_cast<int32_t>(at - objects.begin()) + 1;
    }
    // Takes indices read from stored bytes, so it must bear any value: with two objects 1 and 2
    // are found, while 0, 3 and negatives give null. The range test has to come before the cast,
    // because a negative index would turn into a huge offset.
    CObject* IndexToObject(int32_t index) const override {
        return index >= 1 && index <= ObjectCount() ? objects[static_cast<size_t>(index - 1)]
                                                    : nullptr;
    }
    int32_t ObjectCount() const override { return static_cast<int32_t>(objects.size()); }

    // Plain pointers without a reference of their own; the test that fills the list also releases
    // the objects.
    std::vector<CObject*> objects;
    int32_t forcedIndex = 0;
};

// Writes the value low byte first into a scratch buffer and returns just the bytes written. An
// exception from the writer passes through to the caller.
Bytes Flatten(const TSimpleValue& v, TTestCluster* cluster) {
    Bytes buffer(4096);
    TPtrStream stream(buffer.data(), static_cast<int32_t>(buffer.size()), true);
    stream.SetSex(false);
    const int32_t written = v.Flatten(&stream, 0, nullptr, cluster);
    // The announced size must match what was written, given the same flags and cluster. This is
    // EXPECT and not ASSERT because a fatal assertion returns without a value and would not
    // compile in a function that returns Bytes.
    EXPECT_EQ(written, v.FlattenSize(0, nullptr, cluster));
    buffer.resize(static_cast<size_t>(written));
    return buffer;
}

// The status thrown by reading the bytes back, or 0.
int32_t Unflatten(const Bytes& bytes, TTestCluster* cluster, TValue* out) {
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetSex(false);
    try {
        // The whole byte count is offered as the length, so a value that claims more than the test
        // supplied has to be caught by the reader.
        out->Unflatten(&stream, 0, static_cast<int32_t>(bytes.size()), 0, nullptr, cluster);
    } catch (CException* e) {
        // The code is fetched before Release, which may destroy the exception. Exceptions of
        // another class give -1, so they match no expected status by accident of being read as an
        // error exception.
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

TEST_F(TokenTest, BuildResetCopyAndDispose) {
    auto* object = new CObject;
    auto* other = new CObject;
    // Outlives the inner scope below, so its count can be checked once the tokens pointing at it
    // are gone.
    TValue part(kTypeInt32, 5);
    {
        TToken token(object, &part);
        EXPECT_EQ(token.Type(), kTypeToken);
        EXPECT_EQ(token.size, kObjectTokenSize);
        EXPECT_FALSE(token.flags & kTokenProperty);
        EXPECT_EQ(*token, object);
        EXPECT_EQ(token.PartCode(), &part);
        EXPECT_EQ(token.Property(), 0u);
        EXPECT_EQ(object->ZombieCount(), 1);
        EXPECT_EQ(object->RefCount(), 1); // a zombie hold, not a reference

        TToken property(object, kPropWidth, nullptr);
        EXPECT_EQ(property.size, kPropertyTokenSize);
        EXPECT_TRUE(property.flags & kTokenProperty);
        EXPECT_EQ(property.Property(), kPropWidth);

        // Reset: a property token becomes an object token of another object.
        property.SetToken(other, &part);
        EXPECT_EQ(property.size, kObjectTokenSize);
        EXPECT_FALSE(property.flags & kTokenProperty);
        EXPECT_EQ(property.Property(), 0u);
        EXPECT_EQ(*property, other);
        // Only token still holds this object. Had the reset of property left its old hold in
        // place, the count would be 2.
        EXPECT_EQ(object->ZombieCount(), 1);
        // With a tag an object token grows.
        token.SetToken(object, kPropWidth, nullptr);
        EXPECT_EQ(token.size, kPropertyTokenSize);
        EXPECT_TRUE(token.flags & kTokenProperty);
        EXPECT_EQ(token.PartCode(), nullptr);

        TToken copy(property);
        // The copy owns its own payload block but refers to the same object and the same part
        // code. The object therefore has two zombie holds here, one from property and one from
        // copy.
        EXPECT_NE(copy.payload, property.payload);
        EXPECT_EQ(*copy, other);
        EXPECT_EQ(copy.PartCode(), &part);
        EXPECT_EQ(other->ZombieCount(), 2);
        EXPECT_TRUE(copy.Equal(property));

        TToken derived(kTypeDerivedToken, object, nullptr);
        EXPECT_EQ(derived.Type(), kTypeDerivedToken);
        EXPECT_EQ(derived.manager, nullptr);
        EXPECT_EQ(*derived, object);
    }
    // The four tokens of the inner scope have been destroyed, so every zombie hold is returned.
    // The part code's count is back at 1 as well, which shows that each token gave up its share of
    // it.
    EXPECT_EQ(object->ZombieCount(), 0);
    EXPECT_EQ(other->ZombieCount(), 0);
    EXPECT_EQ(part.countOrOwner, 1u);
    EXPECT_ERROR_STATUS(TToken(nullptr, nullptr), kStatusMissing);

    auto* heap = new TToken(object, nullptr);
    // Takes the address of the pointer so that it can clear it after disposing of the token.
    TToken::FreeToken(&heap);
    EXPECT_EQ(heap, nullptr);
    EXPECT_EQ(object->ZombieCount(), 0);
    object->Release();
    other->Release();
}

TEST_F(TokenTest, ZombieHoldLetsTheObjectDie) {
    auto* object = new CObject;
    TToken token(object, nullptr);
    TToken property(object, kPropWidth, nullptr);
    // Drops the last reference while two zombie holds remain. They do not keep the object alive,
    // but they let the tokens notice its death: dereferencing gives null instead of a stale
    // pointer.
    object->Release();
    EXPECT_EQ(*token, nullptr);
    TValue out;
    EXPECT_EQ(token.GetProperty(kPropWidth, &out, 0, false), kStatusTokenObjectGone);
    EXPECT_EQ(property.SetProperty(kPropWidth, &out, 0), kStatusTokenObjectGone);
    TMessage message(0x71064, nullptr);
    // A message to a dead object counts as no error and returns 0, unlike the property calls
    // above, which report kStatusTokenObjectGone.
    EXPECT_EQ(token.Message(&message, kElemDirectObject), 0);
    // A dead object cannot be revived by asking for a real reference.
    token.UseRealUseCount(true);
    EXPECT_FALSE(token.flags & kTokenRealUseCount);
}

TEST_F(TokenTest, RealUseCountKeepsTheObjectAlive) {
    auto* object = new CObject;
    {
        TToken token(object, nullptr);
        token.UseRealUseCount(true);
        EXPECT_TRUE(token.flags & kTokenRealUseCount);
        EXPECT_EQ(object->RefCount(), 2);
        EXPECT_EQ(object->ZombieCount(), 0);
        // Gives up the test's own reference. The count falls from 2 to 1 and the object now lives
        // through the token alone.
        object->Release();
        EXPECT_EQ(*token, object);
        TToken copy(token); // a copy holds its own reference
        EXPECT_EQ(object->RefCount(), 2);
        // And back: a zombie hold again, the last reference now the copy's.
        token.UseRealUseCount(false);
        EXPECT_EQ(object->RefCount(), 1);
        EXPECT_EQ(object->ZombieCount(), 1);
        object->AddRef(); // kept for the checks after the tokens
    }
    // Before the scope closed the count was 2: the copy's reference and the one just added. The
    // copy's destructor took one and the token returned its zombie hold, which leaves 1 and 0.
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(object->ZombieCount(), 0);
    object->Release();
}

TEST_F(TokenTest, SetPartCodeOverEveryKindOfValue) {
    auto* object = new CObject;
    // Declared before the tokens that will point at it, so it is destroyed after them.
    TValue part(kTypeInt32, 9);
    // Nothing happens to an empty value or a number.
    TToken empty;
    empty.SetPartCode(&part);
    EXPECT_TRUE(empty.IsEmpty());
    TToken number;
    number.Set(kTypeInt32, 3);
    number.SetPartCode(&part);
    EXPECT_EQ(number.Type(), kTypeInt32);

    TToken token(object, nullptr);
    token.SetPartCode(&part);
    EXPECT_EQ(token.PartCode(), &part);
    token.SetPartCode(nullptr);
    EXPECT_EQ(token.PartCode(), nullptr);
    // Clearing the part code released it, so only the test's own count is left.
    EXPECT_EQ(part.countOrOwner, 1u);

    // Every token of a list.
    TToken list(object, nullptr);
    // The third argument admits an element equal to one already present; with false this second
    // token would be skipped and the list would not reach two elements.
    list.AddTokenToList(object, nullptr, true, false);
    list.SetPartCode(&part);
    {
        TTokenIterator each(&list, kTokenIterateAsStored);
        int seen = 0;
        for (TToken* t = nullptr; each.PlusPlus(&t); ++seen)
            EXPECT_EQ(t->PartCode(), &part);
        // Without this count the loop above would also pass for a walk that delivers nothing.
        EXPECT_EQ(seen, 2);
    }

    // A counted object reference becomes a token that keeps the object alive.
    TToken counted;
    counted.Set(object, kCObjectClassTag);
    EXPECT_EQ(object->RefCount(), 2);
    counted.SetPartCode(&part);
    EXPECT_TRUE(TToken::IsToken(&counted));
    EXPECT_TRUE(counted.flags & kTokenRealUseCount);
    // The conversion takes over the reference the value already had: 1 from the test plus 1 from
    // counted, before and after.
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(counted.PartCode(), &part);

    // An uncounted object pointer becomes a token with a zombie hold.
    TToken pointer;
    pointer.Set(kTypeObjectPtr, reinterpret_cast<uintptr_t>(object));
    pointer.SetPartCode(&part);
    EXPECT_TRUE(TToken::IsToken(&pointer));
    EXPECT_FALSE(pointer.flags & kTokenRealUseCount);
    EXPECT_EQ(*pointer, object);
    // The object does not die here, since counted still holds a real reference. It goes when the
    // locals are destroyed, and the remaining tokens have only zombie holds on it.
    object->Release();
}

TEST_F(TokenTest, AddTokenToListAndTheObjectOfAList) {
    auto* a = new CObject;
    auto* b = new CObject;
    TValue part(kTypeInt32, 1);
    TToken list;
    // Adding to an empty value makes it a plain token, not a list of one. The last argument asks
    // for a real reference; the next call, which adds a different part, turns the value into a
    // list of two.
    list.AddTokenToList(a, nullptr, false, true);
    EXPECT_TRUE(TToken::IsToken(&list));
    EXPECT_TRUE(list.flags & kTokenRealUseCount);
    list.AddTokenToList(a, &part, false, false);
    EXPECT_EQ(TValueList::CountOf(&list), 2);
    EXPECT_EQ(*list, a);                         // two parts of the same object
    list.AddTokenToList(a, &part, false, false); // equal to one present: skipped
    EXPECT_EQ(TValueList::CountOf(&list), 2);
    list.AddTokenToList(a, &part, true, false);
    EXPECT_EQ(TValueList::CountOf(&list), 3);
    list.AddTokenToList(b, nullptr, false, false);
    EXPECT_EQ(*list, nullptr); // two objects

    TValueList none(0, false);
    // An empty list has no object to agree on and gives null. The cast goes through TValue because
    // a list can stand wherever a token is expected.
    EXPECT_EQ(*static_cast<TToken&>(static_cast<TValue&>(none)), nullptr);
    a->Release();
    b->Release();
}

TEST_F(TokenTest, CompareAndEqualWithoutAnActor) {
    auto* a = new CObject;
    auto* b = new CObject;
    TValue five(kTypeInt32, 5);
    // A separate value with the same content, so a match shows that part codes are compared by
    // what they hold and not by address.
    TValue alsoFive(kTypeInt32, 5);
    TValue six(kTypeInt32, 6);
    const TToken x(a, &five);
    struct TCase {
        TToken other;
        uint16_t relation;
    };
    const TCase cases[] = {
        {TToken(a, &alsoFive), kCompareEqual}, // equal part codes
        {TToken(a, &six), 0},                  // another part, and no actor to tell
        {TToken(b, &five), 0},                 // another object: unrelated
        {TToken(a, kPropWidth, &five), 0},     // a property of it
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(x.Compare(c.other), c.relation);
        // Equal must be true exactly when Compare reports kCompareEqual; a relation of 0 means not
        // equal.
        EXPECT_EQ(x.Equal(c.other), c.relation == kCompareEqual);
    }
    EXPECT_TRUE(TToken(a, kPropWidth, nullptr).Equal(TToken(a, kPropWidth, nullptr)));
    EXPECT_FALSE(TToken(a, kPropWidth, nullptr).Equal(TToken(a, kPropWidth + 1, nullptr)));
    a->Release();
    b->Release();
}

TEST_F(TokenTest, IteratorDeliversByItsFlags) {
    auto* object = new CObject;
    TToken list(object, nullptr);
    // A property naming the object's own class: its piece is the object itself.
    TToken property(object, kCObjectClassTag, nullptr);
    list.AddToList(&property, true, true);

    // The iterator is gone when this returns, so the pointers it collected are used only for
    // counting. Where a delivered token is read, the iterator that delivered it is still alive.
    auto walk = [&](const TValue* value, uint16_t flags) {
        std::vector<TToken*> out;
        TTokenIterator each(value, flags);
        for (TToken* t = nullptr; each.PlusPlus(&t);)
            out.push_back(t);
        return out;
    };
    std::vector<TToken*> pieces = walk(&list, kTokenIteratePieces);
    ASSERT_EQ(pieces.size(), 2u);
    std::vector<TToken*> asStored = walk(&list, kTokenIteratePieces | kTokenIterateProperties);
    ASSERT_EQ(asStored.size(), 2u);
    {
        TTokenIterator each(&list, kTokenIteratePieces);
        TToken* t = nullptr;
        ASSERT_TRUE(each.PlusPlus(&t));
        ASSERT_TRUE(each.PlusPlus(&t));
        EXPECT_FALSE(t->flags & kTokenProperty); // the piece
        EXPECT_EQ(**t, object);
        // The same list with the property flag added: the second element now arrives as the stored
        // property token, where the walk above delivered the object it stands for.
        TTokenIterator stored(&list, kTokenIterateProperties | kTokenIteratePieces);
        ASSERT_TRUE(stored.PlusPlus(&t));
        ASSERT_TRUE(stored.PlusPlus(&t));
        EXPECT_TRUE(t->flags & kTokenProperty);
        EXPECT_EQ(t->Property(), kCObjectClassTag);
    }
    // Property tokens with neither flag, object tokens without 0x100: not accepted.
    EXPECT_ERROR_STATUS(walk(&property, kTokenIterateAny), kStatusBadParameterForm);
    EXPECT_ERROR_STATUS(walk(&list, kTokenIterateProperties), kStatusBadParameterForm);

    // Elements that are no tokens: delivered with 0x400, refused otherwise.
    TToken mixed(object, nullptr);
    TValue number(kTypeInt32, 4);
    mixed.AddToList(&number, true, true);
    EXPECT_EQ(walk(&mixed, kTokenIterateAny | kTokenIteratePieces).size(), 2u);
    EXPECT_ERROR_STATUS(walk(&mixed, kTokenIteratePieces), kStatusBadParameterForm);

    // Nested lists: walked when the list options descend, markers left to UPlusPlus.
    TToken outer(object, nullptr);
    outer.AddToList(&list, true, true);
    // The outer list has one token and one nested list. Without descending the nested list counts
    // as a single element, giving 2; descending replaces it by its two tokens, giving 3.
    EXPECT_EQ(walk(&outer, kTokenIterateAsStored).size(), 2u);
    EXPECT_EQ(walk(&outer, kTokenIterateAsStored | kVListDescendLists).size(), 3u);
    TTokenIterator levels(&outer, kTokenIterateAsStored | kVListDescendLists | kVListReportLevels);
    int entered = 0;
    TVListIterData data;
    while (levels.UPlusPlus(&data))
        entered += data.levelChange == kVListLevelEntered;
    // One marker for the outer list and one for the nested list.
    EXPECT_EQ(entered, 2);
    object->Release();
}

TEST_F(TokenTest, ResolveAbsolutePositions) {
    struct TCase {
        TValue key;
        int32_t maxIndex;
        int32_t index;  // when status is 0
        int32_t status; // thrown
        bool needsMax;
    };
    // Negative positions count from the end, as max + 1 + key: with 5 elements -1 gives 5, -5
    // gives 1, and -6 would give 0 and is refused. The middle is (max + 1) / 2 rounded down, so 5
    // gives 3 and 4 gives 2. kPositionAll resolves to 0, which is not an element's index.
    const TCase cases[] = {
        {TValue(kTypeInt32, 2), 5, 2, 0, false},
        {TValue(kTypeInt32, static_cast<uint32_t>(-1)), 5, 5, 0, true},
        {TValue(kTypeInt32, static_cast<uint32_t>(-5)), 5, 1, 0, true},
        {TValue(kTypeInt32, static_cast<uint32_t>(-6)), 5, 0, kStatusBadTokenPosition, true},
        {TValue(kTypeInt32, 0), 5, 0, kStatusBadTokenPosition, false},
        {TValue(kTypeInt32, 6), 5, 0, kStatusBadTokenPosition, false},
        {TValue(kTypeKeyword, kPositionFirst), 5, 1, 0, false},
        {TValue(kTypeKeyword, kPositionLast), 5, 5, 0, true},
        {TValue(kTypeKeyword, kPositionMiddle), 5, 3, 0, true},
        {TValue(kTypeKeyword, kPositionMiddle), 4, 2, 0, true},
        {TValue(kTypeKeyword, kPositionAll), 5, 0, 0, false},
        {TValue(kTypeKeyword, 0x7A7A7A7A), 5, 0, kStatusUnknownPositionKeyword, false},
        // No element to pick among none (the modulo would divide by zero).
        {TValue(kTypeKeyword, kPositionAny), 0, 0, kStatusBadTokenPosition, true},
    };
    for (const TCase& c : cases) {
        TTokGetElementParams params{};
        // keyData is not a pointer to const, so the cast is needed; the table entries really are
        // const, and resolving a position must not write through it.
        params.keyData = const_cast<TValue*>(&c.key);
        if (c.status) {
            EXPECT_ERROR_STATUS(params.ResolveAbsolutePosToIndex(c.maxIndex), c.status);
        } else {
            EXPECT_EQ(params.ResolveAbsolutePosToIndex(c.maxIndex), c.index)
                << std::hex << c.key.payload;
        }
        // The row with the unknown keyword is left out, so its needsMax entry is never checked.
        if (c.status != kStatusUnknownPositionKeyword) {
            EXPECT_EQ(params.AbsolutePosNeedsMaxIndex(), c.needsMax) << std::hex << c.key.payload;
        }
    }
    TValue any(kTypeKeyword, kPositionAny);
    TTokGetElementParams params{};
    params.keyData = &any;
    // A fixed seed makes the draws from rand() repeat from run to run. The checks below ask only
    // for the range 1 to 5 and hold for any seed.
    srand(7);
    for (int i = 0; i < 50; ++i) {
        const int32_t index = params.ResolveAbsolutePosToIndex(5);
        EXPECT_GE(index, 1);
        EXPECT_LE(index, 5);
    }
}

// Golden stored forms, low byte first.
TEST_F(TokenTest, FlattenInsideAndOutsideTheCluster) {
    auto* inside = new CObject;
    auto* outside = new CObject;
    TTestCluster cluster;
    // The first object is there so that inside gets index 2 and not 1, which tells a real lookup
    // from a constant.
    cluster.objects = {new CObject, inside};
    TValue part(kTypeInt32, 0x01020304);
    struct TCase {
        TToken token;
        Bytes bytes;
        bool keepsObject;
    };
    // The fifth byte is the length of what follows. The first case has 12: one flag byte, two
    // index bytes and nine bytes of part code. A property tag adds four, making 16. An object
    // outside the cluster leaves just 3, or 7 with a tag.
    const TCase cases[] = {
        {TToken(inside, &part),
         {0x40, 0x40, 0x06, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x48, 0x03, 0x00, 0x04, 0x04, 0x03,
          0x02, 0x01},
         true},
        {TToken(inside, 0x11223344, &part),
         {0x40, 0x40, 0x06, 0x00, 0x10, 0x80, 0x02, 0x00, 0x44, 0x33, 0x22,
          0x11, 0x00, 0x48, 0x03, 0x00, 0x04, 0x04, 0x03, 0x02, 0x01},
         true},
        // Outside: index 0 and never a part code.
        {TToken(outside, &part), {0x40, 0x40, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00}, false},
        {TToken(outside, 0x11223344, &part),
         {0x40, 0x40, 0x06, 0x00, 0x07, 0x80, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11},
         false},
    };
    for (const TCase& c : cases) {
        const Bytes bytes = Flatten(c.token, &cluster);
        EXPECT_EQ(bytes, c.bytes);
        TValue back;
        ASSERT_EQ(Unflatten(bytes, &cluster, &back), 0);
        const auto& token = static_cast<const TToken&>(back);
        // What survives for either kind of object are the user flags, the size and the property
        // tag; an outside object and its part code are lost.
        EXPECT_EQ(token.flags & kValueUserFlags, c.token.flags & kValueUserFlags);
        EXPECT_EQ(token.size, c.token.size);
        EXPECT_EQ(token.Property(), c.token.Property());
        if (c.keepsObject) {
            EXPECT_TRUE(back.Equal(c.token));
        } else {
            EXPECT_EQ(token.Object(), nullptr);
            EXPECT_EQ(token.PartCode(), nullptr);
        }
    }
    // A real use count travels in the flag byte and is taken again on reading.
    TToken real(inside, nullptr);
    real.UseRealUseCount(true);
    const Bytes bytes = Flatten(real, &cluster);
    EXPECT_EQ(bytes[5], 0x40);
    {
        TValue back;
        ASSERT_EQ(Unflatten(bytes, &cluster, &back), 0);
        // One reference belongs to the test, one to real and one to the token just read. When that
        // token leaves the scope the count is 2 again.
        EXPECT_EQ(inside->RefCount(), 3);
    }
    EXPECT_EQ(inside->RefCount(), 2);

    // Without a cluster a token has no stored form.
    TToken plain(inside, nullptr);
    EXPECT_FALSE(plain.CanBeFlattened());
    // An index that the 16-bit field cannot hold is refused, never wrapped.
    cluster.forcedIndex = 0x8000;
    Bytes buffer(64);
    TPtrStream stream(buffer.data(), 64, true);
    EXPECT_ERROR_STATUS(plain.Flatten(&stream, 0, nullptr, &cluster), kStatusBadCluster);
    EXPECT_EQ(stream.GetPos(), 0);
    cluster.forcedIndex = 0x7FFF;
    EXPECT_EQ(Flatten(plain, &cluster)[7], 0x7F);

    for (CObject* o : cluster.objects)
        o->Release();
    inside->Release();
    outside->Release();
}

TEST_F(TokenTest, DamagedStoredFormsFailCleanly) {
    auto* object = new CObject;
    TTestCluster cluster;
    // With a single object, index 1 is the only one that resolves.
    cluster.objects = {object};
    struct TCase {
        Bytes bytes;
        int32_t status;
    };
    const TCase cases[] = {
        // Shorter than the flag byte and index.
        {{0x40, 0x40, 0x06, 0x00, 0x02, 0x00, 0x01}, kStatusStreamPastEnd},
        // The length says more than there is.
        {{0x40, 0x40, 0x06, 0x00, 0x09, 0x00, 0x01, 0x00}, kStatusStreamPastEnd},
        // An index beyond the cluster's objects, and a negative one.
        {{0x40, 0x40, 0x06, 0x00, 0x03, 0x00, 0x02, 0x00}, kStatusBadCluster},
        {{0x40, 0x40, 0x06, 0x00, 0x03, 0x00, 0xFF, 0xFF}, kStatusBadCluster},
        // A property token without room for its tag.
        {{0x40, 0x40, 0x06, 0x00, 0x05, 0x80, 0x01, 0x00, 0x01, 0x02}, kStatusStreamPastEnd},
        // A part code whose length runs past the token's remaining bytes.
        {{0x40, 0x40, 0x06, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x48, 0x03, 0x00, 0x09, 0x04, 0x03,
          0x02, 0x01},
         kStatusStreamPastEnd},
        // Trailing bytes that cannot be a part code.
        {{0x40, 0x40, 0x06, 0x00, 0x05, 0x00, 0x01, 0x00, 0xAA, 0xBB}, kStatusStreamPastEnd},
    };
    for (const TCase& c : cases) {
        TValue back;
        EXPECT_EQ(Unflatten(c.bytes, &cluster, &back), c.status)
            << ::testing::PrintToString(c.bytes);
        // A failed read must leave the target empty, even when the failure comes after the flags
        // or the index were already read.
        EXPECT_TRUE(back.IsEmpty());
    }
    // Some cases fail after naming a valid object, so a hold taken on the way and not returned
    // would show up here.
    EXPECT_EQ(object->ZombieCount(), 0);

    // Part codes that are tokens nest only so deep.
    auto chain = [&](int depth) {
        TValue* part = nullptr;
        for (int i = 0; i < depth; ++i) {
            auto* t = new TToken(object, part);
            // The new token has its own hold on the part code, so the loop gives up its reference;
            // releasing the outermost token later frees the whole chain.
            if (part) part->Release();
            part = t;
        }
        const Bytes bytes = Flatten(*part, &cluster);
        part->Release();
        return bytes;
    };
    TValue shallow;
    EXPECT_EQ(Unflatten(chain(60), &cluster, &shallow), 0);
    TValue deep;
    // Writing sets no limit at this depth, as the bytes are produced before the read starts. The
    // reader refuses, with the same status as for data that runs out.
    EXPECT_EQ(Unflatten(chain(100), &cluster, &deep), kStatusStreamPastEnd);
    EXPECT_TRUE(deep.IsEmpty());
    object->Release();
}

// An object that knows relations of its parts, answering a fixed relation.
class CRelated : public CObject {
public:
    // A second interface of its owner. Reference counting and interface queries go to the owner,
    // so both share one lifetime and the interface can be a plain member.
    class XRelation final : public IVLTokenRelation {
    public:
        explicit XRelation(CRelated* o) : owner(o) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return owner->AcquireInterface(iid);
        }
        int32_t AddRef() override { return owner->AddRef(); }
        int32_t Release() override { return owner->Release(); }
        // Ignores both tokens and records the relation, so a test can see which side was asked and
        // whether it got the converse.
        int32_t TestRelation(const TValue*, int32_t relation, const TToken*) override {
            asked.push_back(relation);
            return answer;
        }
        // Not counted: a reference here would keep the owner alive through its own member.
        CRelated* owner;
        int32_t answer = 0;
        std::vector<int32_t> asked;
    };
    explicit CRelated(int32_t answer) : relation(this) { relation.answer = answer; }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLTokenRelation) {
            // The returned interface carries a reference that the caller has to release; it lands
            // on this object through the forwarding above.
            AddRef();
            return &relation;
        }
        return CObject::AcquireInterface(iid);
    }
    XRelation relation;
};

TEST_F(TokenTest, TestTokenRelationAsksEitherSide) {
    auto* plain = new CObject;
    auto* knowsYes = new CRelated(1);
    auto* knowsNo = new CRelated(-1);
    const TToken p(plain, nullptr), yes(knowsYes, nullptr), no(knowsNo, nullptr);

    EXPECT_EQ(TestTokenRelation(nullptr, 1, &p), kRelationUnknown);
    EXPECT_EQ(TestTokenRelation(&p, 1, &p), kRelationUnknown); // neither knows
    EXPECT_EQ(TestTokenRelation(&yes, 2, &p), 1);
    EXPECT_EQ(knowsYes->relation.asked, std::vector<int32_t>{2});
    // a cannot tell: b is asked with the converse.
    EXPECT_EQ(TestTokenRelation(&no, 2, &yes), 1);
    EXPECT_EQ(knowsYes->relation.asked, (std::vector<int32_t>{2, 4}));
    // Only b knows.
    EXPECT_EQ(TestTokenRelation(&p, 4, &yes), 1);
    EXPECT_EQ(knowsYes->relation.asked.back(), 2);
    // Only the second token knows relations, so the question would have to be turned round, and
    // relation 0 has no converse.
    EXPECT_EQ(TestTokenRelation(&p, 0, &yes), kRelationNoConverse);
    EXPECT_EQ(TestTokenRelation(&p, 1, &no), kRelationUnknown);
    // The converse swaps bits 2 and 4 and keeps bit 1: 3 is 1 + 2 and becomes 5, which is 1 + 4,
    // while 7 has all three and stays 7.
    EXPECT_EQ(ConverseRelation(7), 7);
    EXPECT_EQ(ConverseRelation(3), 5);

    // Lists count only with one element; dead objects never.
    TToken two(plain, nullptr);
    two.AddTokenToList(knowsYes, nullptr, true, false);
    EXPECT_EQ(TestTokenRelation(&two, 1, &yes), kRelationUnknown);
    TValueList one(0, false);
    one.AddElement(const_cast<TToken*>(&yes), true);
    // A list with one element is treated as that element, so the question reaches knowsYes.
    EXPECT_EQ(TestTokenRelation(static_cast<TToken*>(static_cast<TValue*>(&one)), 2, &p), 1);
    auto* dying = new CRelated(1);
    TToken dead(dying, nullptr);
    dying->Release();
    // The second token could answer, but a dead object on the first side already settles the
    // result.
    EXPECT_EQ(TestTokenRelation(&dead, 1, &yes), kRelationUnknown);

    plain->Release();
    knowsYes->Release();
    knowsNo->Release();
}

int32_t gNonObjCalls = 0;
// Returning kStatusNotMyToken passes the value on to the next handler.
int32_t DeclineHandler(const TToken*, TMessage*, uint32_t) {
    ++gNonObjCalls;
    return kStatusNotMyToken;
}
// Accepts 32-bit integers only and returns the tag it was given, so the caller can see that the
// tag arrived unchanged.
int32_t TakeHandler(const TToken* token, TMessage*, uint32_t tag) {
    ++gNonObjCalls;
    return token->Type() == kTypeInt32 ? static_cast<int32_t>(tag) : kStatusNotMyToken;
}

TEST_F(TokenTest, ValuesThatNameNoObjectGoToTheirHandlers) {
    TMessage message(0x71064, nullptr);
    TToken number;
    number.Set(kTypeInt32, 1);
    TToken text;
    text.Set(kTypeUInt16, 1);
    gNonObjCalls = 0;
    {
        TNonObjTokenReg take(&TakeHandler);
        TNonObjTokenReg decline(&DeclineHandler); // newest first, declines
        EXPECT_EQ(number.Message(&message, 0x3B017), 0x3B017);
        // The newer handler was asked first and declined, then the older one answered, hence two
        // calls.
        EXPECT_EQ(gNonObjCalls, 2);
        EXPECT_EQ(text.Message(&message, 0x3B017), kStatusNotHandled);
    }
    // Each registration removes itself in its destructor, so the shared list is empty again after
    // the scope.
    EXPECT_EQ(TNonObjTokenReg::sNonObjTokenReg, nullptr);
}

TEST_F(TokenTest, PropertiesThroughTokensAndLists) {
    auto* object = new CObject;
    TValue out;
    TToken empty;
    EXPECT_EQ(empty.GetProperty(kPropClassTag, &out, 0, false), kStatusRefused);
    TToken number;
    number.Set(kTypeInt32, 1);
    EXPECT_EQ(number.GetProperty(kPropClassTag, &out, 0, false), kStatusTokenObjectGone);
    TToken token(object, nullptr);
    EXPECT_EQ(token.GetProperty(kPropClassTag, &out, 0, false), 0);
    EXPECT_EQ(out.GetTag(), kCObjectClassTag);
    // A list answers the best status: the live object's success among a dead one's failure.
    auto* dying = new CObject;
    // The dead object's token comes first, so the list must go on past its failure to find the
    // success of the live one.
    TToken list(dying, nullptr);
    list.AddTokenToList(object, nullptr, true, false);
    dying->Release();
    TValue listOut;
    EXPECT_EQ(list.GetProperty(kPropClassTag, &listOut, 0, false), 0);
    object->Release();
}

} // namespace
