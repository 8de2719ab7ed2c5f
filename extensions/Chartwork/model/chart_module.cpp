/*
 * Reads the tables of the chart module from resources (chart types, displayers and their groups,
 * scalings, value-list kinds, gallery, tag names), answers lookups in them, and applies gallery
 * entries to a chart. BuildLists fills the tables once and registers the lists that panels query.
 * Those lists hold plain record positions, and CgListFilter turns a query on one into a call of
 * AnswerListQuery. The gallery must be sorted with its headers in front, because group numbers,
 * group names and entry positions are counted from that order. Applying an entry reads its
 * resource again for the steps, runs its chain of bases from the deepest up, and keeps a bit set
 * on the chart type until the final sort.
 */
#include "extensions/Chartwork/model/chart_module.h"

#include "core/kernel/class_list.h"
#include "core/lists/fixed_list.h"
#include "runtime/application/application.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/resources/resource_iterator.h"
#include "core/services/service_registry.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module_document_factory.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "core/dictionaries/dictionary.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>

// Set by the constructor and cleared by the destructor. The list filter and the icon converter are
// plain functions without an object, so they reach the tables through this pointer and must test
// it for null.
CGModule* CGModule::sCGModule = nullptr;

TClass CGModule::sClass(kCGModuleClassTag, kCMivoModuleClassTag, 0, &CGModule::RegisterClass);

namespace {

CObject* MakeCGModule() {
    return new CGModule;
}

} // namespace

void CGModule::RegisterClass() {
    // The module object is never stored; the application's module list makes it by its
    // constructor tag.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGModule), nullptr);
    if (gConstructorList) RegisterMaker(kCGModuleConstructorTag, &MakeCGModule);
}

namespace {

// Hands every resource of the type, with its domain and id, to `read` as a stream over its
// bytes; a resource that `read` cannot read (throws) is left out.
template <typename Read>
void ForEachResource(uint32_t type, Read read) {
    TResourceIterator resources(type, false);
    for (RItem item; resources.PlusPlus(item);) {
        // The try stands inside the loop, so one unreadable resource costs its own record and the
        // loop goes on. The readers that fill a record add it to their table after the reading is
        // done, so a throw leaves no half-filled record behind.
        try {
            const std::vector<uint8_t> bytes = ItemBytes(item);
            // The stream is laid over `bytes`, which last for one turn of the loop; `read` must
            // not keep the stream or a pointer into them.
            TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
            read(stream, bytes, resources.CurrentDomain(), resources.CurrentResId());
        } catch (CException* e) {
            e->Release();
        }
    }
}

// The series of both groups in order, the main group's first.
std::vector<CGSeries*> AllSeries(const CGContents* contents) {
    // Series count from 1 within each group, while the result runs through both. With three series
    // in group 1 and two in group 2, the fourth element is the first series of group 2. The series
    // step of a gallery entry counts in this order.
    std::vector<CGSeries*> all;
    for (int group = 1; group <= 2; ++group)
        for (int32_t i = 1; i <= contents->CountSeries(group); ++i)
            all.push_back(contents->QuickGetCGSeries(i, group));
    return all;
}

// The group names grow by this many at a time.
constexpr int32_t kGroupNamesGrowth = 8;

} // namespace

CGModule::CGModule()
    : CMivoModule(0), galleryGroupNames(new CStrList(nullptr, kGroupNamesGrowth, 0)) {
    sCGModule = this;
}

CGModule::~CGModule() {
    // The lists go first: their filter calls back into this module, so the application must not
    // offer them once the tables are gone.
    UnregisterLists();
    // A module made later has put itself here in the meantime; its pointer must survive the end of
    // an older one.
    if (sCGModule == this) sCGModule = nullptr;
}

void CGModule::GetDocumentTypeName(CStr* name) {
    if (name) *name = "Graph";
}

void CGModule::GetComponentTypeName(CStr* name) {
    if (!name) return;
    // A missing text leaves `name` as the caller passed it. The string comes with a reference that
    // is given back once its text is copied.
    if (CStr* text = NewResGetConstString(kCgModuleStrings, 1, CgModuleDomain())) {
        *name = *text;
        text->Release();
    }
}

CModuleDocument* CGModule::CreateModuleDocument(const CObject* owner) {
    return NewCGModuleDocument(owner);
}

// ---- reading the tables ----

void CGModule::BuildLists() {
    // Tables without any chart type are read once too: reading them again would add every
    // record a second time.
    if (!graphTypes.empty() || tablesRead) return;
    ReadTables();
    // True as soon as one of the other tables holds something. With two groups and no chart types,
    // the lists stay unregistered and later calls return at once; with nothing found at all it
    // stays false and the next call tries again.
    tablesRead = !(displayers.empty() && scalings.empty() && groups.empty() && valueLists.empty() &&
                   gallery.empty() && tagNames.empty());
    if (!graphTypes.empty()) RegisterLists();
}

