// The picture's descriptive properties: its texts (type, state, colour space), the lists of
// types and classes it offers, the screening values it keeps of its own, the colour mode of its
// representations, and the writes that replace parts of its description (natural size,
// resolution, pixel type, picture type, crop, subtext) or its fill style.
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "transfer/tokens/token_data.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/list.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_registrations.h"
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/module_entry.h"
#include "graphics/colour_management/profile_finder.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

#include <cmath>

namespace {

// The lists a picture offers: the types it gives, the types and classes it is made from.
constexpr uint32_t kPropTypesGiven = 0x0007D0DA;
constexpr uint32_t kPropTypesGivenToo = 0x0007D0EA;
constexpr uint32_t kPropValueTypes = 0x0007D0FA;
constexpr uint32_t kPropFlavours = 0x0008D82A;
constexpr uint32_t kTypeRefusedFlavour = 0x00064040;
constexpr uint32_t kPropViewObject = 0x00065042;
constexpr uint32_t kPropPrintHandler = 0x0008709A;
constexpr uint16_t kTypeInfoPictFlavour = 32;
// The texts: the pixel description, the state, the colour-space name, the type.
constexpr uint32_t kPropPixelText = 0x0170C03A;
constexpr uint32_t kPropStateText = 0x0170C04A;
constexpr uint32_t kPropColourSpaceName = 0x0170C88A;
constexpr uint32_t kPropTypeText = 0x0170C92A;
// Strings of the state text (list 6521): absent, present, link not in order; the import
// profile's kinds (none, embedded, built in, a file); the clip path.
constexpr int32_t kStrStateAbsent = 1;
constexpr int32_t kStrStatePresent = 2;
constexpr int32_t kStrStateLinkNotInOrder = 3;
constexpr int32_t kStrProfileNone = 4;
constexpr int32_t kStrProfileEmbedded = 5;
constexpr int32_t kStrProfileBuiltIn = 6;
constexpr int32_t kStrProfileOther = 7;
constexpr int32_t kStrClipPath = 11;
// The type name with its subtext (list 6501).
constexpr int32_t kStrTypeWithSubtext = 19;
// The information text's parts (type, name, file, note), its options (the substitute's note,
// the extra text) and the strings of list 6501 it takes: no file information, substitute.
constexpr uint16_t kInfoPartType = 0x01;
constexpr uint16_t kInfoPartName = 0x02;
constexpr uint16_t kInfoPartFile = 0x04;
constexpr uint16_t kInfoPartNote = 0x08;
constexpr uint16_t kInfoSubstituteNote = 0x01;
constexpr uint16_t kInfoExtraText = 0x02;
constexpr int32_t kStrNoFileInformation = 1;
constexpr int32_t kStrSubstituteNote = 2;
// Screening: follows the document, the shape, the screen value and the frequency.
constexpr uint32_t kPropFollowsDocument = 0x0145491A;
constexpr uint32_t kPropScreenShape = 0x0170C96A;
constexpr uint32_t kPropScreenValue = 0x0170CA9A;
constexpr uint32_t kPropScreenFrequency = 0x0170CA8A;
constexpr uint32_t kTypeScreenValue = 0x01495800;
constexpr uint16_t kPictInfoScreening = 0x0008;
// Shape numbers from this one up carry a screen value and a frequency. Below it, reading or
// writing either gives kStatusNotAvailable.
constexpr int8_t kShapeWithFrequency = 2;
constexpr int32_t kStatusPictFrequencyTooSmall = static_cast<int32_t>(0x8170C878);
// The shape codes: screened by the printer, lines, dots.
constexpr uint32_t kShapePrinter = 0x43507373; // 'CPss'
constexpr uint32_t kShapeLines = 0x43506C6E;   // 'CPln'
constexpr uint32_t kShapeDots = 0x43506474;    // 'CPdt'
// Colour mode of the representations and its codes.
constexpr uint32_t kPropRepColourMode = 0x0170C94A;
// Indexed by repColorMode, so the order of the codes must match modes 0, 1 and 2. A mode added at
// the end also needs the range check in GetInfoProperty widened.
constexpr uint32_t kRepColourCodes[] = {0x7573416B, 0x436F436F, 0x53614D65}; // usAk CoCo SaMe
constexpr uint16_t kDisposeForColourMode = 512;
// Colourising of one-bit pictures; the info bit of pictures that can be colourised.
constexpr uint32_t kPropColorize = 0x0170CA3A;
constexpr uint16_t kPictInfoColorizable = 0x0002;
constexpr uint16_t kDisposeForColorize = 2048;
// Writes of the description.
constexpr uint32_t kPropNaturalSize = 0x0170CADA;
constexpr uint32_t kPropResolution = 0x0170CAEA;
constexpr uint32_t kPropBitDepth = 0x0170CAFA;
constexpr uint32_t kPropPixelTypeWord = 0x0170CB0A;
constexpr uint32_t kPropCropRect = 0x0170CB3A;
constexpr uint32_t kPropSubtext = 0x0170CC4A;
// The import profile: the reference itself, the profiles to choose from, the path of its file.
constexpr uint32_t kPropImportProfile = 0x0170CBAA;
constexpr uint32_t kPropProfileChoices = 0x0170CBBA;
constexpr uint32_t kPropProfilePath = 0x0170CCEA;
// The part naming the picture's embedded profile.
constexpr uint32_t kPictPartOwnProfile = 0x00230817;
constexpr uint32_t kSpaceRGB = 0x52474220;  // 'RGB '
constexpr uint32_t kSpaceCMYK = 0x434D594B; // 'CMYK'
constexpr uint32_t kSpaceLab = 0x4C616220;  // 'Lab '
constexpr uint16_t kDisposeForProfile = 0;
// Whether the data stay in the document (read here; kept or dropped by the link code).
constexpr uint32_t kPropKeepsData = 0x0007D27A;
// Fill styles of pictures that take draw styles.
constexpr uint16_t kFillStyleFlags = 256;
constexpr uint16_t kDisposeForFill = 4;
// Change flags of HandlePropChange.
constexpr uint32_t kChangeInvalidate = 0x80000000;
// The writes below pass this flag, and those that change how the picture is drawn (import profile,
// colourising, natural size, crop, fill) add kChangeInvalidate.
constexpr uint32_t kChangeStored = 0x40000000;
constexpr int32_t kStatusPictAnswered = 0x0003C0A8;
constexpr int32_t kStatusPictValueNotUnderstoodInfo = static_cast<int32_t>(0x8007D118);

// Reads a size or resolution given either as a point or as one number. The payload is followed as
// a pointer just when the type, the pointer and the size all fit; anything else is taken as a
// number for both axes, so 72 gives (72, 72).
TPoint PointOrNumber(const TValue* value) {
    if (value->Type() == kTypePoint && value->payload && value->size >= int16_t(sizeof(TPoint)))
        return *reinterpret_cast<const TPoint*>(value->payload);
    const Fixed f = value->GetFixed();
    return TPoint(f, f);
}

// A null out is allowed: callers pass it to learn whether a property is available without fetching
// its text.
void PutText(TValue* out, CStr* text) {
    if (out) out->Set(text, kCStrClassTag);
}

// Shape 2 gives the code for lines and 3 the one for dots. Any other number, negative ones
// included, counts as screened by the printer.
uint32_t ShapeCode(int8_t shape) {
    return shape == 3 ? kShapeDots : shape == 2 ? kShapeLines : kShapePrinter;
}

// The document's draw-style list when it knows the tag as a fill property.
CDrawStyleList* FillStylesFor(CMivoDocument* document, uint32_t tag) {
    // A null result covers three cases alike: no document, no style list, or a tag the list does
    // not know. Callers then refuse the tag.
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    return styles && styles->PropertyInfo(tag) != 0 ? styles : nullptr;
}

// The data colour space a profile of the picture's colour space has; 0 when it takes none. The
// profile choices offer only RGB and CMYK.
uint32_t ProfileSpaceOf(uint16_t colorSpace, bool choices) {
    // The four Lab cases share the low byte 5: 261 is 256 + 5, 517 is 512 + 5 and 773 is 768 + 5.
    // They are matched one by one, so another number with that low byte still gives 0.
    switch (colorSpace) {
    case 1:
        return kSpaceRGB;
    case 2:
        return kSpaceCMYK;
    case 5:
    case 261:
    case 517:
    case 773:
        return choices ? 0 : kSpaceLab;
    default:
        return 0;
    }
}

} // namespace

