// The picture in its containers: entering one, hiding and showing it with the clip path's fill
// switched in the right order, committing an interactive change, selecting with a token, and
// the pre-flight question about a missing linked file.
#include "components/kernel/containers.h"
#include "ui/views/layout/layouter.h"
#include "components/kernel/traversal.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "extensions/Picture/component/pict_preflight.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_view.h"
#include "runtime/application/actors/context_target.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pict_containers_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;
using pict_test::THostCluster;

constexpr Fixed kPt = 0x10000;

// NewPicture makes pictures through a plain function that takes a placeholder and nothing else, so
// they reach the running test's step list through this global. It is null outside a test.
std::vector<std::string>* gSteps = nullptr;

// A picture that logs the switches of its containers' default fill, and whose linked file is
// found only after `foundAfter` searches (never when negative).
class TLoggingPicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    // The switch is logged and not passed on to CPictContents, so the step list is its whole
    // effect here.
    void SwitchDefaultFillStyles(bool on, int32_t index) override {
        if (gSteps)
            gSteps->push_back(std::string(on ? "fill on " : "fill off ") + std::to_string(index));
    }
    CPictReader* AcquireLinkReader(bool) override {
        ++opens;
        // With foundAfter 2 the link fails to open after 0 and 1 searches and opens from the
        // second one on.
        if (foundAfter < 0 || searches < foundAfter) return nullptr;
        auto* reader = new TTestBitmapReader;
        CPictReader* access = reader->AcquireAccess();
        // The reference from new is given up once the access has been taken, which leaves the
        // caller with the access alone to release.
        reader->Release();
        return access;
    }
    void LocateOrgFile() override {
        // The search is counted before it may throw, so a failing one shows up in the count too.
        ++searches;
        if (searchFails) ThrowError(int32_t(0x800CC038));
    }
    int opens = 0;
    int searches = 0;
    int foundAfter = -1;
    bool searchFails = false;
};

// A token of the part of the object; the token keeps a counted part value of its own.
TToken PartToken(CObject* object, uint32_t type, uint32_t part) {
    TempRef<TValue> value;
    // Attach takes over the reference that new made, and the value is let go when the function
    // returns.
    value.Attach(new TValue(type, uintptr_t(part)));
    return TToken(object, value.Get());
}

CPictContents* MakeLoggingPicture(CObject* placeholder) {
    return new TLoggingPicture(placeholder, 0);
}

// Answers the missing-link question from a script: each entry the key of the answer set true
// (0 for none).
class TAskingApplication : public CApplication {
public:
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        // A script that has run out answers "skip this", which ends the asking; otherwise a
        // picture whose file is not found could ask for ever.
        const uint32_t key = next < script.size() ? script[next++] : kPictAnswerSkipThis;
        // With no key set the record stays as it came, which the picture takes as a wish to search
        // for the file.
        if (key == 0) return;
        TValue yes(kTypeBoolean, uintptr_t(1));
        record->SetElement(key, &yes, true);
    }
    void PoseAlert(uint32_t, const CStr*, CObject*, bool) override { ++alerts; }
    std::vector<uint32_t> script;
    size_t next = 0;
    std::vector<uint32_t> asked;
    int alerts = 0;
};

// A closed cubic path round the left half of the picture, in fractions of its size.
std::vector<uint32_t> LeftHalfPath() {
    // Coordinates are Fixed fractions of the picture: 0x8000 is half its width and 0x10000 its
    // full height.
    const TPoint a(0, 0), b(0x8000, 0), c(0x8000, 0x10000), d(0, 0x10000);
    // One start point and three points for each of four sides make 13. Each side's control points
    // coincide with its ends, as in a, (a, b, b), which makes it straight, and the last side ends
    // on a again.
    const TPoint points[] = {a, a, b, b, b, c, c, c, d, d, d, a, a};
    // The words open with the number of contours and the number of points in the contour; 13 pairs
    // of x and y follow, 28 words in all.
    std::vector<uint32_t> words = {1, 13};
    for (const TPoint& p : points) {
        words.push_back(uint32_t(p.x));
        words.push_back(uint32_t(p.y));
    }
    return words;
}

class PictContainersTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        gSteps = &steps;
        doc = std::make_unique<TDocumentFile>(folder.path + "/containers.vdoc");
        host = std::make_unique<THostCluster>(doc->container);
        // The host writes into the same list as the pictures, so its install steps and their fill
        // switches stand in the order in which they happened.
        host->host->log = &steps;
    }
    void TearDown() override {
        // The host's cluster lives in the document's container, so it has to go before the
        // document does.
        host.reset();
        doc.reset();
        // The list is taken away after the document, so a picture that logs while the document
        // closes still finds it.
        gSteps = nullptr;
        KernelTest::TearDown();
    }
    // A present 40 x 20 pt picture with data in the document.
    TLoggingPicture* Picture() {
        // The downcast holds because MakeLoggingPicture is the maker handed to NewPicture.
        auto* p = static_cast<TLoggingPicture*>(doc->NewPicture(&MakeLoggingPicture));
        const Bytes data(64, 0x5A);
        p->SetPictData(pict_test::StreamOf(data), kPictTypePNG);
        // The 64 bytes of 0x5A are no real PNG, so the size and resolution are written straight
        // into the picture's record and not measured.
        p->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        p->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
        return p;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    std::unique_ptr<THostCluster> host;
    std::vector<std::string> steps;
};

