// The fixed records of the Word 6/95 stream: the document properties and their defaults on
// import and export, section and piece descriptors, the picture header, and the style-sheet
// records read by their stored lengths.
#include "extensions/tests/wordio95/word6_test_support.h"
#include "extensions/wordio95/word6_reader.h"
#include "extensions/wordio95/word6_records.h"

#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace Word6;
using word6_test::Over;

// Feeds byte streams to the record readers and checks the decoded fields, and for the records read
// directly also where the stream is left. Counting supplies bytes whose values reveal their
// offsets, so a field read from the wrong place shows up as a wrong number. The writers are
// checked against whole byte vectors, and the document properties are also read through
// TWord6HeaderHandler, which takes their place and length from the Fib.
class Word6RecordsTest : public KernelTest {};

// The byte at offset k holds k + 1, so the word at 0x0A is 0x0C0B. Values stay distinct up to 255
// bytes, after which they wrap.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

TEST_F(Word6RecordsTest, TheImportReadsOrDefaultsTheDocumentProperties) {
    Word6Fib fib = word6_test::GoodFib();
    const std::vector<uint8_t> bytes = word6_test::StreamOf(fib);
    {
        TWord6HeaderHandler handler(Over(bytes).Get());
        handler.StartReading(nullptr);
        EXPECT_EQ(handler.Dop().dxaTab, kDopDefaultTab);
        // The starting number sits above the two low bits, so a stored 4 means 1.
        EXPECT_EQ(handler.Dop().footnoteNumbering >> 2, 1); // footnotes from 1
        EXPECT_EQ(handler.Dop().flags, kDopDefaultFlags);
    }
    // Stored properties are read; a table beyond the document's end is refused.
    fib.fcDop = 0x380;
    fib.lcbDop = kWord6DopBytes;
    std::vector<uint8_t> stored = word6_test::StreamOf(fib);
    // dxaTab lies 0x0A into the record, the offset that the field test below also uses.
    word6_test::Put16(stored, 0x380 + 0x0A, 360);
    {
        TWord6HeaderHandler handler(Over(stored).Get());
        handler.StartReading(nullptr);
        EXPECT_EQ(handler.Dop().dxaTab, 360);
        // A stored zero must stay zero; the defaults stand in for an absent record, not for empty
        // fields in one that is present.
        EXPECT_EQ(handler.Dop().flags, 0);
    }
    // Only the start moves. lcbDop is kept, so the range ends 0x50 bytes later than before and
    // runs past the document.
    fib.fcDop = 0x3D0;
    const std::vector<uint8_t> beyond = word6_test::StreamOf(fib);
    TWord6HeaderHandler handler(Over(beyond).Get());
    EXPECT_ERROR_STATUS(handler.StartReading(nullptr), kWord6ErrorDamaged);
}

TEST_F(Word6RecordsTest, TheExportWritesTheDefaultProperties) {
    Word6Dop dop;
    // Neither value may reach the output: Write puts out the fixed defaults whatever the record
    // holds.
    dop.dxaTab = 1;
    dop.cWords = 99;
    TempRef<TVectorStream> out = word6_test::Growable();
    EXPECT_EQ(dop.Write(*out.Get()), kWord6DopBytes);
    std::vector<uint8_t> expected(kWord6DopBytes);
    expected[0] = 0x22;
    expected[2] = 0x04;
    expected[4] = 0x01;
    // Together with the next byte this is 0x02D0, a default tab of 720, where the record itself
    // held 1.
    expected[0x0A] = 0xD0;
    expected[0x0B] = 0x02;
    EXPECT_EQ(word6_test::Written(*out.Get()), expected);
}