// Answers the three profile tags for GetInfoProperty. An embedded profile comes first: it answers
// the import profile tag with a reference to itself and makes the choices and the path
// unavailable. A null out asks for the status alone.
int32_t CPictContents::GetProfileProperty(uint32_t tag, TValue* out) {
    const uint16_t info = pictInfo.infoFlags;
    CMivoDocument* document = MivoDocument();
    CFileList* files = document ? document->FileList(false) : nullptr;
    // For this type the payload of importProfile is an index into the document's file list, not a
    // pointer, and both the pair and the path below depend on that.
    const bool inFile = importProfile.Type() == kTypeFileListIndex;
    if (tag == kPropImportProfile) {
        if (info & kPictInfoEmbeddedProfile) {
            if (out) {
                // The answer is a token naming the profile as a part of this picture, so no
                // profile data are read here.
                TValue part(kTypeTag, uintptr_t(kPictPartOwnProfile));
                TToken token;
                token.SetToken(this, &part);
                out->Set(&token, true);
            }
            return 0;
        }
        if (!(info & kPictInfoColorManaged)) return kStatusNotAvailable;
        if (!out) return 0;
        if (importProfile.IsEmpty()) {
            // A colour-managed picture with no reference of its own reports the built-in profile,
            // not a failure.
            out->Set(kTypeBuiltInProfile, uintptr_t(0));
        } else if (inFile) {
            // An index means nothing without its list, so the two are handed out together.
            const TFileListEntryRef pair{files, int32_t(uint32_t(importProfile.payload))};
            out->Set(kTypeFileListPair, &pair, int16_t(sizeof pair), false);
        } else {
            out->Set(&importProfile, true);
        }
        return 0;
    }
    // From here on a picture must be present, be colour managed and have no embedded profile. The
    // import profile tag above is answered without asking for a picture.
    if (!HasPicture() || !(info & kPictInfoColorManaged) || (info & kPictInfoEmbeddedProfile))
        return kStatusNotAvailable;
    if (tag == kPropProfileChoices) {
        // With true, a Lab picture gets 0 and so has no choices to offer, although
        // SetImportProfileProp, which passes false, does accept a profile for it.
        const uint32_t space = ProfileSpaceOf(pictInfo.colorSpace, true);
        if (space == 0) return kStatusNotAvailable;
        TempRef<CProfileFinder> finder;
        finder.Attach(AcquireProfileFinder());
        if (!finder.Get()) return kStatusNotAvailable;
        TPFSearchRecord criteria;
        criteria.dataColorSpace = space;
        // The mask names the data colour space as the one criterion that counts; the other fields
        // keep their initial values.
        criteria.searchMask = kSearchDataSpace;
        TempRef<CList> list;
        list.Attach(finder->AcquireProfileList(criteria));
        if (!list.Get()) return kStatusNotAvailable;
        if (out) out->Set(list.Get(), list->Class()->tag);
        return 0;
    }
    // The path of a profile kept as a file of the document's file list.
    if (!inFile || !files) return kStatusNotAvailable;
    TempRef<CStr> text;
    text.Attach(new CStr);
    const auto index = int32_t(uint32_t(importProfile.payload));
    TFileSpec spec;
    std::string path;
    // The native path is preferred. When the list has no specification for the index, or its path
    // is empty, the list's own description of the file is shown instead.
    if (files->GetFileSpec(index, &spec) && !(path = spec.NativePath()).empty())
        text->Concat(path.c_str());
    else
        files->GetFileInfo(index, -1, text.Get());
    PutText(out, text.Get());
    return 0;
}

