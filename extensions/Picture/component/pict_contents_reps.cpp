// The picture's screen representations: the choice of the best one for a view, the request of
// a better one from the module, the taking over of a finished one, and their disposal.
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_rep_choice.h"
#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "components/component_list/component_list.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/document.h"
#include "ui/views/view_list.h"

#include <algorithm>
#include <ctime>

namespace {

// Reader options of a representation: colourised, a first quick one.
constexpr uint16_t kRepReaderPlain = 2;
constexpr uint16_t kRepReaderColorized = 3;
constexpr uint16_t kRepReaderQuick = 4;
// The crop of a picture shown whole.
constexpr TRect kWholeCrop = {0, 0, 32767, 32767};
constexpr uint16_t kInfoWholePicture = 0x0200;
constexpr uint16_t kColorizeFlag = 0x0010;

// Plain is 2 and colourised 3, while quick is a bit of its own, so a colourised quick
// representation is opened with 3 | 4 = 7. RequestScreenRep tests that bit later on the open
// reader to see that the representation is still a provisional one.
uint16_t RepReaderOptions(const TScreenRepMatch& match) {
    return uint16_t(((match.flags & kMatchFlagColorized) ? kRepReaderColorized : kRepReaderPlain) |
                    ((match.flags & kMatchFlagQuick) ? kRepReaderQuick : 0));
}

uint32_t Now() {
    return uint32_t(std::time(nullptr));
}

// Builds the record that is stored with a representation and compared with the picture at each
// later choice. The crop comes from the caller and the time of last use is the moment of the call;
// everything else is copied from the description the representation was made for.
TScreenRepMatch MatchOf(const TRect& crop, const TScreenRepDescription* desc) {
    TScreenRepMatch m;
    m.crop[0] = crop.left;
    m.crop[1] = crop.top;
    m.crop[2] = crop.right;
    m.crop[3] = crop.bottom;
    m.width = desc->width;
    m.height = desc->height;
    m.depthClass = desc->depthClass;
    m.colorMode = desc->colorMode;
    m.lastUse = Now();
    // A description marked pending leaves the quick flag in the stored record. That is how a first
    // provisional representation is recognised once it is in the list, and why RequestScreenRep
    // goes on asking for a final one while it is shown.
    m.flags = int16_t(((desc->drawFlags & kScreenRepColorize) ? kMatchFlagColorized : 0) |
                      (desc->pending ? kMatchFlagQuick : 0));
    m.color.kind = desc->colorKind;
    for (int i = 0; i < 4; ++i)
        m.color.components[i] = desc->color[i];
    m.profileFlags = desc->profileFlags;
    m.profiles = desc->profiles;
    return m;
}

} // namespace

// ---- readers ----

CPictReader* CPictContents::NewReaderOfClass(uint32_t readerClass) {
    // The constructor is looked up by class tag and called with 0 for its argument. The caller
    // owns the new reader and must release it; a missing constructor list or an unknown tag gives
    // nullptr.
    TGenericFunction fn = nullptr;
    if (!gConstructorList || !gConstructorList->FindConstructor(readerClass, &fn) || !fn)
        return nullptr;
    CObject* made = reinterpret_cast<CObject* (*)(uintptr_t)>(fn)(0);
    auto* reader = dynamic_cast<CPictReader*>(made);
    // The class found under the tag may turn out not to be a reader. Nothing else holds the object
    // then, so it is released here.
    if (!reader && made) made->Release();
    return reader;
}

