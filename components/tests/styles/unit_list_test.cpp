// Measurement units: factors and conversions, the display text of simple and compound units,
// reading typed values, the refusals of a unit based on itself and of deleting a unit in use,
// and the units of a new document's list.
#include "components/styles/unit_list.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/tests/offering_drag.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/value.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/type_registry.h"
#include "core/lists/ind_list.h"
#include "core/streams/temp_stream.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test starts with an empty unit list at the head of a cluster in the fixture's document, so
// the first unit added gets index 1.
class UnitListTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        // The pointer is borrowed: TearDown detaches the list from the document but does not
        // release it.
        list = NewHead<CUnitList>(kClusterType,
                                  [](CObject* placeholder) { return new CUnitList(placeholder); });
    }
    void TearDown() override {
        // A document lets its unit list go as it closes, before its container does; the
        // fixture's document is never closed.
        list->ForgetDocument(document);
        // The base goes last, because ForgetDocument above still works on both the list and the
        // document.
        StyleClusterTest::TearDown();
    }
    // The factor in points is m / d, times the base's factor when base is not 0. With centimetres
    // at 72 / 2.54 = 28.346 points, a millimetre added as 1 / 10 on that base has 2.835. sub is
    // the unit in which a compound unit shows its remainder.
    int32_t Add(const char* name, const char16_t* abbreviation, double m, double d,
                int32_t base = 0, bool compound = false, int32_t sub = 0, int16_t decimals = 2) {
        CStr n(name);
        return list->AddUnit(n, abbreviation, m, d, base, compound, sub, decimals);
    }
    // Unit 0 is the list's internal unit, which shows points.
    std::string Text(int32_t unit, double points) {
        CStr text;
        list->UIText(unit, points, 0, &text);
        return text.ToUTF8();
    }
    // The unit must exist, since the result of UnitAt is used unchecked. A refusal can come back
    // as a status or be thrown, depending on the property, so callers that expect a range error
    // have to catch it.
    int32_t SetProp(int32_t unit, uint32_t tag, const TValue& value) {
        return list->UnitAt(unit)->SetProperty(tag, &value, nullptr);
    }
    // The minus character of the document's number settings.
    std::string Minus() {
        // Without settings, or with a minus character of 0, the plain hyphen stands in. Taking the
        // character from the same document that formats the text keeps the expectation right
        // whatever that character is.
        TScanValueInfo* settings = document->ScanControlChars();
        const char16_t minus = settings && settings->minusSign ? settings->minusSign : u'-';
        return CStr(std::u16string(1, minus).c_str()).ToUTF8();
    }

    // Names that come from the program, such as "Units" and "Unit", are compared in English. As a
    // member this is set up before SetUp runs and outlives TearDown.
    TEnglishProgramResources resources;
    CUnitList* list = nullptr;
};

TEST_F(UnitListTest, FactorIsMultiplierOverDivisorAndFixedConversionRoundsHalfUp) {
    const int32_t unit = Add("Inch", u"in", 72, 1);
    CUnit* inch = list->UnitAt(unit);
    ASSERT_NE(inch, nullptr);
    EXPECT_DOUBLE_EQ(inch->Factor(), 72);
    // True converts points into the unit and false converts the unit into points. The integer form
    // rounds: 1 / 72 is about 0.014 and gives 0, 36 / 72 is 0.5 and gives 1, and the other way 2 *
    // 72 is 144.
    EXPECT_EQ(inch->Conversion(1, true), 0);  // 1/72 rounds to 0
    EXPECT_EQ(inch->Conversion(36, true), 1); // 1/2 rounds up
    EXPECT_EQ(inch->Conversion(2, false), 144);
    // A double argument picks the form that does not round, so the 0.5 that became 1 above stays
    // 0.5.
    EXPECT_DOUBLE_EQ(inch->Conversion(36.0, true), 0.5);
    // A unit on a base: the base's factor / D × M.
    const int32_t tenth = Add("Tenth", u"ti", 1, 10, unit);
    EXPECT_DOUBLE_EQ(list->UnitAt(tenth)->Factor(), 7.2);
    // The value is 16.16 fixed, so 0x10000 is 1.0. One inch is 72 / 7.2 = 10 tenths, and the
    // result is 10.0 in the same format.
    EXPECT_EQ(list->Conversion(unit, tenth, 0x10000), 10 * 0x10000);
    // Changing the base changes the unit built on it.
    EXPECT_EQ(SetProp(unit, kUnitPropMultiplier, TValue(kTypeInt32, 36u)), kStatusStyleChanged);
    // 36 / 10 = 3.6, although only the inch was set: a factor kept from before the change would
    // still read 7.2.
    EXPECT_DOUBLE_EQ(list->UnitAt(tenth)->Factor(), 3.6);
}

TEST_F(UnitListTest, CompoundRemainderThatRoundsToAWholeUnitGivesTheNextNumber) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    // The remainder is rounded to the one decimal given here, not to the two that the point has by
    // default. The first expectation below depends on that, because 11.96 would stay as it is with
    // two.
    const int32_t pica = Add("Pica", u"pc", 12, 1, 0, true, point, 1);
    // 35.96 points are 2 picas and 11.96 points. At one decimal the remainder becomes 12.0, a
    // whole pica, so it has to carry into the first number instead of showing as "2 pc 12".
    EXPECT_EQ(Text(pica, 2 * 12 + 11.96), "3 pc 0");
    EXPECT_EQ(Text(pica, 2 * 12 + 5.5), "2 pc 5.5");
    // An exact multiple still shows its sub-unit part, as a bare 0.
    EXPECT_EQ(Text(pica, 12), "1 pc 0");
}