// Replaces the import profile in a fixed order: make the new reference, swap it in, free the old
// one, then drop what was drawn with it. Returns kStatusNotAvailable, with nothing changed, when
// the colour space takes no profile or there is no finder.
int32_t CPictContents::SetImportProfileProp(const TValue* value) {
    const uint32_t space = ProfileSpaceOf(pictInfo.colorSpace, false);
    if (space == 0) return kStatusNotAvailable;
    TempRef<CProfileFinder> finder;
    finder.Attach(AcquireProfileFinder());
    if (!finder.Get()) return kStatusNotAvailable;
    CMivoDocument* document = MivoDocument();
    CFileList* files = document ? document->FileList(true) : nullptr;
    TPFSearchRecord criteria;
    criteria.dataColorSpace = space;
    criteria.searchMask = kSearchDataSpace;
    TValue made;
    // This comes before importProfile is touched, so an exception thrown here leaves the picture
    // with its former profile.
    finder->MakePersProfileRef(value, files, &made, &criteria);
    TValue old;
    // The former reference has to outlive the Dispose below, because the finder still needs it to
    // free what it stands for in the file list.
    old.Set(&importProfile, true);
    importProfile.Dispose();
    importProfile.DoSet(&made, true);
    finder->FreePersProfileRef(&old, files);
    // The earlier check was made for the former profile and no longer counts.
    profileChecked = false;
    DisposeScreenReps(kDisposeForProfile);
    SetClusterDirty();
    HandlePropChange(kPropImportProfile, kChangeInvalidate | kChangeStored);
    return kStatusChangeDone;
}

