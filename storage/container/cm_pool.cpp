// The record pools of the object indexes.
#include "storage/container/cm_model.h"

#include "host/kernel/large_pages.h"

namespace cm {

struct RecordPool::Chunk {
    Chunk* next;
    size_t size;
};

struct RecordPool::Large {
    Large* prev;
    Large* next;
};

namespace {

constexpr size_t kPoolAlign = 16;
// Chunks double from the first size to the largest, so that a small index takes little memory
// and a large one few chunks. The records of a large index are touched for the first time as
// they are made (reading a table of contents of 10^6 values makes some 300 MB of them): chunks
// from `kLargePagesFrom` on are backed by large pages where the system has them, one fault per
// large page instead of one per 4 KB (on a virtual machine a fresh 4 KB page costs a few
// microseconds, a large page about as much as fifty of them). Only the whole large pages inside
// a chunk can be, so the largest chunks are many large pages long.
constexpr size_t kFirstChunk = 4096;
constexpr size_t kLargestChunk = size_t(32) << 20;
// Past this chunk the next one is the first large one: a pool that has outgrown half a
// megabyte (some 1,700 values) takes its further records in large pages, a few faults where
// the chunks of 512 KB to 2 MB took a thousand (about 3 MB of records at 10^4 values).
constexpr size_t kLastSmallChunk = size_t(256) << 10;
static_assert(kLastSmallChunk < kLargePagesFrom && kLargePagesFrom <= kLargestChunk);
// A chunk the session cannot give is asked for again at this size (or what the block needs),
// so that a session short of memory serves what it served while chunks stopped growing here.
constexpr size_t kModestChunk = size_t(64) << 10;
// The largest chunks are kept this many times over: a pool of 10^6 values takes some 290 MB,
// its first 28 MB of large chunks in the smaller sizes and the rest in the largest. Only the
// first of each size keeps its pages: the others give them back to the system when kept.
constexpr int kSpareLargestChunks = 8;
constexpr size_t kChunkHeader = (sizeof(void*) * 2 + kPoolAlign - 1) & ~(kPoolAlign - 1);
constexpr size_t kLargeHeader = kChunkHeader;

} // namespace

int RecordPool::ClassOf(size_t size, size_t* rounded) {
    if (size == 0) size = 1;
    if (size <= kSmallLimit) {
        const size_t steps = (size + kSmallStep - 1) / kSmallStep;
        *rounded = steps * kSmallStep;
        return int(steps - 1);
    }
    if (size > kMediumLimit) return -1;
    int cls = int(kSmallLimit / kSmallStep);
    size_t r = kSmallLimit * 2;
    while (r < size) {
        r *= 2;
        ++cls;
    }
    *rounded = r;
    return cls;
}

void* RecordPool::Bump(size_t size) {
    if (size_t(end_ - at_) < size) {
        if (nextChunk_ == 0) nextChunk_ = kFirstChunk;
        size_t bytes = nextChunk_;
        const size_t least = size + kChunkHeader;
        if (bytes < least) bytes = least;
        // A large chunk is asked for one large page longer, and only the whole large pages
        // inside it are used: the records then lie in large pages from their first byte, and
        // the unaligned edges are never touched (the system backs them with nothing).
        const size_t largePage = bytes >= kLargePagesFrom ? HostLargePageSize() : 0;
        if (largePage && bytes <= size_t(-1) - largePage) bytes += largePage;
        unsigned char* raw = bytes >= kLargePagesFrom ? TakeSpareChunk(session_, bytes) : nullptr;
        const bool spare = raw != nullptr;
        if (!spare) {
            try {
                raw = static_cast<unsigned char*>(SessionAllocate(session_, bytes));
            } catch (const NoMemory&) {
                const size_t modest = least > kModestChunk ? least : kModestChunk;
                if (bytes <= modest) throw;
                bytes = modest;
                raw = static_cast<unsigned char*>(SessionAllocate(session_, bytes));
            }
        }
        auto* chunk = reinterpret_cast<Chunk*>(raw);
        chunk->next = chunks_;
        chunk->size = bytes;
        chunks_ = chunk;
        at_ = raw + kChunkHeader;
        end_ = raw + bytes;
        if (bytes >= kLargePagesFrom) {
            const TPageSpan span =
                WholePagesInside(reinterpret_cast<uintptr_t>(at_), size_t(end_ - at_), largePage);
            if (span.length >= size) {
                at_ += span.offset;
                end_ = at_ + span.length;
            }
            if (!spare) HostAdviseLargePages(at_, size_t(end_ - at_));
        }
        if (nextChunk_ == kLastSmallChunk)
            nextChunk_ = kLargePagesFrom;
        else if (nextChunk_ < kLargestChunk)
            nextChunk_ *= 2;
    }
    void* p = at_;
    at_ += size;
    return p;
}

void* RecordPool::AllocateSlow(size_t size) {
    size_t rounded = 0;
    const int cls = ClassOf(size, &rounded);
    if (cls < 0) {
        if (size > size_t(-1) - kLargeHeader) throw NoMemory{};
        auto* raw = static_cast<unsigned char*>(SessionAllocate(session_, kLargeHeader + size));
        auto* large = reinterpret_cast<Large*>(raw);
        large->prev = nullptr;
        large->next = large_;
        if (large_) large_->prev = large;
        large_ = large;
        return raw + kLargeHeader;
    }
    if (void* p = free_[cls]) {
        free_[cls] = *static_cast<void**>(p);
        return p;
    }
    return Bump(rounded);
}

void RecordPool::Deallocate(void* block, size_t size) {
    if (!block) return;
    size_t rounded = 0;
    const int cls = ClassOf(size, &rounded);
    if (cls < 0) {
        auto* large = reinterpret_cast<Large*>(static_cast<unsigned char*>(block) - kLargeHeader);
        if (large->prev)
            large->prev->next = large->next;
        else
            large_ = large->next;
        if (large->next) large->next->prev = large->prev;
        SessionRelease(session_, large);
        return;
    }
    *static_cast<void**>(block) = free_[cls];
    free_[cls] = block;
}

void RecordPool::Adopt(RecordPool* other) {
    RecordPool* root = Root();
    if (other == root || other->root_) return;
    // The other pool's adopted pools come along; all of them now allocate through this root.
    RecordPool* last = other;
    while (last->next_)
        last = last->next_;
    last->next_ = root->adopted_;
    root->adopted_ = other;
    other->adopted_ = nullptr;
    other->root_ = root;
}

// Opening a container of many values makes its records in fresh memory, and the system hands
// out every fresh page zeroed (some 300 MB at 10^6 values, 3 MB at 10^4): the large chunks of a
// pool that goes are kept with the session, at most one of each size below the largest and
// `kSpareLargestChunks` of the largest (so at most a pool's first 284 MB of large chunks,
// whatever was opened), and the next pool that asks for that size takes it back. The pages of
// the first of each size are left to the system to take back when it runs short
// (`HostLetPagesGo`); while it does not, the next container's records there cost no fresh
// pages. The further largest chunks give theirs back at once (`HostGivePagesBack`).
unsigned char* RecordPool::TakeSpareChunk(CMSessionRec* session, size_t bytes) {
    for (Chunk** at = reinterpret_cast<Chunk**>(&session->spareChunks); *at; at = &(*at)->next) {
        Chunk* c = *at;
        if (c->size != bytes) continue;
        *at = c->next;
        return reinterpret_cast<unsigned char*>(c);
    }
    return nullptr;
}

bool RecordPool::KeepSpareChunk(CMSessionRec* session, Chunk* chunk) {
    if (chunk->size < kLargePagesFrom) return false;
    const int most = chunk->size >= kLargestChunk ? kSpareLargestChunks : 1;
    int kept = 0;
    for (Chunk* c = static_cast<Chunk*>(session->spareChunks); c; c = c->next)
        if (c->size == chunk->size && ++kept == most) return false;
    // The header stays (it links the list); the records' pages behind it may go. The first
    // chunk of a size keeps them until the system runs short; a further one of the largest
    // gives them back now, so that a session that has closed a large container holds no more
    // memory than before the largest were kept several times (some 60 MB), yet the next large
    // pool takes its chunks without asking the allocator again.
    unsigned char* const records = reinterpret_cast<unsigned char*>(chunk) + kChunkHeader;
    if (kept == 0)
        HostLetPagesGo(records, chunk->size - kChunkHeader);
    else
        HostGivePagesBack(records, chunk->size - kChunkHeader);
    chunk->next = static_cast<Chunk*>(session->spareChunks);
    session->spareChunks = chunk;
    return true;
}

void RecordPool::ReleaseSpareChunks(CMSessionRec* session) {
    for (Chunk* c = static_cast<Chunk*>(session->spareChunks); c;) {
        Chunk* n = c->next;
        SessionRelease(session, c);
        c = n;
    }
    session->spareChunks = nullptr;
}

void RecordPool::Release(RecordPool* pool) {
    if (!pool) return;
    RecordPool* adopted = pool->adopted_;
    pool->adopted_ = nullptr;
    for (RecordPool* p = pool; p;) {
        RecordPool* next = p == pool ? adopted : p->next_;
        for (Chunk* c = p->chunks_; c;) {
            Chunk* n = c->next;
            if (!KeepSpareChunk(p->session_, c)) SessionRelease(p->session_, c);
            c = n;
        }
        for (Large* l = p->large_; l;) {
            Large* n = l->next;
            SessionRelease(p->session_, l);
            l = n;
        }
        CMSessionRec* s = p->session_;
        p->~RecordPool();
        SessionRelease(s, p);
        p = next;
    }
}

ObjectIndex* NewObjectIndex(CMSessionRec* s) {
    RecordPool* pool = New<RecordPool>(s, s);
    try {
        return PoolNew<ObjectIndex>(pool, pool);
    } catch (...) {
        RecordPool::Release(pool);
        throw;
    }
}

void FreeObjectIndex(ObjectIndex* index) {
    // The index, its tree and its records all lie in the pool: nothing is walked. An adopted
    // pool goes with the pool that adopted it.
    if (!index) return;
    RecordPool* pool = index->pool;
    if (pool->Root() == pool) RecordPool::Release(pool);
}

} // namespace cm
