/*
 * Cuts up paths, trims and compares text, opens and reads files, and formats numbers and sizes.
 * The helpers that return a view point into the caller's string, which must outlive the result.
 * OpenRegularFile yields a descriptor that ReadAt can read at a given offset without moving the
 * file position.
 */
#include "MyUtils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

std::string RemoveFileExt(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string_view TrimBlanks(std::string_view text) {
    // Without the unsigned cast, bytes of 128 and more would be negative where char is signed, and
    // Cyrillic letters would be trimmed as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string_view FileNamePart(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view DirectoryPart(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

int OpenRegularFile(const std::string& path, struct stat* info) {
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0)
        return -1;
    // Checks the descriptor rather than the path, so the answer concerns the very file that was
    // opened.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, 0);
    if (info != nullptr)
        *info = status;
    return fd;
}

std::string GetExeDir() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the length it returns has to bound the view.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0)
        return "./";
    return std::string(DirectoryPart(std::string_view(buffer, static_cast<std::size_t>(length))));
}

TPread ReadAtPread = ::pread;

std::size_t ReadAt(int fd, std::uint64_t offset, std::size_t length, char* out) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n =
            ReadAtPread(fd, out + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a negative count an error; either way the bytes read so
        // far still count.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::string GroupDigits(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Works from the right, so the positions still to come do not shift: 10218354 becomes "10218
    // 354", then "10 218 354". Stopping at three digits or fewer avoids a leading blank.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ' ');
    return digits;
}

std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // Unsigned, so that the shift below gives a table index from 0 to 15: 0xCF becomes "%CF".
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ' || b == '*' || b == '#' || b == '%' || b == '<' || b == '>' || b >= 128) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// At 120 dpi the factor is 1.25, so 10 gives 12.5 and rounds to 12, while 6 gives 7.5 and rounds
// to 8.
int ScaleToDpi(int designValue, int dpi) {
    // nearbyint rounds in the default mode, to nearest with ties to even.
    return static_cast<int>(std::nearbyint(designValue * (dpi / 96.0)));
}
