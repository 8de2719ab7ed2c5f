// Screen representations made in the background: equal requests of two views are served by one
// run, a view that stops waiting withdraws (its request dropped, a running one's thread killed
// without an alert), a changed picture asks anew, failures mark the picture once, and the
// stored representations are pictures that outside tools read.
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/kernel/transfer.h"
#include "core/streams/item_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/outside_tools.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/Picture/readers/screen_rep_interface.h"
#include "core/kernel/interface_impl.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/values/colour_set.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "runtime/application/application.h"
#include "runtime/tests/loom_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pict_rep_thread_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;

// One point in 16.16 fixed point, so 40 * kPt is 0x280000.
constexpr Fixed kPt = 0x10000;

// What the test's readers did, and what they are to do.
struct TRepLog {
    int made = 0;    // representations asked of a reader
    int readers = 0; // readers made for the picture's values
    uint32_t flavour = kScreenRepJPEG;
    int32_t failure = 0;  // thrown by the making when not 0
    // The making counts itself in `made` before it looks at this flag, so a held run already shows
    // as one making.
    bool hold = false;    // the making yields while this is set
    bool holding = false; // the making is yielding now
    // The readers offer a bitmap maker when this is set; its bitmaps carry a colour table
    // when `indexed`.
    VLPicture::IScreenRep* maker = nullptr;
};
// The readers are built through a virtual call that has no parameter for the log, so they reach it
// here. Their constructor dereferences it unchecked: SetUp must point it at the log before a
// reader is made, and TearDown clears it only after the threads are gone.
TRepLog* gLog = nullptr;

// A bitmap maker that paints a bitmap of the asked size and keeps what it was given.
class TBitmapMaker : public Sorvex::XBase<Sorvex::TInterfaceList<VLPicture::IScreenRep>> {
public:
    // The same 40 x 20 as the picture and the test reader report, so a scale times this size gives
    // the pixel size that CreateBitmap allocates.
    void GetPictureSize(float* width, float* height) override {
        *width = 40;
        *height = 20;
    }
    bool TakesColorMatching() override { return true; }
    Sorvex::IBitmap* CreateBitmap(float sx, float sy, TScreenRepDescription* d,
                                  const TValue* profile, const float c[4], int32_t, CPictContents*,
                                  int32_t, int32_t, uint8_t* quick) override {
        // Arguments are kept before the bitmap is painted, for the test to check once the
        // background run is over.
        ++made;
        scaleX = sx;
        scaleY = sy;
        std::copy(c, c + 4, crop);
        gotProfile = profile != nullptr;
        // Compares addresses, not values: the caller must hand over the `pending` field of the
        // very description it passes, so clearing `*quick` below also clears the description's
        // flag.
        gotQuick = quick == &d->pending;
        *quick = 0; // a full representation, not a quick one
        // Adding 0.5 rounds to the nearest pixel, because the cast truncates. A scale of 83 / 40
        // that comes back as 82.99999 still gives 83 rather than 82.
        const int32_t w = int32_t(sx * 40 + 0.5f), h = int32_t(sy * 20 + 0.5f);
        auto* bitmap = new Sorvex::XMemoryBitmap;
        Sorvex::TPixelFormat format;
        format.kind = indexed ? Sorvex::kBitmapIndexed : Sorvex::kBitmapRGB;
        format.bitsPerComponent = 8;
        format.bitsPerPixel = indexed ? 8 : 24;
        // Rows are packed without padding: 83 pixels take 83 bytes when indexed and 249 bytes as
        // 24-bit colour. The painting loop below counts in these bytes, not in pixels.
        const int32_t rowBytes = w * (indexed ? 1 : 3);
        auto* pixels = static_cast<uint8_t*>(bitmap->Allocate(w, h, &format, rowBytes));
        // Indexed pixels are kept modulo 3, so no index points past the three-colour table set
        // below. The colour pattern simply wraps at 256.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < rowBytes; ++x)
                pixels[y * rowBytes + x] = indexed ? uint8_t((x + y) % 3) : uint8_t(x * 7 + y);
        if (indexed) {
            const TSetColor colours[3] = {{65535, 0, 0, 0}, {0, 65535, 0, 0}, {0, 0, 65535, 0}};
            bitmap->SetColorSet(RColorSet(1, 3, colours));
        }
        // The new bitmap goes to the caller with its reference; nothing here keeps or releases it.
        return bitmap;
    }
    bool indexed = false;
    int made = 0;
    float scaleX = 0, scaleY = 0;
    float crop[4] = {};
    // Starts as true, and gotQuick as false, so that both expectations fail if CreateBitmap was
    // never called.
    bool gotProfile = true;
    bool gotQuick = false;
};

