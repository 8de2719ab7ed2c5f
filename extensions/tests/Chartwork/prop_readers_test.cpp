// Property value readers: null values, clamping, the flag readers, the time readers, the
// draw-style reader's refusals, the result adder, the range check and every enumeration
// converter both ways.
#include "extensions/Chartwork/model/prop_readers.h"

#include "calc/format/format_list.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/pattern_fill.h"
#include "core/dictionaries/tagged_access.h"
#include "components/values/value_utilities.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/token_accessor.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "core/persistence/cluster_item.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "word/small_text.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using PropReadersTest = ChartTest;

// The cast through uint32_t keeps a negative number from being sign-extended into a 64-bit
// payload: -500 is stored as 0xFFFFFE0C with the upper half zero.
TValue Int32(int32_t v) {
    return TValue(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
}

TValue Boolean(bool b) {
    return TValue(kTypeBoolean, static_cast<uintptr_t>(b ? 1 : 0));
}

TValue Tag(uint32_t tag) {
    return TValue(kTypeEnumeration, static_cast<uintptr_t>(tag));
}

// The size is given in bytes, two for each UTF-16 unit, and has to fit an int16_t. The 251
// characters of the longest text used here make 502 bytes.
TValue Text(const std::u16string& s) {
    TValue v;
    v.Set(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
    return v;
}

// The enumeration tag a writer appended.
uint32_t Written(const TValue& out) {
    // A value that received one tag may hold it directly or as the first element of a list, so
    // both forms are accepted.
    if (out.Type() == kTypeEnumeration) return static_cast<uint32_t>(out.payload);
    // Elements count from 1 and come with a reference that is released after reading. An empty
    // list gives 0, which no converter table below uses as a tag.
    TValue* first = static_cast<const TValueList&>(out).NthElement(1);
    if (!first) return 0;
    const uint32_t tag = static_cast<uint32_t>(first->payload);
    first->Release();
    return tag;
}

// An object whose colour the test decides.
class TColouredObject final : public CGSelObject {
public:
    // The flags passed here decide what the draw-style reader may do with the object, such as
    // cycling its colour or changing it through SetColor.
    TColouredObject(CGContents* contents, uint8_t flags)
        : CGSelObject(contents, contents), flags(flags) {}
    // The object's flags are added to those the caller passed in, so the kind of colour asked for
    // is kept.
    int16_t GetColor(const TValue*, int16_t** slot, uint8_t* out) override {
        *slot = &style;
        *out = static_cast<uint8_t>(*out | flags);
        return style;
    }
    // Notes the flags of every call so that a test can count the calls and look at the bits. No
    // style uses are taken or given back, as the index is a bare number here.
    void SetColor(int16_t s, uint8_t f, const TValue*) override {
        style = s;
        set.push_back(f);
    }
    uint8_t flags;
    // Any index that is not negative passes for a style; a test sets -1 to make an object without
    // one.
    int16_t style = 3;
    std::vector<uint8_t> set;
};

} // namespace

TEST_F(PropReadersTest, ANullValueChangesNothing) {
    // The targets start at 5, inside the limits 0 to 9, so a reader that clamped the old value
    // could not be told from one that left it alone by the value, but the result 0 also has to
    // hold.
    int8_t i8 = 5;
    uint16_t u16 = 5;
    int32_t i32 = 5;
    double d = 5;
    bool b = true;
    uint32_t flags = 0x3;
    EXPECT_EQ(ReadPropValue(nullptr, &i8, int8_t(0), int8_t(9)), 0);
    EXPECT_EQ(ReadPropValue(nullptr, &u16), 0);
    EXPECT_EQ(ReadPropValue(nullptr, &i32, 0, 9), 0);
    EXPECT_EQ(ReadPropValue(nullptr, &d, nullptr, nullptr), 0);
    EXPECT_EQ(ReadPropValueBoolean(nullptr, &b), 0);
    // For the flag readers the start value 0x3 lacks the bit 0x4, so treating null as true would
    // show up as 0x7.
    EXPECT_EQ(ReadPropValueMask(nullptr, &flags, 0x4u), 0);
    EXPECT_EQ(ReadPropValue2Mask(nullptr, &flags, 0xFu), 0);
    EXPECT_EQ(ReadPropValueTimeRange(nullptr, &d, nullptr, nullptr), 0);
    EXPECT_EQ(i8, 5);
    EXPECT_EQ(u16, 5);
    EXPECT_EQ(i32, 5);
    EXPECT_EQ(d, 5.0);
    EXPECT_TRUE(b);
    EXPECT_EQ(flags, 0x3u);
}

TEST_F(PropReadersTest, AClampedReaderStoresItsLimitOnce) {
    int16_t i16 = 0;
    const TValue big = Int32(500);
    EXPECT_EQ(ReadPropValue(&big, &i16, int16_t(-10), int16_t(10)), kReadChanged);
    EXPECT_EQ(i16, 10);
    // The value is clamped before it is compared: 500 becomes 10, which is already stored, so
    // nothing has changed. Comparing 500 itself with 10 would report a change on every call.
    EXPECT_EQ(ReadPropValue(&big, &i16, int16_t(-10), int16_t(10)), 0);
    const TValue small = Int32(-500);
    EXPECT_EQ(ReadPropValue(&small, &i16, int16_t(-10), int16_t(10)), kReadChanged);
    EXPECT_EQ(i16, -10);
    // A lower limit above the upper one gives the upper one.
    EXPECT_EQ(ReadPropValue(&small, &i16, int16_t(20), int16_t(7)), kReadChanged);
    // This fixes the order of the limits. The lower one comes first: -500 is raised to 20 and then
    // cut to 7. The other way round the result would be 20.
    EXPECT_EQ(i16, 7);
    int32_t i32 = 0;
    EXPECT_EQ(ReadPropValue(&big, &i32, 0, 100), kReadChanged);
    EXPECT_EQ(i32, 100);
    EXPECT_EQ(ReadPropValue(&big, &i32, 0, 100), 0);
    double d = 0;
    const double lo = 1, hi = 2;
    // The number arrives as an int32 and is converted to a double before the limits apply, so 500
    // ends at the upper limit 2.
    EXPECT_EQ(ReadPropValue(&big, &d, lo, hi), kReadChanged);
    EXPECT_EQ(d, 2.0);
    EXPECT_EQ(ReadPropValue(&big, &d, lo, hi), 0);
    // The direct forms.
    int16_t index = 0;
    // This form takes the number itself instead of a value, but clamps and compares the same way:
    // 40 is cut to 30, and the second call finds 30 already there.
    EXPECT_EQ(ReadPropValueTIndex(int16_t(40), &index, int16_t(1), int16_t(30)), kReadChanged);
    EXPECT_EQ(index, 30);
    EXPECT_EQ(ReadPropValueTIndex(int16_t(40), &index, int16_t(1), int16_t(30)), 0);
}

TEST_F(PropReadersTest, TheFlagReadersSetAndClearTheirBits) {
    const TValue on = Boolean(true), off = Boolean(false);
    // Only one of the two bits of the mask 0x06 is set at the start. A half-set mask does not
    // count as on, so turning it on adds 0x04 and reports a change.
    uint8_t flags = 0x02;
    EXPECT_EQ(ReadPropValueMask(&on, &flags, uint8_t(0x06)), kReadChanged);
    EXPECT_EQ(flags, 0x06);
    EXPECT_EQ(ReadPropValueMask(&on, &flags, uint8_t(0x06)), 0);
    EXPECT_EQ(ReadPropValueMask(&off, &flags, uint8_t(0x06)), kReadChanged);
    EXPECT_EQ(flags, 0x00);
    // With a keep mask, the bits outside it are compared with the wanted ones: 0x8005 without
    // 0x8001 leaves 0x0004, equal to the bit asked for, so turning it on changes nothing. Turning
    // it off leaves 0x8001.
    uint16_t word = 0x8005;
    // On when the bits outside keep equal the bits.
    EXPECT_EQ(ReadPropValueMask(&on, &word, uint16_t(0x0004), uint16_t(0x8001)), 0);
    EXPECT_EQ(ReadPropValueMask(&off, &word, uint16_t(0x0004), uint16_t(0x8001)), kReadChanged);
    EXPECT_EQ(word, 0x8001);
    // Here the mask names the bits to keep, not those to set. From 0xF0F the mask 0xF0F keeps
    // everything, and the value 0x30 fills the free digit, giving 0xF3F.
    uint32_t field = 0xF0F;
    const TValue three = Int32(0x30);
    EXPECT_EQ(ReadPropValue2Mask(&three, &field, 0xF0Fu), kReadChanged);
    EXPECT_EQ(field, 0xF3Fu);
    EXPECT_EQ(ReadPropValue2Mask(&three, &field, 0xF0Fu), 0);
    // The same rule with a plain number in place of a value: 0x8001 is kept and 0x20 joins it,
    // which makes 0x8021.
    EXPECT_EQ(ReadPropValue2Mask(uint16_t(0x20), &word, uint16_t(0x8001)), kReadChanged);
    EXPECT_EQ(word, 0x8021);
}

TEST_F(PropReadersTest, TimeTextsMustHoldOneTo250Characters) {
    double seconds = 7;
    const TValue empty = Text(u"");
    EXPECT_EQ(ReadPropValueTimeRange(&empty, &seconds, nullptr, nullptr), kReadBadTimeText);
    EXPECT_EQ(ReadPropValueTimePoint(&empty, &seconds, nullptr, nullptr), kReadBadTimeText);
    // The text is one character over the limit and made of digits, so its length alone is the
    // reason for the refusal.
    const TValue longText = Text(std::u16string(251, u'1'));
    EXPECT_EQ(ReadPropValueTimeRange(&longText, &seconds, nullptr, nullptr), kReadBadTimeText);
    EXPECT_EQ(ReadPropValueTimePoint(&longText, &seconds, nullptr, nullptr), kReadBadTimeText);
    // Four refusals later the target still holds its first number: a bad text must not leave a
    // partly read time behind.
    EXPECT_EQ(seconds, 7.0);
    // An error value is answered as it is.
    const TValue error(kTypeErrorValue, static_cast<uintptr_t>(0x80001234u));
    EXPECT_EQ(ReadPropValueTimeRange(&error, &seconds, nullptr, nullptr),
              static_cast<int32_t>(kTypeErrorValue));
    // Numbers convert directly and are held within the limits.
    const double span = 90;
    const TValue value(kTypeDuration, &span, 8, false);
    double lo = 0, hi = 60;
    // The limits are passed by address, and null means no limit, as in the calls above. The 90 is
    // held to 60, and reading it again finds 60 already stored.
    EXPECT_EQ(ReadPropValueTimeRange(&value, &seconds, &lo, &hi), kReadChanged);
    EXPECT_EQ(seconds, 60.0);
    EXPECT_EQ(ReadPropValueTimeRange(&value, &seconds, &lo, &hi), 0);
}

TEST_F(PropReadersTest, ACycledFillNeedsAnObjectThatMayCycle) {
    const TValue cycle = Tag(CgTag("Cycl"));
    // No flags at all: an object has to state that its fill may cycle, otherwise the request is
    // refused.
    auto* plain = new TColouredObject(contents, 0);
    EXPECT_EQ(ReadPropValueDrawStyle(0x7D02A, &cycle, nullptr, plain), kStatusPropertyRefused);
    // kColourFixed wins over kColourFillMayCycle, so having the permission is not enough when the
    // colour is fixed.
    auto* fixed = new TColouredObject(contents, kColourFixed | kColourFillMayCycle);
    EXPECT_EQ(ReadPropValueDrawStyle(0x7D02A, &cycle, nullptr, fixed), kStatusPropertyRefused);
    // An object that changes its colour itself takes the cycle request.
    auto* cycling = new TColouredObject(contents, kColourFillMayCycle | kColourThroughObject);
    EXPECT_EQ(ReadPropValueDrawStyle(0x7D02A, &cycle, nullptr, cycling), kReadStyleChanged);
    // Exactly one SetColor call is wanted, and the cycling is passed on as a flag, since 'Cycl'
    // names no colour of its own.
    ASSERT_EQ(cycling->set.size(), 1u);
    EXPECT_TRUE(cycling->set[0] & kColourFillCycles);
    // The line colour needs its own cycle flag.
    EXPECT_EQ(ReadPropValueDrawStyle(0x148C01A, &cycle, nullptr, cycling), kStatusPropertyRefused);
    // A property that is no draw-style property.
    EXPECT_EQ(ReadPropValueDrawStyle(0x12345, &cycle, nullptr, cycling), kStatusPropertyRefused);
    // The objects were made with new and the test holds the first reference to them, so it
    // releases them here.
    for (CGSelObject* o : std::initializer_list<CGSelObject*>{plain, fixed, cycling})
        o->Release();
}

TEST_F(PropReadersTest, TheResultAdderKeepsTheFirstRealResult) {
    struct Case {
        int32_t accumulated, result, expected;
    };
    // The results rank as refused, then 0, then changed, and the sum never moves down. A caller
    // can start with refused, ask several objects in turn and still learn that one of them
    // accepted or changed something.
    const Case cases[] = {
        {kStatusPropertyRefused, 0, 0},  {kStatusPropertyRefused, kReadChanged, kReadChanged},
        {0, kReadChanged, kReadChanged}, {0, kStatusPropertyRefused, 0},
        {kReadChanged, 0, kReadChanged}, {kReadChanged, kStatusPropertyRefused, kReadChanged},
    };
    for (const Case& c : cases) {
        int32_t acc = c.accumulated;
        CGGetSetPropResultAdder(&acc, c.result);
        EXPECT_EQ(acc, c.expected) << c.accumulated << " " << c.result;
    }
}

TEST_F(PropReadersTest, TheRangeCheckHonoursExclusiveLimits) {
    // The upper limit is passed by address because null stands for none; the lower limit is passed
    // as a number.
    double high = 10;
    for (const double v : {0.0, 10.0, 5.0}) {
        // With the flags 0 both limits belong to the range, so 0 and 10 pass just as 5 does.
        EXPECT_EQ(ErrorStatusOf([&] { TGNumRangeCheck(0, v, &high, 0, kTypeDouble, nullptr); }), 0)
            << v;
        bool thrown = false;
        try {
            // With the flags 3 neither limit belongs to the range: 0 and 10 must throw, and 5 must
            // still pass.
            TGNumRangeCheck(0, v, &high, 3, kTypeDouble, nullptr);
        } catch (CException* e) {
            // Exceptions are thrown as pointers and counted, so the type is looked at before the
            // reference is released.
            thrown = dynamic_cast<CRangeException*>(e) != nullptr;
            e->Release();
        }
        EXPECT_EQ(thrown, v != 5.0) << v;
    }
    // No upper limit.
    EXPECT_EQ(ErrorStatusOf([&] { TGNumRangeCheck(0, 1e300, nullptr, 0, kTypeDouble, nullptr); }),
              0);
}

// Every converter: each code to its tag and back; an unknown tag and an unknown code false.
TEST_F(PropReadersTest, EveryEnumerationConverterMapsEachCodeBothWays) {
    // Runs one converter over its table. The last argument of a converter gives the direction:
    // true writes the code into the value as a tag, false reads the tag into the code. The unknown
    // code must be missing from the table, or the checks for refusal would fail.
    auto check = [](const char* name, auto converter, auto table, auto unknownCode) {
        using T = typename decltype(table)::value_type::first_type;
        for (const auto& [code, tag] : table) {
            T c = code;
            TValue out;
            EXPECT_TRUE(converter(&out, &c, true)) << name << " " << tag;
            EXPECT_EQ(Written(out), tag) << name;
            // The target starts at the unknown code, so a converter that answers true without
            // storing anything is caught by the comparison below.
            T back = static_cast<T>(unknownCode);
            TValue in = Tag(tag);
            EXPECT_TRUE(converter(&in, &back, false)) << name << " " << tag;
            EXPECT_EQ(back, code) << name << " " << tag;
        }
        T c = static_cast<T>(unknownCode);
        TValue out;
        EXPECT_FALSE(converter(&out, &c, true)) << name;
        TValue unknown = Tag(CgTag("zzzz"));
        // A refused tag must leave the target alone, so it starts with a real code that has to be
        // there afterwards.
        T kept = table.front().first;
        EXPECT_FALSE(converter(&unknown, &kept, false)) << name;
        EXPECT_EQ(kept, table.front().first) << name;
        // A null value counts as success in the writing direction even though c still holds the
        // unknown code, so null is looked at before the code.
        EXPECT_TRUE(converter(nullptr, &c, true)) << name;
    };
    using U32 = std::vector<std::pair<uint32_t, uint32_t>>;
    using U16 = std::vector<std::pair<uint16_t, uint32_t>>;
    using U8 = std::vector<std::pair<uint8_t, uint32_t>>;
    using I32 = std::vector<std::pair<int32_t, uint32_t>>;
    // The unknown code 0x30000000 joins the bits of 'Perc' and 'serN'. Codes are matched whole and
    // not bit by bit, and a joined code such as 0x90000000 is known only because it has a row of
    // its own.
    check("label kind", ReadPropValueLabelKind,
          U32{{0, CgTag("valu")},
              {0x10000000, CgTag("Perc")},
              {0x20000000, CgTag("serN")},
              {0x40000000, CgTag("catN")},
              {0x80000000, CgTag("vaca")},
              {0x90000000, CgTag("peca")},
              {0xF0000000, CgTag("form")}},
          0x30000000u);
    // Here too the unknown code 0x300000 is two known positions together, 0x100000 and 0x200000,
    // which must not pass for either of them.
    check("label position", ReadPropValueLabelPos,
          U32{{0, CgTag("None")},
              {0x100000, CgTag("Over")},
              {0x200000, 0x41742020},
              {0x400000, CgTag("Undr")},
              {0x800000, CgTag("Midd")},
              {0x1000000, CgTag("nAxs")}},
          0x300000u);
    // The codes run from 0 to 9 and then jump to the two highest 32-bit numbers. The unknown code
    // 10 is the first one past the run.
    check("symbol shape", ReadPropValueSymbolShape,
          U32{{0, CgTag("None")},
              {1, CgTag("opCi")},
              {2, CgTag("fiCi")},
              {3, CgTag("opSq")},
              {4, CgTag("fiSq")},
              {5, CgTag("opDi")},
              {6, CgTag("fiDi")},
              {7, CgTag("Plus")},
              {8, CgTag("diCr")},
              {9, CgTag("Star")},
              {0xFFFFFFFE, 0x4379636C},
              {0xFFFFFFFF, CgTag("Mark")}},
          10u);
    check("symbol size", ReadPropValueSymbolSize,
          U16{{256, CgTag("Si06")},
              {512, CgTag("Si08")},
              {1024, CgTag("Si10")},
              {2048, CgTag("Si12")}},
          3);
    check(
        "placement", ReadPropValuePlacement,
        U16{{0, 0x67726150}, {8, 0x73657250}, {9, 0x62617350}, {11, 0x62507753}, {13, 0x62507743}},
        1);
    check("side by side", ReadPropValueSideBySide,
          U16{{1, CgTag("SbSN")}, {2, CgTag("SbSS")}, {4, CgTag("SbSA")}}, 3);
    check("empty values", ReadPropValueEmptyValueMode,
          U16{{0, CgTag("Ignr")}, {1, CgTag("axVl")}, {2, CgTag("Intr")}, {4, CgTag("Cont")}}, 3);
    // The only table with signed codes. The check takes its code type from the table's first
    // column, so that column must match the type the converter points to.
    check("line kind", ReadPropValueLineKind,
          I32{{0, 0x446F7473}, {32, CgTag("Line")}, {64, CgTag("Symb")}}, 1);
    check("dimension", ReadPropValueDimension,
          U16{{256, 0x32442020}, {512, CgTag("2DDe")}, {1024, CgTag("3DoL")}, {2048, 0x33442020}},
          1);
    check("title place", ReadPropValueTitlePlace, U16{{2, 0x546F7020}, {3, CgTag("Bott")}}, 4);
    check("legend place", ReadPropValueLegendPlace,
          U16{{2, CgTag("Top ")}, {3, CgTag("Bott")}, {4, CgTag("Righ")}, {5, CgTag("Left")}}, 1);
    check("scaling", ReadPropValueScalingKind,
          U32{{0x16AB042, CgTag("Linr")},
              {0x16AB842, CgTag("Loga")},
              {0x16D3042, CgTag("Time")},
              {0x16D3842, CgTag("Date")}},
          1u);
    check("crossing", ReadPropValueCrossing,
          U32{{0x10000, CgTag("Auto")},
              {0x20000, CgTag("minV")},
              {0x40000, CgTag("maxV")},
              {0x80000, CgTag("othV")}},
          1u);
    check("number style", ReadPropValueNumberStyle,
          U16{{256, 0x232C2E2E},
              {512, 0x28232C2E},
              {1024, 0x5B232C2E},
              {2048, 0x232F2E2E},
              {4096, 0x28232F2E},
              {8192, 0x5B232F2E}},
          1);
    check("xyz layout", ReadPropValueXYZLayout,
          U8{{1, 0x33202020}, {2, 0x746F704C}, {4, 0x616C6C53}}, 3);
    check("time unit", ReadPropValueTimeUnit,
          U16{{1, CgTag("tSec")}, {2, CgTag("tMin")}, {4, CgTag("tHou")}, {8, CgTag("tDay")}}, 3);
    // This converter takes a fourth argument, so a lambda fixes it to give the check the
    // three-argument form it calls. The unknown code 2 is the gap between 1 and 3.
    check(
        "axis place",
        [](TValue* v, uint8_t* c, bool w) { return ReadPropValueAxisPlace(v, c, w, true); },
        U8{{1, CgTag("Hide")},
           {3, CgTag("Star")},
           {4, CgTag("Port")},
           {5, CgTag("sbnA")},
           {6, CgTag("onAx")},
           {7, CgTag("pSnA")}},
        2);
    // With the last argument false the codes 3 and 4 swap their tags, and so do 5 and 7, while 1
    // and 6 keep theirs. Code 3, for example, is 'Star' above and 'Port' here.
    check(
        "axis place",
        [](TValue* v, uint8_t* c, bool w) { return ReadPropValueAxisPlace(v, c, w, false); },
        U8{{1, CgTag("Hide")},
           {3, CgTag("Port")},
           {4, CgTag("Star")},
           {5, CgTag("pSnA")},
           {6, CgTag("onAx")},
           {7, CgTag("sbnA")}},
        2);
}

TEST_F(PropReadersTest, TheDateUnitKeepsItsInterruptionBit) {
    struct Case {
        uint16_t before;
        uint32_t tag;
        uint16_t after;
    };
    // Bit 0x1000 is kept beside the unit and survives a change of unit: 0x1001 with 'dMon' becomes
    // 0x1020. The two week tags decide the bit themselves: 'dWeI' gives 0x1010, and 'dWee' clears
    // it and leaves 16. A bit that was not set does not appear.
    const Case cases[] = {
        {0x1000, CgTag("dDay"), 0x1008}, {0, CgTag("dDay"), 8},
        {0x1000, CgTag("dWeI"), 0x1010}, {0x1000, CgTag("dWee"), 16},
        {0x1000, CgTag("dYea"), 0x1080}, {0, CgTag("dYea"), 128},
        {0x1001, CgTag("dMon"), 0x1020},
    };
    for (const Case& c : cases) {
        uint16_t code = c.before;
        TValue in = Tag(c.tag);
        EXPECT_TRUE(ReadPropValueDateUnit(&in, &code, false));
        EXPECT_EQ(code, c.after) << std::hex << c.tag;
    }
    uint16_t code = 0x1004;
    TValue unknown = Tag(CgTag("zzzz"));
    // With bit 0x1000 set an unknown tag is answered with true and the code stays as it was.
    // Without the bit, as with the code 4 below, the same tag is answered with false.
    EXPECT_TRUE(ReadPropValueDateUnit(&unknown, &code, false));
    EXPECT_EQ(code, 0x1004);
    code = 4;
    EXPECT_FALSE(ReadPropValueDateUnit(&unknown, &code, false));
    // When writing, the bit shows only in the week: 0x1010 is 'dWeI', but 0x1008 is the same
    // 'dDay' as a plain 8.
    uint16_t week = 0x1010;
    TValue out;
    EXPECT_TRUE(ReadPropValueDateUnit(&out, &week, true));
    EXPECT_EQ(Written(out), CgTag("dWeI"));
    uint16_t day = 0x1008;
    TValue out2;
    EXPECT_TRUE(ReadPropValueDateUnit(&out2, &day, true));
    EXPECT_EQ(Written(out2), CgTag("dDay"));
}

TEST_F(PropReadersTest, TheAxisChoiceChangesOnlyItsField) {
    struct Case {
        uint32_t tag;
        uint32_t after;
    };
    const Case cases[] = {
        {CgTag("Auto"), 0x80001}, {CgTag("Firs"), 0x100001}, {CgTag("Seco"), 0x200001}};
    for (const Case& c : cases) {
        // All three bits of the field 0x380000 are set at the start, so the reader has to clear
        // the old choice and not just add the new one. The lowest bit lies outside the field and
        // must survive: 'Firs' gives 0x100001.
        uint32_t flags = 0x380001;
        TValue in = Tag(c.tag);
        EXPECT_TRUE(ReadPropValueAxisChoice(&in, &flags, false));
        EXPECT_EQ(flags, c.after);
        TValue out;
        EXPECT_TRUE(ReadPropValueAxisChoice(&out, &flags, true));
        EXPECT_EQ(Written(out), c.tag);
    }
    uint32_t none = 0x380000;
    TValue out;
    // The three bits together are no choice, so there is no tag to write and the converter answers
    // false.
    EXPECT_FALSE(ReadPropValueAxisChoice(&out, &none, true));
}

TEST_F(PropReadersTest, AVectorIsReadWholeAndComparedCoordinateByCoordinate) {
    TGVector given{1.0, -2.0, 3.5};
    const TValue value(kTypeCGVector, &given, static_cast<int16_t>(sizeof given), false);
    TGVector target;
    EXPECT_EQ(ReadPropValue(&value, &target), kReadChanged);
    EXPECT_TRUE(target.Equal(given));
    // Reading the same vector again reports no change, so the reader compares before it stores.
    EXPECT_EQ(ReadPropValue(&value, &target), 0);
    EXPECT_EQ(ReadPropValue(static_cast<const TValue*>(nullptr), &target), 0);
}

TEST_F(PropReadersTest, TheSpanWriterAppendsATextOfTheSeconds) {
    TValue span;
    // The check is just that some text comes out without an exception; the wording of a span is
    // checked in the round-trip test that follows.
    EXPECT_EQ(ErrorStatusOf([&] { CGGetPropValueTimeRange(&span, 5400.0); }), 0);
    // AcquireStr returns a string with a reference for the caller, hence the Release after
    // reading.
    CStr* text = span.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->ToUTF8().empty());
    text->Release();
}

