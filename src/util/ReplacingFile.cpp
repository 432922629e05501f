/*
 * Writes a file's new content under a temporary name in the target's directory and renames it over
 * the target. The constructor follows links, checks that an existing target is writable and opens
 * the temporary file; Write or WriteAt fill it and Commit closes and renames it. Fd and Temporary
 * hold the state: Discard closes and unlinks whatever they still name, so it can run repeatedly.
 */
#include "ReplacingFile.h"

#include "MyUtils.h"
#include "PlatformError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode a plain create would give a new file: 0666 less the process's umask.
mode_t NewFileMode() {
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string ResolveSymlinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0)
            break;
        link.resize(static_cast<std::size_t>(n));
        // A relative link counts from the directory that holds the link, not from the working
        // directory.
        if (link.front() != '/')
            link = std::string(DirectoryPart(path)) + link;
        path = std::move(link);
    }
    return path;
}

TReplacingFile::TReplacingFile(const std::string& path)
    : Path(path), Target(ResolveSymlinks(path)) {
    struct stat existing {};
    const bool exists = ::stat(Target.c_str(), &existing) == 0;
    if (exists && ::access(Target.c_str(), W_OK) != 0)
        Fail();
    std::string temporary = Target + ".XXXXXX";
    Fd = ::mkstemp(temporary.data());
    if (Fd < 0)
        Fail();
    // Set only after mkstemp succeeds, so Discard never unlinks a name that was not created.
    Temporary = std::move(temporary);
    // mkstemp creates the file with mode 0600, whatever the target's mode.
    if (::fchmod(Fd, exists ? existing.st_mode & 07777 : NewFileMode()) != 0)
        Fail();
}

TReplacingFile::~TReplacingFile() {
    Discard();
}

void TReplacingFile::Discard() {
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
    if (!Temporary.empty())
        ::unlink(Temporary.c_str());
    Temporary.clear();
}

void TReplacingFile::Fail() {
    // A constructor that throws gets no destructor call, so the cleanup happens here.
    Discard();
    throw TPlatformError("Cannot create file " + Path);
}

void TReplacingFile::Write(std::string_view bytes) {
    if (Fd < 0)
        Fail();
    while (!bytes.empty()) {
        const ssize_t n = ::write(Fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TReplacingFile::WriteAt(std::uint64_t offset, std::string_view bytes) const {
    // The file is left as it is, for the other threads that write into it: the owner's
    // destructor removes it.
    const auto fail = [this] { throw TPlatformError("Cannot create file " + Path); };
    if (Fd < 0)
        fail();
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(Fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail();
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // After 4 of 10 bytes at offset 100, the next round writes 6 at 104.
        offset += static_cast<std::uint64_t>(n);
    }
}

void TReplacingFile::Commit(bool sync) {
    if (Fd < 0 || (sync && ::fsync(Fd) != 0))
        Fail();
    const int handle = Fd;
    // Cleared before the close, so that Fail does not close the descriptor twice.
    Fd = -1;
    // A file system may report a failed write only when the file is closed.
    if (::close(handle) != 0 || ::rename(Temporary.c_str(), Target.c_str()) != 0)
        Fail();
    Temporary.clear();
}
