// The picture module linked into the test program: its settings resource, the limits of
// screen representations, the default resolution, the shared colour maps, the entry points
// and the static registrations (records, defaults, converters).
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/Picture/component/pict_view.h"
#include "core/collections/default_value.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/twain_shell.h"
#include "extensions/Picture/component/pict_doc_behavior.h"
#include "extensions/Picture/component/pict_fit_frame_view.h"
#include "extensions/Picture/component/pict_size_command.h"
#include "extensions/Picture/component/pict_registrations.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "extensions/Picture/readers/jpeg_reader.h"
#include "extensions/Picture/readers/png_translator.h"
#include "extensions/Picture/readers/eps_reader.h"
#include "extensions/Picture/readers/png_reader.h"
#include "extensions/Picture/readers/mac_pict_reader.h"
#include "extensions/Picture/readers/wmf_reader.h"
#include "storage/documents/mivo_document.h"

#include "extensions/tests/module_record_checks.h"

#include "extensions/Picture/component/pict_print_handler.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs four characters into one 32-bit tag, first character in the highest byte: "usAk" gives
// 0x7573416B. The array parameter of length 5 counts the terminating null, so a literal of another
// length does not compile. The uint8_t casts keep a character above 0x7F from spreading its sign
// into the higher bytes.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Setting n stands at index n - 1, as settings are numbered from 1. The values are repeated here
// by hand, so a changed default in the module has to be changed here too. A larger
// kPictSettingCount would still compile and leave zeros at the end.
constexpr int32_t kDefaults[kPictSettingCount] = {0x20000,  50,    307200, 600,    5,
                                                  0x100000, 32768, 0xC000, 0x30000};

// A settings resource: the count, then the values, in either byte order.
std::vector<uint8_t> SettingsBytes(const std::vector<int32_t>& words, bool highByteFirst) {
    std::vector<uint8_t> bytes;
    // The shifts run 24, 16, 8, 0 with the high byte first and 0, 8, 16, 24 otherwise, so 0x30000
    // is written as 00 03 00 00 or 00 00 03 00. Shifting the word as unsigned writes a negative
    // count by its plain bits: -4 becomes FF FF FF FC, high byte first.
    for (int32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(word) >> (highByteFirst ? 8 * (3 - i) : 8 * i)));
    return bytes;
}

class PictModuleTest : public KernelTest {};

// ---- the settings ----

struct TSettingsCase {
    const char* what;
    // The first word is the stored count. It may disagree with the number of values after it,
    // which is what several cases are about.
    std::vector<int32_t> words;
    // All nine settings after loading, setting n at index n - 1, so values that must stay
    // untouched are checked as well.
    std::vector<int32_t> expected;
};