TEST_F(UnitListTest, NegativeValuesShowTheirSign) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    const int32_t pica = Add("Pica", u"pc", 12, 1, 0, true, point, 1);
    // Below one unit: the minus character before 0.
    EXPECT_EQ(Text(pica, -5), Minus() + "0 pc 5");
    // The whole part is cut toward zero: -30 is -2 picas and 6 points, with the sign on the first
    // number only. For -5 above the whole part is 0, which has no sign of its own, so the minus
    // has to be put in front separately.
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
    // "2 pc 3" reads as 2 * 12 + 3 = 27, with or without the spaces. A compound unit without its
    // second number is refused, as are a longer word that begins with an abbreviation, an unknown
    // unit, a missing number and text after the unit.
    const struct {
        const char16_t* text;
        bool reads;
        double points;
    } cases[] = {{u"12 PT", true, 12},  {u"12pt  ", true, 12}, {u"2 in", true, 144},
                 {u"0.5 IN", true, 36}, {u"2 pc 3", true, 27}, {u"2pc3", true, 27},
                 {u"2 pc", false, 0},   {u"2 inch", false, 0}, {u"2 cm", false, 0},
                 {u"pt", false, 0},     {u"2 pt x", false, 0}};
    for (const auto& c : cases) {
        // No accepted case expects -1, so a call that returns true without writing a result fails
        // the comparison below.
        double points = -1;
        const bool reads = list->TextToPoints(c.text, &points);
        EXPECT_EQ(reads, c.reads) << CStr(c.text).ToUTF8();
        if (c.reads) {
            EXPECT_DOUBLE_EQ(points, c.points) << CStr(c.text).ToUTF8();
        }
    }
}

// A factor is computed from the base's factor, so a unit based on itself would need its own factor
// first. The refusal has to leave the unit as it was, hence the checks that the base is still 0
// and the factor still 72.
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
        // The value is passed as a double for all three properties, the whole-number decimals
        // included.
        TValue v;
        v.DoSet(kTypeDouble, &value, sizeof value, false);
        bool refused = false;
        try {
            SetProp(inch, tag, v);
        } catch (CException* e) {
            // An out-of-range value is thrown, not returned as a status. The exception arrives as
            // a pointer, and whoever catches it has to release it.
            refused = true;
            e->Release();
        }
        EXPECT_TRUE(refused) << std::hex << tag;
    }
    // The three refusals hit the same unit one after the other, so this also shows that neither
    // the 0 nor the -1 was stored before the check.
    EXPECT_DOUBLE_EQ(list->UnitAt(inch)->Factor(), 72);
}

TEST_F(UnitListTest, UnitThatAnotherBuildsOnIsNotDeletedUnlessForced) {
    const int32_t cm = Add("Centimetre", u"cm", 72, 2.54);
    const int32_t mm = Add("Millimetre", u"mm", 1, 10, cm);
    // The millimetre's base reference counts as a use of the centimetre, which is what blocks the
    // deletion. The false asks for a deletion that is not forced.
    EXPECT_EQ(list->DeleteStyle(cm, false), kStatusUnitInUse);
    ASSERT_NE(list->UnitAt(cm), nullptr);
    // A refused deletion must not take the name away either, so the unit can still be found and
    // listed.
    EXPECT_TRUE(list->UnitAt(cm)->Named());
    // Once nothing builds on it, it goes.
    EXPECT_EQ(list->DeleteStyle(mm, false), 0);
    // Only the refusal for use is ruled out here; the status that comes back instead is left open.
    EXPECT_NE(list->DeleteStyle(cm, false), kStatusUnitInUse);
}

TEST_F(UnitListTest, CompoundFlagAndSubUnitGoTogether) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    const int32_t pica = Add("Pica", u"pc", 12, 1);
    EXPECT_FALSE(list->UnitAt(pica)->Compound());
    // Only the sub-unit is set, and the compound flag has to follow by itself.
    SetProp(pica, kUnitPropSubUnit, TValue(kTypeUnitRef, static_cast<uint32_t>(point)));
    EXPECT_TRUE(list->UnitAt(pica)->Compound());
    EXPECT_EQ(list->UnitAt(pica)->SubUnit(), list->UnitAt(point));
    // One use is for the point's own name and one for the pica's reference to it.
    EXPECT_EQ(list->UseCountAt(point), 2);
    // Clearing the flag works the other way round: the sub-unit is dropped and its use given back,
    // so the count falls from 2 to 1. If the use were kept, the point would go on counting as in
    // use by a unit that no longer refers to it.
    SetProp(pica, kUnitPropCompound, TValue(kTypeBoolean, 0u));
    EXPECT_FALSE(list->UnitAt(pica)->Compound());
    EXPECT_EQ(list->UnitAt(pica)->SubUnit(), nullptr);
    EXPECT_EQ(list->UseCountAt(point), 1);
}

