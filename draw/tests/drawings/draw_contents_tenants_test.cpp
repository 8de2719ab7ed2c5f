// A component placed into a frame of a drawing by message, and the size the frame answers it.
#include "draw/tests/tools/rect_fixture.h"

#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "components/tests/tenant_host.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/irregular_sections.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/item_addresses/address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

#define EXPECT_STATUS(answer, status)                                                              \
    EXPECT_EQ(static_cast<uint32_t>(answer), static_cast<uint32_t>(status))

class CFramedDrawing : public CDrawContents {
public:
    CFramedDrawing(const CObject* owner, const char*) : CDrawContents(owner, 0) {}
};

// Addresses name stored items: the drawing and its tenants head clusters of their own, and
// the drawing uses the fixture's tools.
class DrawTenants : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        world.emplace();
        drawing = world->Make<CFramedDrawing>("drawing");
        moduleDoc->AddDrawing(drawing);
    }
    void TearDown() override {
        moduleDoc->RemoveDrawing(drawing);
        world.reset();
        RectTools::TearDown();
    }
    CObject* NewTenant() { return world->Make<tenant_host::CTestTenant>("text"); }
    TDrawObjHeader Head(int32_t index) {
        TDrawObjHeader head{};
        drawing->ObjectHead(index, &head);
        return head;
    }
    // A frame made by the create-element message, as a page makes its own: its token.
    TToken NewFrame(const TRect& bounds, uint32_t tool = kCRectDToolClassTag) {
        TValue cls(kTypeTag, tool);
        TValue rect(kTypeRect, &bounds, static_cast<int16_t>(sizeof bounds), false);
        TValue empty;
        TMessage message(kMsgCreateElement, nullptr, 0, 3, kParamCreateClass, kEncodeCopy, &cls,
                         kParamCreateData, kEncodeCopy, &rect, kElemResult, kEncodeCopy, &empty);
        EXPECT_EQ(drawing->Message(&message), 0);
        TToken token;
        if (TValue* result = message.LookupParameter(kElemResult)) {
            if (result->Type() == kTypeToken) token = *static_cast<TToken*>(result);
            result->Release();
        }
        return token;
    }
    // Asks the drawing for a new extent (a size or a rectangle) of the tenant at `at`, with the
    // margins it brings (across, down) when given: the drawing's answer.
    int32_t AskNewExtent(const TAddress& at, const TValue& extent,
                         const TPoint* margins = nullptr) {
        TAddress target = at;
        TValue targetValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&target));
        TMessage message(kMsgChangeContainerExtend, nullptr, 0, 2, kElemContTarget, kEncodeCopy,
                         &targetValue, kElemContNewExtent, kEncodeCopy, &extent);
        if (margins) {
            TValue vertical(kTypeVerticalLength, static_cast<uintptr_t>(margins->y));
            TValue horizontal(kTypeHorizontalLength, static_cast<uintptr_t>(margins->x));
            message.AppendMessage(2, kPropVerticalMargin, kEncodeCopy, &vertical,
                                  kPropHorizontalMargin, kEncodeCopy, &horizontal);
        }
        return drawing->Message(&message);
    }
    // A rectangle record that cannot hold a tenant: its index.
    int32_t AppendPlain() {
        std::vector<uint8_t> record = Record(rectIndex, TRect(0, 0, F(10), F(10)));
        const int32_t at = drawing->Count() + 1;
        drawing->InsertBefore(at, record.data(), static_cast<uint32_t>(record.size()));
        return at;
    }
    // Sends install-tenant for the tenant with the container token; `at` gets the address.
    int32_t Install(const TValue& container, CObject* tenant, TAddress* at) {
        TAddress slot(tenant, 0x90000001);
        TValue slotValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&slot));
        TValue out(kTypeAddressPointer, reinterpret_cast<uintptr_t>(at));
        TMessage message(kMsgInstallTenant, tenant, 0, 3, kElemContTarget, kEncodeCopy, &container,
                         kElemContSlotAddress, kEncodeCopy, &slotValue, kElemContTenantAddress,
                         kEncodeCopy, &out);
        return drawing->Message(&message);
    }
    // Sends the container-extent message for the address.
    int32_t Extent(const TAddress& at, TPoint* size, bool* overlapped) {
        TAddress target = at;
        TValue targetValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&target));
        TValue sizeOut(kTypeContPoint, reinterpret_cast<uintptr_t>(size));
        TValue flagOut(kTypeContFlagOut, reinterpret_cast<uintptr_t>(overlapped));
        TMessage message(kMsgGetExtend, nullptr, 0, 3, kElemContTarget, kEncodeCopy, &targetValue,
                         kElemContExtent, kEncodeCopy, &sizeOut, kElemContExtentFlag, kEncodeCopy,
                         &flagOut);
        return drawing->Message(&message);
    }
    std::optional<tenant_host::TComponentStore> world;
    CDrawContents* drawing = nullptr;
};

