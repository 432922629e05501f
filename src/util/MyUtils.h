#pragma once
// Small path and text helpers shared by every layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// The text before the last "."; empty when the name holds no "." at all.
// An ASCII digit; the value of a hexadecimal digit, -1 for any other character.
inline bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
inline int HexDigitValue(char c) {
    if (IsAsciiDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string RemoveFileExt(std::string_view name);

// `text` without blanks and control characters at either end.
std::string_view TrimBlanks(std::string_view text);

// Equal when only the case of the letters A to Z differs.
bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b);

// The file-name part of a path: the text after its last "/".
std::string_view FileNamePart(std::string_view path);

// The directory part of a path with its trailing "/"; empty when the path holds no "/".
std::string_view DirectoryPart(std::string_view path);

// Opens `path` for reading when it is a regular file, without ever blocking (a FIFO in its
// place); the descriptor in blocking mode, or -1. `info`, when given, receives its status.
int OpenRegularFile(const std::string& path, struct stat* info = nullptr);

// Reads `length` bytes at `offset` of `fd` into `out`, going on after interruptions and short
// reads; returns how many it got, fewer only at the end of the file or on an error.
std::size_t ReadAt(int fd, std::uint64_t offset, std::size_t length, char* out);
// The call ReadAt reads with: pread, unless a test puts here a stand-in that fails as a damaged
// disk does, since no file system at hand fails on demand.
using TPread = ssize_t (*)(int fd, void* out, std::size_t length, off_t offset);
extern TPread ReadAtPread;

// Directory of the running executable, with a trailing "/".
std::string GetExeDir();

// `number` in decimal with its digits grouped by threes, a blank between groups: "10 218 354".
std::string GroupDigits(std::uint64_t number);

// Percent-encodes every byte: space, "*", "#", "%", "<", ">" and bytes of 128 and more become "%"
// and two upper-case hexadecimal digits; every other byte is copied.
std::string PercentEncode(std::string_view bytes);

// A design size in pixels at 96 dots per inch scaled to `dpi`: the quotient first, in floating
// point, rounded to the nearest integer with halves to the even neighbour.
int ScaleToDpi(int designValue, int dpi);
