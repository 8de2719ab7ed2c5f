/*
 * Reads, searches and changes a text that is stored as a chain of blocks, through a cursor made of
 * a block and an offset in it. Seek turns a text position into that pair, and nearly every method
 * that takes a position moves the cursor with it. The characters of the current block are locked
 * on the first read and stay locked until the cursor leaves the block, so Unlock must run before
 * the block changes. The searches use each block's summary to pass over stretches that cannot hold
 * a match.
 */
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/bit_array.h"
#include "core/strings/unicode_conversion.h"
#include "text/encodings/script_manager.h"
#include "text/engine/text_block_list.h"

#include <algorithm>
#include <vector>

TBlockCursor::TBlockCursor(CUniBlock* start, int32_t position) : block(start) {
    Seek(position);
}

TBlockCursor::TBlockCursor(CTextBlockList* text, int32_t position)
    : block(text ? text->Block(1) : nullptr) {
    Seek(position);
}

TBlockCursor::~TBlockCursor() {
    Unlock();
    block = nullptr;
}

// Does nothing when the lock is already held, so readers call it freely. An empty block leaves
// chars null, which At answers with a paragraph end.
void TBlockCursor::Lock() {
    if (chars || !block) return;
    if (block->Characters().IsEmpty()) Sorvex::IHThrowNIL();
    if (block->Length() == 0) return;
    block->Marks()->EnableCache();
    block->Characters().Lock(&lock, false);
    chars = reinterpret_cast<const char16_t*>(lock.Lock());
}

// Works on the current block, so it has to be called while that is still the block that was
// locked. It also ends the marks cache that Lock turned on.
void TBlockCursor::Unlock() {
    if (!chars) return;
    chars = nullptr;
    block->Characters().Unlock(&lock);
    lock = THandle();
    block->Marks()->DisableCache();
}

char16_t TBlockCursor::At(int32_t at) {
    Lock();
    return chars ? chars[at] : kParagraphEnd;
}

// Answers the position taken, which callers go on with instead of the one they asked for. A
// negative position becomes 0, and the lock is kept when the block stays the same.
int32_t TBlockCursor::Seek(int32_t position) {
    if (!block) return 0;
    CUniBlock* found = block;
    const int32_t at = block->BlockList()->LocatePosition(&found, std::max(position, 0));
    if (found != block) {
        Unlock();
        block = found;
    }
    offset = at;
    return block->Start() + offset;
}

int32_t TBlockCursor::Position() const {
    return block ? block->Start() + offset : 0;
}

// Passes over empty blocks. When no block with characters follows, the cursor stays where it was.
bool TBlockCursor::StepIntoNext() {
    for (CUniBlock* next = block ? block->Next() : nullptr; next; next = next->Next())
        if (next->Length() > 0) {
            Unlock();
            block = next;
            offset = 0;
            return true;
        }
    return false;
}

char16_t TBlockCursor::NextChar() {
    if (!block) return kParagraphEnd;
    // After the last character of a block the offset rests at the block's length; the move to the
    // next block waits until another character is wanted. At the end of the text this reads as a
    // paragraph end and does not move.
    if (offset >= block->Length() && !StepIntoNext()) return kParagraphEnd;
    return At(offset++);
}

char16_t TBlockCursor::CurrentChar() {
    if (!block) return kParagraphEnd;
    if (offset >= block->Length() && !StepIntoNext()) return kParagraphEnd;
    return At(offset);
}

char16_t TBlockCursor::PrevChar() {
    if (!block) return kParagraphEnd;
    if (offset > 0) return At(--offset);
    for (CUniBlock* prev = block->Prev(); prev; prev = prev->Prev())
        if (prev->Length() > 0) {
            Unlock();
            block = prev;
            offset = prev->Length() - 1;
            return At(offset);
        }
    // Nothing lies before the cursor: it goes to the start of the text and the answer is the first
    // character there, not a paragraph end. Callers that need to tell the start apart test the
    // position first, as AtParagraphStart does.
    CUniBlock* first = block->BlockList()->Block(1);
    if (first != block) {
        Unlock();
        block = first;
    }
    offset = 0;
    return CurrentChar();
}