TEST_F(UnitListTest, UnitReferencesReadAsTheUnitsName) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    const TValue reference(kTypeUnitRef, static_cast<uint32_t>(inch));
    // The reference is only an index, so the list goes along as the context that can turn it into
    // a name, and later turn the name back into an index.
    TValue* text = reference.Convert(kTypeCStr, list);
    ASSERT_NE(text, nullptr);
    CStr* name = text->AcquireStr();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->ToUTF8(), "Inch");
    // AcquireStr hands over a reference, so each string it returns is released here, apart from
    // the values that Convert returns.
    name->Release();
    TValue* back = text->Convert(kTypeUnitRef, list);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->payload, static_cast<uintptr_t>(inch));
    // The two sides have different types, an index and a text, and compare equal only through the
    // list.
    EXPECT_TRUE(reference.Equal(*text, 0, list));
    back->Release();
    text->Release();
    // The internal unit has the internal unit's name.
    TValue* internal = TValue(kTypeUnitRef, 0u).Convert(kTypeCStr, list);
    // Index 0 is a valid reference and converts to a name; it does not mean that there is no unit.
    ASSERT_NE(internal, nullptr);
    CStr* internalName = internal->AcquireStr();
    EXPECT_EQ(internalName->ToUTF8(), "pt");
    internalName->Release();
    internal->Release();
}

TEST_F(UnitListTest, ProgramUnitsSetTheDocumentsDefaultUnits) {
    // The list was empty, so the program's units take the indexes 1 to 5 in the order of the names
    // below.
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
    // Unit 1 is the Point, as the loop above has established.
    EXPECT_EQ(unit.GetInt32(), 1);
    TValue alternative;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kDocuPropDefaultUnitAlt, &alternative), 0);
    // Font sizes and line widths alike are points in a new document.
    EXPECT_EQ(alternative.GetInt32(), 1);
    EXPECT_NEAR(list->UnitAt(3)->Factor(), 72 / 2.54, 1e-9);
    // The millimetre is a tenth of the centimetre: 72 / 2.54 / 10 is about 2.835 points, so 72
    // points show as 25.4 mm.
    EXPECT_NEAR(list->UnitAt(4)->Factor(), 7.2 / 2.54, 1e-9);
    EXPECT_TRUE(list->UnitAt(5)->Compound());
    // Another list reads the same units after its own.
    EXPECT_EQ(Text(4, 72), "25.4 mm");
}

TEST_F(UnitListTest, DisplayTextReadsBackForEveryUnit) {
    list->InitList(kResDefaultUnits);
    // The values include 0, numbers smaller than one unit and negative ones. In a 12-point
    // compound unit -7.5 has a whole part of 0, so its sign has to survive both the writing and
    // the reading.
    const double values[] = {0, 1, 12.5, 36, 72, 100.25, 1000, -7.5, -144, 0.3};
    // Unit indexes run from 1 to Count(), both included, and 0 adds the internal unit, for which
    // UnitAt gives no object.
    for (int32_t unit = 0; unit <= list->Elements()->Count(); ++unit) {
        CUnit* u = list->UnitAt(unit);
        // This is the size in points of the last digit shown. A unit of 72 points with two
        // decimals has steps of 0.72, so its text can be off by up to 0.36. The internal unit is
        // taken to show two decimals of a point.
        const double step = u ? u->Factor() * std::pow(10.0, -u->Decimals()) : std::pow(10.0, -2);
        // In a compound unit the last digit belongs to the sub-unit, but the number of decimals is
        // the compound unit's own. A pica over points with one decimal has steps of 1 * 0.1 points
        // here.
        const double subStep = u && u->Compound() && u->SubUnit()
                                   ? u->SubUnit()->Factor() * std::pow(10.0, -u->Decimals())
                                   : step;
        for (double v : values) {
            const std::string text = Text(unit, v);
            CStr typed(text.c_str());
            // A start value far from all the values tested makes a result that was not written
            // fail the comparison.
            double back = 1e9;
            ASSERT_TRUE(list->TextToPoints(typed.ToUTF16(), &back)) << text;
            // Rounding loses at most half a step, and the larger of the two steps is allowed. The
            // 1e-9 leaves room for floating-point error where a value lies exactly halfway.
            EXPECT_NEAR(back, v, std::max(step, subStep) / 2 + 1e-9) << text;
        }
    }
}

// The icon and name of a title value, the name let go.
std::pair<int16_t, std::string> TitleOf(TValue* title) {
    title->ConvertToSingle();
    // A value that holds no title gives an empty name, so the calling test fails on the comparison
    // and not on a null pointer.
    if (title->Type() != kTypeIconTitle || !title->payload) return {0, ""};
    auto* t = reinterpret_cast<TIconTitle*>(title->payload);
    std::string name = t->name ? t->name->ToUTF8() : "";
    if (t->name) t->name->Release();
    // The title sits inside the value and would otherwise keep pointing at the released string. A
    // second call on the same value therefore finds the icon but no name.
    t->name = nullptr;
    return {t->icon.id, name};
}

