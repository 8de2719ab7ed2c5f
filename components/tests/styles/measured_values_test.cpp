// Measured values: lengths and positions shown and typed in the document's units, angles in
// degrees, plain numbers handed over by readers kept in internal units, and the refusals of a
// value without units.
#include "components/styles/field_lengths.h"
#include "components/styles/measured_values.h"
#include "components/styles/unit_list.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "components/values/scaled_value.h"
#include "components/values/text_to_value.h"
#include "components/values/value_utilities.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/measure_kind_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace measured_values_test {

// The document settings of the two measure groups' units.
constexpr uint32_t kUnitAProp = 0x145104A;
constexpr uint32_t kUnitBProp = 0x145105A;
// The units of a new document's list.
constexpr int32_t kInch = 2;
// Small numbers of this kind name entries of the unit list, not measure kinds: the view further
// down answers 1 for points, and SetUnit wraps 2 or 3 as a unit reference.
constexpr int32_t kCentimetre = 3;

// For the kinds that hold a double: the value is built from the address and size of the eight
// bytes, unlike the fixed kinds, whose number goes straight into the constructor.
TValue Double(uint32_t type, double d) {
    return TValue(type, &d, static_cast<int16_t>(sizeof d), false);
}

// The payload of a double kind is the address of its bytes, so this must not be called on a fixed
// kind, whose payload is the number itself and would be followed as a pointer.
double MeasureDouble(const TValue& v) {
    double d = 0;
    std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
    return d;
}

// The payload is cut to 32 bits and then taken as signed, so a negative length comes back
// negative.
int32_t MeasureFixed(const TValue& v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v.payload));
}

constexpr int32_t Points(double p) {
    return static_cast<int32_t>(p * 65536 + (p < 0 ? -0.5 : 0.5));
}

// A string as a user would type it, wrapped as a value for ChangeValue. str is declared before
// value because value is initialised from it. Copying is deleted, since two copies would each
// release the same string.
struct TTyped {
    explicit TTyped(const char16_t* text) : str(new CStr(text)), value(str, kTypeCStr) {}
    ~TTyped() { str->Release(); }
    TTyped(const TTyped&) = delete;
    TTyped& operator=(const TTyped&) = delete;
    CStr* str;
    TValue value;
};

// A document with the program's units, unit A in centimetres and unit B in inches.
class MeasuredValuesTest : public StyleClusterTest {
protected:
    // The base fixture goes first because the steps below use its cluster and document. The list
    // is tied to the document and filled before the two properties refer to units in it.
    void SetUp() override {
        StyleClusterTest::SetUp();
        list = NewHead<CUnitList>(kClusterType,
                                  [](CObject* placeholder) { return new CUnitList(placeholder); });
        document->SetUnitListItem(cluster);
        list->InitList(kResDefaultUnits);
        SetUnit(kUnitAProp, kCentimetre);
        SetUnit(kUnitBProp, kInch);
    }
    // The document lets go of the list and the list of the document while both still exist; only
    // then does the base fixture take down its own part.
    void TearDown() override {
        document->SetUnitListItem(RClusterItem());
        list->ForgetDocument(document);
        StyleClusterTest::TearDown();
    }
    // The property takes a unit reference, not a plain integer, so the number is wrapped in that
    // type first.
    void SetUnit(uint32_t prop, int32_t unit) {
        const TValue ref(kTypeUnitRef, static_cast<uint32_t>(unit));
        document->SetDocuProperty(prop, &ref);
    }
    // Asks the value's own type manager for its text. The address of the local string travels in
    // the block as an integer, and InsertValueSendProc uses it to deliver the text there. The
    // context may be null for kinds that need no units, such as angles.
    std::string TextOf(const TValue& v, CObject* context) {
        CStr text;
        TValueTextBlock block{&v, context, 0, &InsertValueSendProc,
                              reinterpret_cast<uintptr_t>(&text)};
        EXPECT_NE(v.Manager()(kOpText, &block), kManagerNotHandled);
        return text.ToUTF8();
    }
    CUnitList* list = nullptr;
};

TEST_F(MeasuredValuesTest, AMeasureShowsInTheUnitOfItsKind) {
    struct Case {
        TValue value;
        const char* text;
    };
    // 72 points make an inch, so 108 points show as 1.5 in and 36 as 1.27 cm. The horizontal and
    // vertical kinds follow unit A here. A full turn is 0x10000, so 0x2000 is 45 degrees; a third
    // of a turn is cut to 21845, about 119.998 degrees, and the text still rounds to 120.
    const Case cases[] = {
        {TValue(kMeasureUnitA, static_cast<uint32_t>(Points(72))), "2.54 cm"},
        {TValue(kMeasureHorizontal, static_cast<uint32_t>(Points(36))), "1.27 cm"},
        {TValue(kMeasureUnitB, static_cast<uint32_t>(Points(108))), "1.5 in"},
        {Double(kMeasureVerticalDouble, 144), "5.08 cm"},
        {TValue(kTypeAngle, 0x2000u), "45°"},
        {TValue(kTypeAngle, 0x10000u / 3), "120°"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextOf(c.value, document), c.text);
    }
    // An angle needs no document.
    EXPECT_EQ(TextOf(TValue(kTypeAngle, 0x2000u), nullptr), "45°");
}