void CGModule::ReadTables() {
    ForEachResource(kResTypeCgGraphTypes,
                    [this](TStream& s, const std::vector<uint8_t>&, CDomain* domain, int16_t) {
                        TGGraphTypeRecord record;
                        ReadGraphTypeRecord(s, &record);
                        // The domain is kept beside the record because the type's base entry and
                        // its icon are looked up there later.
                        record.domain = domain;
                        graphTypes.push_back(std::move(record));
                    });
    ForEachResource(kResTypeCgDisplayerGroups,
                    [this](TStream& s, const std::vector<uint8_t>&, CDomain*, int16_t) {
                        TGDisplayerGroup group;
                        group.tag = ReadDisplayerGroupTag(s);
                        // The first group with a tag wins, be it from a resource or from
                        // AddDisplayerGroup. Leaving before the rest is read does no harm, as the
                        // next resource has a stream of its own.
                        if (UIGroupExists(group.tag)) return;
                        ReadDisplayerGroupRest(s, &group);
                        groups.push_back(std::move(group));
                    });
    ForEachResource(kResTypeCgDisplayers, [this](TStream&, const std::vector<uint8_t>& bytes,
                                                 CDomain*, int16_t) {
        TGDisplayerRecord record;
        ReadDisplayerRecord(bytes.data(), static_cast<int32_t>(bytes.size()), &record);
        displayers.push_back(std::move(record));
    });
    ForEachResource(kResTypeCgScalings,
                    [this](TStream& s, const std::vector<uint8_t>&, CDomain*, int16_t) {
                        TGScalingRecord record;
                        ReadScalingRecord(s, &record);
                        scalings.push_back(std::move(record));
                    });
    ForEachResource(kResTypeCgValueLists,
                    [this](TStream& s, const std::vector<uint8_t>&, CDomain*, int16_t id) {
                        TGValueListRecord record;
                        ReadValueListRecord(s, id, &record);
                        valueLists.push_back(std::move(record));
                    });
    // Kinds the user is not offered go last, then by resource id.
    std::stable_sort(valueLists.begin(), valueLists.end(),
                     [](const TGValueListRecord& a, const TGValueListRecord& b) {
                         const bool hiddenA = (a.flags & kCgValueListHidden) != 0;
                         const bool hiddenB = (b.flags & kCgValueListHidden) != 0;
                         // When just one of the two is hidden, the other goes first whatever the
                         // ids: a visible kind with id 9 against a hidden one with id 3 gives true
                         // here. The place after this sort is the index that
                         // GetExternalValueListInfo and the registered list use.
                         if (hiddenA != hiddenB) return hiddenB;
                         return a.resourceId < b.resourceId;
                     });
    ForEachResource(kResTypeCgGallery,
                    [this](TStream& s, const std::vector<uint8_t>&, CDomain* domain, int16_t id) {
                        TGGallerySave record;
                        ReadGalleryRecord(s, &record);
                        // A record that is neither a header nor an entry is dropped, so the
                        // searches below meet no third sort of record.
                        if (!(record.flags & (kCgGalleryHeader | kCgGalleryEntry))) return;
                        record.domain = domain;
                        // Id and domain together are the way back to the resource; the header
                        // names and the steps are not kept in the table and are read again through
                        // them.
                        record.resourceId = id;
                        gallery.push_back(record);
                    });
    // Must follow the reading of the gallery resources: the sort and the header names work on the
    // whole table, and group positions mean nothing before it.
    SortGallery();
    ForEachResource(kResTypeCgTagNames, [this](TStream& s, const std::vector<uint8_t>&, CDomain*,
                                               int16_t) { ReadTagNames(s, &tagNames); });
}

void CGModule::SortGallery() {
    std::stable_sort(gallery.begin(), gallery.end(), GalleryBefore);
    // The headers' names, from their first steps: name i belongs to header i.
    CStrList* names = galleryGroupNames.Get();
    // The names start over from an empty list, so sorting again does not add a second set behind
    // the first.
    names->SetArrayCount(0, 0);
    for (const TGGallerySave& record : gallery) {
        // Stops at the first record that is no header and so relies on GalleryBefore putting
        // headers in front. GetGalleryGroupNum stops in the same way, which keeps its numbers in
        // step with these names.
        if (!(record.flags & kCgGalleryHeader)) break;
        TempRef<CStr> name(new CStr);
        try {
            const std::vector<uint8_t> bytes =
                ItemBytes(RItem(kResTypeCgGallery, record.resourceId, record.domain));
            TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
            ReadGalleryHeaderName(stream, name.Get());
        } catch (CException* e) {
            // A header whose name does not read keeps its place with an empty name.
            e->Release();
        }
        // Inserting before the place after the last one appends: with three names present the new
        // one becomes number 4. It runs after a failed read too, since leaving a name out would
        // shift the names of the headers that follow.
        names->InsertBefore(names->Count() + 1, *name.Get());
    }
}

void CGModule::AddDisplayerGroup(TGDisplayerGroup group) {
    if (!UIGroupExists(group.tag)) groups.push_back(std::move(group));
}

// ---- tag names and graph types ----

void CGModule::AddTagName(uint32_t tag, CStr* name) {
    if (!name) return;
    // The TempRef takes over a reference without adding one, so the extra one taken here is the
    // table's and the caller keeps its own. A name already stored under the tag is replaced.
    name->AddRef();
    TempRef<CStr> held(name);
    tagNames[tag] = held;
}

CStr* CGModule::GetNameForTag(uint32_t tag) const {
    const auto found = tagNames.find(tag);
    // The string stays the table's: no reference is added for the caller, unlike
    // GetExternalValueListName, which hands out a new string.
    return found == tagNames.end() ? nullptr : found->second.Get();
}

void CGModule::GetIndexedGraphType(int32_t index, uint32_t* tag, uint16_t* modes) const {
    // Indexes count from 1. Outside the range the outputs stay untouched, so the caller sets them
    // beforehand.
    if (index < 1 || index > GetNumOfGraphTypes()) return;
    const TGGraphTypeRecord& r = graphTypes[static_cast<size_t>(index - 1)];
    if (tag) *tag = r.tag;
    if (modes) *modes = r.modes;
}

void CGModule::GetGraphTypeDisplayer(uint32_t graphType, uint32_t* displayer,
                                     uint16_t* modes) const {
    // An unknown chart type gives displayer 0, but `modes` is left as it was.
    if (displayer) *displayer = 0;
    for (const TGGraphTypeRecord& r : graphTypes)
        if (r.tag == graphType) {
            if (displayer) *displayer = r.displayer;
            if (modes) *modes = r.modes;
            return;
        }
}

bool CGModule::IsGraphPossible(uint32_t graphType, uint16_t modeBits) const {
    // One shared bit is enough. With modes 0b0101 in the record, asking for 0b0110 gives 0b0100
    // and so true, though the other bit asked for is not there.
    for (const TGGraphTypeRecord& r : graphTypes)
        if (r.tag == graphType) return (r.modes & modeBits) != 0;
    return false;
}

// ---- displayers ----

void CGModule::GetIndexedDisplayer(int32_t index, uint32_t* displayer, uint32_t* graphType,
                                   uint16_t* modes, uint32_t* group) const {
    if (index < 1 || index > GetNumOfDisplayerTypes()) return;
    const TGDisplayerRecord& r = displayers[static_cast<size_t>(index - 1)];
    if (displayer) *displayer = r.displayer;
    if (graphType) *graphType = r.graphType;
    if (modes) *modes = static_cast<uint16_t>(r.modes);
    if (group) *group = r.group;
}

uint32_t CGModule::GetDisplayerGroup(uint32_t displayer) const {
    // The first record of a displayer decides its group; 0 stands for a displayer that is not in
    // the table.
    for (const TGDisplayerRecord& r : displayers)
        if (r.displayer == displayer) return r.group;
    return 0;
}

