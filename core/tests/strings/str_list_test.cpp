/*
 * Exercises string lists through their public calls, from insertion and lookup to replacement,
 * cloning and properties, and then the single-string source that can draw on a list. Element sizes
 * are checked to the byte, because the options of a list decide what stands in front of the text:
 * a use count, a key byte, an encoding word or none of these. Indexes count from 1, and 0 means
 * not found. Lists are reference counted, so each test ends by releasing the ones it made with
 * new.
 */
#include "core/strings/access_key_str.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/str_spec.h"
#include "core/kernel/value.h"
#include "core/kernel/temp_ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null answer becomes "(none)", which keeps an element that cannot be read apart from one
// holding an empty text.
std::string At(CStrList* list, int32_t i) {
    CStr s;
    return list->GetAt(i, &s) ? s.ToUTF8() : std::string("(none)");
}

} // namespace

TEST(StrList, UseCountedNamesAreSharedAndSlotsReused) {
    auto* list = new CStrList(nullptr, 0, 0, kStrListUseCounts);
    EXPECT_TRUE(list->ListFlags() & kListReuseSlots) << "use counts imply slot reuse";
    const int32_t body = list->NewIfNotThere(CStr("Body"));
    const int32_t title = list->NewIfNotThere(CStr("Title"));
    EXPECT_EQ(list->NewIfNotThere(CStr("Body")), body);
    EXPECT_EQ(list->UseCountAt(body), 2);
    EXPECT_EQ(list->NewIfNotThere(CStr(u"BODY")), body) << "relaxed equality of string lists";
    EXPECT_EQ(list->UseCountAt(body), 3);
    // The three insertions of the name left a use count of 3, so it takes three deletions before
    // the slot is freed.
    list->DeleteAt(body);
    list->DeleteAt(body);
    list->DeleteAt(body);
    EXPECT_FALSE(list->ElementValid(body));
    // The probe starts with text in it, so finding it empty proves that a failed read clears the
    // caller's string.
    CStr probe("unchanged");
    EXPECT_EQ(list->GetAt(body, &probe), nullptr);
    EXPECT_TRUE(probe.IsEmpty()) << "a freed slot reads as no string";
    EXPECT_EQ(list->InsertInOrder(CStr("Caption")), body) << "the freed slot is reused";
    EXPECT_EQ(At(list, body), "Caption");
    EXPECT_EQ(list->UseCountAt(body), 1);
    EXPECT_EQ(At(list, title), "Title");
    list->Release();
}

TEST(StrList, ElementsKeepTheirEncoding) {
    auto* list = new CStrList(nullptr, 0, 0, 0);
    list->InsertBefore(1, CStr("caf\xE9"));
    list->InsertBefore(2, CStr(u"\u4E2D\u6587"));
    // 4 text bytes + the encoding word.
    EXPECT_EQ(list->ElementSize(1), 6u);
    // Two UTF-16 characters of two bytes each also make four text bytes, and the encoding word
    // brings the size to 6 again.
    EXPECT_EQ(list->ElementSize(2), 6u);
    TSafeObjPtr s(list->GetAt(1, nullptr));
    EXPECT_EQ(static_cast<CStr*>(s.Get())->Encoding(), kStrEncoding8Bit);
    EXPECT_EQ(At(list, 2), "\xE4\xB8\xAD\xE6\x96\x87");
    THandle chars;
    int16_t encoding = 0;
    // The answer counts bytes, not characters, and leaves out the encoding word: two characters
    // give 4.
    EXPECT_EQ(list->GetCharsAddr(2, &chars, &encoding), 4);
    EXPECT_EQ(encoding, kStrEncodingUTF16);
    // The eight-bit element and the UTF-16 argument spell the same word, and the answer for that
    // is 1, not the 0 a strcmp-like comparison would give.
    EXPECT_EQ(list->StrCompare(1, CStr(u"caf\u00E9")), 1);
    // Under flags 3 neither case nor the accent counts. The hash taken with the same flags has to
    // agree as well, or a lookup by hash would miss strings that compare equal.
    EXPECT_TRUE(list->StrEqual(1, CStr("CAFE"), 3));
    EXPECT_EQ(list->HashValue(1, 3), CStr("CAFE").HashValue(3));
    EXPECT_TRUE(list->ReplaceAt(1, CStr("tea")));
    // The same text a second time changes nothing, so the answer turns to false.
    EXPECT_FALSE(list->ReplaceAt(1, CStr("tea")));
    EXPECT_EQ(At(list, 1), "tea");
    // Element 1 shrank from four text bytes to three, so the element behind it is read again to
    // show that it survived the change in size.
    EXPECT_EQ(At(list, 2), "\xE4\xB8\xAD\xE6\x96\x87");
    list->Release();

    // UTF-16 lists store five one-byte characters in ten bytes, plus the use count.
    auto* wide = new CStrList(nullptr, 0, 0, kStrListUTF16 | kStrListUseCounts);
    const int32_t i = wide->InsertInOrder(CStr("hello"));
    // Ten text bytes and a four-byte use count make 14, which leaves no encoding word: in a UTF-16
    // list the option already settles the encoding.
    EXPECT_EQ(wide->ElementSize(i), 14u);
    EXPECT_EQ(At(wide, i), "hello");
    wide->Release();
}

