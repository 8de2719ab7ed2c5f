// Pictures placed in documents held in container files: a PNG made by ImageMagick and passed by
// pngcheck is stored once per document with one use per picture (also as the independent
// reader tools/cfdump sees the saved file); copies within a document share the data object,
// copies into another share an equal object there or copy the object with its values; the
// bytes a picture occupies; the PNG data turned into TIFF data for an older format.
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/component/pict_shared_data.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"
#include "transfer/files/file_spec.h"
#include "core/kernel/token.h"
#include "core/kernel/message.h"
#include "host/processes/process_run.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/bento_container.h"
#include "storage/sections/section_list.h"
#include "storage/tests/document_file_fixture.h"
#include "testing/test_paths.h"

#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "core/lists/fixed_list.h"
#include "core/strings/str_list.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "extensions/Picture/component/pict_module.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace pict_document_test {

using pict_test::Bytes;
using pict_test::PutValue;
using pict_test::StreamOf;
using pict_test::TDocumentFile;
using pict_test::ValueBytes;

constexpr const char* kPNGName = "Varnholtia:PNG";
constexpr const char* kJPEGName = "Apple:OSType:Scrap:JPEG";
constexpr const char* kTIFFName = "Apple:OSType:Scrap:TIFF";

using TestChild::OutsideProgram;
using TestChild::RunOutsideTool;

Bytes ReadFile(const std::string& path) {
    const std::string text = TestChild::ReadFile(path);
    return Bytes(text.begin(), text.end());
}

class PictDocumentTest : public KernelTest {
protected:
    void TearDown() override {
        documents.clear();
        KernelTest::TearDown();
    }
    TDocumentFile& NewDocument(const char* name) {
        documents.push_back(std::make_unique<TDocumentFile>(folder.path + "/" + name));
        return *documents.back();
    }
    // A PNG file made by ImageMagick and checked by pngcheck; empty (the test skipped) when
    // either program is missing.
    Bytes MadePNG(const char* gradient) {
        const std::string convert = OutsideProgram("/usr/bin/convert", "convert");
        const std::string pngcheck = OutsideProgram("/usr/bin/pngcheck", "pngcheck");
        if (convert.empty() || pngcheck.empty()) return {};
        const std::string file = folder.path + "/" + gradient + ".png";
        const HostProcess::TRunResult made =
            RunOutsideTool({convert, "-size", "24x16", std::string("gradient:") + gradient,
                            "-units", "PixelsPerInch", "-density", "144", "PNG24:" + file});
        EXPECT_TRUE(made.Succeeded()) << made.output;
        const HostProcess::TRunResult checked = RunOutsideTool({pngcheck, "-v", file});
        EXPECT_TRUE(checked.Succeeded()) << checked.output;
        return made.Succeeded() && checked.Succeeded() ? ReadFile(file) : Bytes();
    }

    TestChild::TTempFolder folder;
    std::vector<std::unique_ptr<TDocumentFile>> documents;
};

#define REQUIRE_PNG(bytes)                                                                         \
    if ((bytes).empty())                                                                           \
    GTEST_SKIP() << "ImageMagick or pngcheck missing (tools/setup installs them)"

// The lines of tools/cfdump's text dump of a file.
std::string Dump(const std::string& path) {
    const std::string python = OutsideProgram("/usr/bin/python3", "python3");
    const HostProcess::TRunResult dump =
        RunOutsideTool({python, TestSourcePath("tools/cfdump"), "--data-limit", "16", path});
    EXPECT_TRUE(dump.Succeeded()) << dump.output;
    return dump.output;
}

// The dump's blocks of the objects that carry a value of `property`.
std::vector<std::string> ObjectsWith(const std::string& dump, const std::string& property) {
    std::vector<std::string> found;
    const std::string line = "'" + property + "'\n";
    for (size_t at = dump.find("object "); at != std::string::npos;) {
        const size_t next = dump.find("\nobject ", at + 1);
        const std::string block =
            dump.substr(at, next == std::string::npos ? next : next - at) + "\n";
        for (size_t p = block.find("\n  property "); p != std::string::npos;
             p = block.find("\n  property ", p + 1))
            if (block.compare(block.find('\'', p), line.size(), line) == 0) {
                found.push_back(block);
                break;
            }
        at = next == std::string::npos ? next : next + 1;
    }
    return found;
}

TEST_F(PictDocumentTest, TheSamePNGImportedTwiceIsOneDataItemWithTwoUses) {
    const Bytes png = MadePNG("red-blue");
    REQUIRE_PNG(png);
    TDocumentFile& d = NewDocument("twice.vdoc");
    CPictContents* first = d.Place(png);
    CPictContents* second = d.Place(png);
    ASSERT_FALSE(first->PictDataItem().IsEmpty());
    EXPECT_EQ(first->PictDataItem().Record(), second->PictDataItem().Record());
    EXPECT_EQ(first->PictDataItem().Record()->StoredUseCount(), 2);
    EXPECT_EQ(d.DataObjects(), 1);
    EXPECT_EQ(ValueBytes(first->PictDataItem(), kPropPictData, kPNGName), png);
    EXPECT_EQ(first->PictType(), kPictTypePNG);
    EXPECT_TRUE(first->SharesDataWith(second));
    EXPECT_EQ(first->OriginalDataSize(), int32_t(png.size()));

    // The saved file, read by the independent reader: one object holds the PNG value, and its
    // stored use count is 2.
    gClassList->FlattenCluster(&d.cluster);
    d.container->Save();
    const std::vector<std::string> holders = ObjectsWith(Dump(d.path), kPropPictData);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_NE(holders[0].find(std::string("'") + kPNGName + "'"), std::string::npos) << holders[0];
    EXPECT_NE(holders[0].find(std::to_string(png.size()) + " bytes"), std::string::npos)
        << holders[0];
    EXPECT_NE(holders[0].find("useCount: 2\n"), std::string::npos) << holders[0];

    // One picture goes: the item stays for the other; both gone: it is removed.
    RItem data = first->PictDataItem();
    d.Remove(second);
    EXPECT_EQ(data.Record()->StoredUseCount(), 1);
    EXPECT_EQ(ValueBytes(data, kPropPictData, kPNGName), png);
    d.Remove(first);
    EXPECT_EQ(data.Record()->StoredUseCount(), 0);
    data = RItem();
    EXPECT_EQ(d.DataObjects(), 0);
    TStream* again = StreamOf(png);
    EXPECT_TRUE(FindSharedPictValue(d.container, again, kPropPictData, kPNGName).IsEmpty());
    again->Release();
}