TEST_F(MeasuredValuesTest, TypedTextIsReadInTheUnitItNamesOrInTheKindsUnit) {
    struct Case {
        uint32_t type;
        const char16_t* text;
        int32_t status;
        int32_t fixed;
    };
    // A bare 2 becomes 144 points in the inch kind but about 56.69 in the centimetre kind. The two
    // refusals differ: text with a number whose unit does not suit the kind is unusable, while
    // text without a number is unreadable.
    const Case cases[] = {
        {kMeasureUnitB, u"2 cm", kStatusValueChanged, Points(2 * 72 / 2.54)},
        {kMeasureUnitB, u"2", kStatusValueChanged, Points(144)}, // inches
        {kMeasureUnitA, u"2", kStatusValueChanged, Points(2 * 72 / 2.54)},
        {kMeasureUnitA, u"10 pt", kStatusValueChanged, Points(10)},
        {kMeasureVertical, u"1 in", kStatusValueChanged, Points(72)},
        {kTypeAngle, u"45°", kStatusValueChanged, 0x2000},
        {kTypeAngle, u"90", kStatusValueChanged, 0x4000}, // degrees
        {kTypeAngle, u"2 cm", kStatusUnusableInput, 0},
        {kMeasureUnitA, u"45°", kStatusUnusableInput, 0},
        {kMeasureUnitA, u"50 %", kStatusUnusableInput, 0},
        {kMeasureUnitA, u"two", kStatusUnreadableText, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStr(c.text).ToUTF8());
        TTyped typed(c.text);
        TValue value(c.type, 0u);
        ASSERT_EQ(TText2ValueReg::ChangeValue(&typed.value, &value, 0, document), c.status);
        // Refusals are negative statuses, and after one there is no result to compare.
        if (c.status < 0) continue;
        EXPECT_EQ(value.Type(), c.type);
        EXPECT_EQ(MeasureFixed(value), c.fixed);
        // Reading the same text again into the value it produced must report 0, so a caller can
        // tell a real change from a repeat.
        EXPECT_EQ(TText2ValueReg::ChangeValue(&typed.value, &value, 0, document), 0); // unchanged
    }
    // The double kinds keep a double.
    TTyped typed(u"3 cm");
    // The narrow tolerance shows that the length never passes through fixed point: 3 cm rounded to
    // steps of 1/65536 point would be off by about 0.0000024.
    TValue length = Double(kMeasureHorizontalDouble, 0);
    ASSERT_EQ(TText2ValueReg::ChangeValue(&typed.value, &length, 0, document), kStatusValueChanged);
    EXPECT_NEAR(MeasureDouble(length), 3 * 72 / 2.54, 1e-9);
}

// The lengths of the windows' fields (Tabs and Indents, Picture Size, Cell Size) show and read
// in the document's unit when it has one, and in points apart from any document: the same text
// means the same length in every window.
TEST_F(MeasuredValuesTest, AWindowsLengthFieldShowsAndReadsTheDocumentsUnit) {
    EXPECT_EQ(DocumentLengthText(document, kMeasureHorizontalSize, 72), u"2.54 cm");
    EXPECT_EQ(DocumentLengthText(nullptr, kMeasureHorizontalSize, 40.5), u"40.5 pt");
    struct Case {
        CObject* context;
        const char16_t* text;
        bool read;
        double points;
    };
    // The same bare number means different lengths by context: 2.54 is 72 points in this
    // centimetre document, while 12 without a document is 12 points. Named units work in both.
    const Case cases[] = {
        {document, u"2.54", true, 72},    // a number alone in the document's unit
        {document, u"2,54 cm", true, 72}, // a decimal comma
        {document, u"1 in", true, 72},    // any unit the list knows
        {document, u"12 pt", true, 12},   {document, u"two", false, 0},
        {nullptr, u"12", true, 12}, // apart from a document: points
        {nullptr, u"1 in", true, 72},     {nullptr, u"2 furlongs", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStr(c.text).ToUTF8());
        double points = -1;
        ASSERT_EQ(ParseDocumentLength(c.context, kMeasureHorizontalSize, c.text, &points), c.read);
        if (c.read) {
            EXPECT_NEAR(points, c.points, 0.01);
        }
    }
}

