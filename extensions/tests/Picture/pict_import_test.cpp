// Taking a picture from a reader: linked without a copy of the data, linking asked for without a
// file, and an import that fails part-way leaving the old picture.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value_list.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "pictures/tests/png/png_memory_writer.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/sections/section_list.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace pict_import_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;
using pict_test::ValueBytes;

constexpr const char* kPNGName = "Varnholtia:PNG";
constexpr Fixed kPt = 0x10000;

// A reader whose data may stay out of the document, and which may fail after the description.
class TLinkableReader : public TTestBitmapReader {
public:
    uint16_t GetInfoFlags() override {
        return uint16_t(TTestBitmapReader::GetInfoFlags() | kPictInfoDataDroppable);
    }
    void ImportRest(CPictContents* contents) override {
        TTestBitmapReader::ImportRest(contents);
        if (failRest) ThrowError(kStatusMissing);
    }
    bool failRest = false;
};

class PictImportTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/import.vdoc");
        png_memory::TPicture made;
        made.width = 30;
        made.height = 20;
        png = png_memory::Write(made);
        path = folder.path + "/picture.png";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        file.SetNativePath(path);
    }
    void TearDown() override {
        doc.reset();
        DispatchTest::TearDown();
    }
    // A reader bound to the file, or to the data alone without `fromFile`.
    TLinkableReader* Reader(bool fromFile) {
        auto* reader = new TLinkableReader;
        if (fromFile) {
            reader->Initialize(nullptr, &file, nullptr, nullptr, 0, 0);
        } else {
            // The reader reads the value of an object of the document.
            RItem object;
            object.New(doc->container, 0, 0);
            pict_test::PutValue(object, kPropPictData, kPNGName, png);
            RItem value;
            EXPECT_TRUE(object.SubItem(&value, kPropPictData, kPNGName, false));
            reader->Initialize(&value, nullptr, nullptr, nullptr, 0, 0);
        }
        return reader;
    }
    // The message of an import that asks for the link, with or without a copy of the data.
    static TMessage* LinkMessage(bool keepCopy) {
        auto* m = new TMessage(0x7D014, nullptr);
        TValue yes(kTypeBoolean, uintptr_t(1));
        TValue copy(kTypeBoolean, uintptr_t(keepCopy ? 1 : 0));
        m->SetElement(kPictParamLink, &yes, true);
        m->SetElement(kPictParamKeepCopy, &copy, true);
        return m;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    Bytes png;
    std::string path;
    TFileSpec file;
};

TEST_F(PictImportTest, ALinkedImportWithoutACopyStoresNoDataButMakesTheSection) {
    for (bool keepCopy : {false, true}) {
        SCOPED_TRACE(keepCopy);
        CPictContents* picture = doc->NewPicture();
        TLinkableReader* reader = Reader(true);
        TempRef<TMessage> m(LinkMessage(keepCopy));
        picture->SetDataFromPictTranslatorInfo(reader, kPictImportNew, m.Get());
        reader->Release();
        EXPECT_TRUE(picture->PictInfo().contentFlags & kPictContentLinked);
        EXPECT_EQ((picture->PictInfo().contentFlags & kPictContentKeepsData) != 0, keepCopy);
        ASSERT_NE(picture->SectionIndex(), 0);
        CSectionList* sections = doc->document->ExistingSectionList();
        ASSERT_NE(sections, nullptr);
        TSectionRecord record;
        ASSERT_TRUE(sections->ReadSection(picture->SectionIndex(), &record));
        EXPECT_EQ(record.kind, kSectionSubscriber);
        EXPECT_NE(record.fileIndex, 0);
        EXPECT_EQ(ValueBytes(picture->PictDataItem(), kPropPictData, kPNGName),
                  keepCopy ? png : Bytes());
        EXPECT_TRUE(picture->HasPicture());
        EXPECT_EQ(picture->PictType(), kPictTypePNG);
        EXPECT_EQ(picture->PictInfo().size, TPoint(30 * kPt, 20 * kPt));
        doc->Remove(picture);
    }
}

TEST_F(PictImportTest, LinkingAskedForWithoutAFileStoresThePictureUnlinked) {
    CPictContents* picture = doc->NewPicture();
    TLinkableReader* reader = Reader(false);
    TempRef<TMessage> m(LinkMessage(false));
    picture->SetDataFromPictTranslatorInfo(reader, kPictImportNew, m.Get());
    reader->Release();
    EXPECT_FALSE(picture->PictInfo().contentFlags & kPictContentLinked);
    EXPECT_EQ(picture->SectionIndex(), 0);
    EXPECT_EQ(ValueBytes(picture->PictDataItem(), kPropPictData, kPNGName), png);
    EXPECT_EQ(doc->document->ExistingSectionList(), nullptr);
}

