// Chart module tables from resource files written by the test: the records' bytes as the
// resource compiler writes them, compiled files of two chart modules, and a chart type and
// series that record what a gallery entry sets on them.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/resources/resource_dict.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/chart_resource_writer.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace CgTablesTesting {

constexpr uint32_t kCgtBars = 0x16AE042;
constexpr uint32_t kCgtLines = 0x16B2842;
constexpr uint32_t kCgtPies = 0x16BD042;
constexpr uint32_t kCgtAreas = 0x16AF042;
constexpr uint32_t kCgtGroupBars = 0x16A8D01;
constexpr uint32_t kCgtGroupLines = 0x16A8D02;
constexpr uint32_t kCgtPieType = 0x16C0042;
constexpr uint32_t kCgtLinear = 0x16AB042;
constexpr uint32_t kCgtDates = 0x16AC042;
constexpr uint32_t kCgtGalleryBars = 0x16A8E01;
constexpr uint32_t kCgtGalleryPies = 0x16A8E02;
// Properties the gallery steps set on the chart type and the series.
constexpr uint32_t kCgtPropA = 0x16A8F1A;
constexpr uint32_t kCgtPropB = 0x16A8F2A;

inline std::vector<uint8_t> GraphType(uint32_t tag, uint32_t displayer, int16_t base,
                                      uint16_t modes, const char* name) {
    return TCgtBytes().U32(tag).U32(displayer).I16(base).U16(modes).I16(40).Str(name).bytes;
}

inline std::vector<uint8_t> Group(uint32_t tag, int16_t icon, const char* name) {
    return TCgtBytes().U32(tag).I16(icon).Str(name).bytes;
}

inline std::vector<uint8_t> Displayer(uint32_t group, uint32_t displayer, uint32_t type,
                                      int16_t modes,
                                      std::vector<std::pair<uint32_t, uint32_t>> pairs) {
    TCgtBytes b;
    b.U32(group).U32(displayer).U32(type).I16(modes).U16(static_cast<uint16_t>(pairs.size()));
    for (const auto& [t, d] : pairs)
        b.U32(t).U32(d);
    return b.bytes;
}

inline std::vector<uint8_t> ValueList(uint32_t external, uint32_t internal, uint16_t flags,
                                      const char* name) {
    return TCgtBytes().U32(external).U32(internal).U16(flags).Str(name).bytes;
}

// A gallery record and its steps (tag, value writer).
inline TCgtBytes Gallery(uint32_t group, uint32_t type, int16_t icon, uint16_t flags, int16_t base,
                         int16_t order, int16_t steps) {
    TCgtBytes b;
    b.U32(group).U32(type).I16(icon).U16(flags).I16(base).I16(order).I16(steps);
    return b;
}

// A chart type that keeps the properties set on it, in order.
class TCgtRecordingType : public CGType {
public:
    TCgtRecordingType(CGContents* contents, std::vector<std::pair<uint32_t, int32_t>>* log)
        : CGType(contents, kCGCategoryTypeClassTag), log(log) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        log->emplace_back(tag,
                          value ? static_cast<int32_t>(static_cast<int16_t>(value->payload)) : 0);
        return 0;
    }
    std::vector<std::pair<uint32_t, int32_t>>* log;
};

// A property set on a series: its number, the tag and the value as a number.
struct TCgtSeriesSet {
    int series;
    uint32_t tag;
    int32_t value;
    bool operator==(const TCgtSeriesSet&) const = default;
};

class TCgtRecordingSeries : public CGSeries {
public:
    TCgtRecordingSeries(CGContents* contents, int number, std::vector<TCgtSeriesSet>* log)
        : CGSeries(contents), number(number), log(log) {}
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        log->push_back({number, tag, value ? static_cast<int32_t>(value->payload) : 0});
        return 0;
    }
    int number;
    std::vector<TCgtSeriesSet>* log;
};

// The tags of a collected answer: none, one, or a list of them.
inline std::vector<uint32_t> CgtTags(TValue& out) {
    if (out.IsEmpty()) return {};
    if (out.Type() == kTypeTag) return {static_cast<uint32_t>(out.payload)};
    std::vector<uint32_t> tags;
    auto* list = static_cast<TValueList*>(static_cast<TSimpleValue*>(&out));
    for (int32_t i = 1; i <= list->ElementCount(); ++i) {
        TValue* e = list->NthElement(i);
        tags.push_back(static_cast<uint32_t>(e->payload));
        e->Release();
    }
    return tags;
}

class ChartTablesTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-cgtables-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "EN");
        PinUILanguage("EN");
        module = new CGModule;
    }
    void TearDown() override {
        module->Release();
        domains.reset();
        TResourceDict::FreeDict();
        PinUILanguage("");
        std::filesystem::remove_all(folder);
        ChartTest::TearDown();
    }
    void Write(const std::string& name, const TCgtResources& resources) {
        const std::vector<uint8_t> image = ResourceFile(resources);
        std::ofstream out(folder / (name + ".rrc"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    // Two chart modules' files, A first; then the tables are read.
    void Load(const TCgtResources& a, const TCgtResources& b = {}) {
        Write("Vorlano", {});
        Write("ChartA", a);
        Write("ChartB", b);
        domains = std::make_unique<TTestDomainList>(folder.string());
        domainA = domains->Add("ChartA");
        domainB = domains->Add("ChartB");
        module->BuildLists();
    }

    std::filesystem::path folder;
    std::unique_ptr<TTestDomainList> domains;
    CDomain* domainA = nullptr;
    CDomain* domainB = nullptr;
    CGModule* module = nullptr;
};

} // namespace CgTablesTesting