TEST_F(PictContainersTest, AContainerOfAClipPathPictureSwitchesItsFillAroundHidingAndShowing) {
    struct Case {
        bool clipPath;
        std::vector<std::string> expected;
    } cases[] = {
        {false, {"install", "de-install", "install"}},
        {true, {"install", "fill on 1", "fill off 1", "de-install", "install", "fill on 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipPath);
        // Both cases share the fixture's list; steps left from the first would make the second
        // comparison fail.
        steps.clear();
        TLoggingPicture* picture = Picture();
        if (c.clipPath) {
            const std::vector<uint32_t> path = LeftHalfPath();
            picture->AddClipPath(reinterpret_cast<const TCubics*>(path.data()), true);
        }
        // Containers are numbered from 1, and the same number comes back in the logged fill steps.
        const int32_t index = picture->InstallInContainer(&host->token);
        ASSERT_EQ(index, 1);
        // The document's defaults connect the picture and keep its proportions: it fills the
        // 30 x 40 pt container's width, centred.
        EXPECT_TRUE(picture->IsConnected(index));
        TRect r;
        picture->GetPictDefRect(index, &r);
        // The width sets the scale: 30 / 40 is 0.75, so the height is 20 * 0.75 = 15. The 25
        // points left of the container's 40 are split evenly, which puts the top at 12.5 and the
        // bottom at 27.5.
        EXPECT_EQ(r, TRect(0, 12 * kPt + kPt / 2, 30 * kPt, 27 * kPt + kPt / 2));
        // The fill goes back before the container is hidden, and on after it is shown.
        picture->ShowHideFor1Container(index, kContHideDeInstall);
        picture->ShowHideFor1Container(index, kContShow);
        // The lists are compared whole, so order counts as well as content: "fill off 1" must
        // stand before "de-install", and the last "fill on 1" after the second "install".
        EXPECT_EQ(steps, c.expected);
        doc->Remove(picture);
    }
}

TEST_F(PictContainersTest, ACommittedMoveAndResizeIsStoredOnlyWhenApplied) {
    TLoggingPicture* picture = Picture();
    const int32_t index = picture->InstallInContainer(&host->token);
    // A new container starts out connected, and its rectangle then follows the container's extent;
    // it is disconnected so that a rectangle of its own can be set.
    picture->SetConnected(index, false);
    TCompletePictContainerInfo old;
    // The index names the container to read, so it is filled in before GetContInfo is called.
    old.index = int16_t(index);
    picture->GetContInfo(&old, false);
    // Starting from a full copy leaves the rectangle as the one difference between the two
    // records.
    TCompletePictContainerInfo moved = old;
    moved.info.rect = TRect(5 * kPt, 2 * kPt, 85 * kPt, 42 * kPt); // moved and twice the size
    picture->SetValidatedContInfo(&moved);
    TRect r;
    picture->GetPictDefRect(index, &r);
    EXPECT_EQ(r, moved.info.rect); // the live record answers while it is set
    // Without the apply bit the live record goes and nothing is stored.
    picture->ValidateContInfo(&moved, &old, nullptr, 0);
    EXPECT_EQ(picture->ValidatedContInfo(), nullptr);
    picture->GetPictDefRect(index, &r);
    // The stored rectangle shows through again once the live record is gone, which proves that
    // setting the live one had not touched the store.
    EXPECT_EQ(r, old.info.rect);
    picture->ValidateContInfo(&moved, &old, nullptr, kPictValidateApply);
    // No live record is set this time, so the rectangle can come from nowhere but the store.
    picture->GetPictDefRect(index, &r);
    EXPECT_EQ(r, moved.info.rect);
    // Connecting alone writes the entry's flag and keeps the rectangle.
    TCompletePictContainerInfo connected = moved;
    connected.entryFlags |= kPictEntryConnected;
    // The moved record now serves as the old state. The two differ in the connected flag alone, so
    // no change of rectangle is asked for.
    picture->ValidateContInfo(&connected, &moved, nullptr, kPictValidateApply);
    EXPECT_TRUE(picture->IsConnected(index));
    picture->GetPictDefRect(index, &r); // kept as fractions of the container: within a unit
    // The four sides are walked as an array from left on, which relies on TRect keeping them next
    // to each other as Fixed values.
    const Fixed* got = &r.left;
    const Fixed* want = &moved.info.rect.left;
    // The 16 units allowed are 16 / 65536, or 1 / 4096 of a point, which leaves room for the
    // rounding to fractions and back.
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(std::abs(got[k] - want[k]), 16) << k;
}

TEST_F(PictContainersTest, SelectingWithATokenOfAnotherObjectIsRefused) {
    TLoggingPicture* picture = Picture();
    picture->InstallInContainer(&host->token);
    // The token names the host that holds the picture and not the picture itself; being its
    // container is not enough.
    EXPECT_ERROR_STATUS(picture->Select(nullptr, &host->token, nullptr), kStatusBadTokenPosition);
    // A part that names no container of the picture is refused too.
    const TToken wrongPart = PartToken(picture, kTypeAddressPart, 0x80000005);
    // Part 0x80000005 means container 5, while the picture has just one.
    EXPECT_ERROR_STATUS(picture->Select(nullptr, &wrongPart, nullptr), kStatusBadTokenPosition);
    // The picture's own token selects (no window shows it: nothing to do).
    TToken whole(picture, nullptr);
    EXPECT_EQ(picture->Select(nullptr, &whole, nullptr), 0);
}

TEST_F(PictContainersTest, TokensNameTheContainersAndTheWholeContents) {
    TLoggingPicture* picture = Picture();
    picture->InstallInContainer(&host->token);
    THostCluster second(doc->container);
    picture->InstallInContainer(&second.token);
    // A token without a part gives the pair (0, 0), so it can be compared without a null check at
    // each use.
    const auto partOf = [](const TToken& token) {
        const TValue* part = token.PartCode();
        return part ? std::pair(part->Type(), uint32_t(part->payload)) : std::pair(0u, 0u);
    };
    // Containers by index, from the end too; an index beyond them is refused.
    struct Case {
        int32_t index;
        uint32_t part; // 0: refused
    } cases[] = {{1, 0x80000001}, {2, 0x80000002}, {-1, 0x80000002}, {3, 0}};
    // A part is 0x80000000 plus the container's number. With two containers, -1 counts back from
    // the end and gives 2, and 3 lies beyond the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The index passes through uint32_t, so -1 arrives as 0xFFFFFFFF and is not widened to 64
        // one bits.
        TValue key(kTypeInt32, uintptr_t(uint32_t(c.index)));
        TToken result;
        TTokGetElementParams p{};
        p.elementClass = kPictContainerElementClass;
        p.keyForm = kKeyFormIndex;
        p.keyData = &key;
        p.result = &result;
        if (c.part == 0) {
            EXPECT_ERROR_STATUS(picture->TokenAccessor(kTokRequestGetElement, &p),
                                kStatusBadTokenPosition);
            // A refused request leaves no token to look at, so the rest of the loop is for the
            // rows with a part.
            continue;
        }
        ASSERT_EQ(picture->TokenAccessor(kTokRequestGetElement, &p), 0);
        EXPECT_EQ(result.Object(), picture);
        EXPECT_EQ(partOf(result), std::pair(kTypeAddressPart, c.part));
        // The token's part resolves to a container of the picture.
        TTokRelationParams relation{};
        relation.other = &result;
        ASSERT_EQ(picture->TokenAccessor(kTokRequestRelation, &relation), 0);
        // A relation of 1 is the answer for a token whose part names one of the picture's
        // containers; the result of the request above is fed back in for this.
        EXPECT_EQ(relation.relation, 1);
    }
    // The whole contents as a property piece and from the section address kinds.
    TToken piece;
    TTokPieceParams pieceParams{nullptr, kPictPropWholeContents, &piece};
    // This token carries a property tag as its part, where the container tokens above carry an
    // address part.
    ASSERT_EQ(picture->TokenAccessor(kTokRequestPiece, &pieceParams), 0);
    EXPECT_EQ(partOf(piece), std::pair(kTypeTag, kPictPropWholeContents));
    TToken fromAddress;
    TTokAddressParams address{kPictAddressPublisher, &fromAddress};
    ASSERT_EQ(picture->TokenAccessor(kTokRequestAddressToken, &address), 0);
    EXPECT_EQ(partOf(fromAddress), std::pair(kTypeTag, kPictPropWholeContents));
    // A container's part may be given in place of a section kind. It comes back unchanged as an
    // address part, while the publisher kind above turned into the whole contents.
    address = TTokAddressParams{0x80000002, &fromAddress};
    ASSERT_EQ(picture->TokenAccessor(kTokRequestAddressToken, &address), 0);
    EXPECT_EQ(partOf(fromAddress), std::pair(kTypeAddressPart, 0x80000002u));
    // The enclosing object of a container is the picture; of the picture, its document.
    TToken encloser;
    const TToken container = PartToken(picture, kTypeAddressPart, 0x80000001);
    // The request borrows the part from the token, which has to stay alive until the call is over.
    // A null part, as in the second request, stands for the picture itself.
    TTokContainerParams up{container.PartCode(), &encloser};
    ASSERT_EQ(picture->TokenAccessor(kTokRequestContainer, &up), 0);
    EXPECT_EQ(encloser.Object(), picture);
    up = TTokContainerParams{nullptr, &encloser};
    ASSERT_EQ(picture->TokenAccessor(kTokRequestContainer, &up), 0);
    EXPECT_EQ(encloser.Object(), picture->Document());
    doc->Remove(picture);
}

TEST_F(PictContainersTest, AMissingLinkedFileIsAskedForOncePerStepUntilDeclined) {
    // The pre-flight puts its questions to this application though it is not passed in anywhere,
    // so it has to live until the last step has run.
    auto* app = new TAskingApplication;
    TLoggingPicture* picture = Picture();
    // Only a linked picture whose data stay in its file is checked.
    EXPECT_EQ(picture->CreateTIterator(kPictPreFlightKind), nullptr);
    picture->PictInfo().contentFlags |= kPictContentLinked;
    picture->PictInfo().infoFlags |= kPictInfoFromFile;
    // With both flags set an iterator could be had, so it is the unknown kind that is refused
    // here.
    EXPECT_EQ(picture->CreateTIterator(0x1234), nullptr);

    // Each answer of 0 leads to one search, after which the link is tried again. In the second row
    // that makes three questions and two searches; in the third, the second search finds the file,
    // so no third question follows.
    struct Case {
        const char* what;
        std::vector<uint32_t> script; // the user's answers
        int foundAfter;               // searches before the file is found
        bool searchFails;
        bool skipAllBefore; // the job declined every picture already
        size_t asks;
        int searches;
        int alerts;
    } cases[] = {
        {"declined at once", {kPictAnswerSkipThis}, -1, false, false, 1, 0, 0},
        {"searched, then declined", {0, 0, kPictAnswerSkipThis}, -1, false, false, 3, 2, 0},
        {"found by the second search", {0, 0}, 2, false, false, 2, 2, 0},
        {"declined for all", {kPictAnswerSkipAll}, -1, false, false, 1, 0, 0},
        {"a failing search is shown", {0, kPictAnswerSkipThis}, -1, true, false, 2, 1, 1},
        {"already declined for all", {}, -1, false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->script = c.script;
        app->next = 0;
        app->asked.clear();
        app->alerts = 0;
        // One picture serves all the rows, and its reader compares the running count with
        // foundAfter, so the count has to start from 0 each time.
        picture->searches = 0;
        picture->foundAfter = c.foundAfter;
        picture->searchFails = c.searchFails;
        // Each row gets a record of its own; a "skip all" left over from one row would silence the
        // questions of the next.
        TRecord answers(0);
        if (c.skipAllBefore) {
            TValue yes(kTypeBoolean, uintptr_t(1));
            answers.SetElement(kPictAnswerSkipAll, &yes, true);
        }
        TPreFlightStep step;
        step.answers = &answers;
        TIterator* it = picture->CreateTIterator(kPictPreFlightKind);
        ASSERT_NE(it, nullptr);
        // The whole exchange of questions and searches happens inside this one call, and false
        // says that no further step follows.
        EXPECT_FALSE(it->UPlusPlus(&step)); // one step only
        EXPECT_EQ(app->asked.size(), c.asks);
        for (uint32_t q : app->asked)
            EXPECT_EQ(q, kPictAskMissingLink);
        EXPECT_EQ(picture->searches, c.searches);
        EXPECT_EQ(app->alerts, c.alerts);
        // The answer for this picture is taken off; one for all stays for the next.
        TempRef<TValue> kept;
        // The lookup hands back a counted reference, which Attach takes over; for an element that
        // has been removed it is null.
        kept.Attach(answers.LookupElement(kPictAnswerSkipThis));
        EXPECT_EQ(kept.Get(), nullptr);
        it->Release();
    }
    // A picture whose data the document keeps asks nothing.
    picture->PictInfo().contentFlags |= kPictContentKeepsData;
    app->script = {kPictAnswerSkipThis};
    app->next = 0;
    app->asked.clear();
    TIterator* it = picture->CreateTIterator(kPictPreFlightKind);
    ASSERT_NE(it, nullptr);
    // The picture is still linked, so the iterator exists, but the step finds nothing to ask. It
    // is given no step record here and must manage without one.
    EXPECT_FALSE(it->UPlusPlus(nullptr));
    EXPECT_TRUE(app->asked.empty());
    it->Release();
    app->Release();
}

} // namespace pict_containers_test

namespace pict_containers_test {

// With these tags the tests build messages themselves and so go through the picture's dispatch,
// where the tests above call its methods directly.
constexpr uint32_t kMsgInstall = 0x01451814;
constexpr uint32_t kElemContainer = 0x01451817;
constexpr uint32_t kMsgSelect = 0x0007D134;
constexpr uint32_t kMsgXfer = 0x0009E854;
constexpr uint32_t kElemXfer = 0x0009E817;
constexpr uint32_t kTypeXfer = 0x000AB850;

TEST_F(PictContainersTest, MessagesReachTheContainersTheSelectionAndThePreFlight) {
    TLoggingPicture* picture = Picture();
    TToken self(picture, nullptr);
    // The number before the elements says how many follow, here two. A copied element takes a key,
    // an encoding and a value, so the count must be kept in step with the list.
    TMessage install(kMsgInstall, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &self,
                     kElemContainer, kEncodeCopy, &host->token);
    EXPECT_EQ(picture->Message(&install), 0);
    ASSERT_NE(picture->Containers(), nullptr);
    EXPECT_EQ(picture->Containers()->Count(), 1);

    TMessage select(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &host->token);
    // The refusal is thrown out of Message as an error and does not come back as its result, the
    // same as from a direct call of Select.
    EXPECT_ERROR_STATUS(picture->Message(&select), kStatusBadTokenPosition);

    // The walk of a print pre-flight gets an iterator only for a linked picture.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        // The linked flag is enough for an iterator; whether the data stay in the file is not set
        // here.
        if (linked) picture->PictInfo().contentFlags |= kPictContentLinked;
        // The pointer starts as a value that is neither null nor usable, so a null found
        // afterwards proves that the handler wrote it.
        TIterator* iterator = reinterpret_cast<TIterator*>(uintptr_t(1));
        TMessage walk(kMsgCreateTIterator, nullptr, 0, 1, kElemIteratorKind, kEncode32, kTypeTag,
                      kPictPreFlightKind);
        // The element carries the address of the local pointer, through which the handler gives
        // its answer. The status is 0 with or without an iterator.
        TValue out(kTypeTag, reinterpret_cast<uintptr_t>(&iterator));
        walk.AddElement(kElemIteratorOut, &out, true);
        EXPECT_EQ(picture->Message(&walk), 0);
        EXPECT_EQ(iterator != nullptr, linked);
        delete iterator;
    }
}

TEST_F(PictContainersTest, SectionAddressesSetAndFreeTheLinkAndItsSection) {
    TLoggingPicture* picture = Picture();
    CSectionList* sections = doc->document->SectionList();
    ASSERT_NE(sections, nullptr);
    TSectionRecord record;
    record.kind = kPictAddressPublisher;
    // Two sections are entered for the same address, so it is their index that tells them apart.
    const int32_t first = sections->AddSection(TAddress(picture, kPictAddressPublisher), record);
    const int32_t second = sections->AddSection(TAddress(picture, kPictAddressPublisher), record);
    ASSERT_GT(first, 0);
    TToken self(picture, nullptr);

    // A plain address changes nothing; another kind is refused.
    TAddress plain;
    // Kind 0 asks for the picture's bare address, which leaves its section index at 0, the value
    // for no section.
    EXPECT_EQ(picture->MakeAddress(&self, 0, first, &plain), 0);
    EXPECT_EQ(plain.Object(), picture);
    EXPECT_EQ(picture->SectionIndex(), 0);
    // An unknown kind comes back as a status and is not thrown, unlike the bad token positions
    // above.
    EXPECT_EQ(picture->MakeAddress(&self, 0x1234, first, &plain), kStatusPictAddressKind);

    // A publisher's address through the address's own message.
    TAddress published;
    EXPECT_EQ(published.MakeAddress(&self, kPictAddressPublisher), 0);
    EXPECT_EQ(published.Part(), kPictAddressPublisher);
    EXPECT_EQ(picture->MakeAddress(&self, kPictAddressPublisher, first, &published), 0);
    EXPECT_EQ(picture->SectionIndex(), first);
    // The two low bits hold the state of the link; masking them keeps the picture's other content
    // flags out of the comparison.
    EXPECT_EQ(picture->PictInfo().contentFlags & 0x0003, kPictContentMarksSection);
    TSectionRecord read;
    ASSERT_TRUE(sections->ReadSection(first, &read));
    // Tying the picture to the section also marks the list's record as updated, which the record
    // put in above did not ask for.
    EXPECT_NE(read.flags & kSectionUpdated, 0);

    // Another section replaces it: the old one leaves the list.
    picture->SetSectionIndex(int16_t(second), kPictContentLinked);
    EXPECT_FALSE(sections->ReadSection(first, &read));
    // The two bits are replaced and not added to: a mark left from the publisher would make this
    // 0x0003 or another mixed value.
    EXPECT_EQ(picture->PictInfo().contentFlags & 0x0003, kPictContentLinked);
    // The kind must fit the present state. The picture is now a linked one, so freeing it as a
    // publisher is refused and the link stays for the next call.
    EXPECT_EQ(picture->FreeAddress(kPictAddressPublisher), kStatusPictNotLinked);
    EXPECT_EQ(picture->FreeAddress(kPictAddressSubscriber), 0);
    EXPECT_EQ(picture->SectionIndex(), 0);
    // Freeing does more than clear the picture's index: the section's record leaves the list as
    // well.
    EXPECT_FALSE(sections->ReadSection(second, &read));
}

TEST_F(PictContainersTest, ATokenTransferRequestAnswersThePicturesToken) {
    TLoggingPicture* picture = Picture();
    for (const bool asList : {false, true}) {
        SCOPED_TRACE(asList);
        TValueList value;
        if (asList) value.SetList(1);
        TXferRequest request;
        request.kind = kXferValue;
        request.value = &value;
        // With argument 0 the token takes the place of the value itself; with 1 it goes into the
        // first element of the list prepared above.
        request.argument = asList ? 1 : 0;
        TToken self(picture, nullptr);
        // The message copies this value, but the value holds just a pointer, so the request and
        // its target must live until the message has been handled.
        TValue requestValue(kTypeXfer, reinterpret_cast<uintptr_t>(&request));
        TMessage message(kMsgXfer, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &self, kElemXfer,
                         kEncodeCopy, &requestValue);
        EXPECT_EQ(picture->Message(&message), 0);
        if (asList) {
            ASSERT_EQ(value.ElementCount(), 1);
            // NthElement counts from 1 and hands over a reference, which TempRef lets go at the
            // end of the block.
            TempRef<TValue> element(value.NthElement(1));
            ASSERT_TRUE(element && TToken::IsToken(element.Get()));
            EXPECT_EQ(static_cast<TToken*>(element.Get())->Object(), picture);
        } else {
            ASSERT_TRUE(TToken::IsToken(&value));
            // The transfer has turned the object itself into a token. The cast goes by way of
            // TValue, the base through which a TToken can be reached.
            EXPECT_EQ(static_cast<TToken&>(static_cast<TValue&>(value)).Object(), picture);
        }
    }
}

} // namespace pict_containers_test

