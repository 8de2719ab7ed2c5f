#include "extensions/TPX/layouttables/advanced_typography.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/font_handler.h"
#include "extensions/TPX/layouttables/ot_common.h"
#include "extensions/TPX/layouttables/ot_gpos.h"
#include "extensions/TPX/layouttables/ot_gsub.h"
#include "extensions/TPX/tt_table_access.h"

namespace TPX {

namespace {

constexpr uint32_t kTagGDEF = TableTag("GDEF");
constexpr uint32_t kTagGSUB = TableTag("GSUB");
constexpr uint32_t kTagGPOS = TableTag("GPOS");

bool HasTable(ITTTableDataAccess* tables, uint32_t tag) {
    return tables->HasTables(&tag, 1);
}

} // namespace

TOTLayoutAccess::TOTLayoutAccess(IVLUnknown* o, ITTTableDataAccess* t, IFontHandler* h)
    : TATInterfaceImpl(o), tables(t), handler(h) {}

TOTLayoutAccess::~TOTLayoutAccess() {
    if (carets) carets->Release();
    if (morph) morph->Release();
    if (gpos) gpos->Release();
    if (gsub) gsub->Release();
    if (gdef) gdef->Release();
}

bool TOTLayoutAccess::Serves(ITTTableDataAccess* t) {
    return t && (HasTable(t, kTagGDEF) || HasTable(t, kTagGSUB) || HasTable(t, kTagGPOS));
}

void TOTLayoutAccess::LoadTables() {
    if (tablesLoaded) return;
    tablesLoaded = true;
    TempRef<IOTGlyphClassDefTable> classDef;
    if (HasTable(tables, kTagGDEF)) {
        gdef = new XOTGDEFTable(tables);
        classDef.Attach(static_cast<IOTGlyphClassDefTable*>(
            gdef->AcquireGlyphClassDef(IID_IOTGlyphClassDefTable)));
    }
    if (HasTable(tables, kTagGSUB)) gsub = new XOTGSUBTable(tables, classDef.Get());
    if (HasTable(tables, kTagGPOS)) {
        const uint16_t unitsPerEm = handler->GetUnitsPerEm();
        TempRef<XOTGPOSTable> table;
        table.Attach(new XOTGPOSTable(tables, unitsPerEm ? 1.0 / unitsPerEm : 0.0));
        gpos = static_cast<IOTGlyphPositioningTable*>(
            table->AcquireInterface(IID_IOTGlyphPositioningTable));
    }
}

IVLUnknown* TOTLayoutAccess::AcquireMetamorphosis(const TGUID& iid) {
    if (!morphTried) {
        morphTried = true;
        LoadTables();
        TempRef<IFontMetric> metric;
        metric.Attach(
            static_cast<IFontMetric*>(handler->AcquireFontMetric(false, 0, IID_IFontMetric)));
        morph = new XOTMorph(gsub, gpos, gdef, metric.Get());
    }
    return morph ? morph->AcquireInterface(iid) : nullptr;
}

IVLUnknown* TOTLayoutAccess::AcquireLigatureCaret(const TGUID& iid) {
    if (!caretsTried) {
        caretsTried = true;
        LoadTables();
        if (gdef)
            carets = static_cast<ITPXLigatureCaret*>(
                gdef->AcquireLigatureCaretList(IID_ITPXLigatureCaret));
    }
    return carets ? carets->AcquireInterface(iid) : nullptr;
}

} // namespace TPX
