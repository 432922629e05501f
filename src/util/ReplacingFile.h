#pragma once
// A file written whole or not at all. The bytes go to a temporary file beside the target, which
// takes the target's place by a rename only once all of them are written: a failed, cancelled
// or interrupted write leaves the former file as it was and no temporary file behind. A target
// that is a symbolic link stays one (the link's target is replaced), an existing target keeps
// its mode, and one that is read-only is not replaced although the rename could.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The file a chain of symbolic links ends at (which need not exist yet); `path` itself when it is
// no link. A loop of links gives up after a bound and leaves the last name.
std::string ResolveSymlinks(std::string path);

class TReplacingFile {
public:
    // Creates the temporary file beside the target of `path`. Throws TPlatformError
    // "Cannot create file PATH", as every failure of this class does.
    explicit TReplacingFile(const std::string& path);
    // Removes the temporary file unless it replaced the target.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    void Write(std::string_view bytes);
    // Writes `bytes` at `offset`, the file's position left alone, from several threads at once:
    // a failure throws as Write does, but the temporary file goes only with this object.
    void WriteAt(std::uint64_t offset, std::string_view bytes) const;
    // Puts the written file in the target's place; with `sync`, only once the bytes are on disk.
    void Commit(bool sync);
    // Gives the write up: the temporary file goes, the target stays as it was.
    void Discard();
    // The temporary file, open for reading and writing, for writes that bypass Write.
    int Handle() const { return Fd; }

private:
    [[noreturn]] void Fail();

    std::string Path;      // as given, for the error text
    std::string Target;    // where the links of Path lead
    std::string Temporary; // empty once gone
    int Fd = -1;
};