// Returns a new string that the caller must release. It is empty, never null, when there is no
// picture or the module has ended.
CStr* CPictContents::GetTypeDescribingString() const {
    auto* text = new CStr;
    if (!HasPicture() || PictModuleEnded()) return text;
    const TPictTypeRow& row = PictTypeByTag(PictType());
    // A type without a string list leaves the name empty, but a subtext is still worked in below.
    if (row.stringList != 0) {
        TStringList names(row.stringList, PictModuleDomain());
        names.GetString(1, text);
    }
    if (typeSubtext && !typeSubtext->IsEmpty()) {
        auto* with = new CStr;
        TStringList notes(kPictStrMessages, PictModuleDomain());
        notes.GetString(kStrTypeWithSubtext, with);
        // String 19 is a pattern: parameter 0 takes the type name and parameter 1 the subtext. The
        // plain name is released afterwards and the combined string returned in its place, so the
        // caller still owns a single reference.
        with->ReplaceParam(text, 0);
        with->ReplaceParam(typeSubtext, 1);
        text->Release();
        text = with;
    }
    return text;
}

// Fills a pattern string with up to four parts and returns a new string for the caller to release.
// The parts bits choose the name, type, file and note; the options bits decide what the note says.
CStr* CPictContents::InfoText(int16_t list, int32_t index, uint16_t options, uint16_t parts,
                              const CStr* extra) const {
    auto* text = new CStr;
    if (PictModuleEnded()) return text;
    ResGetString(list, index, text, PictModuleDomain());
    // The component name and the file information come from methods that are not const, though the
    // text is built without changing the picture here.
    auto* self = const_cast<CPictContents*>(this);
    // Every part not asked for (or, without a picture, not there) is left out: no marker of
    // the string stays in the text.
    CStr name, file, note;
    TempRef<CStr> type;
    // The name is fetched even without a picture, while the file and the note need one. The type
    // text comes back empty by itself in that case.
    if (parts & kInfoPartName) self->GetComponentName(&name);
    if (parts & kInfoPartType) type.Attach(GetTypeDescribingString());
    if (HasPicture()) {
        if (parts & kInfoPartFile) {
            TempRef<CStr> linked;
            linked.Attach(self->GetFileInfoFromFileList(0));
            if (linked)
                file = *linked.Get();
            else
                ResGetString(kPictStrMessages, kStrNoFileInformation, &file, PictModuleDomain());
        }
        // The substitute's note wins over the extra text when both could apply. The extra text
        // does not depend on the note bit: options 3 with parts 0x0F gives the substitute's note,
        // but options 3 with parts 0x07 gives the extra text.
        if ((parts & kInfoPartNote) && (options & kInfoSubstituteNote))
            ResGetString(kPictStrMessages, kStrSubstituteNote, &note, PictModuleDomain());
        else if ((options & kInfoExtraText) && extra)
            note = *extra;
    }
    // The parameter numbers are fixed by the pattern strings: 0 name, 1 type, 2 file, 3 note. All
    // four are replaced, with empty text where a part is absent.
    text->ReplaceParam(&name, 0);
    const CStr none;
    text->ReplaceParam(type ? type.Get() : &none, 1);
    text->ReplaceParam(&file, 2);
    text->ReplaceParam(&note, 3);
    // Empty parts can leave blanks at the ends of the text.
    text->Trim();
    return text;
}

// Joins up to three pieces with commas: the picture's state, the clip path if there is one, and
// the profile if the picture is colour managed. The caller releases the result, which is empty
// once the module has ended.
CStr* CPictContents::StateText() {
    auto* text = new CStr;
    if (PictModuleEnded()) return text;
    TStringList strings(kPictStrOverview, PictModuleDomain());
    // One state word holds both the link bits and the profile bits; each is masked out separately
    // below.
    const uint16_t state = LinkAndProfileState();
    // A missing picture is reported first, so link trouble is mentioned just for a picture that is
    // present.
    const int32_t first = !HasPicture()                  ? kStrStateAbsent
                          : (state & kPictStateLinkMask) ? kStrStateLinkNotInOrder
                                                         : kStrStatePresent;
    strings.GetString(first, text);
    CStr part;
    if (HasClipPath()) {
        text->Concat(", ");
        strings.GetString(kStrClipPath, &part);
        text->Concat(part);
    }
    if (pictInfo.infoFlags & kPictInfoColorManaged) {
        const uint16_t profile = state & kPictStateProfileMask;
        // Any profile state that is not none, embedded or built in counts as a file, so a new
        // state value would show up with that text.
        const int32_t which = profile == 0                         ? kStrProfileNone
                              : profile == kPictStateOwnProfile    ? kStrProfileEmbedded
                              : profile == kPictStateImportProfile ? kStrProfileBuiltIn
                                                                   : kStrProfileOther;
        CStr name;
        // The texts for no profile and for an embedded one are used without looking up a name.
        if (which == kStrProfileBuiltIn || which == kStrProfileOther) {
            TempRef<CProfileFinder> finder;
            finder.Attach(AcquireProfileFinder());
            if (finder.Get() && !importProfile.IsEmpty()) {
                TValue reference;
                reference.Set(const_cast<TSimpleValue*>(&importProfile), true);
                try {
                    finder->GetProfileName(&reference, false, &name);
                } catch (CException* e) {
                    // A profile that cannot be named is shown without its name.
                    e->Release();
                }
            }
        }
        strings.GetString(which, &part);
        // The name is put in even when it is empty, so that a failed or skipped lookup leaves no
        // parameter marker in the text.
        part.ReplaceParam(&name, 0);
        text->Concat(", ");
        text->Concat(part);
    }
    return text;
}