// Returns a reader the caller must give back with ReleaseAccess, or nullptr when the object is
// empty, the property is missing or no reader class is known for its type. A failure while the
// reader is initialised is passed on to the caller, so callers that want to try something else
// have to catch it.
CPictReader* CPictContents::AcquireValueReader(const RItem& object, const char* property,
                                               uint16_t options) {
    RItem value;
    if (object.IsEmpty() || !object.SubItem(&value, property, kItemMarkerValue, false))
        return nullptr;
    // A value that is already being read has its reader as owner, and that one is shared. The
    // options of this call are not applied then: the reader keeps those it was opened with.
    if (auto* owner = dynamic_cast<CPictReader*>(value.Owner())) return owner->AcquireAccess();
    const char* type = value.Type();
    const TPictTypeRow& row = PictTypeByName(type ? type : "");
    if (row.type == 0) return nullptr;
    CPictReader* reader = NewReaderOfClass(row.readerClass);
    if (!reader) return nullptr;
    try {
        reader->Initialize(&value, nullptr, nullptr, nullptr, 0, options);
    } catch (CException*) {
        reader->Release();
        throw;
    }
    // The access is taken before the creating reference is dropped, so the reader has a holder
    // throughout.
    CPictReader* access = reader->AcquireAccess();
    reader->Release();
    return access;
}

CPictReader* CPictContents::AcquireOrgRepReader() {
    return AcquireValueReader(pictDataItem, kPropOriginalScreenRep, 0);
}

