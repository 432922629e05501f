#pragma once
// A source of a file's bytes: the file itself, or the log's text read back from where the load
// found it (a compressed file's decompressed bytes) rather than read straight from the file.

#include <cstddef>
#include <cstdint>

class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Copies the bytes [offset, offset + length) to `out` and returns how many it copied: fewer
    // only past the end or where the bytes can no longer be had.
    virtual std::size_t Read(std::uint64_t offset, std::size_t length, char* out) const = 0;
    // A descriptor whose bytes are the source's own, for copies within the kernel and reads from
    // several threads at once; -1 for none, and then one thread reads at a time.
    virtual int Descriptor() const { return -1; }
};
