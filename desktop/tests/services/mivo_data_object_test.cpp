// The data object the program puts on the system clipboard: the formats it lists for the types
// of its channel, and the data it renders for one of them when another program asks.
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/transfer.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "desktop/services/mivo_data_object.h"
#include "transfer/ole/ole_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using Sorvex::Win::CMivoDataObject;
using Sorvex::Win::MetafilePictOfBytes;

constexpr uint32_t kTagUnicode = 0x55040;
constexpr uint32_t kTagText = 0x4C040;
constexpr uint32_t kTagMetafile = 0x58840;
constexpr uint32_t kTagEnhMetafile = 0x5A040;
constexpr uint32_t kTagPrivate = 0x53445368;
// SetUp leaves this tag out of its table, so a type that carries it has no clipboard format to be
// listed under.
constexpr uint32_t kTagWithoutFormat = 0x1234840;
constexpr uint16_t kPrivateFormat = 0xC123;

// A channel of the tests: its types in order, each with its bytes; it counts its renderings.
class CFlavourChannel final : public CTransfer {
public:
    // A vector and not a map, because the order of the types is itself under test. A test may
    // replace the contents while the data object already holds the channel.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> flavours;
    int rendered = 0;

    bool AddAvailableTypes(TTypesArray* types) override {
        for (const auto& f : flavours)
            types->AddType(TTypeInfo{f.first, 0, 0});
        return false;
    }
    // The first entry with the type wins, so a later duplicate would not be reached. A type that
    // is not in the list gives a default-made item and leaves the count alone.
    RItem GetFlavorData(uint32_t type) override {
        for (const auto& f : flavours) {
            if (f.first != type) continue;
            ++rendered;
            RItem item;
            item.New(static_cast<int32_t>(f.second.size()), 0);
            THandle h;
            item.Lock(&h, true);
            // An empty vector may return a null data(), and memcpy must not be given a null
            // pointer even for a length of 0.
            if (!f.second.empty()) std::memcpy(h.Lock(), f.second.data(), f.second.size());
            item.Unlock(&h, true);
            return item;
        }
        return RItem();
    }
};

// The program's format table for the test, and the one before it put back.
class MivoDataObjectTest : public testing::Test {
protected:
    void SetUp() override {
        savedFormats = COleMgr::fClipboardFormats;
        savedTags = COleMgr::fMivoTags;
        // The table has the enhanced metafile before the metafile and the text formats first,
        // unlike the channel of the listing test, so a listing made in table order would fail
        // there.
        const std::pair<uint16_t, uint32_t> table[] = {{CF_UNICODETEXT, kTagUnicode},
                                                       {CF_TEXT, kTagText},
                                                       {CF_ENHMETAFILE, kTagEnhMetafile},
                                                       {CF_METAFILEPICT, kTagMetafile},
                                                       {kPrivateFormat, kTagPrivate}};
        // Both arrays are zeroed and one longer than the five rows, so entry 5 stays 0 in each and
        // follows the last pair. The same index in the two arrays joins a format to its tag.
        COleMgr::fClipboardFormats = new uint16_t[6]();
        COleMgr::fMivoTags = new uint32_t[6]();
        for (int i = 0; i < 5; ++i) {
            COleMgr::fClipboardFormats[i] = table[i].first;
            COleMgr::fMivoTags[i] = table[i].second;
        }
        channel = new CFlavourChannel;
        object = new CMivoDataObject;
        // This is the reference that TearDown gives back. No AddRef is made for the channel:
        // TearDown releases the one it was created with.
        object->AddRef();
        TValue value(channel, kCTransferClassTag);
        object->SetSource(&value);
    }
    void TearDown() override {
        object->Release();
        channel->Release();
        // Must run while the static pointers still hold the arrays of SetUp. With the saved
        // pointers put back first, the program's own table would be disposed of instead.
        COleMgr::DisposeFormatTable();
        COleMgr::fClipboardFormats = savedFormats;
        COleMgr::fMivoTags = savedTags;
    }
    // A failed enumeration also gives an empty list, so a test that needs the failure code has to
    // call EnumFormatEtc itself.
    std::vector<FORMATETC> Listed() {
        std::vector<FORMATETC> all;
        IEnumFORMATETC* formats = nullptr;
        if (object->EnumFormatEtc(DATADIR_GET, &formats) != kSOK) return all;
        FORMATETC f;
        // The count of fetched entries may be null because just one is asked for at a time. Any
        // result other than kSOK ends the loop.
        while (formats->Next(1, &f, nullptr) == kSOK)
            all.push_back(f);
        formats->Release();
        return all;
    }
    // The bytes GetData renders on the medium, or the failure.
    HRESULT Render(uint32_t format, uint32_t medium, std::vector<uint8_t>* bytes,
                   METAFILEPICT* picture = nullptr) {
        FORMATETC asked;
        COleMgr::SetSimpleFormatEtc(&asked, format, medium);
        STGMEDIUM given{};
        const HRESULT r = object->GetData(&asked, &given);
        // On failure bytes and picture keep what they held before, so a caller must look at the
        // result first.
        if (r != kSOK) return r;
        EXPECT_EQ(given.tymed, medium);
        HGLOBAL block = given.hGlobal;
        // Here the medium's block holds a METAFILEPICT, and the metafile bytes are one handle
        // further on, in its hMF. The caller has to pass a picture for this medium, since it is
        // written to without a test for null.
        if (medium == TYMED_MFPICT) {
            std::memcpy(picture, GlobalLock(given.hGlobal), sizeof(METAFILEPICT));
            GlobalUnlock(given.hGlobal);
            block = picture->hMF;
        }
        const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        // The size is that of the whole block, so terminating zeros added by the data object show
        // up in the comparison.
        bytes->assign(p, p + GlobalSize(block));
        GlobalUnlock(block);
        // Frees the metafile along with the medium. The hMF left in picture is stale from here on,
        // and callers may use just the mapping mode and the extents.
        ReleaseStgMedium(&given);
        return r;
    }

