// The word text's calculation interface: named text ranges as reference targets.
#include "word/word_calc_interface.h"

#include "calc/reference/reference_desc.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "text/calculated/text_element_kinds.h"
#include "word/word_contents.h"
#include "word/word_ref_admin.h"

#include <cstring>
#include <string>

TClass CCalcCWInterface::sClass(kCCalcCWInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                &CCalcCWInterface::RegisterClass);

namespace {

constexpr uint32_t kPartIndexMask = 0xFFFFFF;
constexpr uint32_t kPartKindMask = 0xFF000000;
constexpr uint32_t kOwnerUndoStore = 0x1;
constexpr uint32_t kOwnerNoRecalculation = 0x2;

} // namespace

CCalcCWInterface::CCalcCWInterface(CWordContents* text) : CCalcInterface(text, text) {}

CWordContents* CCalcCWInterface::Text() const {
    return dynamic_cast<CWordContents*>(Component());
}

bool CCalcCWInterface::NameOfDesc(const TReferenceDesc* desc, std::u16string* name) {
    if (!desc || desc->kind != kTextReferenceKind || desc->dataType != kTypeTextReferenceName)
        return false;
    // The name is outside data: an odd or zero byte count is refused, never read past.
    const uint16_t bytes = desc->dataSize;
    if (bytes == 0 || (bytes & 1)) return false;
    uint16_t size = 0;
    const uint8_t* data = desc->GetDataPtr(&size);
    if (!data || size != bytes) return false;
    name->resize(bytes / 2);
    std::memcpy(name->data(), data, bytes);
    if (desc->flags & kRefDescOtherByteOrder)
        for (char16_t& c : *name)
            c = static_cast<char16_t>((c >> 8) | (c << 8));
    return true;
}

bool CCalcCWInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    CWordContents* text = Text();
    std::u16string name;
    if (!text || !desc || !part || !NameOfDesc(desc->desc, &name)) return false;
    CUDict* names = text->CalcPropertyDict(false);
    if (!names) return false;
    const int32_t at = names->Lookup(CStr(name.c_str()));
    if (at <= 0) return false;
    TValue marker;
    names->VGetAt(at, &marker);
    const auto code = static_cast<uint32_t>(marker.payload);
    const auto flags = static_cast<uint16_t>(desc->desc->flags & ~kRefDescOtherByteOrder);
    CWordRefAdmin* admin = text->RefAdmin(true);
    int32_t entry = 0;
    for (int32_t i = 1; i <= admin->Count() && !entry; ++i) {
        if (!admin->ElementValid(i)) continue;
        const CWordRefAdmin::TEntry e = admin->EntryAt(i);
        if (e.flags == flags && e.marker == code) entry = i;
    }
    if (entry)
        admin->UseAt(entry);
    else
        entry = admin->AddReference(flags, code, 0);
    if (entry <= 0) return false;
    *part = kPartKindReference | static_cast<uint32_t>(entry);
    return true;
}

void CCalcCWInterface::SetDepIndex(uint32_t part, int32_t depIndex) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference || !admin || !admin->ElementValid(index))
        return CCalcInterface::SetDepIndex(part, depIndex);
    CWordRefAdmin::TEntry entry = admin->EntryAt(index);
    entry.key = static_cast<uint32_t>(depIndex);
    admin->SetEntry(index, entry);
    CTextMarkersList* markers = text->TextMarkers(false);
    TTextElemRecord record;
    if (markers && markers->GetTextElem(entry.marker, &record)) {
        bool others = false;
        for (int32_t i = 1; i <= admin->Count() && !others; ++i)
            if (i != index && admin->ElementValid(i)) {
                const CWordRefAdmin::TEntry e = admin->EntryAt(i);
                others = e.marker == entry.marker && e.key != 0;
            }
        if (depIndex != 0) {
            record.head.flags |= kMarkerHasDependents;
            markers->ReplaceTextElem(entry.marker, &record);
        } else if (!others) {
            record.head.flags &= static_cast<uint16_t>(~kMarkerHasDependents);
            markers->ReplaceTextElem(entry.marker, &record);
            // A marker that was deleted while formulas referred to it goes with the last one.
            // (Its pointers went when it was deleted; its slot was kept for the references.)
            if (!record.head.Valid()) markers->DeleteAt(ElementIndex(entry.marker));
        }
    }
    text->SetClusterDirty();
}

int32_t CCalcCWInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                      uint16_t* refFlags, bool all) {
    if (refFlags) *refFlags = 0;
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference) {
        if (part == 0)
            return CCalcInterface::GetDepIndex(part, rangeDeps, rangeCount, refFlags, all);
        return 0;
    }
    if (!admin || !admin->ElementValid(index)) return 0;
    const CWordRefAdmin::TEntry entry = admin->EntryAt(index);
    if (refFlags) *refFlags = entry.flags;
    return static_cast<int32_t>(entry.key);
}

void CCalcCWInterface::FreeReference(uint32_t part) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) != kPartKindReference || !admin || !admin->ElementValid(index))
        return;
    admin->DeleteAt(index);
}

uint32_t CCalcCWInterface::CloneReference(uint32_t part) {
    CWordContents* text = Text();
    CWordRefAdmin* admin = text ? text->RefAdmin(false) : nullptr;
    const auto index = static_cast<int32_t>(part & kPartIndexMask);
    if ((part & kPartKindMask) == kPartKindReference && admin && admin->ElementValid(index))
        admin->UseAt(index);
    return part;
}

uint32_t CCalcCWInterface::OwnerFlags(uint32_t mask, uint32_t) {
    CWordContents* text = Text();
    if (!text) return 0;
    uint32_t flags = 0;
    if ((mask & kOwnerUndoStore) && (text->TextFlags() & kTextFlagUndoStore))
        flags |= kOwnerUndoStore;
    if ((mask & kOwnerNoRecalculation) && (text->TextFlags() & kTextFlagNoRecalculation))
        flags |= kOwnerNoRecalculation;
    return flags;
}

CObject* CWordContents::CalcInterface() {
    if (!calcInterface) calcInterface = new CCalcCWInterface(this);
    return calcInterface;
}
