// The picture's properties: container values read from the first container and written to all,
// sizes in range and in proportion, scales read whole or mixed, screening limits, the clip-path
// switch and the screen range of EPS pictures.
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value_list.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/pixel_type.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/module_entry.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/module_load_fixture.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "extensions/Picture/readers/pixel_type.h"
#include "graphics/values/colour.h"
#include "extensions/tests/Picture/user_thread_scope.h"
#include "core/persistence/cluster.h"
#include "runtime/alerts/note_alert.h"

#include "host/alerts/alert_log.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

namespace pict_props_test {

using pict_test::Bytes;
using pict_test::CPictTestHost;
using pict_test::TDocumentFile;
using pict_test::THostCluster;

constexpr Fixed kPt = 0x10000;
constexpr uint32_t kLeft = 0x0007D30A;
constexpr uint32_t kWidth = 0x0007D1EA;
constexpr uint32_t kScale = 0x0007D2FA;
constexpr uint32_t kTypeX = 0x014A4000;
constexpr uint32_t kTypeWidth = 0x01493800;
constexpr uint32_t kTypeMixed = 0x000788C0;
constexpr uint32_t kTypeAddressPart = 0x0147B000;

// A container's part value.
TValue Part(int32_t index) {
    return TValue(kTypeAddressPart, uintptr_t(0x80000000u | uint32_t(index)));
}

class PictPropsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/props.vdoc");
        for (int i = 0; i < 2; ++i)
            hosts.push_back(std::make_unique<THostCluster>(doc->container));
    }
    void TearDown() override {
        hosts.clear();
        doc.reset();
        KernelTest::TearDown();
    }
    // A present 40 x 20 pt picture in two containers, not connected, at (2, 3) and (6, 7).
    CPictContents* Picture() {
        CPictContents* p = doc->NewPicture();
        p->SetPictData(pict_test::StreamOf(Bytes(64, 0x5A)), kPictTypePNG);
        p->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        for (int i = 0; i < 2; ++i) {
            const int32_t index = p->InstallInContainer(&hosts[size_t(i)]->token);
            p->SetConnected(index, false);
            const Fixed at = (2 + 4 * i) * kPt;
            p->SetPictDefRect(index, TRect(at, at + kPt, at + 20 * kPt, at + 11 * kPt));
        }
        return p;
    }
    static TRect Rect(CPictContents* p, int32_t index) {
        TRect r;
        p->GetPictDefRect(index, &r);
        return r;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    std::vector<std::unique_ptr<THostCluster>> hosts;
};

TEST_F(PictPropsTest, APositionReadsFromTheFirstContainerAndIsWrittenToAll) {
    CPictContents* picture = Picture();
    TValue out;
    EXPECT_EQ(picture->GetProperty(kLeft, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeX);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 2 * kPt);
    const TValue second = Part(2);
    EXPECT_EQ(picture->GetProperty(kLeft, &out, &second, false), 0);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 6 * kPt);
    // Without part both move; with one only that container.
    const TValue x(kTypeX, uintptr_t(uint32_t(5 * kPt)));
    EXPECT_EQ(picture->SetProperty(kLeft, &x, nullptr), kStatusChangeDone);
    EXPECT_EQ(Rect(picture, 1).left, 5 * kPt);
    EXPECT_EQ(Rect(picture, 2).left, 5 * kPt);
    EXPECT_EQ(Rect(picture, 2).right - Rect(picture, 2).left, 20 * kPt) << "the width stays";
    EXPECT_EQ(picture->SetProperty(kLeft, &x, nullptr), 0) << "unchanged";
    const TValue x1(kTypeX, uintptr_t(uint32_t(1 * kPt)));
    const TValue first = Part(1);
    EXPECT_EQ(picture->SetProperty(kLeft, &x1, &first), kStatusChangeDone);
    EXPECT_EQ(Rect(picture, 1).left, 1 * kPt);
    EXPECT_EQ(Rect(picture, 2).left, 5 * kPt);
    // A container that is not there.
    const TValue none = Part(9);
    EXPECT_EQ(picture->SetProperty(kLeft, &x1, &none), int32_t(0x8003C048));
}