    uint16_t* savedFormats = nullptr;
    uint32_t* savedTags = nullptr;
    CFlavourChannel* channel = nullptr;
    CMivoDataObject* object = nullptr;
};

TEST_F(MivoDataObjectTest, ListsTheFormatsOfItsTypesInTheirOrderAndRendersOnlyWhenAsked) {
    // The type without a format comes first, which shows that it is skipped and does not end the
    // listing: five types go in, four formats come out.
    channel->flavours = {{kTagWithoutFormat, {1}},
                         {kTagMetafile, {1, 0, 9, 0}},
                         {kTagUnicode, {0xFF, 0xFE, 'a', 0, 'b', 0}},
                         {kTagText, {'a', 'b'}},
                         {kTagEnhMetafile, {7, 7}}};
    const std::vector<FORMATETC> listed = Listed();
    const std::pair<uint16_t, uint32_t> expected[] = {{CF_METAFILEPICT, TYMED_MFPICT},
                                                      {CF_UNICODETEXT, TYMED_HGLOBAL},
                                                      {CF_TEXT, TYMED_HGLOBAL},
                                                      {CF_ENHMETAFILE, TYMED_ENHMF}};
    ASSERT_EQ(listed.size(), 4u) << "a type without a clipboard format is not offered";
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].cfFormat, expected[i].first) << i;
        EXPECT_EQ(listed[i].tymed, expected[i].second) << i;
        EXPECT_EQ(listed[i].ptd, nullptr);
        EXPECT_EQ(listed[i].dwAspect, DVASPECT_CONTENT);
        EXPECT_EQ(listed[i].lindex, -1);
    }
    EXPECT_EQ(channel->rendered, 0) << "listing renders nothing";

    std::vector<uint8_t> bytes;
    // The channel gives six bytes. The leading FF FE is dropped and two zeros are appended, so the
    // block has six bytes again, but different ones.
    ASSERT_EQ(Render(CF_UNICODETEXT, TYMED_HGLOBAL, &bytes), kSOK);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0}))
        << "no byte-order mark, two zero bytes after the text";
    ASSERT_EQ(Render(CF_TEXT, TYMED_HGLOBAL, &bytes), kSOK);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 0, 0}));
    ASSERT_EQ(Render(CF_ENHMETAFILE, TYMED_ENHMF, &bytes), kSOK);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 7}));
    METAFILEPICT picture{};
    ASSERT_EQ(Render(CF_METAFILEPICT, TYMED_MFPICT, &bytes, &picture), kSOK);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 9, 0}));
    EXPECT_EQ(picture.mm, MM_ANISOTROPIC);
    // The four bytes of this flavour are too short for a placeable header, so there is no box to
    // work from and the extent is the fixed 5000 by 5000.
    EXPECT_EQ(picture.xExt, 5000);
    EXPECT_EQ(picture.yExt, 5000);
    // One rendering for each of the four Render calls.
    EXPECT_EQ(channel->rendered, 4);

    // What is not offered is refused, and a format on a medium it is not offered on.
    FORMATETC asked;
    COleMgr::SetSimpleFormatEtc(&asked, CF_BITMAP, TYMED_GDI);
    EXPECT_EQ(object->QueryGetData(&asked), kEUnexpected);
    STGMEDIUM given{};
    EXPECT_EQ(object->GetData(&asked, &given), kEInvalidArg);
    // CF_TEXT is offered, so here the medium alone causes the refusal.
    COleMgr::SetSimpleFormatEtc(&asked, CF_TEXT, TYMED_FILE);
    EXPECT_EQ(object->QueryGetData(&asked), kEUnexpected);
    COleMgr::SetSimpleFormatEtc(&asked, CF_TEXT, TYMED_HGLOBAL);
    EXPECT_EQ(object->QueryGetData(&asked), kSOK);
    IEnumFORMATETC* none = nullptr;
    // 3 is neither DATADIR_GET (1) nor DATADIR_SET (2). The output pointer has to stay null on
    // this failure.
    EXPECT_EQ(object->EnumFormatEtc(3, &none), kEInvalidArg);
    EXPECT_EQ(none, nullptr);
}