namespace pict_containers_test {

TEST_F(PictContainersTest, SelectingAContainerByItsIndexBringsItsHostsViewIntoSight) {
    // Plain objects are enough as windows, since the view calls just compare their addresses. The
    // first in the list is the front one.
    std::vector<CObject*> windows = {new CObject(nullptr), new CObject(nullptr)};
    pict_test::gPictHostWindows = &windows;
    const TViewCalls before = SetViewCalls(pict_test::PictHostViewCalls());
    {
        // The inner block lets the second host and the views go while the view calls and the
        // window list they depend on are still in place.
        THostCluster second(doc->container);
        TempRef<pict_test::CPictHostView> firstView;
        firstView.Attach(new pict_test::CPictHostView(windows[0]));
        TempRef<pict_test::CPictHostView> secondView;
        secondView.Attach(new pict_test::CPictHostView(windows[1]));
        // The host does not count its views, so the TempRef must outlive the entry; both lists are
        // emptied before the block ends.
        host->host->views.push_back(firstView.Get());
        second.host->views.push_back(secondView.Get());

        TLoggingPicture* picture = Picture();
        ASSERT_EQ(picture->InstallInContainer(&host->token), 1);
        ASSERT_EQ(picture->InstallInContainer(&second.token), 2);
        TRect rect;
        picture->GetPictDefRect(2, &rect);
        ASSERT_FALSE(rect.Empty());

        // The second container's host view, though its window lies behind the first one's.
        const TToken token = PartToken(picture, kTypeAddressPart, 0x80000002);
        EXPECT_EQ(picture->Select(nullptr, &token, nullptr), 0);
        // The first host's view has the front window, so a lookup that went by window order and
        // not by container would show up here.
        EXPECT_TRUE(firstView->scrolled.empty());
        // The shape is a polygon of four corners, running from the top left with the bottom right
        // third. The host leaves points where they are, so they equal the sides of the picture's
        // rectangle.
        ASSERT_EQ(secondView->scrolled.size(), 4u);
        EXPECT_EQ(secondView->scrolled[0], TPoint(rect.left, rect.top));
        EXPECT_EQ(secondView->scrolled[2], TPoint(rect.right, rect.bottom));

        // The first one by its index.
        picture->DoSelect(1, nullptr, nullptr, nullptr);
        EXPECT_EQ(firstView->scrolled.size(), 4u);
        host->host->views.clear();
        second.host->views.clear();
    }
    SetViewCalls(before);
    // The global points at a local vector and has to be cleared before the test returns.
    pict_test::gPictHostWindows = nullptr;
    for (CObject* w : windows)
        w->Release();
}

} // namespace pict_containers_test