TEST_F(Word6RecordsTest, RecordFieldsStandAtTheirOffsets) {
    const std::vector<uint8_t> bytes = Counting(100);
    // Both helpers assemble values low byte first, independently of the stream's own reading code.
    auto word = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    auto dword = [&](size_t at) { return uint32_t(word(at) | uint32_t(word(at + 2)) << 16); };

    Word6Dop dop;
    TempRef<TStream> s = Over(bytes);
    dop.Read(*s.Get());
    EXPECT_EQ(s->GetPos(), kWord6DopBytes);
    EXPECT_EQ(dop.dxaTab, word(0x0A));
    EXPECT_EQ(dop.dttmRevised.high, word(0x1A));
    EXPECT_EQ(dop.tmEdited.low, word(0x22));
    EXPECT_EQ(dop.cWords, dword(0x26));
    EXPECT_EQ(dop.cPg, word(0x2E));
    EXPECT_EQ(dop.cPgFtnEdn, word(0x44));
    EXPECT_EQ(dop.lKeyProtDoc, dword(0x4E));
    EXPECT_EQ(dop.viewState, word(0x52));

    Word6Sed sed;
    s = Over(bytes);
    sed.Read(*s.Get());
    EXPECT_EQ(s->GetPos(), kWord6SedBytes);
    EXPECT_EQ(sed.fcSepx, dword(2));
    EXPECT_EQ(sed.fcMpr, dword(8));
    TempRef<TVectorStream> out = word6_test::Growable();
    EXPECT_EQ(sed.Write(*out.Get()), kWord6SedBytes);
    // Comparing all the bytes also covers the parts not checked singly above, such as those at
    // offsets 0 and 6.
    EXPECT_EQ(word6_test::Written(*out.Get()),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + kWord6SedBytes));

    Word6Pcd pcd;
    s = Over(bytes);
    pcd.Read(*s.Get());
    EXPECT_EQ(s->GetPos(), kWord6PcdBytes);
    EXPECT_EQ(pcd.flags, bytes[0]);
    EXPECT_EQ(pcd.fn, bytes[1]);
    EXPECT_EQ(pcd.fc, dword(2));
    EXPECT_EQ(pcd.prm, word(6));

    Word6Picf picf;
    s = Over(bytes);
    picf.Read(*s.Get());
    EXPECT_EQ(s->GetPos(), kWord6PicfBytes);
    EXPECT_EQ(picf.rect.b, dword(0x10));
    EXPECT_EQ(picf.rect.e, dword(0x18));
    // The casts compare the bit patterns as unsigned words, matching what the helper returns.
    EXPECT_EQ(uint16_t(picf.dxaGoal), word(0x1C));
    EXPECT_EQ(picf.flags, word(0x2C));
    EXPECT_EQ(uint16_t(picf.dyaOrigin), word(0x38));
}

TEST_F(Word6RecordsTest, StyleRecordsAreReadByTheirStoredLength) {
    const std::vector<uint8_t> bytes = Counting(32);
    auto word = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    // Reading takes whole words only, up to the record's own size, and then skips any surplus.
    // With cb 18 the seven words fill 14 bytes and the position still ends at 18; with cb 5 two
    // words are read and the odd byte is left, so the position is 4.
    struct TCase {
        uint16_t cb;
        int32_t position; // after reading
        int words;        // read into the record
    };
    // The information record: 14 bytes of its own.
    for (const TCase& c : {TCase{18, 18, 7}, TCase{14, 14, 7}, TCase{5, 4, 2}, TCase{0, 0, 0}}) {
        TempRef<TStream> s = Over(bytes);
        Word6Stshi stshi;
        // A leftover value shows whether Read clears what the stored length doesn't reach: with cb
        // 5 or 0 this field must come out as 0.
        stshi.ftcStandardChpStsh = 0xEEEE;
        stshi.Read(*s.Get(), c.cb);
        EXPECT_EQ(s->GetPos(), c.position) << c.cb;
        // Listed in stored order, so entry i belongs to offset 2 * i.
        const uint16_t got[] = {stshi.cstd,
                                stshi.cbSTDBaseInFile,
                                stshi.flags,
                                stshi.stiMaxWhenSaved,
                                stshi.istdMaxFixedWhenSaved,
                                stshi.nVerBuiltInNamesWhenSaved,
                                stshi.ftcStandardChpStsh};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(got[i], i < c.words ? word(size_t(2 * i)) : 0) << c.cb << " " << i;
    }
    // The fixed part of a style: 8 bytes of its own.
    for (const TCase& c : {TCase{10, 10, 4}, TCase{4, 4, 2}, TCase{8, 8, 4}, TCase{3, 2, 1}}) {
        // The same rule with four words: cb 10 skips two bytes after the record, and cb 3 reads
        // only sti and stops at 2.
        TempRef<TStream> s = Over(bytes);
        Word6StdBase base;
        base.Read(*s.Get(), c.cb);
        EXPECT_EQ(s->GetPos(), c.position) << c.cb;
        const uint16_t got[] = {base.sti, base.sgc, base.cupx, base.bchUpe};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], i < c.words ? word(size_t(2 * i)) : 0) << c.cb << " " << i;
    }
    Word6Stshi stshi;
    stshi.Read(*Over(bytes).Get(), 14);
    Word6StdBase base;
    base.Read(*Over(bytes).Get(), 8);
    // Both records go to one stream one after the other, 14 bytes and then 8. Each was read from a
    // fresh stream, so the expected bytes start again from 1 at the second record.
    TempRef<TVectorStream> out = word6_test::Growable();
    EXPECT_EQ(stshi.Write(*out.Get()), kWord6StshiBytes);
    EXPECT_EQ(base.Write(*out.Get()), kWord6StdBaseBytes);
    std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + 14);
    expected.insert(expected.end(), bytes.begin(), bytes.begin() + 8);
    EXPECT_EQ(word6_test::Written(*out.Get()), expected);
}

} // namespace
