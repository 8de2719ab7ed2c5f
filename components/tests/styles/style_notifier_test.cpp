// The style-change notifier: a thread of the loom that tells each component of a document of
// the kinds of styles that changed, one message per kind, whatever a component does.
#include "core/kernel/exception.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "runtime/tests/loom_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/style_change_notifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kKindA = 0x1474042;
constexpr uint32_t kKindB = 0x1475042;
constexpr uint32_t kKindC = 0x147B880;

// A component that records the kinds it is told of; its reaction runs after the record.
class CNoticeReceiver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at = RegisterMethod(&sClass, kMsgStyleChanged, &StyleChanged);
        AddParameter(&sClass, at, 0x3B017, kTypeTag, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    CNoticeReceiver() : CObject(nullptr) {}

    static uintptr_t StyleChanged(CObject* self, uintptr_t kind) {
        auto* r = static_cast<CNoticeReceiver*>(self);
        r->kinds.push_back(static_cast<uint32_t>(kind));
        if (r->react) r->react();
        return 0;
    }
    std::vector<uint32_t> kinds;
    std::function<void()> react;
};
TClass CNoticeReceiver::sClass(ClassId(0xF07A5), kCObjectClassTag, 0,
                               &CNoticeReceiver::RegisterClass);

// A document whose components are the test's receivers.
class CNoticeDocument : public CMivoDocument {
public:
    int32_t StyleNoticeReceiverCount() override { return static_cast<int32_t>(receivers.size()); }
    CObject* AcquireStyleNoticeReceiver(int32_t n) override {
        CObject* r = receivers[static_cast<size_t>(n)];
        r->AddRef();
        return r;
    }
    std::vector<CNoticeReceiver*> receivers;
};

class StyleNotifierTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        document = new CNoticeDocument;
        for (int k = 0; k < 3; ++k)
            document->receivers.push_back(new CNoticeReceiver);
    }
    void TearDown() override {
        for (CNoticeReceiver* r : document->receivers)
            r->Release();
        document->Release();
        LoomTest::TearDown();
    }
    bool Delivered() {
        return YieldUntil([&] { return document->StyleNotifier() == nullptr; });
    }
    CNoticeDocument* document = nullptr;
};

TEST_F(StyleNotifierTest, EveryComponentHearsEveryKindOnce) {
    EXPECT_EQ(document->DocuStyleChanged(kKindA), 1);
    EXPECT_EQ(document->DocuStyleChanged(kKindA), 2);
    EXPECT_EQ(document->DocuStyleChanged(kKindB), 3);
    ASSERT_NE(document->StyleNotifier(), nullptr);
    // A failing component does not stop the walk.
    document->receivers[1]->react = [] { ThrowError(kStatusMissing); };
    ASSERT_TRUE(Delivered());
    for (CNoticeReceiver* r : document->receivers)
        EXPECT_EQ(r->kinds, (std::vector<uint32_t>{kKindA, kKindB}));
    EXPECT_TRUE(document->PendingStyleKinds().empty());
    // The next report makes a new notifier.
    document->DocuStyleChanged(kKindC);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(document->receivers[2]->kinds, (std::vector<uint32_t>{kKindA, kKindB, kKindC}));
}

TEST_F(StyleNotifierTest, AKindReportedDuringTheWalkStartsItAgain) {
    bool reported = false;
    document->receivers[1]->react = [&] {
        if (reported) return;
        reported = true;
        document->DocuStyleChanged(kKindC);
    };
    document->DocuStyleChanged(kKindA);
    ASSERT_TRUE(Delivered());
    const std::vector<uint32_t> ac{kKindA, kKindC};
    EXPECT_EQ(document->receivers[0]->kinds, (std::vector<uint32_t>{kKindA, kKindA, kKindC}));
    EXPECT_EQ(document->receivers[1]->kinds,
              (std::vector<uint32_t>{kKindA, kKindC, kKindA, kKindC}));
    EXPECT_EQ(document->receivers[2]->kinds, ac);
}

TEST_F(StyleNotifierTest, ADocumentThatGoesEndsTheWalk) {
    // The receivers pass from the fixture to the test, the document goes in the first one.
    CNoticeDocument* d = document;
    std::vector<CNoticeReceiver*> receivers = d->receivers;
    d->receivers[0]->react = [&] {
        document->Release();
        document = nullptr;
    };
    d->DocuStyleChanged(kKindA);
    ASSERT_TRUE(YieldUntil([&] { return loom->CountThreads() == 1; }));
    EXPECT_EQ(receivers[0]->kinds.size(), 1u);
    EXPECT_TRUE(receivers[1]->kinds.empty());
    for (CNoticeReceiver* r : receivers)
        r->Release();
    document = new CNoticeDocument; // for the fixture
}

TEST_F(StyleNotifierTest, ADocumentThatBeginsToCloseEndsTheWalk) {
    // The close begins before the walk reaches the components, or while the first one is
    // handling the first kind: no component hears anything after it.
    struct TCase {
        const char* what;
        bool duringTheFirstHandler;
        std::vector<uint32_t> firstHears;
    };
    const TCase cases[] = {{"before the walk", false, {}}, {"in a handler", true, {kKindA}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (CNoticeReceiver* r : document->receivers)
            r->kinds.clear();
        document->SetDocuFlag(kDocuAboutToBeClosed, false);
        document->receivers[0]->react = [&] {
            if (c.duringTheFirstHandler) document->SetDocuFlag(kDocuAboutToBeClosed, true);
        };
        document->DocuStyleChanged(kKindA);
        document->DocuStyleChanged(kKindB);
        ASSERT_NE(document->StyleNotifier(), nullptr);
        if (!c.duringTheFirstHandler) document->SetDocuFlag(kDocuAboutToBeClosed, true);
        ASSERT_TRUE(YieldUntil([&] { return loom->CountThreads() == 1; }));
        EXPECT_EQ(document->receivers[0]->kinds, c.firstHears);
        EXPECT_TRUE(document->receivers[1]->kinds.empty());
        EXPECT_TRUE(document->receivers[2]->kinds.empty());
        EXPECT_EQ(document->StyleNotifier(), nullptr);
        EXPECT_TRUE(document->PendingStyleKinds().empty());
    }
}

TEST_F(StyleNotifierTest, TheCloseWaitsForAComponentThatYieldsInItsHandler) {
    // The first component gives the other threads the run permission in its handler until the
    // close has begun, and looks whether the close went through meanwhile.
    bool inHandler = false, closed = false, closedUnderTheHandler = false;
    document->receivers[0]->react = [&] {
        inHandler = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!document->AboutToBeClosed() && std::chrono::steady_clock::now() < end)
            loom->YieldThread();
        closedUnderTheHandler = closed;
    };
    document->DocuStyleChanged(kKindA);
    document->DocuStyleChanged(kKindB);
    ASSERT_TRUE(YieldUntil([&] { return inHandler; }));
    document->CloseDocument();
    closed = true;
    ASSERT_TRUE(YieldUntil([&] { return loom->CountThreads() == 1; }));
    EXPECT_FALSE(closedUnderTheHandler);
    EXPECT_EQ(document->receivers[0]->kinds, std::vector<uint32_t>{kKindA});
    EXPECT_TRUE(document->receivers[1]->kinds.empty());
    EXPECT_EQ(document->StyleNotifier(), nullptr);
}

} // namespace
