/*
 * Keeps settings as sections of lines in memory, in file order, and moves them between that form
 * and text. Loading reads the whole file and hands it to the parser, which replaces everything
 * held before; saving turns the sections back into text and swaps it in for the old file by a
 * rename. Lookups ignore ASCII case, and the typed reads and writes all go through the string
 * ones. Writes and deletions change only memory until the settings are saved.
 */
#include "IniFile.h"

#include "MyUtils.h"
#include "PlatformError.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One write may take only part of the bytes, so the rest is offered again until none is left. A
// signal's interruption is retried; a result of 0 counts as failure, which keeps the loop from
// spinning without progress.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The mode a plain create would give a new file: 0666 less the process's umask.
mode_t NewFileMode() {
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file a chain of symbolic links ends at (which need not exist yet); `path` itself when it is
// no link. A loop of links gives up after a bound and leaves the last name, whose save then fails.
std::string ResolveSymlinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        // readlink adds no terminating NUL and returns the length, so the buffer is cut to that
        // length below.
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0)
            break;
        link.resize(static_cast<std::size_t>(n));
        // A relative target counts from the directory of the link itself, not from the process's
        // working directory.
        if (link.front() != '/')
            link = std::string(DirectoryPart(path)) + link;
        path = std::move(link);
    }
    return path;
}

} // namespace

// Blank lines, lines starting with ';' and lines before the first section header are dropped, so a
// later save does not write them back.
void TIniFile::Parse(std::string_view text) {
    Sections.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = TrimBlanks(text.substr(start, end - start));
        // CR LF is passed as one line end, a lone CR or LF as one too: in "a\r\nb" the end is 1
        // and the next start 3. At the end of the text the comparison sees an empty rest, and
        // start moves past the size, which ends the loop.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            Sections.push_back({std::string(TrimBlanks(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        if (Sections.empty())
            continue;
        TLine entry;
        // The first '=' divides the line, so "a=b=c" gives key "a" and value "b=c". A line without
        // one is kept as plain text, which lookups skip and a save writes back.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            entry.Text = line;
        } else {
            entry.IsEntry = true;
            entry.Key = TrimBlanks(line.substr(0, eq));
            entry.Value = TrimBlanks(line.substr(eq + 1));
        }
        Sections.back().Lines.push_back(std::move(entry));
    }
}

bool TIniFile::LoadFromFile(const std::string& path) {
    // Opened like the log: only a regular file is read, and a FIFO in its place never blocks.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed)
        return false;
    // Reached only once the whole file was read, so a failed load leaves the present settings as
    // they were.
    Parse(text);
    return true;
}

std::string TIniFile::Text() const {
    std::string text;
    for (const TSection& section : Sections) {
        text += "[" + section.Name + "]\r\n";
        for (const TLine& line : section.Lines)
            text += (line.IsEntry ? line.Key + "=" + line.Value : line.Text) + "\r\n";
        text += "\r\n";
    }
    return text;
}

void TIniFile::SaveToFile(const std::string& path) const {
    const TPlatformError failure("Cannot create file " + path);
    // A settings file that is a link keeps being one: the link's target receives the settings.
    const std::string target = ResolveSymlinks(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // A read-only settings file stays as it is, although the rename could replace it.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw failure;
    // The temporary file lies in the target's own directory because a rename works only within one
    // file system. Until that rename the old settings remain complete under their name.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw failure;
    // mkstemp creates the file for its owner alone, so the old file's permission bits, or those of
    // a plain create, are set explicitly.
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode();
    // The data is flushed to disk before the rename, lest a crash leave the settings' name on a
    // file whose contents never arrived.
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, Text()) && ::fsync(fd) == 0;
    // The close comes first so that the descriptor is released even when writing failed; the
    // rename runs only if everything before it succeeded.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw failure;
    }
}

TIniFile::TSection* TIniFile::FindSection(std::string_view name) {
    for (TSection& section : Sections)
        if (SameTextIgnoringAsciiCase(section.Name, name))
            return &section;
    return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view name) const {
    return const_cast<TIniFile*>(this)->FindSection(name);
}

// Looks only in the first section of that name and takes its first matching key. A key with an
// empty value is found, so ReadString then returns the empty text, not the fallback.
std::optional<std::string> TIniFile::Find(std::string_view section, std::string_view key) const {
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines)
            if (line.IsEntry && SameTextIgnoringAsciiCase(line.Key, key))
                return line.Value;
    return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    return Find(section, key).value_or(std::string(fallback));
}

// Takes an optional sign, then an optional "$" or "0x" prefix, then digits up to the end: "-$10"
// gives -16. A sign or prefix without digits, or any other character, gives no value.
std::optional<int> TIniFile::ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) // hexadecimal spells all 32 bits: $FFFFFFFF is -1
        return static_cast<int>(static_cast<unsigned>(negative ? 0u - value : value));
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (negative ? value > 2147483648ull : value > 2147483647ull)
        return std::nullopt;
    return static_cast<int>(negative ? -static_cast<long long>(value)
                                     : static_cast<long long>(value));
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    const auto text = Find(section, key);
    return text ? ParseInteger(*text).value_or(fallback) : fallback;
}

// Any number but 0 is true; text that is no number, such as "yes", gives the fallback.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    TSection* s = FindSection(section);
    if (s == nullptr) {
        Sections.push_back({std::string(section), {}});
        s = &Sections.back();
    }
    for (TLine& line : s->Lines)
        if (line.IsEntry && SameTextIgnoringAsciiCase(line.Key, key)) {
            // An existing entry keeps its place and the spelling of its key; only the value
            // changes.
            line.Value = value;
            return;
        }
    TLine entry;
    entry.IsEntry = true;
    entry.Key = key;
    entry.Value = value;
    s->Lines.push_back(std::move(entry));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// Removes every matching entry of the first section of that name, and leaves the section in place
// even when it becomes empty.
void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (TSection* s = FindSection(section))
        std::erase_if(s->Lines, [key](const TLine& line) {
            return line.IsEntry && SameTextIgnoringAsciiCase(line.Key, key);
        });
}