TEST(StrList, SortedListsAndSearch) {
    auto* list = new CStrList(nullptr, 0, 0, kListKeepSorted);
    for (const char* name : {"pear", "Apple", "fig", "banana", "cherry"})
        list->InsertInOrder(CStr(name));
    ASSERT_EQ(list->Count(), 5);
    EXPECT_EQ(At(list, 1), "Apple");
    EXPECT_EQ(At(list, 2), "banana");
    EXPECT_EQ(At(list, 5), "pear");
    // Find answers the exact match even when a nearly equal element comes first.
    list->InsertInOrder(CStr("FIG"));
    uint16_t code = 0;
    const int32_t exact = list->Find(CStr("fig"), 0, &code);
    EXPECT_EQ(At(list, exact), "fig");
    // Bit 1 of the code reports an exact match, while bit 8, tested below, reports one that is
    // only nearly equal.
    EXPECT_EQ(code & 1, 1);
    // No element is spelled "Fig", but both "fig" and "FIG" come near. Either may be answered, so
    // the test asks only for an index other than 0.
    const int32_t nearly = list->Find(CStr("Fig"), 0, &code);
    EXPECT_NE(nearly, 0);
    EXPECT_EQ(code & 8, 8);
    EXPECT_EQ(list->Find(CStr("kiwi"), 0, nullptr), 0);
    // FindEqual with the closest-match flag prefers the exact case.
    EXPECT_EQ(At(list, list->FindEqual(CStr("FIG"), kFindRelaxed, 0)), "FIG");
    EXPECT_EQ(At(list, list->FindEqual(CStr("fig"), kFindRelaxed, 0)), "fig");
    list->Release();

    auto* exactList = new CStrList(nullptr, 0, 0, kStrListExact);
    exactList->InsertInOrder(CStr("Fig"));
    EXPECT_EQ(exactList->Find(CStr("fig"), 0, nullptr), 0) << "an exact list has no near matches";
    exactList->Release();
}