void CGModule::GetDisplayerGraphType(uint32_t displayer, uint32_t* graphType,
                                     uint16_t* modes) const {
    if (graphType) *graphType = 0;
    for (const TGDisplayerRecord& r : displayers)
        if (r.displayer == displayer) {
            if (graphType) *graphType = r.graphType;
            if (modes) *modes = static_cast<uint16_t>(r.modes);
            return;
        }
}

bool CGModule::IsDisplayerInGroup(uint32_t displayer, uint32_t group) const {
    for (const TGDisplayerRecord& r : displayers)
        if (r.displayer == displayer) return r.group == group;
    return false;
}

bool CGModule::GroupExists(uint32_t group) const {
    // Asks the displayers' records, whereas UIGroupExists asks the table of groups. A group may be
    // in one and not in the other, for instance when displayers name a group that has no record of
    // its own.
    for (const TGDisplayerRecord& r : displayers)
        if (r.group == group) return true;
    return false;
}

bool CGModule::UIGroupExists(uint32_t group) const {
    for (const TGDisplayerGroup& g : groups)
        if (g.tag == group) return true;
    return false;
}

void CGModule::GetDisplayerGroupName(uint32_t displayer, TValue* out) const {
    if (!out) return;
    const uint32_t group = GetDisplayerGroup(displayer);
    for (const TGDisplayerGroup& g : groups)
        if (g.tag == group) {
            // A group without a name leaves `out` as it was, as does a displayer whose group has
            // no record.
            if (g.name) out->Set(g.name.Get(), kCStrClassTag);
            return;
        }
}

void CGModule::GetDisplayerFromGroup(uint32_t group, uint32_t graphType,
                                     uint32_t* displayer) const {
    if (!displayer) return;
    *displayer = 0;
    for (const TGDisplayerRecord& r : displayers) {
        if (r.group != group) continue;
        // With chart type 0, the first record of the group fixes the type for the rest of the
        // search. That record then matches its own type, so its displayer is the answer unless it
        // is 0.
        if (graphType == 0) graphType = r.graphType;
        if (graphType == r.graphType) {
            *displayer = r.displayer;
        } else {
            // A record of another chart type can still serve through its alternatives. Say the
            // group's first record is for type A and lists displayer D for type B: asking for B
            // gives D, without looking at later records. If it lists none for B, the next record
            // of the group is tried.
            for (const auto& [type, alternative] : r.alternatives)
                if (type == graphType) {
                    *displayer = alternative;
                    break;
                }
        }
        if (*displayer) return;
    }
}

void CGModule::GetDisplayerAlternative(uint32_t displayer, uint32_t graphType,
                                       uint32_t* out) const {
    if (!out) return;
    *out = 0;
    for (const TGDisplayerRecord& r : displayers) {
        if (r.displayer != displayer) continue;
        // Chart type 0 means the displayer's own type, and it stays so for the search in the group
        // below.
        if (graphType == 0) graphType = r.graphType;
        for (const auto& [type, alternative] : r.alternatives)
            if (type == graphType) {
                *out = alternative;
                return;
            }
    }
    // With no alternative listed, the first fitting displayer of the same group is taken. This may
    // be the displayer passed in, when it comes first in its group for that type.
    GetDisplayerFromGroup(GetDisplayerGroup(displayer), graphType, out);
}

void CGModule::GetDisplayerUIGroups(TValue* out, const CGContents* contents) const {
    const CGType* type = contents ? contents->GetType() : nullptr;
    if (!out || !type) return;
    const uint16_t flags = contents->DisplayFlags();
    // The flags are tested in this order, so the first one set decides, and a chart with none of
    // the three counts as fully three-dimensional.
    const uint16_t mode = (flags & kDisplay2D)           ? kCgMode2D
                          : (flags & kDisplay2DDepth)    ? kCgMode2DDepth
                          : (flags & kDisplay3DOneLayer) ? kCgMode3DOneLayer
                                                         : kCgMode3D;
    // The chart type must match exactly here, while the scalings below accept a record made for a
    // type that this one derives from. Groups without a record of their own are left out, since
    // they would have no name or icon to show.
    for (const TGDisplayerRecord& r : displayers)
        if ((r.modes & mode) && r.graphType == type->KindTag() && UIGroupExists(r.group))
            out->AddToList(kTypeTag, r.group, true);
}

// ---- scalings ----

uint32_t CGModule::GetIndexedScaler(int32_t index, uint32_t* chartType, uint16_t* flags) const {
    // Returns 0 for an index outside 1 to the count and leaves both outputs alone.
    if (index < 1 || index > GetNumOfScalers()) return 0;
    const TGScalingRecord& r = scalings[static_cast<size_t>(index - 1)];
    if (chartType) *chartType = r.chartType;
    if (flags) *flags = r.flags;
    return r.scaling;
}

void CGModule::GetTypeForScaler(uint32_t scaling, uint32_t* chartType) const {
    // An unknown scaling leaves `chartType` untouched; there is no return value to tell, so a
    // caller sets it to 0 first.
    for (const TGScalingRecord& r : scalings)
        if (r.scaling == scaling) {
            if (chartType) *chartType = r.chartType;
            return;
        }
}

uint16_t CGModule::GetFlagsForScaler(uint32_t scaling) const {
    for (const TGScalingRecord& r : scalings)
        if (r.scaling == scaling) return r.flags;
    return 0;
}

void CGModule::GetPossibleScalings(TValue* out, const CGContents* contents,
                                   uint16_t axisFlags) const {
    const CGType* type = contents ? contents->GetType() : nullptr;
    if (!out || !type) return;
    const bool byKind = (type->Options() & kTypeScalingsByKind) != 0;
    for (const TGScalingRecord& r : scalings) {
        // The axis-kind bits must be equal, not just overlap: a record with two of them set does
        // not fit an axis that has one. The kind bits are compared in the same way, but just for
        // chart types whose options ask for it.
        if ((r.flags & kCgScalingAxisKind) != (axisFlags & kCgScalingAxisKind)) continue;
        if (byKind && (r.flags & kCgScalingKindBits) != (axisFlags & kCgScalingKindBits)) continue;
        if (type->KindIsA(r.chartType)) out->AddToList(kTypeTag, r.scaling, true);
    }
}