// A picture deleted as the program deletes one with nothing to undo it leaves the saved file
// whole: neither its cluster's object nor the object of its PNG bytes is there any more, as the
// independent reader sees the file, and the other picture keeps its own.
TEST_F(PictDocumentTest, ADeletedPictureLeavesNeitherItsClusterNorItsBytesInTheSavedFile) {
    const Bytes keptPNG = MadePNG("red-green");
    const Bytes gonePNG = MadePNG("blue-yellow");
    REQUIRE_PNG(keptPNG);
    REQUIRE_PNG(gonePNG);
    TDocumentFile& d = NewDocument("deleted.vdoc");
    CPictContents* kept = d.Place(keptPNG);
    CPictContents* gone = d.Place(gonePNG);
    ASSERT_EQ(d.DataObjects(), 2);
    gClassList->FlattenCluster(&d.cluster);
    d.container->Save();
    const uint32_t goneCluster = ObjectIdOf(gone->ClusterItem());
    const uint32_t goneData = ObjectIdOf(gone->PictDataItem().Record());
    const uint32_t keptData = ObjectIdOf(kept->PictDataItem().Record());
    const int32_t goneEntry = gone->ComponentIndex();
    ASSERT_EQ(ObjectsWith(Dump(d.path), kPropPictData).size(), 2u);

    // The fixture lets go of the picture, which the program's deletion then deletes.
    for (auto it = d.pictures.begin(); it != d.pictures.end(); ++it)
        if (it->ClusterHead() == gone) {
            d.pictures.erase(it);
            break;
        }
    // Made as the component list makes one, its making over (the fixture's pictures are still
    // being made, which leaves their entries to the list).
    gone->SetInitializing(false);
    EXPECT_TRUE(gone->DeleteComp(nullptr, 0));
    EXPECT_FALSE(d.List()->ComponentValid(goneEntry));
    gClassList->FlattenCluster(&d.cluster);
    d.container->Save();
    CMContainer bento = d.container->BentoContainer();
    EXPECT_FALSE(CMIsPlainObjectID(bento, goneCluster));
    EXPECT_FALSE(CMIsPlainObjectID(bento, goneData));
    EXPECT_TRUE(CMIsPlainObjectID(bento, keptData));
    const std::string dump = Dump(d.path);
    const auto named = [&](uint32_t id) {
        char line[32];
        std::snprintf(line, sizeof line, "object 0x%x", id);
        const std::string at = line;
        for (size_t p = dump.find(at); p != std::string::npos; p = dump.find(at, p + 1))
            if (p + at.size() < dump.size() &&
                (dump[p + at.size()] == '\n' || dump[p + at.size()] == ' ') &&
                (p == 0 || dump[p - 1] == '\n'))
                return true;
        return false;
    };
    EXPECT_FALSE(named(goneCluster)) << "the picture's cluster";
    EXPECT_FALSE(named(goneData)) << "its PNG bytes";
    const std::vector<std::string> holders = ObjectsWith(dump, kPropPictData);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_NE(holders[0].find(std::to_string(keptPNG.size()) + " bytes"), std::string::npos)
        << holders[0];
    EXPECT_EQ(ValueBytes(kept->PictDataItem(), kPropPictData, kPNGName), keptPNG);
}

TEST_F(PictDocumentTest, EqualDataOfAnotherTypeOrDocumentIsNotShared) {
    const Bytes png = MadePNG("white-black");
    REQUIRE_PNG(png);
    TDocumentFile& a = NewDocument("a.vdoc");
    TDocumentFile& b = NewDocument("b.vdoc");
    CPictContents* picture = a.Place(png);
    CPictContents* asJPEG = a.Place(png, kPictTypeJPEG);
    CPictContents* elsewhere = b.Place(png);
    EXPECT_NE(asJPEG->PictDataItem().Record(), picture->PictDataItem().Record());
    EXPECT_EQ(ValueBytes(asJPEG->PictDataItem(), kPropPictData, kJPEGName), png);
    EXPECT_EQ(a.DataObjects(), 2);
    EXPECT_FALSE(picture->SharesDataWith(asJPEG));
    EXPECT_FALSE(picture->SharesDataWith(elsewhere));
    EXPECT_FALSE(elsewhere->SharesDataWith(picture));
}

// Two linked pictures of different sections share their data when both sections name the same
// file of the document's file list.
TEST_F(PictDocumentTest, LinkedPicturesShareDataThroughTheirSectionsFile) {
    TDocumentFile& d = NewDocument("linked.vdoc");
    CSectionList* sections = d.document->SectionList();
    ASSERT_NE(sections, nullptr);
    auto section = [&](int16_t file) {
        TSectionRecord record;
        record.kind = kSectionSubscriber;
        record.fileIndex = file;
        return int16_t(sections->AddSection(TAddress(), record));
    };
    const int16_t s1 = section(4);
    const int16_t s2 = section(4);
    const int16_t s3 = section(5);
    ASSERT_NE(s1, s2);
    EXPECT_EQ(sections->LinkIndex(s1), 4);
    uint16_t flags = 0xFFFF;
    EXPECT_EQ(sections->LinkIndex(s3, &flags), 5);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(sections->LinkIndex(99), 0);
    auto linked = [&](int16_t s) {
        CPictContents* p = d.NewPicture();
        p->PictInfo().contentFlags |= kPictContentLinked;
        p->SetSectionIndex(s);
        return p;
    };
    CPictContents* a = linked(s1);
    CPictContents* b = linked(s2);
    CPictContents* c = linked(s3);
    EXPECT_TRUE(a->SharesDataWith(b));
    EXPECT_FALSE(a->SharesDataWith(c));
    // Not linked any more: the section alone does not share.
    b->PictInfo().contentFlags &= uint16_t(~kPictContentLinked);
    EXPECT_FALSE(a->SharesDataWith(b));
}

// ---- copies ----