// Times are in days on both sides: what a writer gives as text, its reader reads back.
TEST_F(PropReadersTest, TimeWritersAndReadersAgreeOnDays) {
    struct Case {
        double days;
        bool span;
    };
    // 2005-03-07 12:00, a midnight, 1.5 hours, two days and six hours.
    for (const Case& c :
         {Case{37320.5, false}, Case{36525.0, false}, Case{0.0625, true}, Case{2.25, true}}) {
        TValue out;
        // The writer runs inside ErrorStatusOf, so an exception becomes a status that fails this
        // case alone.
        EXPECT_EQ(ErrorStatusOf([&] {
                      if (c.span)
                          CGGetPropValueTimeRange(&out, c.days);
                      else
                          CGGetPropValueTimePoint(&out, c.days);
                  }),
                  0);
        CStr* text = out.AcquireStr();
        ASSERT_NE(text, nullptr) << c.days;
        const std::u16string chars = text->ToUTF16();
        text->Release();
        const TValue written = Text(chars);
        // The start value -1 equals none of the cases, so a correct reading has to report a
        // change.
        double back = -1;
        const int32_t read = c.span ? ReadPropValueTimeRange(&written, &back, nullptr, nullptr)
                                    : ReadPropValueTimePoint(&written, &back, nullptr, nullptr);
        EXPECT_EQ(read, kReadChanged) << c.days;
        // The tolerance is in days: 1e-9 of a day is less than a tenth of a millisecond.
        EXPECT_NEAR(back, c.days, 1e-9) << c.days;
    }
    // The span of 1.5 hours is written in hours and minutes.
    TValue span;
    // 0.0625 days times 24 hours is 1.5 hours.
    CGGetPropValueTimeRange(&span, 0.0625);
    CStr* text = span.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF8(), "1h 30m");
    text->Release();
    // A point beyond the calendar is the date range error, not a text.
    TValue beyond;
    // This is a day number some ten million years away. The error has to be thrown before a text
    // is added, and its status is compared as a signed number because the code has its highest bit
    // set.
    EXPECT_EQ(ErrorStatusOf([&] { CGGetPropValueTimePoint(&beyond, 3.7e9); }),
              static_cast<int32_t>(0x800B8898));
}