TEST_F(PictImportTest, AnImportThatFailsPartWayLeavesTheOldPicture) {
    CPictContents* picture = doc->NewPicture();
    const Bytes old(48, 0x33);
    picture->SetPictData(pict_test::StreamOf(old), kPictTypeJPEG);
    picture->PictInfo().size = TPoint(8 * kPt, 4 * kPt);
    picture->SetCropRect(TRect(0, 0, 6 * kPt, 4 * kPt));
    const RItem data = picture->PictDataItem();
    const int32_t uses = data.Record()->StoredUseCount();
    TLinkableReader* reader = Reader(false);
    reader->failRest = true;
    EXPECT_ERROR_STATUS(picture->SetDataFromPictTranslatorInfo(reader, kPictImportNew, nullptr),
                        kStatusMissing);
    reader->Release();
    EXPECT_EQ(picture->PictDataItem().Record(), data.Record());
    EXPECT_EQ(data.Record()->StoredUseCount(), uses);
    EXPECT_EQ(picture->PictType(), kPictTypeJPEG);
    EXPECT_EQ(picture->PictInfo().size, TPoint(8 * kPt, 4 * kPt));
    EXPECT_EQ(picture->CropRect(), TRect(0, 0, 6 * kPt, 4 * kPt));
    EXPECT_EQ(picture->UndoGroup(), nullptr);
    // A linked import that fails leaves no link and no section behind.
    reader = Reader(true);
    reader->failRest = true;
    TempRef<TMessage> link(LinkMessage(false));
    EXPECT_ERROR_STATUS(picture->SetDataFromPictTranslatorInfo(reader, kPictImportNew, link.Get()),
                        kStatusMissing);
    reader->Release();
    EXPECT_EQ(picture->SectionIndex(), 0);
    EXPECT_FALSE(picture->PictInfo().contentFlags & kPictContentLinked);
    EXPECT_EQ(picture->PictDataItem().Record(), data.Record());
    if (CSectionList* sections = doc->document->ExistingSectionList()) {
        int32_t live = 0;
        for (int32_t i = 1; i <= sections->Count(); ++i)
            if (sections->ElementValid(i)) ++live;
        EXPECT_EQ(live, 0);
    }
    // No reader at all.
    EXPECT_ERROR_STATUS(picture->SetDataFromPictTranslatorInfo(nullptr, kPictImportNew, nullptr),
                        kStatusMissing);
}

} // namespace pict_import_test

