/*
 * Drives text templates from parameter to finished string, then access-key strings and the
 * adaptors that lend out a string's characters. A template goes through ProcessParams, which fills
 * in references such as ^0, picks one alternative of each bracketed group and scans inserted text
 * again within a bound. Parameters count from 0, while character positions count from 1. An
 * adaptor may convert the string it is given, and it marks the string as in use until its own
 * scope ends, so the inner blocks in those tests matter.
 */
#include "core/strings/access_key_str.h"
#include "core/strings/character.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"
#include "core/strings/string_access.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A parameter list of texts and numbers.
class TParams {
public:
    TParams& Text(const char* t) { return Add(new CStr(t)); }
    TParams& Text16(const char16_t* t) { return Add(new CStr(t)); }
    TParams& Number(int32_t n) {
        // Going through uint32_t keeps a negative number from being sign-extended where uintptr_t
        // has 64 bits: -1 is stored as 0xFFFFFFFF.
        TValue v(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(n)));
        list.AddElement(&v, true);
        return *this;
    }
    const TValueList* Get() const { return &list; }

private:
    // Takes over the caller's reference to the new string. The value must hold one of its own,
    // because this one is given up before the list receives the element.
    TParams& Add(CStr* s) {
        TValue v(s, kCStrClassTag);
        s->Release();
        list.AddElement(&v, true);
        return *this;
    }

    TValueList list{4, false};
};

// Drops the answer whether anything was replaced and gives only the resulting text. Tests that
// need the answer or the encoding call ProcessParams themselves.
std::string Fill(const char* templ, const TParams& p, uint16_t flags = 0) {
    CStr s(templ);
    s.ProcessParams(p.Get(), nullptr, nullptr, flags);
    return s.ToUTF8();
}

// An object with one property, for tag references.
class CNamedThing : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == 0x12345678) {
            out->Set(kTypeInt32, 42);
            return 0;
        }
        // Any other tag goes to the base class, so an unknown tag reference fails in the ordinary
        // way and its text stays in the template.
        return CObject::GetProperty(tag, out, parameter, flag);
    }
};

} // namespace

TEST(StrParams, ReplaceParamAllOrFirst) {
    CStr s("^1 and ^1 but ^2");
    CStr r("X");
    // Without a result structure every reference to the parameter is replaced; passing one, as
    // below, stops after the first and reports where it was.
    EXPECT_TRUE(s.ReplaceParam(&r, 1));
    EXPECT_EQ(s.ToUTF8(), "X and X but ^2");

    CStr t("^1 and ^1");
    TReplRslt where;
    EXPECT_TRUE(t.ReplaceParam(&r, 1, &where));
    EXPECT_EQ(t.ToUTF8(), "X and ^1");
    EXPECT_EQ(where.position, 1);
    // The length is that of the inserted "X", not of the two-character reference it replaced.
    EXPECT_EQ(where.length, 1);

    CStr none("no refs ^ here");
    EXPECT_FALSE(none.ReplaceParam(&r, 1, &where));
    // A failed search overwrites the position left by the earlier call with -1.
    EXPECT_EQ(where.position, -1);

    // A replacement that holds its own reference is not replaced again.
    CStr self("<^0>");
    CStr again("^0^0");
    // The replacement names the same parameter twice, so scanning it again would never come to an
    // end.
    EXPECT_TRUE(self.ReplaceParam(&again, 0));
    EXPECT_EQ(self.ToUTF8(), "<^0^0>");

    // Another marker, and a null replacement that deletes.
    CStr pct("100%3 done");
    TChar marker{};
    marker = '%';
    EXPECT_TRUE(pct.ReplaceParam(nullptr, 3, marker, nullptr));
    EXPECT_EQ(pct.ToUTF8(), "100 done");
}

