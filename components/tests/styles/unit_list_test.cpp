// Measurement units: factors and conversions, the display text of simple and compound units,
// reading typed values, the refusals of a unit based on itself and of deleting a unit in use,
// and the units of a new document's list.
#include "components/styles/unit_list.h"
#include "components/mivo_component.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class UnitListTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        list = NewHead<CUnitList>(kClusterType,
                                  [](CObject* placeholder) { return new CUnitList(placeholder); });
    }
    int32_t Add(const char* name, const char16_t* abbreviation, double m, double d,
                int32_t base = 0, bool compound = false, int32_t sub = 0, int16_t decimals = 2) {
        CStr n(name);
        return list->AddUnit(n, abbreviation, m, d, base, compound, sub, decimals);
    }
    std::string Text(int32_t unit, double points) {
        CStr text;
        list->UIText(unit, points, 0, &text);
        return text.ToUTF8();
    }
    int32_t SetProp(int32_t unit, uint32_t tag, const TValue& value) {
        return list->UnitAt(unit)->SetProperty(tag, &value, nullptr);
    }
    // The minus character of the document's number settings.
    std::string Minus() {
        TScanValueInfo* settings = document->ScanControlChars();
        const char16_t minus = settings && settings->minusSign ? settings->minusSign : u'-';
        return CStr(std::u16string(1, minus).c_str()).ToUTF8();
    }

    TEnglishProgramResources resources;
    CUnitList* list = nullptr;
};

TEST_F(UnitListTest, FactorIsMultiplierOverDivisorAndFixedConversionRoundsHalfUp) {
    const int32_t unit = Add("Inch", u"in", 72, 1);
    CUnit* inch = list->UnitAt(unit);
    ASSERT_NE(inch, nullptr);
    EXPECT_DOUBLE_EQ(inch->Factor(), 72);
    EXPECT_EQ(inch->Conversion(1, true), 0);  // 1/72 rounds to 0
    EXPECT_EQ(inch->Conversion(36, true), 1); // 1/2 rounds up
    EXPECT_EQ(inch->Conversion(2, false), 144);
    EXPECT_DOUBLE_EQ(inch->Conversion(36.0, true), 0.5);
    // A unit on a base: the base's factor / D × M.
    const int32_t tenth = Add("Tenth", u"ti", 1, 10, unit);
    EXPECT_DOUBLE_EQ(list->UnitAt(tenth)->Factor(), 7.2);
    EXPECT_EQ(list->Conversion(unit, tenth, 0x10000), 10 * 0x10000);
    // Changing the base changes the unit built on it.
    EXPECT_EQ(SetProp(unit, kUnitPropMultiplier, TValue(kTypeInt32, 36u)), kStatusStyleChanged);
    EXPECT_DOUBLE_EQ(list->UnitAt(tenth)->Factor(), 3.6);
}

TEST_F(UnitListTest, CompoundRemainderThatRoundsToAWholeUnitGivesTheNextNumber) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    const int32_t pica = Add("Pica", u"pc", 12, 1, 0, true, point, 1);
    EXPECT_EQ(Text(pica, 2 * 12 + 11.96), "3 pc 0");
    EXPECT_EQ(Text(pica, 2 * 12 + 5.5), "2 pc 5.5");
    EXPECT_EQ(Text(pica, 12), "1 pc 0");
}

TEST_F(UnitListTest, NegativeValuesShowTheirSign) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    const int32_t pica = Add("Pica", u"pc", 12, 1, 0, true, point, 1);
    // Below one unit: the minus character before 0.
    EXPECT_EQ(Text(pica, -5), Minus() + "0 pc 5");
    EXPECT_EQ(Text(pica, -30), "-2 pc 6");
    // Without a unit, and in a simple unit.
    EXPECT_EQ(Text(0, -1.5), "-1.5 pt");
    const int32_t inch = Add("Inch", u"in", 72, 1);
    EXPECT_EQ(Text(inch, -36), "-0.5 in");
}

TEST_F(UnitListTest, TypedValuesReadTheirUnitInAnyCase) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    const int32_t point = Add("Point", u"pt", 1, 1);
    Add("Pica", u"pc", 12, 1, 0, true, point, 1);
    (void)inch;
    const struct {
        const char16_t* text;
        bool reads;
        double points;
    } cases[] = {{u"12 PT", true, 12},  {u"12pt  ", true, 12}, {u"2 in", true, 144},
                 {u"0.5 IN", true, 36}, {u"2 pc 3", true, 27}, {u"2pc3", true, 27},
                 {u"2 pc", false, 0},   {u"2 inch", false, 0}, {u"2 cm", false, 0},
                 {u"pt", false, 0},     {u"2 pt x", false, 0}};
    for (const auto& c : cases) {
        double points = -1;
        const bool reads = list->TextToPoints(c.text, &points);
        EXPECT_EQ(reads, c.reads) << CStr(c.text).ToUTF8();
        if (c.reads) {
            EXPECT_DOUBLE_EQ(points, c.points) << CStr(c.text).ToUTF8();
        }
    }
}

TEST_F(UnitListTest, UnitBasedOnItselfIsRefused) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    EXPECT_EQ(SetProp(inch, kUnitPropBase, TValue(kTypeUnitRef, static_cast<uint32_t>(inch))),
              kStatusUnitSelfBased);
    EXPECT_EQ(list->UnitAt(inch)->BaseRef(), 0);
    EXPECT_DOUBLE_EQ(list->UnitAt(inch)->Factor(), 72);
}