// A new frame holds a tenant; the tenant learns the frame's size and that nothing covers it,
// and a second tenant takes the place of the first.
TEST_F(DrawTenants, ANewFrameTakesATenantAndAnswersItsSize) {
    const TToken frame = NewFrame(TRect(F(40), F(40), F(240), F(140)));
    ASSERT_TRUE(*frame);
    CObject* text = NewTenant();
    TAddress at;
    ASSERT_EQ(Install(frame, text, &at), 0);
    ASSERT_FALSE(at.IsEmpty());
    EXPECT_EQ(at.Object(), static_cast<CObject*>(drawing));
    const int32_t t = CTenants::ResolveAddr(drawing->Tenants(), &at);
    ASSERT_GT(t, 0);
    EXPECT_EQ(Head(1).tenant, t);
    TPoint size(-1, -1);
    bool overlapped = true;
    ASSERT_EQ(Extent(at, &size, &overlapped), 0);
    EXPECT_EQ(size, TPoint(F(200), F(100)));
    EXPECT_FALSE(overlapped);

    // The chain sent in a second text: the first one leaves the frame.
    CObject* other = NewTenant();
    TAddress second;
    ASSERT_EQ(Install(frame, other, &second), 0);
    EXPECT_EQ(drawing->ContainerCount(), 1);
    EXPECT_EQ(CTenants::ResolveAddr(drawing->Tenants(), &at),
              CTenants::ResolveAddr(drawing->Tenants(), &second));
    EXPECT_EQ(TenantObjectOf(drawing->Tenants()->AddressAt(Head(1).tenant)), other);
}

// A tenant asks for a new extent of its frame: a size keeps the frame's top-left corner, or its
// bottom-right one where the top-left would leave the page; a rectangle is taken relative to
// the frame; the same extent changes nothing, and an address of no tenant here is answered so.
TEST_F(DrawTenants, ATenantsNewExtentResizesItsFrame) {
    const struct {
        const char* what;
        TRect frame;
        bool rectangle;
        TRect extent; // a size as its right and bottom
        int32_t status;
        TRect now;
    } cases[] = {
        {"a size", TRect(F(40), F(40), F(240), F(140)), false, TRect(0, 0, F(80), F(50)),
         kStatusDrawChanged, TRect(F(40), F(40), F(120), F(90))},
        {"the same size", TRect(F(40), F(40), F(240), F(140)), false, TRect(0, 0, F(200), F(100)),
         0, TRect(F(40), F(40), F(240), F(140))},
        {"a rectangle", TRect(F(40), F(40), F(240), F(140)), true,
         TRect(F(10), F(-10), F(110), F(90)), kStatusDrawChanged,
         TRect(F(50), F(30), F(150), F(130))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TToken frame = NewFrame(c.frame);
        ASSERT_TRUE(*frame);
        TAddress at;
        ASSERT_EQ(Install(frame, NewTenant(), &at), 0);
        const int32_t index = drawing->Count();
        const TPoint size(c.extent.right, c.extent.bottom);
        TValue extent = c.rectangle ? TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&c.extent))
                                    : TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&size));
        EXPECT_EQ(AskNewExtent(at, extent), c.status);
        EXPECT_EQ(rectTool->Extend(drawing, index), c.now);
    }
    TAddress nowhere;
    EXPECT_EQ(drawing->ChangeContainerExtend(nullptr, &nowhere, nullptr), 0x01451828);

    // A number where an extent belongs (a script's, say) is refused, not read as an address.
    const TToken frame = NewFrame(TRect(F(40), F(40), F(240), F(140)));
    ASSERT_TRUE(*frame);
    TAddress at;
    ASSERT_EQ(Install(frame, NewTenant(), &at), 0);
    const int32_t index = drawing->Count();
    const TValue number(kTypeInt32, uintptr_t{12345});
    EXPECT_EQ(drawing->ChangeContainerExtend(nullptr, &at, &number), kStatusBadParameter);
    EXPECT_EQ(rectTool->Extend(drawing, index), TRect(F(40), F(40), F(240), F(140)));
}