TEST_F(PictDocumentTest, ACopyWithinTheDocumentSharesTheDataObject) {
    const Bytes png = MadePNG("green-yellow");
    REQUIRE_PNG(png);
    TDocumentFile& d = NewDocument("copy.vdoc");
    CPictContents* source = d.Place(png);
    source->SetCropRect({0x000A0000, 0x000A0000, 0x00140000, 0x000E0000});
    source->PictInfo().size = {0x00180000, 0x00100000};
    source->SetRepColorMode(1);
    source->SetNameAutomatic(false);
    const CStr subtext(u"Scan");
    source->SetTypeSubtext(&subtext);
    source->StoredPrintProps().lower = 250;
    source->StoredPrintProps().followsDocument = -1;
    const TValue profile(kTypeUnicodeText, u"sRGB profile", 24, false);
    source->SetImportProfile(profile);
    const int32_t components = d.List()->Count();
    CPictContents* copy = d.CopyOf(source);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->Document(), d.document);
    EXPECT_EQ(d.List()->Count(), components + 1);
    EXPECT_EQ(copy->PictDataItem().Record(), source->PictDataItem().Record());
    EXPECT_EQ(source->PictDataItem().Record()->StoredUseCount(), 2);
    EXPECT_EQ(d.DataObjects(), 1);
    EXPECT_TRUE(copy->SharesDataWith(source));
    EXPECT_EQ(copy->PictType(), kPictTypePNG);
    EXPECT_EQ(copy->CropRect().right, 0x00140000);
    EXPECT_EQ(copy->RepColorMode(), 1);
    EXPECT_FALSE(copy->NameIsAutomatic());
    ASSERT_NE(copy->TypeSubtext(), nullptr);
    EXPECT_NE(copy->TypeSubtext(), source->TypeSubtext());
    EXPECT_TRUE(copy->TypeSubtext()->Equal(subtext, 0));
    // The screening values come over; whether they follow the document stays the copy's.
    EXPECT_EQ(copy->StoredPrintProps().lower, 250);
    EXPECT_EQ(copy->StoredPrintProps().followsDocument, 1);
    // The import profile is the copy's own value, equal to the source's.
    EXPECT_TRUE(copy->ImportProfile().Equal(profile));
    EXPECT_NE(copy->ImportProfile().payload, source->ImportProfile().payload);
    TPoint size;
    copy->GetPictureSize(true, &size);
    EXPECT_EQ(size.x, 0x000A0000);
    EXPECT_EQ(size.y, 0x00040000);
    // Deleting the source leaves the copy its data.
    d.Remove(source);
    EXPECT_EQ(copy->PictDataItem().Record()->StoredUseCount(), 1);
    EXPECT_EQ(ValueBytes(copy->PictDataItem(), kPropPictData, kPNGName), png);
}

TEST_F(PictDocumentTest, ACopyIntoAnotherDocumentSharesEqualDataThereElseCopiesTheObject) {
    const Bytes png = MadePNG("blue-white");
    REQUIRE_PNG(png);
    TDocumentFile& a = NewDocument("from.vdoc");
    TDocumentFile& b = NewDocument("to.vdoc");
    TDocumentFile& c = NewDocument("empty.vdoc");
    CPictContents* source = a.Place(png);
    const Bytes clip = {1, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6};
    const Bytes original(300, 0x42);
    PutValue(source->PictDataItem(), kPropClipPath, kTypeClipPath, clip);
    PutValue(source->PictDataItem(), kPropOriginalScreenRep, kTIFFName, original);
    // The other document holds equal data already: the copy shares it.
    CPictContents* there = b.Place(png);
    CPictContents* shared = b.CopyOf(source);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Document(), b.document);
    EXPECT_EQ(shared->PictDataItem().Record(), there->PictDataItem().Record());
    EXPECT_EQ(there->PictDataItem().Record()->StoredUseCount(), 2);
    EXPECT_EQ(b.DataObjects(), 1);
    EXPECT_EQ(source->PictDataItem().Record()->StoredUseCount(), 1);
    EXPECT_FALSE(shared->SharesDataWith(source));
    // A document without it gets a copy of the object with all its values.
    CPictContents* copied = c.CopyOf(source);
    ASSERT_NE(copied, nullptr);
    const RItem data = copied->PictDataItem();
    ASSERT_FALSE(data.IsEmpty());
    EXPECT_NE(data.Record(), source->PictDataItem().Record());
    EXPECT_EQ(data.Record()->StoredUseCount(), 1);
    EXPECT_EQ(c.DataObjects(), 1);
    EXPECT_EQ(ValueBytes(data, kPropPictData, kPNGName), png);
    EXPECT_EQ(ValueBytes(data, kPropClipPath, kTypeClipPath), clip);
    EXPECT_EQ(ValueBytes(data, kPropOriginalScreenRep, kTIFFName), original);
    EXPECT_EQ(copied->MemSize(), source->MemSize());
    EXPECT_EQ(a.DataObjects(), 1);
}

TEST_F(PictDocumentTest, OnlyPlainAndPieceCopiesAreMade) {
    TDocumentFile& d = NewDocument("refuse.vdoc");
    CPictContents* source = d.NewPicture();
    const int32_t components = d.List()->Count();
    TClonePB pb;
    pb.destination = d.document;
    pb.value1 = 0x1490040;
    EXPECT_ERROR_STATUS(source->Clone(&pb), kStatusPictCloneClass);
    EXPECT_EQ(pb.result, nullptr);
    EXPECT_EQ(d.List()->Count(), components);
}

// A representation object of `d` with its bytes and colour match data made for `crop`.
RItem NewScreenRep(TDocumentFile& d, size_t size, uint32_t lastUse, const TRect& crop,
                   bool colourised) {
    RItem rep;
    rep.New(d.container, 0, 0);
    TScreenRepMatch match;
    match.crop[0] = crop.left;
    match.crop[1] = crop.top;
    match.crop[2] = crop.right;
    match.crop[3] = crop.bottom;
    match.width = 24;
    match.height = 16;
    match.lastUse = lastUse;
    match.flags = colourised ? kMatchFlagColorized : 0;
    // Colourised with a colour of the document's list other than black.
    if (colourised) match.color = TMatchColor{50, {5, 0, 0, 0}};
    const char* type = nullptr;
    const Bytes stored = WriteMatchData(match, false, &type);
    PutValue(rep, kPropScreenRepMatchData, type, stored);
    EXPECT_TRUE(rep.SelectValue(kPropScreenRep, kTIFFName, true));
    const Bytes bytes(size, uint8_t(lastUse));
    rep.SetSize(int32_t(bytes.size()), 0);
    rep.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    return rep;
}