// Stands in for a real format reader: the bytes of the picture are not interpreted, and what it
// reports and does comes from the log.
class TRepReader : public TTestBitmapReader {
public:
    // The size is forced because the test data is 64 equal bytes that describe no image. The
    // flavour is copied here, so a test must set it in the log before the picture makes its
    // readers.
    TRepReader() {
        sizeOverride = true;
        overrideWidth = 40;
        overrideHeight = 20;
        flavour = gLog->flavour;
    }
    bool CheckSkills(uint16_t, CPictContents*) override { return true; }
    // Offers the bitmap maker only while the log names one. The reference added here belongs to
    // the caller. Without a maker the request falls through to the base reader, and the
    // representation is then made by CreateScreenRep.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == VLPicture::IID_IScreenRep && gLog->maker) {
            gLog->maker->AddRef();
            return gLog->maker;
        }
        return TTestBitmapReader::AcquireInterface(iid);
    }
    uint32_t CreateScreenRep(RItem* out, TScreenRepDescription* d, const TRect* crop, CStr* name,
                             CItemContainer* container, CPictContents* contents) override {
        // Counted before the hold and before a failure, so `made` tells how often a reader was
        // asked, not how often it succeeded.
        ++gLog->made;
        // Threads take turns by yielding, so the loop has to yield for the test to run at all and
        // clear `hold`. `holding` tells the test that the run has got as far as this point.
        while (gLog->hold) {
            gLog->holding = true;
            gLoom->YieldThread();
        }
        gLog->holding = false;
        // Thrown from inside the creator's thread, in the place where a real reader would fail, so
        // the module's own failure handling is what gets tested.
        if (gLog->failure) ThrowError(gLog->failure);
        return TTestBitmapReader::CreateScreenRep(out, d, crop, name, container, contents);
    }
};

// A picture whose values are read by the test's readers.
class TRepPicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    // The class asked for is ignored: whatever the type of the data, a test reader is returned and
    // counted.
    CPictReader* NewReaderOfClass(uint32_t) override {
        ++gLog->readers;
        return new TRepReader;
    }
};

// Has the form of a plain function so that the document file can call it to construct its pictures
// as TRepPicture.
CPictContents* MakeRepPicture(CObject* placeholder) {
    return new TRepPicture(placeholder, 0);
}

// Collects alerts instead of posing them, so that a test can count them and none waits for an
// answer.
class TAlertApplication : public CApplication {
public:
    // An alert without text is stored as an empty string, so the number of entries still equals
    // the number of alerts.
    void PoseAlert(uint32_t, const CStr* text, CObject*, bool) override {
        alerts.push_back(text ? text->ToUTF8() : "");
    }
    std::vector<std::string> alerts;
};