// The frame takes a tenant's asked size with its margins around it: those the message brings
// become the frame's own, and those it holds count the next time; asked the size it answers,
// it stays as it is. A size without area is refused.
TEST_F(DrawTenants, ATenantsNewExtentLeavesRoomForTheFramesMargins) {
    const TToken frame = NewFrame(TRect(F(40), F(40), F(240), F(140)));
    ASSERT_TRUE(*frame);
    TAddress at;
    ASSERT_EQ(Install(frame, NewTenant(), &at), 0);
    const int32_t index = drawing->Count();
    const TPoint margins(F(10), F(5));
    const auto ask = [&](const TValue& extent, bool withMargins) {
        return AskNewExtent(at, extent, withMargins ? &margins : nullptr);
    };
    TPoint size(F(80), F(50));
    const TValue sizeValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&size));
    EXPECT_EQ(ask(sizeValue, true), kStatusDrawChanged);
    EXPECT_EQ(rectTool->Extend(drawing, index), TRect(F(40), F(40), F(140), F(100)));
    TPoint answered;
    ASSERT_EQ(Extent(at, &answered, nullptr), 0);
    EXPECT_EQ(answered, size);
    EXPECT_EQ(ask(sizeValue, false), 0) << "the frame's own margins count";

    // A rectangle is the tenant's: the frame keeps the tenant's origin inside its margins and
    // grows around it, so the same rectangle asked again moves nothing; an all-zero one asks
    // for no change at all.
    const TRect zero(0, 0, 0, 0);
    const TRect inner(0, 0, F(100), F(60));
    const TRect shifted(F(10), F(20), F(110), F(80));
    const struct {
        const char* what;
        TRect asked;
        bool margins;
        int32_t status;
        TRect now;
    } rows[] = {
        {"all zero", zero, false, 0, TRect(F(40), F(40), F(140), F(100))},
        {"all zero with margins", zero, true, 0, TRect(F(40), F(40), F(140), F(100))},
        {"an inner rectangle", inner, false, kStatusDrawChanged,
         TRect(F(40), F(40), F(160), F(110))},
        {"the same again", inner, false, 0, TRect(F(40), F(40), F(160), F(110))},
        {"and with its margins", inner, true, 0, TRect(F(40), F(40), F(160), F(110))},
        {"a moved one", shifted, false, kStatusDrawChanged, TRect(F(50), F(60), F(170), F(130))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const TValue rectValue(kTypeContRect, reinterpret_cast<uintptr_t>(&row.asked));
        EXPECT_EQ(ask(rectValue, row.margins), row.status);
        EXPECT_EQ(rectTool->Extend(drawing, index), row.now);
    }
    ASSERT_EQ(Extent(at, &answered, nullptr), 0);
    EXPECT_EQ(answered, TPoint(F(100), F(60)));

    size = TPoint(0, F(50));
    EXPECT_EQ(ask(sizeValue, false), kStatusBadParameter);
    EXPECT_EQ(rectTool->Extend(drawing, index), TRect(F(50), F(60), F(170), F(130)));
}