TEST_F(PictModuleTest, TheSettingsResourceReplacesTheSettingsItCountsInEitherByteOrder) {
    const std::vector<int32_t> d(std::begin(kDefaults), std::end(kDefaults));
    // Builds an expected list from a fresh copy of the defaults, so one case cannot affect
    // another. Changes are given by setting number: {2, 70} writes index 1.
    auto with = [&](std::initializer_list<std::pair<int, int32_t>> changes) {
        std::vector<int32_t> s = d;
        for (auto [n, v] : changes)
            s[size_t(n - 1)] = v;
        return s;
    };
    // The number of values read is the smallest of the stored count, the settings there are and
    // the values the bytes hold. Count 3 with five values ignores both 99s, count 12 stops at 9,
    // and count 5 with two values reads two. In the third case the zeros for settings 1 and 3 are
    // passed over while the 60 between them is taken.
    const TSettingsCase cases[] = {
        {"count 3 replaces 1 to 3 and keeps 4 to 9",
         {3, 0x30000, 70, 1000, 99, 99},
         with({{1, 0x30000}, {2, 70}, {3, 1000}})},
        {"count 12 reads 9",
         {12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a stored 0 keeps the default", {3, 0, 60, 0}, with({{2, 60}})},
        {"count 0 reads nothing", {0, 1, 2}, d},
        {"a negative count reads nothing", {-4, 1, 2}, d},
        {"a short resource reads what it holds", {5, 7, 8}, with({{1, 7}, {2, 8}})},
        {"no bytes", {}, d},
    };
    for (const TSettingsCase& c : cases)
        for (bool highByteFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (highByteFirst ? " :HiLo" : " :LoHi"));
            // A new module for each round, because loading replaces only some settings and values
            // of the round before would otherwise show through as defaults.
            CPictModule module;
            const std::vector<uint8_t> bytes = SettingsBytes(c.words, highByteFirst);
            // The length is passed in bytes, not words, and lets the loader stop when the count
            // promises more than there is. With no words the length is 0 and the data pointer may
            // be null.
            module.LoadSettings(bytes.data(), int32_t(bytes.size()), highByteFirst);
            for (int n = 1; n <= kPictSettingCount; ++n)
                EXPECT_EQ(module.Setting(n), c.expected[size_t(n - 1)]) << "setting " << n;
        }
}

TEST_F(PictModuleTest, TheModuleIsTheModuleWideOneAndStartsWithItsDefaults) {
    {
        // The inner block ends the module's life before the last check. The constructor publishes
        // the object in sPictModule and the destructor sets the pointer back to null, so the
        // pointer must not be used once the module is gone.
        CPictModule module;
        EXPECT_EQ(CPictModule::sPictModule, &module);
        EXPECT_EQ(module.Initialize(), 0);
        for (int n = 1; n <= kPictSettingCount; ++n)
            EXPECT_EQ(module.Setting(n), kDefaults[n - 1]);
        EXPECT_EQ(module.Class()->tag, kCPictModuleClassTag);
    }
    EXPECT_EQ(CPictModule::sPictModule, nullptr);
}

// ---- representation limits ----

TEST_F(PictModuleTest, TheLowerLimitRaisesEachSideToTheSetting) {
    // The limit is a minimum for each side on its own, so the proportions of the pair are not
    // kept: 20 × 80 becomes 50 × 80. The 50 is the default of setting 2.
    CPictModule module;
    int16_t w = 20, h = 80;
    module.AdaptLowerScreenRepLimit(&w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 80);
    // A negative side is raised like a small one, which needs a signed comparison, and 49 tests
    // the value just under the limit.
    w = -5;
    h = 49;
    module.AdaptLowerScreenRepLimit(&w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 50);
}

TEST_F(PictModuleTest, TheUpperLimitIsThePixelsTimesTheFactor) {
    CPictModule module;
    // Sizes are in points and resolutions in dots per inch, both as 16.16 fixed values. 144 × 72
    // points at 72 dpi are 144 × 72 pixels, and the factor of 2.0, stored as 0x20000, makes them
    // 288 × 144.
    const TPoint size(IntToFixed(144), IntToFixed(72));
    const TPoint at72(IntToFixed(72), IntToFixed(72));
    int16_t w = 0, h = 0;
    ASSERT_TRUE(module.GetUpperScreenRepLimit(&size, &at72, &w, &h));
    EXPECT_EQ(w, 288);
    EXPECT_EQ(h, 144);
    // 100 × 50 pt at 300 × 150 dpi: 416.67 and 104.17 pixels, rounded, times two.
    const TPoint size2(IntToFixed(100), IntToFixed(50));
    const TPoint res2(IntToFixed(300), IntToFixed(150));
    ASSERT_TRUE(module.GetUpperScreenRepLimit(&size2, &res2, &w, &h));
    // The width shows that rounding comes before the factor: 416.67 rounds to 417 and doubles to
    // 834, while doubling first would give 833.33 and so 833.
    EXPECT_EQ(w, 834);
    EXPECT_EQ(h, 208);
    // A zero resolution either way answers false and leaves the outputs.
    for (const TPoint& zero : {TPoint(0, IntToFixed(72)), TPoint(IntToFixed(72), 0)}) {
        // The outputs are set to known values in each round, so that a write before the false
        // answer would be noticed.
        w = 7;
        h = 9;
        EXPECT_FALSE(module.GetUpperScreenRepLimit(&size, &zero, &w, &h));
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 9);
    }
}