namespace {

// A document with an empty value-format list and text-style sheet of its own.
class DocumentReadersTest : public ChartTest {
protected:
    // The style classes are registered before the sheet is made, and the list and the sheet each
    // learn their document before they are handed to it, so the document never holds one that does
    // not know where it belongs.
    void SetUp() override {
        ChartTest::SetUp();
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        document = new CMivoDocument;
        auto* formats = new CFormatList(nullptr, 0);
        formats->SetFormatDocument(document);
        document->SetFormatList(formats);
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        document->SetTextStyles(sheet);
    }
    // The test has its own reference to the sheet and to the document. They are released before
    // the base class takes down what the fixture was built on.
    void TearDown() override {
        sheet->Release();
        document->Release();
        ChartTest::TearDown();
    }
    CMivoDocument* document = nullptr;
    // Kept so that a test which gives the document another sheet can put this one back.
    CTextStyles* sheet = nullptr;
};

} // namespace

TEST_F(DocumentReadersTest, NumberFormatsAreReadAndAnsweredThroughTheDocumentsList) {
    CStr picture(u"0.00");
    CStr name(u"Fixed");
    const int16_t fixed = document->FormatList()->AddFormat(&picture, 1, &name);
    ASSERT_GT(fixed, 0);
    // A value names a format by a reference built from its index, not by the bare index. The
    // reader turns it into the index kept in the slot, and the writer builds the same reference
    // again.
    const TValue names(kTypeFormatReference, FormatReference(0, fixed));
    int16_t slot = 0;
    // The slot starts at 0 and the format's index is above 0, so the first reading has to report a
    // change.
    EXPECT_EQ(ReadPropValuePicFormat(&names, kPropValueFormat, document, &slot), kReadChanged);
    EXPECT_EQ(slot, fixed);
    TValue out;
    EXPECT_EQ(CGGetPropPicFormat(&out, kPropValueFormat, document, slot, false), 0);
    EXPECT_EQ(out.Type(), kTypeFormatReference);
    EXPECT_EQ(static_cast<uint32_t>(out.payload), FormatReference(0, fixed));
    // Another tag, no document, or no place for the answer is refused.
    EXPECT_EQ(ReadPropValuePicFormat(&names, 0x16C2FFA, document, &slot), kStatusPropertyRefused);
    EXPECT_EQ(ReadPropValuePicFormat(&names, kPropValueFormat, nullptr, &slot),
              kStatusPropertyRefused);
    EXPECT_EQ(CGGetPropPicFormat(&out, kPropValueFormat, nullptr, slot, false),
              kStatusPropertyRefused);
    EXPECT_EQ(CGGetPropPicFormat(nullptr, kPropValueFormat, document, slot, false),
              kStatusPropertyRefused);
    // The refused readings above must not have touched the slot, although it was passed to both of
    // them.
    EXPECT_EQ(slot, fixed);
}