// A request refused for its size changes nothing: the margins it brings are not kept, the
// frame keeps its extent and answers the same size.
TEST_F(DrawTenants, ARefusedNewExtentKeepsTheFramesMargins) {
    const TToken frame = NewFrame(TRect(F(40), F(40), F(240), F(140)));
    ASSERT_TRUE(*frame);
    TAddress at;
    ASSERT_EQ(Install(frame, NewTenant(), &at), 0);
    const int32_t index = drawing->Count();
    const struct {
        const char* what;
        bool rectangle;
        TPoint far; // the size, or the rectangle's bottom-right corner
        Fixed margins;
    } rows[] = {
        {"a size beyond the range", false, TPoint(0x7FFF0000, F(50)), F(20)},
        {"a rectangle beyond the range", true, TPoint(F(100), 0x7FFF0000), F(20)},
        {"a negative margin", false, TPoint(F(80), F(50)), -F(60)},
        {"an inverted rectangle", true, TPoint(-F(100), -F(60)), F(20)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const TRect rect(0, 0, row.far.x, row.far.y);
        TValue extent = row.rectangle
                            ? TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&rect))
                            : TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&row.far));
        const TPoint margins(row.margins, row.margins);
        EXPECT_EQ(AskNewExtent(at, extent, &margins), kStatusBadParameter);
        EXPECT_EQ(rectTool->Extend(drawing, index), TRect(F(40), F(40), F(240), F(140)));
        EXPECT_FALSE(Head(index).flags & (kDrawObjVerticalMargin | kDrawObjHorizontalMargin));
        TPoint answered;
        ASSERT_EQ(Extent(at, &answered, nullptr), 0);
        EXPECT_EQ(answered, TPoint(F(200), F(100)));
    }
}

// Asked through the tenant messages, the frame names its tenant and lets it go keeping the
// frame's place: the kept address fills the same frame again without asking anyone, and when
// it is given back for good instead, the frame's use goes with it. An address marked as naming
// nothing is ignored.
TEST_F(DrawTenants, ATenantLeavesWithItsPlaceKeptAndComesBackToTheSameFrame) {
    const TToken frame = NewFrame(TRect(F(40), F(40), F(240), F(140)));
    ASSERT_TRUE(*frame);
    CObject* text = NewTenant();
    TAddress at;
    ASSERT_EQ(Install(frame, text, &at), 0);
    const auto own = static_cast<int32_t>(Head(1).ownReference);
    ASSERT_NE(own, 0);
    const int32_t uses = drawing->ReferenceUses(own);

    auto getTenant = [&](const TValue& what) {
        TAddress found;
        TValue out(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&found));
        TMessage message(kMsgGetTenant, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &what,
                         kElemTenantSlot, kEncodeCopy, &out);
        EXPECT_EQ(drawing->Message(&message), 0);
        return found;
    };
    auto deInstall = [&](const TAddress& address, TAddress* keep) {
        TAddress target = address;
        TValue targetValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&target));
        TValue keepValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(keep));
        TMessage message(kMsgDeInstallTenant, nullptr, 0, 1, kElemContTarget, kEncodeCopy,
                         &targetValue);
        if (keep) message.AppendMessage(1, kElemContHiddenTenant, kEncodeCopy, &keepValue);
        return drawing->Message(&message);
    };
    TValue atValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&at));
    EXPECT_EQ(getTenant(frame).Object(), text) << "by the frame's token";
    EXPECT_EQ(getTenant(atValue).Object(), text) << "by the container address";

    EXPECT_EQ(deInstall(TAddress(drawing, kAddrPartNothing | 1), nullptr), 0);
    EXPECT_NE(Head(1).tenant, 0) << "an address that names nothing leaves the frame filled";

    TAddress keep;
    ASSERT_EQ(deInstall(at, &keep), 0);
    EXPECT_EQ(Head(1).tenant, 0);
    EXPECT_EQ(drawing->ContainerCount(), 0);
    EXPECT_TRUE(getTenant(frame).IsEmpty());
    ASSERT_FALSE(keep.IsEmpty());
    EXPECT_EQ(drawing->ReferenceUses(own), uses) << "the tenant's use moved into the kept address";

    TToken again;
    keep.GetAddressToken(&again);
    TAddress back;
    ASSERT_EQ(Install(again, text, &back), 0);
    EXPECT_NE(Head(1).tenant, 0) << "the same frame is filled again";
    EXPECT_EQ(drawing->ReferenceUses(own), uses);

    TAddress keptAgain;
    ASSERT_EQ(deInstall(back, &keptAgain), 0);
    ASSERT_EQ(deInstall(keptAgain, nullptr), 0);
    EXPECT_EQ(drawing->ReferenceUses(own), uses - 1) << "given back for good";
}

