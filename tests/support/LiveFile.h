#pragma once
// A log file that a test changes the way a running server and the system around it do: appends,
// truncations, rewrites in place and replacement by a new file of the same name. It keeps the
// bytes it wrote, so a test knows what the file holds at every step.

#include "TempDir.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

class TLiveFile {
public:
    TLiveFile(const TTempDir& dir, const std::string& name) : Dir(dir), Name(name) {
        Path = Dir.Write(Name, "");
    }

    void Append(std::string_view bytes) {
        Dir.Append(Name, bytes);
        Bytes += bytes;
    }
    // Cuts the file to `size` bytes, in place.
    void Truncate(std::size_t size) {
        std::filesystem::resize_file(Path, size);
        Bytes.resize(size);
    }
    // Overwrites bytes from `offset` in place, as an editor that keeps the inode does.
    void Rewrite(std::size_t offset, std::string_view bytes) {
        std::FILE* file = std::fopen(Path.c_str(), "r+b");
        std::fseek(file, static_cast<long>(offset), SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        Bytes.replace(offset, bytes.size(), bytes);
    }
    // Moves the file away and puts a new one with `bytes` in its place, as log rotation does.
    void Replace(std::string_view bytes) {
        const std::string fresh = Dir.Write(Name + ".new", bytes);
        std::filesystem::rename(fresh, Path);
        Bytes = bytes;
    }

    // One change of the kinds a live log sees, chosen by `random`: mostly an append of pieces
    // that split lines, line ends and launch lines anywhere; else a cut, a one-byte rewrite (the
    // file is small enough for a reload to compare it all) or a replacement.
    void RandomChange(std::mt19937& random) {
        static const std::string pieces[] = {"\r",  "\n",  "\r\n", ".27.03.2004 10:00:00 0001 001",
                                             "ABC", "DEF", ".",    "!27.03.2004 10:00:01 0A1F x",
                                             " y",  ""};
        const auto below = [&random](std::size_t n) { return random() % n; };
        const std::size_t action = below(10);
        if (action < 7) {
            std::string bytes;
            for (std::size_t n = below(5); n > 0; --n)
                bytes += pieces[below(std::size(pieces))];
            Append(bytes);
        } else if (action == 7 && !Bytes.empty()) {
            Truncate(below(Bytes.size()));
        } else if (action == 8 && !Bytes.empty()) {
            Rewrite(below(Bytes.size()), std::string(1, "#\r\n."[below(4)]));
        } else {
            Replace(Bytes + "\r\n");
        }
    }

    const TTempDir& Dir;
    std::string Name;
    std::string Path;
    std::string Bytes;
};