TEST(StrParams, ParameterReferences) {
    TParams p;
    p.Text("Report").Number(3).Text16(u"\u4E2D");
    EXPECT_EQ(Fill("Saving ^0 (^1 pages)", p), "Saving Report (3 pages)");
    EXPECT_EQ(Fill("^2!", p), "\xE4\xB8\xAD!");
    // A reference to an element the list lacks is deleted; a negative one too.
    EXPECT_EQ(Fill("(^5)", p), "()");
    // The group has one alternative, and that is empty, so the brackets vanish too; the round
    // brackets above are plain text and stay.
    EXPECT_EQ(Fill("[^5]", p), "") << "a group on a missing parameter takes its only alternative";
    // In ASCII '/' comes right before '0', so "^/" reads as index -1.
    EXPECT_EQ(Fill("a^/b", p), "ab");
    // Escapes keep the next character as plain text.
    EXPECT_EQ(Fill("#^0 and ## and #[", p), "^0 and # and [");
    // Without a parameter list, references stay.
    CStr s("keep ^0");
    EXPECT_FALSE(s.ProcessParams(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(s.ToUTF8(), "keep ^0");
    // An eight-bit template filled with a UTF-16 text becomes UTF-16.
    CStr wide("x ^2");
    EXPECT_TRUE(wide.ProcessParams(p.Get(), nullptr, nullptr, 0));
    EXPECT_EQ(wide.Encoding(), kStrEncodingUTF16);
    CStr narrow("x ^0");
    EXPECT_TRUE(narrow.ProcessParams(p.Get(), nullptr, nullptr, 0));
    EXPECT_EQ(narrow.Encoding(), kStrEncoding8Bit);
}

TEST(StrParams, TagAndFetchedReferences) {
    auto* thing = new CNamedThing;
    TParams p;
    p.Text("unused");
    // A backslash and eight hex digits ask the object for a property, and @0 repeats the first
    // value fetched that way. Nothing was fetched second, so @1 stays, and so does the tag the
    // object does not know.
    CStr s("value \\12345678, again @0, missing @1, unknown \\0000000A");
    EXPECT_TRUE(s.ProcessParams(p.Get(), thing, nullptr, 0));
    EXPECT_EQ(s.ToUTF8(), "value 42, again 42, missing @1, unknown \\0000000A");
    thing->Release();

    // A record's element by key comes first.
    TRecord record(0x12340, 2);
    CStr* name = new CStr("from record");
    TValue v(name, kCStrClassTag);
    name->Release();
    record.AddElement(0x12345678, &v, true);
    CStr r("\\12345678");
    // No object is passed, so the text can only come from the record.
    EXPECT_TRUE(r.ProcessParams(&record, nullptr, nullptr, 0));
    EXPECT_EQ(r.ToUTF8(), "from record");
}

TEST(StrParams, ChoiceGroups) {
    // The number picks an alternative, starting from 1, and one past the end takes the last. "~"
    // puts a case for 0 in front, and "<2>" makes 2 the first number, so 3 gives "b". The byte
    // 0xA7 and a digit redirect to another alternative, counted from 0. The literals are split
    // after it because a hex escape would otherwise swallow the digit.
    struct Case {
        const char* templ;
        int32_t number;
        // Flag 1 changes what a number past the end selects: 5 with two alternatives gives the
        // first instead of the last.
        uint16_t flags;
        const char* expected;
    } cases[] = {
        {"[^0~none`one`many]", 3, 0, "many"},
        {"[^0~none`one`many]", 1, 0, "one"},
        {"[^0~none`one`many]", 0, 0, "none"},
        {"[^0one`two]", 1, 0, "one"},
        {"[^0one`two]", 2, 0, "two"},
        {"[^0one`two]", 5, 0, "two"},
        {"[^0one`two]", 5, 1, "one"},
        {"[^0a`b`\xA7"
         "0]",
         3, 0, "a"},
        {"[^0zero`one`\xA7"
         "1]",
         3, 0, "one"},
        {"[^0only]", 7, 0, "only"},
        {"[^0only]", 7, 1, "only"},
        {"[^0\xA7`x]", 1, 0, "\xA7"},
        {"[^0<2>a`b`c]", 3, 0, "b"},
        {"[^0<-1>a`b`c]", 0, 0, "b"},
        {"^0 [^0file`files]", 2, 0, "2 files"},
        {"[^0no closing", 1, 0, "[^0no closing"},
        {"[^0a`[^0x`y]]", 2, 0, "y"},
        {"] and [ plain", 1, 0, "] and [ plain"},
    };
    for (const Case& c : cases) {
        TParams p;
        p.Number(c.number);
        // The template holds the section sign as one Latin-1 byte, but the result is read as
        // UTF-8, where it takes the two bytes C2 A7.
        EXPECT_EQ(Fill(c.templ, p, c.flags),
                  std::string(c.expected) == "\xA7" ? "\xC2\xA7" : c.expected)
            << c.templ << " with " << c.number;
    }
}

TEST(StrParams, SelectAlter) {
    CStr s("^1 [^0item`items] in [^1box`boxes]");
    // The arguments are the number and then the parameter index, so only the group on ^0 is
    // settled and the one on ^1 waits for the next call.
    EXPECT_TRUE(s.SelectAlter(3, 0, 0));
    EXPECT_EQ(s.ToUTF8(), "^1 items in [^1box`boxes]");
    EXPECT_TRUE(s.SelectAlter(1, 1, 0));
    EXPECT_EQ(s.ToUTF8(), " items in box") << "a bare reference to the index is deleted";
    CStr tag("\\12345678 [^0a`b]");
    EXPECT_TRUE(tag.SelectAlter(2, 0, 0));
    EXPECT_EQ(tag.ToUTF8(), "\\12345678 b") << "tag references are not recognised";
}

TEST(StrParams, ExpansionIsBounded) {
    // A parameter whose text refers to itself is scanned again only a bounded number of times.
    TParams p;
    p.Text("x^0");
    CStr s("[^0]");
    s = "^0";
    EXPECT_TRUE(s.ProcessParams(p.Get(), nullptr, nullptr, 0));
    // Each scan puts one more "x" in front of a new ^0, so the length shows that the scanning
    // stopped.
    EXPECT_LT(s.Len(), 1000);
    EXPECT_EQ(s[1], u'x');

    // Doubling parameters cannot grow the text beyond its bound.
    TParams twice;
    // Each scan turns one reference into four. Unchecked, the two characters would grow to 2 * 4^8
    // = 131072 in eight scans, twice the bound checked below.
    twice.Text("^0^0^0^0");
    CStr t("^0");
    t.ProcessParams(twice.Get(), nullptr, nullptr, 0);
    EXPECT_LE(t.Len(), 1 << 16);

    // Alternatives that redirect to each other in a cycle end.
    TParams n;
    n.Number(1);
    CStr cycle("[^0\xA7"
               "1`\xA7"
               "0]");
    // The number 1 picks the first alternative, which points to the second, which points back to
    // the first.
    EXPECT_TRUE(cycle.ProcessParams(n.Get(), nullptr, nullptr, 0));
    EXPECT_LT(cycle.Len(), 10);
}

TEST(StrParams, MatchesTemplate) {
    const CStr copy("Copy of ^0");
    EXPECT_TRUE(CStr("Copy of Report").MatchesTemplate(&copy, 0, 0));
    EXPECT_FALSE(CStr("Report").MatchesTemplate(&copy, 0, 0));
    // Flag 1 makes the comparison ignore case.
    EXPECT_TRUE(CStr("copy of report").MatchesTemplate(&copy, 0, 1));
    const CStr numbered("Item ^1");
    EXPECT_TRUE(CStr("Item 7").MatchesTemplate(&numbered, 1, 0));
    // Only the reference with the index asked for stands for any text; here ^1 is compared as
    // plain characters.
    EXPECT_FALSE(CStr("Item 7").MatchesTemplate(&numbered, 0, 0));
}

// ---- access-key strings ----

TEST(AccessKeyStr, ConvertToNormal) {
    struct Case {
        const char* text;
        const char* normal;
        int32_t key;
    } cases[] = {
        {"a&&b", "a&b", 0},         {"&File", "File", 1},         {"&&&x", "&x", 2},
        {"Save &As", "Save As", 6}, {"trailing&", "trailing", 0},
    };
    // A doubled marker yields one "&", and a single one marks the character after it. In "&&&x"
    // the first two give "&" and the third marks "x", now at position 2. A marker with nothing
    // after it is dropped and sets no key.
    for (const Case& c : cases) {
        CAccessKeyStr s;
        s = CStr(c.text);
        s.SetAccessKeyPos(kAccessKeyMarkers);
        // While the text still holds its markers no position is known, so the answer is 0 until
        // the conversion.
        EXPECT_EQ(s.AccessKeyPos(), 0);
        s.ConvertToNormal();
        EXPECT_EQ(s.ToUTF8(), c.normal) << c.text;
        EXPECT_EQ(s.AccessKeyPos(), c.key) << c.text;
    }
    CAccessKeyStr k;
    EXPECT_TRUE(k.IsVeryEmpty());
    k.SetAccessKeyPos(3);
    EXPECT_TRUE(k.IsOverwrite());
    k = CStr("ab");
    EXPECT_EQ(k.AccessKeyPos(), 0) << "a plain string carries no key";
    CAccessKeyStr from(k);
    from.SetAccessKeyPos(9);
    // The stored key byte stays 9 and only the answer is limited to the two characters, which is
    // why the copy below still has 9.
    EXPECT_EQ(from.AccessKeyPos(), 2) << "never past the text";
    CAccessKeyStr copy;
    copy = from;
    EXPECT_EQ(copy.KeyByte(), 9);
}

TEST(AccessKeyStr, FlattenedForm) {
    CAccessKeyStr s;
    s = CStr(std::string(125, 'k').c_str());
    s.SetAccessKeyPos(4);
    // The key byte, a two-byte encoding word and 125 characters make 128, which needs a two-byte
    // packed length, hence 130.
    EXPECT_EQ(s.FlattenSize(0), 130);
    std::vector<uint8_t> data(130);
    THandle h(data.data());
    EXPECT_EQ(s.Flatten(&h, 130, 0), 130);
    EXPECT_EQ(data[0], 0x80);
    EXPECT_EQ(data[1], 128) << "two-byte packed length 128";
    EXPECT_EQ(data[2], 4) << "the key byte";
    CAccessKeyStr back;
    THandle r(data.data());
    back.Unflatten(&r, 130, 0, 0);
    EXPECT_EQ(back.KeyByte(), 4);
    EXPECT_TRUE(back.Equal(s, 0));
    // Reading advances the handle past everything it consumed, so data stored behind the string
    // could be read next.
    EXPECT_EQ(r.offset, 130);
    // The plain form is exactly the string's.
    EXPECT_EQ(s.FlattenSize(kFlattenPlainStr), CStr(s).FlattenSize(0));
    // Truncated data is refused.
    for (int32_t cut = 0; cut < 130; cut += 7) {
        THandle t(data.data());
        // Every length tried, from 0 to 126, is short of the 130 bytes needed, so each one must
        // throw.
        CAccessKeyStr bad;
        bool threw = false;
        try {
            bad.Unflatten(&t, cut, 0, 0);
        } catch (CException* e) {
            threw = true;
            e->Release();
        }
        EXPECT_TRUE(threw) << cut;
    }
}

// ---- access adaptors ----

TEST(StringAccess, EightBitAdaptor) {
    // Own buffer with a terminator, even for a full 30-byte inline text.
    CStr full(std::string(30, 'z').c_str());
    {
        TCStringAccess a(&full, kStrEncoding8Bit);
        EXPECT_EQ(a.Count(), 30);
        EXPECT_EQ(std::strlen(a.Text()), 30u);
        // The adaptor lends out the string's own bytes and makes no copy. The access flag stays
        // set until the adaptor is destroyed.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(a.Text()), full.Bytes());
        EXPECT_EQ(full.AccessFlag(), 1);
    }
    EXPECT_EQ(full.AccessFlag(), 0);
    // A UTF-16 string is converted in place.
    CStr wide(u"caf\u00E9");
    {
        TCStringAccess a(&wide, kStrEncoding8Bit);
        EXPECT_STREQ(a.Text(), "caf\xE9");
    }
    EXPECT_EQ(wide.Encoding(), kStrEncoding8Bit);
    // For a control: "&" doubled, typographic quotes simplified, a line feed after a lone CR.
    CStr title(u"Tom & \u201CJerry\u201D\r");
    TCStringAccess c(&title, kStrEncoding8Bit, kAccessForControl | kAccessSimplify);
    // The double quotes come out as the single ones 0x91 and 0x92 of Windows-1252.
    EXPECT_STREQ(c.Text(), "Tom && \x91Jerry\x92\r\n");
    // The access key shown by a "&".
    CAccessKeyStr key;
    key = CStr("Open");
    key.SetAccessKeyPos(2);
    TCStringAccess k(&key, kStrEncoding8Bit, kAccessForControl);
    EXPECT_STREQ(k.Text(), "O&pen");
    // No string: an empty text.
    TCStringAccess none(nullptr, kStrEncoding8Bit);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_STREQ(none.Text(), "");
}

TEST(StringAccess, UnicodeAdaptors) {
    CStr s("abc");
    {
        const CStr& constant = s;
        // The pointer to const selects the form that may not convert the string; the same call
        // with a plain pointer below turns it into UTF-16 for good.
        TUStringAccess a(&constant);
        EXPECT_EQ(std::u16string(a.Text()), u"abc");
        EXPECT_EQ(a.Count(), 3);
    }
    EXPECT_EQ(s.Encoding(), kStrEncoding8Bit) << "the constant form leaves the string alone";
    {
        TUStringAccess a(&s);
        EXPECT_EQ(std::u16string(a.Text()), u"abc");
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(a.Text()), s.Bytes());
    }
    EXPECT_EQ(s.Encoding(), kStrEncodingUTF16);
    CStr full(u"abcdefghijklmno"); // 30 bytes: the terminator still fits
    TUStringAccess f(&full);
    EXPECT_EQ(std::u16string(f.Text()), u"abcdefghijklmno");
    CStr lead(u"~\\x&y");
    TUStringAccess d(&lead, kAccessForControl);
    EXPECT_EQ(std::u16string(d.Text()), u"x&&y") << "a leading ~\\ is skipped";
}

TEST(StringAccess, LengthPrefixedAdaptor) {
    CStr s(std::string(300, 'p').c_str());
    {
        TPStringAccess a(&s, kStrEncoding8Bit);
        // One length byte can count no further than 255, so the adaptor shows only that much of
        // the 300 characters.
        EXPECT_EQ(a.Text()[0], 255);
        EXPECT_EQ(a.Text()[1], 'p');
    }
    EXPECT_EQ(s.Len(), 300);
    // The first and last characters are checked once the adaptor is gone, to show that neither the
    // length byte nor the cut left a trace in the string.
    EXPECT_EQ(s[1], u'p');
    EXPECT_EQ(s[300], u'p');
    CStr full(std::string(30, 'q').c_str());
    {
        TPStringAccess a(&full, kStrEncoding8Bit);
        EXPECT_EQ(a.Text()[0], 30);
        EXPECT_EQ(a.Text()[30], 'q');
    }
    EXPECT_EQ(full.ToUTF8(), std::string(30, 'q'));
    CStr wide(u"\u4E2Dx");
    TPStringAccess w(&wide, kStrEncoding8Bit, kAccessForControl);
    // The ideograph has no eight-bit counterpart and becomes "?", so the text still has two
    // characters.
    EXPECT_EQ(w.Text()[0], 2);
    EXPECT_EQ(w.Text()[1], '?');
}