TEST_F(UnitListTest, DivisorMultiplierAndDecimalsAreRangeChecked) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    for (const auto& [tag, value] :
         {std::pair{kUnitPropDivisor, 0.0}, std::pair{kUnitPropMultiplier, -1.0},
          std::pair{kUnitPropDecimals, 11.0}}) {
        TValue v;
        v.DoSet(kTypeDouble, &value, sizeof value, false);
        bool refused = false;
        try {
            SetProp(inch, tag, v);
        } catch (CException* e) {
            refused = true;
            e->Release();
        }
        EXPECT_TRUE(refused) << std::hex << tag;
    }
    EXPECT_DOUBLE_EQ(list->UnitAt(inch)->Factor(), 72);
}

TEST_F(UnitListTest, UnitThatAnotherBuildsOnIsNotDeletedUnlessForced) {
    const int32_t cm = Add("Centimetre", u"cm", 72, 2.54);
    const int32_t mm = Add("Millimetre", u"mm", 1, 10, cm);
    EXPECT_EQ(list->DeleteStyle(cm, false), kStatusUnitInUse);
    ASSERT_NE(list->UnitAt(cm), nullptr);
    EXPECT_TRUE(list->UnitAt(cm)->Named());
    // Once nothing builds on it, it goes.
    EXPECT_EQ(list->DeleteStyle(mm, false), 0);
    EXPECT_NE(list->DeleteStyle(cm, false), kStatusUnitInUse);
}

TEST_F(UnitListTest, CompoundFlagAndSubUnitGoTogether) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    const int32_t pica = Add("Pica", u"pc", 12, 1);
    EXPECT_FALSE(list->UnitAt(pica)->Compound());
    SetProp(pica, kUnitPropSubUnit, TValue(kTypeUnitRef, static_cast<uint32_t>(point)));
    EXPECT_TRUE(list->UnitAt(pica)->Compound());
    EXPECT_EQ(list->UnitAt(pica)->SubUnit(), list->UnitAt(point));
    EXPECT_EQ(list->UseCountAt(point), 2);
    SetProp(pica, kUnitPropCompound, TValue(kTypeBoolean, 0u));
    EXPECT_FALSE(list->UnitAt(pica)->Compound());
    EXPECT_EQ(list->UnitAt(pica)->SubUnit(), nullptr);
    EXPECT_EQ(list->UseCountAt(point), 1);
}

TEST_F(UnitListTest, UnitReferencesReadAsTheUnitsName) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    const TValue reference(kTypeUnitRef, static_cast<uint32_t>(inch));
    TValue* text = reference.Convert(kTypeCStr, list);
    ASSERT_NE(text, nullptr);
    CStr* name = text->AcquireStr();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->ToUTF8(), "Inch");
    name->Release();
    TValue* back = text->Convert(kTypeUnitRef, list);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->payload, static_cast<uintptr_t>(inch));
    EXPECT_TRUE(reference.Equal(*text, 0, list));
    back->Release();
    text->Release();
    // The internal unit has the internal unit's name.
    TValue* internal = TValue(kTypeUnitRef, 0u).Convert(kTypeCStr, list);
    ASSERT_NE(internal, nullptr);
    CStr* internalName = internal->AcquireStr();
    EXPECT_EQ(internalName->ToUTF8(), "pt");
    internalName->Release();
    internal->Release();
}

TEST_F(UnitListTest, ProgramUnitsSetTheDocumentsDefaultUnits) {
    list->InitList(kResDefaultUnits);
    const char* names[] = {"Point", "Inch", "Centimetre", "Millimetre", "Pica"};
    for (int32_t i = 1; i <= 5; ++i) {
        CStr name;
        list->UnitName(i, &name);
        EXPECT_EQ(name.ToUTF8(), names[i - 1]);
    }
    CStr internal;
    list->UnitName(0, &internal);
    EXPECT_EQ(internal.ToUTF8(), "pt");
    TValue unit;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kDocuPropDefaultUnit, &unit), 0);
    EXPECT_EQ(unit.GetInt32(), 1);
    TValue alternative;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kDocuPropDefaultUnitAlt, &alternative), 0);
    EXPECT_EQ(alternative.GetInt32(), 2);
    EXPECT_NEAR(list->UnitAt(3)->Factor(), 72 / 2.54, 1e-9);
    EXPECT_NEAR(list->UnitAt(4)->Factor(), 7.2 / 2.54, 1e-9);
    EXPECT_TRUE(list->UnitAt(5)->Compound());
    // Another list reads the same units after its own.
    EXPECT_EQ(Text(4, 72), "25.4 mm");
}

TEST_F(UnitListTest, DisplayTextReadsBackForEveryUnit) {
    list->InitList(kResDefaultUnits);
    const double values[] = {0, 1, 12.5, 36, 72, 100.25, 1000, -7.5, -144, 0.3};
    for (int32_t unit = 0; unit <= list->Elements()->Count(); ++unit) {
        CUnit* u = list->UnitAt(unit);
        const double step = u ? u->Factor() * std::pow(10.0, -u->Decimals()) : std::pow(10.0, -2);
        const double subStep = u && u->Compound() && u->SubUnit()
                                   ? u->SubUnit()->Factor() * std::pow(10.0, -u->Decimals())
                                   : step;
        for (double v : values) {
            const std::string text = Text(unit, v);
            CStr typed(text.c_str());
            double back = 1e9;
            ASSERT_TRUE(list->TextToPoints(typed.ToUTF16(), &back)) << text;
            EXPECT_NEAR(back, v, std::max(step, subStep) / 2 + 1e-9) << text;
        }
    }
}

} // namespace