// Holds the application, module and document that the views and background threads need. Nothing
// runs in the background until a test yields, so what is checked between a draw and the next yield
// is the state just after the request.
class PictRepThreadTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        // Set before anything that could make a reader exists.
        gLog = &log;
        app = new TAlertApplication;
        module = new CPictModule;
        doc = std::make_unique<TDocumentFile>(folder.path + "/reps.vdoc");
    }
    // The order matters: views go first and withdraw their requests, then the remaining threads
    // are killed, and only then do the document, module and application they work with go. gLog is
    // cleared after that, since a reader still at work would dereference it.
    void TearDown() override {
        for (CPictView* view : views)
            view->Release();
        views.clear();
        loom->KillThreads();
        doc.reset();
        module->Release();
        app->Release();
        gLog = nullptr;
        LoomTest::TearDown();
    }
    // A 40 x 20 pt picture of 72 dpi colour pixels with data in the document.
    // Pictures of equal `fill` share their data object.
    CPictContents* Picture(uint32_t type = kPictTypePNG, uint8_t fill = 0x5A) {
        // The document keeps the picture; the caller gets a plain pointer that stays good until
        // TearDown resets the document.
        CPictContents* p = doc->NewPicture(&MakeRepPicture);
        const Bytes data(64, fill);
        p->SetPictData(pict_test::StreamOf(data), type);
        // The values are written by hand, as no reader derives them from the data. They agree with
        // the size the test reader reports.
        p->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        p->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
        p->PictInfo().pixelType = TPixelType{kPixelColor, 0, 8, 24};
        p->SetPictType(type);
        return p;
    }
    // The fixture holds the view's reference and releases it in TearDown, unless Drop did so
    // earlier.
    CPictView* View(CPictContents* picture) {
        const TRect bounds(0, 0, 40 * kPt, 20 * kPt);
        views.push_back(new CPictView(nullptr, picture, 0, nullptr, &bounds));
        return views.back();
    }
    // Releases a view in the middle of a test. It leaves the list first, or TearDown would release
    // it a second time. The return follows at once because erasing invalidates the iterator. A
    // view that is not listed is left alone.
    void Drop(CPictView* view) {
        for (auto it = views.begin(); it != views.end(); ++it)
            if (*it == view) {
                views.erase(it);
                view->Release();
                return;
            }
    }
    // Drawing is what makes a view ask for a representation. The matrix stands for the zoom:
    // Matrix(2, 0, 0, 2, 0, 0) doubles both directions and so asks for another size.
    void DrawIn(CPictView* view, TSMatrix matrix = TSMatrix()) {
        TOffscreenFocus focus(120);
        focus.focus->ConcatMatrix(matrix);
        view->Draw(focus.focus, kDrawPassContent);
    }
    // Both conditions are needed: a request may still wait while no creator runs, and a creator
    // may run while none waits. Yielding lets the creators proceed, so the result has to be
    // asserted before looking at what they made.
    bool Idle() {
        return YieldUntil([&] {
            return module->PendingRequests() == nullptr && module->RunningCreators().empty();
        });
    }
    // Walks the chain of views attached to the request. A null request counts as 0, so a missing
    // one fails the comparison instead of crashing the test.
    int Waiting(const TRepRequest* r) const {
        int n = 0;
        for (const TRepWaitingView* v = r ? r->views : nullptr; v; v = v->next)
            ++n;
        return n;
    }
    // The request of the first running creator, or null when none runs.
    const TRepRequest* Running() const {
        return module->RunningCreators().empty() ? nullptr
                                                 : module->RunningCreators()[0]->Request();
    }

    // A member of the fixture, so each test starts with fresh counts and no hold or failure left
    // from another.
    TRepLog log;
    TestChild::TTempFolder folder;
    TAlertApplication* app = nullptr;
    CPictModule* module = nullptr;
    std::unique_ptr<TDocumentFile> doc;
    std::vector<CPictView*> views;
};

TEST_F(PictRepThreadTest, TwoViewsAtOneZoomMakeOneRequestOneRunOneRepresentation) {
    CPictContents* picture = Picture();
    CPictView* a = View(picture);
    CPictView* b = View(picture);
    DrawIn(a);
    DrawIn(b);
    // No yield has happened since the draws, so the first request cannot have finished and the
    // second view can still join it.
    ASSERT_NE(Running(), nullptr);
    EXPECT_EQ(Waiting(Running()), 2);
    // The second view was added to the running request rather than queued as one of its own.
    EXPECT_EQ(module->PendingRequests(), nullptr);
    EXPECT_EQ(a->State() & kPictViewAwaitingRep, kPictViewAwaitingRep);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(log.made, 1);
    const std::vector<TScreenRepEntry> reps = ScreenRepEntries(picture->PictDataItem());
    // One entry, although two views asked for it.
    ASSERT_EQ(reps.size(), 1u);
    ASSERT_TRUE(reps[0].matchRead);
    // Both views took the new representation's reader and wait no more.
    EXPECT_NE(a->CachedReader(), nullptr);
    EXPECT_NE(b->CachedReader(), nullptr);
    EXPECT_EQ(a->State() & kPictViewAwaitingRep, 0);
    EXPECT_TRUE(app->alerts.empty());
    // A redraw at the same size asks nothing new.
    DrawIn(a);
    EXPECT_EQ(module->PendingRequests(), nullptr);
    EXPECT_TRUE(module->RunningCreators().empty());
}

