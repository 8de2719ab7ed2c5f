// Feeds bytes as the stored records of the grid-bag, grid and table layouts (the grid-bag's
// entries, the grid's track descriptors and cells, the table's 56-byte specification), read as
// a template reads them: made for the container the template made before them, with the
// template's numbered objects at hand, so that the stored view numbers pick the cells' views
// (or none) and the records' own cells are the ones laid out. Layout passes then run over the
// container with four sub-views (one hidden, one whose height hangs on its width), measuring
// and for real, under exact, preferred and free requests. The first byte picks the layout and
// its wrap count, the second splits the grid's records, the third the template's scale.
// Records cut short or out of range are left out; never a read past the data, a crash or a
// hang.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/value.h"
#include "core/templates/constructor_service.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/layouts/grid_bag_layout.h"
#include "ui/layouts/grid_layout.h"
#include "ui/layouts/table_layout.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kLargestInput = 0x4000;
constexpr int32_t kOne = 0x10000;

// A view whose height hangs on its width, as a wrapping text's does.
class CWrapView final : public CContainer {
public:
    CWrapView() { SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true); }
    void DesiredSizeSelf(TLayoutPB* pb) override {
        Fixed width = pb->kindX == kLayoutPBFixed ? pb->desired.x : 40 * kOne;
        if (pb->max.x > 0 && width > pb->max.x) width = pb->max.x;
        if (width < kOne) width = kOne;
        pb->desired = {width, static_cast<Fixed>((int64_t{600} << 32) / width)};
        pb->flags |= 0x10;
    }
};

TempRef<CContainer> Container() {
    TempRef<CContainer> container(new CContainer);
    container->SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
    container->SetSizeDirect({200 * kOne, 100 * kOne});
    for (int i = 0; i < 4; ++i) {
        TempRef<CContainer> sub(i == 3 ? new CWrapView : new CContainer);
        sub->SetSizeDirect({(10 + 7 * i) * kOne, (8 + 3 * i) * kOne});
        if (i == 2) sub->SetHidden(true);
        container->AddSubView(sub.Get(), nullptr, 0);
    }
    return container;
}

// The records as a value, as a template hands them to the layout's constructor.
TValue Records(const uint8_t* data, size_t size) {
    return TValue(0x1B3940, data, static_cast<int16_t>(size), false);
}

// The template's numbered objects as a template level holds them: the container first, then
// its sub-views in order, then an object that is no view and an empty number.
class XTemplateObjects final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IConstructorObjects>> {
public:
    ~XTemplateObjects() override {
        for (CObject* object : objects)
            if (object) object->Release();
    }
    int32_t Count() override { return static_cast<int32_t>(objects.size()); }
    CObject* AcquireObject(int32_t number) override {
        CObject* object = nullptr;
        if (!GetObject(number, &object) || !object) return nullptr;
        object->AddRef();
        return object;
    }
    bool GetObject(int32_t number, CObject** out) override {
        if (number < 1 || number > Count()) return false;
        if (out) *out = objects[static_cast<size_t>(number) - 1];
        return true;
    }
    void AddObject(CObject* object) override {
        if (object) object->AddRef();
        objects.push_back(object);
    }

private:
    std::vector<CObject*> objects; // one reference each
};

// The constructor of the template level, as far as a layout's constructor asks it: its objects
// and its scale from template points to pixels.
class XTemplateLevel final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IConstructor>> {
public:
    XTemplateLevel(Sorvex::IConstructorObjects* objects_, int32_t scale_)
        : objects(objects_), scale(scale_) {
        objects->AddRef();
    }
    ~XTemplateLevel() override { objects->Release(); }
    int32_t ConstructNext(CObject*, TValue*, CObject** made) override {
        if (made) *made = nullptr;
        return kConstructEnd;
    }
    void Finish() override {}
    void RequestStop() override {}
    void SetStream(TStream*) override {}
    TStream* AcquireStream() override { return nullptr; }
    void SetObjects(Sorvex::IConstructorObjects*) override {}
    IVLUnknown* AcquireObjects(const TGUID& iid) override { return objects->AcquireInterface(iid); }
    void SetResourceContext(const TResSpec&) override {}
    void GetResourceContext(TResSpec* context) override {
        if (context) *context = TResSpec{};
    }
    int32_t ScaleX() override { return scale; }
    int32_t ScaleY() override { return scale; }

private:
    Sorvex::IConstructorObjects* objects; // counted
    int32_t scale;
};

