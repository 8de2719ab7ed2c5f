// The insertion list: records at positions, their order, removal and the merge; the lists of
// downloaded resources.
#include "print/postscript/ps_insertion.h"
#include "print/postscript/ps_ppd_font_key.h"
#include "print/postscript/ps_resource_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/object.h"
#include "core/tests/stream_test_medium.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These tests run the insertion list, the old-style insertion adaptors, nested resource lists and
// the PPD font key on in-memory streams. Helper insertions write marker text straight into the
// output, so the merged bytes show where and in what order they were sent. Some helpers also raise
// a counter when built and lower it when destroyed, so a count back at 0 shows that nothing still
// holds them. A merge test fills the temporary stream, adds records, runs Merge and flushes before
// comparing.
std::string Text(const TVectorStream& s) {
    return std::string(s.bytes.begin(), s.bytes.end());
}

void Put(TStream& s, const std::string& text) {
    s.Write(static_cast<int32_t>(text.size()), text.data());
}

// Writes its text straight into the stream the test gives it.
class XTextInsertion final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSInsertion>> {
public:
    // The counter is optional: without one, both the constructor and the destructor skip the
    // counting.
    XTextInsertion(TStream* out, std::string text, int* living = nullptr)
        : out(out), text(std::move(text)), living(living) {
        if (living) ++*living;
    }
    // Ignores the focus, which lets the merge tests pass a null one.
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {
        Put(*out, text);
    }
    bool HasGraphicalOutput(bool*, TRect*) override { return false; }

private:
    // Private, so a test can neither delete the object nor keep it as a local; it goes away with
    // its last reference.
    ~XTextInsertion() override {
        if (living) --*living;
    }
    TStream* out;
    std::string text;
    int* living;
};

// An old-style insertion that writes its text.
class TTextOldInsertion final : public TPSInsertion {
public:
    TTextOldInsertion(TStream* out, std::string text, int* living)
        : out(out), text(std::move(text)), living(living) {
        ++*living;
    }
    ~TTextOldInsertion() override { --*living; }
    void SendInsertion(Sorvex::IPSFocus*, TPSInsertionNotifier*) override { Put(*out, text); }

private:
    TStream* out;
    std::string text;
    int* living;
};

// Keeps back the insertions it is told to and counts what it hears.
class XRefusingNotifier final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSInsertionNotifier>> {
public:
    bool AboutToSendInsertion(Sorvex::IPSInsertion* insertion, Sorvex::IPSFocus*) override {
        return !SamePSObject(insertion, refused);
    }
    void DidSendInsertion(Sorvex::IPSInsertion*, Sorvex::IPSFocus*) override { ++sent; }
    void SetTaskText(const CStr&, uint32_t, Sorvex::IPSInsertion*, Sorvex::IPSFocus*) override {}

    // A plain pointer that holds no reference; the test keeps the insertion alive while the
    // notifier is in use.
    IVLUnknown* refused = nullptr;
    int sent = 0;
};

TEST(PSInsertionList, MergeWritesEachInsertionAtItsPosition) {
    TVectorStream temp;
    TVectorStream out;
    Put(temp, "abcdef");
    int living = 0;
    TempRef<Sorvex::IPSInsertion> x(new XTextInsertion(&out, "[X]", &living));
    TempRef<Sorvex::IPSInsertion> y(new XTextInsertion(&out, "[Y]", &living));
    TempRef<Sorvex::IPSInsertion> z(new XTextInsertion(&out, "[Z]", &living));
    TPSInsertionList list;
    list.Append(2, x.Get());
    list.Append(2, z.Get());
    // Y takes X's position 2 and goes directly behind it, ahead of Z although Z was recorded
    // earlier.
    ASSERT_TRUE(list.InsertAfter(y.Get(), x.Get()));
    // Position 6 is the length of the temporary text, so this record falls after the last byte;
    // the same object may be recorded twice.
    list.Append(6, x.Get());
    EXPECT_EQ(list.Count(), 4);
    list.Merge(&temp, &out, nullptr, nullptr);
    out.Flush();
    EXPECT_EQ(Text(out), "ab[X][Y][Z]cdef[X]");
    EXPECT_EQ(list.Count(), 0);
    // The test gives up its own references first, so one still held by the list would keep the
    // counter above 0. X was recorded twice and has to be released twice.
    x.Clear();
    y.Clear();
    z.Clear();
    EXPECT_EQ(living, 0); // the records released what they held
}