// Unlike typed text, a numeric value is never scaled by the document's unit: 2 stays 2 points in a
// centimetre kind, where a typed 2 would become 56.69.
TEST_F(MeasuredValuesTest, NumbersHandedOverKeepTheirMeaning) {
    // A reader sets a font size of 14 points, a line width of 2 points: in whichever units the
    // document shows them.
    const TValue size(kMeasureUnitB, static_cast<uint32_t>(Points(14)));
    const TValue fixed(kTypeFixed, static_cast<uint32_t>(Points(2)));
    const TValue whole(kTypeInt32, 3u);
    const TValue number = Double(kTypeDouble, 1.5);
    struct Case {
        const TValue* input;
        uint32_t type;
        int32_t fixed;
    };
    // The integer 3 is scaled to 3 * 65536, while a fixed number is taken over as it stands, even
    // for an angle.
    const Case cases[] = {
        {&size, kMeasureUnitB, Points(14)},    {&size, kMeasureUnitA, Points(14)},
        {&fixed, kMeasureUnitA, Points(2)},    {&whole, kMeasureHorizontal, Points(3)},
        {&number, kMeasureUnitB, Points(1.5)}, {&fixed, kTypeAngle, Points(2)},
    };
    for (const Case& c : cases) {
        int32_t out = 0;
        EXPECT_GE(TText2ValueReg::ChangeFixed(c.input, c.type, document, &out), 0);
        EXPECT_EQ(out, c.fixed);
    }
    // A length is no angle.
    int32_t angle = 0;
    // A plain fixed number was accepted as an angle above; this one is refused because its type
    // says it is a length.
    EXPECT_EQ(TText2ValueReg::ChangeFixed(&size, kTypeAngle, document, &angle),
              kStatusUnusableInput);
}

TEST_F(MeasuredValuesTest, AScaledLengthReadsTypedNumbersInItsUnit) {
    TValue measure;
    MakeMeasureValue(&measure, kMeasureUnitB);
    TTyped typed(u"2");
    ASSERT_EQ(TText2ValueReg::ChangeValue(&typed.value, &measure, 0, document),
              kStatusValueChanged);
    TMeasureValue m;
    ASSERT_TRUE(ReadMeasureValue(measure, &m));
    EXPECT_EQ(m.absolute, Points(144)); // inches
    const TValue handed(kTypeFixed, static_cast<uint32_t>(Points(2)));
    ASSERT_EQ(TText2ValueReg::ChangeValue(&handed, &measure, 0, document), kStatusValueChanged);
    ASSERT_TRUE(ReadMeasureValue(measure, &m));
    EXPECT_EQ(m.absolute, Points(2));
    // 2 points are 2 / 72 = 0.02778 inches, shown with three decimals. The text also shows that
    // the handed number replaced the typed 2 inches.
    EXPECT_EQ(TextOf(measure, document), "0.028 in");
}

TEST_F(MeasuredValuesTest, MeasuresConvertAndCompareAsNumbers) {
    // Convert hands back a new value, which TempRef holds until the end of the scope. The number
    // keeps its meaning and only its storage changes: 1.5 becomes 0x18000.
    TempRef<TValue> fixed(Double(kTypeDouble, 1.5).Convert(kMeasureUnitA));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->Type(), kMeasureUnitA);
    EXPECT_EQ(MeasureFixed(*fixed.Get()), 0x18000);
    TempRef<TValue> wide(TValue(kTypeFixed, 0x18000u).Convert(kMeasureHorizontalDouble));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->Type(), kMeasureHorizontalDouble);
    EXPECT_EQ(MeasureDouble(*wide.Get()), 1.5);
    TempRef<TValue> back(TValue(kMeasureUnitB, 0x28000u).Convert(kTypeFixed));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Type(), kTypeFixed);
    EXPECT_EQ(MeasureFixed(*back.Get()), 0x28000);
    EXPECT_EQ(TTypeRegistrator::TypeKind(kMeasureVertical), kKindMeasureNumber);
    EXPECT_EQ(TTypeRegistrator::TypeKind(kTypeAngle), kKindMeasureNumber);

    const TValue small(kMeasureUnitA, 0x10000u);
    const TValue large(kMeasureUnitA, 0x20000u);
    // Compare answers with flag bits, so the wanted bit is masked out before the check.
    EXPECT_EQ(small.Compare(large) & kCompareLess, kCompareLess);
    EXPECT_TRUE(small.Equal(TValue(kMeasureUnitA, 0x10000u), 0, nullptr));
    EXPECT_FALSE(small.Equal(large, 0, nullptr));
    EXPECT_EQ(Double(kMeasureVerticalDouble, 2).Compare(Double(kMeasureVerticalDouble, 1)) &
                  kCompareGreater,
              kCompareGreater);
}