TEST_F(DocumentReadersTest, TheCharacterStyleComesWithItsPossibleValuesUnlessTheUndoerAsks) {
    // The sheet answers the style of a piece as the tag of the style's index.
    class CAnsweringSheet final : public CTextStyles {
    public:
        CAnsweringSheet() : CTextStyles(nullptr, nullptr, 0, 0) {}
        // Answers the style tag for index 3 alone, as 0x5300 + 3 = 0x5303, and refuses other
        // indices, which gives the test one good and one refused piece. Other tags go to the base
        // class.
        int32_t GetStyleProperty(int16_t index, uint32_t tag, TValue* out, bool flag) override {
            if (tag != kCharPropStyleToken)
                return CTextStyles::GetStyleProperty(index, tag, out, flag);
            if (index != 3) return kStatusPropertyRefused;
            out->AddToList(kTypeTag, 0x5300 + static_cast<uint32_t>(index), true);
            return 0;
        }
    };
    auto* answering = new CAnsweringSheet;
    answering->SetStyleDocument(document);
    document->SetTextStyles(answering);
    TValue plain;
    // The last argument is true when the undoer asks. It then gets the bare tag, which it can set
    // again later, without the list of possible values.
    EXPECT_EQ(CGGetPropTextStyle(&plain, kCharPropStyleToken, document, 3, true), 0);
    EXPECT_EQ(plain.Type(), kTypeTag);
    EXPECT_EQ(static_cast<uint32_t>(plain.payload), 0x5303u);
    TValue answer;
    EXPECT_EQ(CGGetPropTextStyle(&answer, kCharPropStyleToken, document, 3, false), 0);
    ASSERT_EQ(answer.Type(), kTypeRecord);
    // The casts are unchecked and rely on the type having been asserted as a record just before.
    auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(&answer));
    // Gives the number of possible values and the first of them. A count of -1 means there is no
    // list at all, which differs from an empty list. The list and its element both come with a
    // reference that is released here.
    auto Possible = [&] {
        TValue* p = record->LookupElement(kElemPossibleValues);
        const int32_t n = p ? static_cast<TValueList*>(p)->ElementCount() : -1;
        uint32_t tag = 0;
        if (TValue* first = p ? static_cast<TValueList*>(p)->NthElement(1) : nullptr) {
            tag = static_cast<uint32_t>(first->payload);
            first->Release();
        }
        if (p) p->Release();
        return std::pair<int32_t, uint32_t>(n, tag);
    };
    EXPECT_EQ(Possible(), (std::pair<int32_t, uint32_t>(1, kCharPropFormat)));
    // A second piece asked into the same answer merges without a second list; a refused one
    // adds nothing and answers its refusal.
    EXPECT_EQ(CGGetPropTextStyle(&answer, kCharPropStyleToken, document, 3, false), 0);
    EXPECT_EQ(CGGetPropTextStyle(&answer, kCharPropStyleToken, document, 4, false),
              kStatusPropertyRefused);
    EXPECT_EQ(Possible(), (std::pair<int32_t, uint32_t>(1, kCharPropFormat)));
    TValue empty;
    EXPECT_EQ(CGGetPropTextStyle(&empty, kCharPropStyleToken, document, 4, false),
              kStatusPropertyRefused);
    // The refused piece must leave the value empty: a list of possible values without a style
    // would look like an answer.
    EXPECT_TRUE(empty.IsEmpty());
    // Without a sheet nothing is answered or read.
    TValue none;
    EXPECT_EQ(CGGetPropTextStyle(&none, kCharPropStyleToken, nullptr, 3, false),
              kStatusPropertyRefused);
    EXPECT_EQ(CGGetPropTextStyle(nullptr, kCharPropStyleToken, document, 3, true),
              kStatusPropertyRefused);
    int16_t slot = 3;
    EXPECT_EQ(ReadPropValueTextStyle(&plain, kCharPropStyleToken, nullptr, &slot),
              kStatusPropertyRefused);
    EXPECT_EQ(slot, 3);
    // The document goes back to the fixture's sheet first, so it no longer uses the answering
    // sheet when the test releases it.
    document->SetTextStyles(sheet);
    answering->Release();
}

