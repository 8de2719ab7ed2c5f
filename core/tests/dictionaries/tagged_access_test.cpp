/*
 * Builds blocks of tagged elements, reads them back and compares the raw bytes, sizes and status
 * answers. An element is a four-byte tag, a length of one, two or four bytes and then its data,
 * and elements lie in ascending tag order behind an optional header. The same editing calls run
 * over a growing heap buffer, over plain memory of fixed size and over an element of a list. Find
 * sets a cursor that Resize and Remove(0) then act on, so the order of calls matters. Blocks whose
 * lengths do not fit are expected to throw while being walked, and the list tests also check when
 * a change marks the owning cluster.
 */
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "core/kernel/stream.h"
#include "core/dictionaries/tagged_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The copy keeps the machine's own byte order, so on a little-endian machine 0x1234 becomes 34 12
// 00 00, which is how the block stores it.
Bytes Tag(uint32_t tag) {
    Bytes b(4);
    std::memcpy(b.data(), &tag, 4);
    return b;
}

// Copies what follows the header up to the end of the buffer, so a comparison with it also fails
// on surplus bytes at the end. The header must not be larger than the buffer.
Bytes Block(const TTaggedMallocAccess& a, int header = 0) {
    return Bytes(a.Buffer() + header, a.Buffer() + a.BufferSize());
}

// Takes a plain function pointer, so a lambda passed here must capture nothing; the access it
// works on comes in as the argument. An answer of 0 means that nothing was thrown.
int32_t ErrorOf(void (*f)(XTaggedAccess*), XTaggedAccess* a) {
    try {
        f(a);
    } catch (CException* e) {
        // The code is read before the release, because the exception may be gone after it.
        const int32_t code = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
        return code;
    }
    return 0;
}

TEST(TaggedAccess, LengthsTakeOneTwoOrFourBytes) {
    struct Case {
        uint32_t size;
        Bytes length;
    };
    // The top bits of the first length byte tell its width, and the value follows high byte first.
    // 200 does not fit in seven bits and becomes 80 C8; 20000 is 0x4E20, too large for fourteen
    // bits, and takes four bytes starting with C0. A size of 0 still writes a length byte.
    const std::vector<Case> cases = {
        {100, {100}}, {200, {0x80, 0xC8}}, {20000, {0xC0, 0x00, 0x4E, 0x20}}, {0, {0}}};
    for (const auto& c : cases) {
        TTaggedMallocAccess a(6);
        const Bytes data(c.size, 0x5A);
        // The element is new in each case, so even the empty one counts as a change.
        EXPECT_EQ(a.SetData(0x1234, data.data(), c.size), kStatusChanged);
        const Bytes tag = Tag(0x1234);
        Bytes expected(tag.size() + c.length.size() + data.size());
        std::copy(tag.begin(), tag.end(), expected.begin());
        std::copy(c.length.begin(), c.length.end(), expected.begin() + 4);
        std::copy(data.begin(), data.end(),
                  expected.begin() + 4 + static_cast<long>(c.length.size()));
        EXPECT_EQ(Block(a, 6), expected);
        EXPECT_EQ(Bytes(a.Buffer(), a.Buffer() + 6), Bytes(6, 0)); // the header stays
    }
}

TEST(TaggedAccess, ElementsStayInAscendingTagOrder) {
    TTaggedMallocAccess a(0);
    const uint8_t five = 5, three = 3, four = 4;
    a.SetData(5, &five, 1);
    a.SetData(3, &three, 1);
    a.SetData(4, &four, 1);
    // SetData would find the existing tag 4 and replace its data; Insert adds another element
    // beside it.
    a.Insert(4, 0, false); // a second element of tag 4 goes after the first
    // As a signed number this tag would be negative and sort first; it must come last, which shows
    // that tags compare as unsigned.
    a.SetData(0x80000000u, &five, 1);
    std::vector<uint32_t> tags;
    uint32_t tag = 0;
    int32_t size = 0;
    // The walk ends at a null data pointer, so the element of size 0 must still give a pointer
    // that is not null, or tags 5 and 0x80000000 would be missed.
    for (void* p = a.First(&tag, &size, nullptr); p; p = a.Next(&tag, &size, nullptr))
        tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{3, 4, 4, 5, 0x80000000u}));
    uint8_t out = 0;
    EXPECT_EQ(a.GetData(3, &out, 1), 1);
    EXPECT_EQ(out, 3);
    // An absent tag answers -1, which keeps it apart from an element that is there but empty.
    EXPECT_EQ(a.GetData(9, &out, 1), -1);
}