namespace pict_containers_test {

// The fields are copied out as plain numbers, because the message they come from does not outlive
// the recording.
struct TRecorded {
    uint32_t property;
    uint32_t partCode;
    uint32_t deltaType;
    uint32_t delta;
};
// A recorder is a plain function without a context argument, so it finds the test's list through
// this global.
std::vector<TRecorded>* gRecorded = nullptr;

TRecorded Recorded(TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    TempRef<TValue> delta(message->LookupElement(0x0007D187));
    // Fields whose element is missing stay 0, and so does the part code of a token without a part;
    // a lacking token or delta then fails the comparison.
    TRecorded r{};
    if (token && TToken::IsToken(token.Get())) {
        const auto* t = static_cast<const TToken*>(token.Get());
        r.property = t->Property();
        r.partCode = t->PartCode() ? uint32_t(t->PartCode()->payload) : 0;
    }
    if (delta) {
        r.deltaType = delta->Type();
        r.delta = uint32_t(delta->payload);
    }
    return r;
}

void RecordStep(int, TMessage* message, CObject*) {
    // The tag is checked before recording, so another kind of message reaching the recorder fails
    // the test.
    EXPECT_EQ(message->MessageTag(), 0x0007D1E4u);
    if (gRecorded) gRecorded->push_back(Recorded(message));
}

TEST_F(PictContainersTest, ARecordedChangeIsGivenAsRelativePropertyChangesOfTheContainer) {
    TLoggingPicture* picture = Picture();
    const int32_t index = picture->InstallInContainer(&host->token);
    picture->SetConnected(index, false);
    TCompletePictContainerInfo old;
    old.index = int16_t(index);
    picture->GetContInfo(&old, false);
    TCompletePictContainerInfo moved = old;
    moved.info.rect = old.info.rect;
    moved.info.rect.left += 5 * kPt; // moved right and twice as high
    // Both sides move by the same 5 points, so the width is unchanged and no horizontal scale is
    // expected.
    moved.info.rect.right += 5 * kPt;
    // Adding the height to the bottom while the top stays doubles it: a height of 20 becomes 40, a
    // factor of 2.0, which is 0x20000 in Fixed.
    moved.info.rect.bottom += moved.info.rect.bottom - moved.info.rect.top;
    // Two entries are the whole list: the position counts as a distance and the size as a factor,
    // and what stays the same gives no entry.
    const std::vector<TRecorded> wanted = {
        {kPictPropHorizontalPos, kPictContainerPart | uint32_t(index), kTypePictDeltaX,
         uint32_t(5 * kPt)},
        {kPictPropVerticalScale, kPictContainerPart | uint32_t(index), kTypePictScaleFactor,
         0x20000u},
    };
    const auto same = [](const std::vector<TRecorded>& got, const std::vector<TRecorded>& want) {
        // This ends the lambda when the sizes differ, which keeps the loop from indexing past the
        // shorter list; the test itself goes on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].property, want[i].property) << i;
            EXPECT_EQ(got[i].partCode, want[i].partCode) << i;
            EXPECT_EQ(got[i].deltaType, want[i].deltaType) << i;
            EXPECT_EQ(got[i].delta, want[i].delta) << i;
        }
    };