// Reads a descriptive property. Most cases accept a null out and then just report the status. Tags
// not listed go to the document's fill styles if the picture takes them, and otherwise come back
// as kStatusRefused.
int32_t CPictContents::GetInfoProperty(uint32_t tag, TValue* out, bool flag) {
    const bool present = HasPicture();
    switch (tag) {
    case kPropTypesGiven:
    case kPropTypesGivenToo:
        if (out) out->AddToList(kTypeTag, uintptr_t(kTypeRefusedFlavour), false);
        return 0;
    case kPropValueTypes:
    case kPropFlavours: {
        if (out) {
            if (tag == kPropValueTypes)
                out->AddToList(kTypeTag, uintptr_t(kTypeRefusedFlavour), false);
            if (present) {
                // The picture's own type is offered first among the entries that depend on a
                // picture, followed by the view object and the print handler.
                const TTypeInfo info{PictType(), kTypeInfoPictFlavour, 0};
                out->AddToList(kTypeTypeInfo, &info, int16_t(sizeof info), false, false);
                out->AddToList(kTypeTag, uintptr_t(kPropViewObject), false);
                out->AddToList(kTypeTag, uintptr_t(kPropPrintHandler), false);
            }
        }
        // The base class adds its own entries to the same list. Its refusal is turned into 0
        // because the picture has already answered.
        const int32_t base = CMivoComponent::GetProperty(tag, out, nullptr, flag);
        return base == kStatusRefused ? 0 : base;
    }
    case kPropAcceptedFlavors:
        if (out) {
            out->AddToList(kTypeTag, uintptr_t(kCPictContentsClassTag), false);
            out->AddToList(kTypeTag, uintptr_t(kPictTypeScanPlaceholder), false);
            // The type table ends with a row whose type is 0.
            for (int row = 0; PictTypeAt(row).type != 0; ++row)
                out->AddToList(kTypeTag, uintptr_t(PictTypeAt(row).type), false);
            out->AddToList(kTypeTag, uintptr_t(kPictTypeQuickDrawPixmap), false);
        }
        return 0;
    case kPropPixelText: {
        if (!present) return kStatusNotAvailable;
        TempRef<CStr> text;
        text.Attach(new CStr);
        const TPictTypeRow& row = PictTypeByTag(PictType());
        if (row.stringList != 0 && !PictModuleEnded()) {
            TStringList names(row.stringList, PictModuleDomain());
            names.GetString(1, text.Get());
        }
        // Each piece brings its own leading blank, so a depth of 0 or an unnamed colour space
        // leaves no gap. A depth of 24 adds " 24" after the type name.
        if (pictInfo.pixelType.bitsPerPixel != 0) {
            text->Concat(" ");
            text->Concat(std::to_string(pictInfo.pixelType.bitsPerPixel).c_str());
        }
        CStr space;
        ColorSpaceName(&space);
        if (!space.IsEmpty()) {
            text->Concat(" ");
            text->Concat(space);
        }
        PutText(out, text.Get());
        return 0;
    }
    case kPropStateText: {
        TempRef<CStr> text;
        text.Attach(StateText());
        PutText(out, text.Get());
        return 0;
    }
    case kPropColourSpaceName: {
        if (!present || pictInfo.colorSpace == 0) return kStatusNotAvailable;
        TempRef<CStr> text;
        text.Attach(new CStr);
        ColorSpaceName(text.Get());
        PutText(out, text.Get());
        return kStatusPictAnswered;
    }
    case kPropNaturalSize:
    case kPropResolution: {
        // Read back as they are written, so that a change of them can be undone.
        if (!present) return kStatusNotAvailable;
        const TPoint& field = tag == kPropNaturalSize ? pictInfo.size : pictInfo.resolution;
        if (out) out->Set(kTypePoint, &field, sizeof field, false);
        return 0;
    }
    case kPropTypeText: {
        if (!present) return kStatusNotAvailable;
        TempRef<CStr> text;
        text.Attach(GetTypeDescribingString());
        PutText(out, text.Get());
        return kStatusPictAnswered;
    }
    case kPropImportProfile:
    case kPropProfileChoices:
    case kPropProfilePath:
        return GetProfileProperty(tag, out);
    case kPropKeepsData: {
        // The question makes sense for a linked picture alone; without a link the property is not
        // available.
        if (!present || !(pictInfo.contentFlags & kPictContentLinked)) return kStatusNotAvailable;
        if (out) out->Set(kTypeBoolean, uintptr_t(DataStaysInDocument()));
        // The value is given in both cases. 0 says that it can also be changed, which needs
        // droppable data and no link option; otherwise kStatusPictAnswered is returned.
        const bool settable = (pictInfo.infoFlags & kPictInfoDataDroppable) &&
                              !(pictInfo.contentFlags & kPictContentLinkOption);
        return settable ? 0 : kStatusPictAnswered;
    }
    case kPropFollowsDocument:
        if (!present || !(pictInfo.infoFlags & kPictInfoScreening)) return kStatusNotAvailable;
        // Writes store 1 for following and -1 for own values; 0 also reads as not following.
        if (out) out->Set(kTypeBoolean, uintptr_t(printProps.followsDocument > 0));
        return 0;
    case kPropRepColourMode:
        // A mode outside 0 to 2 is reported as 0 and never used as an index into the table.
        if (out)
            out->Set(kTypeEnumeration,
                     uintptr_t(repColorMode >= 0 && repColorMode < 3 ? kRepColourCodes[repColorMode]
                                                                     : 0));
        return 0;
    case kPropColorize:
        if (!present || !(pictInfo.infoFlags & kPictInfoColorizable)) return kStatusNotAvailable;
        if (out)
            out->Set(kTypeBoolean, uintptr_t((pictInfo.contentFlags & kPictContentColorized) != 0));
        return 0;
    case kPropScreenShape:
    case kPropScreenValue:
    case kPropScreenFrequency: {
        if (!present || !(pictInfo.infoFlags & kPictInfoScreening)) return kStatusNotAvailable;
        // While the picture follows the document, the document answers.
        if (printProps.followsDocument > 0)
            if (CMivoDocument* document = MivoDocument()) {
                // The document is always given a place to write, even when the caller wants no
                // value. Its status is returned unchanged.
                TValue scratch;
                return document->GetDocuPropertyOrDefault(tag, out ? out : &scratch);
            }
        // Reached when the picture has its own values, or when it has no document to ask.
        if (tag == kPropScreenShape) {
            if (out) out->Set(kTypeEnumeration, uintptr_t(ShapeCode(printProps.shape)));
            return 0;
        }
        if (printProps.shape < kShapeWithFrequency) return kStatusNotAvailable;
        if (tag == kPropScreenValue) {
            if (out) out->Set(kTypeScreenValue, uintptr_t(uint32_t(printProps.screen)));
            return 0;
        }
        // The frequency is stored multiplied by 2.54 and divided again here: 100 is kept as 254
        // and read back as 100. Rounding to the nearest unit keeps a written value from drifting
        // when it is read.
        const auto perInch = Fixed(std::lround(double(printProps.frequency) / 2.54));
        // Going through uint32_t keeps the payload to 32 bits, with no sign extension into a wider
        // pointer-sized integer.
        if (out) out->Set(kTypeFixed, uintptr_t(uint32_t(perInch)));
        return 0;
    }
    default:
        break;
    }
    if (pictInfo.infoFlags & kPictInfoTakesStyles)
        if (CDrawStyleList* styles = FillStylesFor(MivoDocument(), tag))
            return styles->GetFillStyleProp(drawStyleIndex, tag, out, flag);
    return kStatusRefused;
}

