// The dBASE table reader over tables and memo files the tests write: the header checks and their
// codes, the field descriptors and their names, the field decoders and the memo references in
// the three memo layouts, and the table's text form.
#include "extensions/dbfio/dbf_reader.h"
#include "extensions/dbfio/dbf_text_access.h"
#include "extensions/tests/dbfio/dbf_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using dbf_testing::MemoRef;
using dbf_testing::PutLE;
using dbf_testing::TDbfField;
using dbf_testing::TDbfWriter;
using dbf_testing::TMemoWriter;

// A reader over the bytes, which it keeps.
struct TOpenTable {
    // The stream is built on the member's buffer, not on the argument, because callers pass
    // temporaries such as w.Bytes() that are gone once the constructor returns.
    explicit TOpenTable(const std::string& b) : bytes(b) {
        stream = TempRef<TStream>(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        // The tables hold their binary numbers low byte first, as PutLE writes them, so the
        // stream's byte order is set before the reader is made over it.
        stream->SetSex(false);
        fields = TempRef<CFixedList>(new CFixedList(nullptr, kDbfFieldDescSize, 0, 0, 0, 0));
        reader = TempRef<CDBFReader>(new CDBFReader(stream.Get(), fields.Get()));
    }
    // Runs ReadHeader and turns its exception into a status, 0 when nothing is thrown. The tests
    // call this before Header(), Field() or a decoder, since those rest on what ReadHeader has
    // taken from the table.
    int32_t Status() {
        return ErrorStatusOf([&] { reader->ReadHeader(); });
    }
    // Members are destroyed in reverse order, so the reader goes first, then the field list, the
    // stream, and last the bytes the stream points into. Keep this order when adding members.
    std::string bytes;
    TempRef<TStream> stream;
    TempRef<CFixedList> fields;
    TempRef<CDBFReader> reader;
};

// The smallest sound table: one field called NAME, no decimals and no records until a test adds
// one. Tests change a single thing in it, so that a failing status has one cause.
TDbfWriter OneField(char type = 'C', uint8_t length = 10) {
    TDbfWriter w;
    w.fields = {{"NAME", type, length, 0}};
    return w;
}

// An expected status of 0 means the table is accepted. In the case with header length 64, the 32
// bytes of header and 32 of the one descriptor fill it exactly, leaving no byte for the terminator
// that has to follow.
TEST(DbfReaderTest, TheHeaderIsCheckedBeforeAnyField) {
    struct TCase {
        const char* what;
        void (*change)(TDbfWriter&);
        int32_t status;
    } cases[] = {
        {"dBASE III", [](TDbfWriter&) {}, 0},
        {"FoxPro 0x30", [](TDbfWriter& w) { w.version = 0x30; }, 0},
        {"version 0x01", [](TDbfWriter& w) { w.version = 0x01; }, kStatusDbfNotATable},
        {"month 13", [](TDbfWriter& w) { w.date[1] = 13; }, kStatusDbfDamaged},
        {"day 32", [](TDbfWriter& w) { w.date[2] = 32; }, kStatusDbfDamaged},
        {"month and day 0", [](TDbfWriter& w) { w.date[1] = w.date[2] = 0; }, 0},
        {"encrypted", [](TDbfWriter& w) { w.encryption = 1; }, kStatusDbfEncrypted},
        {"transaction", [](TDbfWriter& w) { w.transaction = 1; }, kStatusDbfDamaged},
        {"record length 0", [](TDbfWriter& w) { w.recordLengthOverride = 0; }, kStatusDbfDamaged},
        {"header too small for the fields", [](TDbfWriter& w) { w.headerLengthOverride = 64; },
         kStatusDbfDamaged},
        {"no fields", [](TDbfWriter& w) { w.fields.clear(); }, kStatusDbfDamaged},
    };
    for (const TCase& c : cases) {
        // A new table for every case, so that one case's change does not carry over into the next.
        TDbfWriter w = OneField();
        c.change(w);
        TOpenTable t(w.Bytes());
        EXPECT_EQ(t.Status(), c.status) << c.what;
    }
    // A negative record count, and bytes too few for a header.
    TDbfWriter w = OneField();
    w.recordCountOverride = -1;
    std::string bytes = w.Bytes();
    // The record count lies at offsets 4 to 7; four bytes of 0xFF read as -1 in a signed 32-bit
    // number.
    bytes[4] = bytes[5] = bytes[6] = bytes[7] = '\xFF';
    EXPECT_EQ(TOpenTable(bytes).Status(), kStatusDbfDamaged);
    // A header length past the file's end.
    bytes = w.Bytes();
    // The header length lies at offsets 8 and 9, low byte first: A0 0F is 0x0FA0, or 4000, in a
    // table of well under a hundred bytes.
    bytes[8] = '\xA0';
    bytes[9] = '\x0F';
    EXPECT_EQ(TOpenTable(bytes).Status(), kStatusDbfDamaged);
    // Three bytes and no bytes at all end in the same status as a damaged header, not in a code of
    // their own for a failed read.
    EXPECT_EQ(TOpenTable(std::string("\x03\x7C\x01", 3)).Status(), kStatusDbfDamaged);
    EXPECT_EQ(TOpenTable(std::string()).Status(), kStatusDbfDamaged);
}

TEST(DbfReaderTest, AMissingTerminatorIsDamage) {
    TDbfWriter w = OneField();
    // The header takes 32 bytes and the single descriptor another 32, which puts the terminator at
    // offset 64.
    std::string bytes = w.Bytes();
    // The terminator at 64 becomes a name byte of a second descriptor that runs past the header.
    bytes[64] = 'X';
    EXPECT_EQ(TOpenTable(bytes).Status(), kStatusDbfDamaged);
}

TEST(DbfReaderTest, CodePageMarksNameTheEncoding) {
    // The mark 0x57 comes out as 0 with encoding 1024, just as an unmarked table does, so the two
    // cannot be told apart after the header is read. The other two marks are kept and select
    // encodings of their own.
    const struct {
        uint8_t mark;
        uint8_t kept;
        uint16_t encoding;
    } cases[] = {{0x57, 0, 1024}, {0xC9, 0xC9, 716}, {0x03, 0x03, 512}, {0x00, 0, 1024}};
    for (const auto& c : cases) {
        TDbfWriter w = OneField();
        w.codePageMark = c.mark;
        TOpenTable t(w.Bytes());
        ASSERT_EQ(t.Status(), 0);
        EXPECT_EQ(t.reader->Header().codePageMark, c.kept);
        EXPECT_EQ(t.reader->Header().encoding, c.encoding);
    }
}

// Field lists on both sides of the limit: 31 fields are read, one more is damage.
TEST(DbfReaderTest, DBaseIIHoldsAtMost31Fields) {
    for (int n : {31, 32}) {
        TDbfWriter w;
        w.version = 0x02;
        for (int i = 0; i < n; ++i)
            w.fields.push_back({"F" + std::to_string(i), 'C', 2, 0});
        TOpenTable t(w.Bytes());
        EXPECT_EQ(t.Status(), n == 31 ? 0 : kStatusDbfDamaged) << n;
        if (n == 31) {
            // The header's size does not depend on the number of fields: 8 bytes and 32 places of
            // 16 give 520. With 31 fields the descriptors end at 8 + 31 * 16 = 504, which leaves
            // the last place for the terminator; a 32nd field would take it.
            EXPECT_EQ(t.reader->Header().headerLength, 520);
            EXPECT_EQ(t.reader->FieldCount(), 31);
        }
    }
}

TEST(DbfReaderTest, Version82HasTheLongHeaderAndShortDescriptors) {
    TDbfWriter w;
    w.version = 0x82;
    w.fields = {{"FIRST", 'C', 5, 0}, {"SECOND", 'N', 6, 2}};
    w.Add({"abc", "  1.25"});
    TOpenTable t(w.Bytes());
    ASSERT_EQ(t.Status(), 0);
    // The version byte 0x82 is treated as dBASE II although its header is the long one, so code
    // that depends on the dialect must not derive the header's size from it.
    EXPECT_EQ(t.reader->Header().dialect, kDbfDialectII);
    ASSERT_EQ(t.reader->FieldCount(), 2);
    // Fields are numbered from 1, so Field(2) is the second descriptor.
    EXPECT_STREQ(reinterpret_cast<const char*>(t.reader->Field(2).name), "SECOND");
    EXPECT_EQ(t.reader->Field(2).type, 'N');
    EXPECT_EQ(t.reader->Field(2).length, 6);
    EXPECT_EQ(t.reader->Field(2).decimals, 2);
}

TEST(DbfReaderTest, NamesAreCleaned) {
    // Blanks around a name go, a control character becomes a question mark, the first zero byte
    // ends the name, and a name with nothing left is a single question mark. The explicit length
    // of 11 keeps the zero bytes in the strings, and the literal with \x07 is split because the B
    // after it would otherwise be read as part of the hex escape.
    const struct {
        std::string raw;
        std::string name;
    } cases[] = {
        {std::string(11, ' '), "?"},
        {std::string("  AB \0\0\0\0\0\0", 11), "AB"},
        {std::string("A\x07"
                     "B\0\0\0\0\0\0\0\0",
                     11),
         "A?B"},
        {"ABCDEFGHIJK", "ABCDEFGHIJK"},
        {std::string("A\0B\0\0\0\0\0\0\0\0", 11), "A"},
    };
    for (const auto& c : cases) {
        TDbfWriter w;
        w.fields = {{c.raw, 'C', 4, 0}};
        TOpenTable t(w.Bytes());
        ASSERT_EQ(t.Status(), 0);
        const TDBFFieldDesc f = t.reader->Field(1);
        // Compared by NameLength() and not as a zero-terminated string, because a name may fill
        // all 11 bytes of its place.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.name), f.NameLength()), c.name);
    }
}

// Decodes the field text as the only field of a one-record table.
template <typename T, typename F>
bool Decode(char type, const std::string& bytes, F decode, T* out, uint8_t length = 0) {
    // A length of 0 takes the text's own size. A larger one makes the field wider than its text,
    // as for "-3" in a field of 6.
    TDbfWriter w = OneField(type, length ? length : static_cast<uint8_t>(bytes.size()));
    w.Add({bytes});
    TOpenTable t(w.Bytes());
    if (t.Status() != 0) return false;
    // Records start right after the header, and the first byte of a record is its deletion mark;
    // the field's data begins one byte later.
    t.stream->SetPos(t.reader->Header().headerLength + 1);
    const TDBFFieldDesc field = t.reader->Field(1);
    // The decoder is passed as a pointer to a member function, so one helper serves decoders with
    // results of different types.
    const bool got = (t.reader.Get()->*decode)(field, out);
    // Every decoder leaves the table at the field's end.
    EXPECT_EQ(t.stream->GetPos(), t.reader->Header().headerLength + 1 + field.length) << bytes;
    return got;
}

// Eight bytes of a binary field from two halves, the low one first. A date-time field holds the
// day in the first half and the milliseconds in the second; a currency field is one 64-bit integer
// across both.
std::string Binary(uint32_t low, uint32_t high) {
    std::string s;
    PutLE(&s, low, 4);
    PutLE(&s, high, 4);
    return s;
}

TEST(DbfReaderTest, DatesAndTimes) {
    // Days count from 1 January 1904 as 0. For 29 February 2004, a hundred years with 25 leap days
    // give 36525, and 59 more days 36584. A day beyond its month's end rolls over: 31 February
    // 2003 is read as 3 March, 36221. Month 13, a blank among the digits, or seven digits give no
    // date.
    const struct {
        std::string text;
        bool has;
        double day;
    } dates[] = {{"20040229", true, 36584},
                 {"2003 229", false, 0},
                 {"00000000", false, 0},
                 {"19040101", true, 0},
                 {"20030231", true, 36584 - 365 + 2},
                 {"2004022", false, 0},
                 {"20041301", false, 0}};
    for (const auto& d : dates) {
        // Starts at -1 because 0 is a real date here; a decoder that returned true without storing
        // anything would show.
        double v = -1;
        EXPECT_EQ(Decode('D', d.text, &CDBFReader::ReadDate, &v, 8), d.has) << d.text;
        if (d.has) {
            EXPECT_EQ(v, d.day) << d.text;
        }
    }
    double v = -1;
    EXPECT_FALSE(Decode('D', "040229", &CDBFReader::ReadDate, &v)) << "length 6";
    // 2416481 is the Julian day of 1 January 1904, so the day part is 0, and 43200000 milliseconds
    // are twelve hours, half a day. The 86400000 further down is a whole day and is refused as a
    // time of day.
    EXPECT_TRUE(Decode('T', Binary(2416481, 43200000), &CDBFReader::ReadDateTime, &v));
    EXPECT_EQ(v, 0.5);
    EXPECT_FALSE(Decode('T', Binary(2416481, 86400000), &CDBFReader::ReadDateTime, &v));
}

TEST(DbfReaderTest, NumbersLogicalsAndBinaryFields) {
    double v = 0;
    EXPECT_TRUE(Decode('N', "   12.50", &CDBFReader::ReadNumber, &v));
    EXPECT_EQ(v, 12.5);
    EXPECT_TRUE(Decode('N', "-3", &CDBFReader::ReadNumber, &v, 6));
    EXPECT_EQ(v, -3);
    EXPECT_TRUE(Decode('N', "  24999.75", &CDBFReader::ReadNumber, &v));
    EXPECT_EQ(v, 24999.75);
    EXPECT_TRUE(Decode('N', "1234567.25", &CDBFReader::ReadNumber, &v));
    EXPECT_EQ(v, 1234567.25);
    EXPECT_TRUE(Decode('N', "-1.5E3", &CDBFReader::ReadNumber, &v, 8));
    EXPECT_EQ(v, -1500);
    // A field full of asterisks is how dBASE marks a number too wide for its field. Like a blank
    // field it has no value, which callers must keep apart from 0.
    EXPECT_FALSE(Decode('N', "********", &CDBFReader::ReadNumber, &v));
    EXPECT_FALSE(Decode('N', "        ", &CDBFReader::ReadNumber, &v));
    // Characters after the digits refuse the whole field; it is not read as 12.
    EXPECT_FALSE(Decode('N', "12abc", &CDBFReader::ReadNumber, &v));
    // Currency is a signed 64-bit count of ten-thousandths: 12345678 stands for 1234.5678, and
    // with all bits set the count is -1, or -0.0001.
    EXPECT_TRUE(Decode('Y', Binary(12345678, 0), &CDBFReader::ReadCurrency, &v));
    EXPECT_NEAR(v, 1234.5678, 1e-9);
    EXPECT_TRUE(Decode('Y', Binary(0xFFFFFFFF, 0xFFFFFFFF), &CDBFReader::ReadCurrency, &v));
    EXPECT_NEAR(v, -0.0001, 1e-9);
    double d = 2.75;
    std::string raw(8, '\0');
    std::memcpy(raw.data(), &d, 8);
    EXPECT_TRUE(Decode('B', raw, &CDBFReader::ReadDouble, &v));
    EXPECT_EQ(v, 2.75);
    int32_t i = 0;
    std::string four;
    PutLE(&four, static_cast<uint32_t>(-7), 4);
    EXPECT_TRUE(Decode('I', four, &CDBFReader::ReadInteger, &i));
    EXPECT_EQ(i, -7);
    // An integer field has to be 4 bytes wide. With 6 it gives no value, yet the table must still
    // move past all six bytes, which Decode checks.
    EXPECT_FALSE(Decode('I', four + "xx", &CDBFReader::ReadInteger, &i));
    const struct {
        char c;
        bool has;
        uint8_t value;
    } logicals[] = {{'T', true, 1}, {'y', true, 1},  {'n', true, 0},
                    {'F', true, 0}, {'?', false, 0}, {' ', false, 0}};
    for (const auto& l : logicals) {
        // Starts at 9, which is neither truth value, so a result that was not stored cannot pass
        // for one.
        uint8_t b = 9;
        EXPECT_EQ(Decode('L', std::string(1, l.c), &CDBFReader::ReadLogical, &b), l.has) << l.c;
        if (l.has) {
            EXPECT_EQ(b, l.value) << l.c;
        }
    }
}

TEST(DbfReaderTest, AFieldPastTheTableGivesNoValue) {
    TDbfWriter w = OneField('N', 8);
    w.Add({"      12"});
    w.endMark = false;
    std::string bytes = w.Bytes();
    // A record is 1 + 8 bytes and there is no end mark, so the cut leaves the deletion mark and
    // half the field. The header check still passes, although the record it counts is incomplete.
    bytes.resize(bytes.size() - 4);
    TOpenTable t(bytes);
    ASSERT_EQ(t.Status(), 0);
    t.stream->SetPos(t.reader->Header().headerLength + 1);
    double v = 0;
    EXPECT_FALSE(t.reader->ReadNumber(t.reader->Field(1), &v));
    // Here the position stops at the file's end, since the field's own end lies beyond it.
    EXPECT_EQ(t.stream->GetPos(), t.stream->EoF());
}

// The memo range of the reference in a table of the dialect over the memo file.
struct TMemoCase {
    TOpenTable table;
    TempRef<TStream> memo;
    std::string memoBytes;
    TMemoCase(uint8_t version, const std::string& reference, const std::string& memoFile)
        : table(Table(version, reference)), memoBytes(memoFile) {
        EXPECT_EQ(table.Status(), 0);
        // Made in the body, not in the initialiser list: memo is declared before memoBytes and
        // would be initialised before the buffer it has to point into exists.
        memo = TempRef<TStream>(
            new TPtrStream(memoBytes.data(), static_cast<int32_t>(memoBytes.size())));
        memo->SetSex(false);
    }
    // Static because it runs in the initialiser list, before the object is complete. The field is
    // as wide as the reference: ten characters for the dBASE layouts, four binary bytes for
    // FoxPro.
    static std::string Table(uint8_t version, const std::string& reference) {
        TDbfWriter w;
        w.version = version;
        w.fields = {{"NOTE", 'M', static_cast<uint8_t>(reference.size()), 0}};
        w.Add({reference});
        return w.Bytes();
    }
    // The memo's text, or "-" when there is no range.
    std::string Text(uint16_t* encoding = nullptr) {
        // The memo file's header has to be read before a reference can be located. A failure here
        // has its own text, so a test cannot mistake it for a reference without a memo.
        if (!table.reader->ReadMemoHeader(memo.Get())) return "no header";
        table.stream->SetPos(table.reader->Header().headerLength + 1);
        int32_t start = 0, end = 0;
        // Starts as the table's encoding, which LocateMemo may replace with one stored in the memo
        // itself.
        uint16_t e = table.reader->Header().encoding;
        if (!table.reader->LocateMemo(table.reader->Field(1), memo.Get(), &start, &end, &e))
            return "-";
        if (encoding) *encoding = e;
        EXPECT_LE(end, memo->EoF());
        // The range excludes its end, so equal positions give an empty memo, which differs from
        // "-" for no memo at all.
        return memoBytes.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    }
};

TEST(DbfReaderTest, MemoReferences) {
    // Blanks are skipped wherever they stand, so " 1 2" means block 12. Block 0, a letter among
    // the digits or a blank field means that there is no memo.
    const struct {
        std::string reference;
        bool found;
    } cases[] = {{"        12", true},  {"12        ", true},  {" 1 2      ", true},
                 {"         0", false}, {"        1A", false}, {std::string(10, ' '), false}};
    for (const auto& c : cases) {
        // The memo file's header fills block 0 and each short memo one block after it, so the
        // twelfth memo is in block 12.
        TMemoWriter m(TMemoWriter::kDBaseIII);
        for (int i = 0; i < 12; ++i)
            m.Add("memo " + std::to_string(i + 1));
        TMemoCase memo(0x83, c.reference, m.Bytes());
        const std::string text = memo.Text();
        EXPECT_EQ(text != "-", c.found) << c.reference;
        if (c.found) {
            EXPECT_EQ(text, "memo 12") << c.reference;
        }
    }
    // Block 12 of 512 bytes.
    TMemoWriter m(TMemoWriter::kDBaseIII);
    for (int i = 0; i < 12; ++i)
        m.Add("x");
    TMemoCase memo(0x83, "        12", m.Bytes());
    ASSERT_TRUE(memo.table.reader->ReadMemoHeader(memo.memo.Get()));
    memo.table.stream->SetPos(memo.table.reader->Header().headerLength + 1);
    int32_t start = 0, end = 0;
    uint16_t e = 0;
    ASSERT_TRUE(memo.table.reader->LocateMemo(memo.table.reader->Field(1), memo.memo.Get(), &start,
                                              &end, &e));
    // 12 * 512 = 6144, the first byte of the text, as this layout has no header ahead of a memo.
    EXPECT_EQ(start, 6144);
    // A reference past the memo file.
    TMemoCase past(0x83, "       999", m.Bytes());
    EXPECT_EQ(past.Text(), "-");
}

TEST(DbfReaderTest, DBaseIIIMemoEndsAtTheFirstTerminator) {
    // The pair straddles the boundary between the first and second piece of 512 bytes.
    for (size_t lead : {511u, 510u, 100u, 1200u}) {
        TMemoWriter m(TMemoWriter::kDBaseIII);
        const std::string text(lead, 'a');
        const uint32_t block = m.Add(text);
        // The z bytes after the memo keep its end away from the file's end: a search that missed
        // the terminator would return them too.
        TMemoCase memo(0x83, MemoRef(block), m.Bytes() + std::string(600, 'z'));
        EXPECT_EQ(memo.Text(), text) << lead;
    }
    // No terminator: the memo runs to the file's end, less two bytes.
    TMemoWriter m(TMemoWriter::kDBaseIII);
    const uint32_t block = m.AddRaw("open memo");
    std::string file = m.Bytes();
    // Cuts the block's padding, so the file ends right after the nine characters. The range then
    // stops at 521 - 2 = 519, and seven characters remain.
    file.resize(512 + 9);
    TMemoCase memo(0x83, MemoRef(block), file);
    EXPECT_EQ(memo.Text(), "open me");
}

TEST(DbfReaderTest, DBaseIVAndFoxProMemos) {
    {
        TMemoWriter m(TMemoWriter::kDBaseIV);
        const uint32_t block = m.Add("fourth");
        TMemoCase memo(0x8B, MemoRef(block), m.Bytes());
        EXPECT_EQ(memo.Text(), "fourth");
        // A length past the file gives an empty memo.
        TMemoWriter bad(TMemoWriter::kDBaseIV);
        // After four bytes of mark comes the length, low byte first: 00 00 10 00 is 1048576, far
        // more than the file holds. The reference still counts as found, so the result is an empty
        // text and not "-".
        const uint32_t b = bad.AddRaw(std::string("\xFF\xFF\x08\x00\x00\x10\x00\x00", 8) + "ab");
        TMemoCase damaged(0x8B, MemoRef(b), bad.Bytes());
        EXPECT_EQ(damaged.Text(), "");
    }
    {
        TMemoWriter m(TMemoWriter::kFoxPro);
        // A FoxPro memo can begin with a code page mark and a zero byte. Both are taken off the
        // text, and the mark decides the encoding: 0xC9 gives 716, as it does in a table header.
        const uint32_t block = m.Add("\xC9" + std::string(1, '\0') + "cyrillic");
        std::string binary;
        PutLE(&binary, block, 4);
        TMemoCase memo(0xF5, binary, m.Bytes());
        uint16_t encoding = 0;
        EXPECT_EQ(memo.Text(&encoding), "cyrillic");
        EXPECT_EQ(encoding, 716);
        // A FoxPro length past the file keeps to the file.
        TMemoWriter bad(TMemoWriter::kFoxPro);
        std::string raw;
        dbf_testing::PutBE(&raw, 1, 4);
        // The largest signed 32-bit length: added to any start above 0 it no longer fits in 32
        // bits, so the end has to be limited without relying on that sum.
        dbf_testing::PutBE(&raw, 0x7FFFFFFF, 4);
        const uint32_t b = bad.AddRaw(raw + "tail");
        std::string file = bad.Bytes();
        // The subtraction comes down to b * 64 + 12: blocks of 64 bytes, then 8 bytes of memo
        // header and the 4 of "tail", so the file ends with the text.
        file.resize(file.size() - (file.size() - (b * 64 + 12)));
        std::string ref;
        PutLE(&ref, b, 4);
        TMemoCase clipped(0xF5, ref, file);
        EXPECT_EQ(clipped.Text(), "tail");
    }
}

TEST(DbfReaderTest, ControlCharactersAreNormalised) {
    // The literal is split because the e would otherwise belong to the hex escape before it.
    std::u16string text = u"a\r\nb\nc\td\x01"
                          u"e\r";
    // Works in place and returns the new length: 11 characters become 10 as CR LF shrinks to one
    // CR. The string keeps its old size, so only the first n characters count.
    const int32_t n =
        CDBFReader::NormalizeControlChars(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(text.substr(0, static_cast<size_t>(n)), u"a\rb\rc\td e\r");
}

TEST(DbfReaderTest, TheTextFormHasNamesAndRecordLines) {
    TDbfWriter w;
    w.fields = {{"NAME", 'C', 6, 0}, {"AGE", 'N', 3, 0}, {"CITY", 'C', 5, 0}, {"OK", 'L', 1, 0}};
    w.Add({"Ann", " 41", "Rome", "?"});
    // The second argument is the record's deletion mark. A record marked with an asterisk is
    // deleted and left out silently; any other mark that is not a blank, like the X below, leaves
    // the record out and counts it as skipped.
    w.Add({"Gone", "  1", "X", "T"}, '*');
    w.Add({"Bad", "  2", "Y", "T"}, 'X');
    w.Add({"Bob", "  7", "", "F"});
    TOpenTable t(w.Bytes());
    ASSERT_EQ(t.Status(), 0);
    int32_t skipped = 0;
    EXPECT_EQ(RenderDbfTable(t.reader.Get(), nullptr, false, &skipped),
              u"NAME\tAGE\tCITY\tOK\rAnn\t41\tRome\t \rBob\t7\t\tF\r");
    EXPECT_EQ(skipped, 1);
    // With true the records lose their number and logical values, but the first line still has all
    // four names. In these lines a tab follows a text only if it is not empty: two for Ann, one
    // for Bob, who has no city.
    EXPECT_EQ(RenderDbfTable(t.reader.Get(), nullptr, true, &skipped),
              u"NAME\tAGE\tCITY\tOK\rAnn\tRome\t\rBob\t\r");
    // Without records, not even the names.
    TDbfWriter empty = OneField();
    TOpenTable e(empty.Bytes());
    ASSERT_EQ(e.Status(), 0);
    EXPECT_EQ(RenderDbfTable(e.reader.Get(), nullptr, false, &skipped), u"");
}

// Every paragraph the access delivers, one string each.
std::vector<std::u16string> Paragraphs(ISorvexTextAccess* access) {
    std::vector<std::u16string> out;
    // Shorter than most of the runs, so that a paragraph has to arrive correctly over several
    // calls.
    char16_t buffer[4];
    while (access->NextRun()) {
        out.emplace_back();
        // Taken before any characters are read, since RunLength() gives what is left of the run
        // and is 0 once it has been delivered.
        const int32_t length = access->RunLength();
        while (const int32_t n = access->GetCharacters(buffer, 4))
            out.back().append(buffer, static_cast<size_t>(n));
        EXPECT_EQ(static_cast<int32_t>(out.back().size()), length);
        EXPECT_EQ(access->RunLength(), 0);
    }
    return out;
}

TEST(DbfReaderTest, TheTableTextAccessDeliversAParagraphPerLineAndCountsWhatItLeftOut) {
    TDbfWriter w;
    w.fields = {{"NAME", 'C', 6, 0}, {"AGE", 'N', 3, 0}};
    w.Add({"Ann", " 41"});
    w.Add({"Bad", "  2"}, 'X');
    w.Add({"Gone", "  1"}, '*');
    w.Add({"Bob", "  7"});
    TOpenTable t(w.Bytes());
    ASSERT_EQ(t.Status(), 0);
    // The access is reference counted and given up with Release(), not with delete.
    auto* access = new XDBFTextAccess(t.reader.Get(), nullptr, false);
    char16_t one[2];
    EXPECT_EQ(access->GetCharacters(one, 0), 0) << "a maximum of 0 delivers nothing";
    // Progress is measured in bytes of the stored records, so all four count, including the two
    // that will not be delivered; otherwise the units would not come down to 0 at the end.
    EXPECT_EQ(access->ProgressUnitsRemaining(), 4 * w.RecordLength());
    const std::vector<std::u16string> lines = {u"NAME\tAGE\r", u"Ann\t41\r", u"Bob\t7\r"};
    EXPECT_EQ(Paragraphs(access), lines);
    EXPECT_EQ(access->SkippedRecords(), 1);
    EXPECT_EQ(access->ProgressUnitsRemaining(), 0);
    // After Reset the names come again and the count starts from 0.
    access->Reset();
    EXPECT_EQ(access->SkippedRecords(), 0);
    EXPECT_EQ(Paragraphs(access), lines);
    EXPECT_EQ(access->SourceEncoding(), kEncodingUnicode);
    access->Release();
}

TEST(DbfReaderTest, TheMemoTextAccessDeliversTheMemoAsOneParagraph) {
    const std::string memo = "first\r\nsecond\x01";
    // The stream takes a pointer to writable memory, hence the cast. The string is declared first,
    // so it outlives the stream over it.
    TempRef<TStream> source(
        new TPtrStream(const_cast<char*>(memo.data()), static_cast<int32_t>(memo.size())));
    auto* access = new XDBTTextAccess(source.Get(), kEncodingWinLatin1);
    // The line break inside the memo becomes a CR within the run and does not start a new one,
    // unlike the table's access, where a run is one line.
    EXPECT_EQ(Paragraphs(access), std::vector<std::u16string>{u"first\rsecond "});
    EXPECT_EQ(access->SkippedRecords(), 0);
    access->Reset();
    EXPECT_EQ(Paragraphs(access).size(), 1u);
    access->Release();
    // A missing source is refused in the constructor. As that throws, the new expression frees the
    // memory itself and there is nothing to release.
    EXPECT_EQ(ErrorStatusOf([] { new XDBTTextAccess(nullptr, kEncodingWinLatin1); }),
              static_cast<int32_t>(0x80041018));
}

} // namespace