uint32_t CGModule::GetScalingWithFlags(const CGContents* contents, uint16_t flags) const {
    // Without this bit the flags do not pick a scaling, and the answer is 0. With it, the whole
    // word must equal the record's flags, so one bit more or less finds nothing.
    if (!(flags & kCgScalingChosenByFlags)) return 0;
    const CGType* type = contents ? contents->GetType() : nullptr;
    if (!type) return 0;
    for (const TGScalingRecord& r : scalings)
        if (r.flags == flags && type->KindIsA(r.chartType)) return r.scaling;
    return 0;
}

// ---- value-list kinds ----

uint32_t CGModule::GetInternalValueListTag(uint32_t externalTag, uint16_t* flags) const {
    for (const TGValueListRecord& r : valueLists)
        if (r.externalTag == externalTag) {
            if (flags) *flags = r.flags;
            return r.internalTag;
        }
    // A tag with no record passes through unchanged, with `flags` untouched, so a caller may hand
    // in a tag that is already internal.
    return externalTag;
}

uint32_t CGModule::GetExternalValueListTag(int32_t index, bool all) const {
    return GetExternalValueListInfo(index, nullptr, all);
}

uint32_t CGModule::GetExternalValueListInfo(int32_t index, CStr* name, bool all) const {
    if (index < 1 || index > static_cast<int32_t>(valueLists.size())) return 0;
    const TGValueListRecord& r = valueLists[static_cast<size_t>(index - 1)];
    if (name && r.name) *name = *r.name.Get();
    // The hidden kinds stand at the end of the sorted table. With five visible and two hidden,
    // indexes 1 to 5 give real tags, and 6 and 7 give the hidden tag unless `all` is set. The name
    // is filled in before this test, so it arrives for a hidden kind too.
    if ((r.flags & kCgValueListHidden) && !all) return kCgHiddenValueListTag;
    return r.externalTag;
}

CStr* CGModule::GetExternalValueListName(uint32_t externalTag) const {
    // The caller owns the string it gets. Null means an unknown tag; a known kind without a name
    // gives an empty string.
    for (const TGValueListRecord& r : valueLists)
        if (r.externalTag == externalTag) return r.name ? CStr::Create(*r.name.Get()) : new CStr;
    return nullptr;
}

bool CGModule::IsValidValueListTag(uint32_t externalTag) const {
    for (const TGValueListRecord& r : valueLists)
        if (r.externalTag == externalTag) return true;
    return false;
}

// ---- gallery ----

bool CGModule::GetGalleryGroup(uint32_t groupTag, TGGallerySave* out) const {
    // Takes the first record of the group, which is its header where it has one, as headers are
    // sorted to the front.
    for (const TGGallerySave& r : gallery)
        if (r.group == groupTag) {
            if (out) *out = r;
            return true;
        }
    return false;
}

bool CGModule::GetGalleryGroupAt(int32_t index, TGGallerySave* out) const {
    if (index < 1 || index > GalleryCount()) return false;
    if (out) *out = gallery[static_cast<size_t>(index - 1)];
    return true;
}

int16_t CGModule::GetGalleryGroupNum(uint32_t groupTag) const {
    int16_t position = 0;
    for (const TGGallerySave& r : gallery) {
        if (!(r.flags & kCgGalleryHeader)) break;
        ++position;
        if (r.group == groupTag) return position;
    }
    // An unknown group counts as the first one. GetGalleryGroupNameForTag therefore answers with
    // the first group's name for such a tag, and null when there are no names.
    return 1;
}