TempRef<XTemplateLevel> TemplateLevel(CContainer* container, uint8_t scaleByte) {
    TempRef<XTemplateObjects> objects;
    objects.Attach(new XTemplateObjects);
    objects->AddObject(container);
    for (int32_t i = 1; i <= 4; ++i)
        objects->AddObject(container->Index2SubView(i));
    TempRef<CObject> other(new CObject);
    objects->AddObject(other.Get());
    objects->AddObject(nullptr);
    // From a quarter to four times, as the screen's resolution scales templates.
    const int32_t scale = kOne / 4 + static_cast<int32_t>(scaleByte) * (kOne / 16);
    TempRef<XTemplateLevel> level;
    level.Attach(new XTemplateLevel(objects.Get(), scale));
    return level;
}

void Passes(CContainer* container, CLayout* layout, bool aggregated) {
    for (uint8_t kind = 0; kind < 3; ++kind)
        for (uint8_t query = 0; query < 2; ++query) {
            TLayouter layouter;
            try {
                TLayoutPB pb;
                pb.kindX = kind;
                pb.kindY = static_cast<uint8_t>(2 - kind);
                pb.desired = {150 * kOne, 80 * kOne};
                pb.max = {kind == 0 ? 120 * kOne : 0, 300 * kOne};
                pb.query = query;
                if (aggregated) {
                    layouter.Layout(container, &pb, kLayoutNoInvalidate);
                } else {
                    layouter.StartLayout(container);
                    pb.layouter = &layouter;
                    layout->LayoutSelf(container, &pb);
                    layouter.FinishLayout(query == 0, 0);
                }
            } catch (CException* e) {
                e->Release();
                layouter.FinishLayout(false, 0);
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3 || size > kLargestInput) return 0;
    const uint8_t pick = data[0];
    const size_t split = data[1];
    const std::vector<uint8_t> rest(data + 3, data + size);
    TempRef<CContainer> container = Container();
    TempRef<XTemplateLevel> level = TemplateLevel(container.Get(), data[2]);
    try {
        switch (pick % 3) {
        case 0: {
            const TValue entries = Records(rest.data(), rest.size());
            // A layout of no aggregate: the view holds it once it is set.
            TempRef<CGridBagLayout> layout(
                new CGridBagLayout(container.Get(), static_cast<int8_t>(pick >> 2) - 8, nullptr, 0,
                                   &entries, nullptr, level.Get()));
            container->SetLayout(layout.Get());
            Passes(container.Get(), layout.Get(), false);
            break;
        }
        case 1: {
            const size_t cut = split < rest.size() ? split : rest.size();
            const TValue tracks = Records(rest.data(), cut);
            const TValue cells = Records(rest.data() + cut, rest.size() - cut);
            // A layout that joins the view's aggregate is the aggregate's once handed over: its
            // creation reference goes as soon as the view holds it.
            auto* layout =
                new CGridLayout(container.Get(), 0, static_cast<int8_t>(pick >> 2) - 8, nullptr, 0,
                                &tracks, &tracks, &cells, nullptr, level.Get());
            container->SetLayout(layout);
            layout->Release();
            Passes(container.Get(), nullptr, true);
            break;
        }
        default: {
            TTableLayoutSpec spec{};
            std::memcpy(&spec, rest.data(), rest.size() < sizeof spec ? rest.size() : sizeof spec);
            auto* layout = new CTableLayout(nullptr, &spec);
            container->SetLayout(layout);
            layout->Release();
            Passes(container.Get(), nullptr, true);
            break;
        }
        }
    } catch (CException* e) {
        e->Release();
    }
    container->SetLayout(nullptr);
    level.Clear();
    container->RemoveAllSubViews(true);
    return 0;
}