// Both sides must come out below six inches at the chosen resolution. 1000 pixels are 6.94 inches
// at 144 dpi but 4.63 at 216, so 216 is taken; 400 pixels are 5.56 inches at 72 dpi, so the first
// candidate stands.
TEST(PictDefaultResolution, TheFirstMultipleOf72BelowSixInchesEachWay) {
    const TPoint one(0x10000, 0x10000);
    // 500 pixels on either side alone are enough to move on from 72 to 144. With aspect 2.0 the
    // first candidate is 72 × 36, where 300 pixels of height are 8.33 inches; the next is 144 ×
    // 72, where they are 4.17.
    struct {
        int32_t w, h, aspect;
        TPoint factor;
        Fixed x, y;
    } const cases[] = {
        {1000, 1000, 0x10000, one, IntToFixed(216), IntToFixed(216)},
        {400, 400, 0x10000, one, IntToFixed(72), IntToFixed(72)},
        {500, 100, 0x10000, one, IntToFixed(144), IntToFixed(144)},
        {100, 500, 0x10000, one, IntToFixed(144), IntToFixed(144)},
        // Aspect 2.0: the vertical resolution is half, so the height decides.
        {100, 300, 0x20000, one, IntToFixed(144), IntToFixed(72)},
        // Aspect 0: y is -1, whose test passes at once.
        {1000, 1000, 0, one, IntToFixed(216), -1},
        // A factor of 2.0: candidates 144, 288, ...
        {1000, 1000, 0x10000, TPoint(0x20000, 0x20000), IntToFixed(288), IntToFixed(288)},
        // Pixel counts are taken as 16-bit values: 65536 + 10 is 10.
        {65546, 10, 0x10000, one, IntToFixed(72), IntToFixed(72)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const TPoint r = PictDefaultResolution(c.w, c.h, c.aspect, c.factor);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
    }
    // A zero factor skips both tests: the first candidate.
    const TPoint zero = PictDefaultResolution(30000, 30000, 0x10000, TPoint(0, 0));
    // Candidates are multiples of 72 scaled by the factor, so a factor of 0 makes the first one 0.
    // That the call returns at all matters here, since later candidates would be 0 as well.
    EXPECT_EQ(zero.x, 0);
}

// ---- colour maps ----

TEST_F(PictModuleTest, RequestsOfTheSameKindAndCountShareOneMap) {
    CPictModule module;
    CCPColorMap* a = module.GetColorMap(kColorMapGreyUp, 16);
    ASSERT_NE(a, nullptr);
    // The count is noted and compared by difference, so the test does not depend on how many
    // references the module itself may hold.
    const int32_t first = a->RefCount();
    CCPColorMap* b = module.GetColorMap(kColorMapGreyUp, 16);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->RefCount(), first + 1);
    CCPColorMap* otherKind = module.GetColorMap(kColorMapGreyDown, 16);
    CCPColorMap* otherCount = module.GetColorMap(kColorMapGreyUp, 256);
    EXPECT_NE(otherKind, a);
    EXPECT_NE(otherCount, a);
    EXPECT_EQ(a->Count(), 16);
    EXPECT_EQ(otherCount->Count(), 256);
    // The two grey ramps run in opposite directions.
    EXPECT_EQ(a->At(0).red, 0);
    // Colour components are 16 bits wide, so full intensity is 0xFFFF and not 0xFF.
    EXPECT_EQ(a->At(15).red, 0xFFFF);
    EXPECT_EQ(otherKind->At(0).green, 0xFFFF);
    EXPECT_EQ(otherKind->At(15).green, 0);
    // Counts that are no power of two from 2 up, and kinds beyond the table, give none.
    for (auto [kind, entries] : {std::pair{1, 0}, {1, 1}, {1, 12}, {1, 8192}, {-1, 4}, {5, 4}})
        EXPECT_EQ(module.GetColorMap(kind, entries), nullptr) << kind << " " << entries;
    // Each successful request gave the caller one reference. a and b are the same map, which is
    // therefore released twice, once for each request.
    for (CCPColorMap* map : {a, b, otherKind, otherCount})
        map->Release();
}

// ---- the entry points ----

TEST(PictModuleEntry, InitKeepsTheDomainTermLeavesTheValueOne) {
    // The domain is state of the whole process, so it is saved here and put back through
    // __QuibExtInit at the end for the tests that follow.
    CDomain* const before = PictModuleDomain();
    // A made-up address that is no object: the entry points may store, return and compare it but
    // must not read through it.
    auto* domain = reinterpret_cast<CDomain*>(uintptr_t(0x1000));
    EXPECT_EQ(__QuibExtInit(domain), domain);
    EXPECT_EQ(PictModuleDomain(), domain);
    EXPECT_FALSE(PictModuleEnded());
    __QuibExtTerm();
    EXPECT_TRUE(PictModuleEnded());
    // After the end the module reads no resources: the defaults stand.
    CPictModule module;
    // The domain is still the made-up pointer, so Initialize has to notice that the module has
    // ended before it looks for its settings resource. It still reports success with 0.
    EXPECT_EQ(module.Initialize(), 0);
    EXPECT_EQ(module.Setting(2), 50);
    __QuibExtInit(before);
}

// ---- registrations ----

class PictRegistrationTest : public KernelTest {};