TEST(StrList, CloneNames) {
    auto* list = new CStrList(nullptr, 0, 0, 0);
    CStr out;
    // A name that no element has is answered unchanged.
    list->MakeCloneName(CStr("Heading"), &out);
    EXPECT_EQ(out.ToUTF8(), "Heading");
    list->InsertInOrder(CStr("Heading"));
    list->MakeCloneName(CStr("Heading"), &out);
    EXPECT_EQ(out.ToUTF8(), "Heading Copy");
    list->InsertInOrder(out);
    // With "Heading Copy" taken as well, numbering sets in at 2, and each name added to the list
    // pushes the next answer one further.
    list->MakeCloneName(CStr("Heading"), &out);
    EXPECT_EQ(out.ToUTF8(), "Heading Copy 2");
    list->InsertInOrder(out);
    list->MakeCloneName(CStr("Heading"), &out);
    EXPECT_EQ(out.ToUTF8(), "Heading Copy 3");
    // A copy name gets the numbered copy text of its base, from 1.
    list->MakeCloneName(CStr("Heading Copy"), &out);
    EXPECT_EQ(out.ToUTF8(), "Heading Copy 1");
    list->InsertInOrder(out);
    // A name that already ends in a copy number has that number raised, here from 2 to 3, instead
    // of getting a second suffix.
    list->MakeCloneName(CStr("Heading Copy 2"), &out);
    EXPECT_EQ(out.ToUTF8(), "Heading Copy 3");
    // Without an output string the result comes back as an object of its own, which the holder
    // releases. An empty name stays empty.
    TSafeObjPtr made(list->MakeCloneName(CStr(""), nullptr));
    EXPECT_TRUE(static_cast<CStr*>(made.Get())->IsEmpty());
    list->Release();
}

TEST(StrList, AccessKeyElements) {
    auto* list = new CStrList(nullptr, 0, 0, kStrListAccessKeys);
    CAccessKeyStr key;
    key = CStr("Open");
    key.SetAccessKeyPos(1);
    list->InsertBefore(1, key);
    EXPECT_EQ(list->ElementSize(1), 7u) << "key byte, encoding word, text";
    TSafeObjPtr read(list->GetAt(1, nullptr));
    // Passing no output string lets the list pick the class of the object, so the cast tests what
    // the list really created.
    auto* a = dynamic_cast<CAccessKeyStr*>(read.Get());
    ASSERT_NE(a, nullptr) << "access-key lists read back access-key strings";
    EXPECT_EQ(a->AccessKeyPos(), 1);
    // Reading into a plain string works too, but only the text arrives, as that class has no place
    // for the key.
    CStr plain;
    list->GetAt(1, &plain);
    EXPECT_EQ(plain.ToUTF8(), "Open");
    list->Release();
}

TEST(StrList, ElementProperties) {
    auto* list = new CStrList(nullptr, 0, 0, kStrListIndexToken);
    list->InsertInOrder(CStr("first"));
    list->InsertInOrder(CStr("second"));
    // The parameter names the element wanted, here the second. A result of 0 means success.
    TValue part(kTypeIndex, uintptr_t{2});
    TValue out;
    EXPECT_EQ(list->GetProperty(kPropElementValue, &out, &part, false), 0);
    TSafeObjPtr text(out.AcquireStr());
    EXPECT_EQ(static_cast<CStr*>(text.Get())->ToUTF8(), "second");
    TValue token;
    EXPECT_EQ(list->GetProperty(kPropElementToken, &token, &part, false), 0);
    EXPECT_EQ(token.Type(), kTypeIndex) << "an index-token list answers the index";
    EXPECT_EQ(token.GetIndex(), 2);
    // Index 9 lies past the two elements, so the property call must report an error, that is, a
    // result other than 0.
    TValue missing(kTypeIndex, uintptr_t{9});
    TValue none;
    EXPECT_NE(list->GetProperty(kPropElementValue, &none, &missing, false), 0);
    list->Release();
}

TEST(StrList, CloneCopiesTheStrings) {
    auto* list = new CStrList(nullptr, 0, 0, kStrListUseCounts);
    list->InsertInOrder(CStr("one"));
    list->InsertInOrder(CStr("two"));
    TSafeObjPtr copy(list->SimpleClone(nullptr, 0, 0));
    auto* c = static_cast<CStrList*>(copy.Get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Options(), list->Options());
    EXPECT_EQ(At(c, 2), "two");
    // The clone's element has a use count of 1, just as the original's has after its single
    // insertion.
    EXPECT_EQ(c->UseCountAt(1), 1);
    list->Release();
}