TEST_F(PictPropsTest, AWidthBelowFourPointsIsARangeErrorAndKeepingProportionsFollowsTheHeight) {
    CPictContents* picture = Picture();
    const TValue first = Part(1);
    const TValue thin(kTypeWidth, uintptr_t(uint32_t(3 * kPt)));
    bool thrown = false;
    try {
        picture->SetProperty(kWidth, &thin, &first);
    } catch (CException* e) {
        thrown = dynamic_cast<CRangeException*>(e) != nullptr;
        e->Release();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(Rect(picture, 1).right - Rect(picture, 1).left, 20 * kPt);
    // Keep proportions (the document's default, so already on), then 50 points wide: 25 points
    // high, as the 40 x 20 picture.
    const TValue on(kTypeBoolean, uintptr_t(1));
    EXPECT_EQ(picture->SetProperty(0x0170C95A, &on, &first), 0);
    TValue keeps;
    EXPECT_EQ(picture->GetProperty(0x0170C95A, &keeps, &first, false), 0);
    EXPECT_EQ(keeps.payload, 1u);
    const TValue wide(kTypeWidth, uintptr_t(uint32_t(50 * kPt)));
    EXPECT_EQ(picture->SetProperty(kWidth, &wide, &first), kStatusChangeDone);
    const TRect r = Rect(picture, 1);
    EXPECT_LE(std::abs(r.right - r.left - 50 * kPt), 16); // placed within a unit's rounding
    EXPECT_EQ(r.bottom - r.top, 25 * kPt);
}

TEST_F(PictPropsTest, AMixedScaleReadsAsZeroOfTheMixedTypeOrAsAPointWhenAskedWithTheFlag) {
    CPictContents* picture = Picture();
    picture->SetPictDefRect(1, TRect(0, 0, 40 * kPt, 40 * kPt)); // 1.0 x 2.0
    const TValue first = Part(1);
    TValue out;
    EXPECT_EQ(picture->GetProperty(kScale, &out, &first, false), 0);
    EXPECT_EQ(out.Type(), kTypeMixed);
    EXPECT_EQ(out.payload, 0u);
    EXPECT_EQ(picture->GetProperty(kScale, &out, &first, true), 0);
    ASSERT_EQ(out.Type(), kTypePoint);
    EXPECT_EQ(*reinterpret_cast<const TPoint*>(out.payload), TPoint(0x10000, 0x20000));
    EXPECT_EQ(picture->GetProperty(0x0007D20A, &out, &first, false), 0);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 0x10000);
}