TEST_F(PictRegistrationTest, EveryRecordIsLinkedOnceWithItsBaseAndFlags) {
    ExpectTableRecordsLinkedOnce(PictClassTable(), PictStructTable());
    // Exact sizes, so adding or removing a table row has to be repeated here.
    EXPECT_EQ(PictClassTable().size(), 28u);
    EXPECT_EQ(PictAwaitingClasses().size(), 4u);
    // Comparing addresses shows that the tag leads to the class's own static record, not to a
    // second record with the same tag.
    EXPECT_EQ(TStruct::FindClassInfo(kCPngTranslatorClassTag), &CPngTranslator::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCTWAINShellClassTag), &CTWAINShell::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCFitFrameToPictViewClassTag), &CFitFrameToPictView::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCScreeningPropsCommandClassTag),
              &CScreeningPropsCommand::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPictDocBehaviorClassTag), &CPictDocBehavior::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPictOverviewSubNodeClassTag), &CPictOverviewSubNode::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPPrintHandlerClassTag), &CPPrintHandler::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPictUndoerClassTag), &CPictUndoer::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPictContentsClassTag), &CPictContents::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPictModuleClassTag), &CPictModule::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCCPColorMapClassTag), &CCPColorMap::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPictViewClassTag), &CPictView::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPictureThreadClassTag), &CPictureThread::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCJPEGReaderClassTag), &CJPEGReader::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCPNGReaderClassTag), &CPNGReader::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCEPSFReaderClassTag), &CEPSFReader::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCWMFReaderClassTag), &CWMFReader::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCMacPICTReaderClassTag), &CMacPICTReader::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCEMFReaderClassTag), &CEMFReader::sClass);
    EXPECT_EQ(TStruct::FindClassInfo(kCOldWMFReaderClassTag), &COldWMFReader::sClass);
    // Bases inside the module, whatever the link order.
    EXPECT_EQ(TStruct::FindClassInfo(0x172A042)->base, TStruct::FindClassInfo(0x1729842));
    EXPECT_EQ(TStruct::FindClassInfo(0x1735042)->base, TStruct::FindClassInfo(0x172F042));
    EXPECT_EQ(TStruct::FindClassInfo(0x171F840)->base, TStruct::FindClassInfo(0x1710040));
    // Field by field, in field order: the pixel type as four bytes, the complete container
    // information with its base's two fields first.
    auto fields = [](uint32_t tag) {
        // Collects tag and offset pairs in the order in which ChainFields walks the record, which
        // puts fields of the base before those of the record itself. Comparing whole lists also
        // catches an extra, missing or reordered field.
        std::vector<std::pair<uint32_t, int16_t>> found;
        for (const TFieldRecord& f :
             gClassList->ChainFields(TStruct::FindClassInfo(tag)->classIndex))
            found.emplace_back(f.fieldTag, f.offset);
        return found;
    };
    using Fields = std::vector<std::pair<uint32_t, int16_t>>;
    EXPECT_EQ(fields(kTypePixelType),
              (Fields{{0x171E815, 0}, {0x171E825, 1}, {0x171E835, 2}, {0x171E845, 3}}));
    // The base 0x1710040 supplies the fields at 0 and 16, and the derived record goes on at 18.
    EXPECT_EQ(fields(0x171F840),
              (Fields{{0x1710015, 0}, {0x1710025, 16}, {0x171F815, 18}, {0x171F825, 20}}));
    // The module is made by its constructor tag, not by its class tag.
    TGenericFunction make = nullptr;
    // FindConstructor answers a positive number and fills in the function when the tag is known,
    // and 0 when it is not, as the last check of this test uses it.
    ASSERT_GT(gConstructorList->FindConstructor(kPictModuleConstructorTag, &make), 0);
    // The list keeps functions under one generic type, so the pointer must be cast back to its
    // real signature before the call. The caller owns the object made and releases it below.
    CObject* made = reinterpret_cast<CObject* (*)()>(make)();
    EXPECT_EQ(made->Class()->tag, kCPictModuleClassTag);
    EXPECT_TRUE(made->IsA(0x1450842));
    made->Release();
    EXPECT_EQ(gConstructorList->FindConstructor(kCPictModuleClassTag), 0);
}

// Runs without the kernel fixture: the defaults are registered statically and need no set-up by
// the test. Type and data are both compared, since the same bits mean different things under
// another type.
TEST(PictRegistrations, DefaultsStandInTheDocumentGroup) {
    for (const TPictDefaultRow& row : PictDefaultTable()) {
        SCOPED_TRACE(std::to_string(row.property));
        TDefaultValue* found = gDocumentDefaults.FindDefault(row.property);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Type(), row.type);
        EXPECT_EQ(found->Data(), row.value);
    }
    EXPECT_EQ(PictDefaultTable().size(), 8u);
}

