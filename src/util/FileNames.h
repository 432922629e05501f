#pragma once
// File names where the file system meets the program's text. The file system names files with
// bytes, UTF-8 by convention here; inside, the program speaks Windows-1251. Paths are kept as the
// file system's bytes, so a file always opens by the name it was given, and converted here only
// to be shown, stored in the settings file, or read back from it.

#include <optional>
#include <string>
#include <string_view>

// The name as Windows-1251 text, for showing it. UTF-8 sequences become their characters ("?"
// for those the code page lacks); a byte that starts no valid sequence is taken as the
// Windows-1251 character it is (names copied from a Windows share often are).
std::string FileNameToText(std::string_view name);

// The name as Windows-1251 text that names this very file again, or none when no such text
// exists (a character the code page lacks, or bytes that are not UTF-8).
std::optional<std::string> FileNameToExactText(std::string_view name);

// Windows-1251 text (from the settings file or a dialog) as the file system's name: UTF-8.
std::string TextToFileName(std::string_view text);