TEST_F(PropReadersTest, ACyclingColourIsAnsweredAsCycl) {
    auto* fills = new TColouredObject(contents, kColourFillCycles);
    auto* lines = new TColouredObject(contents, kColourLineCycles);
    TValue out;
    // The object's flags are looked at before any style list, so 'Cycl' comes out although its
    // index 3 names no style here.
    EXPECT_EQ(CGGetPropDrawStyle(0x7D02A, &out, nullptr, false, fills), 0);
    EXPECT_EQ(Written(out), CgTag("Cycl"));
    // A fill tag of an object whose line cycles goes to the style list: the contents have
    // none yet.
    TValue none;
    EXPECT_EQ(CGGetPropDrawStyle(0x7D02A, &none, nullptr, false, lines), kStatusPropertyRefused);
    // A part code of another type, no draw-style property, no style of its own: refused.
    const TValue other(kTypeTag, static_cast<uintptr_t>(1));
    // A part code has to be a selection value such as TGSel makes; a plain tag is refused, even
    // for an object that would answer without a part.
    EXPECT_EQ(CGGetPropDrawStyle(0x7D02A, &none, &other, false, fills), kStatusPropertyRefused);
    EXPECT_EQ(CGGetPropDrawStyle(0x12345, &none, nullptr, false, fills), kStatusPropertyRefused);
    // A negative index from GetColor means that the object has no style. That refuses the request
    // even though the cycling flag is still set.
    fills->style = -1;
    EXPECT_EQ(CGGetPropDrawStyle(0x7D02A, &none, nullptr, false, fills), kStatusPropertyRefused);
    EXPECT_TRUE(none.IsEmpty());
    fills->Release();
    lines->Release();
}

