// The text pointers: positions kept across edits in one block and across blocks, moving and
// comparing, aliases for far chain heads, lazy disposal and sweeps, and a long random model run
// over inserts, deletes, splits and joins with the invariants checked at every step.
#include "text/tests/engine/tp_test_text.h"

#include <algorithm>
#include <random>

namespace {

using tp_test::BrokenInvariants;
using tp_test::Erase;
using tp_test::Insert;
using tp_test::TTextPlace;

class TPListTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TTextPlace;
        text = place->Text();
        tps = text->TPList();
    }
    void TearDown() override {
        delete place;
        CClassList::ShutDown();
    }

    TTextPlace* place = nullptr;
    CTextBlockList* text = nullptr;
    CTPList* tps = nullptr;
};

TEST_F(TPListTest, ANewTextHoldsTheParagraphEnd) {
    EXPECT_EQ(text->BlockCount(), 1);
    EXPECT_EQ(text->Text(), u"\r");
    EXPECT_EQ(tps->BlockCount(), 1);
    EXPECT_EQ(BrokenInvariants(tps), "");
}

TEST_F(TPListTest, InsertionAtAPointerHonoursTheAfterFlag) {
    Insert(text, 0, u"0123456789");
    const int32_t before = text->NewTPAt(3, 0);
    const int32_t after = text->NewTPAt(3, kTPAfter);
    EXPECT_EQ(text->PosOfTP(before), 3);
    text->ReplaceText(text->Block(1), 3, 0, u"abcde", 5);
    EXPECT_EQ(text->PosOfTP(before), 3);
    EXPECT_EQ(text->PosOfTP(after), 8);
    EXPECT_EQ(text->Text(), u"012abcde3456789\r");
    EXPECT_EQ(BrokenInvariants(tps), "");
}

TEST_F(TPListTest, DeletionMovesPointersInsideToItsStartAndBehindItBack) {
    Insert(text, 0, u"0123456789");
    const int32_t three = text->NewTPAt(3, 0);
    const int32_t six = text->NewTPAt(6, 0);
    const int32_t one = text->NewTPAt(1, kTPAfter);
    text->ReplaceText(text->Block(1), 1, 4, nullptr, 0);
    EXPECT_EQ(text->PosOfTP(three), 1);
    EXPECT_EQ(text->PosOfTP(six), 2);
    EXPECT_EQ(text->PosOfTP(one), 1);
    EXPECT_EQ(text->Text(), u"056789\r");
}

TEST_F(TPListTest, MovingIsClampedToTheTextAndKeepsIndexAndFlags) {
    Insert(text, 0, std::u16string(40, u'x'));
    text->SplitBlock(text->Block(1), 20); // blocks of 20 and 21
    ASSERT_EQ(text->BlockCount(), 2);
    const int32_t p = text->NewTPAt(10, kTPAfter | 0x01);
    tps->MoveTP(p, -1000);
    EXPECT_EQ(text->PosOfTP(p), 0);
    tps->MoveTP(p, 25);
    EXPECT_EQ(text->PosOfTP(p), 25);
    EXPECT_EQ(tps->GetTP(p).Block(), 2) << "the pointer crossed into the second block";
    EXPECT_EQ(tps->TPFlags(p), kTPAfter | kTPLive | 0x01);
    tps->MoveTP(p, -5);
    EXPECT_EQ(tps->GetTP(p).Block(), 2) << "a block boundary is found in the later block";
    EXPECT_EQ(tps->GetTP(p).Offset(), 0);
    tps->MoveTP(p, 1000);
    EXPECT_EQ(text->PosOfTP(p), text->TextLength());
    EXPECT_EQ(BrokenInvariants(tps), "");
}

TEST_F(TPListTest, ComparingAndCloning) {
    Insert(text, 0, u"abcdef");
    const int32_t p = text->NewTPAt(2, kTPTemporary);
    const int32_t q = text->NewTPAt(4, 0);
    EXPECT_EQ(tps->CompareTPs(0, p), 0);
    EXPECT_EQ(tps->CompareTPs(p, 0), 0);
    EXPECT_EQ(tps->CompareTPs(p, p), 1);
    EXPECT_EQ(tps->CompareTPs(p, q), 2);
    EXPECT_EQ(tps->CompareTPs(q, p), 4);
    EXPECT_EQ(tps->Distance(q, p, 1), 1);
    EXPECT_TRUE(text->TPsEqual(p, tps->CloneTP(p, kTPSourceFlags, 0)));
    EXPECT_EQ(tps->TPFlags(tps->CloneTP(p, kTPSourceFlags, 0)), kTPLive);
    EXPECT_EQ(tps->TPFlags(tps->CloneTP(p, kTPTemporary, 0)), kTPLive | kTPTemporary);
    EXPECT_EQ(tps->TPFlags(tps->CloneTP(q, 0, 0xFF)), kTPLive);
    tps->SetTPFlags(q, kTPAfter | kTPAlias, kTPAfter | kTPAlias);
    EXPECT_EQ(tps->TPFlags(q), kTPLive | kTPAfter) << "the form bit is not the caller's";
}

