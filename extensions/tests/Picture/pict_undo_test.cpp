// The picture's undo record: a crop undone and redone, a change that throws rolled back, hidden
// containers brought back or removed for good, emptying and substitutes, and the
// link-and-profile state word.
#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "graphics/colour_management/profile_finder.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"

#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pict_undo_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;
using pict_test::THostCluster;

// One point as a 16.16 fixed-point number, so 40 * kPt is a length of exactly 40 points.
constexpr Fixed kPt = 0x10000;

// A picture whose linked file and profile file are found as the test says.
class TStatePicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    // Replaces the search for the linked file. In the state test 1 stands for a file that is in
    // order, while 0 and 2 give two different faulty states.
    int32_t LocateLinkedFile() override { return located; }
    bool ImportProfileFileExists() override { return profileFileExists; }
    // Tests set these two directly. The state word is cached, so they have to be set before it is
    // first asked for.
    int32_t located = 0;
    bool profileFileExists = false;
};

// Handed to NewPicture so that the document creates this class. Only pictures made this way may be
// cast to TStatePicture; NewPicture() without it gives a plain CPictContents.
CPictContents* MakeStatePicture(CObject* placeholder) {
    return new TStatePicture(placeholder, 0);
}

class PictUndoTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        // The hosts are built on the document's container, so the document has to come first.
        // There are three hosts, which limits Picture to three containers.
        doc = std::make_unique<TDocumentFile>(folder.path + "/undo.vdoc");
        for (int i = 0; i < 3; ++i)
            hosts.push_back(std::make_unique<THostCluster>(doc->container));
    }
    void TearDown() override {
        // The history goes first, while the picture it refers to still exists, because dropping it
        // can still remove hidden containers from that picture. The pointer is null when a test
        // had no undo or has already released it.
        if (undo) {
            undo->KillUndo();
            undo->Remove();
            undo->Release();
            main->SetUndoGroupId(0);
        }
        // The hosts go before the document whose container they were built on, and the fixture's
        // own teardown runs last.
        hosts.clear();
        doc.reset();
        DispatchTest::TearDown();
    }
    // A present 40 x 20 pt picture with data in the document, shown in `containers` hosts.
    TStatePicture* Picture(int containers) {
        auto* p = static_cast<TStatePicture*>(doc->NewPicture(&MakeStatePicture));
        const Bytes data(64, 0x5A);
        // The data are 64 equal bytes and no real PNG, so the size and resolution are set by hand
        // below instead of coming from an import.
        p->SetPictData(pict_test::StreamOf(data), kPictTypePNG);
        p->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        p->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
        // Host i ends up in container slot i + 1, since the slots are counted from 1.
        for (int i = 0; i < containers; ++i)
            p->InstallInContainer(&hosts[size_t(i)]->token);
        return p;
    }
    void WithUndo(CPictContents* picture) {
        // Call this after the picture is set up: what was done before the behaviour is attached is
        // not in its history. The fixture keeps the pointer and TearDown releases it. A test that
        // goes on with the same behaviour after KillUndo sets a new group number, such as 5 or 6.
        undo = new CUndoBehavior;
        picture->AttachBehavior(undo);
        main->SetUndoGroupId(4);
    }
    // Takes a snapshot of all containers by value, so that it can be compared after later changes.
    static std::vector<TCompletePictContainerInfo> Infos(CPictContents* picture) {
        std::vector<TCompletePictContainerInfo> out;
        for (int16_t i = 1; i <= picture->Containers()->Count(); ++i) {
            TCompletePictContainerInfo info;
            // The index is input to GetContInfo, which fills in the rest, so it has to be set
            // first.
            info.index = i;
            picture->GetContInfo(&info, true);
            out.push_back(info);
        }
        return out;
    }
    static void ExpectSame(const std::vector<TCompletePictContainerInfo>& a,
                           const std::vector<TCompletePictContainerInfo>& b) {
        // A different count ends the comparison here, as the loop would otherwise read past the
        // end of the shorter list.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a[i].info.rect, b[i].info.rect);
            EXPECT_EQ(a[i].info.flags, b[i].info.flags);
            EXPECT_EQ(a[i].entryFlags, b[i].entryFlags);
        }
    }
    static uint16_t SlotFlags(CPictContents* picture, int32_t slot) {
        // Only the head of the slot is wanted; the null arguments leave out the other parts.
        TContData head;
        picture->Containers()->GetAt(slot, nullptr, &head, nullptr, 0, nullptr);
        return head.flags;
    }

    // Declared first so that it is destroyed last: the document's file lies in this folder.
    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    std::vector<std::unique_ptr<THostCluster>> hosts;
    CUndoBehavior* undo = nullptr;
};

