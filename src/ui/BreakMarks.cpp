/*
 * Copies the text while counting characters since the last blank or mark.
 */
#include "BreakMarks.h"

QString WithBreakMarks(const QString& text, int runChars) {
    QString marked;
    // runChars must be above zero, as it divides here.
    marked.reserve(text.size() + text.size() / runChars + 1);
    int run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        marked += c;
        if (run == runChars) {
            marked += QChar(BreakMark);
            run = 0;
        }
    }
    return marked;
}