namespace pict_import_test {

TEST_F(PictImportTest, DataByTokenKeepsItsRules) {
    CPictContents* picture = doc->Place(png, kPictTypePNG);
    CPictContents* other = doc->Place(Bytes(32, 0x44), kPictTypeJPEG);
    const TToken whole(picture, nullptr);
    // Asked as data: a token, or the contents; the picture's own type is not offered.
    TValue out;
    EXPECT_EQ(picture->GetData(nullptr, &whole, nullptr, &out), 0);
    EXPECT_TRUE(TToken::IsToken(&out));
    const TValue ownType(kTypeTag, uintptr_t(kPictTypePNG));
    EXPECT_EQ(picture->GetData(nullptr, &whole, &ownType, &out), int32_t(0x8007D078));
    TValue missing(0x0147B000, uintptr_t(0x80000007));
    const TToken part(picture, &missing);
    EXPECT_ERROR_STATUS(picture->GetData(nullptr, &part, nullptr, &out), int32_t(0x8007D048));
    // The same through the get-data message: the contents come back in the result element.
    TMessage asked(0x0007D024, nullptr);
    asked.SetElement(0x0003B017, const_cast<TToken*>(&whole), true);
    TValue contentsType(kTypeTag, uintptr_t(kCPictContentsClassTag));
    asked.SetElement(0x0007D077, &contentsType, true);
    EXPECT_EQ(picture->Message(&asked), 0);
    TempRef<TValue> answer(asked.LookupElement(0x0007D067));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ObjectPayload(), picture);
    TValue pngType(ownType);
    asked.SetElement(0x0007D077, &pngType, true);
    EXPECT_EQ(picture->Message(&asked), int32_t(0x8007D078));
    // A property of the picture answers its value (here its picture type).
    TToken typeProperty(picture, nullptr);
    typeProperty.ConvertToPropertyToken(0x0170C84A);
    TMessage property(0x0007D024, nullptr);
    property.SetElement(0x0003B017, &typeProperty, true);
    EXPECT_GE(picture->Message(&property), 0);
    TempRef<TValue> typeAnswer(property.LookupElement(0x0007D067));
    ASSERT_TRUE(typeAnswer);
    EXPECT_EQ(typeAnswer->GetTag(), kPictTypePNG);
    // Taken by token: from something that is not a picture, from itself, in mode 3, on a part.
    const TToken fromDocument(doc->document, nullptr);
    EXPECT_EQ(picture->SetDataFromToken(nullptr, &whole, &fromDocument, 0, nullptr, false),
              int32_t(0x8003B018));
    const int16_t keepLink = kPictImportKeepLink;
    EXPECT_EQ(picture->SetDataFromToken(nullptr, &whole, &whole, 0, &keepLink, false),
              int32_t(0x8003B018));
    EXPECT_EQ(picture->SetDataFromToken(nullptr, &whole, &whole, 0, nullptr, false), 0);
    const TToken fromOther(other, nullptr);
    const int16_t three = 3;
    EXPECT_EQ(picture->SetDataFromToken(nullptr, &whole, &fromOther, 0, &three, false),
              int32_t(0x8003B028));
    pict_test::THostCluster host(doc->container);
    ASSERT_EQ(picture->InstallInContainer(&host.token), 1);
    TValue first(0x0147B000, uintptr_t(0x80000001));
    const TToken onPart(picture, &first);
    EXPECT_ERROR_STATUS(picture->SetDataFromToken(nullptr, &onPart, &fromOther, 0, nullptr, false),
                        int32_t(0x8007D028));
    EXPECT_EQ(picture->PictType(), kPictTypePNG);
    // A plain take: the picture shows the other's data, shared within the document.
    CPictContents* empty = doc->NewPicture();
    const TToken emptyWhole(empty, nullptr);
    EXPECT_EQ(empty->SetDataFromToken(nullptr, &emptyWhole, &fromOther, 0, nullptr, false), 0);
    EXPECT_EQ(empty->PictType(), kPictTypeJPEG);
    EXPECT_TRUE(empty->SharesDataWith(other));
}

} // namespace pict_import_test

namespace pict_import_test {

// A linked picture whose file is read by a test reader and found as the test says.
class TLinkedPicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    CPictReader* MatchLinkReader(const TFileSpec&) override {
        ++reads;
        return new TLinkableReader;
    }
    int32_t LocateLinkedFile() override { return located; }
    bool AskCancelLink(int32_t) override {
        ++asked;
        return true;
    }
    int32_t located = 1;
    int reads = 0;
    int asked = 0;
};

TEST_F(PictImportTest, TheLinkIsUpdatedWhenTheFileChangedAndCancelledWithItsDataTaken) {
    auto* picture = static_cast<TLinkedPicture*>(doc->NewPicture(
        [](CObject* placeholder) -> CPictContents* { return new TLinkedPicture(placeholder, 0); }));
    // Not linked: the link operations are not available, also as messages.
    EXPECT_EQ(picture->CancelLink(nullptr), kStatusNotAvailable);
    TMessage cancel(0x01486030, nullptr);
    EXPECT_EQ(picture->Message(&cancel), kStatusNotAvailable);
    EXPECT_EQ(picture->UpdateFromLink(nullptr, false), kStatusNotAvailable);
    EXPECT_ERROR_STATUS(picture->DoUpdateFromLink(nullptr, 1, false), int32_t(0x8003B018));
    // Linked without a copy.
    TLinkableReader* reader = Reader(true);
    TempRef<TMessage> m(LinkMessage(false));
    picture->SetDataFromPictTranslatorInfo(reader, kPictImportNew, m.Get());
    reader->Release();
    const int16_t section = picture->SectionIndex();
    ASSERT_NE(section, 0);
    EXPECT_ERROR_STATUS(picture->DoUpdateFromLink(nullptr, section + 1, false),
                        int32_t(0x8003B018));
    // Unchanged: nothing is read; changed, or forced: the file is read again.
    EXPECT_EQ(picture->DoUpdateFromLink(nullptr, section, false), 0);
    EXPECT_EQ(picture->reads, 0);
    picture->located = 2;
    EXPECT_EQ(picture->DoUpdateFromLink(nullptr, section, false), 0);
    EXPECT_EQ(picture->reads, 1);
    EXPECT_EQ(picture->SectionIndex(), section) << "an update keeps the link";
    EXPECT_TRUE(ValueBytes(picture->PictDataItem(), kPropPictData, kPNGName).empty());
    // Cancelled: asked once, the data come into the document, the link goes.
    EXPECT_EQ(picture->CancelLink(nullptr), 0);
    EXPECT_EQ(picture->asked, 1);
    EXPECT_EQ(ValueBytes(picture->PictDataItem(), kPropPictData, kPNGName), png);
    EXPECT_FALSE(picture->PictInfo().contentFlags & kPictContentLinked);
    EXPECT_FALSE(picture->PictInfo().contentFlags & kPictContentKeepsData);
    EXPECT_EQ(picture->SectionIndex(), 0);
    EXPECT_EQ(picture->LinkAndProfileState() & kPictStateLinkMask, 0);
}

} // namespace pict_import_test