namespace {

// Chart contents that keep the draw styles of a document of their own, with a fill of the
// object's and a named fill that several holders share.
class LineColourReadersTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        // The two fills have the same colour and differ in the name, so what the tests see happen
        // to them does not come from the colour.
        own = NewFill(red);
        shared = NewFill(red, u"Red");
    }
    // The class tag shows whether a style became a pattern fill while its index stayed the same.
    uint32_t ClassOf(int16_t index) { return styles->StyleAt(index, 0)->Class()->tag; }
    // The pattern a style answers to the tag through the chart; empty when it has none.
    std::vector<uint8_t> Answered(uint32_t tag, CGSelObject* object) {
        TValue out;
        EXPECT_EQ(CGGetPropDrawStyle(tag, &out, nullptr, false, object), 0);
        // The answer may come as a list with one element, so it is reduced to a single value
        // before its type is looked at.
        out.ConvertToSingle();
        if (out.Type() == kTypeEnumeration) {
            EXPECT_EQ(static_cast<uint32_t>(out.payload), CgTag("NPat"));
            return {};
        }
        EXPECT_EQ(out.Type(), kTypePattern8);
        const auto* bytes = reinterpret_cast<const uint8_t*>(out.payload);
        // The bytes are copied because the payload points into the local value, which is gone once
        // the function returns.
        return bytes ? std::vector<uint8_t>(bytes, bytes + out.size) : std::vector<uint8_t>{};
    }

    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    // Full and empty rows take turns, so a pattern that came back shifted by a row or inverted
    // would not compare equal.
    const T8Pattern stripes{{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}};
    int16_t own = 0;
    int16_t shared = 0;
};

