/*
 * Builds a font's layout tables on demand and hands out counted interfaces to them. The static
 * Serves tests look only at which tables exist, so they can run before an access object is made.
 * Each cached Acquire method sets its "tried" flag before it builds, then answers from the kept
 * member, whose own reference lasts until the destructor. The two access classes differ in
 * failure: errors leave the OpenType methods as exceptions, while the Apple methods catch
 * CException and answer null.
 */
#include "extensions/TPX/layouttables/advanced_typography.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/layouttables/aat_features.h"
#include "extensions/TPX/layouttables/aat_morph.h"
#include "extensions/TPX/layouttables/justification.h"
#include "extensions/TPX/layouttables/ot_common.h"
#include "extensions/TPX/layouttables/ot_gpos.h"
#include "extensions/TPX/layouttables/ot_gsub.h"
#include "extensions/TPX/tt_table_access.h"

namespace TPX {

namespace {

constexpr uint32_t kTagGDEF = TableTag("GDEF");
constexpr uint32_t kTagGSUB = TableTag("GSUB");
constexpr uint32_t kTagGPOS = TableTag("GPOS");
constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);

bool HasTable(ITTTableDataAccess* tables, uint32_t tag) {
    return tables->HasTables(&tag, 1);
}

} // namespace

TOTLayoutAccess::TOTLayoutAccess(IVLUnknown* o, ITTTableDataAccess* t, IFontHandler* h)
    : TATInterfaceImpl(o), tables(t), handler(h) {}

TOTLayoutAccess::~TOTLayoutAccess() {
    // What was made from other tables goes first: morph was given gsub, gpos and gdef, and carets
    // came out of gdef.
    if (jstf) jstf->Release();
    if (carets) carets->Release();
    if (morph) morph->Release();
    if (gpos) gpos->Release();
    if (gsub) gsub->Release();
    if (gdef) gdef->Release();
}

bool TOTLayoutAccess::Serves(ITTTableDataAccess* t) {
    // 'JSTF' does not count here: a font with 'JSTF' alone is not served, though
    // AcquireJustification reads that table.
    return t && (HasTable(t, kTagGDEF) || HasTable(t, kTagGSUB) || HasTable(t, kTagGPOS));
}

// Shared by the metamorphosis and the carets, whichever is asked for first. The flag is set before
// the work, so after a throw the members already made stay and the rest remain null; a later call
// returns at once with that state.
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
        // The scale from font units to the em: 2048 units give 1/2048, about 0.000488. Zero units
        // give a scale of 0 instead of a division by zero.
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
        // Made even when some of the three tables are absent; their pointers are then null.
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

IVLUnknown* TOTLayoutAccess::AcquireJustification(const TGUID& iid) {
    if (!jstfTried) {
        jstfTried = true;
        if (HasTable(tables, kTagJSTF)) {
            TempRef<ITTTableData> table(tables->GetTable(kTagJSTF));
            // The exception reaches the first caller; since jstfTried is already set, later
            // requests answer null.
            if (!table) ThrowError(kStatusMissingObject);
            jstf = new XTPXOTJustTable(table.Get());
        }
    }
    return jstf ? jstf->AcquireInterface(iid) : nullptr;
}

TAATAccess::TAATAccess(IVLUnknown* o, ITTTableDataAccess* t, ITPXTrueTypeFont* tt)
    : TATInterfaceImpl(o), tables(t), trueType(tt) {}

TAATAccess::~TAATAccess() {
    if (just) just->Release();
    if (morph) morph->Release();
}

bool TAATAccess::HasMetamorphosis(ITTTableDataAccess* t) {
    return t && (HasTable(t, kTagMorx) || HasTable(t, kTagMort));
}

bool TAATAccess::Serves(ITTTableDataAccess* t) {
    return t && (HasMetamorphosis(t) || HasTable(t, kTagJust) || HasTable(t, kTagFeat));
}

// Nothing is cached, so a table that fails is read again on the next request.
IVLUnknown* TAATAccess::AcquireFeatureTable(const TGUID& iid) {
    if (!HasTable(tables, kTagFeat)) return nullptr;
    try {
        TempRef<XTTFeatureTable> table;
        table.Attach(new XTTFeatureTable(trueType, tables));
        return table->AcquireInterface(iid);
    } catch (CException* e) {
        // Exceptions are thrown as counted pointers, so the handler that ends one must release it.
        e->Release();
        return nullptr;
    }
}

IVLUnknown* TAATAccess::AcquireMetamorphosis(const TGUID& iid) {
    if (!morphTried) {
        morphTried = true;
        try {
            // The choice goes by presence alone: with both tables in the font and a malformed
            // 'morx', the answer is null and 'mort' is not read.
            if (HasTable(tables, kTagMorx))
                morph = new XTTMetamorphosisTable(owner, tables, kTagMorx);
            else if (HasTable(tables, kTagMort))
                morph = new XTTMetamorphosisTable(owner, tables, kTagMort);
        } catch (CException* e) {
            // A table that cannot be read changes no glyph.
            e->Release();
            morph = nullptr;
        }
    }
    return morph ? morph->AcquireInterface(iid) : nullptr;
}

IVLUnknown* TAATAccess::AcquireJustification(const TGUID& iid) {
    if (!justTried) {
        justTried = true;
        try {
            if (HasTable(tables, kTagJust)) {
                TempRef<ITTTableData> table(tables->GetTable(kTagJust));
                // Thrown only to reach the handler below, which turns a missing table into the
                // same null answer as a malformed one.
                if (!table) ThrowError(kStatusMissingObject);
                just = new XTPXAATJustTable(table.Get());
            }
        } catch (CException* e) {
            e->Release();
            just = nullptr;
        }
    }
    return just ? just->AcquireInterface(iid) : nullptr;
}

} // namespace TPX
