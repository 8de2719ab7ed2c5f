// The type-ahead buffer: it tells its owner once when it turns from empty to holding a
// character, grows by seven characters at a time, keeps what is left at its front when the owner
// takes characters, and stores nothing its filter turns away or that it has no room for.
#include "ui/views/controls/keyboard_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The owner: counts the notices it gets (and can throw from its handler).
class CStreamOwner : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    int32_t notices = 0;
    bool throwing = false;
};

uintptr_t CountNotice(CStreamOwner* self, TMessage*) {
    ++self->notices;
    if (self->throwing) ThrowError(kStatusBadParameter);
    return 0;
}

TClass CStreamOwner::sClass(0x7E1B142, kCObjectClassTag, 0, &CStreamOwner::RegisterClass);
void CStreamOwner::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgKeyboardStreamFilled, &CountNotice);
}

// A stream of letters only; the owner takes the characters from its front.
class CLetterStream : public CKeyboardStream {
public:
    using CKeyboardStream::CKeyboardStream;
    bool NextChar(TChar* out) override {
        if (Count() == 0) return false;
        *out = CharAt(0);
        ClearBuffer(1);
        return true;
    }
    bool AcceptChar(const TChar& ch, uint8_t) override {
        return (ch.code >= 'a' && ch.code <= 'z') || (ch.code >= 'A' && ch.code <= 'Z');
    }
};

TChar Char(char16_t c) {
    TChar t{};
    t = static_cast<unsigned short>(c);
    return t;
}

std::u16string Contents(const CKeyboardStream& stream) {
    std::u16string text;
    for (int32_t i = 0; i < stream.Count(); ++i)
        text += static_cast<char16_t>(stream.CharAt(i).code);
    return text;
}

class KeyboardStreamTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        owner = new CStreamOwner;
    }
    void TearDown() override {
        SetAllocationLimitForTesting(UINT64_MAX);
        owner->Release();
        KernelTest::TearDown();
    }
    void Type(CKeyboardStream& stream, const std::u16string& text) {
        for (char16_t c : text)
            stream.AddChar(Char(c), 0);
    }
    CStreamOwner* owner = nullptr;
};

TEST_F(KeyboardStreamTest, OnlyTheFirstCharacterIntoAnEmptyBufferTellsTheOwner) {
    TempRef<CLetterStream> stream(new CLetterStream(owner));
    Type(*stream.Get(), u"abc");
    EXPECT_EQ(owner->notices, 1);
    EXPECT_EQ(Contents(*stream.Get()), u"abc");
    // Taken down to one character, the owner hears again that one waits.
    stream->ClearBuffer(2);
    EXPECT_EQ(owner->notices, 2);
    EXPECT_EQ(Contents(*stream.Get()), u"c");
    // Emptied and filled again: one notice more.
    stream->ClearBuffer(0);
    Type(*stream.Get(), u"de");
    EXPECT_EQ(owner->notices, 3);
    // A handler that throws does not keep the character out.
    owner->throwing = true;
    stream->ClearBuffer(-1);
    EXPECT_TRUE(stream->AddChar(Char(u'f'), 0));
    EXPECT_EQ(owner->notices, 4);
    EXPECT_EQ(Contents(*stream.Get()), u"f");
}

TEST_F(KeyboardStreamTest, TheBufferGrowsBySevenAndKeepsItsOrder) {
    TempRef<CLetterStream> stream(new CLetterStream(owner));
    Type(*stream.Get(), u"abcdefg");
    EXPECT_EQ(stream->Capacity(), 7);
    Type(*stream.Get(), u"h");
    EXPECT_EQ(stream->Capacity(), 14);
    EXPECT_EQ(Contents(*stream.Get()), u"abcdefgh");
    // The owner reads from the front.
    TChar next{};
    ASSERT_TRUE(stream->NextChar(&next));
    EXPECT_EQ(next.code, u'a');
    EXPECT_EQ(Contents(*stream.Get()), u"bcdefgh");
}

TEST_F(KeyboardStreamTest, ClearingKeepsTheRestAtTheFrontOrEmptiesTheBuffer) {
    struct TCase {
        int32_t n;
        std::u16string left;
        int32_t notices; // after the one of the first character
    };
    const TCase cases[] = {
        {0, u"", 0}, {-1, u"", 0}, {5, u"", 0}, {9, u"", 0}, {2, u"cde", 0}, {4, u"e", 1},
    };
    for (const TCase& c : cases) {
        TempRef<CLetterStream> stream(new CLetterStream(owner));
        owner->notices = 0;
        Type(*stream.Get(), u"abcde");
        stream->ClearBuffer(c.n);
        EXPECT_EQ(Contents(*stream.Get()), c.left) << c.n;
        EXPECT_EQ(owner->notices, 1 + c.notices) << c.n;
        EXPECT_EQ(stream->Capacity(), 7) << "the memory is kept";
    }
}

TEST_F(KeyboardStreamTest, ARejectedCharacterOrOneWithoutRoomChangesNothing) {
    TempRef<CLetterStream> stream(new CLetterStream(owner));
    EXPECT_FALSE(stream->AddChar(Char(u'1'), 0));
    EXPECT_EQ(stream->Count(), 0);
    EXPECT_EQ(owner->notices, 0);
    Type(*stream.Get(), u"abcdefg");
    // No room for the eighth: the memory exception, and the buffer as it was.
    SetAllocationLimitForTesting(8);
    try {
        stream->AddChar(Char(u'h'), 0);
        ADD_FAILURE() << "the full buffer grew without memory";
    } catch (CException* e) {
        e->Release();
    }
    SetAllocationLimitForTesting(UINT64_MAX);
    EXPECT_EQ(stream->Capacity(), 7);
    EXPECT_EQ(Contents(*stream.Get()), u"abcdefg");
    EXPECT_TRUE(stream->AddChar(Char(u'h'), 0));
    EXPECT_EQ(Contents(*stream.Get()), u"abcdefgh");
}

} // namespace
