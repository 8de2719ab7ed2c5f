// A vector of plain records that holds its first few elements inside itself, for the lists of
// the object model (an object's properties, a property's values, a value's segments), which
// almost always hold one element: the element then lies in the record that owns the list
// instead of in a block of its own. Larger lists take their memory from the same allocator as
// the record pools' vectors, and the outside block's address takes the room of the elements
// inside: a list is its count, its room and its allocator beside that room, and the records
// that hold one stay a pool step smaller. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace cm {

template <class T, class Alloc, unsigned N>
class SmallVec {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");
    static_assert(N > 0, "at least one element inside");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = size_t;

    explicit SmallVec(const Alloc& alloc) : alloc_(alloc) {}
    SmallVec(const SmallVec&) = delete;
    SmallVec& operator=(const SmallVec&) = delete;
    ~SmallVec() { Free(); }

    Alloc get_allocator() const { return alloc_; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return cap_; }
    // The elements lie outside exactly when the room is larger than the inside one.
    T* data() { return cap_ > N ? heap_ : Inline(); }
    const T* data() const { return cap_ > N ? heap_ : Inline(); }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size_ - 1]; }
    const T& back() const { return data()[size_ - 1]; }

    void reserve(size_t n) {
        if (n > cap_) Regrow(n);
    }
    // Inline while there is room (a record's first element nearly always): the compiler had
    // kept the whole of it out of line, a call for every list's one element.
    [[gnu::always_inline]] void push_back(const T& value) {
        if (size_ == cap_) [[unlikely]]
            return PushBackGrowing(value);
        data()[size_++] = value;
    }
    // Appends a value-initialised element to be filled in place: a record built on the stack
    // and copied in is read back whole right after its fields were stored one by one, which
    // the processor cannot forward from those stores.
    T& emplace_back() {
        if (size_ == cap_) Regrow(Grown(size_ + 1));
        T* slot = data() + size_++;
        return *new (static_cast<void*>(slot)) T();
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    // Gives back an outside block that the elements no longer need.
    void shrink_to_fit() {
        if (cap_ <= N || size_ == cap_) return;
        if (size_ <= N) {
            T* old = heap_; // the copy inside takes the address's room
            const size_t oldCap = cap_;
            if (size_) std::memcpy(static_cast<void*>(Inline()), old, size_ * sizeof(T));
            cap_ = N;
            alloc_.deallocate(old, oldCap);
            return;
        }
        Regrow(size_);
    }
    T* insert(const T* at, const T& value) { return insert(at, &value, &value + 1); }
    // Inserts [first, last) before `at`; the range may lie in this vector.
    T* insert(const T* at, const T* first, const T* last) {
        T* d = data();
        const size_t i = size_t(at - d);
        const size_t n = size_t(last - first);
        if (n == 0) return d + i;
        const bool inside = first < d + cap_ && last > d;
        if (size_ + n > cap_ || inside) {
            const size_t cap = size_ + n > cap_ ? Grown(size_ + n) : cap_;
            T* fresh = cap > N ? Allocate(cap) : nullptr;
            if (!fresh) {
                // Fits inside but the range aliases the inside storage: insert through a copy.
                T copy[N];
                std::memcpy(static_cast<void*>(copy), first, n * sizeof(T));
                MoveTail(d, i, n);
                std::memcpy(static_cast<void*>(d + i), copy, n * sizeof(T));
                size_ += n;
                return d + i;
            }
            std::memcpy(static_cast<void*>(fresh), d, i * sizeof(T));
            std::memcpy(static_cast<void*>(fresh + i), first, n * sizeof(T));
            std::memcpy(static_cast<void*>(fresh + i + n), d + i, (size_ - i) * sizeof(T));
            Free();
            heap_ = fresh;
            cap_ = uint32_t(cap);
            size_ += n;
            return fresh + i;
        }
        MoveTail(d, i, n);
        std::memcpy(static_cast<void*>(d + i), first, n * sizeof(T));
        size_ += n;
        return d + i;
    }
    T* erase(const T* at) {
        T* d = data();
        const size_t i = size_t(at - d);
        std::memmove(static_cast<void*>(d + i), d + i + 1, (size_ - i - 1) * sizeof(T));
        --size_;
        return d + i;
    }

private:
    [[gnu::noinline]] void PushBackGrowing(const T& value) {
        const T copy = value; // the value may lie in the storage that is replaced
        Regrow(Grown(size_ + 1));
        heap_[size_++] = copy;
    }
    T* Inline() { return reinterpret_cast<T*>(inline_); }
    const T* Inline() const { return reinterpret_cast<const T*>(inline_); }
    // The room for `need` elements when the current room is too small: twice the room, at least.
    size_t Grown(size_t need) const {
        const size_t twice = size_t(cap_) * 2;
        return need < twice ? twice : need;
    }
    void MoveTail(T* d, size_t i, size_t n) {
        std::memmove(static_cast<void*>(d + i + n), d + i, (size_ - i) * sizeof(T));
    }
    // A room past 32 bits is asked of the allocator as one it refuses (it throws).
    T* Allocate(size_t cap) { return alloc_.allocate(cap > UINT32_MAX ? size_t(-1) : cap); }
    // Moves the elements into an outside block of room for `cap`, more than the inside room
    // (and at least their count).
    void Regrow(size_t cap) {
        T* fresh = Allocate(cap);
        if (size_) std::memcpy(static_cast<void*>(fresh), data(), size_ * sizeof(T));
        Free();
        heap_ = fresh;
        cap_ = uint32_t(cap);
    }
    void Free() {
        if (cap_ > N) alloc_.deallocate(heap_, cap_);
    }

    uint32_t size_ = 0;
    uint32_t cap_ = N; // above N only while the elements lie in `heap_`
    Alloc alloc_;
    union {
        T* heap_;
        alignas(T) unsigned char inline_[N * sizeof(T)];
    };
};

} // namespace cm
