// The selection's naming check: when it is available, and the name a check asks for.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_object_tags.h"
#include "storage/documents/mivo_document.h"
#include "runtime/application/actors/actor.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kMsgObjectsEqual = 0x014548A0;
constexpr uint32_t kParamCheckedTags = 0x014E687A;
constexpr uint32_t kPropHasSiblings = 0x014518BA;
// The top bit is set, so the cast yields a negative status.
constexpr int32_t kStatusNameMissing = static_cast<int32_t>(0x814E8198);

// The page a drawing belongs to, with or without other pages beside it.
class CPageStandIn : public CActor {
public:
    using CActor::CActor;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Other tags go to the base class, so the page differs from a plain actor in this one
        // answer.
        if (tag != kPropHasSiblings) return CActor::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeBoolean, siblings ? 1u : 0u);
        return 0;
    }
    bool siblings = true;
};

class NamingCheck : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        page = new CPageStandIn(document);
        contents->SetAggrContainer(TAddress(contents, 0), page, 0);
        contents->SetDrawingFlag(0x4, true);
        const TRect r(F(10), F(10), F(40), F(30));
        object = Make(rectTool, &r);
        selection->AddToSelection(object);
    }
    void TearDown() override {
        // Detached first, so that the drawing no longer has the page as its container when the
        // page is released.
        contents->SetAggrContainer(TAddress(), nullptr, 0);
        page->Release();
        UndoableRectTools::TearDown();
    }
    // The query, with the tags to compare and the name when given.
    int32_t Ask(bool checked, const char16_t* name = nullptr) {
        TempRef<TMessage> query(new TMessage(kMsgObjectsEqual | kMsgQueryBit, nullptr));
        TValue tags(kTypeTag, uintptr_t{kPropObjName});
        if (checked) query->AddElement(kParamCheckedTags, &tags, true);
        // Null adds no name element, while u"" adds an empty one, so a missing and an empty name
        // are separate cases.
        if (name) {
            CStr* text = new CStr(name);
            TValue v;
            v.Set(text, kTypeCStr);
            text->Release();
            query->AddElement(kPropObjName, &v, true);
        }
        return selection->Message(query.Get());
    }

    CPageStandIn* page = nullptr;
    int32_t object = 0;
};

TEST_F(NamingCheck, OneObjectOnAPageWithSiblingsCanBeChecked) {
    EXPECT_EQ(Ask(false), 0);
    page->siblings = false;
    EXPECT_EQ(Ask(false), kStatusNotAvailable) << "a page alone";
    // Each condition is put back before the next is broken, so a refusal has a single cause.
    page->siblings = true;
    contents->SetDrawingFlag(0x4, false);
    EXPECT_EQ(Ask(false), kStatusNotAvailable) << "a drawing not yet examined";
    contents->SetDrawingFlag(0x4, true);
    const TRect r(F(50), F(10), F(80), F(30));
    selection->AddToSelection(Make(rectTool, &r));
    EXPECT_EQ(Ask(false), kStatusNotAvailable) << "two objects";
    selection->DeSelect(0);
    // Back to one object, so the count cannot explain the refusal below.
    selection->AddToSelection(object);
    selection->SetCurveEditMode(true, 0);
    EXPECT_EQ(Ask(false), kStatusNotAvailable) << "points edited";
}

TEST_F(NamingCheck, ACheckOfTheNameNeedsOne) {
    EXPECT_EQ(Ask(true, u"Logo"), 0) << "the name given";
    EXPECT_ERROR_STATUS(Ask(true, u""), kStatusNameMissing);
    // An object without a name of its own.
    EXPECT_ERROR_STATUS(Ask(true), kStatusNameMissing);
    // Must follow the unnamed case: the same Ask(true) now finds a name on the object.
    EXPECT_EQ(SetName(object, u"Logo"), kStatusDrawChanged);
    EXPECT_EQ(Ask(true), 0) << "the object's own name";
}

} // namespace