TEST_F(MivoDataObjectTest, AnEmptySourceOrAFlavourWithoutDataRendersNothing) {
    channel->flavours = {{kTagText, {'x'}}};
    ASSERT_EQ(Listed().size(), 1u);
    // The channel lists the type but gives no data for it now.
    channel->flavours = {{kTagPrivate, {}}};
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Render(CF_TEXT, TYMED_HGLOBAL, &bytes), kEInvalidArg) << "no longer offered";
    object->SetSource(nullptr);
    EXPECT_EQ(object->AcquireTransfer(), nullptr);
    EXPECT_TRUE(Listed().empty());
    IEnumFORMATETC* formats = nullptr;
    // Without a source the call itself fails, which is why Listed came back empty above.
    EXPECT_EQ(object->EnumFormatEtc(DATADIR_GET, &formats), kEOutOfMemory);
}

TEST(MetafilePictTest, APlaceableHeaderGivesTheBoxInHundredthsOfAMillimetre) {
    // Key, handle, box (0, 0, 720, 360), 72 units per inch, reserved, checksum; then the metafile.
    std::vector<uint8_t> bytes = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0,    0xD0,
                                  0x02, 0x68, 0x01, 72,   0, 0, 0, 0, 0, 0x11, 0x22};
    const std::vector<uint8_t> metafile = {1, 0, 9, 0, 0, 3};
    bytes.insert(bytes.end(), metafile.begin(), metafile.end());
    HGLOBAL block = MetafilePictOfBytes(bytes.data(), bytes.size());
    ASSERT_NE(block, nullptr);
    METAFILEPICT picture;
    std::memcpy(&picture, GlobalLock(block), sizeof picture);
    GlobalUnlock(block);
    EXPECT_EQ(picture.mm, MM_ANISOTROPIC);
    // 720 units at 72 per inch are 10 inches, or 25400 hundredths of a millimetre; 360 units are 5
    // inches, or 12700.
    EXPECT_EQ(picture.xExt, 25400);
    EXPECT_EQ(picture.yExt, 12700);
    ASSERT_NE(picture.hMF, nullptr);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(picture.hMF));
    EXPECT_EQ(std::vector<uint8_t>(p, p + GlobalSize(picture.hMF)), metafile)
        << "the header is not part of the metafile";
    GlobalUnlock(picture.hMF);
    // The metafile is a block of its own, which freeing the outer block does not free. The handle
    // was copied into picture, so both can be released in either order.
    GlobalFree(picture.hMF);
    GlobalFree(block);
    // A header whose units per inch are 0 leaves the mapping and the extent 0.
    bytes[14] = 0;
    block = MetafilePictOfBytes(bytes.data(), bytes.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(&picture, GlobalLock(block), sizeof picture);
    GlobalUnlock(block);
    EXPECT_EQ(picture.mm, 0);
    EXPECT_EQ(picture.xExt, 0);
    GlobalFree(picture.hMF);
    GlobalFree(block);
}

} // namespace
