// The feature name table 'feat' of a font: the names of its typographic features and of their
// settings, by feature type and setting code. The names are records of the font's 'name' table.
// The table is read in place; a feature whose settings do not lie in the table has none.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>

class CStr;

namespace TPX {

class ITPXTrueTypeFont;
class ITPXTTNames;

// {9B7B6D40-3C3F-11D7-8CF6-000A27E132D0}
inline constexpr TGUID IID_ITPXFeatureTable = {
    0x9B7B6D40, 0x3C3F, 0x11D7, {0x8C, 0xF6, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

class ITPXFeatureTable : public IVLUnknown {
public:
    // The feature's name as the name table gives it (into `name` when given); null when the
    // font has no such feature.
    virtual CStr* GetFeatureName(uint16_t featureType, int32_t reserved, CStr* name) = 0;
    // The setting's name; null when the feature or setting is missing. `onOff`, when given,
    // gets -1 for an exclusive feature, else 1 for an on (even) setting and 0 for an off one.
    virtual CStr* GetSettingName(uint16_t featureType, uint16_t setting, int32_t reserved,
                                 int16_t* onOff, CStr* name) = 0;

protected:
    ~ITPXFeatureTable() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXFeatureTable>) {
    return TPX::IID_ITPXFeatureTable;
}

namespace TPX {

constexpr uint32_t kTagFeat = TableTag("feat");

class XTTFeatureTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXFeatureTable>> {
public:
    // Without the owner's name table or a 'feat' table: 0x80041018; a table shorter than its
    // header and feature records, or of a version above 1: 0x8313A018.
    XTTFeatureTable(ITPXTrueTypeFont* owner, ITTTableDataAccess* tables);

    CStr* GetFeatureName(uint16_t featureType, int32_t reserved, CStr* name) override;
    CStr* GetSettingName(uint16_t featureType, uint16_t setting, int32_t reserved, int16_t* onOff,
                         CStr* name) override;

private:
    // The feature's 12-byte record, or null.
    const uint8_t* FindFeature(uint16_t featureType) const;

    TempRef<ITPXTTNames> names;
    TempRef<ITTTableData> data;
    const uint8_t* table = nullptr;
    uint32_t length = 0;
    uint16_t featureNameCount = 0;
};

} // namespace TPX
