#pragma once
// Makes the reads of one file fail with EIO from a given byte on, as a damaged disk or a network
// file system does, for as long as it lives. Two kinds of failure: a read that reaches the byte
// fails whole and delivers nothing (a file system that fails the request it was given), or it
// delivers the bytes before it and only the next read fails (the page cache's way).

#include "MyUtils.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TFailingReads {
public:
    enum class TKind { Whole, AfterTheGoodBytes };

    TFailingReads(const std::string& path, std::uint64_t from, TKind kind) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            Device = info.st_dev;
            Inode = info.st_ino;
        }
        From = from;
        Kind = kind;
        ReadAtPread = &Read;
    }
    ~TFailingReads() { ReadAtPread = ::pread; }
    TFailingReads(const TFailingReads&) = delete;
    TFailingReads& operator=(const TFailingReads&) = delete;

private:
    static ssize_t Read(int fd, void* out, std::size_t length, off_t offset) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_dev != Device || info.st_ino != Inode)
            return ::pread(fd, out, length, offset);
        const auto at = static_cast<std::uint64_t>(offset);
        if (at + length <= From)
            return ::pread(fd, out, length, offset);
        if (Kind == TKind::AfterTheGoodBytes && at < From)
            return ::pread(fd, out, static_cast<std::size_t>(From - at), offset);
        errno = EIO;
        return -1;
    }

    static inline dev_t Device = 0;
    static inline ino_t Inode = 0;
    static inline std::uint64_t From = 0;
    static inline TKind Kind = TKind::Whole;
};