namespace {

// The index of the first entry of the group in the table, or -1.
int32_t FirstEntryOf(const std::vector<TGGallerySave>& gallery, uint32_t groupTag) {
    for (size_t i = 0; i < gallery.size(); ++i)
        if (gallery[i].group == groupTag && (gallery[i].flags & kCgGalleryEntry))
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace

int16_t CGModule::CountGalleryGroupEntries(uint32_t groupTag) const {
    const int32_t first = FirstEntryOf(gallery, groupTag);
    if (first < 0) return 0;
    int16_t count = 0;
    // Counts one unbroken run, which needs the entries of a group to stand next to each other in
    // the sorted gallery.
    for (size_t i = static_cast<size_t>(first); i < gallery.size(); ++i) {
        if (gallery[i].group != groupTag || !(gallery[i].flags & kCgGalleryEntry)) break;
        ++count;
    }
    return count;
}

bool CGModule::GetGalleryEntry(uint32_t groupTag, int16_t n, TGGallerySave* out) const {
    // Number 0 asks for the group's header; entries count from 1. With group tag 0, `n` is instead
    // a position in the whole gallery, headers included.
    if (n == 0) {
        for (const TGGallerySave& r : gallery)
            if (r.group == groupTag && r.flags == kCgGalleryHeader) {
                if (out) *out = r;
                return true;
            }
        return false;
    }
    if (groupTag == 0) return GetGalleryGroupAt(n, out);
    const int32_t first = FirstEntryOf(gallery, groupTag);
    if (first < 0 || n < 0) return false;
    // `first` counts from 0 and `n` from 1, so their sum is the position from 1 that
    // GetGalleryGroupAt takes. With the group's first entry at index 4, entry 1 is position 5,
    // which is index 4 again.
    return GetGalleryGroupAt(first + n, out);
}

bool CGModule::GetGalleryEntry(int16_t resourceId, TGGallerySave* out) const {
    // The whole table is searched for the wanted id before the default entry is tried. The lookups
    // of icon, group and index below therefore answer for the default entry when the id is
    // unknown, and give 0 when that is missing too.
    for (int16_t id : {resourceId, kCgDefaultGalleryEntry})
        for (const TGGallerySave& r : gallery)
            if (r.resourceId == id) {
                if (out) *out = r;
                return true;
            }
    return false;
}

int16_t CGModule::GetGalleryEntryIconId(int16_t resourceId) const {
    TGGallerySave r;
    return GetGalleryEntry(resourceId, &r) ? r.icon : 0;
}

uint32_t CGModule::GetGalleryEntryGroupTag(int16_t resourceId) const {
    TGGallerySave r;
    return GetGalleryEntry(resourceId, &r) ? r.group : 0;
}

int16_t CGModule::GetGalleryEntryGroupIndex(int16_t resourceId) const {
    TGGallerySave r;
    if (!GetGalleryEntry(resourceId, &r)) return 0;
    // Gives back the number that GetGalleryEntry takes with the group's tag: first entry at index
    // 4 and the record at index 6 make 6 - 4 + 1 = 3. The comparison uses the id of the record
    // found, so an unknown id gets the default entry's number.
    const int32_t first = FirstEntryOf(gallery, r.group);
    for (size_t i = first < 0 ? 0 : static_cast<size_t>(first); i < gallery.size(); ++i)
        if (gallery[i].resourceId == r.resourceId && gallery[i].domain == r.domain)
            return static_cast<int16_t>(static_cast<int32_t>(i) - first + 1);
    return 0;
}

CStr* CGModule::GetGalleryGroupNameForTag(uint32_t groupTag) const {
    const int32_t at = GetGalleryGroupNum(groupTag);
    if (at < 1 || at > galleryGroupNames->Count()) return nullptr;
    return galleryGroupNames->GetAt(at, nullptr);
}

uint32_t CGModule::GetGalleryGroupTagForName(const CStr& name) const {
    const std::u16string wanted = name.ToUTF16();
    TempRef<CStr> held(new CStr);
    // Name i and gallery record i belong to the same header, so the tag can be taken straight from
    // the gallery. The comparison is exact, upper and lower case included, and the first equal
    // name wins.
    for (int32_t i = 1; i <= galleryGroupNames->Count() && i <= GalleryCount(); ++i)
        if (galleryGroupNames->GetAt(i, held.Get()) && held->ToUTF16() == wanted)
            return gallery[static_cast<size_t>(i - 1)].group;
    return 0;
}

uint32_t CGModule::GetGalleryGroupTagForName(const TValue* name) const {
    if (!name) return 0;
    CStr* text = name->AcquireStr();
    if (!text) return 0;
    const uint32_t tag = GetGalleryGroupTagForName(*text);
    text->Release();
    return tag;
}

bool CGModule::ReadGalleryResource(int16_t id, CDomain* domain, TGGallerySave* head,
                                   std::vector<TGGalleryStep>* steps) const {
    const std::vector<uint8_t> bytes = ItemBytes(RItem(kResTypeCgGallery, id, domain));
    // An empty resource answers false, while one that does not read throws; a caller has to be
    // ready for both.
    if (bytes.empty()) return false;
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The record comes before the steps in the same stream, so it must be read first even where
    // just the steps are wanted.
    ReadGalleryRecord(stream, head);
    head->domain = domain;
    head->resourceId = id;
    ReadGallerySteps(stream, steps);
    return true;
}

void CGModule::MakeGalleryBalloonText(TValue* out, uint32_t groupTag, int16_t n) const {
    TGGallerySave entry;
    if (!out || !GetGalleryEntry(groupTag, n, &entry)) return;
    TGGallerySave head;
    std::vector<TGGalleryStep> steps;
    try {
        // The gallery table keeps no steps, so the help text is fetched from the resource at this
        // moment. A failure leaves `out` without a text.
        if (!ReadGalleryResource(entry.resourceId, entry.domain, &head, &steps)) return;
    } catch (CException* e) {
        e->Release();
        return;
    }
    for (TGGalleryStep& step : steps)
        if (step.tag == kCgStepHelpText) {
            out->AddToList(step.value, true, true);
            return;
        }
}

bool CGModule::GetGalleryEntryIcon(uint32_t groupTag, int16_t n, TResSpec* out) const {
    TGGallerySave entry;
    if (!GetGalleryEntry(groupTag, n, &entry)) return false;
    // The domain goes with the icon's number, so that the icon is looked for where the entry came
    // from.
    if (out) *out = {entry.icon, nullptr, entry.domain};
    return true;
}

void CGModule::ShowGalleryEntryAt(IFocus* focus, uint32_t groupTag, int16_t n,
                                  const TRect& rect) const {
    TResSpec icon;
    if (!focus || !GetGalleryEntryIcon(groupTag, n, &icon)) return;
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) return;
    auto* service = static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService));
    // The registry is needed just to get the service, and the service just to make the model. Each
    // reference is given back as soon as the next object has been asked for, also on the paths
    // that throw.
    registry->Release();
    if (!service) return;
    IVLUnknown* made = nullptr;
    try {
        made = service->CreateIconModel(Sorvex::kSingleIconModel, &icon, nullptr, 0,
                                        Sorvex::IID_ISorvexIconModel);
    } catch (...) {
        service->Release();
        throw;
    }
    service->Release();
    auto* model = static_cast<Sorvex::ISorvexIconModel*>(made);
    if (!model) return;
    // The icon is placed by its middle: a rectangle from 10 to 30 gives 20. Halving the width, not
    // the sum of the edges, keeps the intermediate value small.
    const TPoint centre(rect.left + (rect.right - rect.left) / 2,
                        rect.top + (rect.bottom - rect.top) / 2);
    try {
        model->DrawAt(&centre, focus, Sorvex::kIconStateNormal);
    } catch (...) {
        model->Release();
        throw;
    }
    model->Release();
}

namespace {

// The axes of the contents' axis dictionary that a chart type shows, in the dictionary's order.
std::vector<CGScaler*> UsedAxes(CGContents* contents) {
    std::vector<CGScaler*> used;
    CObjectDict* axes = contents->ScalerDict();
    for (int32_t i = 1; i <= axes->Count(); ++i) {
        CObject* axis = nullptr;
        // An axis that is in the dictionary but not shown at present is passed over, so steps for
        // all axes do not change it.
        if (axes->Get(i, &axis) && axis && static_cast<CGScaler*>(axis)->CurrentlyUsed())
            used.push_back(static_cast<CGScaler*>(axis));
    }
    return used;
}

// What the steps of a gallery entry act on.
struct TGalleryTarget {
    // kNone is the result of a step that names a series or axis the chart does not have: the
    // property steps after it do nothing until another target is set. The two kinds for all hold
    // no objects; series and axes are collected anew for each property step.
    enum Kind { kNone, kSingle, kAllSeries, kAllAxes } kind = kNone;
    CGSelObject* object = nullptr;
};

// The steps that end the steps a look-only application skips after a series step.
bool EndsSkippedSteps(uint32_t tag) {
    // A series step is not among these, so while steps are being skipped, a further series step is
    // skipped along with its settings.
    return tag == kCgStepChartType || tag == kCgStepTitle || tag == kCgStepLegend ||
           tag == kCgStepAxis || tag == kCgStepPart;
}

// Steps that a look-only application leaves out: they change the chart's data, not its look.
bool IsDataStep(uint32_t tag) {
    return tag == 0x16B59EA || tag == 0x16B5A4A || tag == kPropCgSeriesDisplayer ||
           tag == 0x16A889A || tag == 0x16A88AA;
}

} // namespace

