#pragma once
// A growable array of plain values in its own anonymous memory mapping. Growing remaps instead
// of copying, and large arrays ask for huge pages, because touching fresh memory page by page
// costs more than reading the log itself on some machines. Clear keeps the memory for the next
// load, so reloading a log of the same size allocates nothing.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

template <typename T> class TMappedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TMappedArray() = default;
    ~TMappedArray() { Release(); }
    TMappedArray(const TMappedArray&) = delete;
    TMappedArray& operator=(const TMappedArray&) = delete;
    TMappedArray(TMappedArray&& other) noexcept { Swap(other); }
    TMappedArray& operator=(TMappedArray&& other) noexcept {
        Swap(other);
        return *this;
    }

    std::size_t Size() const { return Count; }
    std::size_t Capacity() const { return Bytes / sizeof(T); }
    T* Data() { return Items; }
    const T* Data() const { return Items; }
    T& operator[](std::size_t i) { return Items[i]; }
    const T& operator[](std::size_t i) const { return Items[i]; }

    void PushBack(const T& value) {
        if (Count == Capacity())
            Reserve(std::max<std::size_t>(Count * 2, 1024));
        Items[Count++] = value;
    }
    void Append(const T* values, std::size_t n) {
        if (Count + n > Capacity())
            Reserve(std::max(Count + n, Count * 2));
        if (n > 0)
            std::memcpy(Items + Count, values, n * sizeof(T));
        Count += n;
    }
    // Shrinks to `n` elements (growing leaves the new ones unset).
    void Resize(std::size_t n) {
        if (n > Capacity())
            Reserve(n);
        Count = n;
    }
    void Clear() { Count = 0; }

    void Reserve(std::size_t n) {
        const std::size_t wanted = RoundUp(n * sizeof(T));
        if (wanted <= Bytes)
            return;
        void* memory = Items == nullptr ? mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                                        : mremap(Items, Bytes, wanted, MREMAP_MAYMOVE);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        if (wanted >= kHugePage)
            madvise(memory, wanted, MADV_HUGEPAGE);
        Items = static_cast<T*>(memory);
        Bytes = wanted;
    }

    // Gives the memory back.
    void Release() {
        if (Items != nullptr)
            munmap(Items, Bytes);
        Items = nullptr;
        Count = Bytes = 0;
    }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static std::size_t RoundUp(std::size_t bytes) {
        const std::size_t unit = bytes >= kHugePage ? kHugePage : 65536;
        return (bytes + unit - 1) / unit * unit;
    }
    void Swap(TMappedArray& other) {
        std::swap(Items, other.Items);
        std::swap(Count, other.Count);
        std::swap(Bytes, other.Bytes);
    }

    T* Items = nullptr;
    std::size_t Count = 0;
    std::size_t Bytes = 0;
};