// What cannot hold a tenant refuses it and keeps no tenant entry.
TEST_F(DrawTenants, WhatCannotHoldATenantRefusesIt) {
    const TToken frame = NewFrame(TRect(0, 0, F(100), F(100)));
    ASSERT_TRUE(*frame);
    const int32_t plain = AppendPlain();
    struct TCase {
        const char* what;
        TValue* code;
        bool drawingItself;
        int32_t status;
    };
    const TCase cases[] = {
        {"an object without the container flag", drawing->MakePartCode(plain, 0, 0), false,
         static_cast<int32_t>(0x8003B038)},
        {"a part of the frame", drawing->MakePartCode(1, 2, 0), false,
         static_cast<int32_t>(0x8003C068)},
        {"an index beyond the objects", new TValue(kTypeIndex, 99u), false,
         static_cast<int32_t>(0x8003B038)},
        {"the drawing into its own frame", drawing->MakePartCode(1, 0, 0), true,
         static_cast<int32_t>(0x81454868)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TToken container(drawing, c.code);
        c.code->Release();
        TAddress at;
        CObject* tenant = c.drawingItself ? static_cast<CObject*>(drawing) : NewTenant();
        EXPECT_STATUS(Install(container, tenant, &at), c.status);
        EXPECT_TRUE(at.IsEmpty());
        EXPECT_EQ(drawing->ContainerCount(), 0);
    }
    const TToken nothing;
    TAddress at;
    EXPECT_STATUS(Install(nothing, NewTenant(), &at), static_cast<int32_t>(0x8003B038));
}

// An address that names no tenant leaves the answer alone; one marked as having no extent is
// refused.
TEST_F(DrawTenants, TheExtentOfAnAddressThatNamesNoTenantIsLeftAlone) {
    TPoint size(F(7), F(7));
    bool overlapped = true;
    EXPECT_EQ(Extent(TAddress(drawing, 0xC0000005), &size, &overlapped), 0);
    EXPECT_EQ(size, TPoint(F(7), F(7)));
    EXPECT_TRUE(overlapped);
    EXPECT_STATUS(Extent(TAddress(drawing, 0xC2000001), &size, &overlapped),
                  kStatusPropertyRefused);
}

// What a whole drawing belongs to (a page of a layout): it says whether it is a master layer.
class CDrawingHolder : public CActor {
public:
    CDrawingHolder(const CObject* owner, const char*) : CActor(owner) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropIsMasterLayer || !answers)
            return CActor::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeBoolean, masterLayer ? 1u : 0u);
        return 0;
    }
    static constexpr uint32_t kPropIsMasterLayer = 0x0145183A;
    bool answers = false;
    bool masterLayer = false;
};

// A drawing held whole is shown only where its holder is: it opens no window of its own, and it
// is a master layer when its holder says so; let go, it is a free drawing again.
TEST_F(DrawTenants, AHeldDrawingOpensNoWindowAndTakesItsHoldersLayer) {
    auto* holder = world->Make<CDrawingHolder>("page");
    const struct {
        bool answers;
        bool masterLayer;
        bool expected;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.answers << " " << c.masterLayer);
        drawing->SetComponentFlags(kCompOpenable | kCompFlag20 | kCompUnnamed);
        holder->answers = c.answers;
        holder->masterLayer = c.masterLayer;
        drawing->SetAggrContainer(TAddress(drawing, 0), holder, 0);
        EXPECT_EQ(drawing->AggregatingContainer(), holder);
        EXPECT_EQ(drawing->MasterLayer(), c.expected);
        EXPECT_EQ(drawing->ComponentFlags(), kCompUnnamed);
    }
    drawing->SetAggrContainer(TAddress(), nullptr, 0);
    EXPECT_EQ(drawing->AggregatingContainer(), nullptr);
    EXPECT_FALSE(drawing->MasterLayer());
    EXPECT_EQ(drawing->ComponentFlags(), kCompOpenable | kCompUnnamed);
}

} // namespace