TEST(StrSpec, OneSourceInOrderOfPreference) {
    TStrSpec spec;
    EXPECT_TRUE(spec.IsEmpty());
    char buffer[32];
    // The buffer is uninitialised, so the zero found in its first byte must have been written by
    // this call, even though there is no text to copy.
    EXPECT_EQ(spec.Get(buffer, sizeof buffer, kStrEncoding8Bit), 0);
    EXPECT_EQ(buffer[0], 0);

    auto* list = new CStrList(nullptr, 0, 0, 0);
    list->InsertInOrder(CStr("from the list"));
    spec.SetList(list, 1);
    EXPECT_FALSE(spec.IsEmpty());
    CStr out;
    ASSERT_NE(spec.AsString(&out), nullptr);
    EXPECT_EQ(out.ToUTF8(), "from the list");

    // A resource string reference: list 700, string 27.
    TValue ref(kTypeResStringRef, static_cast<uintptr_t>((27u << 24) | 700u));
    // The string number sits above bit 24 and the list number below it. Setting a new source
    // replaces the previous one, so the text no longer comes from the list.
    spec.Set(&ref, false);
    EXPECT_EQ(spec.Get(buffer, sizeof buffer, kStrEncoding8Bit), 13);
    EXPECT_STREQ(buffer, "The operation");

    // A number converts to a string, which is held.
    TValue number(kTypeInt32, uintptr_t{7});
    spec.Set(&number, false);
    TSafeObjPtr held(spec.AsString(nullptr));
    EXPECT_EQ(static_cast<CStr*>(held.Get())->ToUTF8(), "7");
    unsigned char pascal[8];
    // The result is the number of characters without the length byte, which is checked on its own
    // below.
    EXPECT_EQ(spec.Get(TLengthPrefixed(pascal), sizeof pascal, kStrEncoding8Bit), 1);
    EXPECT_EQ(pascal[0], 1);
    list->Release();
}

// The inline comparison of short runs reads words that overlap at the end: at every length, a
// difference at any place is seen and equal runs are equal.
TEST(StrList, SameBytesSeesADifferenceAtEveryPlace) {
    // The 40 bytes run from 'A' to 'h' without a repeat, so a comparison that read from the wrong
    // place would not find equal bytes by chance.
    std::vector<uint8_t> a(40), b;
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>('A' + i);
    // Length 0 is included: two empty runs are equal, and the inner loop then has no place to
    // alter.
    for (uint32_t n = 0; n <= a.size(); ++n) {
        b = a;
        EXPECT_TRUE(SameBytes(a.data(), b.data(), n)) << n;
        for (uint32_t at = 0; at < n; ++at) {
            // Starting from a fresh copy leaves exactly one byte different. Flipping 0x20 turns
            // 'A' into 'a', so a change of case alone has to be seen.
            b = a;
            b[at] ^= 0x20;
            EXPECT_FALSE(SameBytes(a.data(), b.data(), n)) << n << " at " << at;
        }
    }
}