// A linked picture without data of its own: its data object holds only representations.
TEST_F(PictDocumentTest, ALinkedPictureWithoutItsDataArrivesWithTheNewestUsableRepresentation) {
    TDocumentFile& a = NewDocument("linked-from.vdoc");
    TDocumentFile& b = NewDocument("linked-to.vdoc");
    CPictContents* source = a.NewPicture();
    source->PictInfo().size = {0x00180000, 0x00100000};
    source->PictInfo().contentFlags |= kPictContentLinked;
    source->SetSectionIndex(1);
    source->SetPictType(kPictTypeTIFF);
    const TRect whole = {0, 0, 0x00180000, 0x00100000};
    const TRect part = {0, 0, 0x000C0000, 0x00080000};
    std::vector<RItem> reps = {
        NewScreenRep(a, 100, 10, whole, false), // usable
        NewScreenRep(a, 200, 30, whole, false), // usable, the newest of them
        NewScreenRep(a, 300, 50, part, false),  // too small for the picture
        NewScreenRep(a, 400, 40, whole, true),  // colourised in a colour this picture has not
    };
    RItem data;
    data.New(a.container, 0, 0);
    WriteScreenRepItems(&data, reps);
    source->SetPictDataItem(data);
    EXPECT_EQ(source->MemSize(), 1000);
    ASSERT_EQ(ScreenRepEntries(source->PictDataItem()).size(), 4u);

    CPictContents* copy = b.CopyOf(source);
    ASSERT_NE(copy, nullptr);
    const std::vector<TScreenRepEntry> arrived = ScreenRepEntries(copy->PictDataItem());
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].match.lastUse, 30u);
    EXPECT_EQ(ValueBytes(arrived[0].item, kPropScreenRep, kTIFFName), Bytes(200, 30));
    EXPECT_EQ(copy->MemSize(), 200);
    // The representation is the other document's own object.
    EXPECT_EQ(arrived[0].item.ItemContainer(), b.container);
    // Its link belongs to the source's document: the copy is not linked there.
    EXPECT_EQ(copy->PictInfo().contentFlags & kPictContentLinked, 0);
    EXPECT_EQ(copy->SectionIndex(), 0);
    // The source keeps its four.
    EXPECT_EQ(ScreenRepEntries(source->PictDataItem()).size(), 4u);
}

// A copy of a picture that keeps its data takes every representation, as objects of its own
// container that its list names.
TEST_F(PictDocumentTest, ACopiedDataObjectListsCopiesOfItsRepresentations) {
    const Bytes png = MadePNG("black-red");
    REQUIRE_PNG(png);
    TDocumentFile& a = NewDocument("reps-from.vdoc");
    TDocumentFile& b = NewDocument("reps-to.vdoc");
    CPictContents* source = a.Place(png);
    const TRect whole = {0, 0, 0x00180000, 0x00100000};
    RItem data = source->PictDataItem();
    WriteScreenRepItems(
        &data, {NewScreenRep(a, 64, 1, whole, false), NewScreenRep(a, 32, 2, whole, true)});
    CPictContents* copy = b.CopyOf(source);
    ASSERT_NE(copy, nullptr);
    const std::vector<TScreenRepEntry> reps = ScreenRepEntries(copy->PictDataItem());
    ASSERT_EQ(reps.size(), 2u);
    EXPECT_EQ(ValueBytes(reps[0].item, kPropScreenRep, kTIFFName), Bytes(64, 1));
    EXPECT_EQ(ValueBytes(reps[1].item, kPropScreenRep, kTIFFName), Bytes(32, 2));
    EXPECT_EQ(copy->MemSize(), int32_t(png.size()) + 96);
}

// A list that cannot be read is not copied: the copy is made without representations.
TEST_F(PictDocumentTest, ACopyLeavesAnUnreadableRepresentationListBehind) {
    TDocumentFile& a = NewDocument("bad-list-from.vdoc");
    TDocumentFile& b = NewDocument("bad-list-to.vdoc");
    CPictContents* source = a.Place(Bytes(500, 9), kPictTypeJPEG);
    PutValue(source->PictDataItem(), kPropScreenRepList, kTypeScreenRepList, {0, 1, 0, 2, 0});
    CPictContents* copy = b.CopyOf(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ValueBytes(copy->PictDataItem(), kPropPictData, kJPEGName), Bytes(500, 9));
    EXPECT_TRUE(ValueBytes(copy->PictDataItem(), kPropScreenRepList, kTypeScreenRepList).empty());
    EXPECT_EQ(copy->MemSize(), 500);
    EXPECT_ERROR_STATUS(source->MemSize(), kStatusBadCluster);
}

// ---- size and stored lists ----

TEST_F(PictDocumentTest, TheMemorySizeCountsDataOriginalAndRepresentations) {
    TDocumentFile& d = NewDocument("size.vdoc");
    CPictContents* p = d.NewPicture();
    EXPECT_EQ(p->MemSize(), 0);
    p->SetPictData(StreamOf(Bytes(3000, 7)), kPictTypeJPEG);
    EXPECT_EQ(p->MemSize(), 3000);
    RItem data = p->PictDataItem();
    PutValue(data, kPropOriginalScreenRep, kTIFFName, Bytes(500, 1));
    const TRect whole = {0, 0, 0x00180000, 0x00100000};
    WriteScreenRepItems(
        &data, {NewScreenRep(d, 100, 1, whole, false), NewScreenRep(d, 200, 2, whole, false)});
    EXPECT_EQ(p->MemSize(), 3800);
    // An ID that names no object drops its entry.
    Bytes list = ValueBytes(data, kPropScreenRepList, kTypeScreenRepList);
    ASSERT_EQ(list.size(), 8u);
    list.insert(list.end(), {0x7F, 0x00, 0x00, 0x01});
    PutValue(data, kPropScreenRepList, kTypeScreenRepList, list);
    EXPECT_EQ(ScreenRepEntries(data).size(), 2u);
    EXPECT_EQ(p->MemSize(), 3800);
    // A list whose size is no multiple of 4 is refused.
    list.push_back(0);
    PutValue(data, kPropScreenRepList, kTypeScreenRepList, list);
    EXPECT_ERROR_STATUS(p->MemSize(), kStatusBadCluster);
}

// ---- format conversion ----