namespace pict_import_test {

// A picture that sees the colour-management status the test sets.
class TManagedPicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    uint16_t CurrentCMStatus() override { return status; }
    uint16_t status = 0;
};

// The colour management switched off makes a colour-managed picture without a profile in
// order again; the change arrives as a message with the old status.
TEST_F(PictImportTest, TheColourManagementStatusDecidesWhetherAMissingProfileIsAFault) {
    auto* picture =
        static_cast<TManagedPicture*>(doc->NewPicture([](CObject* placeholder) -> CPictContents* {
            return new TManagedPicture(placeholder, 0);
        }));
    picture->SetPictData(pict_test::StreamOf(png), kPictTypePNG);
    picture->PictInfo().infoFlags |= kPictInfoColorManaged;
    picture->PictInfo().colorSpace = 1;
    picture->status = kPictCMStatusOn;
    picture->InvalidateLinkAndProfileState();
    const uint16_t on = picture->LinkAndProfileState();
    EXPECT_EQ(on & kPictStateProfileMask, 0);
    EXPECT_FALSE(on & kPictStateProfileInOrder) << "no profile while the management is on";
    EXPECT_EQ(on & 0x3000, kPictStateLinkInOrder);

    // Switched off: the message carries the old status; the state word is made again.
    picture->status = 0;
    TMessage changed(0x01451094, nullptr);
    TValue old(kTypeUInt16, uintptr_t(kPictCMStatusOn));
    TValue yes(kTypeBoolean, uintptr_t(1));
    changed.SetElement(0x014510C7, &old, true);
    changed.SetElement(0x014510F7, &yes, true);
    EXPECT_EQ(picture->Message(&changed), 0u);
    EXPECT_EQ(picture->LinkAndProfileState() & 0x3000, 0x3000);
    EXPECT_FALSE(picture->ProfileChecked());

    // A change of the rendering alone, or one that does not concern the picture, keeps the
    // state word.
    const uint16_t kept = picture->LinkAndProfileState();
    TValue rendering(kTypeUInt16, uintptr_t(0x0001));
    TMessage other(0x01451094, nullptr);
    other.SetElement(0x014510C7, &rendering, true);
    EXPECT_EQ(picture->Message(&other), 0u);
    EXPECT_EQ(picture->OnCMStatusChanged(nullptr, 0x0146092A, nullptr, &yes), 0);
    EXPECT_EQ(picture->LinkAndProfileState(), kept);
}

} // namespace pict_import_test

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "extensions/Picture/readers/pixel_type.h"

namespace pict_import_test {

// A reader of one-bit data, which is drawn in the colour of a draw style.
class TOneBitReader : public TLinkableReader {
public:
    uint16_t GetInfoFlags() override {
        return uint16_t(TLinkableReader::GetInfoFlags() | kPictInfoTakesStyles);
    }
};

TEST_F(PictImportTest, TheDrawStyleFollowsWhetherThePictureTakesOne) {
    TempRef<CDrawStyleList> own;
    own.Attach(new CDrawStyleList(nullptr, doc->document));
    CDrawStyleList* styles = doc->document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    const auto style =
        int16_t(styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, nullptr, 0));
    styles->SetStandardStyle(kStdFill2, style);
    const int32_t uses = styles->UseCountAt(style);

