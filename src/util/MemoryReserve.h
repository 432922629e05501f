#pragma once
// Memory held back while something that grows until memory runs out is at work. The log's
// records come in small pieces, so a load that fills the address space would leave nothing for
// painting the window, telling the user and saving the settings; giving the reserve back when
// the load stops leaves that much for the rest of the program.

#include <cstddef>
#include <sys/mman.h>

class TMemoryReserve {
public:
    // Without the room for it the reserve is simply not held: the work goes on as it would.
    explicit TMemoryReserve(std::size_t bytes)
        : Memory(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)),
          Bytes(bytes) {}
    ~TMemoryReserve() { Release(); }
    TMemoryReserve(const TMemoryReserve&) = delete;
    TMemoryReserve& operator=(const TMemoryReserve&) = delete;

    bool Held() const { return Memory != MAP_FAILED; }
    void Release() {
        if (Held())
            munmap(Memory, Bytes);
        Memory = MAP_FAILED;
    }

private:
    void* Memory;
    std::size_t Bytes;
};