TEST_F(PictDocumentTest, APNGPictureBecomesTIFFDataForTheOlderFormats) {
    const Bytes png = MadePNG("yellow-blue");
    REQUIRE_PNG(png);
    TDocumentFile& d = NewDocument("convert.vdoc");
    CPictContents* p = d.Place(png);
    TDocuFormatConversion later{0x400, 0x500};
    p->FlattenExtra(kFlattenConvertFormat, &later);
    TDocuFormatConversion older{0x200, 0x350};
    p->FlattenExtra(kFlattenConvertFormat, &older);
    EXPECT_EQ(p->PictType(), kPictTypePNG) << "a document read from an old format has no PNG";
    EXPECT_EQ(ValueBytes(p->PictDataItem(), kPropPictData, kPNGName), png);
    TDocuFormatConversion down{0x400, 0x300};
    p->FlattenExtra(kFlattenConvertFormat, &down);
    EXPECT_EQ(p->PictType(), kPictTypeTIFF);
    const Bytes tiff = ValueBytes(p->PictDataItem(), kPropPictData, kTIFFName);
    ASSERT_GE(tiff.size(), 8u);
    const bool intel = std::memcmp(tiff.data(), "II*\0", 4) == 0;
    const bool motorola = std::memcmp(tiff.data(), "MM\0*", 4) == 0;
    EXPECT_TRUE(intel || motorola);
    EXPECT_TRUE(ValueBytes(p->PictDataItem(), kPropPictData, kPNGName).empty());
    EXPECT_EQ(d.DataObjects(), 1) << "the PNG data object went with its last use";
    // Data that are no PNG picture stay as they are.
    CPictContents* broken = d.Place(Bytes(64, 0x33));
    broken->FlattenExtra(kFlattenConvertFormat, &down);
    EXPECT_EQ(broken->PictType(), kPictTypePNG);
    EXPECT_EQ(ValueBytes(broken->PictDataItem(), kPropPictData, kPNGName), Bytes(64, 0x33));
}

} // namespace pict_document_test

namespace pict_document_test {

// ---- imports through a reader ----

TEST_F(PictDocumentTest, AnImportedJPEGFileBecomesThePicturesDataInTheReadersOrder) {
    jpeg_fixtures::TPicture made;
    made.width = 20;
    made.height = 10;
    const Bytes jpeg = jpeg_fixtures::Compress(made);
    const std::string path = folder.path + "/import.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    TFileSpec file;
    file.SetNativePath(path);
    TDocumentFile& d = NewDocument("import.vdoc");
    CColorList* const colours = d.document->ColorList();
    ASSERT_NE(colours, nullptr);
    for (const bool colorList : {false, true}) {
        d.document->SetColorList(colorList ? colours : nullptr);
        CPictContents* picture = d.NewPicture();
        TToken target(picture, nullptr);
        auto* reader = new TTestBitmapReader;
        TValue result;
        if (!colorList) {
            // The target's own class: the picture itself is filled.
            EXPECT_EQ(reader->Translate(nullptr, kMatchSourceFile | kMatchTargetToken, 0, &file,
                                        nullptr, &target, kCPictContentsClassTag, &result, nullptr,
                                        nullptr, nullptr),
                      0);
        } else {
            // The translate message as the registry sends it.
            TempRef<TMessage> m(new TMessage(kMsgTranslate, nullptr));
            TValue flags(kTypeInt16, kMatchSourceFile | kMatchTargetToken);
            m->SetElement(kElemTranslateFlags, &flags, true);
            TValue fileValue(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(file)));
            m->SetElement(kElemTranslateFile, &fileValue, true);
            m->SetElement(kElemTranslateTargetToken, &target, true);
            TValue targetClass(0x3E800, kCPictContentsClassTag);
            m->SetElement(kElemTranslateTargetType, &targetClass, true);
            EXPECT_EQ(reader->TranslateMessage(m.Get()), 0);
            TempRef<TValue> answered(m->LookupElement(0x7D067));
            ASSERT_TRUE(answered.Get());
            EXPECT_TRUE(TToken::IsToken(answered.Get()));
        }
        std::vector<std::string> expected = {"GetInfo 0", "ImportRest", "ImportDone"};
        if (colorList) expected.insert(expected.begin() + 1, "GetInfo 1");
        EXPECT_EQ(reader->log, expected);
        EXPECT_EQ(picture->PictType(), kPictTypeJPEG);
        EXPECT_EQ(ValueBytes(picture->PictDataItem(), kPropPictData, kJPEGName), jpeg);
        EXPECT_EQ(picture->PictInfo().size.x, 20 << 16);
        EXPECT_EQ(picture->PictInfo().resolution.y, 72 << 16);
        EXPECT_EQ(picture->PictInfo().infoFlags, 0x244A);
        EXPECT_EQ(picture->PictInfo().pixelType, (TPixelType{kPixelColor, 0, 8, 24}));
        // The import is over: the reader let its file go.
        EXPECT_EQ(reader->AccessCount(), 0);
        EXPECT_EQ(reader->SrcFileSpec(), nullptr);
        reader->Release();
    }
}

// A reader that names spot colours of its picture.
class TSpotColourReader : public TTestBitmapReader {
public:
    void GetInfo(CPictContents* contents, TPictInfoICBase* info) override {
        TTestBitmapReader::GetInfo(contents, info);
        if (info->kind != kPictInfoNamedColors) return;
        auto* named = static_cast<TPictNamedColors*>(info);
        named->names = new CStrList(nullptr, 0, 0);
        named->colors = new CFixedList(nullptr, int16_t(sizeof(TDirectColor)), 0, 0, 0, 0);
        for (const auto& [name, colour] : spots) {
            named->names->InsertBefore(named->names->Count() + 1, CStr(name.c_str()));
            named->colors->InsertBefore(named->colors->Count() + 1, &colour, true);
        }
    }
    std::vector<std::pair<std::string, TDirectColor>> spots;
};