// An object that holds one use of the style it is given, as chart objects do.
class TStyleHoldingObject final : public CGSelObject {
public:
    TStyleHoldingObject(CGContents* contents, CDrawStyleList* list, int16_t s, uint8_t flags)
        : CGSelObject(contents, contents), list(list), style(s), flags(flags) {
        // Takes the object's use of the style, which the destructor gives back. A test that made
        // the style itself still has its own use.
        list->UseFreeAt(style, true);
    }
    ~TStyleHoldingObject() override { list->DeleteAt(style); }
    int16_t GetColor(const TValue*, int16_t** slot, uint8_t* out) override {
        *slot = &style;
        *out = static_cast<uint8_t>(*out | flags);
        return style;
    }
    void SetColor(int16_t s, uint8_t f, const TValue*) override {
        // The new style's use is taken before the old one's is given back. If both are the same
        // style and this is its last holder, the other order would remove it in between.
        list->UseFreeAt(s, true);
        list->DeleteAt(style);
        style = s;
        // The fill bit says what kind of colour was set and is not a lasting trait of the object.
        // If it stayed, GetColor would add it to each later answer.
        flags = static_cast<uint8_t>(f & ~kColourFill);
        ++changes;
    }
    CDrawStyleList* list;
    int16_t style;
    uint8_t flags;
    int changes = 0;
};

} // namespace

TEST_F(LineColourReadersTest, BothLineColourTagsSetAndAnswerTheFillsPattern) {
    const std::vector<uint8_t> bytes(stripes.rows, stripes.rows + 8);
    const TValue pattern(kTypePattern8, &stripes, 8, false);
    auto* object = new TStyleHoldingObject(contents, styles, own, 0);
    styles->DeleteAt(own); // the object is the fill's only holder now
    // The first line-colour tag is read as the second: the fill gets the pattern, in place,
    // and becomes a pattern fill whose colour stays.
    EXPECT_EQ(ReadPropValueDrawStyle(0x148C01A, &pattern, nullptr, object), kReadStyleChanged);
    // The index must stay the same while the class changes: with a single holder the style can be
    // replaced where it is, and no variant is needed.
    EXPECT_EQ(object->style, own);
    EXPECT_EQ(ClassOf(own), kCPatternFillClassTag);
    EXPECT_TRUE(styles->FillStyleAt(own)->FillColor() == red);
    EXPECT_EQ(Answered(0x148C01A, object), bytes);
    // The pattern was set with one tag but is read with both, because the two lead to the same
    // fill.
    EXPECT_EQ(Answered(0x148C04A, object), bytes);
    // The same pattern again changes nothing.
    EXPECT_EQ(ReadPropValueDrawStyle(0x148C04A, &pattern, nullptr, object), 0);
    // A code other than 'NPat' is refused; 'NPat' makes the fill plain again.
    const TValue other = Tag(CgTag("Xxxx"));
    EXPECT_EQ(ReadPropValueDrawStyle(0x148C04A, &other, nullptr, object),
              static_cast<int32_t>(0x8007D118));
    const TValue none = Tag(CgTag("NPat"));
    EXPECT_EQ(ReadPropValueDrawStyle(0x148C04A, &none, nullptr, object), kReadStyleChanged);
    EXPECT_EQ(ClassOf(own), kCFillStyleClassTag);
    // Answered gives an empty list for the tag 'NPat', so this also checks that a plain fill
    // answers with that tag and not with an empty pattern.
    EXPECT_TRUE(Answered(0x148C04A, object).empty());
    // The object holds the last use of the fill, which its destructor gives back.
    object->Release();
}

TEST_F(LineColourReadersTest, ASharedFillGetsThePatternThroughAVariantOfTheObjectsOwn) {
    const std::vector<uint8_t> bytes(stripes.rows, stripes.rows + 8);
    const TValue pattern(kTypePattern8, &stripes, 8, false);
    // Counted before the two holders take their uses, so that the check at the end shows that both
    // were given back.
    const int32_t uses = styles->UseCountAt(shared);
    auto* direct = new TStyleHoldingObject(contents, styles, shared, 0);
    auto* through = new TStyleHoldingObject(contents, styles, shared, kColourThroughObject);
    int32_t holders = 0;
    // The order matters: the first holder makes the variant and the second has to find it. The
    // first takes its new index through the slot, the second through SetColor, and both ways must
    // keep the use counts right.
    for (TStyleHoldingObject* object : {direct, through}) {
        SCOPED_TRACE(object->flags);
        EXPECT_EQ(ReadPropValueDrawStyle(0x148C04A, &pattern, nullptr, object), kReadStyleChanged);
        ASSERT_NE(object->style, shared) << "a named fill is not changed for one holder";
        EXPECT_EQ(ClassOf(object->style), kCPatternFillClassTag);
        // The named fill must still be a plain one, as other holders of it would otherwise get the
        // pattern too.
        EXPECT_EQ(ClassOf(shared), kCFillStyleClassTag);
        // The second holder finds the first one's equal variant and shares it.
        EXPECT_EQ(object->style, direct->style);
        // The expected count goes up with each pass: 1 after the first holder and 2 after the
        // second. A higher number would mean that a use taken while searching or making the
        // variant was not given back.
        EXPECT_EQ(styles->UseCountAt(object->style), ++holders) << "one use per holder";
        EXPECT_EQ(Answered(0x148C01A, object), bytes);
    }
    EXPECT_EQ(through->changes, 1) << "the object was given its new style";
    EXPECT_EQ(styles->UseCountAt(shared), uses) << "both holders gave their use back";
    // A line that cycles its colour answers 'Cycl' for both tags.
    through->flags = kColourLineCycles;
    // The object still holds its pattern fill here, but the cycling flag is looked at first, so no
    // pattern is answered.
    for (uint32_t tag : {0x148C01Au, 0x148C04Au}) {
        TValue out;
        EXPECT_EQ(CGGetPropDrawStyle(tag, &out, nullptr, false, through), 0);
        EXPECT_EQ(Written(out), CgTag("Cycl"));
    }
    direct->Release();
    through->Release();
}