TEST_F(TPListTest, APointerWhoseFlagsAreAllSetStillFollowsTheText) {
    Insert(text, 0, u"abcdef");
    const int32_t p = text->NewTPAt(4, 0);
    // Setting every flag bit leaves the live bit to the list: the pointer moves with edits.
    tps->SetTPFlags(p, kTPTemporary | kTPAfter, 0xFF);
    EXPECT_EQ(tps->TPFlags(p), kTPLive | kTPTemporary | kTPAfter);
    text->ReplaceText(text->Block(1), 0, 0, u"xy", 2);
    EXPECT_EQ(text->PosOfTP(p), 6);
}

TEST_F(TPListTest, AFarChainHeadMakesAnAliasThatDisposalFreesWithItsData) {
    Insert(text, 0, u"0123456789");
    text->SplitBlock(text->Block(1), 5);
    const int32_t near = text->NewTPAt(1, 0);
    // The list grows far beyond a link's reach in the other block's chain.
    std::vector<int32_t> filler;
    for (int i = 0; i < 33000; ++i)
        filler.push_back(text->NewTPAt(7, 0));
    const int32_t far = text->NewTPAt(3, 0);
    ASSERT_GT(far - near, kMaxTPLink);
    EXPECT_TRUE(tps->Entry(far).IsAlias());
    EXPECT_EQ(tps->GetTP(far).Offset(), 3);
    EXPECT_EQ(tps->GetTP(far).Block(), 1);
    EXPECT_EQ(text->PosOfTP(far), 3);
    EXPECT_EQ(BrokenInvariants(tps), "");
    // Edits reach the alias's data.
    text->ReplaceText(text->Block(1), 0, 0, u"ab", 2);
    EXPECT_EQ(text->PosOfTP(far), 5);
    EXPECT_EQ(text->PosOfTP(near), 3);
    const int32_t freeBefore = tps->FreeEntries();
    tps->DisposeTP(far);
    EXPECT_EQ(tps->FreeEntries(), freeBefore + 2) << "the alias and its data entry";
    EXPECT_EQ(tps->DeadAliases(), 0);
    EXPECT_EQ(BrokenInvariants(tps), "");
    // Unlinking the near head from behind the alias's reach keeps the chain whole.
    const int32_t far2 = text->NewTPAt(4, 0);
    tps->DisposeTP(near);
    EXPECT_EQ(BrokenInvariants(tps), "");
    tps->Sweep(0);
    EXPECT_EQ(text->PosOfTP(far2), 4);
    EXPECT_EQ(BrokenInvariants(tps), "");
}

TEST_F(TPListTest, DisposingHeadsFreesAtOnceAndOthersWaitForASweep) {
    Insert(text, 0, u"abcdef");
    const int32_t a = text->NewTPAt(1, 0);
    const int32_t b = text->NewTPAt(2, 0);
    const int32_t c = text->NewTPAt(3, kTPTemporary); // the head
    const int32_t freeBefore = tps->FreeEntries();
    tps->DisposeTP(c);
    EXPECT_EQ(tps->FreeEntries(), freeBefore + 1);
    tps->DisposeTP(a);
    EXPECT_EQ(tps->DeadEntries(), 1);
    EXPECT_EQ(tps->TPFlags(a) & (kTPLive | kTPTemporary), 0);
    tps->DisposeTP(a);
    EXPECT_EQ(tps->DeadEntries(), 1) << "disposing twice counts once";
    tps->DisposeTP(0);
    tps->DisposeTP(-4);
    EXPECT_EQ(BrokenInvariants(tps), "");
    tps->Sweep(0);
    EXPECT_EQ(tps->DeadEntries(), 0);
    EXPECT_EQ(tps->FreeEntries(), freeBefore + 2);
    EXPECT_EQ(text->PosOfTP(b), 2);
    EXPECT_EQ(BrokenInvariants(tps), "");
    // Many disposed pointers are reclaimed when the free list runs dry.
    std::vector<int32_t> many;
    for (int i = 0; i < 400; ++i)
        many.push_back(text->NewTPAt(i % 6, 0));
    for (size_t i = 0; i + 1 < many.size(); ++i)
        tps->DisposeTP(many[i]);
    const int32_t count = tps->Count();
    for (int i = 0; i < 300; ++i)
        text->NewTPAt(2, 0);
    EXPECT_EQ(tps->Count(), count) << "swept instead of grown";
    EXPECT_EQ(BrokenInvariants(tps), "");
}

