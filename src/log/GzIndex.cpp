#include "GzIndex.h"

#include "MyUtils.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {
constexpr std::size_t WindowSize = 32768;
// Compressed bytes read at a time: by the pass, and by a read from a restart point, which
// needs only a megabyte of output and so a few tens of KiB of input.
constexpr std::size_t PassInputSize = std::size_t{256} << 10;
constexpr std::size_t ReadInputSize = std::size_t{64} << 10;
// Output a read makes at a time and keeps, so that reads nearby cost no second pass.
constexpr std::size_t ChunkSize = std::size_t{256} << 10;
constexpr int GzipBits = 15 + 16; // a gzip header and trailer around the deflated data
constexpr int RawBits = -15;      // deflated data alone: a restart lands inside it
// Where a point's end of block leaves the decompressor (zlib's data_type): after a block, not
// after the member's last one.
constexpr int AtBlockEnd = 128;
constexpr int InLastBlock = 64;
} // namespace

struct TGzIndex::TStream {
    z_stream Z{};
    bool Initialised = false;
    ~TStream() {
        if (Initialised)
            inflateEnd(&Z);
    }
    bool Begin(int bits) {
        if (Initialised)
            return inflateReset2(&Z, bits) == Z_OK;
        Initialised = inflateInit2(&Z, bits) == Z_OK;
        return Initialised;
    }
};

TGzIndex::TGzIndex(int fd) : Handle(fd), Pass(std::make_unique<TStream>()) {
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        CompressedSize = static_cast<std::uint64_t>(info.st_size);
        Device = info.st_dev;
        Inode = info.st_ino;
        ChangeSeconds = info.st_mtim.tv_sec;
        ChangeNanoseconds = info.st_mtim.tv_nsec;
    }
    PassInput = std::make_unique_for_overwrite<std::uint8_t[]>(PassInputSize);
    if (!Pass->Begin(GzipBits))
        SetDamage(TDamageKind::Damaged, "out of memory");
}

bool IsCompressedName(std::string_view path) {
    return path.size() > 3 && SameTextIgnoringAsciiCase(path.substr(path.size() - 3), ".gz");
}

bool TGzIndex::SameFileAs(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == Device &&
           static_cast<std::uint64_t>(info.st_ino) == Inode &&
           static_cast<std::uint64_t>(info.st_size) == CompressedSize &&
           info.st_mtim.tv_sec == ChangeSeconds && info.st_mtim.tv_nsec == ChangeNanoseconds;
}

TGzIndex::~TGzIndex() {
    if (Handle >= 0)
        ::close(Handle);
}

std::uint64_t TGzIndex::InputDone() const {
    return Pass ? PassAt - Pass->Z.avail_in : PassAt;
}

std::size_t TGzIndex::RestartBytes() const {
    std::size_t bytes = Points.capacity() * sizeof(TPoint);
    for (const TPoint& point : Points)
        bytes += point.Stored;
    return bytes;
}

bool TGzIndex::FillInput(TStream& stream, std::uint64_t& at, std::uint8_t* buffer,
                         std::size_t size) const {
    const std::size_t got = ReadAt(Handle, at, size, reinterpret_cast<char*>(buffer));
    at += got;
    stream.Z.next_in = buffer;
    stream.Z.avail_in = static_cast<uInt>(got);
    return got > 0;
}

void TGzIndex::SetDamage(TDamageKind kind, const char* message) {
    Found.Kind = kind;
    Found.Offset = Out;
    Found.InputOffset = InputDone();
    Found.Message = message;
    EndPass();
}

void TGzIndex::EndPass() {
    PassEnded = true;
    if (Pass)
        PassAt -= Pass->Z.avail_in;
    Pass.reset();
    PassInput.reset();
}