// The spot colours a reader names become extern colours of the document, listed in the
// picture's colour-use property; a new import gives the old ones back first.
TEST_F(PictDocumentTest, ThePicturesSpotColoursBecomeExternColoursOfTheDocument) {
    jpeg_fixtures::TPicture made;
    made.width = 8;
    made.height = 8;
    const Bytes jpeg = jpeg_fixtures::Compress(made);
    const std::string path = folder.path + "/spots.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    TFileSpec file;
    file.SetNativePath(path);
    TDocumentFile& d = NewDocument("spots.vdoc");
    CColorList* colours = d.document->ColorList();
    ASSERT_NE(colours, nullptr);
    CPictContents* picture = d.NewPicture();
    const auto import = [&](std::vector<std::pair<std::string, TDirectColor>> spots) {
        auto* reader = new TSpotColourReader;
        reader->spots = std::move(spots);
        TToken target(picture, nullptr);
        TValue result;
        EXPECT_EQ(reader->Translate(nullptr, kMatchSourceFile | kMatchTargetToken, 0, &file,
                                    nullptr, &target, kCPictContentsClassTag, &result, nullptr,
                                    nullptr, nullptr),
                  0);
        reader->Release();
    };
    const auto uses = [&] {
        TValue now;
        picture->ReadProperty(kPictColourUsesList, kPictColourUsesKey, &now);
        std::vector<int16_t> indices;
        if (now.Type() == kTypePictColourUses && now.size > 0 && now.payload) {
            indices.resize(size_t(now.size) / 2);
            std::memcpy(indices.data(), reinterpret_cast<const void*>(now.payload),
                        indices.size() * 2);
        }
        now.Dispose();
        return indices;
    };
    const auto name = [&](int16_t index) {
        CStr text;
        colours->ColorName(index, &text);
        return text.ToUTF8();
    };

    import({{"Gold spot", TDirectColor(kColorCMYK, 0, 0x4000, 0xC000, 0x2000)},
            { "Blue spot",
              TDirectColor(kColorRGB, 0, 0, 0xFFFF) }});
    const std::vector<int16_t> first = uses();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(name(first[0]), "Gold spot");
    EXPECT_EQ(name(first[1]), "Blue spot");
    for (const int16_t index : first) {
        EXPECT_EQ(colours->UseCountExternAt(index), 1) << index;
        auto* colour = dynamic_cast<CDocuColor*>(colours->StyleAt(index, 0));
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->ColorKind(), kDocuColorSpot);
    }
    EXPECT_EQ(*static_cast<const TColor*>(
                  dynamic_cast<CDocuColor*>(colours->StyleAt(first[0], 0))->Color()),
              TColor(TDirectColor(kColorCMYK, 0, 0x4000, 0xC000, 0x2000)));

    // The same gold again and a new one: the old uses went back first.
    import({{"Gold spot", TDirectColor(kColorCMYK, 0, 0x4000, 0xC000, 0x2000)},
            { "Red spot",
              TDirectColor(kColorRGB, 0xFFFF, 0, 0) }});
    const std::vector<int16_t> second = uses();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(name(second[0]), "Gold spot");
    EXPECT_EQ(colours->UseCountExternAt(second[0]), 1);
    EXPECT_EQ(name(second[1]), "Red spot");
    const auto externUses = [&](const char* named) {
        const int32_t at = colours->FindNamedStyle(CStr(named), kRespColors);
        return at > 0 ? colours->UseCountExternAt(at) : 0;
    };
    EXPECT_EQ(externUses("Blue spot"), 0) << "blue was given back";
    EXPECT_EQ(externUses("Gold spot"), 1) << "one gold, held once";

    // No spot colours: the property goes.
    import({});
    EXPECT_TRUE(uses().empty());
    EXPECT_EQ(externUses("Gold spot"), 0);
    EXPECT_EQ(externUses("Red spot"), 0);
}

// A reader that says whether it makes screen representations.
class TSkilledReader : public TTestBitmapReader {
public:
    bool CheckSkills(uint16_t skills, CPictContents*) override {
        return represents && (skills & kPictSkillRepresent);
    }
    bool represents = true;
};

// After an import the representations' upper limit follows the picture's pixels (twice them
// with the module's default factor) when the reader makes representations; else there is none.
TEST_F(PictDocumentTest, AnImportSetsTheRepresentationLimitFromTheReader) {
    jpeg_fixtures::TPicture made;
    made.width = 20;
    made.height = 10;
    const Bytes jpeg = jpeg_fixtures::Compress(made);
    const std::string path = folder.path + "/limit.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    TFileSpec file;
    file.SetNativePath(path);
    CPictModule* const previous = CPictModule::sPictModule;
    auto* module = new CPictModule();
    TDocumentFile& d = NewDocument("limit.vdoc");
    for (const bool represents : {true, false}) {
        SCOPED_TRACE(represents);
        CPictContents* picture = d.NewPicture();
        auto* reader = new TSkilledReader;
        reader->represents = represents;
        TToken target(picture, nullptr);
        TValue result;
        EXPECT_EQ(reader->Translate(nullptr, kMatchSourceFile | kMatchTargetToken, 0, &file,
                                    nullptr, &target, kCPictContentsClassTag, &result, nullptr,
                                    nullptr, nullptr),
                  0);
        reader->Release();
        EXPECT_EQ(picture->NoRepLimit(), !represents);
        EXPECT_EQ(picture->RepLimitWidth(), represents ? 40 : 0);
        EXPECT_EQ(picture->RepLimitHeight(), represents ? 20 : 0);
    }
    module->Release();
    CPictModule::sPictModule = previous;
}

TEST_F(PictDocumentTest, AWriteOutNeedsAPictureOfTheReadersTypeAndLeavesNoFileOnFailure) {
    TDocumentFile& d = NewDocument("out.vdoc");
    CPictContents* picture = d.NewPicture();
    TToken target(picture, nullptr);
    TToken document(d.document, nullptr);
    const std::string path = folder.path + "/out.jpg";
    TFileSpec out;
    out.SetNativePath(path);
    auto* reader = new TTestBitmapReader;
    constexpr uint16_t kToFile = 0x0800;
    EXPECT_ERROR_STATUS(reader->Translate(nullptr, kToFile, 0, nullptr, nullptr, nullptr, 0,
                                          nullptr, nullptr, &out, nullptr),
                        kStatusPictNoTarget);
    EXPECT_ERROR_STATUS(reader->Translate(nullptr, kToFile, 0, nullptr, nullptr, &document, 0,
                                          nullptr, nullptr, &out, nullptr),
                        kStatusPictWrongTarget);
    EXPECT_ERROR_STATUS(reader->Translate(nullptr, kToFile, 0, nullptr, nullptr, &target, 0,
                                          nullptr, nullptr, nullptr, nullptr),
                        kStatusPictNoTarget);
    // A picture without a reader of its data: nothing to write, and no file left.
    EXPECT_ERROR_STATUS(reader->Translate(nullptr, kToFile, 0, nullptr, nullptr, &target, 0,
                                          nullptr, nullptr, &out, nullptr),
                        kStatusPictNoData);
    EXPECT_FALSE(std::filesystem::exists(path));
    // An unknown direction.
    EXPECT_ERROR_STATUS(
        reader->DoTranslate(0x0100, nullptr, &target, 0, nullptr, 0, nullptr, nullptr, nullptr),
        kStatusPictBadRequest);
    reader->Release();
}

} // namespace pict_document_test