TEST_F(PictRegistrationTest, ANewDocumentAnswersThePictureDefaults) {
    // The document is counted by reference, so it is made with new and ended with Release. Nothing
    // is set on it, so the answers below come from the registered defaults.
    auto* document = new CMivoDocument;
    TValue mode;
    // The status is negative on failure and zero or more on success, hence the comparison with 0
    // instead of a test for equality.
    ASSERT_GE(document->GetDocuPropertyOrDefault(kDocuPropRepColorMode, &mode), 0);
    EXPECT_EQ(mode.GetEnumeration(), int32_t(FourCC("usAk")));
    TValue link;
    ASSERT_GE(document->GetDocuPropertyOrDefault(kDocuPropLinkImported, &link), 0);
    EXPECT_FALSE(link.GetBoolean());
    TValue range;
    ASSERT_GE(document->GetDocuPropertyOrDefault(kDocuPropScreenRange, &range), 0);
    EXPECT_EQ(range.GetEnumeration(), int32_t(FourCC("PSrA")));
    document->Release();
}

struct TConvertCase {
    uint32_t from;
    // The raw payload: a four-character code for an enumeration, a single byte for the other
    // types.
    uintptr_t value;
    uint32_t to;
    int32_t expected; // the byte, or -1 for the enumeration error
};

TEST_F(PictRegistrationTest, TheEnumerationBytesConvertInTheirRanges) {
    // Screen shapes run from 1 to 3 and colour modes from 0 to 2. Two codes, CPns and CPss, both
    // become shape 1, so the byte does not tell which of them it came from. The ranges hold in
    // both directions: shape 9 is refused on the way to kTypeInt8 just as 4 is on the way in. 0xFF
    // and 0x80 are out of range whether read as signed or unsigned.
    const TConvertCase cases[] = {
        {kTypeEnumeration, FourCC("CPns"), kTypeScreenShape, 1},
        {kTypeEnumeration, FourCC("CPss"), kTypeScreenShape, 1},
        {kTypeEnumeration, FourCC("CPln"), kTypeScreenShape, 2},
        {kTypeEnumeration, FourCC("CPdt"), kTypeScreenShape, 3},
        {kTypeEnumeration, FourCC("CPxx"), kTypeScreenShape, -1},
        {kTypeInt8, 3, kTypeScreenShape, 3},
        {kTypeInt8, 4, kTypeScreenShape, -1},
        {kTypeInt8, 0xFF, kTypeScreenShape, -1},
        {kTypeScreenShape, 2, kTypeInt8, 2},
        {kTypeScreenShape, 9, kTypeInt8, -1},
        {kTypeEnumeration, FourCC("usAk"), kTypeRepColorMode, 0},
        {kTypeEnumeration, FourCC("CoCo"), kTypeRepColorMode, 1},
        {kTypeEnumeration, FourCC("SaMe"), kTypeRepColorMode, 2},
        {kTypeEnumeration, FourCC("PSrA"), kTypeRepColorMode, -1},
        {kTypeInt8, 2, kTypeRepColorMode, 2},
        {kTypeInt8, 3, kTypeRepColorMode, -1},
        {kTypeInt8, 0x80, kTypeRepColorMode, -1},
        {kTypeRepColorMode, 1, kTypeInt8, 1},
        {kTypeRepColorMode, 3, kTypeInt8, -1},
    };
    for (const TConvertCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.value) + " -> " +
                     std::to_string(c.to));
        const TValue source(c.from, c.value);
        if (c.expected < 0) {
            // A refused conversion raises an error, which ErrorStatusOf turns into a status to
            // compare. Should the conversion succeed after all, the lambda releases the value, so
            // a failing case does not leak.
            EXPECT_EQ(ErrorStatusOf([&] {
                          if (TValue* made = source.Convert(c.to)) made->Release();
                      }),
                      kStatusPictBadEnum);
            continue;
        }
        TValue* converted = nullptr;
        ASSERT_EQ(ErrorStatusOf([&] { converted = source.Convert(c.to); }), 0);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->typeId, c.to);
        // Only the low byte is compared, as these types are one byte wide; the rest of the payload
        // is left unchecked.
        EXPECT_EQ(converted->payload & 0xFF, uintptr_t(c.expected));
        // Convert hands its result to the caller, who has to release it.
        converted->Release();
    }
}

} // namespace