TEST_F(TPListTest, TemporaryPointersAreDropped) {
    Insert(text, 0, u"abcdef");
    const int32_t keep = text->NewTPAt(1, 0);
    const int32_t drop = text->NewTPAt(2, kTPTemporary);
    const int32_t dropToo = text->NewTPAt(3, kTPTemporary);
    tps->DropTemporaryTPs();
    EXPECT_EQ(tps->TPFlags(keep), kTPLive);
    EXPECT_EQ(tps->TPFlags(drop), 0);
    EXPECT_EQ(tps->TPFlags(dropToo), 0);
    EXPECT_EQ(BrokenInvariants(tps), "");
}

TEST_F(TPListTest, RemovingAMiddleBlockMovesItsPointersToTheNext) {
    Insert(text, 0, u"aaaabbbbcccc");
    text->SplitBlock(text->Block(1), 8);
    text->SplitBlock(text->Block(1), 4);
    ASSERT_EQ(text->BlockCount(), 3);
    const int32_t inB = text->NewTPAt(6, kTPAfter);
    const int32_t inC = text->NewTPAt(10, 0);
    Erase(text, 4, 4);
    EXPECT_EQ(text->BlockCount(), 2);
    EXPECT_EQ(text->Text(), u"aaaacccc\r");
    EXPECT_EQ(text->PosOfTP(inB), 4);
    EXPECT_EQ(tps->GetTP(inB).Block(), 2);
    EXPECT_EQ(text->PosOfTP(inC), 6);
    EXPECT_EQ(BrokenInvariants(tps), "");
    // Joining keeps every position.
    ASSERT_TRUE(text->JoinWithNext(text->Block(1)));
    EXPECT_EQ(text->BlockCount(), 1);
    EXPECT_EQ(text->PosOfTP(inB), 4);
    EXPECT_EQ(text->PosOfTP(inC), 6);
    EXPECT_EQ(BrokenInvariants(tps), "");
}

TEST_F(TPListTest, LongInsertionsSplitBlocks) {
    const int32_t start = text->NewTPAt(0, 0);
    const int32_t after = text->NewTPAt(0, kTPAfter);
    std::u16string chars(40000, u'q');
    for (size_t i = 0; i < chars.size(); ++i)
        chars[i] = static_cast<char16_t>(u'a' + i % 26);
    text->ReplaceText(text->Block(1), 0, 0, chars.data(), static_cast<int32_t>(chars.size()));
    EXPECT_GE(text->BlockCount(), 2);
    for (int32_t i = 1; i <= text->BlockCount(); ++i)
        EXPECT_LE(text->Block(i)->Length(), kMaxBlockChars);
    EXPECT_EQ(text->Text(), chars + u"\r");
    EXPECT_EQ(text->PosOfTP(start), 0);
    EXPECT_EQ(text->PosOfTP(after), 40000);
    EXPECT_EQ(BrokenInvariants(tps), "");
}