TEST_F(MeasuredValuesTest, WithoutUnitsAMeasureIsNotShownAndNumbersArePoints) {
    // Typed without a document: the number has the internal unit, and no other unit is read.
    TTyped typed(u"2");
    TValue value(kMeasureUnitB, 0u);
    EXPECT_EQ(TText2ValueReg::ChangeValue(&typed.value, &value, 0, nullptr), kStatusValueChanged);
    EXPECT_EQ(MeasureFixed(value), Points(2));
    TTyped centimetres(u"2 cm");
    // The same text reads as 56.69 points when a document supplies the unit list.
    EXPECT_EQ(TText2ValueReg::ChangeValue(&centimetres.value, &value, 0, nullptr),
              kStatusUnreadableText);
    const TValue length(kMeasureUnitB, 0x10000u);
    CStr text;
    TValueTextBlock block{&length, nullptr, 0, &InsertValueSendProc,
                          reinterpret_cast<uintptr_t>(&text)};
    try {
        // The call has to throw, so reaching the next line is the failure. The exception arrives
        // as a pointer; its class tag is checked before the cast, and it is released after use.
        length.Manager()(kOpText, &block);
        ADD_FAILURE() << "shown without units";
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCErrorExceptionClassTag));
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusNoMeasureUnits);
        e->Release();
    }
    // A value handed over needs no units.
    const TValue handed(kTypeFixed, 0x30000u);
    EXPECT_EQ(TText2ValueReg::ChangeValue(&handed, &value, 0, nullptr), kStatusValueChanged);
    EXPECT_EQ(MeasureFixed(value), 0x30000);
}

// ---- a view's zero point ----

// Units of a view whose horizontal positions count from 100 points, in the document's list.
class XZeroAt100 : public IVLMeasureKind2Unit {
public:
    explicit XZeroAt100(CUnitList* l) : list(l) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The counts are fixed because the view lives on the test's stack, so releasing it must not
    // delete it.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    int32_t LookupUnit(uint32_t) override { return 1; } // points
    // Only horizontal positions are shifted. Sizes get 0, since a width does not depend on where
    // counting starts.
    int32_t LookupZeroOffset(uint32_t kind) override {
        return kind == kMeasureHorizontal ? Points(100) : 0;
    }
    CUnitList* AcquireUnitList() override {
        // The caller receives a reference of its own, so the list gains one on every call.
        list->AddRef();
        return list;
    }
    CUnitList* list;
};

// The unit source below is a lambda without captures, so it finds the view through this variable.
// It is set only while that test has its source installed.
XZeroAt100* sView = nullptr;

TEST_F(MeasuredValuesTest, PositionsCountFromTheViewsZeroPoint) {
    XZeroAt100 view(list);
    sView = &view;
    // The earlier source is kept and put back below, before the stack view goes out of scope, so
    // later tests do not reach it.
    const TMeasureKind2UnitSource before =
        SetMeasureKind2UnitSource([](CObject*, const TGUID&) -> IVLUnknown* { return sView; });
    const TValue at(kMeasureHorizontal, static_cast<uint32_t>(Points(150)));
    const std::string shown = TextOf(at, document);
    const TValue size(kMeasureHorizontalSize, static_cast<uint32_t>(Points(150)));
    const std::string sizeShown = TextOf(size, document);
    TTyped typed(u"20");
    TValue position(kMeasureHorizontal, 0u);
    const int32_t status = TText2ValueReg::ChangeValue(&typed.value, &position, 0, document);
    // A position handed over is already the document's.
    const TValue handed(kTypeFixed, static_cast<uint32_t>(Points(20)));
    TValue other(kMeasureHorizontal, 0u);
    const int32_t handedStatus = TText2ValueReg::ChangeValue(&handed, &other, 0, document);
    SetMeasureKind2UnitSource(before);
    sView = nullptr;
    // Showing subtracts the zero point, 150 - 100 = 50, and typing adds it, 20 + 100 = 120. The
    // size and the handed number stay as they are. The text is in points because the view's unit
    // takes precedence over the document's centimetres.
    EXPECT_EQ(shown, "50 pt");
    EXPECT_EQ(sizeShown, "150 pt");
    EXPECT_EQ(status, kStatusValueChanged);
    EXPECT_EQ(MeasureFixed(position), Points(120));
    EXPECT_EQ(handedStatus, kStatusValueChanged);
    EXPECT_EQ(MeasureFixed(other), Points(20));
}

} // namespace measured_values_test