// Works out again, after a change of pixel type, whether the picture can be colourised and take a
// fill style. One bit per pixel qualifies if it is also one bit per channel; other depths qualify
// if they are not colour, so 8-bit grey does and 24-bit colour does not.
void CPictContents::AdjustTakesFlags() {
    const TPixelType& pixel = pictInfo.pixelType;
    const bool takes =
        pixel.bitsPerPixel == 1 ? pixel.bitsPerChannel == 1 : !(pixel.flags & kPixelColor);
    // Both flags are cleared first and then set together, so they never disagree after this
    // method.
    pictInfo.infoFlags &= uint16_t(~(kPictInfoColorizable | kPictInfoTakesStyles));
    if (takes) pictInfo.infoFlags |= kPictInfoColorizable | kPictInfoTakesStyles;
    // Has to follow the flags, because it reads kPictInfoTakesStyles to decide whether a style is
    // wanted at all.
    SetDefaultDrawStyle();
}

// Moves the picture to the document's standard fill style, or to none (0) when it takes no styles.
// A nonzero drawStyleIndex holds one use of that style in the list, so the index and the use count
// must change together.
void CPictContents::SetDefaultDrawStyle() {
    CMivoDocument* document = MivoDocument();
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    const int16_t wanted = styles && (pictInfo.infoFlags & kPictInfoTakesStyles)
                               ? styles->StandardStyle(kStdFill2)
                               : 0;
    // Leaving here keeps the use count as it is and does not mark the cluster dirty.
    if (wanted == drawStyleIndex) return;
    if (drawStyleIndex != 0 && styles) styles->UseFreeAt(drawStyleIndex, false);
    drawStyleIndex = wanted;
    // A wanted style other than 0 can come just from the list, so styles is not null here.
    if (wanted != 0) styles->UseFreeAt(wanted, true);
    SetClusterDirty();
}