bool TGzIndex::BeginMember() {
    z_stream& z = Pass->Z;
    if (Members > 0) {
        if (z.avail_in == 0 && !FillInput(*Pass, PassAt, PassInput.get(), PassInputSize)) {
            EndPass(); // the archive ends after a whole member
            return false;
        }
        // After the last member a file may hold zero bytes that fill a block of a tape or a
        // disk image; anything else there begins a member, or is reported as the header that
        // is not one.
        if (*z.next_in == 0) {
            for (;;) {
                while (z.avail_in > 0 && *z.next_in == 0) {
                    ++z.next_in;
                    --z.avail_in;
                }
                if (z.avail_in > 0) {
                    SetDamage(TDamageKind::Damaged, "unknown data after the end of the archive");
                    return false;
                }
                if (!FillInput(*Pass, PassAt, PassInput.get(), PassInputSize)) {
                    EndPass();
                    return false;
                }
            }
        }
        if (!Pass->Begin(GzipBits)) {
            SetDamage(TDamageKind::Damaged, "out of memory");
            return false;
        }
    }
    InMember = true;
    return true;
}

void TGzIndex::AddPoint() {
    if (!Points.empty() && Out - Points.back().Out < Span)
        return;
    // A window that does not compress would take its whole size: the point waits until the
    // output has grown enough to pay for it.
    const std::size_t worst = sizeof(TPoint) + WindowSize + 64;
    if (!Points.empty() &&
        static_cast<double>(RestartBytes() + worst) > MaxRestartShare * static_cast<double>(Out))
        return;
    z_stream& z = Pass->Z;
    TPoint point;
    point.Out = Out;
    point.In = PassAt - z.avail_in;
    point.Bits = static_cast<std::uint8_t>(z.data_type & 7);
    std::uint8_t window[WindowSize];
    uInt length = sizeof window;
    if (inflateGetDictionary(&z, window, &length) != Z_OK)
        return;
    point.WindowBytes = length;
    if (length > 0) {
        uLongf packed = compressBound(length);
        auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(packed);
        if (compress2(bytes.get(), &packed, window, length, 1) == Z_OK && packed < length) {
            point.Packed = true;
            point.Stored = static_cast<std::uint32_t>(packed);
            point.Window = std::make_unique_for_overwrite<std::uint8_t[]>(packed);
            std::memcpy(point.Window.get(), bytes.get(), packed);
        } else {
            point.Stored = length;
            point.Window = std::make_unique_for_overwrite<std::uint8_t[]>(length);
            std::memcpy(point.Window.get(), window, length);
        }
    }
    Points.push_back(std::move(point));
}

std::size_t TGzIndex::Next(char* out, std::size_t length) {
    std::size_t produced = 0;
    while (produced < length && !PassEnded) {
        if (!InMember && !BeginMember())
            break;
        z_stream& z = Pass->Z;
        if (z.avail_in == 0 && !FillInput(*Pass, PassAt, PassInput.get(), PassInputSize)) {
            SetDamage(TDamageKind::Cut, "unexpected end of file");
            break;
        }
        z.next_out = reinterpret_cast<Bytef*>(out + produced);
        const std::size_t room = std::min<std::size_t>(length - produced, UINT32_MAX);
        z.avail_out = static_cast<uInt>(room);
        // Stopping at every block's end costs little (a block holds tens of KiB of output or
        // more) and is the only place a restart point can be taken.
        const int result = inflate(&z, Z_BLOCK);
        const std::size_t made = room - z.avail_out;
        produced += made;
        Out += made;
        if (result == Z_STREAM_END) {
            InMember = false;
            ++Members;
            continue;
        }
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            continue; // more input wanted
        if (result != Z_OK) {
            SetDamage(TDamageKind::Damaged, z.msg != nullptr ? z.msg : "data error");
            break;
        }
        if ((z.data_type & AtBlockEnd) != 0 && (z.data_type & InLastBlock) == 0)
            AddPoint();
    }
    return produced;
}

void TGzIndex::Scan(const std::function<void(const char* bytes, std::size_t length)>& deliver) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    while (!PassEnded) {
        const std::size_t n = Next(buffer.get(), ChunkSize);
        if (n > 0)
            deliver(buffer.get(), n);
    }
}