void TBlockCursor::PutChar(char16_t c, int32_t position) {
    // The reading lock is given up first, since the change takes a lock of its own.
    Unlock();
    Seek(position);
    if (!block || (offset >= block->Length() && !StepIntoNext())) return;
    THandle h;
    block->Characters().Lock(&h, true);
    reinterpret_cast<char16_t*>(h.Lock())[offset] = c;
    block->Characters().Unlock(&h, true);
    // The searches skip text by what the summary says, so it cannot outlive a change of the
    // characters.
    block->ForgetSummary();
    block->MarkChanged();
}

bool TBlockCursor::IsWordCharAt(int32_t position) {
    Seek(position);
    return CScriptManager::IsWordCharType(CScriptManager::CharType(CurrentChar()));
}

uint8_t TBlockCursor::CharBits(int32_t position) {
    Seek(position);
    return block ? block->MarksAt(offset) : 0;
}

void TBlockCursor::SetCharBits(int32_t position, uint8_t value, uint8_t mask) {
    Seek(position);
    if (block) block->SetMarks(offset, 1, value, mask);
}

// Splits the range over the blocks: from offset 3 of a block of 5, a count of 4 sets two entries
// there and two in the next block. What runs past the last block is dropped, and the cursor stays
// at the start of the range.
void TBlockCursor::SetBitsRange(int32_t position, int32_t count, uint8_t value, uint8_t mask) {
    Seek(position);
    for (CUniBlock* b = block; b && count > 0; b = b->Next()) {
        const int32_t from = b == block ? offset : 0;
        const int32_t k = std::min(count, b->Length() - from);
        if (k > 0) b->SetMarks(from, k, value, mask);
        count -= std::max(k, 0);
    }
}

// Finds the n-th entry whose masked marks equal the value, or differ from it when `equal` is
// false. The sign of n does not count, and 0 gives -1. Without a match the answer is the text
// length forward and 0 backward, so a backward 0 may also be a real hit.
int32_t TBlockCursor::FindBits(int32_t position, uint8_t value, bool equal, bool forward,
                               uint8_t mask, int32_t n) {
    if (n == 0) return -1;
    const int32_t length = TextLength();
    n = std::abs(n);
    const int32_t from = std::clamp(position, 0, length);
    if (from >= length) return forward ? length : 0;
    // Block by block: the marks are read where they lie, without seeking each position.
    Seek(from);
    const auto matches = [&](uint8_t marks) { return ((marks & mask) == (value & mask)) == equal; };
    // The entries a block's mark array holds are scanned with the array read once; entries past
    // its end (a block whose marks were never made) read as no marks.
    // A value with bits beyond the marks never equals them: read entry by entry.
    const bool plain = !(value & mask & ~kMarkAll);
    // An entry without marks does not match: a block whose summary holds none is passed whole,
    // and so is the block's quiet stretch.
    const bool skippable = !matches(0);
    // Looks through one block from `at` and counts n down at each match. As n is shared by all
    // calls, the count carries on from block to block.
    const auto scan = [&](CUniBlock* b, int32_t at, int32_t step) {
        CBitArray* marks = b->Marks();
        const int32_t held = marks->DataItem().IsEmpty() ? 0 : marks->Count();
        for (; at >= 0 && at < b->Length(); at += step) {
            if (skippable) at = step > 0 ? b->QuietEnd(at) : b->QuietStart(at) - 1;
            // The jump over a quiet stretch may have left the block on either side.
            if (at < 0 || at >= b->Length()) break;
            if (at >= held || !plain) {
                if (matches(b->MarksAt(at)) && --n == 0) return at;
                continue;
            }
            // The entries scanned at once: forward only the block's own (the array holds one
            // past its last character), and up to the quiet stretch, which the loop passes.
            int32_t span = step > 0 ? std::min(b->Length(), held) - at : at + 1;
            if (skippable) span = std::min(span, b->BeforeQuiet(at, step > 0));
            const int32_t hit =
                marks->Scan(at, value & mask & kMarkAll, equal, step > 0, mask & kMarkAll, span);
            if (hit < 0) {
                // The loop adds the last step itself: from 4 with a span of 6, `at` becomes 9 here
                // and 10 for the next round.
                at += step * (span - 1);
                continue;
            }
            if (--n == 0) return hit;
            at = hit;
        }
        return -1;
    };
    const auto passes = [&](CUniBlock* b) {
        return skippable && !b->MayHoldMarks(mask & kMarkAll);
    };
    // Backward, the block's entries up to the start, which may all lie before its first mark.
    const auto passesUpTo = [&](CUniBlock* b, int32_t last) {
        return skippable && !b->MayHoldMarksUpTo(mask & kMarkAll, last);
    };
    CUniBlock* b = block;
    int32_t at = offset;
    if (forward) {
        for (; b; b = b->Next(), at = 0) {
            if (passes(b)) continue;
            // Forward, from the block's first mark when the start lies before it.
            if (skippable) at = std::max(at, b->NoMarkBefore(mask & kMarkAll));
            if (const int32_t hit = scan(b, at, 1); hit >= 0) return b->Start() + hit;
        }
        return length;
    }
    for (; b; b = b->Prev(), at = b ? b->Length() - 1 : 0) {
        // The cursor may rest one past the last character, and an empty block gives -1, for which
        // the scan ends at once.
        const int32_t last = std::min(at, b->Length() - 1);
        if (passesUpTo(b, last)) continue;
        if (const int32_t hit = scan(b, last, -1); hit >= 0) return b->Start() + hit;
    }
    return 0;
}