// The text in a frame asks its drawing where the lines of a band may go: inside the oval, around
// an object above that text flows around.
TEST_F(DrawTenants, ATenantAsksWhereItsLinesGo) {
    const TToken frame = NewFrame(TRect(0, 0, F(100), F(100)), kCOvalDToolClassTag);
    ASSERT_TRUE(*frame);
    CObject* text = NewTenant();
    TAddress at;
    ASSERT_EQ(Install(frame, text, &at), 0);
    auto ask = [&](TTwoSides* band, TBandResult* result) {
        TAddress target = at;
        TValue targetValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&target));
        TValue bandValue(kTypeTwoSidesPtr, reinterpret_cast<uintptr_t>(band));
        TValue resultValue(kTypeBandResultPtr, reinterpret_cast<uintptr_t>(result));
        TMessage message(kMsgCalcIrregularSect, nullptr, 0, 3, kElemContTarget, kEncodeCopy,
                         &targetValue, kParamIrregularBand, kEncodeCopy, &bandValue,
                         kParamIrregularResult, kEncodeCopy, &resultValue);
        return drawing->Message(&message);
    };
    TTwoSides middle{F(44), F(56), 0, kBandNoRightLimit};
    TBandResult result;
    ASSERT_EQ(ask(&middle, &result), 0);
    ASSERT_EQ(result.count, 1);
    EXPECT_GT(result.intervals[0][1] - result.intervals[0][0], F(90));
    // Near its top the oval is narrow.
    TTwoSides top{F(2), F(14), 0, kBandNoRightLimit};
    ASSERT_EQ(ask(&top, &result), 0);
    ASSERT_EQ(result.count, 1);
    EXPECT_LT(result.intervals[0][1] - result.intervals[0][0], F(60));
    EXPECT_GT(result.intervals[0][0], F(20));
    // A rectangle above the oval, which text flows around, splits the middle band.
    const TToken cover = NewFrame(TRect(F(45), F(0), F(55), F(100)));
    ASSERT_TRUE(*cover);
    TValue on(kTypeBoolean, 1);
    const int32_t above = drawing->Count();
    CDrawTool* tool = drawing->GetPrimitiveToolClass(above);
    ASSERT_NE(tool, nullptr);
    THandle handle;
    uint32_t size = 0;
    drawing->GetObjectData(above, &handle, &size, true);
    tool->SetObjProperty(drawing, above, &handle, size, kPropTextFlowsAround, &on, 0, 0);
    drawing->ReleaseObjectData(above, &handle, true);
    TTwoSides again{F(44), F(56), 0, kBandNoRightLimit};
    ASSERT_EQ(ask(&again, &result), 0);
    ASSERT_EQ(result.count, 2);
    EXPECT_NE(result.flags & kBandMetObstacle, 0);
    EXPECT_EQ(result.intervals[0][1], F(45));
    EXPECT_EQ(result.intervals[1][0], F(55));
}