// A plain array of positions predicts every live pointer through random edits: anywhere, or
// (typing) near a cursor that mostly moves on, as a growing text is edited, where an edit looks
// only at the pointers behind it.
// With `crowd`, the first pointers stand together behind the cursor, as a text's notes stand
// behind its body while it is typed: the edits in front of them reach them as one, and what
// follows settles them (an edit among them, a split, a move or a free of one). With `two`, the
// edits and new pointers alternate between two cursors, one in front of the crowd and one
// among it, as a paste of notes edits a reference in the body and then its note's text.
void RunModel(CTextBlockList* text, CTPList* tps, uint32_t seed, bool typing, bool crowd = false,
              bool two = false) {
    std::mt19937 random(seed);
    auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    int32_t cursors[2] = {0, 450};
    int32_t turn = 0;
    int32_t& cursor = cursors[0];
    auto place = [&](int32_t low, int32_t high) {
        if (!typing) return pick(low, high);
        if (two) {
            turn = 1 - turn;
            return std::clamp(cursors[turn] + pick(-4, 4), low, high);
        }
        return std::clamp(cursor + pick(-4, 4), low, high);
    };
    struct TModelPointer {
        int32_t index;
        int32_t position;
        bool after;
    };
    std::vector<TModelPointer> model;
    std::u16string expected = u"\r";
    Insert(text, 0, std::u16string(500, u'.'));
    expected.insert(0, 500, u'.');
    auto newPointer = [&] {
        const int32_t pos = place(0, static_cast<int32_t>(expected.size()));
        const bool after = pick(0, 1) == 1;
        model.push_back({text->NewTPAt(pos, after ? kTPAfter : 0), pos, after});
    };
    for (int i = 0; i < 300; ++i) {
        if (crowd) {
            const int32_t pos = pick(400, 500);
            const bool after = pick(0, 1) == 1;
            model.push_back({text->NewTPAt(pos, after ? kTPAfter : 0), pos, after});
        } else {
            newPointer();
        }
    }
    int shiftedSteps = 0;
    for (int step = 0; step < 10000; ++step) {
        const int32_t length = static_cast<int32_t>(expected.size());
        const int kind = pick(0, 9);
        if (kind <= 2 && length < 150000) {
            // Insert; now and then a long run that splits.
            const int32_t pos = place(0, length - 1);
            const int32_t n = pick(0, 30) == 0 ? pick(1000, 20000) : pick(1, 40);
            const std::u16string chars(static_cast<size_t>(n),
                                       static_cast<char16_t>(u'a' + step % 26));
            CUniBlock* located = nullptr;
            const int32_t offset = text->LocatePosition(&located, pos);
            for (TModelPointer& p : model) {
                const TTPEntry e = tps->GetTP(p.index);
                const bool here = e.Block() == located->Index() && e.Offset() == offset;
                if (p.position > pos || (p.position == pos && p.after && here)) p.position += n;
            }
            Insert(text, pos, chars);
            expected.insert(static_cast<size_t>(pos), chars);
            if (two && turn == 0 && cursors[1] >= pos) cursors[1] += n;
            cursors[two ? turn : 0] = pos + n;
        } else if (kind <= 5 && length > 1) {
            const int32_t pos = place(0, length - 2);
            const int32_t n = std::min(pick(1, pick(0, 20) == 0 ? 5000 : 40), length - 1 - pos);
            for (TModelPointer& p : model)
                if (p.position >= pos + n)
                    p.position -= n;
                else if (p.position > pos)
                    p.position = pos;
            Erase(text, pos, n);
            expected.erase(static_cast<size_t>(pos), static_cast<size_t>(n));
            if (two && turn == 0 && cursors[1] > pos) cursors[1] = std::max(pos, cursors[1] - n);
            cursors[two ? turn : 0] = pos;
        } else if (kind == 6 && text->BlockCount() < 200) {
            CUniBlock* b = text->Block(pick(1, text->BlockCount()));
            if (b->Length() >= 2) text->SplitBlock(b, pick(1, b->Length() - 1));
        } else if (kind == 7 && text->BlockCount() > 1) {
            text->JoinWithNext(text->Block(pick(1, text->BlockCount() - 1)));
        } else if (kind == 8) {
            if (!model.empty() && pick(0, 1) == 0) {
                const size_t at =
                    static_cast<size_t>(pick(0, static_cast<int32_t>(model.size()) - 1));
                text->FreeTP(model[at].index);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                newPointer();
            }
        } else if (!model.empty()) {
            TModelPointer& p =
                model[static_cast<size_t>(pick(0, static_cast<int32_t>(model.size()) - 1))];
            const int32_t n = pick(-3000, 3000);
            tps->MoveTP(p.index, n);
            p.position = std::clamp(p.position + n, 0, static_cast<int32_t>(expected.size()));
        }
        ASSERT_EQ(text->TextLength(), static_cast<int32_t>(expected.size())) << "step " << step;
        for (const TModelPointer& p : model)
            ASSERT_EQ(text->PosOfTP(p.index), p.position)
                << "step " << step << " pointer " << p.index;
        const std::string broken = BrokenInvariants(tps);
        ASSERT_EQ(broken, "") << "step " << step;
        if (tps->ShiftedEntries() > 0) ++shiftedSteps;
    }
    EXPECT_EQ(text->Text(), expected);
    if (crowd) {
        EXPECT_GT(shiftedSteps, 100);
    }
}