TEST_F(UnitListTest, TitlesShowTheUnitsAndTheListsIconsAndANewUnitIsNamed) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    TValue title;
    EXPECT_EQ(list->UnitAt(inch)->CollectTitle(&title), 0);
    EXPECT_EQ(TitleOf(&title), std::make_pair(kUnitTitleIcon, std::string("Inch")));
    TValue listName;
    ASSERT_EQ(list->GetProperty(kStylePropName, &listName, nullptr, false), 0);
    EXPECT_EQ(TitleOf(&listName), std::make_pair(kUnitListTitleIcon, std::string("Units")));
    // Unlike kStylePropName, these two tags answer the list's name as plain text without an icon.
    for (uint32_t tag : {0x6A03Au, kStyleListPropOther}) {
        TValue plain;
        ASSERT_EQ(list->GetProperty(tag, &plain, nullptr, false), 0);
        TempRef<CStr> text(plain.AcquireStr());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ToUTF8(), "Units");
    }
    // A unit made without name or abbreviation takes the new unit's.
    const int32_t made = list->CreateStyle(kCUnitClassTag, 0, nullptr, nullptr, nullptr);
    CStr name;
    list->UnitName(made, &name);
    EXPECT_EQ(name.ToUTF8(), "Unit");
    CStr abbreviation;
    list->Abbrevation(made, &abbreviation);
    EXPECT_EQ(abbreviation.ToUTF8(), "u");
    // The default name is not just displayed: a lookup by that name finds the same unit.
    EXPECT_EQ(list->FindNamedStyle(CStr("Unit"), kCUnitClassTag), made);
    // An unnamed unit has no title.
    const int32_t unnamed = list->AddStyleElement(kCUnitClassTag, 0, nullptr, nullptr, 0, 0);
    TValue none;
    // Having no title is not an error; the status is 0 and the value stays empty.
    EXPECT_EQ(list->UnitAt(unnamed)->CollectTitle(&none), 0);
    EXPECT_TRUE(none.IsEmpty());
    list->DeleteAt(unnamed);
}

TEST_F(UnitListTest, AValueIsShownRelativeToTheReferenceThroughTheCallback) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    struct TSeen {
        std::vector<std::string> texts;
    } seen;
    TUnitTextPB pb;
    // There are two references, one for each way in: this one is 16.16 fixed and serves
    // ValueToUIText, while numReference is in plain points and serves TNumValueToUIText.
    pb.reference = 36 * 65536;
    pb.numReference = 72;
    pb.refCon = &seen;
    // The function captures nothing and reaches its collector through refCon, which must stay
    // valid for as long as the block is in use.
    pb.callback = [](TUnitTextPB* block, const CStr& text) {
        static_cast<TSeen*>(block->refCon)->texts.push_back(text.ToUTF8());
    };
    // The fixed values differ by 144 - 36 = 108 points, which is 1.5 inches. In the next call 36 -
    // 72 = -36 points gives -0.5.
    list->ValueToUIText(inch, &pb, 144 * 65536);
    list->TNumValueToUIText(inch, &pb, 36);
    // Fixed values far apart: their difference does not fit a fixed value.
    pb.reference = INT32_MIN;
    // The difference is 2^32 - 1, which would wrap to -1 in 32 bits. Taken in full and divided by
    // 65536 it is just under 65536 points, and two decimals round it up to that.
    list->ValueToUIText(0, &pb, INT32_MAX);
    ASSERT_EQ(seen.texts.size(), 3u);
    EXPECT_EQ(seen.texts[0], "1.5 in");
    EXPECT_EQ(seen.texts[1], "-0.5 in");
    EXPECT_EQ(seen.texts[2], "65536 pt");
    // Without a callback nothing is handed on.
    pb.callback = nullptr;
    list->ValueToUIText(inch, &pb, 0);
    EXPECT_EQ(seen.texts.size(), 3u);
}

TEST_F(UnitListTest, ACloneIntoANewClusterIsANewUnitListWithTheUnits) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    const int32_t pica = Add("Pica", u"pc", 12, 1, 0, true, point, 1);
    TClonePB refused;
    // A purpose the list does not accept is refused with an error; the two in the loop below each
    // give a new list.
    refused.value1 = 0x12340;
    EXPECT_ERROR_STATUS(list->Clone(&refused), kStatusCloneRequestRefused);
    for (uint32_t context : {0u, static_cast<uint32_t>(kClonePurposePiece)}) {
        TClonePB pb;
        pb.value1 = context;
        auto* clone = dynamic_cast<CUnitList*>(list->Clone(&pb));
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, list);
        clone->SetStyleDocument(document);
        CStr name;
        clone->UnitName(pica, &name);
        EXPECT_EQ(name.ToUTF8(), "Pica");
        ASSERT_NE(clone->UnitAt(pica), nullptr);
        EXPECT_TRUE(clone->UnitAt(pica)->Compound());
        // Indexes carry over unchanged, but the sub-unit has to be the clone's own point. A
        // pointer kept from the original would tie the two lists together.
        EXPECT_EQ(clone->UnitAt(pica)->SubUnit(), clone->UnitAt(point));
        CStr text;
        // 30 points are 2 * 12 + 6.
        clone->UIText(pica, 30.0, 0, &text);
        EXPECT_EQ(text.ToUTF8(), "2 pc 6");
        // The clone belongs to the test, which lets it go in each pass.
        clone->Release();
    }
}