TEST_F(PictRepThreadTest, AHiddenViewWithdrawsAndARunningRequestWithoutViewsIsKilledQuietly) {
    CPictContents* picture = Picture();
    CPictView* a = View(picture);
    CPictView* b = View(picture);
    log.hold = true;
    DrawIn(a);
    // Waits until the making itself is under way, so that the kill below hits a thread in the
    // middle of its work.
    ASSERT_TRUE(YieldUntil([&] { return log.holding; }));
    // Another size: a second request waits behind the running one.
    DrawIn(b, Matrix(2, 0, 0, 2, 0, 0));
    ASSERT_NE(module->PendingRequests(), nullptr);
    // The queued request loses its only view and is gone at once, without a yield.
    b->VisibilityChanges(false, b);
    EXPECT_EQ(module->PendingRequests(), nullptr);
    a->VisibilityChanges(false, a);
    // `hold` is still set here, so the run cannot end by finishing: the wait succeeds only if the
    // thread was killed.
    ASSERT_TRUE(Idle());
    log.hold = false;
    // The one making that was begun. The withdrawn request never reached a reader.
    EXPECT_EQ(log.made, 1);
    EXPECT_TRUE(ScreenRepEntries(picture->PictDataItem()).empty());
    EXPECT_TRUE(app->alerts.empty());
    EXPECT_FALSE(picture->RepFailed());
}

TEST_F(PictRepThreadTest, ARequestWhoseViewWentBeforeItRanReadsNothing) {
    CPictContents* picture = Picture();
    CPictView* a = View(picture);
    DrawIn(a);
    ASSERT_NE(Running(), nullptr);
    // The limits of the representation were read through a reader of the data already.
    const int readers = log.readers;
    // The request is listed as running but has had no turn yet, so its thread finds no view left
    // when it starts.
    Drop(a);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(log.made, 0);
    EXPECT_EQ(log.readers, readers);
    EXPECT_TRUE(app->alerts.empty());
}

TEST_F(PictRepThreadTest, PicturesSharingTheirDataShareTheRequestAndTheRepresentation) {
    CPictContents* first = Picture();
    CPictContents* second = Picture();
    // The precondition of the test: equal fill bytes made the document keep one data object for
    // both pictures.
    ASSERT_TRUE(second->SharesDataWith(first));
    CPictView* a = View(first);
    CPictView* b = View(second);
    DrawIn(a);
    DrawIn(b);
    EXPECT_EQ(Waiting(Running()), 2);
    EXPECT_EQ(module->PendingRequests(), nullptr);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(log.made, 1);
    // Read through the second picture although the request was formed by the first: the list
    // belongs to the shared data object.
    EXPECT_EQ(ScreenRepEntries(second->PictDataItem()).size(), 1u);
    // Both pictures' views took the representation over.
    EXPECT_NE(a->CachedReader(), nullptr);
    EXPECT_NE(b->CachedReader(), nullptr);
}

TEST_F(PictRepThreadTest, AChangedPictureFormsANewRequest) {
    CPictContents* picture = Picture();
    CPictView* a = View(picture);
    CPictView* b = View(picture);
    DrawIn(a);
    // Both views draw at the same size, so the change count is the only difference that keeps the
    // second from joining the first request.
    picture->IncChangeCount();
    DrawIn(b);
    ASSERT_NE(module->PendingRequests(), nullptr);
    // One view on each request: the older one still runs for the first view while the newer one
    // waits.
    EXPECT_EQ(Waiting(Running()), 1);
    EXPECT_EQ(Waiting(module->PendingRequests()), 1);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(log.made, 2);
}