void CGModule::SwitchChartType(CGContents* contents, uint32_t graphType) {
    // A chart type the contents refuses leaves the old one; the series still take the new
    // type's displayer and the entry goes on.
    try {
        TValue type(kTypeTag, graphType);
        TValue parameter(kTypeTag, kCgStepChartType);
        contents->SetProperty(kPropCgChartType, &type, &parameter);
    } catch (CException* e) {
        e->Release();
    }
    // The contents may hold another type object by now, and the bit set by TApplyingGallery was on
    // the earlier one. It is set here before the series get their displayers.
    if (CGType* chartType = contents->GetType())
        chartType->SetOptions(chartType->Options() | kTypeApplyingGallery);
    uint32_t displayer = 0;
    GetGraphTypeDisplayer(graphType, &displayer, nullptr);
    // The group is set on the contents before the series change. A chart type that is not in the
    // table has displayer 0, and its group is looked up from that.
    contents->SetDisplayerGroup(GetDisplayerGroup(displayer));
    const TValue value(kTypeTag, displayer);
    for (CGSeries* series : AllSeries(contents)) {
        // A try for each series, so one that refuses the displayer does not keep the others from
        // getting it.
        try {
            series->SetProperty(kPropCgSeriesDisplayer, &value, nullptr);
        } catch (CException* e) {
            e->Release();
        }
    }
    // The chart type starts afresh, and stays unsorted while the entry runs.
    if (CGType* chartType = contents->GetType()) {
        chartType->Init();
        // Set again after Init, so that the bit holds whatever Init does to the options.
        chartType->SetOptions(chartType->Options() | kTypeApplyingGallery);
    }
}

// Mode 0 applies the entry in full, switching the chart type first; mode 1 applies the look and
// leaves type and data steps out. An entry or base that cannot be read, or a chain that runs in a
// circle, throws before the chart is touched. Failures of single steps are swallowed later on.
void CGModule::ExecuteGalleryEntry(CGContents* contents, int16_t resourceId, CDomain* domain,
                                   int mode) {
    if (!contents) return;
    // The entry and its chain of bases, the entry first; a base met again ends it with an error
    // before anything is applied.
    struct TOpened {
        TGGallerySave head;
        std::vector<TGGalleryStep> steps;
    };
    std::vector<TOpened> chain;
    for (int16_t id = resourceId; id != 0;) {
        // Entry 12 with base 5, whose base is 0, gives the chain 12, 5. If entry 5 named 12 as its
        // base, 12 would be found here and the call would throw instead of looping without end.
        for (const TOpened& opened : chain)
            if (opened.head.resourceId == id) ThrowError(kStatusBadParameter);
        TOpened opened;
        if (!ReadGalleryResource(id, domain, &opened.head, &opened.steps))
            ThrowError(kStatusBadParameter);
        // The next id has to be taken before `opened` is moved into the chain.
        id = opened.head.baseEntry;
        chain.push_back(std::move(opened));
    }
    // The first chart type met from the entry downwards counts: an entry with 0 takes the type of
    // its nearest base that names one. It is switched once, before the steps, because they act on
    // the type and series as they are after it.
    if (mode == 0)
        for (const TOpened& opened : chain)
            if (opened.head.graphType != 0) {
                SwitchChartType(contents, opened.head.graphType);
                break;
            }
    // The deepest base first.
    for (auto opened = chain.rbegin(); opened != chain.rend(); ++opened) {
        // Each entry of the chain starts on the chart type without a part; the target a base ended
        // with does not carry over.
        TGalleryTarget target{TGalleryTarget::kSingle, contents->GetType()};
        TValue* part = nullptr;
        bool skipping = false;
        for (TGGalleryStep& step : opened->steps) {
            if (mode == 1) {
                // In mode 1 a series step itself is carried out, and what follows it is left out
                // up to a step of another kind of target. For the steps series 1, fill, series 2,
                // fill, axis, colour, just series 1, axis and colour are run, so the series keep
                // their look.
                if (EndsSkippedSteps(step.tag)) skipping = false;
                if (skipping || IsDataStep(step.tag)) continue;
                if (step.tag == kCgStepSeries) skipping = true;
            }
            try {
                const TValue* value = step.value;
                switch (step.tag) {
                case kCgStepNone:
                case kCgStepHelpText:
                    break;
                case kCgStepChartType:
                case kCgStepTitle:
                case kCgStepLegend:
                    // A part belongs to the target before it, so choosing another target drops it.
                    // Later property steps would otherwise address that part on the new object.
                    TValue::FreeValue(&part);
                    target.kind = TGalleryTarget::kSingle;
                    target.object = step.tag == kCgStepChartType
                                        ? static_cast<CGSelObject*>(contents->GetType())
                                    : step.tag == kCgStepTitle
                                        ? static_cast<CGSelObject*>(contents->TitleHelper())
                                        : static_cast<CGSelObject*>(contents->LegendHelper());
                    break;
                case kCgStepSeries: {
                    TValue::FreeValue(&part);
                    const int16_t n = value && !value->IsEmpty() ? value->GetInt16() : 0;
                    const std::vector<CGSeries*> all = AllSeries(contents);
                    const int32_t count = static_cast<int32_t>(all.size());
                    // Negative numbers count from the end. With five series, -1 gives 5 and -5
                    // gives 1; -6 gives 0, which is no series, so the steps after it do nothing.
                    // Number 0 or a missing value means all of them.
                    const int32_t which = n >= 0 ? n : count + n + 1;
                    if (n == 0) {
                        target = {TGalleryTarget::kAllSeries, nullptr};
                    } else if (which >= 1 && which <= count) {
                        target = {TGalleryTarget::kSingle, all[static_cast<size_t>(which - 1)]};
                    } else {
                        target = {TGalleryTarget::kNone, nullptr};
                    }
                    break;
                }
                case kCgStepAxis: {
                    // An axis of the key counts only while a chart type shows it.
                    TValue::FreeValue(&part);
                    // Without a value the step means every axis that is shown at present, and this
                    // target stays.
                    target = {TGalleryTarget::kAllAxes, nullptr};
                    if (!value || value->IsEmpty()) break;
                    auto* axis = static_cast<CGScaler*>(
                        contents->ScalerDict()->LookupObj(static_cast<uint32_t>(value->payload)));
                    // An axis that is missing or not shown gives an empty target, not the previous
                    // one, so its settings do not land on another object.
                    target = axis && axis->CurrentlyUsed()
                                 ? TGalleryTarget{TGalleryTarget::kSingle, axis}
                                 : TGalleryTarget{TGalleryTarget::kNone, nullptr};
                    break;
                }
                case kCgStepPart: {
                    TValue::FreeValue(&part);
                    TGSel sel;
                    sel.index = value ? value->GetInt16() : 0;
                    // The value is owned here. It is passed with the property steps that follow,
                    // and freed by the next step that sets a target or a part, or at the end of
                    // this entry.
                    part = sel.NewValue();
                    break;
                }
                default:
                    if (target.kind == TGalleryTarget::kAllAxes) {
                        // Collected for each step, since an earlier step may have changed which
                        // axes are shown.
                        for (CGScaler* axis : UsedAxes(contents))
                            axis->SetProperty(step.tag, value, part);
                    } else if (target.kind == TGalleryTarget::kAllSeries) {
                        for (CGSeries* series : AllSeries(contents))
                            series->SetProperty(step.tag, value, nullptr);
                        // When all series get a displayer, the contents' group is brought into
                        // line with it, as SwitchChartType does. A displayer set on a single
                        // series leaves the group alone.
                        if (step.tag == kPropCgSeriesDisplayer && value)
                            contents->SetDisplayerGroup(GetDisplayerGroup(value->GetTag()));
                    } else if (target.kind == TGalleryTarget::kSingle && target.object) {
                        target.object->SetProperty(step.tag, value, part);
                    }
                    break;
                }
            } catch (CException* e) {
                // A step that fails is left out; the next one follows.
                e->Release();
            }
        }
        TValue::FreeValue(&part);
    }
}