TEST(TaggedAccess, ElementsOfEqualTagsKeepTheirOrderOfInsertion) {
    TTaggedMallocAccess a(0);
    const uint8_t before = 1, after = 9;
    a.SetData(2, &before, 1);
    a.SetData(8, &after, 1);
    // Three elements of tag 5, told apart by their first byte.
    for (uint8_t k = 1; k <= 3; ++k) {
        auto* p = static_cast<uint8_t*>(a.Insert(5, 1, false));
        ASSERT_NE(p, nullptr);
        *p = static_cast<uint8_t>(0x50 + k);
    }
    std::vector<std::pair<uint32_t, uint8_t>> seen;
    uint32_t tag = 0;
    int32_t size = 0;
    for (void* p = a.First(&tag, &size, nullptr); p; p = a.Next(&tag, &size, nullptr))
        seen.emplace_back(tag, *static_cast<uint8_t*>(p));
    // Tags 2 and 8 stand on either side, so a new element put before its equals or past the end of
    // its run would show up here.
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {2, 1}, {5, 0x51}, {5, 0x52}, {5, 0x53}, {8, 9}};
    EXPECT_EQ(seen, expected);
}

TEST(TaggedAccess, ResizingMovesTheFollowingElements) {
    TTaggedMallocAccess a(0);
    const Bytes hundred(100, 1), tail(10, 2);
    a.SetData(1, hundred.data(), 100);
    a.SetData(2, tail.data(), 10);
    // 120 bytes: 4 + 1 + 100 for tag 1 and 4 + 1 + 10 for tag 2.
    const int32_t before = a.BufferSize();
    // Resize takes no tag; it works on the element that this call leaves under the cursor.
    ASSERT_NE(a.Find(1, nullptr, nullptr, true), nullptr);
    bool changed = false;
    auto* data = static_cast<uint8_t*>(a.Resize(200, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(data[0], 1); // the kept bytes
    // 100 more data bytes, and one more for the length, since 200 needs the two-byte form: 120
    // becomes 221.
    EXPECT_EQ(a.BufferSize(), before + 101);
    Bytes out(10);
    EXPECT_EQ(a.GetData(2, out.data(), 10), 10);
    EXPECT_EQ(out, tail);
    // The GetData in between looked up tag 2, so the cursor has to be put back on tag 1 before the
    // next Resize.
    ASSERT_NE(a.Find(1, nullptr, nullptr, true), nullptr);
    a.Resize(5, &changed);
    // The length is back to one byte: 4 + 1 + 5 for tag 1 and 15 for tag 2 make 25, which is 120 -
    // 95.
    EXPECT_EQ(a.BufferSize(), before - 95);
    EXPECT_EQ(a.GetData(2, out.data(), 10), 10);
    EXPECT_EQ(out, tail);
    ASSERT_NE(a.Find(1, nullptr, nullptr, true), nullptr);
    a.Resize(5, &changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(a.IsWellFormed());
}

TEST(TaggedAccess, TypedDataAndChangeAnswers) {
    TTaggedMallocAccess a(0);
    const uint32_t value = 0xCAFEBABE;
    EXPECT_EQ(a.SetTypedData(7, 0x33000, &value, 4), kStatusChanged);
    EXPECT_EQ(a.SetTypedData(7, 0x33000, &value, 4), 0);
    EXPECT_EQ(a.SetTypedData(7, 0x44000, &value, 4), 0); // a changed type id alone
    uint32_t out = 0;
    // A type id that does not match answers -2, unlike the -1 of a missing tag, and leaves the
    // output as it was.
    EXPECT_EQ(a.GetTypedData(7, 0x33000, &out, 0), -2);
    EXPECT_EQ(out, 0u);
    // The type id was replaced although the call before answered 0. A size of 0 sets no limit
    // here: all four bytes are copied.
    EXPECT_EQ(a.GetTypedData(7, 0x44000, &out, 0), 4);
    EXPECT_EQ(out, value);
    EXPECT_EQ(a.GetTypedData(8, 0x44000, &out, 0), -1);
    const uint64_t wide = 1;
    EXPECT_EQ(a.SetTypedData(7, 0x44000, &wide, 8), kStatusChanged);
    int32_t size = 0;
    uint32_t type = 0;
    EXPECT_NE(a.Find(7, &size, &type, false), nullptr);
    // The size leaves out the four bytes of the type id when the type is asked for: 8, not 12.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(type, 0x44000u);
}

TEST(TaggedAccess, FindTypedWalksElementsOfTheSameTag) {
    TTaggedMallocAccess a(0);
    const uint32_t one = 1, two = 2;
    // Written by hand as typed data is laid out: four bytes of type id, then the value, 8 bytes in
    // all.
    auto* p = static_cast<uint8_t*>(a.Insert(9, 8, false));
    const uint32_t typeA = 0xA0, typeB = 0xB0;
    std::memcpy(p, &typeA, 4);
    std::memcpy(p + 4, &one, 4);
    p = static_cast<uint8_t*>(a.Insert(9, 8, false));
    std::memcpy(p, &typeB, 4);
    std::memcpy(p + 4, &two, 4);
    int32_t size = 0;
    // The first element of tag 9 has the other type id, so the search must go on to the next of
    // the same tag instead of giving up.
    const void* found = a.FindTyped(9, typeB, &size, false);
    ASSERT_NE(found, nullptr);
    uint32_t value = 0;
    std::memcpy(&value, found, 4);
    EXPECT_EQ(value, two);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(a.FindTyped(9, 0xC0, &size, false), nullptr);
}

TEST(TaggedAccess, RemoveAtTheCursorOrByTag) {
    TTaggedMallocAccess a(0);
    const uint8_t b = 1;
    a.SetData(1, &b, 1);
    a.SetData(2, &b, 1);
    a.SetData(3, &b, 1);
    ASSERT_NE(a.Find(2, nullptr, nullptr, false), nullptr);
    // Tag 0 stands for the element under the cursor, here tag 2 from the Find above.
    EXPECT_TRUE(a.Remove(0));
    EXPECT_EQ(a.Find(2, nullptr, nullptr, false), nullptr);
    EXPECT_FALSE(a.Remove(2));
    EXPECT_TRUE(a.Remove(3));
    EXPECT_TRUE(a.Remove(1));
    // With a header of 0 bytes, removing the last element leaves nothing at all, and First must
    // cope with that.
    EXPECT_EQ(a.BufferSize(), 0);
    EXPECT_EQ(a.First(nullptr, nullptr, nullptr), nullptr);
}

TEST(TaggedAccess, SearchStartsAtTheCursorAndWraps) {
    TTaggedMallocAccess a(0);
    const uint8_t b = 1;
    for (uint32_t t = 1; t <= 5; ++t)
        a.SetData(t, &b, 1);
    // Moves the cursor to tag 4, so that the search for 2 has to wrap round to the start and the
    // one for 5 has to go forward again.
    EXPECT_NE(a.Find(4, nullptr, nullptr, false), nullptr);
    EXPECT_NE(a.Find(2, nullptr, nullptr, false), nullptr); // before the cursor
    EXPECT_NE(a.Find(5, nullptr, nullptr, false), nullptr);
}

TEST(TaggedAccess, BlocksWhoseLengthsRunPastTheirEndAreErrors) {
    // The sixth block starts with a valid empty element of five bytes, so its error shows only on
    // the step to the second, which claims 127 bytes with none left.
    const std::vector<Bytes> corrupt = {
        {1, 0, 0, 0, 5, 'a', 'b'},            // data cut short
        {1, 0, 0, 0, 0x80},                   // two-byte length cut short
        {1, 0, 0, 0, 0xC0, 0, 0},             // four-byte length cut short
        {1, 0, 0, 0, 0xFF},                   // no length at all
        {1, 0, 0},                            // tag cut short
        {1, 0, 0, 0, 0, 2, 0, 0, 0, 0x7F},    // second element runs past the end
        {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}, // a huge length
    };
    for (const Bytes& bytes : corrupt) {
        Bytes memory = bytes;
        // The access works directly on the vector's memory, which must outlive it.
        XTaggedAccess a(THandle(memory.data()), 0, static_cast<int32_t>(memory.size()));
        EXPECT_FALSE(a.IsWellFormed());
        auto walk = [](XTaggedAccess* x) {
            for (void* p = x->First(nullptr, nullptr, nullptr); p;
                 p = x->Next(nullptr, nullptr, nullptr)) {
            }
        };
        EXPECT_EQ(ErrorOf(walk, &a), kStatusStreamPastEnd);
        // Tag 77 is above every tag in these blocks, so the search cannot stop early and has to
        // run into the broken element.
        EXPECT_EQ(ErrorOf([](XTaggedAccess* x) { x->Find(77, nullptr, nullptr, false); }, &a),
                  kStatusStreamPastEnd);
    }
}

TEST(TaggedAccess, APlainBlockIsEditedInPlaceButCannotGrow) {
    TTaggedMallocAccess built(0);
    const uint8_t b[3] = {1, 2, 3};
    built.SetData(1, b, 3);
    built.SetData(2, b, 2);
    // 15 bytes: 4 + 1 + 3 for tag 1 and 4 + 1 + 2 for tag 2.
    Bytes memory(built.Buffer(), built.Buffer() + built.BufferSize());
    XTaggedAccess a(THandle(memory.data()), 0, static_cast<int32_t>(memory.size()));
    const uint8_t x[3] = {7, 8, 9};
    EXPECT_EQ(a.SetData(1, x, 3), kStatusChanged);
    // The first data byte lies after four bytes of tag and one of length; seeing 7 in the vector
    // shows that the edit was made in place.
    EXPECT_EQ(memory[5], 7);
    EXPECT_TRUE(a.Remove(1));
    EXPECT_EQ(a.BlockSize(), 7);
    try {
        // The new element needs 8 bytes, just what the removal of tag 1 gave up, yet the block may
        // not grow even back to its first size.
        a.SetData(3, x, 3);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCMemoryExceptionClassTag));
        e->Release();
    }
    // The failed insertion must leave the remaining element and the size as they were.
    EXPECT_EQ(a.BlockSize(), 7);
    EXPECT_TRUE(a.IsWellFormed());
}

TEST(TaggedAccess, InterfaceIdentityAndCounting) {
    // Made with new because the last Release deletes it. The count starts at 1, the two interfaces
    // acquired bring it to 3, and the refused one adds nothing.
    auto* a = new TTaggedMallocAccess(4);
    IVLUnknown* unknown = a->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(unknown, static_cast<IVLUnknown*>(a));
    EXPECT_EQ(a->AcquireInterface(IID_ICObject), nullptr);
    IVLUnknown* same = a->AcquireInterface(IID_ITaggedAccess);
    EXPECT_EQ(same, unknown);
    EXPECT_EQ(a->Release(), 2);
    EXPECT_EQ(a->Release(), 1);
    EXPECT_EQ(a->Release(), 0); // deleted
}

TEST(TaggedAccess, ACopyOfStoredBytesIsRead) {
    TTaggedMallocAccess built(0);
    const uint32_t v = 42;
    built.SetTypedData(0x10, 0x33000, &v, 4);
    TTaggedMallocAccess copy(0);
    copy.ReadBytes(built.Buffer(), built.BufferSize());
    uint32_t out = 0;
    EXPECT_EQ(copy.GetTypedData(0x10, 0x33000, &out, 4), 4);
    EXPECT_EQ(out, v);
    // The elements go and a header of three bytes is all that remains.
    copy.Clear(3);
    EXPECT_EQ(copy.BufferSize(), 3);
    EXPECT_EQ(copy.GetData(0x10, &out, 4), -1);
}

TEST(TaggedAccess, StringsTypedAndUntyped) {
    TTaggedMallocAccess a(0);
    CStr text(u"Grüße");
    EXPECT_EQ(a.SetString(0x40, &text, 0), kStatusChanged);
    // The flag 0x0001 stores the string without its type id, and the read of tag 0x41 below must
    // pass the same flag.
    EXPECT_EQ(a.SetString(0x41, &text, 0x0001), kStatusChanged);
    uint32_t type = 0;
    int32_t size = 0;
    ASSERT_NE(a.Find(0x40, &size, &type, false), nullptr);
    EXPECT_EQ(type, kCStrClassTag);
    // Given no string to fill, GetString makes one, which the caller has to release.
    CStr* made = a.GetString(0x40, nullptr, 0, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ToUTF16(), u"Grüße");
    made->Release();
    CStr into("old");
    EXPECT_EQ(a.GetString(0x41, &into, 0, 0x0001), &into);
    EXPECT_EQ(into.ToUTF16(), u"Grüße");
    // A missing tag answers null and also empties the string passed in, so no old text is left to
    // be taken for the stored one.
    EXPECT_EQ(a.GetString(0x42, &into, 0, 0), nullptr);
    EXPECT_TRUE(into.IsEmpty());
    // A longer string resizes the element in place.
    CStr longer(std::u16string(300, u'x').c_str());
    a.SetString(0x40, &longer, 0);
    CStr back;
    a.GetString(0x40, &back, 0, 0);
    EXPECT_EQ(back.Len(), 300);
    EXPECT_TRUE(a.IsWellFormed());
}

using TaggedValueTest = KernelTest;

TEST_F(TaggedValueTest, ValuesRoundTrip) {
    TTaggedMallocAccess a(0);
    TValue number;
    number.Set(kTypeInt32, 0x12345678);
    EXPECT_EQ(a.SetValue(&number, 0x60, 0), kStatusChanged);
    TValue tagged;
    tagged.Set(kTypeTag, 0xABC);
    // A tag of 0 makes the value's type serve as the tag, so it is read back below under kTypeTag.
    a.SetValue(&tagged, 0, 0); // under its own type id
    TValue out;
    ASSERT_TRUE(a.GetValue(0x60, &out, 0, 0));
    EXPECT_EQ(out.Type(), kTypeInt32);
    EXPECT_EQ(out.GetInt32(), 0x12345678);
    TValue outTag;
    ASSERT_TRUE(a.GetValue(kTypeTag, &outTag, 0, 0));
    EXPECT_EQ(outTag.Type(), kTypeTag);
    EXPECT_FALSE(a.GetValue(0x61, &out, 0, 0));
    EXPECT_TRUE(a.IsWellFormed());
}

using TaggedListAccessTest = KernelTest;

TEST_F(TaggedListAccessTest, BlocksInListElementsGrowAndShrinkTheElement) {
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    const uint8_t header[4] = {9, 9, 9, 9};
    list->InsertBefore(1, header, 4, false);
    list->InsertBefore(2, "after", 5, false);
    {
        // The block starts after the four header bytes of element 1, which the edits must leave
        // alone.
        TTaggedListAccess a(list, 1, 4);
        const Bytes data(200, 7);
        EXPECT_EQ(a.SetData(3, data.data(), 200), kStatusChanged);
        const uint8_t one = 1;
        a.SetData(1, &one, 1);
        // The header, then 6 bytes for tag 1 and 206 for tag 3, whose length takes two bytes: 216
        // in all.
        EXPECT_EQ(list->ElementSize(1), 4u + (4 + 1 + 1) + (4 + 2 + 200));
        // Detached around a change of another element, then attached again.
        EXPECT_FALSE(a.Detach(true));
        // The other element grows from 5 to 16 bytes while the access is detached; after attaching
        // again, the data of tag 3 must still be found.
        list->ReplaceAt(2, "after the change", 16);
        EXPECT_TRUE(a.Detach(false));
        Bytes out(200);
        EXPECT_EQ(a.GetData(3, out.data(), 200), 200);
        EXPECT_EQ(out, data);
        EXPECT_TRUE(a.Remove(3));
        EXPECT_EQ(list->ElementSize(1), 4u + 6u);
    }
    uint8_t element[16] = {};
    uint32_t size = 0;
    list->GetAt(1, element, sizeof element, &size);
    EXPECT_EQ(Bytes(element, element + 4), Bytes(header, header + 4)); // the header stays
    // A copy of the stored element reads the same.
    TTaggedMallocAccess copy(0);
    copy.ReadData(list, 1, 4);
    uint8_t value = 0;
    EXPECT_EQ(copy.GetData(1, &value, 1), 1);
    EXPECT_EQ(value, 1);
    char other[32] = {};
    list->GetAt(2, other, sizeof other, &size);
    EXPECT_EQ(std::string(other, size), "after the change");
    list->Release();
}

// An element set again to what it holds leaves a stored list untouched: the list's cluster is
// not marked, so that a window's state kept unchanged at a save writes nothing. Other bytes, a
// new size or a new type id are a change, and mark it.
TEST_F(TaggedListAccessTest, AnElementSetToWhatItHoldsLeavesTheListsClusterUnmarked) {
    TTestClusterItem item;
    CObject* head = new CObject(item.Handle(), TClassInstanceSize(sizeof(CObject)));
    item.head = head;
    auto* list = new CVarList(head, 0, 0, 0, 0);
    // An empty element is enough to begin with: the access below builds its block in it.
    list->InsertBefore(1, "", 0, false);
    const uint32_t value = 0x01020304;
    const uint64_t wide = 7;
    {
        TTaggedListAccess a(list, 1, 0);
        EXPECT_EQ(a.SetTypedData(5, 0x33000, &value, 4), kStatusChanged);
        EXPECT_EQ(a.SetData(6, "ab", 2), kStatusChanged);
    }
    struct Case {
        const char* what;
        uint32_t tag;
        bool typed;
        uint32_t type;
        const void* data;
        uint32_t size;
        bool marks;
    };
    // The cases build on one another, so their order counts. "ac" replaces "ab" only after both
    // cases that must not mark, and the type id alone becomes 0x44000 before the size changes
    // under that same id.
    const Case cases[] = {
        {"the same typed bytes", 5, true, 0x33000, &value, 4, false},
        {"the same plain bytes", 6, false, 0, "ab", 2, false},
        {"the same size, no bytes given", 6, false, 0, nullptr, 2, false},
        {"other bytes", 6, false, 0, "ac", 2, true},
        {"another type id alone", 5, true, 0x44000, &value, 4, true},
        {"another size", 5, true, 0x44000, &wide, 8, true},
        {"a new element", 9, false, 0, "x", 1, true},
    };
    for (const Case& c : cases) {
        // Cleared before the access is made, so the flag shows what this one case does.
        head->ClearClusterDirty();
        TTaggedListAccess a(list, 1, 0);
        if (c.typed)
            a.SetTypedData(c.tag, c.type, c.data, c.size);
        else
            a.SetData(c.tag, c.data, c.size);
        // Checked while the access still exists, so the mark must come from the set call and not
        // from the end of the access.
        EXPECT_EQ((head->Flags() & kObjClusterDirty) != 0, c.marks) << c.what;
    }
    {
        TTaggedListAccess a(list, 1, 0);
        uint64_t out = 0;
        EXPECT_EQ(a.GetTypedData(5, 0x44000, &out, sizeof out), 8);
        EXPECT_EQ(out, wide);
        char plain[2] = {};
        EXPECT_EQ(a.GetData(6, plain, 2), 2);
        EXPECT_EQ(std::string(plain, 2), "ac");
    }
    list->Release();
    head->Release();
}

} // namespace