TEST_F(TPListTest, RandomEditsKeepEveryPointerWhereTheModelSaysAndTheInvariants) {
    RunModel(text, tps, 87, false);
}

TEST_F(TPListTest, TypingEditsKeepEveryPointerWhereTheModelSaysAndTheInvariants) {
    RunModel(text, tps, 88, true);
}

TEST_F(TPListTest, TypingInFrontOfACrowdOfPointersKeepsEveryOneWhereTheModelSays) {
    RunModel(text, tps, 89, true, true);
}

TEST_F(TPListTest, EditsInFrontOfACrowdAndAmongItInTurnKeepEveryPointerWhereTheModelSays) {
    RunModel(text, tps, 90, true, true, true);
}

// A paste of notes into one block: each round edits a reference in the body and then its note's
// text behind the earlier notes, and makes pointers at both places (some at one offset, before
// and after an insertion there). Every pointer stays where a plain array says, and the edits
// find what they move without walking the block's chain again.
TEST_F(TPListTest, EditsInTurnInTheBodyAndTheNotesBehindItFindTheirPointersWithoutAWalk) {
    struct TModelPointer {
        int32_t index;
        int32_t position;
        bool after;
    };
    std::vector<TModelPointer> model;
    int32_t length = 0;
    int32_t body = 10;
    int32_t notes = 0;
    const auto edit = [&](int32_t at, int32_t removed, std::u16string_view chars) {
        const auto n = static_cast<int32_t>(chars.size());
        const auto move = [&](int32_t& position, bool after) {
            if (removed > 0 && position > at)
                position = position >= at + removed ? position - removed : at;
            if (n > 0 && (position > at || (position == at && after))) position += n;
        };
        for (TModelPointer& p : model)
            move(p.position, p.after);
        move(notes, false);
        if (removed > 0) Erase(text, at, removed);
        if (n > 0) Insert(text, at, std::u16string(chars));
        length += n - removed;
    };
    const auto point = [&](int32_t at, bool after) {
        model.push_back({text->NewTPAt(at, after ? kTPAfter : 0), at, after});
    };
    edit(0, 0, std::u16string(2000, u'.'));
    notes = 1900; // a stretch of 100 characters stays behind the notes
    // The body is 0 to 1000, the earlier notes behind it.
    for (int32_t i = 0; i < 100; ++i)
        point(1000 + 9 * i, i % 3 == 0);
    const int32_t walks = tps->ChainWalks();
    int shiftedRounds = 0;
    for (int round = 0; round < 300; ++round) {
        // The reference replaces a character of the body.
        point(body, false);
        point(body, true);
        edit(body, 1, u"*");
        body += 3;
        point(notes, round % 2 == 0);
        edit(notes, 0, u" A note.");
        point(notes + 8, true);
        edit(notes + 8, 1, u"");
        notes += 7;
        if (round % 50 == 49) {
            // Now and then an edit among the notes, deletions in front of them and across the
            // last ones.
            edit(1500, 3, u"among");
            edit(body + 5, 40, u"");
            edit(notes - 20, 30, u"");
        }
        ASSERT_EQ(text->TextLength(), length + 1) << "round " << round;
        for (const TModelPointer& p : model)
            ASSERT_EQ(text->PosOfTP(p.index), p.position)
                << "round " << round << " pointer " << p.index;
        if (tps->ShiftedEntries() > 0) ++shiftedRounds;
    }
    EXPECT_EQ(BrokenInvariants(tps), "");
    EXPECT_GT(shiftedRounds, 250) << "the notes behind the body move as one";
    EXPECT_LE(tps->ChainWalks() - walks, 2);
}