// Walks back until the character before p is a separator: in "ab", separator, "cd", position 4
// reads c, then the separator, and the answer is 3.
int32_t TBlockCursor::ParagraphStart(int32_t position) {
    int32_t p = Seek(position);
    while (p > 0) {
        if (IsParagraphSeparator(PrevChar())) return p;
        --p;
    }
    return 0;
}

// The answer lies behind the separator, so it is also the start of the next paragraph; without a
// separator it is the text length.
int32_t TBlockCursor::ParagraphEnd(int32_t position) {
    int32_t p = Seek(position);
    const int32_t length = TextLength();
    while (p < length) {
        ++p;
        if (IsParagraphSeparator(NextChar())) return p;
    }
    return length;
}

char16_t TBlockCursor::CharBefore(int32_t position) {
    Seek(position);
    return PrevChar();
}

bool TBlockCursor::AtParagraphStart(int32_t position) {
    return position <= 0 || IsParagraphSeparator(CharBefore(position));
}

bool TBlockCursor::AtLineStart(int32_t position) {
    if (position <= 0) return true;
    const char16_t c = CharBefore(position);
    return IsParagraphSeparator(c) || c == kLineEnd;
}

// Searches from the position up to but not including the end, and answers -1 when no anchor is
// there. Blocks whose summary knows of no anchor are passed without being locked.
int32_t TBlockCursor::FindAnchor(int32_t position, int32_t end) {
    if (position >= end) return -1;
    Seek(position);
    for (CUniBlock* b = block; b && b->Start() < end; b = b->Next()) {
        const int32_t from = b == block ? offset : 0;
        const int32_t to = std::min(b->Length(), end - b->Start());
        if (from >= to || !b->HoldsAnchors()) continue;
        if (b != block) {
            Unlock();
            block = b;
        }
        offset = from;
        Lock();
        if (!chars) continue;
        // The quiet stretch holds no anchor; what lies beyond it is read.
        const int32_t past = std::min(b->QuietEnd(from), to);
        const char16_t* hit = std::find_if(chars + past, chars + to, IsAnchorChar);
        if (hit != chars + to) return b->Start() + static_cast<int32_t>(hit - chars);
    }
    return -1;
}

// Gives the limit when no paragraph ends before it. The limit does not bound the search when the
// position has already reached it or when it is not inside the text.
int32_t TBlockCursor::ParagraphEndWithin(int32_t position, int32_t limit) {
    if (position >= limit || limit >= TextLength()) return ParagraphEnd(position);
    const int32_t end = FindParagraphEndIn(position, limit - position);
    return end > 0 ? end : limit;
}