    // A new picture that takes a style gets the second standard style with a use.
    CPictContents* picture = doc->NewPicture();
    auto* oneBit = new TOneBitReader;
    oneBit->Initialize(nullptr, &file, nullptr, nullptr, 0, 0);
    picture->SetDataFromPictTranslatorInfo(oneBit, kPictImportNew, nullptr);
    oneBit->Release();
    EXPECT_EQ(picture->DrawStyleIndex(), style);
    EXPECT_EQ(styles->UseCountAt(style), uses + 1);
    // Colour data replacing it give the use back.
    TLinkableReader* colour = Reader(true);
    picture->SetDataFromPictTranslatorInfo(colour, kPictImportNew, nullptr);
    colour->Release();
    EXPECT_EQ(picture->DrawStyleIndex(), 0);
    EXPECT_EQ(styles->UseCountAt(style), uses);

    // A pixel type written takes or gives back the style as its colour says.
    const TValue oneBitPixels(kTypeInt32, uintptr_t(TPixelType{0, 0, 1, 1}.Word()));
    EXPECT_EQ(picture->SetProperty(0x0170CB0A, &oneBitPixels, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->DrawStyleIndex(), style);
    EXPECT_EQ(styles->UseCountAt(style), uses + 1);
    const TValue grey(kTypeInt32, uintptr_t(TPixelType{0, 0, 8, 8}.Word()));
    EXPECT_EQ(picture->SetProperty(0x0170CB0A, &grey, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->DrawStyleIndex(), style) << "grey data keep the style";
    EXPECT_EQ(styles->UseCountAt(style), uses + 1);
    const TValue rgb(kTypeInt32, uintptr_t(TPixelType{kPixelColor, 0, 8, 24}.Word()));
    EXPECT_EQ(picture->SetProperty(0x0170CB0A, &rgb, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->DrawStyleIndex(), 0);
    EXPECT_EQ(styles->UseCountAt(style), uses);

    // A scan placeholder (one-bit) takes it; an EPS substitute gives it back.
    picture->BecomeSubstitute(kPictTypeScanPlaceholder);
    EXPECT_EQ(picture->DrawStyleIndex(), style);
    picture->BecomeSubstitute(kPictTypeSubstEPS);
    EXPECT_EQ(picture->DrawStyleIndex(), 0);
    EXPECT_EQ(styles->UseCountAt(style), uses);
    doc->Remove(picture);
}

} // namespace pict_import_test

namespace pict_import_test {

// A transfer offering some picture types, each with a stream of its own bytes.
class TOfferingTransfer : public CTransfer {
public:
    explicit TOfferingTransfer(std::vector<uint32_t> types) : offered(std::move(types)) {}
    uint32_t MatchType(const TValueList& wanted, TXferMatchTypeOptions*) override {
        for (int32_t i = 1; i <= wanted.ElementCount(); ++i) {
            TempRef<TValue> type(wanted.NthElement(i));
            for (uint32_t t : offered)
                if (type && type->GetTag() == t) return t;
        }
        return 0;
    }
    CObject* GetStream(uint32_t type, uint16_t) override {
        asked.push_back(type);
        bytes.assign(4, uint8_t(type));
        return new TPtrStream(bytes.data(), int32_t(bytes.size()));
    }
    std::vector<uint32_t> offered;
    std::vector<uint32_t> asked;
    Bytes bytes;
};

// The stream of a value is that of the first type of the picture-type table the value's
// transfer offers, whatever order the transfer gives them in; none offered, none made.
TEST_F(PictImportTest, AValuesPictureStreamIsThatOfTheFirstTypeOfTheTable) {
    TempRef<TOfferingTransfer> both(new TOfferingTransfer({kPictTypePNG, kPictTypeJPEG}));
    const TValue value(both.Get(), kCTransferClassTag);
    TempRef<TStream> stream(CPictContents::MakePictStreamFromValue(&value));
    ASSERT_TRUE(stream);
    EXPECT_EQ(both->asked, std::vector<uint32_t>{kPictTypeJPEG});
    TempRef<TOfferingTransfer> none(new TOfferingTransfer({0x12345678}));
    const TValue other(none.Get(), kCTransferClassTag);
    EXPECT_EQ(CPictContents::MakePictStreamFromValue(&other), nullptr);
    EXPECT_TRUE(none->asked.empty());
    EXPECT_EQ(CPictContents::MakePictStreamFromValue(nullptr), nullptr);
}

} // namespace pict_import_test