// A proposed move of a rectangle stays on the page: it goes back where it would cross the far
// edge (or the near one), and not at all where that crosses the other edge.
TEST_F(DrawTenants, AMoveThatWouldLeaveThePageGoesBackOrNowhere) {
    const Fixed page = F(8000);
    struct TCase {
        TRect rect;
        TPoint offset, want;
    } const cases[] = {
        {TRect(0, 0, F(100), F(100)), TPoint(F(20), F(20)), TPoint(F(20), F(20))},
        {TRect(F(7900), F(10), page, F(110)), TPoint(F(20), F(20)), TPoint(F(-20), F(20))},
        {TRect(F(-10), F(-10), page + F(10), page + F(10)), TPoint(F(20), F(20)), TPoint(0, 0)},
        {TRect(F(5), F(5), F(50), F(50)), TPoint(F(-20), F(-2)), TPoint(F(20), F(-2))},
        {TRect(F(5), F(-10), F(50), page + F(5)), TPoint(F(-20), F(-20)), TPoint(F(20), 0)},
    };
    for (const TCase& c : cases) {
        TPoint offset = c.offset;
        drawing->CheckOffsetForPage(c.rect, &offset);
        EXPECT_EQ(offset, c.want) << c.rect.left << "," << c.rect.top;
    }
    drawing->CheckOffsetForPage(TRect(), nullptr); // no offset: nothing to correct
}

// A tenant that places itself in the container the install message names, as components do.
constexpr uint32_t kMsgInstallIn = 0x1451814;
constexpr uint32_t kElemInstallIn = 0x1451817;
class CPlaceableTenant : public tenant_host::CTestTenant {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CPlaceableTenant), nullptr);
        CObject::RegisterMessageMethod(&sClass, kMsgInstallIn, &Install);
    }
    TClass* Class() const override { return &sClass; }
    CPlaceableTenant(const CObject* owner, const char* name) : CTestTenant(owner, name) {}
    static uintptr_t Install(CObject* self, TMessage* message) {
        TempRef<TValue> container(message->LookupElement(kElemInstallIn));
        if (!container || !TToken::IsToken(container.Get()))
            return StatusAnswer(kStatusBadParameter);
        const int32_t slot =
            static_cast<CPlaceableTenant*>(self)->MakeContainers(0)->InstallInContainer(
                static_cast<TToken*>(container.Get()), 0, nullptr, 0);
        return StatusAnswer(slot < 0 ? slot : 0);
    }
};
TClass CPlaceableTenant::sClass(0x7E6B942, 0x7E6B842, 1, &CPlaceableTenant::RegisterClass);

// A component placed in a new rectangle frame: the frame shows it, takes the size offered
// (100 x 100) where the component asks for none, stands at the place given, and frames made
// one after the other move on by 20 points as far as the page allows.
TEST_F(DrawTenants, AComponentGetsANewFrameAtItsPlaceCascadedOnThePage) {
    struct TCase {
        Fixed at;
        int16_t n;
        Fixed want;
    } const cases[] = {
        {F(10), 0, F(10)},
        {F(10), 2, F(50)},
        // The second step would cross the page's far edges: it goes back instead.
        {F(7870), 2, F(7870)},
    };
    for (const TCase& c : cases) {
        auto* tenant = world->Make<CPlaceableTenant>("placed");
        const TPoint at(c.at, c.at);
        ASSERT_EQ(drawing->CreateNthRectContainer(TToken(tenant, nullptr), &at, c.n), 0);
        const int32_t frame = drawing->Count();
        EXPECT_EQ(drawing->TenantObjectAt(frame), static_cast<CObject*>(tenant)) << c.at;
        std::vector<uint8_t> record(kRectDefRecordBytes);
        uint32_t size = 0;
        drawing->GetObjectData(frame, record.data(), kRectDefRecordBytes, &size);
        TRect placed;
        std::memcpy(&placed, record.data() + kRectDefRectOffset, sizeof placed);
        EXPECT_EQ(placed, TRect(c.want, c.want, c.want + F(100), c.want + F(100)))
            << c.at << " cascaded " << c.n;
    }
    // The same component again is no change.
    auto* tenant = static_cast<CObject*>(drawing->TenantObjectAt(drawing->Count()));
    TToken same(tenant, nullptr);
    TempRef<TValue> code(drawing->MakePartCode(drawing->Count(), 0, 0));
    EXPECT_EQ(drawing->SetProperty(0x7D0CA, &same, code.Get()), 0);
    EXPECT_EQ(drawing->TenantObjectAt(drawing->Count()), tenant);
}
