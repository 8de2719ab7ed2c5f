// The program's own default values. The table holds every default the program registers;
// most keys have a record beside the code that reads them, and the rest are made here from the
// table, once the whole program's static registrations are linked (so a module's own record is
// never doubled), and are unlinked again when the program ends.
#include "product/registered_defaults.h"

#include "core/collections/default_value.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/values/colour.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The records made from the table, and the constant data that those of block types point at.
// The data vectors are sized before any record points into them and never grow afterwards.
struct TTableDefaults {
    std::vector<TDirectColor> colours;
    std::vector<TPoint> points;
    std::vector<uint32_t> blocks;
    std::vector<std::unique_ptr<TDefaultValue>> records;

    void Install();
    void Add(uint32_t property, uint32_t type, const void* data, int16_t size,
             TDefaultGroup* group) {
        records.push_back(std::make_unique<TDefaultValue>(
            property, type, reinterpret_cast<uintptr_t>(data), size, group));
    }
};

TTableDefaults& TableDefaults() {
    static TTableDefaults defaults;
    return defaults;
}

void TTableDefaults::Install() {
    const auto rows = RegisteredDefaults();
    colours.reserve(rows.size());
    points.reserve(rows.size());
    blocks.reserve(rows.size());
    for (const TRegDefault& row : rows) {
        TDefaultGroup* group = RegisteredDefaultGroup(row.group);
        // A module's own record of the key stands; the table never doubles it.
        if (group->FindDefault(row.property)) continue;
        switch (row.form) {
        case TRegValueForm::kDouble:
            Add(row.property, row.type, &row.number, int16_t(sizeof row.number), group);
            break;
        case TRegValueForm::kColor:
            colours.emplace_back(kColorRGB, row.rgb[0], row.rgb[1], row.rgb[2]);
            Add(row.property, row.type, &colours.back(), kColorRecordBytes, group);
            break;
        case TRegValueForm::kPoint:
            points.emplace_back(row.point[0], row.point[1]);
            Add(row.property, row.type, &points.back(), int16_t(sizeof(TPoint)), group);
            break;
        case TRegValueForm::kInline:
            if (!TDefaultValue::HeldByReference(row.type)) {
                records.push_back(
                    std::make_unique<TDefaultValue>(row.property, row.type, row.value, 0, group));
            } else if (row.value == 0) {
                // A block type without data of its own reads as empty.
                Add(row.property, row.type, nullptr, 0, group);
            } else {
                blocks.push_back(row.value);
                Add(row.property, row.type, &blocks.back(), int16_t(sizeof(uint32_t)), group);
            }
            break;
        }
    }
}

void InstallTableDefaults() {
    TableDefaults().Install();
}

// Set while the program loads; the groups run it once everything is linked.
const bool sInstallerSet = (TDefaultGroup::SetPendingInstaller(&InstallTableDefaults), true);

} // namespace

TDefaultGroup* RegisteredDefaultGroup(TRegDefaultGroup group) {
    switch (group) {
    case TRegDefaultGroup::kDocument:
        return &gDocumentDefaults;
    case TRegDefaultGroup::kGlobal:
        return &gGlobalDefaults;
    case TRegDefaultGroup::kUI:
        return &gUIDefaults;
    case TRegDefaultGroup::kSession:
        return &gSessionDefaults;
    case TRegDefaultGroup::kPrint:
        break;
    }
    return &gPrintDefaults;
}