TEST_F(UnitListTest, ReadOrMadeAsAClusterHeadTheListSetsItsComponentFlags) {
    list->SetComponentFlags(0x10);
    list->FlattenExtra(kFlattenClusterRead, nullptr);
    // Reading the list as a cluster head clears 0x10 and sets 0x80.
    EXPECT_EQ(list->ComponentFlags(), 0x80);
    list->SetComponentFlags(0x13);
    list->FlattenExtra(kFlattenNewHead, nullptr);
    // Becoming a new head does the same and leaves other bits alone: 0x13 loses 0x10, keeps 0x03
    // and gains 0x80, which makes 0x83.
    EXPECT_EQ(list->ComponentFlags(), 0x83);
    list->SetComponentFlags(0x10);
    list->FlattenExtra(kFlattenTakenOut, nullptr);
    // Being taken out of the cluster leaves the flags as they are.
    EXPECT_EQ(list->ComponentFlags(), 0x10);
}

TEST_F(UnitListTest, AListHeadingItsClusterAnswersForItsDocumentsUnitsUntilItOrTheDocumentGoes) {
    // Made as the head of its cluster: the document's units are the list's.
    EXPECT_EQ(document->ObjectResp(kRespUnits), list);
    EXPECT_EQ(document->ObjectResp(kRespUnitRefs), list);
    // This count includes the document's two registrations, one for each of the answers just asked
    // for.
    const int32_t held = list->RefCount();
    // Read again: still registered once.
    list->FlattenExtra(kFlattenClusterRead, nullptr);
    // A second registration would raise the count, and the single removal below would then leave
    // the document holding a list that has left its cluster.
    EXPECT_EQ(list->RefCount(), held);
    // Taken out of its cluster: no longer.
    list->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(document->ObjectResp(kRespUnits), nullptr);
    EXPECT_EQ(document->ObjectResp(kRespUnitRefs), nullptr);
    // Both registrations gave their reference back.
    EXPECT_EQ(list->RefCount(), held - 2);
    // Another document whose list registered lets go of it as it goes, while the list's
    // cluster is still there.
    auto* other = new CMivoDocument;
    auto* store = new CMemoryClusterStore;
    store->SetDocument(other);
    CObject* placeholder = nullptr;
    RClusterItem item(store, &placeholder, kClusterType, 1);
    auto* second = new CUnitList(placeholder);
    item.SetClusterHead(second, &placeholder);
    // The cluster holds the list from here on, so the test gives up the reference it got from new.
    // The pointer stays usable until the item is let go.
    second->Release();
    EXPECT_EQ(other->ObjectResp(kRespUnits), second);
    // The count expected once the document's two registrations are gone. It has to be computed
    // before the document is released.
    const int32_t clusterHeld = second->RefCount() - 2;
    // The document goes first, while the item and the store still exist, so the drop by two can
    // only come from the registrations.
    other->Release();
    EXPECT_EQ(second->RefCount(), clusterHeld);
    item = RClusterItem();
    store->Release();
}

TEST_F(UnitListTest, ADragIsAcceptedByItsFirstUnitType) {
    // typeIndex is the position in the offered types, counted from 0, and the first match wins:
    // with unit tags at 1 and 2 the answer is 1. A drag that offers a whole unit list but no unit
    // is turned down with -1 and a verdict of 0.
    const struct {
        std::vector<uint32_t> offered;
        int32_t typeIndex;
        int32_t verdict;
    } cases[] = {{{0x1234, kCUnitClassTag, kCUnitClassTag}, 1, 40},
                 {{kCUnitClassTag}, 0, 40},
                 {{kCUnitListClassTag, 0x1234}, -1, 0},
                 {{}, -1, 0}};
    for (const auto& c : cases) {
        auto* drag = new COfferingDrag(c.offered);
        TActaDropTestResult result;
        // Through the message the list's class registers.
        TValue dragger(drag, kTypeObjectPtr);
        // The value carries the address of result, and the handler writes its verdict there, so
        // result has to outlive the message call.
        TValue answer(0x110050, reinterpret_cast<uintptr_t>(&result));
        TMessage message(0x104024, nullptr);
        message.SetElement(0x104177, &dragger, true);
        message.SetElement(0x104187, &answer, true);
        list->Message(&message);
        // The cases offer 3, 1, 2 and 0 types, so the number printed on failure tells which one it
        // was.
        EXPECT_EQ(result.typeIndex, c.typeIndex) << c.offered.size();
        EXPECT_EQ(result.verdict, c.verdict) << c.offered.size();
        drag->Release();
    }
}

TEST_F(UnitListTest, AUnitListHandedOverByTokenBecomesTheDirectObject) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    TToken unitToken;
    list->MakeStyleToken(inch, &unitToken);
    // Both passes start from the token of a unit. Asked for a unit list, the handler has to
    // replace it with a token of the list itself; asked for a unit, it has to leave one that still
    // leads to the inch.
    for (uint32_t flavor : {kCUnitListClassTag, kCUnitClassTag}) {
        TMessage message(kMsgSetDataFromToken, nullptr);
        message.SetElement(kElemDirectObject, &unitToken, true);
        TValue kind(kTypeTag, flavor);
        message.SetElement(kElemFlavor, &kind, true);
        const int32_t answer = list->Message(&message);
        EXPECT_GE(answer, 0);
        // The direct object is read back from the message, since that is where the handler leaves
        // its answer.
        TempRef<TValue> direct(message.LookupElement(kElemDirectObject));
        ASSERT_TRUE(direct);
        const TToken* token = TToken::Verify(direct.Get());
        ASSERT_NE(token, nullptr);
        if (flavor == kCUnitListClassTag) {
            EXPECT_EQ(token->Object(), list);
            // Without a part code the token means the list as a whole and not one of its units.
            EXPECT_EQ(token->PartCode(), nullptr);
        } else {
            EXPECT_EQ(CStyleList::ResolveToken(direct.Get()), list->UnitAt(inch));
        }
    }
}

} // namespace