TEST_F(PictRepThreadTest, AMissingLinkedTIFFIsReportedOnceAndThenAnsweredFromTheMark) {
    CPictContents* picture = Picture(kPictTypeTIFF);
    CPictView* a = View(picture);
    // Set before the draw; the reader throws it when the background run asks for the
    // representation.
    log.failure = kStatusPictLinkMissing;
    DrawIn(a);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(app->alerts.size(), 1u);
    EXPECT_TRUE(picture->RepFailed());
    EXPECT_EQ(a->State() & kPictViewHasFailure, kPictViewHasFailure);
    // The next redraw at another size shows the stored failure: no request, no alert.
    DrawIn(a, Matrix(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(module->PendingRequests(), nullptr);
    EXPECT_TRUE(module->RunningCreators().empty());
    EXPECT_EQ(app->alerts.size(), 1u);
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(a->State() & kPictViewHasFailure, kPictViewHasFailure);
}

TEST_F(PictRepThreadTest, APictureWithoutDocumentFailsWithTheBadRequestStatus) {
    // Made without a placeholder and outside the document, so the test owns it and has to release
    // it itself.
    auto* loose = new TRepPicture(nullptr, 0);
    loose->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
    loose->PictInfo().contentFlags |= kPictContentSubstitute;
    CPictView* a = View(loose);
    DrawIn(a);
    ASSERT_TRUE(Idle());
    // The request failed before a reader was asked to make anything.
    EXPECT_EQ(log.made, 0);
    EXPECT_TRUE(loose->RepFailed());
    EXPECT_EQ(a->State() & kPictViewHasFailure, kPictViewHasFailure);
    EXPECT_EQ(app->alerts.size(), 1u);
    // The view goes before the picture it shows is released.
    Drop(a);
    loose->Release();
}

// ---- the list ----

class PictRepListTest : public PictRepThreadTest {
protected:
    // A representation object of the document, added to the picture without telling views.
    void Add(CPictContents* picture, int16_t width) {
        RItem rep;
        rep.New(doc->container, 0, 0);
        ASSERT_TRUE(rep.SelectValue(kPropScreenRep, "Varnholtia:PNG", true));
        // The content is 16 filler bytes and no real PNG: these tests look at the list and its
        // match records, not at the image.
        const Bytes bytes(16, uint8_t(width));
        rep.SetSize(int32_t(bytes.size()), 0);
        rep.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
        TScreenRepDescription d;
        // Width and height are equal, so the width alone identifies a representation in the
        // checks.
        d.width = width;
        d.height = width;
        d.depthClass = 3;
        picture->AddScreenRep(rep, &d, true);
    }
    // Sets the last-use time of each listed representation.
    void Stamp(CPictContents* picture, const std::vector<uint32_t>& times) {
        const std::vector<TScreenRepEntry> reps = ScreenRepEntries(picture->PictDataItem());
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(reps.size(), times.size());
        for (size_t i = 0; i < reps.size(); ++i) {
            RItem value;
            ASSERT_TRUE(
                reps[i].item.SubItem(&value, kPropScreenRepMatchData, kItemMarkerValue, false));
            // The whole record is read, changed in memory and written back. TouchMatchData needs
            // the variant and the byte order of the stored value to find the time in it.
            Bytes b(size_t(value.Size()));
            value.Record()->Read(0, b.data(), int32_t(b.size()));
            ASSERT_TRUE(TouchMatchData(b, MatchDataVariant(value.Type()),
                                       value.Record()->IsNativeOrder(), times[i]));
            value.Record()->Write(0, b.data(), int32_t(b.size()));
        }
    }
    // In list order, with one width for each entry, so a comparison shows both which entries are
    // left and how they are ordered.
    std::vector<int16_t> Widths(CPictContents* picture) {
        std::vector<int16_t> w;
        for (const TScreenRepEntry& e : ScreenRepEntries(picture->PictDataItem()))
            w.push_back(e.match.width);
        return w;
    }
};

TEST_F(PictRepListTest, DisposingAllButTheNewestKeepsTheOneUsedLast) {
    CPictContents* picture = Picture();
    for (const int16_t w : {60, 70, 80})
        Add(picture, w);
    Stamp(picture, {300, 900, 100});
    // With the times 300, 900 and 100 the second entry is the newest, so the widths 60 and 80 go
    // and 70 stays.
    EXPECT_EQ(picture->DisposeScreenReps(0x10), 0u);
    EXPECT_EQ(Widths(picture), (std::vector<int16_t>{70}));
}

TEST_F(PictRepListTest, AListOfMoreThanSevenIsPrunedBeforeAnAddition) {
    CPictContents* picture = Picture();
    // The length is tested before an entry is added: the eighth addition finds seven, which is not
    // too many, so all eight stay. The ninth finds eight and prunes.
    for (int16_t w = 51; w <= 58; ++w)
        Add(picture, w);
    EXPECT_EQ(Widths(picture).size(), 8u);
    // No reader has any of them open: all go before the ninth is listed.
    Add(picture, 99);
    EXPECT_EQ(Widths(picture), (std::vector<int16_t>{99}));
}

TEST_F(PictRepListTest, AListNamingAMissingObjectOrACutRecordIsSkipped) {
    CPictContents* picture = Picture();
    Add(picture, 60);
    Add(picture, 70);
    // The list gains an ID that names nothing, and the first record is cut short.
    RItem list;
    ASSERT_TRUE(
        picture->PictDataItem().SubItem(&list, kPropScreenRepList, kTypeScreenRepList, false));
    Bytes ids(size_t(list.Size()));
    list.Record()->Read(0, ids.data(), int32_t(ids.size()));
    // Four bytes make one more ID at the end of the list. The value is enlarged before it is
    // written so that they fit.
    for (const uint8_t b : {0x00, 0x7F, 0xFF, 0xF0})
        ids.push_back(b);
    list.SetSize(int32_t(ids.size()), 0);
    list.Record()->Write(0, ids.data(), int32_t(ids.size()));
    const std::vector<TScreenRepEntry> reps = ScreenRepEntries(picture->PictDataItem());
    // The unknown ID yields no entry at all, while the two real ones are still found.
    ASSERT_EQ(reps.size(), 2u);
    RItem value;
    ASSERT_TRUE(reps[0].item.SubItem(&value, kPropScreenRepMatchData, kItemMarkerValue, false));
    // Ten bytes are too few for a match record. The entry stays in the list but counts as unread.
    value.SetSize(10, 0);
    // The cut one is neither chosen nor disposed; the other one is found.
    TScreenRepDescription d;
    // Exactly the size of the cut representation. If its record were still used it would be a
    // perfect match, so getting 70 x 70 proves that it was passed over.
    d.width = 60;
    d.height = 60;
    d.depthClass = 3;
    int32_t quality = 0;
    int count = 0;
    TPoint size;
    // Holds the reader, and with it the representation, open until `found` is set to null below.
    TTempPictReader found(picture->GetMatchedReader(&d, &quality, &count, &size));
    ASSERT_NE(found.Get(), nullptr);
    EXPECT_EQ(size, TPoint(70, 70));
    // The count covers the listed entries, including the one whose record cannot be read.
    EXPECT_EQ(count, 2);
    // While a reader has it open it stays; then only the cut one is left.
    EXPECT_EQ(picture->DisposeScreenReps(0x800), 0u);
    EXPECT_EQ(ScreenRepEntries(picture->PictDataItem()).size(), 2u);
    // Lets go of the reader, so that the same disposal can now remove the representation.
    found = nullptr;
    EXPECT_EQ(picture->DisposeScreenReps(0x800), 0u);
    const std::vector<TScreenRepEntry> left = ScreenRepEntries(picture->PictDataItem());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].matchRead);
}