// A is refused at 3, yet bytes 0 to 2 and 3 to 6 must come out joined, then B at 7 and the last
// three bytes. The count of 1 shows that a refused insertion gets no DidSendInsertion.
TEST(PSInsertionList, RefusedInsertionLeavesTheBytesAroundWhole) {
    TVectorStream temp;
    TVectorStream out;
    Put(temp, "0123456789");
    TempRef<Sorvex::IPSInsertion> a(new XTextInsertion(&out, "<A>"));
    TempRef<Sorvex::IPSInsertion> b(new XTextInsertion(&out, "<B>"));
    TPSInsertionList list;
    list.Append(3, a.Get());
    list.Append(7, b.Get());
    XRefusingNotifier notifier;
    notifier.refused = a.Get();
    list.Merge(&temp, &out, nullptr, &notifier);
    out.Flush();
    EXPECT_EQ(Text(out), "0123456<B>789");
    EXPECT_EQ(notifier.sent, 1);
}

TEST(PSInsertionList, RemovedRecordsLeaveTheOutputUnchanged) {
    TVectorStream temp;
    TVectorStream out;
    Put(temp, "plain bytes");
    int living = 0;
    // The test keeps the reference that comes with new and gives it back at the end, after
    // clearing the adaptor.
    TPSInsertion* old = new TTextOldInsertion(&out, "<old>", &living);
    TempRef<Sorvex::IPSInsertion> adaptor(new Sorvex::XOldPSInsertionAdaptor(old));
    TempRef<Sorvex::IPSInsertion> other(new XTextInsertion(&out, "<new>"));
    TempRef<Sorvex::IPSInsertion> never(new XTextInsertion(&out, "<never>"));
    TPSInsertionList list;
    list.Append(1, adaptor.Get());
    list.Append(4, other.Get());
    EXPECT_FALSE(list.Remove(never.Get()));
    // The record was made with the adaptor, but removal also finds it by the old-style insertion
    // wrapped inside.
    EXPECT_TRUE(list.Remove(old));
    EXPECT_TRUE(list.Remove(other.Get()));
    EXPECT_FALSE(list.Remove(old));
    EXPECT_EQ(list.Count(), 0);
    list.Merge(&temp, &out, nullptr, nullptr);
    out.Flush();
    EXPECT_EQ(Text(out), "plain bytes");
    adaptor.Clear();
    old->Release();
    EXPECT_EQ(living, 0);
}

TEST(PSInsertionList, NullInsertionIsMissingAndInsertAfterUnknownRecordsNothing) {
    TPSInsertionList list;
    EXPECT_ERROR_STATUS(list.Append(0, nullptr), kStatusMissing);
    TVectorStream out;
    TempRef<Sorvex::IPSInsertion> a(new XTextInsertion(&out, "a"));
    TempRef<Sorvex::IPSInsertion> b(new XTextInsertion(&out, "b"));
    // B was never recorded, so there is no place to put A behind.
    EXPECT_FALSE(list.InsertAfter(a.Get(), b.Get()));
    EXPECT_EQ(list.Count(), 0);
}

TEST(PSInsertion, OldStyleCountAndNotifierProtocol) {
    int living = 0;
    TVectorStream out;
    auto* insertion = new TTextOldInsertion(&out, "t", &living);
    // A new insertion starts with a count of 1, so AddRef answers 2.
    EXPECT_EQ(insertion->AddRef(), 2);
    EXPECT_EQ(insertion->Release(), 1);
    struct TNo final : TPSInsertionNotifier {
        bool AboutToSendInsertion(TPSInsertion*, Sorvex::IPSFocus*) override { return false; }
        void DidSendInsertion(TPSInsertion*, Sorvex::IPSFocus*) override { ++did; }
        int did = 0;
    } no;
    // Of three sends, this notifier refuses the first, the base class's default lets the second
    // through, and a null notifier does not hold back the third. Two writes give "tt".
    insertion->DoSendInsertion(nullptr, &no);
    TPSInsertionNotifier yes;
    insertion->DoSendInsertion(nullptr, &yes);
    insertion->DoSendInsertion(nullptr, nullptr);
    out.Flush();
    EXPECT_EQ(Text(out), "tt");
    EXPECT_EQ(no.did, 0);
    // Preset to true, so a call that cleared the flag would be noticed.
    bool transparent = true;
    TRect bounds(1, 2, 3, 4);
    EXPECT_FALSE(
        static_cast<const TPSInsertion*>(insertion)->HasGraphicalOutput(&transparent, &bounds));
    EXPECT_TRUE(transparent);
    // The last release destroys the object; the pointer must not be used afterwards.
    EXPECT_EQ(insertion->Release(), 0);
    EXPECT_EQ(living, 0);
}

TEST(PSInsertion, NotifierAdaptorNeedsANotifierSource) {
    // The two checks below differ in the first argument: null, then an object that is an insertion
    // but no notifier.
    TempRef<Sorvex::XOldPSInsertionAdaptor> adaptor(new Sorvex::XOldPSInsertionAdaptor(nullptr));
    EXPECT_ERROR_STATUS(TOldPSInsertionNotifierAdaptor(nullptr, adaptor.Get()), kStatusMissing);
    TVectorStream out;
    TempRef<Sorvex::IPSInsertion> notANotifier(new XTextInsertion(&out, "x"));
    EXPECT_NE(
        ErrorStatusOf([&] { TOldPSInsertionNotifierAdaptor(notANotifier.Get(), adaptor.Get()); }),
        0);
}

} // namespace

