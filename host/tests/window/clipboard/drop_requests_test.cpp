// The replies to what was asked of another program's drag: each answers its own request, in the
// order asked, and a drop is answered once.
#include "host/window/clipboard/drop_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TReply = TDropRequests::TReply;

const std::string kUriListTarget = "text/uri-list";
const std::string kUtf8Target = "UTF8_STRING";

// One step of a script run against a TDropRequests. A kEnd step ignores its target, and answer is
// compared on kReply steps only.
struct TRequestStep {
    enum { kPeek, kDrop, kReply, kEnd } what;
    int drag; // 1 or 2: which drag
    std::string target;
    TReply answer = TReply::kNone; // of a reply
};

// Each case plays its steps on requests of its own, so nothing carries over between cases. In the
// first quick release both requests name the same drag and target, so only their order tells the
// replies apart: the first belongs to the hover and gives kNone, the second gives kDrop. In the
// next case the targets differ, and the drop's reply is known although the hover's is still
// awaited.
TEST(DropRequests, EachReplyAnswersItsOwnRequestOnce) {
    struct TCase {
        const char* name;
        std::vector<TRequestStep> steps;
    } const cases[] = {
        {"the hover's reply, then the drop's",
         {{TRequestStep::kPeek, 1, kUriListTarget},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kPeek},
          {TRequestStep::kDrop, 1, kUriListTarget},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kDrop},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kNone}}},
        {"a quick release: the hover's reply comes after the drop began",
         {{TRequestStep::kPeek, 1, kUriListTarget},
          {TRequestStep::kDrop, 1, kUriListTarget},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kNone},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kDrop},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kNone}}},
        {"a quick release that wants another target, answered first",
         {{TRequestStep::kPeek, 1, kUriListTarget},
          {TRequestStep::kDrop, 1, kUtf8Target},
          {TRequestStep::kReply, 1, kUtf8Target, TReply::kDrop},
          {TRequestStep::kEnd, 1, ""},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kNone}}},
        {"a reply of another drag, or of a drag that is over",
         {{TRequestStep::kPeek, 1, kUriListTarget},
          {TRequestStep::kReply, 2, kUriListTarget, TReply::kNone},
          {TRequestStep::kEnd, 1, ""},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kNone},
          {TRequestStep::kDrop, 2, kUriListTarget},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kNone},
          {TRequestStep::kReply, 2, kUriListTarget, TReply::kDrop}}},
        {"a drop nobody hovered first, and a reply never asked for",
         {{TRequestStep::kReply, 1, kUriListTarget, TReply::kNone},
          {TRequestStep::kDrop, 1, kUriListTarget},
          {TRequestStep::kReply, 1, kUtf8Target, TReply::kNone},
          {TRequestStep::kReply, 1, kUriListTarget, TReply::kDrop}}},
    };
    // Drags are told apart by address; element 0 is unused, so that a step's 1 or 2 serves as the
    // index.
    int drags[3] = {};
    for (const TCase& c : cases) {
        TDropRequests requests;
        for (size_t k = 0; k < c.steps.size(); ++k) {
            const TRequestStep& step = c.steps[k];
            const void* drag = &drags[step.drag];
            switch (step.what) {
            case TRequestStep::kPeek:
                // This holds before each peek step, so a script may not peek the same drag twice
                // without a kEnd between.
                EXPECT_FALSE(requests.Peeked(drag));
                requests.AskPeek(drag, step.target);
                EXPECT_TRUE(requests.Peeked(drag)) << "a drag is asked once on its way in";
                break;
            case TRequestStep::kDrop:
                requests.AskDrop(drag, step.target);
                break;
            case TRequestStep::kReply:
                // A reply is matched by drag and target together: in the last case kUtf8Target
                // gives kNone, and the drop for kUriListTarget still waits for its own.
                EXPECT_EQ(requests.Answer(drag, step.target), step.answer)
                    << c.name << ", step " << k;
                break;
            case TRequestStep::kEnd:
                // End names no drag. It drops what is pending, so the hover's reply that comes
                // afterwards gives kNone.
                requests.End();
                EXPECT_FALSE(requests.Peeked(drag));
                break;
            }
        }
    }
}

} // namespace