// ---- units across documents ----

namespace {

// A second document with a unit list of its own in a memory container, inheriting from the
// fixture's document when asked.
struct TOtherUnitDocument {
    // The container gets its document before the list is made, because a list that becomes the
    // head of its cluster registers with that document. The document is handed the cluster item
    // last, when the list is already its head.
    TOtherUnitDocument(CMivoDocument* inheritFrom) {
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
        if (inheritFrom) document->SetInheritDocu(inheritFrom);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x7374796C, 1);
        list = new CUnitList(placeholder);
        cluster.SetClusterHead(list, &placeholder);
        // The cluster keeps the list alive; the list member is a plain pointer that is valid only
        // as long as the cluster item is.
        list->Release();
        document->SetUnitListItem(cluster);
    }
    // The order matters: the list forgets the document while both exist, then the document's item
    // and this one are emptied, and only then are the container and the document released.
    ~TOtherUnitDocument() {
        list->ForgetDocument(document); // as the document's close does
        document->SetUnitListItem(RClusterItem());
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }
    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
    CUnitList* list = nullptr;
};

// The 16-bit unit index a flattened reference ends with.
int16_t StoredIndex(TTempStream* stream, std::vector<uint8_t>* bytes) {
    // The whole stream is copied out, so the caller can hand the same bytes to a flattened
    // operation later. It must hold at least the two bytes of the index.
    bytes->resize(static_cast<size_t>(stream->EoF()));
    // Writing leaves the position at the end, so it has to go back to the start before the read.
    stream->SetPos(0);
    stream->Read(static_cast<int32_t>(bytes->size()), bytes->data());
    int16_t index = 0;
    // The index may lie at an odd address, so it is copied bytewise instead of being read through
    // a pointer.
    std::memcpy(&index, bytes->data() + bytes->size() - 2, 2);
    return index;
}

std::string NameOf(CUnitList* list, int32_t unit) {
    CStr name;
    list->UnitName(unit, &name);
    return name.ToUTF8();
}

class UnitsAcrossDocumentsTest : public UnitListTest {
protected:
    void SetUp() override {
        UnitListTest::SetUp();
        // Another document finds the inherited list through this item; being the head of a cluster
        // is not enough for that in these tests.
        document->SetUnitListItem(cluster);
    }
    void TearDown() override {
        // The document gives up its item before the base detaches the list and takes the cluster
        // apart.
        document->SetUnitListItem(RClusterItem());
        UnitListTest::TearDown();
    }
    uint32_t Operate(int32_t operation, TCloneFlattenedBlock* block) {
        // The manager of the unit reference type is called directly with an operation code, so the
        // tests can release or clone stored bytes without a surrounding stream.
        return TTypeRegistrator::LookupManager(kTypeUnitRef)(operation, block);
    }
};

TEST_F(UnitsAcrossDocumentsTest, StoredReferenceIntoAnInheritedListCopiesTheUnitFirst) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    TOtherUnitDocument child(document);
    ASSERT_EQ(child.list->InheritList(), list);
    // StyleReference(1, inch) names the unit one step up the chain of inheritance, so asking the
    // child's list gives the very object of the parent's.
    ASSERT_EQ(child.list->UnitAt(static_cast<int32_t>(StyleReference(1, inch))),
              list->UnitAt(inch));
    // Without a document to hold the use, a reference is not stored.
    const TValue inherited(kTypeUnitRef, StyleReference(1, inch));
    // Storing a reference takes a use of its unit, and that needs a document whose list can count
    // it.
    EXPECT_FALSE(inherited.CanBeFlattened(nullptr));
    auto* stream = new TTempStream;
    // Writing for the child's document has a side effect: the child's list gains a copy of the
    // inherited inch, and the stored index names that copy.
    inherited.Flatten(stream, 0, child.document);
    std::vector<uint8_t> bytes;
    const int16_t local = StoredIndex(stream, &bytes);
    stream->Release();
    ASSERT_GT(local, 0);
    EXPECT_EQ(NameOf(child.list, local), "Inch");
    EXPECT_DOUBLE_EQ(child.list->UnitAt(local)->Factor(), 72);
    EXPECT_EQ(child.list->UseCountAt(local), 2); // its name's and the stored reference's
    EXPECT_EQ(list->UseCountAt(inch), 1);        // the inherited unit is left as it was
    // A second stored reference holds a second use of the same copy.
    auto* again = new TTempStream;
    TValue(kTypeUnitRef, StyleReference(1, inch)).Flatten(again, 0, child.document);
    std::vector<uint8_t> second;
    // The unit is not copied a second time; the index found is the one from the first write.
    EXPECT_EQ(StoredIndex(again, &second), local);
    again->Release();
    EXPECT_EQ(child.list->UseCountAt(local), 3);
    // Released, the stored references give their uses back.
    THandle handle(bytes.data());
    TCloneFlattenedBlock release{};
    release.data = &handle;
    release.length = static_cast<int32_t>(bytes.size());
    release.destination = child.document;
    // Both streams stored the same index, so one set of bytes can stand for both and is released
    // twice. The count goes from 3 to 1, which leaves the use of the name.
    Operate(kOpReleaseFlattened, &release);
    Operate(kOpReleaseFlattened, &release);
    EXPECT_EQ(child.list->UseCountAt(local), 1);
}

