// A chart for the model tests: contents with a chart type and series whose value lists the
// test fills, and the axis that reads them.
#pragma once

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_list_messages.h"
#include "components/values/value_utilities.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/offering_drag.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// A rectangle given in whole points.
inline TRect PointRect(int l, int t, int r, int b) {
    return TRect(IntToFixed(l), IntToFixed(t), IntToFixed(r), IntToFixed(b));
}

// A series given to the chart in group 1 with one value list of the tag, which the series owns;
// answers the list (its series is the list's).
inline CGValueList* AddSeriesWithValueList(CGContents* chart, uint32_t tag = 0x16B482A) {
    auto* s = new CGSeries(chart);
    chart->AddSeries(s, 1);
    s->Release();
    auto* values = new CGValueList(chart, s, tag, 0, s);
    s->AddValueList(values);
    values->Release();
    return values;
}

// A chart type of the XYZ kind made, set up and given to the contents, which holds it; the
// chart is shown in 3D. The chart is 3D before the type takes its settings, as a chart made
// 3D is: a type set up in the flat mode gives only the back wall its styles.
inline CGXYZ* InstallXYZType(CGContents* contents) {
    contents->Do3D();
    auto* type = new CGXYZ(contents);
    contents->SetType(type);
    type->Release();
    type->Init();
    type->RegisterCGTypeProperties(false);
    return type;
}

// Draws the plot area of a new standard view of the chart, of the size in points, on the
// device; false when the chart gives no such view.
inline bool DrawPlotArea(CGContents* chart, int width, int height, IFocus* device) {
    TempRef<CView> made(chart->StdView(TRect(0, 0, IntToFixed(width), IntToFixed(height)), 0, 0));
    auto* view = CObject::IsA(made.Get(), kCGContainerClassTag)
                     ? static_cast<CGContainer*>(made.Get())
                     : nullptr;
    if (!view || !view->GraphContainer()) return false;
    view->GraphContainer()->DoDraw(device);
    return true;
}

// A pie chart type made, set up and given to the contents (shown flat unless the contents is
// set otherwise first), with its axis.
inline CGPie* InstallPieType(CGContents* contents) {
    auto* type = new CGPie(contents);
    contents->SetType(type);
    type->Release();
    type->Init();
    type->RegisterCGTypeProperties(false);
    return type;
}

// The value and the possible tags of an answer (no record: the plain value, no tags).
inline std::pair<uint32_t, std::vector<uint32_t>> Answer(TValue& answer) {
    std::vector<uint32_t> tags;
    if (answer.Type() != kTypeRecord) return {static_cast<uint32_t>(answer.payload), tags};
    auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(&answer));
    TValue* value = record->LookupElement(kElemCurrentValue);
    const uint32_t current = value ? static_cast<uint32_t>(value->payload) : 0;
    if (value) value->Release();
    if (TValue* possible = record->LookupElement(kElemPossibleValues)) {
        auto* list = static_cast<TValueList*>(possible);
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TValue* e = list->NthElement(i);
            tags.push_back(static_cast<uint32_t>(e->payload));
            e->Release();
        }
        possible->Release();
    }
    return {current, tags};
}

class ChartTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        contents = new CGContents();
        contents->SetNoteHook([this](int16_t code) { notes.push_back(code); });
    }
    void TearDown() override {
        for (CGScaler* axis : axes)
            axis->Release();
        contents->Release();
        KernelTest::TearDown();
    }

    // A series of the group with a y list of the values (nullopt: an empty cell).
    CGSeries* AddSeries(std::initializer_list<std::optional<double>> values, int group = 1,
                        uint32_t displayer = 0x16B2842) {
        auto* series = new CGSeries(contents);
        series->SetDisplayerClass(displayer);
        contents->AddSeries(series, group);
        series->Release();
        CGValueList* list = NewList(series, kListTagSeriesY, 0);
        Fill(list, values);
        return series;
    }

    CGValueList* NewList(CGSeries* series, uint32_t tag, uint16_t flags) {
        auto* list = new CGValueList(contents, series, tag, flags);
        if (series)
            series->AddValueList(list);
        else
            contents->AddValueList(list);
        list->Release();
        return list;
    }

    static void Fill(CGValueList* list, std::initializer_list<std::optional<double>> values) {
        for (const auto& v : values) {
            const TGValue cell = v ? TGValue::Number(*v) : TGValue::Empty();
            list->InsertInOrder(static_cast<const void*>(&cell));
        }
    }

    CGScaler* Axis(uint32_t flags, uint16_t acceptance = 0, uint32_t kind = kListTagSeriesY) {
        auto* axis = new CGScaler(contents, kind, flags, acceptance);
        axes.push_back(axis);
        return axis;
    }
    // A category chart type without its own axes, given a category X axis and a value Y axis
    // (into *x and *y).
    void CategoryTypeWithAxes(CGScaler** x, CGScaler** y) {
        auto* type = new CGType(contents, kCGCategoryTypeClassTag);
        contents->SetType(type);
        type->Release();
        *x = Axis(kScalerCategoryAxis);
        *y = Axis(kScalerValueAxis);
        type->SetAxis(1, *x);
        type->SetAxis(2, *y);
    }

    // A list value of doubles (nullopt: an empty value).
    static void Doubles(TValueList* out, const std::vector<std::optional<double>>& values) {
        out->ConvertToList(static_cast<int>(values.size()));
        for (const auto& v : values) {
            TValue element;
            if (v) element.Set(kTypeDouble, &*v, 8, false);
            out->AddElement(&element, true);
        }
    }

    CGContents* contents = nullptr;
    std::vector<CGScaler*> axes;
    std::vector<int16_t> notes;
};

// A chart whose contents keep the draw styles of a document of their own.
class ChartStylesTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        contents->SetDrawStyles(styles);
    }
    void TearDown() override {
        contents->SetDrawStyles(nullptr);
        styles->Release();
        document->Release();
        ChartTest::TearDown();
    }
    // A new fill style of the colour, named when a name is given; the caller holds its use.
    int16_t NewFill(const TDirectColor& colour, const char16_t* name = nullptr) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        CStr n(name ? name : u"");
        return static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, -2, name ? &n : nullptr, a.Buffer(), a.BufferSize()));
    }

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
};

// A category chart shown in 3D: its type with a category axis (x) and a value axis.
class Category3DChartTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        auto* type = new CGType(contents, kCGCategoryTypeClassTag);
        contents->SetType(type);
        type->Release();
        x = Axis(kScalerCategoryAxis);
        type->SetAxis(1, x);
        type->SetAxis(2, Axis(kScalerValueAxis));
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay3D));
    }
    CGScaler* x = nullptr;
};

// The drop-test message to the object, with a drag that offers the types; the object's answer.
inline uintptr_t SendDropTest(CObject* object, const std::vector<uint32_t>& offered,
                              TActaDropTestResult* result) {
    auto* drag = new COfferingDrag(offered);
    TValue dragger(static_cast<CObject*>(drag), kTypeObjectPtr);
    TValue answer(0x110050, reinterpret_cast<uintptr_t>(result));
    TMessage message(kMsgStyleListDropTest, nullptr);
    message.SetElement(kParamStyleListDragger, &dragger, true);
    message.SetElement(kParamStyleListDropResult, &answer, true);
    const uintptr_t answered = object->Message(&message);
    static_cast<CObject*>(drag)->Release();
    return answered;
}