TEST_F(PropReadersTest, LabelKindsAndPlacesComeWithTheirPossibleTags) {
    // The array of five is a tag's four characters with the closing zero, so a tag of the wrong
    // length does not compile.
    const auto T = [](const char(&t)[5]) { return CgTag(t); };
    TValue kind;
    // The first flag decides whether the joined kinds are offered. Without it 'vaca' and 'peca'
    // are missing from the list; with it, in the next call, they stand before 'form'.
    EXPECT_EQ(CGGetPropLabelKind(nullptr, &kind, 0x40000000, false, false), 0);
    EXPECT_EQ(Answer(kind),
              (std::pair<uint32_t, std::vector<uint32_t>>(
                  T("catN"), {T("valu"), T("Perc"), T("serN"), T("catN"), T("form")})));
    TValue both;
    EXPECT_EQ(CGGetPropLabelKind(nullptr, &both, 0x90000000, true, false), 0);
    EXPECT_EQ(Answer(both).second,
              (std::vector<uint32_t>{T("valu"), T("Perc"), T("serN"), T("catN"), T("vaca"),
                                     T("peca"), T("form")}));
    TValue undo;
    // The second flag marks the undoer's request: it gets the tag alone, with no list, even though
    // the joined kinds are allowed.
    EXPECT_EQ(CGGetPropLabelKind(nullptr, &undo, 0x10000000, true, true), 0);
    EXPECT_EQ(undo.Type(), kTypeEnumeration);
    EXPECT_EQ(static_cast<uint32_t>(undo.payload), T("Perc"));

    const std::vector<uint32_t> everywhere = {T("None"), T("Over"), T("At  "), T("Undr")};
    std::vector<uint32_t> onCategories = everywhere;
    // The two extra places are added at the end, so the order of the list is part of what is
    // checked.
    onCategories.insert(onCategories.end(), {T("Midd"), T("nAxs")});
    TValue plain;
    // The chart has no category type yet, so this displayer gets the short list. The loop below
    // asks for the same displayer with the type set and expects the longer one.
    EXPECT_EQ(CGGetPropLabelPos(contents, 0x16B0042, &plain, 0x100000, false), 0);
    EXPECT_EQ(Answer(plain), (std::pair<uint32_t, std::vector<uint32_t>>(T("Over"), everywhere)));
    auto* category = new CGType(contents, kCGCategoryTypeClassTag);
    contents->SetType(category);
    // The contents keep the type they were given, so the test can release its own reference.
    category->Release();
    struct Case {
        uint32_t displayer;
        bool middle;
    };
    // A category type alone is not enough: of the six displayers only the first is offered the two
    // extra places.
    for (const Case& c : {Case{0x16B0042, true}, Case{0x16AE042, false}, Case{0x16B2842, false},
                          Case{0x16C4042, false}, Case{0x1775842, false}, Case{0x1777042, false}}) {
        TValue at;
        // The current position is 'Midd' for all the displayers, including those that do not offer
        // it. The list depends on the type and the displayer, not on the position in use.
        EXPECT_EQ(CGGetPropLabelPos(contents, c.displayer, &at, 0x800000, false), 0);
        EXPECT_EQ(Answer(at).second, c.middle ? onCategories : everywhere) << c.displayer;
        // A second object asked into the same answer adds its value to the one list.
        EXPECT_EQ(CGGetPropLabelPos(contents, c.displayer, &at, 0x200000, false), 0);
        EXPECT_EQ(Answer(at).second, c.middle ? onCategories : everywhere) << c.displayer;
    }
}

TEST_F(PropReadersTest, SmallTextPartsAnswerTokenRequestsWithTheirOwnCode) {
    // A part code that the test can recognise by its address, to see afterwards whether the
    // accessor put it back.
    TValue callersCode(kTypeInt32, 99);
    TTokPieceParams params{&callersCode, 0x7D01A, nullptr};
    EXPECT_EQ(CGTokenAccessorForST(contents, 0, kTokRequestPiece, &params), kStatusNotAvailable);
    EXPECT_EQ(CGTokenAccessorForST(contents, 0x04000001, kTokRequestPiece, &params),
              kStatusNotAvailable)
        << "a chart outside a document has no module document";

    // A document heading the root cluster of a store, as an opened one does: the small text
    // heads a cluster of the same store.
    auto* store = new CMemoryClusterStore;
    CObject* placeholder = nullptr;
    // The root cluster is first opened on a placeholder, because the document needs that object to
    // be made. SetClusterHead then puts the document in its place.
    RClusterItem root(store, &placeholder, kCItemDocumentClassTag, 1);
    auto* document = new CMivoDocument(placeholder, false);
    root.SetClusterHead(document, &placeholder);
    document->Release(); // the cluster holds it
    contents->SetChartDocument(document);
    // Asking for the small text makes it if needed, so the chart must have its document by now.
    CSmallText* text = contents->ModuleDocument()->SmallText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(contents->ModuleDocument()->SmallText(), text) << "one small text per document";
    const uint32_t part = text->NewPart(0, 0, nullptr, false);
    // One past the new part's number names no part, which is reported as kStatusNoPiece. The
    // existing part below gets as far as the small text and comes back with kStatusNotAvailable,
    // so the two results tell the cases apart.
    EXPECT_EQ(
        CGTokenAccessorForST(contents, static_cast<int32_t>(part + 1), kTokRequestPiece, &params),
        kStatusNoPiece);
    // The small text does not answer yet; the caller's part code is back either way.
    EXPECT_EQ(CGTokenAccessorForST(contents, static_cast<int32_t>(part), kTokRequestPiece, &params),
              kStatusNotAvailable);
    // The addresses are compared, not the contents: during the request the parameters carry the
    // small text's own code, and a caller left with that pointer would go on with a code that is
    // not its own.
    EXPECT_EQ(params.partCode, &callersCode);
    // Taken down from the outside in: the chart lets go of the document, then the root cluster
    // that holds the document is dropped, and the store it lives in is released last.
    contents->SetChartDocument(nullptr);
    root = RClusterItem();
    store->Release();
}