TEST_F(PictUndoTest, ACropUndoneAndRedoneSwapsTheCropAndEveryContainer) {
    TStatePicture* picture = Picture(2);
    WithUndo(picture);
    // One container is disconnected before the snapshot, so the two slots start out in different
    // states and undo has to restore each one's own.
    picture->SetConnected(2, false);
    const std::vector<TCompletePictContainerInfo> before = Infos(picture);
    {
        // The group is the bracket around one undo step and does its work when it goes out of
        // scope, so the block has to end before undo is used.
        TPictUndoGroup group(picture, kPictUndoKindCrop);
        TRect crop(5 * kPt, 2 * kPt, 25 * kPt, 12 * kPt);
        ASSERT_TRUE(picture->DoCrop(&crop, 1));
        // Without this line the group would roll the crop back on leaving the block, which is what
        // the next test relies on.
        group.SetEndAction(kPictUndoCommit);
    }
    const std::vector<TCompletePictContainerInfo> after = Infos(picture);
    EXPECT_EQ(picture->CropRect(), TRect(5 * kPt, 2 * kPt, 25 * kPt, 12 * kPt));
    ASSERT_TRUE(undo->CanUndo());
    // Undo and redo exchange the saved state with the current one. A second round shows that the
    // exchange loses nothing and that the same record can be used again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undo->Undo();
        EXPECT_EQ(picture->CropRect(), kPictNotCropped);
        ExpectSame(Infos(picture), before);
        undo->Redo();
        EXPECT_EQ(picture->CropRect(), TRect(5 * kPt, 2 * kPt, 25 * kPt, 12 * kPt));
        ExpectSame(Infos(picture), after);
    }
}