namespace pict_document_test {

// Entries of the list that still name a component's cluster.
int32_t ValidEntries(CComponentList* list) {
    int32_t n = 0;
    for (int32_t i = 1; i <= list->Count(); ++i)
        n += list->ComponentValid(i);
    return n;
}

// Entries whose cluster still holds a picture.
int32_t StoredPictures(CComponentList* list) {
    int32_t n = 0;
    for (int32_t i = 1; i <= list->Count(); ++i)
        n += list->ComponentValid(i) && list->ComponentClassAt(i) == kCPictContentsClassTag;
    return n;
}

TEST_F(PictDocumentTest, AnImportIntoTheDocumentMakesANewPictureComponent) {
    const Bytes jpeg = jpeg_fixtures::Compress(jpeg_fixtures::TPicture{});
    const std::string path = folder.path + "/new.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    TFileSpec file;
    file.SetNativePath(path);
    TDocumentFile& d = NewDocument("new.vdoc");
    TToken document(d.document, nullptr);
    // In the new document itself: a new picture, kept.
    auto* reader = new TTestBitmapReader;
    TValue result;
    EXPECT_EQ(reader->Translate(nullptr, kMatchSourceFile | kMatchTargetToken, 0, &file, nullptr,
                                &document, 0x1451042, &result, nullptr, nullptr, nullptr),
              0);
    ASSERT_TRUE(TToken::IsToken(&result));
    auto* made = dynamic_cast<CPictContents*>(static_cast<TToken&>(result).Object());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->PictType(), kPictTypeJPEG);
    EXPECT_EQ(ValueBytes(made->PictDataItem(), kPropPictData, kJPEGName), jpeg);
    EXPECT_EQ(reader->log.back(), "ImportDone");
    made->ClusterItem()->AddRef();
    EXPECT_GT(d.List()->IndexOfItem(RClusterItem(RItem(made->ClusterItem()))), 0);
    reader->Release();
    // A new picture placed by the target's object: the document does not place pictures, and
    // the failure passes after the new picture's cluster is deleted, which takes its entry
    // out of the list.
    auto* placed = new TTestBitmapReader;
    const int32_t entriesBefore = d.List()->Count();
    const int32_t validBefore = ValidEntries(d.List());
    const int32_t picturesBefore = StoredPictures(d.List());
    const int32_t status = ErrorStatusOf([&] {
        placed->Translate(nullptr, kMatchSourceFile | kMatchTargetToken, 25, &file, nullptr,
                          &document, 0x1454842, nullptr, nullptr, nullptr, nullptr);
    });
    EXPECT_NE(status, 0);
    placed->Release();
    EXPECT_EQ(ValidEntries(d.List()), validBefore);
    EXPECT_EQ(StoredPictures(d.List()), picturesBefore);
    EXPECT_EQ(d.List()->Count(), entriesBefore);
}

// An application that makes every new document as the given one, and notes what it was asked.
class TNewDocumentApplication : public CApplication {
public:
    explicit TNewDocumentApplication(CObject* made) : made(made) {}
    int32_t CreateElement(TMessage* message, uint32_t elementClass) override {
        askedClass = elementClass;
        TempRef<TValue> record(message->LookupParameter(0x7D027));
        if (record.Get()) {
            TempRef<TValue> start(static_cast<TRecord*>(record.Get())->LookupElement(0x145101A));
            if (start.Get()) startKind = start->IsEmpty() ? 0 : int32_t(start->GetIndex());
        }
        TToken token(made, nullptr);
        message->SetElement(0x7D067, &token, true);
        return 0;
    }
    CObject* made;
    uint32_t askedClass = 0;
    int32_t startKind = -1;
};