// ---- transfers ----

Bytes ReadAll(TStream* stream) {
    // Takes at most 4096 bytes, far more than the streams of these tests hold; a longer one would
    // be cut.
    Bytes b(4096);
    // A stream that was just written stands at its end, so it is rewound before reading.
    stream->SetPos(0);
    // A negative count from ReadMax becomes an empty result; cast directly to size_t it would ask
    // for a gigantic buffer.
    b.resize(size_t(std::max(0, stream->ReadMax(int32_t(b.size()), b.data()))));
    return b;
}

TEST_F(PictRepListTest, TransferRequestsAnswerThePicturesDataAndItsOriginalRepresentation) {
    CPictContents* picture = Picture();
    TXferRequest size;
    size.kind = kXferSize;
    size.type = kPictTypePNG;
    EXPECT_EQ(picture->DoXferRequest(&size), 0);
    // The 64 fill bytes that Picture() stored.
    EXPECT_EQ(size.size, 64);
    size.type = kPictXferTypeRefused;
    EXPECT_EQ(picture->DoXferRequest(&size), kStatusPictXferRefused);
    size.type = kPictXferTypeOrgRep;
    // The picture has no original representation yet. The same request succeeds further down,
    // after one is added.
    EXPECT_EQ(picture->DoXferRequest(&size), kStatusPictWrongTarget);
    // A stream over the data, and a copy of it.
    TXferRequest open;
    open.kind = kXferStream;
    open.type = kPictTypePNG;
    ASSERT_EQ(picture->DoXferRequest(&open), 0);
    TempRef<TStream> stream;
    // Attach takes over the reference the request returned, so the stream is released at the end
    // of the test.
    stream.Attach(dynamic_cast<TStream*>(open.object));
    ASSERT_NE(stream.Get(), nullptr);
    EXPECT_EQ(ReadAll(stream.Get()), Bytes(64, 0x5A));
    TempRef<TItemStream> into(new TItemStream());
    TXferRequest copy;
    copy.kind = kXferWriteStream;
    copy.type = kPictTypePNG;
    // For this kind the object is an input, the stream to write to, whereas kXferStream returns
    // its stream in the same field.
    copy.object = into.Get();
    ASSERT_EQ(picture->DoXferRequest(&copy), 0);
    EXPECT_EQ(ReadAll(into.Get()), Bytes(64, 0x5A));
    // The original screen representation, once there is one.
    EXPECT_FALSE(picture->AddOrgScreenRep(nullptr, kPictTypePNG, nullptr));
    EXPECT_TRUE(picture->AddOrgScreenRep(pict_test::StreamOf(Bytes(9, 7)), kPictTypePNG, nullptr));
    size.type = kPictXferTypeOrgRep;
    EXPECT_EQ(picture->DoXferRequest(&size), 0);
    EXPECT_EQ(size.size, 9);
    TXferRequest rep;
    rep.kind = kXferStream;
    rep.type = kPictXferTypeOrgRep;
    ASSERT_EQ(picture->DoXferRequest(&rep), 0);
    TempRef<TStream> repStream;
    repStream.Attach(dynamic_cast<TStream*>(rep.object));
    ASSERT_NE(repStream.Get(), nullptr);
    EXPECT_EQ(ReadAll(repStream.Get()), Bytes(9, 7));
    TXferRequest other;
    // A kind DoXferRequest does not serve.
    other.kind = 9;
    EXPECT_EQ(picture->DoXferRequest(&other), kStatusPictXferUnknownKind);
}

