// Displayers of the tests and fuzz targets that hold the series they draw in a field of their
// own, so that the series and its value lists are written with the displayer's cluster.
#pragma once

#include "core/kernel/class_list.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/bubble_displayer.h"
#include "extensions/Chartwork/displayers/hilo_displayer.h"
#include "extensions/Chartwork/displayers/pyramid_displayer.h"
#include "extensions/Chartwork/displayers/ribbon_displayer.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"

// Adds one persistent series reference to a displayer class. Every combination of arguments is a
// class of its own with its own sClass, so each alias below also needs a definition of that
// member.
template <class TBase, uint32_t kTag, uint32_t kField>
class THeldDisplayer : public TBase {
public:
    static TClass sClass;
    // The class is registered first because AddField needs the index it returns. The size and Make
    // let the persistence code build an object of the full derived type, and the field offset
    // tells it where held lies.
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(THeldDisplayer), &Make);
        gClassList->AddField(c, kField, kTypeCGSeriesRef, 0, VL_FIELD_OFFSET(THeldDisplayer, held));
    }
    TClass* Class() const override { return &sClass; }
    explicit THeldDisplayer(const CObject* owner) : TBase(owner) {}
    THeldDisplayer(const RItem& item, TClassInstanceSize size) : TBase(item, size) {}
    ~THeldDisplayer() override {
        // Stays null if HoldSeries was not called and nothing was read into the field.
        if (held) held->Release();
    }
    // A series of its own (one reference) with a list of each tag, holding the values.
    void HoldSeries(const std::vector<uint32_t>& tags, const std::vector<double>& values) {
        // The creation reference is not released here; it passes to held below and is given up in
        // the destructor.
        auto* series = new CGSeries(this, nullptr);
        for (uint32_t tag : tags) {
            auto* list = new CGValueList(nullptr, series, tag, 0, series);
            for (size_t i = 0; i < values.size(); ++i) {
                double v = values[i];
                // Cells count from 1, so values[0] goes into cell 1 and three values fill cells 1
                // to 3. Every tag gets the same values.
                list->SetNumAt(static_cast<int32_t>(i + 1), &v);
            }
            series->AddValueList(list);
            // The series holds the list from here on, so the local reference can go.
            list->Release();
        }
        held = series;
        // The base class is a template parameter, so its method is found only through this->.
        this->RegisterCGSeriesProperties(series, false);
    }

    // Written and read through the field registered in RegisterClass; its type must stay a plain
    // series pointer to match the registered reference type.
    CGSeries* held = nullptr;

private:
    // Builds an object from a stored item through the reading constructor, without an owner.
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new THeldDisplayer(item, size);
    }
};

// Class tags must differ from each other and from the displayers' own, since a stored object is
// matched to its class by this number. The field tags in the aliases are separate numbers, such as
// 0x7F4E815 beside 0x7F4E842.
constexpr uint32_t kHeldStdClassTag = 0x7F4E842;
constexpr uint32_t kHeldXY2DClassTag = 0x7F4E942;
constexpr uint32_t kHeldBarClassTag = 0x7F4EA42;
constexpr uint32_t kHeldPolarClassTag = 0x7F4EB42;
using THeldStd = THeldDisplayer<CGStdDisplayer, kHeldStdClassTag, 0x7F4E815>;
using THeldXY2D = THeldDisplayer<CGStdXY2DDisplayer, kHeldXY2DClassTag, 0x7F4E915>;
using THeldBar = THeldDisplayer<CGBarDisplayer, kHeldBarClassTag, 0x7F4EA15>;
using THeldPolar = THeldDisplayer<CGPolarDisplayer, kHeldPolarClassTag, 0x7F4EB15>;
// The parent tag has to name the same displayer the alias derives from, or the inherited fields
// would be looked up in the wrong class. Being inline, the definition can sit in a header that
// several sources include.
template <>
inline TClass THeldStd::sClass(kHeldStdClassTag, kCGStdDisplayerClassTag, 0,
                               &THeldStd::RegisterClass);
template <>
inline TClass THeldXY2D::sClass(kHeldXY2DClassTag, kCGStdXY2DDisplayerClassTag, 0,
                                &THeldXY2D::RegisterClass);
template <>
inline TClass THeldBar::sClass(kHeldBarClassTag, kCGBarDisplayerClassTag, 0,
                               &THeldBar::RegisterClass);
template <>
inline TClass THeldPolar::sClass(kHeldPolarClassTag, kCGPolarDisplayerClassTag, 0,
                                 &THeldPolar::RegisterClass);

// The figure displayers: candlesticks (which hold everything a high-low series holds besides),
// pyramids, ribbons and bubbles.
constexpr uint32_t kHeldCandleClassTag = 0x7F4EC42;
constexpr uint32_t kHeldPyramidClassTag = 0x7F4ED42;
constexpr uint32_t kHeldRibbonClassTag = 0x7F4EE42;
constexpr uint32_t kHeldBubbleClassTag = 0x7F4EF42;
using THeldCandle = THeldDisplayer<CGCandleDisplayer, kHeldCandleClassTag, 0x7F4EC15>;
using THeldPyramid = THeldDisplayer<CGPyramidDisplayer, kHeldPyramidClassTag, 0x7F4ED15>;
using THeldRibbon = THeldDisplayer<CGHorBarDisplayer, kHeldRibbonClassTag, 0x7F4EE15>;
using THeldBubble = THeldDisplayer<CGBubbleDisplayer, kHeldBubbleClassTag, 0x7F4EF15>;
template <>
inline TClass THeldCandle::sClass(kHeldCandleClassTag, kCGCandleDisplayerClassTag, 0,
                                  &THeldCandle::RegisterClass);
template <>
inline TClass THeldPyramid::sClass(kHeldPyramidClassTag, kCGPyramidDisplayerClassTag, 0,
                                   &THeldPyramid::RegisterClass);
// The ribbon alias derives from CGHorBarDisplayer, so its parent tag is the one of that class.
template <>
inline TClass THeldRibbon::sClass(kHeldRibbonClassTag, kCGHorBarDisplayerClassTag, 0,
                                  &THeldRibbon::RegisterClass);
template <>
inline TClass THeldBubble::sClass(kHeldBubbleClassTag, kCGBubbleDisplayerClassTag, 0,
                                  &THeldBubble::RegisterClass);