// Tries the kept data, then the linked file, then the original screen representation. The link is
// considered only when there is no kept data: data without the skill leads straight to the
// original representation. Each reader that fails the test is given back before the next is tried,
// and the one returned is the caller's to release.
CPictReader* CPictContents::AcquireReaderWithSkill(uint16_t skill) {
    CPictReader* data = AcquireOrgReader(kPictOrgKeptOnly);
    if (data) {
        if (data->CheckSkills(skill, this)) return data;
        data->ReleaseAccess();
    } else if (CPictReader* info = AcquireLinkReaderInformation()) {
        // The linked file is opened only when a reader of its type has the skill.
        const bool skilled = info->CheckSkills(skill, this);
        info->ReleaseAccess();
        CPictReader* linked = nullptr;
        try {
            if (skilled) linked = AcquireLinkReader(true);
        } catch (CException* e) {
            // A linked file that is not there leaves the original screen representation.
            if (e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release();
        }
        if (linked && linked->CheckSkills(skill, this)) return linked;
        if (linked) linked->ReleaseAccess();
    }
    CPictReader* rep = AcquireOrgRepReader();
    if (rep) {
        if (rep->CheckSkills(skill, this)) return rep;
        rep->ReleaseAccess();
    }
    return nullptr;
}

// Takes the first entry of the list without comparing qualities. An entry whose match data could
// not be read is accepted untested and opened with the plain options; one whose data were read
// must still fit the picture's crop and colour.
CPictReader* CPictContents::GetFirstRepReader() {
    std::vector<TScreenRepEntry> entries;
    try {
        entries = ScreenRepEntries(pictDataItem);
    } catch (CException* e) {
        e->Release();
    }
    if (!entries.empty() && (!entries[0].matchRead || CanUseScreenRep(entries[0].match))) {
        CPictReader* reader = AcquireValueReader(
            entries[0].item, kPropScreenRep,
            entries[0].matchRead ? RepReaderOptions(entries[0].match) : kRepReaderPlain);
        if (reader) return reader;
    }
    return AcquireOrgRepReader();
}

// ---- the choice ----

TMatchColor CPictContents::ColorizeColor() {
    TMatchColor colour;
    TDirectColor direct;
    // Without a draw style, or with one that yields no colour, the default TMatchColor is
    // returned.
    if (drawStyleIndex != 0 && DrawStyleToColor(nullptr, &direct, false)) {
        colour.kind = direct.kind;
        for (int i = 0; i < 4; ++i)
            colour.components[i] = direct.components[i];
    }
    return colour;
}

// The global qualifier is needed: inside the class the bare name finds this one-parameter member,
// not the function with four. The colour is worked out anew at each call, which is why the loops
// in this class compute it once and call the global function themselves.
bool CPictContents::CanUseScreenRep(const TScreenRepMatch& match) {
    return ::CanUseScreenRep(match, cropRect, pictInfo, ColorizeColor());
}

// On entry *quality is the least quality accepted, on return that of the reader found; *count
// receives the number of representations present, and size may be null. When a list exists but
// nothing in it can be used, nullptr comes back with *quality and *size untouched. A reader
// returned must be released by the caller.
CPictReader* CPictContents::GetMatchedReader(TScreenRepDescription* desc, int32_t* quality,
                                             int* count, TPoint* size) {
    std::vector<TScreenRepEntry> entries;
    try {
        entries = ScreenRepEntries(pictDataItem);
    } catch (CException* e) {
        // An unreadable list counts as none.
        e->Release();
    }
    RItem list;
    // The list is looked for separately because empty entries could also mean an unreadable list.
    // Only a list that is not there at all leads to the original screen representation, which then
    // counts as one representation of quality 0.
    const bool hasList = !pictDataItem.IsEmpty() &&
                         pictDataItem.SubItem(&list, kPropScreenRepList, kTypeScreenRepList, false);
    if (!hasList) {
        *count = 0;
        CPictReader* org = AcquireOrgRepReader();
        if (org) {
            *quality = 0;
            *count = 1;
            if (size) {
                TPictDescription info;
                // The size is 16.16 fixed point and is rounded to whole units: a width of
                // 0x00648000, which is 100.5, plus 0x8000 is 0x00650000 and gives 101.
                org->GetInfo(this, &info);
                *size = TPoint((info.width + 0x8000) >> 16, (info.height + 0x8000) >> 16);
            }
        }
        return org;
    }
    *count = int(entries.size());
    // Tells RequestScreenRep that a perfect representation exists but could not be opened. It
    // stays set only when the search ends without any reader, since a later success clears it
    // again.
    unreadableBest = false;
    const TMatchColor colour = ColorizeColor();
    std::vector<bool> unreadable(entries.size(), false);
    const int32_t minimum = *quality;
    // Each failed pass marks one more entry as unreadable and the filter then rejects it, so the
    // search moves on to the next best and ends with a reader or with no choice left.
    for (;;) {
        const TScreenRepChoice choice = ChooseScreenRep(
            entries, *desc, minimum,
            [&](const TScreenRepEntry& e) {
                // The entry's index is recovered from its address. This holds only while the
                // chooser passes references into this very vector and the vector is not changed
                // during the loop.
                return !unreadable[size_t(&e - entries.data())] &&
                       ::CanUseScreenRep(e.match, cropRect, pictInfo, colour);
            },
            nullptr);
        if (choice.index < 0) return nullptr;

        const TScreenRepEntry& chosen = entries[size_t(choice.index)];
        CPictReader* reader = nullptr;
        try {
            reader =
                AcquireValueReader(chosen.item, kPropScreenRep, RepReaderOptions(chosen.match));
        } catch (CException* e) {
            e->Release();
        }
        if (reader) {
            unreadableBest = false;
            *quality = choice.quality;
            if (size) *size = TPoint(chosen.match.width, chosen.match.height);
            return reader;
        }
        unreadable[size_t(choice.index)] = true;
        if (choice.quality >= kRepQualityPerfect) unreadableBest = true;
    }
}

// Returns the best representation there is now and, if it is not good enough, has a better one
// made. In a thumbnail document that happens within the call; otherwise the module is asked and
// the view is served by what is already there. nullptr means there is nothing fit to draw at the
// moment. The caller releases the reader.
CPictReader* CPictContents::RequestScreenRep(const TScreenRepInfo& info, CPictView* view) {
    TScreenRepDescription desc;
    const TMatchColor colour = ColorizeColor();
    desc.colorKind = colour.kind;
    for (int i = 0; i < 4; ++i)
        desc.color[i] = colour.components[i];
    TColor asColor;
    asColor.kind = colour.kind;
    for (int i = 0; i < 4; ++i)
        asColor.components[i] = colour.components[i];
    const TPixelType& type = pictInfo.pixelType;
    const bool colourised = (pictInfo.contentFlags & kColorizeFlag) != 0;
    // A one-bit picture with the flag is colourised whatever the colour, black included. A deeper
    // picture without the colour flag is colourised only when the colour is not black.
    if ((type.bitsPerPixel == 1 && type.bitsPerChannel == 1 && colourised) ||
        (!(type.flags & kPixelColor) && colourised && !asColor.IsBlack()))
        desc.drawFlags |= kScreenRepColorize;
    if (!noRepLimit && (repLimitWidth == 0 || repLimitHeight == 0)) {
        // "No limit" is set before the attempt, so an exception, a missing reader or a refusal by
        // the module all leave the picture unlimited, and the costly search for a skilled reader
        // is not repeated at every request.
        noRepLimit = 1;
        repLimitWidth = repLimitHeight = 0;
        try {
            TTempPictReader skilled(AcquireReaderWithSkill(kPictSkillRepresent));
            if (skilled.Get() && CPictModule::sPictModule) {
                TPoint size, resolution;
                GetPictureSize(true, &size);
                GetPictureResolution(&resolution);
                if (CPictModule::sPictModule->GetUpperScreenRepLimit(
                        &size, &resolution, &repLimitWidth, &repLimitHeight))
                    noRepLimit = 0;
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    desc.depthClass = ScreenRepDepthClass(info.depth, info.color != 0, type, repColorMode);
    desc.width = info.width;
    desc.height = info.height;
    if (CPictModule::sPictModule)
        CPictModule::sPictModule->AdaptLowerScreenRepLimit(&desc.width, &desc.height);
    // The upper limit is applied last and so wins over the module's lower one: with a limit of
    // 800, a wanted width of 1200 becomes 800, and one of 600 stays.
    if (!noRepLimit) {
        desc.width = std::min(desc.width, repLimitWidth);
        desc.height = std::min(desc.height, repLimitHeight);
    }
    int32_t quality = 0;
    int count = 0;
    TPoint size;
    CPictReader* reader = GetMatchedReader(&desc, &quality, &count, &size);
    // After a failure no new representation is requested. One that already exists is still used,
    // and the view is told of the failure only when there is nothing to show.
    if (repFailed) {
        if (!reader && view) view->ScreenRepGenerationFailed(repFailure);
        return reader;
    }
    const TRect crop = (pictInfo.infoFlags & kInfoWholePicture) ? kWholeCrop : cropRect;
    CDocument* document = Document();
    if (document && document->ThumbnailFlag()) {
        if (!reader) {
            try {
                TTempPictReader skilled(AcquireReaderWithSkill(kPictSkillRepresent));
                TempRef<CItemContainer> container;
                Sorvex::IItemRecord* own = ClusterItem();
                container.Attach(own ? own->ItemContainer() : nullptr);
                RItem made;
                if (skilled.Get() &&
                    skilled->CreateScreenRep(&made, &desc, &crop, nullptr, container.Get(), this)) {
                    AddScreenRep(made, &desc, false);
                    // GetMatchedReader reads quality as its minimum, so it must go in as 0 again.
                    // The second search finds the new representation through the list, by the same
                    // test as any other.
                    quality = 0;
                    reader = GetMatchedReader(&desc, &quality, &count, &size);
                }
            } catch (CException* e) {
                e->Release();
            }
        }
    } else {
        // A quick representation is provisional: even with perfect quality it does not stop the
        // request for a final one.
        const bool quick = reader && (reader->Options() & kRepReaderQuick);
        // A perfect representation that no reader of the program reads is not made again.
        if (!reader && unreadableBest) return nullptr;
        if (!(reader && quality >= kRepQualityPerfect && !quick)) {
            // Only when there is nothing to show yet is a quick representation asked for; with a
            // reader at hand the final one is requested directly.
            desc.pending = reader ? 0 : 1;
            if (CPictModule::sPictModule && view)
                CPictModule::sPictModule->LaunchRepCreation(this, view, desc, crop);
            // A poor representation that is also too small in either direction is not drawn, but
            // given back at once. The request for a better one has already gone out above.
            if (reader && quality < kRepQualityPoor &&
                (size.x < desc.width || size.y < desc.height)) {
                reader->ReleaseAccess();
                return nullptr;
            }
        }
    }
    // Keeps the list of representations in use, from which DisposeScreenReps tells used from
    // unused ones. Quick ones are left out. An empty list takes any representation; a single entry
    // below perfect is replaced by one at least as good; in other cases only perfect ones are
    // added.
    if (reader && !(reader->Options() & kRepReaderQuick)) {
        const uint32_t id =
            reader->DataItem().IsEmpty() ? 0 : reader->DataItem().MainItem().Record()->ItemID();
        // An item is recorded once. The cluster is marked dirty while fewer representations are
        // used than present: with three present, recording the first marks it, recording the third
        // does not.
        const auto record = [&]() {
            for (const TUsedScreenRep& used : usedReps)
                if (used.itemID == id) return;
            usedReps.push_back({id, quality});
            if (int(usedReps.size()) < count) SetClusterDirty();
        };
        if (usedReps.size() == 1 && usedReps[0].quality < kRepQualityPerfect) {
            if (quality >= usedReps[0].quality) {
                usedReps.clear();
                record();
            }
        } else if (!usedReps.empty()) {
            if (quality >= kRepQualityPerfect) record();
        } else {
            record();
        }
    }
    return reader;
}

// ---- adding and disposing ----

void CPictContents::AddScreenRep(const RItem& repItem, const TScreenRepDescription* desc,
                                 bool quiet) {
    // The match data are written to the item before it enters the list, so that no choice meets an
    // entry without them. They carry the picture's present crop, which means the representation
    // must have been made for that crop.
    if (repItem.IsEmpty() || !desc) return;
    RItem rep = repItem.MainItem();
    const TScreenRepMatch match = MatchOf(cropRect, desc);
    const char* typeName = nullptr;
    // WriteMatchData also decides the type name, so it has to run before the property is created
    // under that type below.
    const std::vector<uint8_t> bytes =
        WriteMatchData(match, desc->matchValue != nullptr, &typeName);
    RItem value;
    if (!rep.SubItem(&value, kPropScreenRepMatchData, typeName, true))
        ThrowError(kStatusBadParameter);
    value.SetSize(int32_t(bytes.size()), kAllocThrow);
    value.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    // A picture that has no data item yet gets one in the container of its own cluster; without a
    // container there is nowhere to keep the list and the call throws.
    if (pictDataItem.IsEmpty()) {
        Sorvex::IItemRecord* own = ClusterItem();
        TempRef<CItemContainer> container;
        container.Attach(own ? own->ItemContainer() : nullptr);
        if (!container.Get()) ThrowError(kStatusMissing);
        pictDataItem.New(container.Get(), 0, 0);
        SetClusterDirty();
    }
    std::vector<TScreenRepEntry> entries;
    try {
        entries = ScreenRepEntries(pictDataItem);
    } catch (CException* e) {
        e->Release();
    }
    // Disposal writes a new list, so the entries read before it are out of date. They are read
    // again, or the disposed items would be written back below.
    if (int(entries.size()) > kScreenRepListMax) {
        DisposeScreenReps(kDisposeListFull);
        entries.clear();
        try {
            entries = ScreenRepEntries(pictDataItem);
        } catch (CException* e) {
            e->Release();
        }
    }
    std::vector<RItem> items;
    for (const TScreenRepEntry& e : entries)
        items.push_back(e.item);
    items.push_back(rep);
    WriteScreenRepItems(&pictDataItem, items);
    // Quiet leaves out the notice to this picture's views and to the pictures that share its data.
    if (!quiet) {
        UpdateReaders(-1);
        TellSharingPictures();
    }
    // A one-time request, cleared once served. Unless the call is quiet, the views have chosen
    // their readers anew by now; the order matters because DisposeScreenReps keeps a
    // representation that is still open.
    if (replaceRepsOnAdd) {
        DisposeScreenReps(kDisposeKeepLast);
        replaceRepsOnAdd = false;
    }
    Changed(0, true);
    SetNitDirty();
}

void CPictContents::TellSharingPictures() {
    // The use count says how many holders there are to find: with a count of 3 the walk looks for
    // two others, and components met after the second are passed over. A count below 2 means that
    // nobody else has to be told.
    Sorvex::IItemRecord* record = pictDataItem.Record();
    const int32_t uses = record ? record->StoredUseCount() : 0;
    if (uses < 2) return;
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    auto* list = document ? dynamic_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) return;
    // The other holders of the data, in the list's order, until all of them were found.
    struct TWalk {
        CPictContents* self;
        int32_t left;
    } walk{this, uses - 1};
    list->Walk(
        kCPictContentsClassTag,
        [](CObject* component, void* data) {
            auto* w = static_cast<TWalk*>(data);
            auto* other = dynamic_cast<CPictContents*>(component);
            if (w->left <= 0 || !other || other == w->self || !other->SharesDataWith(w->self))
                return;
            --w->left;
            other->UpdateReaders(-1);
        },
        &walk);
}

// Which entries go is decided by ScreenRepsToDispose from the selection and the context; this
// method supplies the answers and carries out the removal. A chosen entry may still stay if a
// reader holds it open. The lambdas index into entries, so that vector must not change before the
// loop is done.
uint32_t CPictContents::DisposeScreenReps(uint16_t selection) {
    std::vector<TScreenRepEntry> entries;
    try {
        entries = ScreenRepEntries(pictDataItem);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    if (entries.empty()) return 0;
    const TMatchColor colour = ColorizeColor();
    // A representation is open when its value has a reader as owner, the same sign by which
    // AcquireValueReader shares a reader.
    const auto openBy = [&](int i) {
        RItem value;
        return entries[size_t(i)].item.SubItem(&value, kPropScreenRep, kItemMarkerValue, false) &&
               dynamic_cast<CPictReader*>(value.Owner()) != nullptr;
    };
    TDisposeContext context;
    context.repColorMode = repColorMode;
    context.usable = [&](const TScreenRepEntry& e) {
        return ::CanUseScreenRep(e.match, cropRect, pictInfo, colour);
    };
    context.open = openBy;
    context.used = [&](int i) {
        const uint32_t id = entries[size_t(i)].item.Record()->ItemID();
        return std::any_of(usedReps.begin(), usedReps.end(),
                           [id](const TUsedScreenRep& u) { return u.itemID == id; });
    };
    context.hasUsedList = !usedReps.empty();
    const std::vector<int> chosen = ScreenRepsToDispose(entries, selection, context);
    if (chosen.empty()) return 0;
    std::vector<bool> gone(entries.size(), false);
    for (const int i : chosen) {
        RItem& item = entries[size_t(i)].item;
        const uint32_t id = item.Record()->ItemID();
        usedReps.erase(std::remove_if(usedReps.begin(), usedReps.end(),
                                      [id](const TUsedScreenRep& u) { return u.itemID == id; }),
                       usedReps.end());
        // With this picture as the last holder, the views first drop their cached reader; if the
        // value is still open after that, someone else is reading it and the entry stays in the
        // list. An item with more holders only loses this picture's use.
        if (item.Record()->StoredUseCount() <= 1) {
            RItem value;
            if (item.SubItem(&value, kPropScreenRep, kItemMarkerValue, false))
                if (auto* reader = dynamic_cast<CPictReader*>(value.Owner()))
                    ClearReaderCaches(reader);
            if (openBy(i)) continue;
            item.Record()->ChangeUseCount(false);
            gone[size_t(i)] = true;
        } else {
            item.Record()->ChangeUseCount(false);
            gone[size_t(i)] = true;
        }
    }
    // The entries that remain are written back in their old order.
    std::vector<RItem> kept;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!gone[i]) kept.push_back(entries[i].item);
    WriteScreenRepItems(&pictDataItem, kept);
    return 0;
}

// Takes over the caller's reference to the text: it is stored without a further AddRef, and the
// previous text is released. From then on RequestScreenRep launches nothing for this picture.
void CPictContents::SetRepFailure(bool linkMissing, CStr* text) {
    repFailed = true;
    if (repFailure) repFailure->Release();
    repFailure = text;
    if (linkMissing) {
        pictInfo.infoFlags &= uint16_t(~(0x0001 | 0x0040));
        SetNitDirty();
    }
}

// ---- views ----

void CPictContents::AddView(CPictView* view) {
    // views is either a single view or a list of them, as viewsIsList tells. The two belong
    // together, which is why both addresses are passed here and each walk over the views gets
    // both.
    ViewsAddView(&views, &viewsIsList, view, false);
}

void CPictContents::RemoveView(CPictView* view) {
    ViewsRemoveView(&views, &viewsIsList, view, false);
}

namespace {

// The upper two bits of the parameter choose the test and the lower sixteen carry the index. For
// container 5 the parameter is 0xC0000005: shifted by 30 it gives 3, and masked it gives 5.
bool ViewOfIndex(CObject* element, uint32_t parameter) {
    auto* view = dynamic_cast<CPictView*>(element);
    if (!view) return false;
    const int32_t index = view->ContainerIndex();
    switch (parameter >> 30) {
    case 1:
        return index == 0;
    case 2:
        return index != 0;
    case 3:
        return index == int32_t(parameter & 0xFFFF);
    default:
        return true;
    }
}

constexpr uint32_t kFilterAll = 0;
constexpr uint32_t kFilterOwn = 1u << 30;
constexpr uint32_t kFilterContainers = 2u << 30;
constexpr uint32_t kFilterIndex = 3u << 30;

} // namespace

// An index takes precedence over the kind of view. No views at all gives nullptr, while an unknown
// kind gives an iterator over nothing, so callers have to check for null. The iterator is
// allocated here for the caller.
TIterator* CPictContents::GetViewsIterator(const TValue* index, uint32_t viewKind) {
    if (!views) return nullptr;
    uint32_t filter = kFilterAll;
    if (index) {
        filter = kFilterIndex | (uint32_t(index->GetIndex()) & 0xFFFF);
    } else if (viewKind == kPictViewsOwnWindow) {
        filter = kFilterOwn;
    } else if (viewKind == kPictViewsInContainer) {
        filter = kFilterContainers;
    } else if (viewKind != 0) {
        return new TViewsIterator(nullptr, false);
    }
    return new TViewsIterator(views, viewsIsList, &ViewOfIndex, filter);
}

// A negative index reaches the views of all containers. Each view then picks its reader anew,
// which is needed after the list of representations has changed.
void CPictContents::UpdateReaders(int32_t index) {
    if (!views) return;
    TViewsIterator it(views, viewsIsList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element)) {
        auto* view = dynamic_cast<CPictView*>(element);
        if (view && (index < 0 || view->ContainerIndex() == index)) view->UpdateReader();
    }
}

// A null reader clears the cache of each view; otherwise only the views that hold this reader are
// touched. DisposeScreenReps relies on this to get a representation closed before removing it.
void CPictContents::ClearReaderCaches(CPictReader* reader) {
    if (!views) return;
    TViewsIterator it(views, viewsIsList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element)) {
        auto* view = dynamic_cast<CPictView*>(element);
        if (view && (!reader || view->CachedReader() == reader)) view->ClearReaderCache();
    }
}

void CPictContents::ViewsInvalidate(int) {
    if (!views) return;
    TViewsIterator it(views, viewsIsList);
    CObject* element = nullptr;
    while (it.PlusPlus(&element)) {
        auto* view = dynamic_cast<CPictView*>(element);
        if (!view) continue;
        // Hidden views lose their cache as well, so that they do not come back with an old reader;
        // only those visible on screen need to be redrawn.
        view->ClearReaderCache();
        if (view->VisibleOnScreen()) view->InvalidateView(nullptr);
    }
}