    // Carried out here: handed to the script recorder, only while one records.
    std::vector<TRecorded> recorded;
    gRecorded = &recorded;
    {
        auto* app = new CApplication;
        picture->ValidateContInfo(&moved, &old, nullptr, kPictValidateApply | kPictValidateRecord);
        // The apply bit is set, but no recorder is in place yet, so the change is carried out and
        // nothing is handed over.
        EXPECT_TRUE(recorded.empty());
        const TMessageRecorder before = app->SetRecorder(&RecordStep);
        // The same pair is given again though the first call has already applied it: the changes
        // are worked out from the two records passed in and not from what is stored.
        picture->ValidateContInfo(&moved, &old, nullptr, kPictValidateApply | kPictValidateRecord);
        same(recorded, wanted);
        app->SetRecorder(before);
        app->Release();
    }
    gRecorded = nullptr;

    // Not carried out: posted, to be carried out and recorded.
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = MakeDispatchProgram(&main, &loom);
    // The apply bit is left out this time, so the changes go into the main queue as messages.
    picture->ValidateContInfo(&moved, &old, nullptr, kPictValidateRecord);
    std::vector<TRecorded> posted;
    // The list runs through the link member, and casting it back to an element relies on the link
    // standing at the element's start.
    for (auto* e = app->MsgDispatcher()->MainQueue()->First(); e;
         e = reinterpret_cast<TMsgQueueElement*>(e->link.next)) {
        // Entries of other kinds or without a message may stand in the queue too and are passed
        // over.
        if (e->kind != 1 || !e->message) continue;
        EXPECT_NE(e->flags & kPostRecord, 0);
        posted.push_back(Recorded(e->message));
    }
    same(posted, wanted);
    // The posted changes are dropped, so they are not carried out, and the threads are ended
    // before the application and the loom are let go.
    app->MsgDispatcher()->FlushQueue();
    loom->KillThreads();
    app->Release();
    loom->Release();
}