// 0 can stand for no separator, because an end that is found lies behind one and is at least 1.
// After a hit the cursor stands behind the separator.
int32_t TBlockCursor::FindParagraphEndIn(int32_t position, int32_t count) {
    if (count <= 0 || !block) return 0;
    const int32_t end =
        static_cast<int32_t>(std::min<int64_t>(int64_t{Seek(position)} + count, TextLength()));
    // The characters are read where they lie, a block at a time.
    for (CUniBlock* b = block; b && b->Start() < end; b = b->Next()) {
        const int32_t from = b == block ? offset : 0;
        const int32_t to = std::min(b->Length(), end - b->Start());
        if (from >= to) continue;
        if (b != block) {
            Unlock();
            block = b;
        }
        offset = from;
        Lock();
        // Characters that cannot be read count as paragraph ends, as a read of one gives.
        if (!chars) return b->Start() + from + 1;
        // The quiet stretch holds no paragraph end.
        const int32_t past = std::min(b->QuietEnd(from), to);
        const char16_t* hit = std::find_if(chars + past, chars + to, IsParagraphSeparator);
        offset = static_cast<int32_t>(hit - chars);
        if (hit != chars + to) return b->Start() + ++offset;
    }
    return 0;
}

int32_t TBlockCursor::TextLength() const {
    return block ? block->BlockList()->TextLength() : 0;
}

// Any following block makes this false, even an empty one.
bool TBlockCursor::AtEnd() const {
    return !block || (!block->Next() && offset >= block->Length());
}

// Copies up to count characters from the cursor on and moves it along; the answer is smaller than
// count when the text ends first. No terminator is added.
int32_t TBlockCursor::ProcessRange(char16_t* buffer, int32_t count, const TCaseChange* change) {
    int32_t copied = 0;
    while (copied < count && block) {
        if (offset >= block->Length() && !StepIntoNext()) break;
        // The rest of the block's characters that are asked for, in one copy.
        const int32_t n = std::min(count - copied, block->Length() - offset);
        if (n <= 1) {
            buffer[copied++] = At(offset++);
            continue;
        }
        Lock();
        if (chars)
            std::copy(chars + offset, chars + offset + n, buffer + copied);
        else
            std::fill(buffer + copied, buffer + copied + n, kParagraphEnd);
        copied += n;
        offset += n;
    }
    if (!change || change->kind == kCaseNone || copied == 0) return copied;
    if (change->kind != kCaseInitials && change->kind != kCaseAllCaps && change->kind != kCaseLower)
        return copied;
    // The case is changed after all blocks are copied, so a word split between two blocks reaches
    // the mapping in one piece. It works in place, which leaves the count as it was.
    TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> cases;
    cases.Attach(AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
    if (!cases) ThrowError(kStatusMissing);
    if (change->kind == kCaseInitials)
        cases->TitleInPlace(buffer, copied, change->argument != 0);
    else if (change->kind == kCaseAllCaps)
        cases->UpperInPlace(buffer, copied);
    else
        cases->LowerInPlace(buffer, copied);
    return copied;
}

// Translates count characters block by block and answers the bytes written, which may be more than
// count in a double-byte encoding; the buffer must have room for them. `offsets`, when given,
// needs count entries and gets the byte index of each character.
int32_t TBlockCursor::GetText8(uint16_t encoding, int32_t position, uint8_t* buffer, int32_t count,
                               int16_t* offsets) {
    Seek(position);
    int32_t done = 0;
    int32_t bytes = 0;
    while (done < count && block) {
        if (offset >= block->Length() && !StepIntoNext()) break;
        const int32_t k = std::min(count - done, block->Length() - offset);
        Lock();
        THandle from(const_cast<char16_t*>(chars + offset));
        int16_t* map = offsets ? offsets + done : nullptr;
        if (map)
            for (int32_t i = 0; i < k; ++i)
                map[i] = static_cast<int16_t>(i);
        // The cast also gives null when no manager is set, so the built-in one covers both cases.
        auto* manager = dynamic_cast<CScriptManager*>(gScriptMngr);
        if (!manager) manager = CScriptManager::BuiltIn();
        const int32_t written =
            manager->TranslateFromUnicode(encoding, from, buffer + bytes, k, map, nullptr, nullptr);
        // The map counts from this block's piece; the range starts earlier.
        if (map)
            for (int32_t i = 0; i < k; ++i)
                map[i] = static_cast<int16_t>(map[i] + bytes);
        bytes += written;
        done += k;
        offset += k;
    }
    // Characters asked for past the end of the text are written as paragraph ends, one byte each,
    // so the result still stands for count characters.
    for (; done < count; ++done) {
        if (offsets) offsets[done] = static_cast<int16_t>(bytes);
        buffer[bytes++] = static_cast<uint8_t>(kParagraphEnd);
    }
    return bytes;
}