// Writes a descriptive property; value must not be null. A write that changes nothing usually
// returns 0 before anything is announced or dropped, and a completed one returns
// kStatusChangeDone.
int32_t CPictContents::SetInfoProperty(uint32_t tag, const TValue* value) {
    switch (tag) {
    case kPropFollowsDocument: {
        if (!(pictInfo.infoFlags & kPictInfoScreening)) return kStatusNotAvailable;
        // The flag is stored as 1 or -1, never 0, so a picture still at 0 counts as changed by
        // either answer.
        const int8_t follows = value->GetBoolean() ? 1 : -1;
        if (follows == printProps.followsDocument) return 0;
        // Own values start from the document's.
        printProps.followsDocument = 1;
        // Called for its effect on printProps, with the result ignored. The flag must stand at 1
        // during the call and gets the wanted value just afterwards.
        PrintProps();
        printProps.followsDocument = follows;
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    case kPropRepColourMode: {
        TempRef<TValue> mode;
        mode.Attach(value->Convert(kTypeRepColorMode, this));
        const auto wanted = int8_t(mode->payload & 0xFF);
        if (wanted == repColorMode) return 0;
        repColorMode = wanted;
        HandlePropChange(tag, kChangeStored);
        UpdateReaders(-1);
        DisposeScreenReps(kDisposeForColourMode);
        return kStatusChangeDone;
    }
    case kPropScreenShape: {
        if (!(pictInfo.infoFlags & kPictInfoScreening)) return kStatusNotAvailable;
        TempRef<TValue> shape;
        shape.Attach(value->Convert(kTypeScreenShape, this));
        // Starts from the values now in force, the document's if the picture follows it, so that
        // changing one of them leaves the others as they were.
        TPSPrintProps props = PrintProps();
        const auto wanted = int8_t(shape->payload & 0xFF);
        // The same shape is no change just when the values are already the picture's own. While it
        // follows the document, writing that shape still detaches it.
        if (wanted == props.shape && props.followsDocument < 0) return 0;
        props.shape = wanted;
        props.followsDocument = -1;
        printProps = props;
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    case kPropScreenValue:
    case kPropScreenFrequency: {
        if (!(pictInfo.infoFlags & kPictInfoScreening)) return kStatusNotAvailable;
        TPSPrintProps props = PrintProps();
        if (props.shape < kShapeWithFrequency) return kStatusNotAvailable;
        if (tag == kPropScreenValue) {
            props.screen = value->GetFixed();
        } else {
            // Computed as a double so that the multiplication cannot overflow before the range is
            // checked.
            const double stored = std::round(double(value->GetFixed()) * 2.54);
            // Zero and negative frequencies fail the first test, and results too large for the
            // stored number fail the second; both return the same status. A raw value of 1 becomes
            // 2.54, is rounded to 3 and passes.
            if (!(stored >= 1.0) || stored > double(INT32_MAX)) return kStatusPictFrequencyTooSmall;
            props.frequency = Fixed(stored);
        }
        props.followsDocument = -1;
        printProps = props;
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    case kPropColorize: {
        uint16_t flags = pictInfo.contentFlags;
        // Works on a copy of the flags; a result of 0 means that the bit already had the wanted
        // value.
        if (value->SetFlag(&flags, kPictContentColorized) == 0) return 0;
        pictInfo.contentFlags = flags;
        // A one-bit picture shows its colour through new representations.
        if (pictInfo.pixelType.bitsPerPixel == 1) {
            // Creation under way is cancelled before the finished representations are dropped, or
            // one begun with the old setting could still arrive afterwards.
            if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
            DisposeScreenReps(kDisposeForColorize);
        }
        HandlePropChange(tag, kChangeInvalidate | kChangeStored);
        return kStatusChangeDone;
    }
    case kPropNaturalSize:
    case kPropResolution: {
        const TPoint wanted = PointOrNumber(value);
        TPoint& field = tag == kPropNaturalSize ? pictInfo.size : pictInfo.resolution;
        if (wanted == field) return 0;
        field = wanted;
        // Records that the size was set by a write; importing a new picture clears this mark
        // again.
        if (tag == kPropNaturalSize) pictInfo.contentFlags |= kPictContentNaturalSizeSet;
        // A new natural size draws the picture at a new size where it is shown whole.
        HandlePropChange(tag, kChangeStored | (tag == kPropNaturalSize ? kChangeInvalidate : 0));
        // Needs the new size already stored in pictInfo.
        if (tag == kPropNaturalSize) FitWholeViews();
        return kStatusChangeDone;
    }
    case kPropBitDepth:
    case kPropPixelTypeWord: {
        TPixelType pixel = pictInfo.pixelType;
        if (tag == kPropBitDepth) {
            // The cast turns negative numbers into large ones, so the single upper test refuses
            // them too: -1 becomes 65535.
            const auto bits = uint16_t(value->GetInt16());
            if (bits == 0 || bits > 0xFF) return kStatusPictValueNotUnderstoodInfo;
            // Both depths take the same number while the other pixel fields stay as they are.
            // Writing 1 therefore gives one bit per channel and per pixel, which AdjustTakesFlags
            // accepts for fill styles.
            pixel.bitsPerChannel = uint8_t(bits);
            pixel.bitsPerPixel = uint8_t(bits);
        } else {
            pixel = TPixelType::FromWord(uint32_t(value->GetInt32()));
        }
        // Validated before the comparison, so a value that settles to the current pixel type
        // counts as no change.
        pixel.Validate();
        if (pixel == pictInfo.pixelType) return 0;
        pictInfo.pixelType = pixel;
        // Reads the pixel type just stored, so it cannot move above the assignment. It may also
        // change the picture's draw style.
        AdjustTakesFlags();
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    case kPictPropTypeTag: {
        const uint32_t type = value->GetTag();
        if (type == PictType()) return 0;
        BecomeSubstitute(type);
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    case kPropCropRect: {
        // The payload is read as a rectangle through a pointer, so type, pointer and size are all
        // tested first. A value that does not fit is refused and the crop stays.
        if (value->Type() != kTypeRect || !value->payload || value->size < int16_t(sizeof(TRect)))
            return kStatusRefused;
        const TRect crop = *reinterpret_cast<const TRect*>(value->payload);
        if (crop == cropRect) return 0;
        cropRect = crop;
        HandlePropChange(tag, kChangeInvalidate | kChangeStored);
        return kStatusChangeDone;
    }
    case kPropKeepsData:
        return HandlePropKeepSrcData(value);
    case kPropImportProfile:
        return SetImportProfileProp(value);
    case kPropSubtext: {
        TempRef<CStr> text;
        text.Attach(value->AcquireStr());
        SetTypeSubtext(text.Get());
        HandlePropChange(tag, kChangeStored);
        return kStatusChangeDone;
    }
    default:
        break;
    }
    // Tags not handled above can still be fill properties, but just for a picture that takes draw
    // styles.
    if (!(pictInfo.infoFlags & kPictInfoTakesStyles)) return kStatusRefused;
    CDrawStyleList* styles = FillStylesFor(MivoDocument(), tag);
    if (!styles) return kStatusRefused;
    // The index is passed by address, so the list can move the picture to another style while
    // setting the property.
    const int32_t result = styles->SetFillStyleProp(&drawStyleIndex, tag, value, kFillStyleFlags);
    // A result above 0 means that the fill changed. Zero and failures go back to the caller with
    // nothing dropped or announced.
    if (result > 0) {
        // Representations made with the old colour no longer show the picture.
        if (!pictInfo.pixelType.IsColor() || (pictInfo.pixelType.flags & kPixelIndexed)) {
            // Colour pictures without an index skip this and keep their representations.
            if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
            DisposeScreenReps(kDisposeForFill);
        }
        HandlePropChange(tag, kChangeInvalidate | kChangeStored);
    }
    return result;
}