TEST_F(UnitsAcrossDocumentsTest, CopiedReferenceBringsItsUnitAndItsBaseAlong) {
    const int32_t cm = Add("Centimetre", u"cm", 72, 2.54);
    const int32_t mm = Add("Millimetre", u"mm", 1, 10, cm);
    TOtherUnitDocument target(nullptr);
    // A unit there already: the copies get other indexes than ours.
    target.list->AddUnit(CStr("Furlong"), u"fur", 570240, 1, 0, false, 0, 0);
    // Only the end matters to this test: the last two bytes are the millimetre's index, low byte
    // first, which works because the index fits in one byte.
    std::vector<uint8_t> stored = {0x80, 0xD8, 0x49, 0x01, 2, uint8_t(mm), 0};
    THandle bytes(stored.data());
    TClonePB pb;
    pb.kind = kCloneKindMove;
    TCloneFlattenedBlock move{};
    move.data = &bytes;
    move.length = static_cast<int32_t>(stored.size());
    move.destination = target.document;
    move.clone = &pb;
    move.source = document;
    // The operation rewrites the index inside the stored bytes, which is why the new one is read
    // from the same buffer afterwards.
    Operate(kOpCloneFlattened, &move);
    int16_t moved = 0;
    std::memcpy(&moved, stored.data() + stored.size() - 2, 2);
    ASSERT_GT(moved, 0);
    EXPECT_EQ(NameOf(target.list, moved), "Millimetre");
    CUnit* copy = target.list->UnitAt(moved);
    ASSERT_NE(copy, nullptr);
    // Its base came along and is a unit of the target's list.
    const int32_t base = copy->BaseRef();
    ASSERT_GT(base, 0);
    // The furlong took the target's first index, the one the centimetre has in the source list. A
    // base index copied without being mapped would make the millimetre a tenth of a furlong.
    EXPECT_NE(base, cm);
    EXPECT_EQ(NameOf(target.list, base), "Centimetre");
    EXPECT_NEAR(copy->Factor(), 7.2 / 2.54, 1e-9);
    EXPECT_EQ(target.list->UseCountAt(base), 2); // its name's and the copy's base
    // The centimetre's two uses are its name and the source millimetre's base, just as before the
    // copy.
    EXPECT_EQ(list->UseCountAt(cm), 2);          // ours are left as they were
    EXPECT_EQ(list->UseCountAt(mm), 1);
}

TEST_F(UnitsAcrossDocumentsTest, CompoundUnitCopiedIntoAnotherListKeepsItsSubUnit) {
    const int32_t point = Add("Point", u"pt", 1, 1);
    const int32_t pica = Add("Pica", u"pc", 12, 1, 0, true, point, 1);
    TOtherUnitDocument target(nullptr);
    target.list->AddUnit(CStr("Furlong"), u"fur", 570240, 1, 0, false, 0, 0);
    const int32_t copy =
        target.list->Transfer(list, pica, kStyleTransferBetweenLists, kCUnitClassTag);
    ASSERT_GT(copy, 0);
    CUnit* unit = target.list->UnitAt(copy);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->Compound());
    ASSERT_NE(unit->SubUnit(), nullptr);
    // The sub-unit must come along into the target's list; a pointer back to the source would
    // break when that list goes.
    EXPECT_EQ(unit->SubUnit()->List(), target.list);
    CStr sub;
    unit->SubUnit()->Name(&sub);
    EXPECT_EQ(sub.ToUTF8(), "Point");
    CStr text;
    target.list->UIText(copy, 2 * 12 + 5.5, 0, &text);
    EXPECT_EQ(text.ToUTF8(), "2 pc 5.5");
}