// A picture view whose window's target is the one the test gives.
class TTargetPictView : public CPictView {
public:
    TTargetPictView(CPictContents* picture, int16_t index, CContextTarget* target)
        : CPictView(nullptr, picture, index, nullptr, &kBounds), target(target) {}
    // The answer does not depend on a window, so the view needs none; the out argument is left
    // unwritten.
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    // The base constructor takes the bounds by address and runs before this class's members exist,
    // so they have to be static.
    static constexpr TRect kBounds{0, 0, 0x10000 * 20, 0x10000 * 10};
    CContextTarget* target;
};

TEST_F(PictContainersTest, SelectingAContainerMakesOrReusesThePicturesSelectionInItsWindow) {
    std::vector<CObject*> windows = {new CObject(nullptr)};
    pict_test::gPictHostWindows = &windows;
    const TViewCalls before = SetViewCalls(pict_test::PictHostViewCalls());
    {
        THostCluster second(doc->container);
        TempRef<pict_test::CPictHostView> hostView;
        hostView.Attach(new pict_test::CPictHostView(windows[0]));
        host->host->views.push_back(hostView.Get());
        // Both hosts show their contents in the same view, so both containers lie in one window
        // and share its target.
        second.host->views.push_back(hostView.Get());
        TLoggingPicture* picture = Picture();
        ASSERT_EQ(picture->InstallInContainer(&host->token), 1);
        ASSERT_EQ(picture->InstallInContainer(&second.token), 2);
        TempRef<CContextTarget> target(new CContextTarget);
        // One picture view for each container, both answering with the same target; which of the
        // two becomes the focus view shows which container was selected.
        TempRef<TTargetPictView> first(new TTargetPictView(picture, 1, target.Get()));
        TempRef<TTargetPictView> other(new TTargetPictView(picture, 2, target.Get()));

        picture->DoSelect(1, nullptr, nullptr, nullptr);
        auto* selection = dynamic_cast<CPictSelection*>(target->TopSelection());
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1});
        // The selection works in the picture's own view of container 1 and not in the host's view
        // through which the window was found.
        EXPECT_EQ(selection->FocusView(), first.Get());
        // The next container: the same selection now holds only that one.
        picture->DoSelect(2, nullptr, nullptr, nullptr);
        // The same object must still be on top: a second selection put over the first would also
        // hold {2} but would have another address.
        EXPECT_EQ(target->TopSelection(), selection);
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{2});
        // The selection refers to a picture view, so it is taken off the target before the views
        // and the target itself are let go.
        target->RemoveSelection(nullptr, kSelRequestForced);
        host->host->views.clear();
        second.host->views.clear();
    }
    SetViewCalls(before);
    pict_test::gPictHostWindows = nullptr;
    for (CObject* w : windows)
        w->Release();
}

} // namespace pict_containers_test