TEST_F(PictUndoTest, AnOperationThatThrowsAfterSavingTheCropLeavesThePictureAndNoEntry) {
    TStatePicture* picture = Picture(2);
    WithUndo(picture);
    const std::vector<TCompletePictContainerInfo> before = Infos(picture);
    // The error leaves the block before any SetEndAction, so the group's destructor runs with no
    // commit and restores the crop and the containers. This happens before the status is compared.
    EXPECT_ERROR_STATUS(
        {
            TPictUndoGroup group(picture, kPictUndoKindCrop);
            TRect crop(0, 0, 10 * kPt, 10 * kPt);
            picture->DoCrop(&crop, 1);
            ThrowError(kStatusMissing);
        },
        kStatusMissing);
    EXPECT_EQ(picture->CropRect(), kPictNotCropped);
    ExpectSame(Infos(picture), before);
    EXPECT_FALSE(undo->CanUndo());
    // The picture must also have let go of the group. A pointer left here would refer to an object
    // that went with its block.
    EXPECT_EQ(picture->UndoGroup(), nullptr);
    // A crop below 4 points changes nothing.
    TRect thin(0, 0, 3 * kPt, 10 * kPt);
    // The crop is 3 points wide, and one side below the limit is enough to refuse it although the
    // other has 10. There is no undo group around this call, so nothing could roll a change back:
    // the check has to come before any change.
    EXPECT_ERROR_STATUS(picture->DoCrop(&thin, 1), kStatusPictCropTooSmall);
    EXPECT_EQ(picture->CropRect(), kPictNotCropped);
    // The same crop again makes no entry.
    TRect whole(0, 0, 40 * kPt, 20 * kPt);
    {
        TPictUndoGroup group(picture, kPictUndoKindCrop);
        // A crop that covers the whole picture is still a change from kPictNotCropped, so this
        // first call answers true.
        EXPECT_TRUE(picture->DoCrop(&whole, 1));
        group.SetEndAction(kPictUndoCommit);
    }
    // Drops the step just made; otherwise CanUndo below would be true because of it and prove
    // nothing.
    undo->KillUndo();
    main->SetUndoGroupId(5);
    {
        TPictUndoGroup group(picture, kPictUndoKindCrop);
        // The rectangle equals the current crop, so DoCrop answers false. Committing a group in
        // which nothing was recorded must not leave an empty step behind.
        EXPECT_FALSE(picture->DoCrop(&whole, 1));
        group.SetEndAction(kPictUndoCommit);
    }
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(PictUndoTest, HiddenContainersComeBackOnUndoAndGoForGoodWhenTheHistoryIsDropped) {
    // The two rounds differ only in the state the containers have when the history is dropped:
    // hidden in the first, shown again in the second.
    for (bool undoneAtTheEnd : {false, true}) {
        SCOPED_TRACE(undoneAtTheEnd);
        TStatePicture* picture = Picture(3);
        WithUndo(picture);
        {
            TPictUndoGroup group(picture, 0);
            CPictUndoer* undoer = group.Undoer(true);
            ASSERT_NE(undoer, nullptr);
            for (int16_t i : {int16_t(1), int16_t(3)}) {
                TCompletePictContainerInfo info;
                info.index = i;
                picture->GetContInfo(&info, true);
                // The container is recorded before it is hidden, because undo gives back the state
                // found here.
                undoer->AddContainerInfoForHide(info);
                picture->ShowHideFor1Container(i, kContHideDeInstall);
            }
            group.SetEndAction(kPictUndoCommit);
        }
        // A hidden container keeps its slot and is only flagged, which is what lets undo bring it
        // back at the same index.
        EXPECT_TRUE(SlotFlags(picture, 1) & kContHidden);
        EXPECT_FALSE(SlotFlags(picture, 2) & kContHidden);
        undo->Undo();
        EXPECT_FALSE(SlotFlags(picture, 1) & kContHidden);
        EXPECT_FALSE(SlotFlags(picture, 3) & kContHidden);
        undo->Redo();
        EXPECT_TRUE(SlotFlags(picture, 3) & kContHidden);
        if (undoneAtTheEnd) undo->Undo();
        // Dropping the history settles the matter. Containers that are hidden now can no longer
        // come back and are removed; if the hiding was undone they belong to the picture and have
        // to stay.
        undo->KillUndo();
        for (int32_t i : {1, 3})
            EXPECT_EQ(picture->Containers()->ElementValid(i), undoneAtTheEnd) << i;
        // Slot 2 was never hidden. It stays valid under its old index even when the slots around
        // it are removed.
        EXPECT_TRUE(picture->Containers()->ElementValid(2));
        // Every round attaches a new behaviour, so this one is released here, before its picture
        // is removed. Clearing the pointer keeps WithUndo's next object separate and stops
        // TearDown from releasing this one twice.
        undo->Remove();
        undo->Release();
        undo = nullptr;
        doc->Remove(picture);
    }
}

TEST_F(PictUndoTest, EmptyingIsOneUndoableStepAndAnEmptyPictureRecordsNothing) {
    TStatePicture* picture = Picture(2);
    WithUndo(picture);
    const RItem data = picture->PictDataItem();
    // The count is taken while the picture still holds the data, to be compared once the picture
    // has given them up.
    const int32_t uses = data.Record()->StoredUseCount();
    const std::vector<TCompletePictContainerInfo> before = Infos(picture);
    // No group is opened here: BecomeEmpty makes its own step when an undo behaviour is attached.
    picture->BecomeEmpty(false);
    EXPECT_FALSE(picture->HasPicture());
    EXPECT_EQ(picture->PictType(), 0u);
    ASSERT_TRUE(undo->CanUndo());
    // The picture gives up its use of the data and the undo record takes one over, so the total
    // stays equal. If it fell, the data could be gone by the time undo needs them.
    EXPECT_EQ(data.Record()->StoredUseCount(), uses) << "the record holds the data's use";
    undo->Undo();
    EXPECT_TRUE(picture->HasPicture());
    // The same record has to come back, not a copy of its contents.
    EXPECT_EQ(picture->PictDataItem().Record(), data.Record());
    EXPECT_EQ(picture->PictType(), kPictTypePNG);
    EXPECT_EQ(picture->PictInfo().size, TPoint(40 * kPt, 20 * kPt));
    ExpectSame(Infos(picture), before);
    undo->Redo();
    EXPECT_FALSE(picture->HasPicture());
    // Emptying what is empty does nothing: no step.
    undo->KillUndo();
    // A new group number, so that a step recorded by the next call could not be taken for part of
    // the earlier one.
    main->SetUndoGroupId(6);
    picture->BecomeEmpty(false);
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(PictUndoTest, ASubstituteStandsForItsKindOfData) {
    // A scan placeholder turns into the TIFF substitute with 1 bit per pixel. A TIFF substitute
    // without a pixel type gets 8 bits, while one that has a depth keeps it, such as 24. The flags
    // 0x695A and 0x694A differ in the bit 0x0010, which is clear for the pixel type that starts
    // with 0x08. An ordinary type such as PNG stays as it is.
    struct Case {
        uint32_t type;
        TPixelType pixel;
        uint32_t wantType;
        uint16_t wantInfo;
        uint8_t wantBits;
    } cases[] = {
        {kPictTypeSubstEPS, {}, kPictTypeSubstEPS, 0x0B08, 0},
        {kPictTypeScanPlaceholder, {}, kPictTypeSubstTIFF, 0x215A, 1},
        {kPictTypeSubstTIFF, {}, kPictTypeSubstTIFF, 0x695A, 8},
        {kPictTypeSubstTIFF, {0x08, 0, 8, 24}, kPictTypeSubstTIFF, 0x694A, 24},
        {kPictTypeSubstTIFF, {0, 0, 8, 8}, kPictTypeSubstTIFF, 0x695A, 8},
        {kPictTypePNG, {}, kPictTypePNG, 0x0101, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CPictContents* picture = doc->NewPicture();
        // BecomeSubstitute reads the pixel type already present, so it has to be set before the
        // call.
        picture->PictInfo().pixelType = c.pixel;
        picture->BecomeSubstitute(c.type);
        EXPECT_EQ(picture->PictType(), c.wantType);
        EXPECT_EQ(picture->PictInfo().infoFlags, c.wantInfo);
        EXPECT_EQ(picture->PictInfo().pixelType.bitsPerPixel, c.wantBits);
        EXPECT_TRUE(picture->PictInfo().contentFlags & kPictContentSubstitute);
        // A substitute counts as a picture although no data were ever given to it.
        EXPECT_TRUE(picture->HasPicture());
        doc->Remove(picture);
    }
}

TEST_F(PictUndoTest, TheLinkAndProfileWordSaysWhatIsInOrder) {
    // The expected word is made of parts. 0x1000 is set when the link is in order and 0x2000 when
    // the profile is. The low digit gives the link: 1 for none, 3, 5 or 7 for a located value of
    // 1, 2 or 0. The next digit gives the profile: 1 embedded, 2 a plain number, 3 a file that
    // exists, 4 a file that is missing. A missing profile file without a link thus gives 0x1000 +
    // 0x40 + 1 = 0x1041.
    struct Case {
        bool linked;
        int32_t located;
        uint16_t infoFlags;
        uint32_t profileType;
        bool profileFileExists;
        uint16_t want;
    } cases[] = {
        {false, 0, kPictInfoEmbeddedProfile, 0, false, 0x3011},
        {false, 0, 0, 0, false, 0x3001},
        {true, 1, 0, 0, false, 0x3003},
        {true, 2, 0, 0, false, 0x2005},
        {true, 0, 0, 0, false, 0x2007},
        {false, 0, kPictInfoColorManaged, kTypeFileListIndex, false, 0x1041},
        {false, 0, kPictInfoColorManaged, kTypeFileListIndex, true, 0x3031},
        {false, 0, kPictInfoColorManaged, kTypeInt32, false, 0x3021},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        auto* picture = static_cast<TStatePicture*>(doc->NewPicture(&MakeStatePicture));
        // All inputs are set before the first question, since the answer is kept from then on.
        picture->located = c.located;
        picture->profileFileExists = c.profileFileExists;
        picture->PictInfo().infoFlags = c.infoFlags;
        if (c.linked) picture->PictInfo().contentFlags |= kPictContentLinked;
        // A type of 0 in the table means that no import profile is set at all.
        if (c.profileType) {
            TSimpleValue profile;
            // The 3 needs no matching entry in the document's file list, because the overridden
            // ImportProfileFileExists answers for it.
            profile.Set(c.profileType, uintptr_t(3));
            picture->SetImportProfile(profile);
        }
        EXPECT_EQ(picture->LinkAndProfileState(), c.want);
        // Cached until invalidated.
        picture->located = 1;
        // The linked rows with 0 or 2 show the caching: computed afresh they would now give
        // 0x3003, but they keep 0x2007 and 0x2005. In the other rows the new value would not
        // change the word.
        EXPECT_EQ(picture->LinkAndProfileState(), c.want);
        doc->Remove(picture);
    }
}

} // namespace pict_undo_test

namespace pict_undo_test {

// A profile written by LittleCMS into the folder: sRGB, or grey with a gamma of 2.2; `cut`
// keeps only its first bytes.
std::string WriteProfile(const std::string& folder, bool grey, size_t cut = 0) {
    // Each kind has its own file name. The profiles are all written while the table of cases is
    // built, before the first is used, so a shared name would let the cut one overwrite the whole
    // one. A grey profile is always named grey.icc, even when cut.
    const std::string path = folder + (grey ? "/grey.icc" : cut ? "/cut.icc" : "/srgb.icc");
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile =
        grey ? cmsCreateGrayProfile(cmsD50_xyY(), gamma) : cmsCreate_sRGBProfile();
    // The profile has its own copy of the curve, so the curve can be freed here. It is built and
    // freed for sRGB too, where it is not used.
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // With a null buffer LittleCMS only reports the size needed; the second call fills the buffer.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    // The header of an ICC profile is 128 bytes, so the 100 bytes kept by the test below do not
    // even hold that.
    if (cut) bytes.resize(cut);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST_F(PictUndoTest, ImportProfilesAreCheckedAgainstThePicturesColourSpace) {
    // In this table colour space 1 is RGB. Space 3 takes no profile, so the grey file that fails
    // for RGB counts as valid there: there is nothing to match. A want of -1 stands for any answer
    // except kProfileValid.
    struct Case {
        const char* what;
        std::string path;
        int16_t colorSpace;
        int32_t want;
    } cases[] = {
        {"sRGB for RGB data", WriteProfile(folder.path, false), 1, kProfileValid},
        {"grey for RGB data", WriteProfile(folder.path, true), 1, kProfileNotMatching},
        {"a truncated profile", WriteProfile(folder.path, false, 100), 1, -1},
        {"a missing file", folder.path + "/none.icc", 1, kProfileFileMissing},
        {"no colour space that takes one", WriteProfile(folder.path, true), 3, kProfileValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPictContents* picture = doc->NewPicture();
        picture->PictInfo().colorSpace = c.colorSpace;
        TFileSpec file;
        file.SetNativePath(c.path);
        TValue reference(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(file)));
        picture->SetImportProfile(reference);
        const int32_t answer = picture->ValidateImportProfile();
        // Only the refusal of a damaged profile is fixed here, not the code it is refused with.
        if (c.want < 0) {
            EXPECT_NE(answer, kProfileValid);
        } else {
            EXPECT_EQ(answer, c.want);
        }
        doc->Remove(picture);
    }
}

} // namespace pict_undo_test

namespace pict_undo_test {

CStr* Named(const char* text) {
    // The new string is handed to the caller, and both uses below put it straight into a TempRef.
    return new CStr(text);
}

TEST_F(PictUndoTest, UndoingANameChangeKeepsTheNameAutomatic) {
    TStatePicture* picture = Picture(0);
    TempRef<CStr> first(Named("Harbour"));
    TValue firstValue(first.Get(), kCStrClassTag);
    // A positive answer says that the name was changed; the test cannot go on without a first name
    // to return to.
    ASSERT_GT(picture->SetProperty(kPictPropName, &firstValue, nullptr), 0);
    EXPECT_FALSE(picture->NameIsAutomatic()) << "a name the user gives is the user's";
    // Setting the property has just cleared the flag, so it is set again. This comes before undo
    // is attached, which makes an automatic "Harbour" the starting state.
    picture->SetNameAutomatic(true);
    WithUndo(picture);
    {
        TPictUndoGroup group(picture, kPictPropName);
        // The name has to be saved before SetProperty replaces it, or the record would hold the
        // new one.
        group.Undoer(true)->SaveCompName();
        TempRef<CStr> second(Named("Lighthouse"));
        TValue secondValue(second.Get(), kCStrClassTag);
        picture->SetProperty(kPictPropName, &secondValue, nullptr);
        picture->SetNameAutomatic(true); // an import keeps the name automatic
        group.SetEndAction(kPictUndoCommit);
    }
    // Asks the picture afresh at every call, so the same lambda serves before and after undo.
    const auto name = [&] {
        CStr now;
        picture->GetComponentName(&now);
        return now.ToUTF8();
    };
    EXPECT_EQ(name(), "Lighthouse");
    undo->Undo();
    EXPECT_EQ(name(), "Harbour");
    // The flag is checked beside the text because setting a name clears it: an undo that merely
    // set the old name again would turn it into one given by the user.
    EXPECT_TRUE(picture->NameIsAutomatic());
    undo->Redo();
    EXPECT_EQ(name(), "Lighthouse");
    EXPECT_TRUE(picture->NameIsAutomatic());
}

} // namespace pict_undo_test

namespace pict_undo_test {

TEST_F(PictUndoTest, UndoingADataChangeRemovesTheColourUsesItAdded) {
    TStatePicture* picture = Picture(0);
    WithUndo(picture);
    const int16_t indices[] = {3, 5};
    {
        TPictUndoGroup group(picture, 0);
        // Saved before the property is added, so the record knows that the picture had no colour
        // uses and undo has to remove them rather than restore older ones.
        group.Undoer(true)->SavePictData();
        // The length is in bytes, not entries: two 16-bit indices make 4.
        const TValue uses(kTypePictColourUses, indices, int16_t(sizeof indices), false);
        picture->AddProperty(kPictColourUsesList, kPictColourUsesKey, &uses, 1);
        group.SetEndAction(kPictUndoCommit);
    }
    const auto present = [&] {
        TValue now;
        // A property that is not there leaves the value empty, which is how its absence is
        // recognised.
        picture->ReadProperty(kPictColourUsesList, kPictColourUsesKey, &now);
        return !now.IsEmpty();
    };
    ASSERT_TRUE(present());
    undo->Undo();
    EXPECT_FALSE(present());
    undo->Redo();
    EXPECT_TRUE(present());
    // The second undo shows that redo put the record back into a state from which the uses can be
    // removed again.
    undo->Undo();
    EXPECT_FALSE(present());
}

} // namespace pict_undo_test

namespace pict_undo_test {

TEST_F(PictUndoTest, TheImportProfileIsReadAndSetAsAPropertyOfThePicture) {
    constexpr uint32_t kProfile = 0x0170CBAA;
    constexpr uint32_t kChoices = 0x0170CBBA;
    constexpr uint32_t kPath = 0x0170CCEA;
    const std::string path = WriteProfile(folder.path, false);
    CPictContents* picture = doc->NewPicture();
    // The bytes are no real JPEG. The colour space is set by hand below, since it decides whether
    // the picture takes a profile at all.
    picture->SetPictData(pict_test::StreamOf(Bytes(32, 0x11)), kPictTypeJPEG);
    picture->PictInfo().colorSpace = 1;
    TValue out;
    // Not colour-managed: no profile to read.
    EXPECT_EQ(picture->GetProperty(kProfile, &out, nullptr, false), kStatusNotAvailable);
    picture->PictInfo().infoFlags = kPictInfoColorManaged;
    // Colour-managed without a profile: the built-in kind 0.
    EXPECT_EQ(picture->GetProperty(kProfile, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeBuiltInProfile);
    EXPECT_EQ(out.payload, 0u);
    // A built-in profile is no file, so asking for its path is refused even though the profile
    // itself can be read.
    EXPECT_EQ(picture->GetProperty(kPath, &out, nullptr, false), kStatusNotAvailable);

    // A profile file given: kept as an entry of the document's file list.
    TFileSpec file;
    file.SetNativePath(path);
    TValue reference(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(file)));
    EXPECT_EQ(picture->SetProperty(kProfile, &reference, nullptr), kStatusChangeDone);
    // The property was set as a file but is kept as an index into the document's list, so the type
    // of the stored value differs from the type that was given.
    ASSERT_EQ(picture->ImportProfile().Type(), kTypeFileListIndex);
    EXPECT_EQ(picture->ValidateImportProfile(), kProfileValid);
    TValue pair;
    EXPECT_EQ(picture->GetProperty(kProfile, &pair, nullptr, false), 0);
    ASSERT_EQ(pair.Type(), kTypeFileListPair);
    TFileListEntryRef entry;
    // The payload is the address of the pair's bytes. They are copied out while the value that
    // holds them is still alive.
    std::memcpy(&entry, reinterpret_cast<const void*>(pair.payload), sizeof entry);
    // The list goes out together with the index, because an index alone means nothing outside its
    // document.
    EXPECT_EQ(entry.list, doc->document->FileList(false));
    EXPECT_EQ(entry.index, int32_t(picture->ImportProfile().payload));
    TValue text;
    EXPECT_EQ(picture->GetProperty(kPath, &text, nullptr, false), 0);
    TempRef<CStr> named(text.AcquireStr());
    ASSERT_NE(named.Get(), nullptr);
    // The path comes back unchanged after its way through the file list.
    EXPECT_EQ(named->ToUTF8(), path);
    // The profiles an RGB picture may choose from.
    TValue choices;
    EXPECT_EQ(picture->GetProperty(kChoices, &choices, nullptr, false), 0);
    EXPECT_NE(choices.payload, 0u);

    // The picture's own profile: a token of the picture naming it; no choices, no path.
    picture->PictInfo().infoFlags = kPictInfoColorManaged | kPictInfoEmbeddedProfile;
    TValue own;
    EXPECT_EQ(picture->GetProperty(kProfile, &own, nullptr, false), 0);
    EXPECT_EQ(own.Type(), kTypeToken);
    EXPECT_EQ(picture->GetProperty(kChoices, &choices, nullptr, false), kStatusNotAvailable);
    EXPECT_EQ(picture->GetProperty(kPath, &text, nullptr, false), kStatusNotAvailable);

    // A colour space that takes no profile refuses a new one.
    picture->PictInfo().colorSpace = 3;
    // The same reference was accepted above with colour space 1, so the refusal comes from the
    // colour space alone.
    EXPECT_EQ(picture->SetProperty(kProfile, &reference, nullptr), kStatusNotAvailable);
    doc->Remove(picture);
}

} // namespace pict_undo_test

namespace pict_undo_test {

// One picture's token pasted into another: the other shows the same data, shared within the
// document, and one undo step gives it back what it had.
TEST_F(PictUndoTest, APicturesTokenPastedIntoAnotherGivesItTheSameDataInOneStep) {
    TStatePicture* source = Picture(1);
    auto* target = static_cast<TStatePicture*>(doc->NewPicture(&MakeStatePicture));
    // The target starts with other data, another type and another size than the source, so that
    // each of them can be seen to change and to come back.
    const Bytes own(48, 0x33);
    target->SetPictData(pict_test::StreamOf(own), kPictTypeJPEG);
    target->PictInfo().size = TPoint(12 * kPt, 8 * kPt);
    // The source already occupies the first host, so the target takes the second.
    target->InstallInContainer(&hosts[1]->token);
    const RItem ownData = target->PictDataItem();
    // Undo is attached to the target alone, and after its setup, so the paste is the only thing it
    // can record.
    WithUndo(target);

    const TToken to(target, nullptr);
    const TToken from(source, nullptr);
    TMessage message(kMsgSetData, nullptr);
    // No group is opened by the test; the paste itself has to gather its changes to type, data and
    // size into one step.
    EXPECT_EQ(ErrorStatusOf([&] { to.SetData(&message, &from, kModeDefault, nullptr, nullptr); }),
              0);
    EXPECT_EQ(target->PictType(), kPictTypePNG);
    EXPECT_EQ(target->PictInfo().size, TPoint(40 * kPt, 20 * kPt));
    // Both pictures refer to the same stored data, so a paste within the document does not store
    // them twice.
    EXPECT_TRUE(target->SharesDataWith(source));
    EXPECT_EQ(source->PictType(), kPictTypePNG) << "the source keeps its picture";

    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_FALSE(undo->CanUndo()) << "the paste is one step";
    EXPECT_EQ(target->PictType(), kPictTypeJPEG);
    // Undo returns the very record the target had before. This needs the undo record to have kept
    // it while the target showed the source's data.
    EXPECT_EQ(target->PictDataItem().Record(), ownData.Record());
    EXPECT_EQ(target->PictInfo().size, TPoint(12 * kPt, 8 * kPt));
    EXPECT_FALSE(target->SharesDataWith(source));
    undo->Redo();
    EXPECT_EQ(target->PictType(), kPictTypePNG);
    // Redo goes back to sharing the source's data and does not make a copy of them.
    EXPECT_TRUE(target->SharesDataWith(source));
}

} // namespace pict_undo_test