// The pointers behind a cursor move as one while it is typed at, and every way of reaching one
// of them on its own answers where it stands.
TEST_F(TPListTest, PointersMovedAsOneAnswerAlikeWhicheverWayTheyAreReached) {
    Insert(text, 0, std::u16string(1000, u'.'));
    std::vector<int32_t> crowd;
    for (int32_t i = 0; i < 100; ++i)
        crowd.push_back(text->NewTPAt(600 + 3 * i, i % 2 ? kTPAfter : 0));
    const int32_t cursor = text->NewTPAt(100, kTPAfter);
    for (int i = 0; i < 200; ++i)
        Insert(text, text->PosOfTP(cursor), u"x");
    ASSERT_GT(tps->ShiftedEntries(), 0) << "typing in front of them moves them as one";
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_EQ(text->PosOfTP(crowd[size_t(i)]), 800 + 3 * i);
    EXPECT_EQ(BrokenInvariants(tps), "");
    // A deletion in front of them, then one that reaches into them.
    Erase(text, 150, 50);
    EXPECT_EQ(text->PosOfTP(crowd[0]), 750);
    Erase(text, 740, 12);
    EXPECT_EQ(text->PosOfTP(crowd[0]), 740);
    EXPECT_EQ(text->PosOfTP(crowd[1]), 741);
    EXPECT_EQ(text->PosOfTP(crowd[4]), 750);
    // Typed at again, then each way of reaching one: moved, flagged, compared, cloned, freed.
    for (int i = 0; i < 40; ++i)
        Insert(text, text->PosOfTP(cursor), u"y");
    ASSERT_GT(tps->ShiftedEntries(), 0);
    tps->MoveTP(crowd[10], 1);
    EXPECT_EQ(text->PosOfTP(crowd[10]), 40 + 750 + 3 * 10 - 12 + 1);
    tps->SetTPFlags(crowd[11], kTPAfter, kTPAfter);
    EXPECT_EQ(text->PosOfTP(crowd[11]), 40 + 750 + 3 * 11 - 12);
    EXPECT_EQ(tps->CompareTPs(crowd[20], crowd[21]), 2);
    const int32_t copy = tps->CloneTP(crowd[30], kTPSourceFlags, 0);
    EXPECT_EQ(text->PosOfTP(copy), text->PosOfTP(crowd[30]));
    text->FreeTP(crowd[40]);
    for (int i = 0; i < 40; ++i)
        Insert(text, text->PosOfTP(cursor), u"z");
    for (int32_t i = 5; i < 100; ++i) {
        if (i == 40) continue;
        const int32_t expected = 80 + 750 + 3 * i - 12 + (i == 10 ? 1 : 0);
        EXPECT_EQ(text->PosOfTP(crowd[size_t(i)]), expected) << "pointer " << i;
    }
    EXPECT_EQ(text->PosOfTP(copy), text->PosOfTP(crowd[30]));
    EXPECT_EQ(BrokenInvariants(tps), "");
    // A split of their block and an insertion among them settle them where they stand.
    const int32_t before = text->PosOfTP(crowd[50]);
    text->SplitBlock(text->Block(1), 500);
    EXPECT_EQ(tps->ShiftedEntries(), 0);
    EXPECT_EQ(text->PosOfTP(crowd[50]), before);
    Insert(text, before, u"w");
    EXPECT_EQ(text->PosOfTP(crowd[50]), before);
    EXPECT_EQ(text->PosOfTP(crowd[51]), before + 4);
    EXPECT_EQ(BrokenInvariants(tps), "");
}

// A copy of the pointers made while those behind a cursor move as one holds each of them where
// it stands (the text here is one block, so a pointer's offset is its position).
TEST_F(TPListTest, ACopyMadeWhilePointersMoveAsOneHoldsThemWhereTheyStand) {
    Insert(text, 0, std::u16string(1000, u'.'));
    ASSERT_EQ(text->BlockCount(), 1);
    std::vector<int32_t> crowd;
    for (int32_t i = 0; i < 100; ++i)
        crowd.push_back(text->NewTPAt(600 + 3 * i, i % 2 ? kTPAfter : 0));
    const int32_t cursor = text->NewTPAt(100, kTPAfter);
    for (int i = 0; i < 200; ++i)
        Insert(text, text->PosOfTP(cursor), u"x");
    ASSERT_GT(tps->ShiftedEntries(), 0);
    auto* copy = static_cast<CTPList*>(tps->SimpleClone(nullptr, 0, 0));
    ASSERT_NE(copy, nullptr);
    for (int32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(copy->GetTP(crowd[size_t(i)]).Offset(), 800 + 3 * i) << "copied pointer " << i;
        EXPECT_EQ(text->PosOfTP(crowd[size_t(i)]), 800 + 3 * i) << "pointer " << i;
    }
    EXPECT_EQ(BrokenInvariants(tps), "");
    copy->Release();
}

} // namespace