namespace {

// Sets the chart type's gallery bit for the scope of one application.
class TApplyingGallery {
public:
    // `contents` must be non-null and outlive this object, as the destructor goes through it
    // again.
    explicit TApplyingGallery(CGContents* contents) : contents(contents) { Set(true); }
    ~TApplyingGallery() { Set(false); }
    // Not copyable: the end of a copy would clear the bit while the original is still in use.
    TApplyingGallery(const TApplyingGallery&) = delete;
    TApplyingGallery& operator=(const TApplyingGallery&) = delete;

private:
    void Set(bool on) {
        // The type is asked for anew both times, because the entry may put another type in place
        // in between. The bit is then cleared on the type the chart has at the end.
        if (CGType* type = contents->GetType())
            type->SetOptions(on ? (type->Options() | kTypeApplyingGallery)
                                : (type->Options() & ~kTypeApplyingGallery));
    }
    CGContents* contents;
};

} // namespace

void CGModule::ExecuteGalleryEntry(CGContents* contents, uint32_t groupTag, int16_t n) {
    TGGallerySave entry;
    if (!contents || !GetGalleryEntry(groupTag, n, &entry)) return;
    {
        // The inner block ends the bit's life before SmartSort below, which must find the type no
        // longer marked as being under a gallery entry. An error from the entry is swallowed, and
        // the sort still follows.
        TApplyingGallery applying(contents);
        try {
            ExecuteGalleryEntry(contents, entry.resourceId, entry.domain, 0);
        } catch (CException* e) {
            e->Release();
        }
    }
    if (CGType* type = contents->GetType()) type->SmartSort();
}

void CGModule::ExecuteGalleryBase(CGContents* contents, uint32_t graphType) {
    if (!contents) return;
    for (const TGGraphTypeRecord& r : graphTypes) {
        // A record without a base entry does not end the search; the first one of this type that
        // has a base is used, in its own domain. Mode 1 keeps the chart's type and data, as the
        // type is already in place here.
        if (r.tag != graphType || r.baseEntry == 0) continue;
        {
            TApplyingGallery applying(contents);
            try {
                ExecuteGalleryEntry(contents, r.baseEntry, r.domain, 1);
            } catch (CException* e) {
                e->Release();
            }
        }
        if (CGType* type = contents->GetType()) type->SmartSort();
        return;
    }
}

// ---- the gallery icon converter ----

void ConvertGalleryRecordToIcon(const TValue* source, TValue* destination, uint32_t) {
    CGModule* module = CGModule::sCGModule;
    if (!source || !destination || !module) ThrowError(kCgMissingElement);
    // A conversion may be asked for before anything else has read the tables. Once they are filled
    // the call returns at once.
    module->BuildLists();
    const auto* record = static_cast<const TRecord*>(static_cast<const TSimpleValue*>(source));
    TValue* group = record->LookupElement(kCgElemGalleryGroup);
    TValue* entry = record->LookupElement(kCgElemGalleryEntry);
    // One of the two may have been found, so both are handed to FreeValue before the throw;
    // otherwise the one found would be lost.
    if (!group || !entry) {
        TValue::FreeValue(&group);
        TValue::FreeValue(&entry);
        ThrowError(kCgMissingElement);
    }
    // Both numbers are copied out before the elements that hold them are freed.
    const uint32_t tag = static_cast<uint32_t>(group->payload);
    const auto n = static_cast<int16_t>(entry->payload);
    TValue::FreeValue(&group);
    TValue::FreeValue(&entry);
    TResSpec icon;
    // With no such entry, `icon` stays as it was constructed and is what the destination gets.
    module->GetGalleryEntryIcon(tag, n, &icon);
    destination->Set(kTypeResSpec, &icon, sizeof icon, false);
}

namespace {

// Its construction, when the module is loaded, makes the conversion from a record to a gallery
// icon known; nothing else here refers to it.
const TConverterRegistrator sGalleryIconConverter(kTypeRecord, kTypeCgGalleryIcon,
                                                  &ConvertGalleryRecordToIcon);

} // namespace

// ---- the lists panels and menus see ----