TEST_F(PictPropsTest, TheOwnSwitchesKeepTheirRules) {
    CPictContents* picture = Picture();
    // Screening limits: a lower limit above the upper one keeps the old value.
    picture->PictInfo().infoFlags |= 0x0008;
    picture->StoredPrintProps().followsDocument = -1;
    picture->StoredPrintProps().upper = 5000;
    const TValue high(kTypeFixed, uintptr_t(uint32_t(0xC000))); // 0.75
    EXPECT_EQ(picture->SetProperty(0x0170CAAA, &high, nullptr), int32_t(0x8170C848));
    EXPECT_EQ(picture->StoredPrintProps().lower, 0);
    const TValue low(kTypeFixed, uintptr_t(uint32_t(0x4000))); // 0.25
    EXPECT_EQ(picture->SetProperty(0x0170CAAA, &low, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->StoredPrintProps().lower, 2500);
    // The clip-path switch set to its value answers 0.
    const std::vector<uint32_t> path = {1, 4, 0, 0, 0x10000, 0, 0x10000, 0x10000, 0, 0};
    picture->AddClipPath(reinterpret_cast<const TCubics*>(path.data()), true);
    const TValue on(kTypeBoolean, uintptr_t(1));
    EXPECT_EQ(picture->SetProperty(0x0170CCDA, &on, nullptr), 0);
    const TValue off(kTypeBoolean, uintptr_t(0));
    EXPECT_EQ(picture->SetProperty(0x0170CCDA, &off, nullptr), kStatusChangeDone);
    EXPECT_FALSE(picture->UsesClipPath());
    // The screen range is for EPS pictures alone.
    TValue out;
    EXPECT_EQ(picture->GetProperty(0x0170CC9A, &out, nullptr, false), kStatusNotAvailable);
    picture->SetPictType(kPictTypeSubstEPS);
    EXPECT_EQ(picture->GetProperty(0x0170CC9A, &out, nullptr, false), 0);
    EXPECT_EQ(out.payload, 0x50537241u);
}

// The element of a list value (from 1): its tag, or its type information's type; 0 for none.
uint32_t ElementTag(const TValue& list, int32_t n, uint16_t* flags = nullptr) {
    TValue* element = static_cast<const TValueList&>(list).NthElement(n);
    if (!element) return 0;
    uint32_t tag = 0;
    if (element->Type() == kTypeTypeInfo) {
        const auto* info = reinterpret_cast<const TTypeInfo*>(element->payload);
        tag = info->type;
        if (flags) *flags = info->flags;
    } else {
        tag = element->GetTag();
    }
    element->Release();
    return tag;
}
int32_t ElementCount(const TValue& list) {
    return static_cast<const TValueList&>(list).ElementCount();
}

// A string of the module's resources as UTF-8 (empty where the test has none).
std::string ModuleString(int16_t list, int32_t n) {
    CStr text;
    TStringList(list, PictModuleDomain()).GetString(n, &text);
    return text.ToUTF8();
}

// The text of a property as UTF-8.
std::string TextOf(const TValue& value) {
    TempRef<CStr> text;
    text.Attach(value.AcquireStr());
    return text.Get() ? text->ToUTF8() : std::string();
}

// The picture's properties with the module's own resources, as the program reads them: the
// texts are compared with the words the module's English resources hold.
class PictTextPropsTest : public ModuleLoadTest {
protected:
    PictTextPropsTest() : ModuleLoadTest("Picture") {}
    void SetUp() override {
        ModuleLoadTest::SetUp();
        before = PictModuleDomain();
        __QuibExtInit(CDomain::Add(LibraryFile()));
        doc = std::make_unique<TDocumentFile>((folder / "props.vdoc").string());
        for (int i = 0; i < 2; ++i)
            hosts.push_back(std::make_unique<THostCluster>(doc->container));
    }
    void TearDown() override {
        hosts.clear();
        doc.reset();
        __QuibExtInit(before);
        ModuleLoadTest::TearDown();
    }
    // A present 40 x 20 pt picture in two containers.
    CPictContents* Picture() {
        CPictContents* p = doc->NewPicture();
        p->SetPictData(pict_test::StreamOf(Bytes(64, 0x5A)), kPictTypePNG);
        p->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        for (int i = 0; i < 2; ++i) {
            const int32_t index = p->InstallInContainer(&hosts[size_t(i)]->token);
            p->SetConnected(index, false);
        }
        return p;
    }

    CDomain* before = nullptr;
    std::unique_ptr<TDocumentFile> doc;
    std::vector<std::unique_ptr<THostCluster>> hosts;
};

// New pictures are named by their document's counter, one number after the other.
TEST_F(PictTextPropsTest, NewPicturesAreNumberedByTheirDocument) {
    for (const char* expected : {"Picture 1", "Picture 2"}) {
        CStr name;
        doc->NewPicture()->GetComponentName(&name);
        EXPECT_EQ(name.ToUTF8(), expected);
    }
}

TEST_F(PictTextPropsTest, TheTextAndListPropertiesDescribeThePicture) {
    CPictContents* picture = Picture();
    picture->PictInfo().pixelType = TPixelType{kPixelColor, 0, 8, 24};
    picture->PictInfo().colorSpace = 1;
    TValue out;
    // The type's name, then with the subtext.
    EXPECT_EQ(picture->GetProperty(0x0170C92A, &out, nullptr, false), 0x0003C0A8);
    const std::string png = ModuleString(6525, 1);
    ASSERT_EQ(png, "PNG picture") << "the module's resources are read";
    EXPECT_EQ(TextOf(out), png);
    TempRef<CStr> subtext;
    subtext.Attach(new CStr(u"interlaced"));
    const TValue kind(subtext.Get(), kCStrClassTag);
    EXPECT_EQ(picture->SetProperty(0x0170CC4A, &kind, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->GetProperty(0x0170C92A, &out, nullptr, false), 0x0003C0A8);
    CStr with;
    TStringList(6501, PictModuleDomain()).GetString(19, &with);
    CStr name(png.c_str());
    with.ReplaceParam(&name, 0);
    with.ReplaceParam(subtext.Get(), 1);
    EXPECT_EQ(TextOf(out), with.ToUTF8());
    EXPECT_EQ(TextOf(out), "PNG picture (interlaced)");
    // The pixel description: type, bits per pixel, colour space.
    EXPECT_EQ(picture->GetProperty(0x0170C03A, &out, nullptr, false), 0);
    CStr space;
    picture->ColorSpaceName(&space);
    EXPECT_EQ(TextOf(out), "PNG picture 24 RGB");
    EXPECT_EQ(picture->GetProperty(0x0170C88A, &out, nullptr, false), 0x0003C0A8);
    EXPECT_EQ(TextOf(out), "RGB");
    // The state: present, with the clip path.
    EXPECT_EQ(picture->GetProperty(0x0170C04A, &out, nullptr, false), 0);
    EXPECT_EQ(TextOf(out), "Picture");
    const std::vector<uint32_t> path = {1, 4, 0, 0, 0x10000, 0, 0x10000, 0x10000, 0, 0};
    picture->AddClipPath(reinterpret_cast<const TCubics*>(path.data()), false);
    picture->InvalidateLinkAndProfileState();
    EXPECT_EQ(picture->GetProperty(0x0170C04A, &out, nullptr, false), 0);
    EXPECT_EQ(TextOf(out), "Picture, clip path");
    // Colour-managed without a profile: the profile's kind follows.
    picture->PictInfo().infoFlags |= kPictInfoColorManaged;
    picture->InvalidateLinkAndProfileState();
    EXPECT_EQ(picture->GetProperty(0x0170C04A, &out, nullptr, false), 0);
    EXPECT_EQ(TextOf(out), "Picture, clip path, no colour profile");
    // Without a picture: the first string alone.
    TValue empty;
    CPictContents* none = doc->NewPicture();
    EXPECT_EQ(none->GetProperty(0x0170C04A, &empty, nullptr, false), 0);
    EXPECT_EQ(TextOf(empty), "No picture");
    EXPECT_EQ(none->GetProperty(0x0170C92A, &empty, nullptr, false), kStatusNotAvailable);
    // The types the picture gives: the refused flavour, its own type, a view and a printer.
    TValue types;
    EXPECT_EQ(picture->GetProperty(0x0007D0FA, &types, nullptr, false), 0);
    ASSERT_GE(ElementCount(types), 4);
    EXPECT_EQ(ElementTag(types, 1), 0x00064040u);
    uint16_t flags = 0;
    EXPECT_EQ(ElementTag(types, 2, &flags), kPictTypePNG);
    EXPECT_EQ(flags, 32);
    EXPECT_EQ(ElementTag(types, 3), 0x00065042u);
    EXPECT_EQ(ElementTag(types, 4), 0x0008709Au);
    // What a picture is made from: its class, the placeholder, each type, the pixmap.
    TValue from;
    EXPECT_EQ(picture->GetProperty(0x0007D15A, &from, nullptr, false), 0);
    ASSERT_GE(ElementCount(from), 4);
    EXPECT_EQ(ElementTag(from, 1), kCPictContentsClassTag);
    EXPECT_EQ(ElementTag(from, 2), kPictTypeScanPlaceholder);
    EXPECT_EQ(ElementTag(from, 3), kPictTypePICT);
    EXPECT_EQ(ElementTag(from, ElementCount(from)), kPictTypeQuickDrawPixmap);
}

// Each colour-space code is named by its own word; a code nothing names is unknown.
TEST_F(PictTextPropsTest, EachColourSpaceCodeHasItsOwnName) {
    const std::pair<int16_t, const char*> cases[] = {
        {50, "Black and white"},
        {10, "Grey"},
        {1, "RGB"},
        {2, "CMYK"},
        {5, "Lab"},
        {261, "Lab"},
        {517, "Lab"},
        {773, "Lab"},
        {7, "Unknown"},
        {-3, "Unknown"},
    };
    CPictContents* picture = Picture();
    for (const auto& [code, name] : cases) {
        SCOPED_TRACE(code);
        picture->PictInfo().colorSpace = code;
        TValue out;
        EXPECT_EQ(picture->GetProperty(0x0170C88A, &out, nullptr, false), 0x0003C0A8);
        EXPECT_EQ(TextOf(out), name);
    }
}

TEST_F(PictTextPropsTest, TheDescriptionsWritesAndTheOwnScreeningValues) {
    CPictContents* picture = Picture();
    TValue out;
    // Screening values of the picture's own: not available without the screening bit.
    const TValue follows(kTypeBoolean, uintptr_t(0));
    EXPECT_EQ(picture->SetProperty(0x0145491A, &follows, nullptr), kStatusNotAvailable);
    picture->PictInfo().infoFlags |= 0x0008;
    EXPECT_EQ(picture->SetProperty(0x0145491A, &follows, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->GetProperty(0x0145491A, &out, nullptr, false), 0);
    EXPECT_FALSE(out.GetBoolean());
    // Frequency and screen value only for line and dot screens.
    const TValue sixty(kTypeFixed, uintptr_t(uint32_t(60 * kPt)));
    EXPECT_EQ(picture->SetProperty(0x0170CA8A, &sixty, nullptr), kStatusNotAvailable);
    const TValue lines(kTypeEnumeration, uintptr_t(0x43506C6E));
    EXPECT_EQ(picture->SetProperty(0x0170C96A, &lines, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->StoredPrintProps().shape, 2);
    EXPECT_EQ(picture->SetProperty(0x0170CA8A, &sixty, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->StoredPrintProps().frequency, Fixed(std::lround(60.0 * kPt * 2.54)));
    EXPECT_EQ(picture->GetProperty(0x0170CA8A, &out, nullptr, false), 0);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 60 * kPt);
    const TValue tiny(kTypeFixed, uintptr_t(0));
    EXPECT_EQ(picture->SetProperty(0x0170CA8A, &tiny, nullptr), int32_t(0x8170C878));
    // The colour mode of the representations: by its code, an unknown code refused.
    const TValue same(kTypeEnumeration, uintptr_t(0x53614D65));
    EXPECT_EQ(picture->SetProperty(0x0170C94A, &same, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->RepColorMode(), 2);
    EXPECT_EQ(picture->SetProperty(0x0170C94A, &same, nullptr), 0);
    EXPECT_EQ(picture->GetProperty(0x0170C94A, &out, nullptr, false), 0);
    EXPECT_EQ(out.payload, 0x53614D65u);
    const TValue odd(kTypeEnumeration, uintptr_t(0x58585858));
    EXPECT_ERROR_STATUS(picture->SetProperty(0x0170C94A, &odd, nullptr), int32_t(0x8007D118));
    // A one-bit pixel type can be colourised and takes draw styles; colour cannot.
    const TValue oneBit(kTypeInt16, uintptr_t(1));
    EXPECT_EQ(picture->SetProperty(0x0170CAFA, &oneBit, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->PictInfo().pixelType.bitsPerPixel, 1);
    EXPECT_EQ(picture->PictInfo().infoFlags & 0x0012, 0x0012);
    const TValue on(kTypeBoolean, uintptr_t(1));
    EXPECT_EQ(picture->SetProperty(0x0170CA3A, &on, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->GetProperty(0x0170CA3A, &out, nullptr, false), 0);
    EXPECT_TRUE(out.GetBoolean());
    const TValue rgb(kTypeInt32, uintptr_t(TPixelType{kPixelColor, 0, 8, 24}.Word()));
    EXPECT_EQ(picture->SetProperty(0x0170CB0A, &rgb, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->PictInfo().infoFlags & 0x0012, 0);
    EXPECT_EQ(picture->GetProperty(0x0170CA3A, &out, nullptr, false), kStatusNotAvailable);
    // Natural size and resolution from a point or one number; the size is marked as set.
    const TValue size(kTypeFixed, uintptr_t(uint32_t(30 * kPt)));
    EXPECT_EQ(picture->SetProperty(0x0170CADA, &size, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->PictInfo().size, TPoint(30 * kPt, 30 * kPt));
    EXPECT_NE(picture->PictInfo().contentFlags & kPictContentNaturalSizeSet, 0);
    EXPECT_EQ(picture->SetProperty(0x0170CADA, &size, nullptr), 0);
    // The crop takes rectangles only.
    const TRect crop(0, 0, 10 * kPt, 10 * kPt);
    const TValue cropValue(kTypeRect, &crop, int16_t(sizeof crop), false);
    EXPECT_EQ(picture->SetProperty(0x0170CB3A, &cropValue, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->CropRect(), crop);
    EXPECT_EQ(picture->SetProperty(0x0170CB3A, &size, nullptr), kStatusRefused);
    // Another picture type makes the picture a substitute of that type.
    const TValue eps(kTypeTag, uintptr_t(kPictTypeSubstEPS));
    EXPECT_EQ(picture->SetProperty(0x0170CB2A, &eps, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->PictType(), kPictTypeSubstEPS);
    EXPECT_NE(picture->PictInfo().contentFlags & kPictContentSubstitute, 0);
}

// A legacy tone curve of 2^e entries a curve: the identity ramp, entry `change` (when not
// negative) given the high byte 5.
Bytes ToneCurve(int16_t e, int change) {
    Bytes b(8, 0);
    b.insert(b.end(), {1, 0, 0, 0, uint8_t(e), uint8_t(e >> 8)});
    const uint32_t n = e >= 1 && e <= 16 ? 1u << e : 1;
    for (uint32_t k = 0; k < n; ++k) {
        auto v = uint16_t(n > 1 ? uint64_t(k) * 0xFFFF / (n - 1) : 0);
        if (int(k) == change) v = uint16_t(0x0500 | (v & 0xFF));
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    return b;
}

// After a load the legacy tone curve always goes with the picture's use of it; the user hears of
// it once, and only when it changed the tones.
TEST_F(PictTextPropsTest, ALoadedPicturesToneCurveGoesWithANoteOnlyWhenItWasNotTheIdentity) {
    struct TCase {
        const char* what;
        Bytes value;
        size_t notes;
    };
    Bytes pastItsBytes = ToneCurve(8, 1);
    pastItsBytes[8] = 9;
    const TCase cases[] = {
        {"the identity of 256 entries", ToneCurve(8, -1), 0},
        {"entry 1 of high byte 5", ToneCurve(8, 1), 1},
        {"e of 0, whose ramp has no step", ToneCurve(0, -1), 0},
        {"a count past the bytes", pastItsBytes, 0},
        {"no curve value", {}, 0},
    };
    TUserThreadScope thread;
    const std::string text = ModuleString(kStrListPictNotes, kStrPictTransferCurveRemoved);
    ASSERT_NE(text.find("^0"), std::string::npos);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPictContents* picture = Picture();
        CStr given("Harbour at dusk");
        TValue name(&given, kCStrClassTag);
        picture->SetProperty(kPictPropName, &name, nullptr);
        RItem curve;
        curve.New(doc->container, 0, 0);
        if (!c.value.empty())
            pict_test::PutValue(curve, kPropTransferCurve, kTypeTransferCurve, c.value);
        const int32_t uses = curve.Record()->StoredUseCount();
        curve.Record()->ChangeUseCount(true);
        picture->SetTransferCurveItem(curve);
        TNoteAlert alert;
        TNoteAlert* previous = thread.loom->SetCurrentNoteAlert(&alert);
        picture->FlattenExtra(kFlattenClusterRead, nullptr);
        thread.loom->SetCurrentNoteAlert(previous);
        EXPECT_EQ(alert.Levels().size(), c.notes);
        if (c.notes) {
            std::string expected = text;
            expected.replace(expected.find("^0"), 2, "Harbour at dusk");
            TempRef<CStr> shown;
            shown.Attach(alert.NoteText());
            ASSERT_NE(shown.Get(), nullptr);
            EXPECT_NE(shown->ToUTF8().find(expected), std::string::npos) << shown->ToUTF8();
        }
        EXPECT_TRUE(picture->TransferCurveItem().IsEmpty());
        EXPECT_EQ(curve.Record()->StoredUseCount(), uses);
    }
}

// Linking asked for data that come from no file: the user is told so in the module's words.
TEST_F(PictTextPropsTest, TheNoLinkFileNotePostsTheModulesText) {
    const std::string text = ModuleString(kStrListPictNotes, kStrPictNoLinkFile);
    ASSERT_FALSE(text.empty());
    TUserThreadScope thread;
    CPictContents* picture = Picture();
    TNoteAlert alert;
    TNoteAlert* previous = thread.loom->SetCurrentNoteAlert(&alert);
    picture->PostNoLinkFileNote();
    thread.loom->SetCurrentNoteAlert(previous);
    ASSERT_EQ(alert.Levels().size(), 1u);
    TempRef<CStr> shown;
    shown.Attach(alert.NoteText());
    ASSERT_NE(shown.Get(), nullptr);
    EXPECT_NE(shown->ToUTF8().find(text), std::string::npos) << shown->ToUTF8();
}

// A representation that could not be made is reported under the picture's own name.
TEST_F(PictTextPropsTest, AFailedRepresentationIsReportedUnderThePicturesName) {
    CPictContents* picture = Picture();
    CStr given("Harbour at dusk");
    TValue name(&given, kCStrClassTag);
    picture->SetProperty(kPictPropName, &name, nullptr);
    TempRef<CStr> named;
    named.Attach(ScreenRepFailureName(picture));
    ASSERT_NE(named.Get(), nullptr);
    EXPECT_EQ(named->ToUTF8(), "Harbour at dusk");
    TempRef<CStr> subject;
    subject.Attach(ScreenRepFailureSubject(picture));
    ASSERT_NE(subject.Get(), nullptr);
    std::string expected = ModuleString(kPictStrMessages, 3);
    ASSERT_NE(expected.find("^0"), std::string::npos);
    expected.replace(expected.find("^0"), 2, "Harbour at dusk");
    EXPECT_EQ(subject->ToUTF8(), expected);
}

// Fitting a picture into containers that keep its proportions gives them up: the user is
// cautioned once for each container whose aspect differs (by more than 5/65536), and that
// container's flag is cleared, so a second fit cautions no more; a container of the picture's
// own aspect keeps its flag without a caution.
TEST_F(PictTextPropsTest, AFitThatGivesUpKeptProportionsCautionsOncePerContainer) {
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    hosts[0]->host->extent = TPoint(30 * kPt, 40 * kPt);
    hosts[1]->host->extent = TPoint(80 * kPt, 40 * kPt); // the picture's own aspect
    CPictContents* picture = Picture();
    picture->SetPictDefRect(1, TRect(0, 0, 40 * kPt, 20 * kPt));
    picture->SetPictDefRect(2, TRect(0, 0, 40 * kPt, 20 * kPt));
    const auto keeps = [&](int16_t index) {
        TCompletePictContainerInfo info;
        info.index = index;
        picture->GetContInfo(&info, true);
        return (info.info.flags & kPictContKeepProportions) != 0;
    };
    for (int16_t index : {1, 2}) {
        TCompletePictContainerInfo info;
        info.index = index;
        picture->GetContInfo(&info, true);
        info.info.flags |= kPictContKeepProportions;
        picture->PutContInfo(index, info.info);
    }
    const std::string text =
        "The picture is stretched to fill the container and no longer keeps its proportions.";
    const auto cautions = [&] {
        int n = 0;
        for (const THostAlertEntry& e : HostAlertLog())
            if (e.kind == THostAlertKind::kMessageBox && e.text == text) ++n;
        return n;
    };
    for (const int expected : {1, 0}) {
        SCOPED_TRACE(expected ? "first fit" : "second fit");
        ClearHostAlertLog();
        picture->ArrangePictMsg(nullptr, kPictArrangeFit, 0, 0);
        EXPECT_EQ(cautions(), expected);
        EXPECT_FALSE(keeps(1));
        EXPECT_TRUE(keeps(2));
        TRect fitted;
        picture->GetPictDefRect(1, &fitted);
        EXPECT_EQ(fitted, TRect(0, 0, 30 * kPt, 40 * kPt));
    }
    ClearHostAlertLog();
    loom->KillThreads();
    app->Release();
    loom->Release();
}

// A fill style of the document's list: its colour and tint (-1: none).
int16_t AddFill(CDrawStyleList* styles, const TDirectColor& colour, int32_t tint) {
    TTaggedMallocAccess elements(0);
    elements.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, sizeof colour);
    elements.SetTypedData(kFillPropTint, kTypePercent, &tint, sizeof tint);
    return int16_t(styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, elements.Buffer(),
                                           elements.BufferSize()));
}

TEST_F(PictTextPropsTest, AOneBitPicturesStyleGivesItsColourAndItsTintAsGrey) {
    TempRef<CDrawStyleList> own;
    own.Attach(new CDrawStyleList(nullptr, doc->document));
    CDrawStyleList* styles = doc->document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    const int16_t half = AddFill(styles, red, 0x8000);
    const int16_t untinted = AddFill(styles, red, -1);
    const int32_t halfUses = styles->UseCountAt(half);
    CPictContents* picture = Picture();
    // Without a style: no grey, and the colourising default.
    EXPECT_EQ(picture->DrawStyleTintAsGray(), 0);
    TDirectColor colour;
    picture->GetDrawStyleColor(&colour);
    EXPECT_EQ(colour, TDirectColor(kColorDocument, 1, 0, 0, 0));

    styles->SetStandardStyle(kStdFill2, half);
    picture->PictInfo().pixelType = TPixelType{0, 0, 1, 1};
    picture->AdjustTakesFlags();
    ASSERT_EQ(picture->DrawStyleIndex(), half);
    EXPECT_EQ(picture->DrawStyleTintAsGray(), 0x8000);
    picture->GetDrawStyleColor(&colour);
    TDirectColor expected = red;
    expected *= 0x8000;
    EXPECT_EQ(colour, expected);
    TDirectColor untintedColour;
    ASSERT_TRUE(picture->DrawStyleToColor(nullptr, &untintedColour, true));
    EXPECT_EQ(untintedColour, red);

    EXPECT_EQ(styles->UseCountAt(half), halfUses + 1);

    // A style that sets no tint of its own draws in the full colour.
    styles->SetStandardStyle(kStdFill2, untinted);
    picture->AdjustTakesFlags();
    ASSERT_EQ(picture->DrawStyleIndex(), untinted);
    EXPECT_EQ(picture->DrawStyleTintAsGray(), 0xFFFF);
    picture->GetDrawStyleColor(&colour);
    EXPECT_EQ(colour, red);
    EXPECT_EQ(styles->UseCountAt(half), halfUses) << "the first style's use was given back";
}

TEST_F(PictTextPropsTest, OnlyContainersWithTheDefaultFillTakeTheThirdStyleWhileTheClipPathIsUsed) {
    TempRef<CDrawStyleList> own;
    own.Attach(new CDrawStyleList(nullptr, doc->document));
    CDrawStyleList* styles = doc->document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    const TDirectColor grey(kColorRGB, 0x8000, 0x8000, 0x8000);
    const int16_t standard = AddFill(styles, grey, -1);
    const int16_t third = AddFill(styles, grey, 0x4000);
    const int16_t user = AddFill(styles, grey, 0x2000);
    styles->SetStandardStyle(kStdFill1, standard);
    styles->SetStandardStyle(kStdFill3, third);
    CPictContents* picture = Picture();
    constexpr uint32_t tenant = CPictTestHost::kTenantPart | 1;
    CPictTestHost* withDefault = hosts[0]->host;
    CPictTestHost* withUser = hosts[1]->host;
    withDefault->defaultFill = standard;
    withUser->defaultFill = user;

    picture->SwitchDefaultFillStyles(true, 0);
    EXPECT_EQ(withDefault->FillOf(tenant), third);
    EXPECT_EQ(withUser->FillOf(tenant), user);
    picture->SwitchDefaultFillStyles(false, 0);
    EXPECT_EQ(withDefault->FillOf(tenant), standard);
    EXPECT_EQ(withUser->FillOf(tenant), user);
    // One container alone.
    withUser->fills[tenant] = standard;
    picture->SwitchDefaultFillStyles(true, 2);
    EXPECT_EQ(withDefault->FillOf(tenant), standard);
    EXPECT_EQ(withUser->FillOf(tenant), third);
}

} // namespace pict_props_test