// ---- the stored representations ----

std::string WriteOut(const Bytes& bytes, const std::string& path) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before an outside tool opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST_F(PictRepThreadTest, TheStoredRepresentationsAreAPNGAndAJPEGOfTheRequestedSize) {
    struct Case {
        uint32_t flavour;
        const char* type;
        uint8_t fill; // pictures of their own data
    } cases[] = {{kScreenRepPNG, "Varnholtia:PNG", 1},
                 {kScreenRepJPEG, "Apple:OSType:Scrap:JPEG", 2}};
    for (const Case& c : cases) {
        log.flavour = c.flavour;
        // Each case has its own fill byte. With equal data the second picture would share the
        // first one's representations and find the PNG already there.
        CPictContents* picture = Picture(kPictTypePNG, c.fill);
        CPictView* a = View(picture);
        DrawIn(a);
        ASSERT_TRUE(Idle());
        const std::vector<TScreenRepEntry> reps = ScreenRepEntries(picture->PictDataItem());
        ASSERT_EQ(reps.size(), 1u);
        const Bytes bytes = pict_test::ValueBytes(reps[0].item, kPropScreenRep, c.type);
        ASSERT_FALSE(bytes.empty()) << c.type;
        const int16_t w = reps[0].match.width, h = reps[0].match.height;
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        if (c.flavour == kScreenRepPNG) {
            const std::string pngcheck = TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck");
            // Without the tool, the checks made so far have to do for this case.
            if (pngcheck.empty()) continue;
            const auto run = TestChild::RunOutsideTool(
                {pngcheck, "-v", WriteOut(bytes, folder.path + "/rep.png")});
            EXPECT_TRUE(run.Succeeded()) << run.output;
            EXPECT_NE(run.output.find(std::to_string(w) + " x " + std::to_string(h)),
                      std::string::npos)
                << run.output;
        } else {
            const std::string djpeg = TestChild::OutsideProgram("/usr/bin/djpeg", "djpeg");
            if (djpeg.empty()) continue;
            const auto run = TestChild::RunOutsideTool(
                {djpeg, "-pnm", WriteOut(bytes, folder.path + "/rep.jpg")});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
            // rfind from position 0 matches only at the start, so the output must begin with the
            // header. For 80 x 40 pixels that is "P6", then "80 40".
            EXPECT_EQ(run.output.rfind(head, 0), 0u);
        }
    }
}

// The bytes of the first segment of the JPEG marker, or none.
Bytes JPEGSegment(const Bytes& b, uint8_t marker) {
    // Starts after the two-byte start-of-image marker and steps from segment to segment. A byte
    // other than 0xFF where a marker should be ends the search without a result.
    for (size_t i = 2; i + 4 <= b.size();) {
        if (b[i] != 0xFF) return {};
        // The length is big-endian and counts its own two bytes, so a value below 2 is invalid. A
        // length of 67 leaves 65 bytes of content, and the next marker lies 69 bytes after this
        // one.
        const size_t length = (size_t(b[i + 2]) << 8) | b[i + 3];
        if (i + 2 + length > b.size() || length < 2) return {};
        if (b[i + 1] == marker)
            return Bytes(b.begin() + long(i) + 4, b.begin() + long(i + 2 + length));
        i += 2 + length;
    }
    return {};
}