// Whether an element holds a string's own bytes, in each form a list keeps its elements in: the
// same text in another encoding, a longer or shorter text and a freed element do not.
TEST(StrList, HoldsBytesOfAnswersForTheStringsOwnBytesInEachForm) {
    auto eightBit = [](const char* text, int16_t encoding) {
        CStr s;
        s.Set(text, kStrZeroTerminated, encoding);
        return s;
    };
    for (const uint16_t options :
         {uint16_t{0}, kStrListUseCounts, kStrListUTF16, kStrListAccessKeys,
          uint16_t(kStrListUseCounts | kStrListAccessKeys)}) {
        SCOPED_TRACE(options);
        auto* list = new CStrList(nullptr, 0, 0, options);
        const bool wide = (options & kStrListUTF16) != 0;
        const CStr name = wide ? CStr(u"Style name 12") : CStr("Style name 12");
        const int32_t at = list->InsertBefore(1, name);
        const int32_t empty = list->InsertBefore(2, wide ? CStr(u"") : CStr(""));
        EXPECT_TRUE(list->HoldsBytesOf(at, name));
        // The same characters in the other width are different bytes, so this must fail although a
        // comparison of the texts would succeed.
        EXPECT_FALSE(list->HoldsBytesOf(at, wide ? CStr("Style name 12") : CStr(u"Style name 12")));
        if (!wide) {
            // Here the text bytes agree and only the encoding word differs, which is enough for a
            // no.
            EXPECT_FALSE(list->HoldsBytesOf(at, eightBit("Style name 12", 0x100)));
        }
        EXPECT_FALSE(list->HoldsBytesOf(at, wide ? CStr(u"Style name 1") : CStr("Style name 1")));
        EXPECT_FALSE(
            list->HoldsBytesOf(at, wide ? CStr(u"Style name 123") : CStr("Style name 123")));
        // The length is the same and only the last character differs, so neither a length check
        // nor a comparison of the beginning can settle it.
        EXPECT_FALSE(list->HoldsBytesOf(at, wide ? CStr(u"Style name 13") : CStr("Style name 13")));
        EXPECT_FALSE(list->HoldsBytesOf(at, CStr()));
        EXPECT_EQ(list->HoldsBytesOf(empty, CStr()),
                  !wide); // an empty wide text has no bytes at all
        // The list has two elements, so 3 is just past the end and 0 just before the start. Both
        // must answer no.
        EXPECT_FALSE(list->HoldsBytesOf(3, name));
        EXPECT_FALSE(list->HoldsBytesOf(0, name));
        list->Release();
    }
}

// Replacing answers whether the element changed, in the encoding word as in the text, and keeps
// the use count in front of it.
TEST(StrList, ReplacingAnswersWhetherTheElementChangedAndKeepsTheUseCount) {
    auto withEncoding = [](const char* text, int16_t encoding) {
        CStr s;
        s.Set(text, kStrZeroTerminated, encoding);
        return s;
    };
    struct Case {
        const char* what;
        CStr next;
        bool changed;
        uint32_t size; // of the element, after the use count
    };
    // Sizes are the text bytes plus a two-byte encoding word: "Body text" gives 9 + 2 = 11, its
    // wide form 18 + 2 = 20, and an empty text still 2.
    const Case cases[] = {
        {"the same text", CStr("Body text"), false, 11},
        {"one letter", CStr("Body test"), true, 11},
        {"another encoding", withEncoding("Body text", 0x100), true, 11},
        {"longer", CStr("Body text 2"), true, 13},
        {"shorter", CStr("Body"), true, 6},
        {"empty", CStr(""), true, 2},
        {"wide", CStr(u"Body text"), true, 20},
    };
    for (const uint16_t options : {uint16_t{0}, kStrListUseCounts}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (options ? ", use-counted" : ""));
            auto* list = new CStrList(nullptr, 0, 0, options);
            list->InsertBefore(1, CStr("Heading"));
            const int32_t at = list->InsertBefore(2, CStr("Body text"));
            // This second use raises the count to 2 in a use-counted list. A list without counts
            // goes on answering 1 for a valid element, as checked below.
            list->UseAt(at);
            EXPECT_EQ(list->ReplaceAt(at, c.next), c.changed);
            EXPECT_EQ(list->ElementSize(at), c.size + (options ? 4u : 0u));
            EXPECT_TRUE(list->HoldsBytesOf(at, c.next));
            EXPECT_EQ(list->UseCountAt(at), options ? 2 : 1);
            EXPECT_EQ(At(list, 1), "Heading");
            // Repeating the replacement must answer false in every case, as the element now holds
            // exactly these bytes.
            EXPECT_FALSE(list->ReplaceAt(at, c.next));
            list->Release();
        }
    }
}