namespace {

// The order binds three places: the counts in RegisterLists, the places in `uiLists`, and the
// lookup in RegisteredList and AnswerListQuery. An id added or moved here must be added or moved
// in the counts too.
constexpr uint32_t kCgListIds[] = {kCgListGraphTypes, kCgListDisplayerGroups,
                                   kCgListScalings,   kCgListValueListKinds,
                                   kCgListGallery,    kCgListGalleryGroups};

bool CgListFilter(TListFilterData* data) {
    if (data->code != kFilterGetElementProperty || !data->value || !CGModule::sCGModule)
        return false;
    // The list's element holds the record's position in its table, and that, not the element's own
    // index, goes into the query. If nothing is read it stays 0, which AnswerListQuery refuses.
    int32_t position = 0;
    static_cast<CFixedList*>(data->list)->GetAt(data->index, &position);
    data->result =
        CGModule::sCGModule->AnswerListQuery(data->list, position, data->tag, data->value);
    // True tells the list that the query is answered; a refused one gives false.
    return data->result == 0;
}

void SetName(TValue* out, const TempRef<CStr>& name) {
    // The answer gets a copy, so whoever changes it does not change the table's name. A record
    // without a name answers with an empty string.
    CStr* copy = name ? CStr::Create(*name.Get()) : new CStr;
    out->Set(copy, kCStrClassTag);
    copy->Release();
}

void SetIcon(TValue* out, int16_t icon, CDomain* domain) {
    const TResSpec spec{icon, nullptr, domain};
    out->Set(kTypeResSpec, &spec, sizeof spec, false);
}

} // namespace

void CGModule::RegisterLists() {
    // In the order of kCgListIds. The last count is of the group names, as the headers have no
    // table of their own.
    const size_t counts[] = {graphTypes.size(), groups.size(),
                             scalings.size(),   valueLists.size(),
                             gallery.size(),    static_cast<size_t>(galleryGroupNames->Count())};
    uiLists.clear();
    for (size_t k = 0; k < std::size(kCgListIds); ++k) {
        TempRef<CList> list(new CFixedList(nullptr, sizeof(int32_t), 4, 0, 0, 0));
        list->SetFilter(&CgListFilter);
        // Three scalings give a list of 1, 2, 3. Names and icons are not stored in it but fetched
        // through the filter when asked for.
        for (int32_t i = 1; i <= static_cast<int32_t>(counts[k]); ++i)
            static_cast<CFixedList*>(list.Get())->InsertBefore(0x7FFFFFFF, &i, true);
        // Without an application the lists are still made and kept, so RegisteredList finds them.
        if (gApplication) gApplication->RegisterObject(kCgListIds[k], list.Get());
        uiLists.push_back(list);
    }
}

void CGModule::UnregisterLists() {
    if (graphTypes.empty() || uiLists.empty()) return;
    if (gApplication)
        for (uint32_t id : kCgListIds)
            gApplication->UnRegisterObject(id);
    // Dropped after the application has let go of the ids, so no id is left pointing at a list
    // whose last reference ends here.
    uiLists.clear();
}

CList* CGModule::RegisteredList(uint32_t id) const {
    // Empty until RegisterLists has run, so the answer is null before that. The list stays the
    // module's; no reference is added.
    for (size_t k = 0; k < uiLists.size(); ++k)
        if (kCgListIds[k] == id) return uiLists[k].Get();
    return nullptr;
}

int32_t CGModule::AnswerListQuery(const CList* list, int32_t index, uint32_t query,
                                  TValue* out) const {
    // The number of lists stands for not found, being one past the last valid place.
    size_t which = uiLists.size();
    for (size_t k = 0; k < uiLists.size(); ++k)
        if (uiLists[k].Get() == list) which = k;
    if (which == uiLists.size() || index < 1 || !out) return kStatusPropertyRefused;
    const auto at = static_cast<size_t>(index - 1);
    const uint32_t id = kCgListIds[which];
    // A tag, a name and (for the kinds that show one) an icon, as the query asks.
    const auto answer = [&](uint32_t tag, const TempRef<CStr>& name, bool withIcon, int16_t icon,
                            CDomain* domain) {
        if (query == kCgListQueryTag)
            out->Set(kTypeTag, tag);
        else if (query == kCgListQueryName)
            SetName(out, name);
        else if (query == kCgListQueryIcon && withIcon)
            SetIcon(out, icon, domain);
        else
            return kStatusPropertyRefused;
        return int32_t{0};
    };
    if (id == kCgListGraphTypes && at < graphTypes.size()) {
        const TGGraphTypeRecord& r = graphTypes[at];
        return answer(r.tag, r.name, true, r.icon, r.domain);
    }
    if (id == kCgListDisplayerGroups && at < groups.size()) {
        const TGDisplayerGroup& r = groups[at];
        return answer(r.tag, r.name, true, r.icon, nullptr);
    }
    if (id == kCgListScalings && at < scalings.size()) {
        const TGScalingRecord& r = scalings[at];
        return answer(r.scaling, r.name, true, r.icon, nullptr);
    }
    if (id == kCgListValueListKinds && at < valueLists.size()) {
        const TGValueListRecord& r = valueLists[at];
        // These kinds have no icon, so that query is refused. Hidden kinds answer with their real
        // tag here, unlike in GetExternalValueListInfo.
        return answer(r.externalTag, r.name, false, 0, nullptr);
    }
    if (id == kCgListGallery && at < gallery.size()) {
        // Gallery records are known by their position, so the tag query gives the index itself as
        // a 16-bit value. They have no name to give, and that query is refused.
        if (query == kCgListQueryTag)
            out->Set(kTypeIndex16, static_cast<uint16_t>(index));
        else if (query == kCgListQueryIcon)
            SetIcon(out, gallery[at].icon, gallery[at].domain);
        else
            return kStatusPropertyRefused;
        return 0;
    }
    if (id == kCgListGalleryGroups && index <= galleryGroupNames->Count()) {
        if (query == kCgListQueryTag)
            out->Set(kTypeIndex16, static_cast<uint16_t>(index));
        else if (query == kCgListQueryName)
            SetName(out, TempRef<CStr>(galleryGroupNames->GetAt(index, nullptr)));
        else if (query == kCgListQueryIcon && at < gallery.size())
            SetIcon(out, gallery[at].icon, gallery[at].domain);
        else
            return kStatusPropertyRefused;
        return 0;
    }
    return kStatusPropertyRefused;
}
