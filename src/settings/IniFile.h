#pragma once
// A small INI file held in memory: sections of "name=value" lines. Names match without regard to
// letter case; the first of duplicate sections or keys is the one read and written. Unknown
// sections and keys survive a rewrite where they stand; comments, blank lines and text before
// the first section do not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Parses file text; CR LF, LF and CR alone each end a line.
    void Parse(std::string_view text);
    // Replaces the content with the file at `path`. False, with nothing read, when the file
    // does not exist or cannot be read.
    bool LoadFromFile(const std::string& path);
    // The text as written: CR LF line ends, one empty line after every section.
    std::string Text() const;
    // Writes the whole file through a temporary file beside it and a rename, so a failed write
    // leaves the former file whole. Throws TPlatformError("Cannot create file <path>").
    void SaveToFile(const std::string& path) const;

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes the key's entries from the section; the section stays, even when left empty.
    void DeleteKey(std::string_view section, std::string_view key);

    // Decimal with optional sign, or hexadecimal after "$", "0x" or "0X"; 32 bits.
    static std::optional<int> ParseInteger(std::string_view text);

private:
    struct TLine {
        std::string Text;       // the whole trimmed line, for lines that are no entry
        std::string Key, Value; // for entries
        bool IsEntry = false;
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
    };
    TSection* FindSection(std::string_view name);
    const TSection* FindSection(std::string_view name) const;

    std::vector<TSection> Sections;
};
