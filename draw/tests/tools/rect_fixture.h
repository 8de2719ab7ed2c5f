// The fixture of the rectangle, oval and object-property tests: the drawing of the drawing
// tests with the rectangle and oval tools, and helpers that make objects and read and set
// their properties as the drawing does.
#pragma once

#include "draw/tests/draw_fixture.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value.h"
#include "graphics/values/colour.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/tools/rect_tool.h"
#include "graphics/values/matrix.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

class RectTools : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        rectTool = static_cast<CRectDTool*>(module->LookupTool(kCRectDToolClassTag, true));
        ovalTool = static_cast<COvalDTool*>(module->LookupTool(kCOvalDToolClassTag, true));
        ASSERT_NE(rectTool, nullptr);
        ASSERT_NE(ovalTool, nullptr);
        rectIndex = moduleDoc->GetDrawToolInfoIndex(kCRectDToolClassTag);
        ovalIndex = moduleDoc->GetDrawToolInfoIndex(kCOvalDToolClassTag);
    }

    // A new object of the tool, made as the drawing makes it: a bare common record, then the
    // tool's creation.
    int32_t Make(CRectOrOvalDTool* tool, const TRect* value = nullptr, int16_t fill = 0) {
        TDrawObjHeader h{};
        h.toolInfoIndex = tool == rectTool ? rectIndex : ovalIndex;
        h.drawStyle = fill;
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValue v;
        if (value) v.Set(kTypeRect, value, sizeof *value, false);
        EXPECT_EQ(tool->Create(contents, index, value ? &v : nullptr, nullptr), 0);
        return index;
    }
    // A new fill style of the colour in the document's style list.
    int16_t FillStyle(const TDirectColor& colour) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, sizeof colour);
        return static_cast<int16_t>(styles->AddStyleElement(kCFillStyleClassTag, kFillRootIndex,
                                                            nullptr, a.Buffer(), a.BufferSize()));
    }
    TRect DefRect(int32_t index) {
        std::vector<uint8_t> r(kRectDefRecordBytes);
        uint32_t size = 0;
        contents->GetObjectData(index, r.data(), kRectDefRecordBytes, &size);
        EXPECT_EQ(size, kRectDefRecordBytes);
        TRect out;
        std::memcpy(&out, r.data() + kRectDefRectOffset, sizeof out);
        return out;
    }
    int16_t Border(int32_t index) {
        std::vector<uint8_t> r(kRectDefRecordBytes);
        contents->GetObjectData(index, r.data(), kRectDefRecordBytes, nullptr);
        int16_t b;
        std::memcpy(&b, r.data() + kAreaBorderStyleOffset, 2);
        return b;
    }
    // Sets a property of the object through its tool, as the drawing does.
    int32_t Set(int32_t index, uint32_t tag, const TValue& v, uint16_t flags = 0) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        const int32_t status =
            tool->SetObjProperty(contents, index, &handle, size, tag, &v, 0, flags);
        contents->ReleaseObjectData(index, &handle, true);
        return status;
    }
    TValue Get(int32_t index, uint32_t tag) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, false);
        TValue out;
        EXPECT_EQ(tool->GetObjProperty(contents, index, &handle, size, tag, &out, 0, false), 0);
        contents->ReleaseObjectData(index, &handle, false);
        return out;
    }
    // Names the object as a palette does; answers the status.
    int32_t SetName(int32_t index, const char16_t* text) {
        CStr* name = new CStr(text);
        TValue v;
        v.Set(name, kTypeCStr);
        name->Release();
        return Set(index, 0x0007D01A, v);
    }
    // A property that is a 16.16 number (a length, a scale, an angle).
    Fixed FixedProp(int32_t index, uint32_t tag) {
        const TValue v = Get(index, tag);
        return CDrawTool::FixedOf(&v);
    }
    // Gives the object its own matrix.
    void Transform(int32_t index, const TMatrix& m) {
        const int16_t at = contents->SetTransformation(Header(index).transformation, &m);
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, transformation), at);
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | kDrawObjTransformed);
        contents->ReleaseObjectData(index, &handle, true);
    }

    CRectDTool* rectTool = nullptr;
    COvalDTool* ovalTool = nullptr;
    int16_t rectIndex = 0, ovalIndex = 0;
};

inline TValue FixedValue(double v) {
    return TValue(kTypeFixed, static_cast<uint32_t>(F(v)));
}
