#pragma once
// A temporary folder that a test writes its small byte fixtures into; removed with everything in
// it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// The whole of a file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Path = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(Path, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // Writes `bytes` to the file `name` in the folder and returns its path.
    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
        return path;
    }
    void Append(const std::string& name, std::string_view bytes) const {
        std::ofstream(File(name), std::ios::binary | std::ios::app)
            .write(bytes.data(), bytes.size());
    }
    std::string Read(const std::string& name) const { return ReadAll(File(name)); }
    std::string File(const std::string& name) const { return (Path / name).string(); }
    std::string Dir() const { return Path.string() + "/"; }

    std::filesystem::path Path;
};