namespace pict_containers_test {

// The layout's size question, a container's new size, set data and the picture's own deletion
// reach the picture as messages.
TEST_F(PictContainersTest, SizeQuestionsNewExtentsSetDataAndDeletionArriveAsMessages) {
    constexpr uint32_t kMsgDesiredSize = 0x00065050;
    constexpr uint32_t kElemLayout = 0x00065137;
    constexpr uint32_t kTypeLayout = 0x000AE050;
    constexpr uint32_t kMsgExtendChanged = 0x01451874;
    constexpr uint32_t kTypeExtent = 0x00074050;
    constexpr uint32_t kMsgSetData = 0x0007D014;
    constexpr uint32_t kMsgDelete = 0x0007D064;
    TLoggingPicture* picture = Picture();
    const int32_t index = picture->InstallInContainer(&host->token);
    ASSERT_EQ(index, 1);
    picture->SetConnected(index, false);
    // Disconnected, the container can hold a rectangle of 40 x 20 points at (20, 20), which the
    // smaller extent further down will leave wholly outside.
    picture->SetPictDefRect(index, TRect(20 * kPt, 20 * kPt, 60 * kPt, 40 * kPt));

    // Only a question is answered: the picture's own size when no container is named.
    TLayoutPB layout;
    // The value holds the address of the layout block, so the answer appears in the local
    // variable.
    TValue block(kTypeLayout, reinterpret_cast<uintptr_t>(&layout));
    TMessage pass(kMsgDesiredSize, nullptr);
    pass.SetElement(kElemLayout, &block, true);
    EXPECT_EQ(picture->Message(&pass), 0);
    // Without the query bit the message still succeeds, but the size keeps the zeros it started
    // with.
    EXPECT_EQ(layout.desired, TPoint());
    TMessage question(kMsgDesiredSize | kMsgQueryBit, nullptr);
    question.SetElement(kElemLayout, &block, true);
    EXPECT_EQ(picture->Message(&question), 0);
    EXPECT_EQ(layout.desired, TPoint(40 * kPt, 20 * kPt));

    // A container made smaller keeps a piece of the picture inside it.
    TAddress slot = picture->Containers()->SlotAddress(index);
    // Slot and extent are passed by address as well, so both locals must live until the message
    // has been handled.
    TValue where(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&slot));
    TPoint small(10 * kPt, 10 * kPt);
    TValue extent(kTypeExtent, reinterpret_cast<uintptr_t>(&small));
    TMessage resized(kMsgExtendChanged, nullptr);
    resized.SetElement(kElemContTarget, &where, true);
    resized.SetElement(kElemContNewExtent, &extent, true);
    EXPECT_EQ(picture->Message(&resized), 0);
    TRect now;
    picture->GetPictDefRect(index, &now);
    // At most 6 in a container of 10 leaves at least 4 points of the picture inside it in each
    // direction; from (20, 20) nothing would be left in sight.
    EXPECT_LE(now.left, 6 * kPt);
    EXPECT_LE(now.top, 6 * kPt);
    EXPECT_EQ(now.right - now.left, 40 * kPt) << "moved, not resized";
    TMessage nowhere(kMsgExtendChanged, nullptr);
    nowhere.SetElement(kElemContNewExtent, &extent, true);
    // An extent without the container it belongs to cannot be applied, and the message answers
    // with a status for this.
    EXPECT_EQ(picture->Message(&nowhere), kStatusBadParameter);

    // A picture reader's value has been taken: nothing more happens.
    TValue reader(kTypePictReader, uintptr_t(0));
    TMessage set(kMsgSetData, nullptr);
    set.SetElement(0x0007D017, &reader, true);
    EXPECT_EQ(picture->Message(&set), 0);
    // The type is still the one given by SetPictData, so the reader's value was accepted without
    // replacing the picture's data.
    EXPECT_EQ(picture->PictType(), kPictTypePNG);

    // Deletion needs a token of the picture itself.
    TMessage foreign(kMsgDelete, nullptr);
    foreign.SetElement(kElemDirectObject, &host->token, true);
    EXPECT_ERROR_STATUS(picture->Message(&foreign), kStatusBadTokenPosition);
    // The refused deletion must come before anything is taken away, so the picture still has its
    // data.
    EXPECT_TRUE(picture->HasPicture());
    TToken self(picture, nullptr);
    TMessage own(kMsgDelete, nullptr);
    own.SetElement(kElemDirectObject, &self, true);
    EXPECT_EQ(picture->Message(&own), 0);
    EXPECT_FALSE(CObject::IsA(picture, kCPictContentsClassTag)) << "its cluster went";
}

} // namespace pict_containers_test