TEST_F(PictRepThreadTest, AReadersBitmapIsStoredAsAFullQualityJPEGOrAFastPNG) {
    struct Case {
        bool indexed;
        const char* type;
        uint8_t fill;
    } cases[] = {{true, "Varnholtia:PNG", 3}, {false, "Apple:OSType:Scrap:JPEG", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TempRef<TBitmapMaker> maker;
        maker.Attach(new TBitmapMaker);
        maker->indexed = c.indexed;
        // The log holds a plain pointer, so it is reset to null below, before `maker` goes out of
        // scope at the end of the pass.
        log.maker = maker.Get();
        // A fill byte of its own keeps this picture from sharing a representation with the other
        // case.
        CPictContents* picture = Picture(kPictTypePNG, c.fill);
        DrawIn(View(picture));
        ASSERT_TRUE(Idle());
        log.maker = nullptr;
        // The bitmap maker served the request; the reader wrote nothing itself.
        EXPECT_EQ(maker->made, 1);
        EXPECT_EQ(log.made, 0);
        const std::vector<TScreenRepEntry> reps = ScreenRepEntries(picture->PictDataItem());
        ASSERT_EQ(reps.size(), 1u);
        const int16_t w = reps[0].match.width, h = reps[0].match.height;
        ASSERT_GT(w, 0);
        // The scale must lead back to the stored size: a width of 80 pixels for the 40 points of
        // the picture is a scale of 2.
        EXPECT_FLOAT_EQ(maker->scaleX, float(w) / 40);
        EXPECT_FLOAT_EQ(maker->scaleY, float(h) / 20);
        const float whole[4] = {0, 0, 32767, 32767};
        EXPECT_TRUE(std::equal(whole, whole + 4, maker->crop));
        EXPECT_FALSE(maker->gotProfile); // the picture is not colour matched
        EXPECT_TRUE(maker->gotQuick);
        const Bytes bytes = pict_test::ValueBytes(reps[0].item, kPropScreenRep, c.type);
        ASSERT_GT(bytes.size(), 8u);
        if (c.indexed) {
            // Compression level 1 is the fastest level of the zlib stream's header.
            const Bytes idat = {'I', 'D', 'A', 'T'};
            const auto at = std::search(bytes.begin(), bytes.end(), idat.begin(), idat.end());
            // The four letters of the chunk type are followed by the two header bytes read below,
            // so six bytes must be there.
            ASSERT_LT(at + 6, bytes.end());
            EXPECT_EQ(at[4] & 0x0F, 8); // deflate
            // The top two bits of the second header byte give the level: 0x01 yields 0, while the
            // common 0x9C of the default level yields 2.
            EXPECT_EQ(at[5] >> 6, 0);
            const std::string pngcheck = TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck");
            if (pngcheck.empty()) continue;
            const auto run = TestChild::RunOutsideTool(
                {pngcheck, "-v", WriteOut(bytes, folder.path + "/bitmap.png")});
            EXPECT_TRUE(run.Succeeded()) << run.output;
            EXPECT_NE(run.output.find(std::to_string(w) + " x " + std::to_string(h)),
                      std::string::npos)
                << run.output;
        } else {
            // Quality 100: every step of the quantisation tables is 1.
            const Bytes dqt = JPEGSegment(bytes, 0xDB);
            ASSERT_FALSE(dqt.empty());
            // A segment may hold several tables, each of one byte for precision and number
            // followed by 64 steps, hence the stride of 65.
            for (size_t i = 0; i + 65 <= dqt.size(); i += 65) {
                // Steps of 16 bits would make a table 129 bytes long, and the stride would no
                // longer fit.
                ASSERT_EQ(dqt[i] >> 4, 0); // 8-bit steps
                for (size_t k = 1; k <= 64; ++k)
                    EXPECT_EQ(dqt[i + k], 1) << k;
            }
            const std::string djpeg = TestChild::OutsideProgram("/usr/bin/djpeg", "djpeg");
            if (djpeg.empty()) continue;
            const auto run = TestChild::RunOutsideTool(
                {djpeg, "-pnm", WriteOut(bytes, folder.path + "/bitmap.jpg")});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
            EXPECT_EQ(run.output.rfind(head, 0), 0u);
        }
    }
}

} // namespace pict_rep_thread_test