bool TGzIndex::Restart(const TPoint& point) const {
    if (!Reader) {
        Reader = std::make_unique<TStream>();
        ReaderInput = std::make_unique_for_overwrite<std::uint8_t[]>(ReadInputSize);
        Chunk = std::make_unique_for_overwrite<char[]>(ChunkSize);
    }
    ReaderReady = false;
    ChunkLength = 0;
    if (!Reader->Begin(RawBits))
        return false;
    ReaderRaw = true;
    z_stream& z = Reader->Z;
    z.avail_in = 0;
    ReaderAt = point.In - (point.Bits > 0 ? 1 : 0);
    if (point.Bits > 0) {
        if (!FillInput(*Reader, ReaderAt, ReaderInput.get(), ReadInputSize))
            return false;
        const int byte = *z.next_in;
        ++z.next_in;
        --z.avail_in;
        if (inflatePrime(&z, point.Bits, byte >> (8 - point.Bits)) != Z_OK)
            return false;
    }
    if (point.WindowBytes > 0) {
        std::uint8_t window[WindowSize];
        uLongf length = point.WindowBytes;
        if (point.Packed) {
            if (uncompress(window, &length, point.Window.get(), point.Stored) != Z_OK ||
                length != point.WindowBytes)
                return false;
        } else {
            std::memcpy(window, point.Window.get(), point.WindowBytes);
        }
        if (inflateSetDictionary(&z, window, point.WindowBytes) != Z_OK)
            return false;
    }
    ReaderOut = point.Out;
    ReaderReady = true;
    return true;
}

bool TGzIndex::Advance() const {
    z_stream& z = Reader->Z;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(ChunkSize, Out - ReaderOut));
    z.next_out = reinterpret_cast<Bytef*>(Chunk.get());
    z.avail_out = static_cast<uInt>(want);
    std::size_t trailer = 0; // bytes of a member's trailer still to skip
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && !FillInput(*Reader, ReaderAt, ReaderInput.get(), ReadInputSize))
            break;
        if (trailer > 0) {
            const std::size_t skip = std::min<std::size_t>(trailer, z.avail_in);
            z.next_in += skip;
            z.avail_in -= static_cast<uInt>(skip);
            trailer -= skip;
            if (trailer > 0 || !Reader->Begin(GzipBits))
                continue;
            ReaderRaw = false;
            continue;
        }
        const uInt inputBefore = z.avail_in;
        const uInt roomBefore = z.avail_out;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (z.avail_in == inputBefore && z.avail_out == roomBefore && result != Z_STREAM_END)
            break; // no step forward: whatever the file holds now, a read never hangs on it
        if (result == Z_STREAM_END) {
            // The member ends. A restart inside it began without its header, so it does not
            // know its trailer either: that is skipped by hand, and the next member's header
            // is read as the pass read it.
            if (ReaderRaw) {
                trailer = 8;
                continue;
            }
            if (!Reader->Begin(GzipBits))
                break;
            continue;
        }
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            continue;
        if (result != Z_OK)
            break;
    }
    const std::size_t made = want - z.avail_out;
    ChunkStart = ReaderOut;
    ChunkLength = made;
    ReaderOut += made;
    if (made == want)
        return true;
    ReaderReady = false; // the file no longer holds what the pass read
    return false;
}

std::size_t TGzIndex::Read(std::uint64_t offset, std::size_t length, char* out) const {
    if (offset >= Out || Points.empty())
        return 0;
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, Out - offset));
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        if (ChunkLength > 0 && at >= ChunkStart && at < ChunkStart + ChunkLength) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(length - done, ChunkStart + ChunkLength - at));
            std::memcpy(out + done, Chunk.get() + (at - ChunkStart), n);
            done += n;
            continue;
        }
        const auto after =
            std::upper_bound(Points.begin(), Points.end(), at,
                             [](std::uint64_t o, const TPoint& point) { return o < point.Out; });
        const TPoint& point = *std::prev(after);
        // Going on from the last read is the shorter way when it stands between the point and
        // the byte wanted.
        const bool goOn = ReaderReady && ReaderOut <= at && ReaderOut >= point.Out;
        if (!goOn && !Restart(point)) {
            ReaderReady = false;
            return done;
        }
        if (!Advance()) {
            // What the stream made before it failed is still the archive's.
            if (at >= ChunkStart && at < ChunkStart + ChunkLength) {
                const std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(length - done, ChunkStart + ChunkLength - at));
                std::memcpy(out + done, Chunk.get() + (at - ChunkStart), n);
                done += n;
            }
            return done;
        }
    }
    return done;
}