TEST_F(PictDocumentTest, AnImportAsANewDocumentFillsTheDocumentTheApplicationMakes) {
    const Bytes jpeg = jpeg_fixtures::Compress(jpeg_fixtures::TPicture{});
    const std::string path = folder.path + "/holiday.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    TFileSpec file;
    file.SetNativePath(path);
    TDocumentFile& d = NewDocument("made.vdoc");
    CApplication* const previous = gApplication;
    CSignal* const previousFront = gFrontSignal;
    ASSERT_EQ(previousFront, nullptr) << "the stand-in application replaces the front signal";
    auto* application = new TNewDocumentApplication(d.document);
    auto* reader = new TTestBitmapReader;
    TValue result;
    const int32_t validBefore = ValidEntries(d.List());
    const int32_t status = ErrorStatusOf([&] {
        reader->Translate(nullptr, kMatchSourceFile | 0x0200, 0, &file, nullptr, nullptr, 0,
                          &result, nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(application->askedClass, 0x67842u);
    // No first component of another kind: the picture's is the document's.
    EXPECT_EQ(application->startKind, 0);
    reader->Release();
    application->Release();
    gApplication = previous;
    if (gFrontSignal != previousFront) {
        gFrontSignal->Release();
        gFrontSignal = previousFront;
    }
    EXPECT_EQ(status, 0);
    // The result names the new picture, which the document keeps.
    ASSERT_TRUE(TToken::IsToken(&result));
    auto* made = dynamic_cast<CPictContents*>(static_cast<TToken&>(result).Object());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Document(), d.document);
    EXPECT_EQ(made->PictType(), kPictTypeJPEG);
    EXPECT_EQ(StoredPictures(d.List()), 1);
    EXPECT_EQ(ValidEntries(d.List()), validBefore + 1);
    TValue name;
    d.document->GetProperty(0x7D01A, &name, nullptr, false);
    TempRef<CStr> text;
    text.Attach(name.AcquireStr());
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text->ToUTF8(), "holiday.jpg");
}

// A closed cubic path round the left half of the picture, in fractions of its size.
std::vector<uint32_t> LeftHalfPath() {
    const TPoint a(0, 0), b(0x8000, 0), c(0x8000, 0x10000), d(0, 0x10000);
    // A start and three points a side, straight lines, the last back at the start.
    const TPoint points[] = {a, a, b, b, b, c, c, c, d, d, d, a, a};
    std::vector<uint32_t> words = {1, 13};
    for (const TPoint& p : points) {
        words.push_back(uint32_t(p.x));
        words.push_back(uint32_t(p.y));
    }
    return words;
}

TEST_F(PictDocumentTest, APicturesOwnClipPathClipsTheFocusWhileItIsUsed) {
    TDocumentFile& d = NewDocument("clip.vdoc");
    CPictContents* picture =
        d.Place(jpeg_fixtures::Compress(jpeg_fixtures::TPicture{}), kPictTypeJPEG);
    EXPECT_FALSE(picture->HasClipPath());
    EXPECT_EQ(picture->ClipPathShape().Record(), nullptr);
    const std::vector<uint32_t> path = LeftHalfPath();
    picture->AddClipPath(reinterpret_cast<const TCubics*>(path.data()), false);
    EXPECT_TRUE(picture->HasClipPath());
    EXPECT_FALSE(picture->UsesClipPath());
    EXPECT_EQ(picture->ClipPathShape().Type(), kShapeCubics);
    const TRect frame(0, 0, 20 << 16, 20 << 16);
    // Not used: the reader leaves the focus as it is.
    {
        auto* reader = new TTestBitmapReader;
        TOffscreenFocus target(20, 20, 0xFFFFFFFF);
        reader->AdjustFocusClip(target.focus, frame, kPictNotCropped, picture);
        EXPECT_EQ(reader->ClipState(), kClipUnknown);
        reader->Release();
    }
    picture->AddClipPath(reinterpret_cast<const TCubics*>(path.data()), true);
    EXPECT_TRUE(picture->UsesClipPath());
    auto* reader = new TTestBitmapReader;
    TOffscreenFocus target(20, 20, 0xFFFFFFFF);
    reader->AdjustFocusClip(target.focus, frame, kPictNotCropped, picture);
    EXPECT_EQ(reader->ClipState(), kClipShape);
    // Painted all over, the focus shows the paint on the left half only.
    TRect all(0, 0, 20 << 16, 20 << 16);
    RShape paint(kShapeRect, &all, kShapeCopy);
    paint.SetFill(kFillPaint);
    RInk red(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    paint.SetInk(red.Record());
    TOffscreenFocus unclipped(20, 20, 0xFFFFFFFF);
    unclipped.focus->DrawShape(paint);
    EXPECT_EQ(unclipped.Pixel(15, 10), 0xFFFF0000u);
    target.focus->DrawShape(paint);
    EXPECT_EQ(target.Pixel(5, 10), 0xFFFF0000u);
    EXPECT_EQ(target.Pixel(15, 10), 0xFFFFFFFFu);
    reader->Release();
    // A stored path whose counts run past its bytes is no path.
    RItem value;
    ASSERT_TRUE(picture->PictDataItem().SubItem(&value, kPropClipPath, kTypeClipPath, false));
    const uint32_t tooMany = 1000;
    value.Record()->Write(4, &tooMany, 4);
    EXPECT_EQ(picture->ClipPathShape().Record(), nullptr);
}

// A picture that lets the test switch its use of the clip path.
class TClipSwitchPicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    using CPictContents::SetUsesClipPath;
};

TEST_F(PictDocumentTest, TheClipPathLiesWithTheSharedDataAndEachPictureDecidesItsUse) {
    TDocumentFile& d = NewDocument("shared-clip.vdoc");
    auto make = [](CObject* placeholder) -> CPictContents* {
        return new TClipSwitchPicture(placeholder, 0);
    };
    const Bytes data(48, 0x3C);
    auto* first = static_cast<TClipSwitchPicture*>(d.NewPicture(make));
    first->SetPictData(StreamOf(data), kPictTypePNG);
    auto* second = static_cast<TClipSwitchPicture*>(d.NewPicture(make));
    second->SetPictData(StreamOf(data), kPictTypePNG);
    ASSERT_EQ(first->PictDataItem().Record(), second->PictDataItem().Record());
    // Without a path the use cannot be switched on.
    first->SetUsesClipPath(true);
    EXPECT_EQ(first->Options() & kPictOptionClipPathUsed, 0);
    EXPECT_FALSE(first->UsesClipPath());

    const std::vector<uint32_t> path = LeftHalfPath();
    first->AddClipPath(reinterpret_cast<const TCubics*>(path.data()), true);
    // Stored low byte first whatever the host.
    const Bytes stored = ValueBytes(first->PictDataItem(), kPropClipPath, kTypeClipPath);
    ASSERT_EQ(stored.size(), path.size() * 4);
    EXPECT_EQ(stored[4], 13);
    EXPECT_EQ(stored[5], 0);
    EXPECT_TRUE(second->HasClipPath());
    EXPECT_TRUE(first->UsesClipPath());
    EXPECT_FALSE(second->UsesClipPath());
    second->SetUsesClipPath(true);
    EXPECT_TRUE(second->UsesClipPath());
    second->SetUsesClipPath(false);
    EXPECT_FALSE(second->UsesClipPath());
    EXPECT_TRUE(first->UsesClipPath());
    second->SetUsesClipPath(true);

    // Removed in one, it is gone for both; each keeps its own bit, which counts for nothing
    // without a path.
    first->RemoveClipPath();
    EXPECT_FALSE(first->HasClipPath());
    EXPECT_FALSE(second->HasClipPath());
    EXPECT_EQ(first->Options() & kPictOptionClipPathUsed, 0);
    EXPECT_NE(second->Options() & kPictOptionClipPathUsed, 0);
    EXPECT_FALSE(second->UsesClipPath());
    EXPECT_EQ(first->ClipPathShape().Record(), nullptr);
    EXPECT_TRUE(ValueBytes(first->PictDataItem(), kPropClipPath, kTypeClipPath).empty());
    // Removing again does nothing.
    first->RemoveClipPath();
    EXPECT_EQ(first->PictDataItem().Record(), second->PictDataItem().Record());
}

} // namespace pict_document_test