TEST_F(UnitsAcrossDocumentsTest, UIListShowsTheNamedUnitsOfTheChainAndTheSharedOneIsKept) {
    Add("Inch", u"in", 72, 1);
    TOtherUnitDocument child(document);
    child.list->AddUnit(CStr("Furlong"), u"fur", 570240, 1, 0, false, 0, 0);
    CIndList* shared = child.list->AcquireUIList(kCUnitClassTag, kUnitUIShared);
    ASSERT_NE(shared, nullptr);
    // Asking again with the shared flag gives the same object with one more reference, while a
    // request without the flag gives a separate list.
    CIndList* again = child.list->AcquireUIList(kCUnitClassTag, kUnitUIShared);
    EXPECT_EQ(again, shared);
    CIndList* other = child.list->AcquireUIList(kCUnitClassTag, 0);
    EXPECT_NE(other, shared);
    // The internal unit leads (through every rebuild), then the named units of the chain.
    auto names = [&](CIndList* ui) {
        std::vector<std::string> seen;
        EXPECT_GE(ui->Count(), 1);
        // The check above does not stop the function, so an empty list returns here before its
        // first entry is read.
        if (ui->Count() < 1) return seen;
        EXPECT_EQ(ui->At(1), 0);
        for (int32_t p = 2; p <= ui->Count(); ++p) {
            const auto element = static_cast<uint32_t>(ui->At(p));
            // An entry may point up the chain, so its name is asked of the child's list, which can
            // follow such a reference.
            seen.push_back(NameOf(child.list, static_cast<int32_t>(element)));
        }
        // Sorting keeps the order of the entries out of the comparison.
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    EXPECT_EQ(names(shared), (std::vector<std::string>{"Furlong", "Inch"}));
    // A unit added to the inherited list appears; one deleted goes.
    const int32_t cm = Add("Centimetre", u"cm", 72, 2.54);
    // The list was not fetched again: it follows a change in the inherited list by itself.
    EXPECT_EQ(names(shared), (std::vector<std::string>{"Centimetre", "Furlong", "Inch"}));
    EXPECT_EQ(list->DeleteStyle(cm, false), 0);
    // The deletion is checked on the list that is not shared, so both kinds are seen to stay up to
    // date.
    EXPECT_EQ(names(other), (std::vector<std::string>{"Furlong", "Inch"}));
    // The list for menus has no entry for the internal unit.
    CIndList* menu = child.list->AcquireUIList(kCUnitClassTag, 0x200);
    ASSERT_NE(menu, nullptr);
    // The two entries are the furlong and the inch.
    EXPECT_EQ(menu->Count(), 2);
    for (int32_t p = 1; p <= menu->Count(); ++p)
        EXPECT_NE(menu->At(p), 0);
    menu->Release();
    other->Release();
    // The same object as shared, released once for each time it was acquired.
    again->Release();
    shared->Release();
}

TEST_F(UnitsAcrossDocumentsTest, UIListEntriesAnswerTheirUnitsAndTheInternalUnit) {
    const int32_t inch = Add("Inch", u"in", 72, 1);
    TempRef<CIndList> ui(list->AcquireUIList(kCUnitClassTag, 0));
    ASSERT_TRUE(ui);
    // The internal unit comes first and the inch second, so the inch's position in this list is 2
    // although its unit index is 1.
    ASSERT_EQ(ui->Count(), 2);
    auto entry = [&](int32_t position, uint32_t tag, TValue* out) {
        // Passing a position as the parameter asks about that entry; without a parameter the
        // question is about the whole list.
        const TValue part(kTypeIndex, static_cast<uint32_t>(position));
        return ui->GetProperty(tag, out, &part, false);
    };
    auto text = [](const TValue& value) {
        TempRef<CStr> s(value.AcquireStr());
        return s ? s->ToUTF8() : std::string();
    };
    // The internal unit: its name, and a token of the list naming no unit.
    TValue name;
    ASSERT_EQ(entry(1, kPropElementName, &name), 0);
    EXPECT_EQ(text(name), "pt");
    TValue token;
    ASSERT_EQ(entry(1, kPropElementToken, &token), 0);
    ASSERT_TRUE(TToken::IsToken(&token));
    // The internal unit has no object of its own to name, so its token names the list and adds a
    // unit reference as the part code. The inch's token further down names the unit directly.
    EXPECT_EQ(TToken::Verify(&token)->Object(), list);
    ASSERT_NE(TToken::Verify(&token)->PartCode(), nullptr);
    EXPECT_EQ(TToken::Verify(&token)->PartCode()->Type(), kTypeUnitRef);
    TValue shown;
    ui->VGetAt(1, &shown);
    EXPECT_EQ(shown.Type(), kTypeUnitRef);
    EXPECT_EQ(shown.payload, 0u);
    // A unit: its name and its token.
    TValue inchName;
    ASSERT_EQ(entry(2, kPropElementValue, &inchName), 0);
    EXPECT_EQ(text(inchName), "Inch");
    TValue inchToken;
    ASSERT_EQ(entry(2, kPropElementToken, &inchToken), 0);
    EXPECT_EQ(TToken::Verify(&inchToken)->Object(), list->UnitAt(inch));
    // Deleting the internal unit's entry deletes nothing.
    ui->DeleteAt(1);
    // The entry stands for something that cannot be deleted, so the count stays at 2 and no
    // neighbouring unit goes in its place.
    EXPECT_EQ(ui->Count(), 2);
    EXPECT_NE(list->UnitAt(inch), nullptr);
    // The whole list: its kind, and the units as entries; the document answers the same
    // through its unit list.
    TValue kind;
    ASSERT_EQ(ui->GetProperty(0x10481A, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.GetInt32(), 258);
    for (CObject* asked : {static_cast<CObject*>(ui.Get()), static_cast<CObject*>(document)}) {
        TValue units;
        ASSERT_EQ(asked->GetProperty(kRespUnitRefs, &units, nullptr, false), 0);
        // Only the inch is answered: the internal unit has an entry in the list on screen but is
        // not among the units given here.
        ASSERT_EQ(TValueList::CountOf(&units), 1);
        TempRef<TValue> first(static_cast<TValueList*>(&units)->NthElement(1));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Type(), 0x1464800u);
        EXPECT_EQ(static_cast<int32_t>(first->payload), inch);
    }
}

} // namespace
