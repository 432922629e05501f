#pragma once
// Places where a run of characters without a blank may break on screen. Qt's text layout looks
// for a word's end before it breaks anywhere, so a run of megabytes, line after line, took
// seconds for one screen; and a tooltip of one long word would not wrap at all.
#include <QString>

// The mark: a zero width space, which no Windows-1251 text holds, so it can be taken out again.
constexpr char16_t BreakMark = 0x200B;

// `text` with a break mark after every `runChars` characters of a run without a blank.
QString WithBreakMarks(const QString& text, int runChars);