// ---- downloaded resources ----

namespace {

class TCountedResource final : public TPSResource {
public:
    explicit TCountedResource(int* living) : living(living) { ++*living; }
    ~TCountedResource() override { --*living; }

private:
    int* living;
};

TEST(PSResourceList, NestedListsSeeTheParentsAndFreeTheirOwn) {
    int living = 0;
    {
        TPSResourceList document;
        document.Add(new TCountedResource(&living));
        document.Add(new TCountedResource(&living));
        EXPECT_EQ(document.Count(), 2);
        // Ids count up from 1 and a new resource goes to the head, so after two additions the head
        // is 2 and the next one 1.
        EXPECT_EQ(document.Head()->Id(), 2);
        EXPECT_EQ(document.Head()->NextResource()->Id(), 1);
        EXPECT_EQ(document.Head()->List(), &document);
        {
            // The nested list carries on from its parent: its first own resource makes the count
            // 3, gets Id 3 and links to the parent's head.
            TPSResourceList page(&document);
            page.Add(new TCountedResource(&living));
            EXPECT_EQ(page.Count(), 3);
            EXPECT_EQ(page.Head()->Id(), 3);
            EXPECT_EQ(page.Head()->NextResource(), document.Head());
            // Marks the state at three resources; Restore frees the one added since, taking the
            // counter from 4 to 3.
            TPSResourceListMark mark(&page);
            page.Add(new TCountedResource(&living));
            EXPECT_EQ(living, 4);
            mark.Restore();
            EXPECT_EQ(living, 3);
            EXPECT_EQ(page.Count(), 3);
        }
        EXPECT_EQ(living, 2);
    }
    EXPECT_EQ(living, 0);
}

} // namespace

namespace {

TEST(PPDFontKey, EveryFontLineGoesOn) {
    const std::string ppd = "*PPD-Adobe: \"4.3\"\n*Font Courier: Standard \"(002.004S)\" "
                            "Standard ROM\n*Font Times-Roman: Standard \"(001.007S)\" "
                            "Standard ROM\n*NickName: \"Test\"\n";
    auto* stream = new TVectorStream(0, false);
    stream->bytes.assign(ppd.begin(), ppd.end());
    {
        TPPDParser parser(stream);
        TPPDRequest* request = parser.CreateRequest();
        auto* fonts = new TPPDFontKey;
        request->AddKey(fonts);
        request->Send();
        EXPECT_EQ(fonts->Lines(), 2);
    }
    // Released after the parser's scope has closed, because the parser was built on this stream.
    stream->Release();
}

// A font line's value gives the encoding as its first word and the character set as its
// third; a value of one word gives neither.
TEST(PPDFontKey, TheValueGivesEncodingAndCharacterSet) {
    // The second row separates words by a tab and double spaces; in the third the two results
    // differ, so swapping them would fail.
    struct TCase {
        const char* value;
        const char* encoding;
        const char* charset;
    } cases[] = {
        {"Standard \"(002.004S)\" Standard ROM", "Standard", "Standard"},
        {"Special\t\"(001.007S)\"  Special  Disk", "Special", "Special"},
        {"ISOLatin1 \"(1.0)\" ExtendedRoman", "ISOLatin1", "ExtendedRoman"},
        {"Standard", "", ""},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        // Start values that no row expects, so a string left unset fails even where the result
        // should be empty.
        std::string encoding = "?", charset = "?";
        TPPDFontKey::SplitValue(c.value, &encoding, &charset);
        EXPECT_EQ(encoding, c.encoding) << c.value;
        EXPECT_EQ(charset, c.charset) << c.value;
    }
    const std::string ppd = "*PPD-Adobe: \"4.3\"\n*Font Symbol: Special \"(001.007S)\" "
                            "Special ROM\n";
    auto* stream = new TVectorStream(0, false);
    stream->bytes.assign(ppd.begin(), ppd.end());
    // Declared outside the parser's block because the key fills it through the pointer and the
    // checks come after the parser is gone.
    std::vector<TPPDFont> fonts;
    {
        TPPDParser parser(stream);
        TPPDRequest* request = parser.CreateRequest();
        request->AddKey(new TPPDFontKey(&fonts));
        request->Send();
    }
    stream->Release();
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].name, "Symbol");
    EXPECT_EQ(fonts[0].encoding, "Special");
    EXPECT_EQ(fonts[0].charset, "Special");
}

} // namespace
