// The log reads its lines back from the file it loaded. Whatever happens to the file afterwards,
// a line comes back as the load read it, or, where the file no longer holds it, not at all and
// the log says the file changed.

#include "Cp1251.h"
#include "FailingReads.h"
#include "LiveFile.h"
#include "LogCursor.h"
#include "PatternSearch.h"
#include "TempDir.h"
#include "uLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Line(int n) {
    return (n % 5 ? " " : "!") + std::string("27.03.2004 10:00:00 0A1F message number ") +
           std::to_string(n) + (n % 3 ? "\r\n" : "\r");
}

// Several blocks of lines and a last line still being written.
std::string Lines() {
    std::string bytes;
    for (int i = 0; bytes.size() < 100000; ++i)
        bytes += Line(i);
    return bytes + "+27.03.2004 10:00:00 0A1F unfinished";
}

std::vector<std::string> ByItem(const TLog& log) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.Count(); ++i)
        lines.emplace_back(log.Item(i).Source());
    return lines;
}

std::vector<std::string> ByCursor(const TLog& log) {
    TLogCursor cursor(log);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.Count(); ++i)
        lines.emplace_back(cursor.Line(i));
    return lines;
}

} // namespace

TEST(ReadBack, EveryLineComesBackAsLoadedOrTheChangeIsTold) {
    const std::string bytes = Lines();
    const std::size_t unfinished = bytes.rfind('+');
    const struct {
        const char* what;
        void (*change)(TLiveFile& file, std::size_t unfinished);
        bool changed; // the file no longer holds every loaded line
    } cases[] = {
        {"nothing", [](TLiveFile&, std::size_t) {}, false},
        {"appended", [](TLiveFile& f, std::size_t) { f.Append(" done\r\n" + Line(7)); }, false},
        {"rotated: renamed, a new file in its place",
         [](TLiveFile& f, std::size_t) {
             std::filesystem::rename(f.Path, f.Path + ".1");
             f.Dir.Write(f.Name, Line(1));
         },
         false},
        {"deleted", [](TLiveFile& f, std::size_t) { std::filesystem::remove(f.Path); }, false},
        {"rewritten with the same bytes",
         [](TLiveFile& f, std::size_t) { f.Rewrite(50000, f.Bytes.substr(50000, 10)); }, false},
        {"the unfinished line rewritten",
         [](TLiveFile& f, std::size_t u) { f.Rewrite(u + 1, "28"); }, false},
        {"cut to nothing", [](TLiveFile& f, std::size_t) { f.Truncate(0); }, true},
        {"cut inside the last block", [](TLiveFile& f, std::size_t u) { f.Truncate(u - 5); }, true},
        {"one byte in the middle rewritten",
         [](TLiveFile& f, std::size_t) { f.Rewrite(50000, "#"); }, true},
        {"a line end in the first block rewritten",
         [](TLiveFile& f, std::size_t) { f.Rewrite(f.Bytes.find('\r'), " "); }, true},
        {"the last line end rewritten", [](TLiveFile& f, std::size_t u) { f.Rewrite(u - 1, "x"); },
         true},
        {"rotated, then the old file cut",
         [](TLiveFile& f, std::size_t) {
             std::filesystem::rename(f.Path, f.Path + ".1");
             std::filesystem::resize_file(f.Path + ".1", 20000);
         },
         true},
    };
    for (const auto& c : cases) {
        for (const bool sequential : {false, true}) {
            TTempDir dir;
            TLiveFile file(dir, "a.log");
            file.Append(bytes);
            // What the load read, from another log: reading it back from this one would leave
            // blocks in its cache, and those are read back as loaded whatever the file does.
            const std::vector<std::string> loaded = ByCursor(TLog(file.Path));
            TLog log(file.Path);
            ASSERT_GT(loaded.size(), 1000u);
            int told = 0;
            log.SetOnFileChanged([&told] { ++told; });
            c.change(file, unfinished);

            const std::vector<std::string> read = sequential ? ByCursor(log) : ByItem(log);
            ASSERT_EQ(read.size(), loaded.size()) << c.what;
            std::size_t lost = 0;
            for (std::size_t i = 0; i < read.size(); ++i) {
                if (read[i] != loaded[i]) {
                    EXPECT_EQ(read[i], "") << c.what << ": line " << i << " came back changed";
                    ++lost;
                }
            }
            EXPECT_EQ(log.FileChanged(), c.changed) << c.what;
            EXPECT_EQ(told, c.changed ? 1 : 0) << c.what << ": told once";
            EXPECT_EQ(lost > 0, c.changed) << c.what;
            if (c.changed) {
                EXPECT_FALSE(log.RefreshFromFile(file.Path)) << c.what << ": loads whole";
            }
        }
    }
}

TEST(ReadBack, LinesAddedByHandFollowTheFileInMemory) {
    TTempDir dir;
    TLiveFile file(dir, "a.log");
    file.Append(Line(1) + Line(2));
    TLog log(file.Path);
    log.ParseLine("@27.03.2004 10:00:09 0A1F held");
    log.AddItem();
    file.Truncate(0);
    ASSERT_EQ(log.Count(), 4u);
    EXPECT_EQ(log.Item(2).Text(), "held");
    EXPECT_EQ(log.Item(3).Source(), "");
    EXPECT_FALSE(log.FileChanged());
    EXPECT_EQ(log.Item(0).Source(), "");
    EXPECT_TRUE(log.FileChanged());
    // A reload cannot append to a log that holds lines of its own: it loads whole.
    EXPECT_FALSE(log.RefreshFromFile(file.Path));
    EXPECT_EQ(log.Count(), 0u);
}

TEST(ReadBack, LongLinesComeBackInPiecesOrAsAPrefix) {
    TTempDir dir;
    const std::string message(3 * TLogCursor::WindowBytes + 12345, 'x');
    const std::string line = "!27.03.2004 10:00:00 0A1F " + message;
    TLog log(dir.Write("a.log", Line(1) + line + "\r\n" + Line(2)));
    ASSERT_EQ(log.Count(), 3u);
    TLogCursor cursor(log);
    std::string pieces;
    std::size_t count = 0;
    EXPECT_TRUE(cursor.ForEachPiece(1, MessageColumn, [&](std::string_view piece) {
        pieces += piece;
        ++count;
    }));
    EXPECT_EQ(pieces, message);
    EXPECT_EQ(count, 4u) << "a window at a time";
    EXPECT_EQ(cursor.Line(1, 40), line.substr(0, 40));
    EXPECT_EQ(log.Item(1, 30).Source(), line.substr(0, 30));
    EXPECT_EQ(cursor.Line(2), Line(2).substr(0, Line(2).find('\r')));
}

TEST(ReadBack, SearchesThroughOneWindowEachGetTheirOwnAnswer) {
    // The window is searched whole once per search to skip lines that cannot match; a text
    // found only across a line end or outside the messages must still not count, and another
    // search on the same window must not take the first one's answer.
    TTempDir dir;
    TLog log(dir.Write("a.log", "!27.03.2004 10:00:00 0A1F alpha\r\n"
                                " 27.03.2004 10:00:01 0B20 beta\r\n"));
    TLogCursor cursor(log);
    const struct {
        const char* text;
        bool inFirst, inSecond;
    } cases[] = {{"ALPHA", true, false},         {"gamma", false, false}, {"beta", false, true},
                 {"alpha\r\n 27", false, false}, {"0A1F", false, false},  {"ALPHA", true, false}};
    for (const auto& c : cases) {
        const TTextSearch search(c.text);
        EXPECT_EQ(cursor.Contains(0, MessageColumn, search), c.inFirst) << c.text;
        EXPECT_EQ(cursor.Contains(1, MessageColumn, search), c.inSecond) << c.text;
    }
}

// A plain text looked for in the lines visited in order (the filter's text, the text to hide)
// is found in a line exactly when the line holds it from the column on: the window's places of
// the text serve the lines up to them, whether the text is in most lines, in few, across line
// ends or only before the column, over windows' edges and in lines longer than a window.
TEST(ReadBack, PlainTextInLinesVisitedInOrderIsFoundWhereTheLineHoldsIt) {
    std::mt19937 random(11);
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const char* words[] = {"relay", "DENIED", "Relay denied", "denied", "ab", "aab", "x"};
    std::string bytes;
    std::vector<std::string> lines;
    while (bytes.size() < 3 * TLogCursor::WindowBytes) {
        std::string line = std::string(1, "! +"[below(3)]) + "27.03.2004 10:00:00 " +
                           (below(9) == 0 ? "ab  " : "0A1F") + " ";
        if (below(2000) == 0)
            line += std::string(TLogCursor::WindowBytes + below(5000), 'a') + "b";
        for (std::size_t n = below(6); n > 0; --n)
            line += std::string(words[below(std::size(words))]) + (below(2) ? " " : "");
        const bool lf = below(4) != 0;
        bytes += line + (lf ? "\r\n" : "\r");
        lines.push_back(line);
    }
    TTempDir dir;
    TLog log(dir.Write("a.log", bytes));
    ASSERT_EQ(log.Count(), lines.size());
    const char* needles[] = {"relay denied", "DENIED", "aab", "ab",
                             "denied\r\n",   "0a1f ",  "b",   "qzqz"};
    for (const char* needle : needles)
        for (const std::size_t from : {MessageColumn, std::size_t{3}})
            for (const std::size_t step : {1u, 7u}) {
                TLogCursor cursor(log);
                const TTextSearch search(needle);
                const std::string folded = Cp1251::LowerCase(needle);
                for (std::size_t i = below(step); i < lines.size(); i += 1 + below(step)) {
                    const std::string text =
                        lines[i].size() > from ? Cp1251::LowerCase(lines[i].substr(from)) : "";
                    ASSERT_EQ(cursor.Contains(i, from, search),
                              text.find(folded) != std::string::npos)
                        << needle << ", line " << i << " from " << from << " step " << step;
                }
                // Then at random, the window and what was learnt of it kept when it holds the
                // line.
                for (int n = 0; n < 2000; ++n) {
                    const std::size_t i = below(lines.size());
                    const std::string text =
                        lines[i].size() > from ? Cp1251::LowerCase(lines[i].substr(from)) : "";
                    ASSERT_EQ(cursor.Contains(i, from, search),
                              text.find(folded) != std::string::npos)
                        << needle << ", line " << i << " from " << from << " at random";
                }
            }
}

// A pattern's lines told apart without running it (the values a pattern captures, the filter by
// a captured value): a line that holds a match is never said not to, whether the lines visited
// are every one or a few, whatever the window's candidates before them said.
TEST(ReadBack, PatternLinesVisitedInOrderThatMatchAreNeverRuledOut) {
    std::mt19937 random(5);
    const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const char* words[] = {"relaying", "DENIED", "for", "10.0.0.7", "7", "ab", "x", "qq"};
    std::string bytes;
    std::vector<std::string> lines;
    while (bytes.size() < 3 * TLogCursor::WindowBytes) {
        std::string line = std::string(1, "! +"[below(3)]) + "27.03.2004 10:00:00 0A1F ";
        if (below(30) == 0)
            line.resize(below(line.size())); // a message empty or cut short
        else if (below(2000) == 0)
            line += "relaying " + std::string(TLogCursor::WindowBytes + below(5000), 'q') +
                    " denied 1.2.3.4";
        else
            for (std::size_t n = below(8); n > 0; --n)
                line += std::string(words[below(std::size(words))]) + (below(3) ? " " : "");
        bytes += line + (below(4) ? "\r\n" : "\r");
        lines.push_back(line);
    }
    TTempDir dir;
    TLog log(dir.Write("a.log", bytes));
    ASSERT_EQ(log.Count(), lines.size());
    const char* patterns[] = {R"(relaying denied.*?(\d+\.\d+\.\d+\.\d+))", "x ab", R"(\d+\s*$)",
                              "(a*)", "qq qq"};
    for (const char* text : patterns) {
        const TTextSearch search(text, true);
        const TPatternSearch& pattern = *search.Pattern();
        for (const std::size_t step : {1u, 5u, 60u}) {
            TLogCursor cursor(log);
            std::size_t matched = 0;
            for (std::size_t i = below(step); i < lines.size(); i += 1 + below(step)) {
                const std::string message =
                    lines[i].size() > MessageColumn ? lines[i].substr(MessageColumn) : "";
                const bool may = cursor.MayContain(i, MessageColumn, search);
                if (!pattern.FoundIn(message))
                    continue;
                ++matched;
                ASSERT_TRUE(may) << text << ", line " << i << " step " << step;
            }
            EXPECT_GT(matched, 0u) << text;
            // Then at random, the window and what was learnt of it kept when it holds the line.
            for (int n = 0; n < 3000; ++n) {
                const std::size_t i = below(lines.size());
                const std::string message =
                    lines[i].size() > MessageColumn ? lines[i].substr(MessageColumn) : "";
                const bool may = cursor.MayContain(i, MessageColumn, search);
                ASSERT_TRUE(may || !pattern.FoundIn(message)) << text << ", line " << i;
            }
        }
    }
}

TEST(ReadBack, ReadErrorsShowTheLinesBeforeThemAndNoBytesAfter) {
    // A disk that fails every read from one byte on, each read that reaches it failing whole.
    TTempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 400000; ++i)
        bytes += Line(i);
    const std::string path = dir.Write("a.log", bytes);
    const std::vector<std::string> all = ByItem(TLog(path));
    for (const std::size_t from : {std::size_t{5 * 16384 + 4096}, std::size_t{75 * 4096}}) {
        // The load shows every line the file holds before that byte, as if it ended there.
        const std::vector<std::string> before =
            ByItem(TLog(dir.Write("cut.log", bytes.substr(0, from))));
        {
            TFailingReads failing(path, from, TFailingReads::TKind::Whole);
            TLog log(path);
            EXPECT_EQ(ByItem(log), before) << from;
            EXPECT_FALSE(log.FileChanged()) << from;
        }
        // Reads that fail after the load lose the lines of the blocks they reach, and only
        // those; the log says the file changed, and a reload shows the lines before the failure.
        TLog log(path);
        ASSERT_EQ(log.Count(), all.size());
        TFailingReads failing(path, from, TFailingReads::TKind::Whole);
        const std::uint64_t failingBlock = from / TLogText::BlockSize * TLogText::BlockSize;
        const std::vector<std::string> read = ByItem(log);
        for (std::size_t i = 0; i < read.size(); ++i) {
            const bool readable = log.LineStart(i) + log.LineLength(i) <= failingBlock;
            EXPECT_EQ(read[i], readable ? all[i] : "") << from << ": line " << i;
        }
        // The cursor reads a window of lines at a time and may lose more of them, but it shows
        // no line it did not read back as loaded.
        const std::vector<std::string> sequential = ByCursor(log);
        ASSERT_EQ(sequential.size(), all.size());
        for (std::size_t i = 0; i < sequential.size(); ++i) {
            if (!sequential[i].empty() || read[i].empty()) {
                EXPECT_EQ(sequential[i], read[i]) << from << ": line " << i;
            }
        }
        EXPECT_TRUE(log.FileChanged()) << from;
        EXPECT_FALSE(log.RefreshFromFile(path)) << from;
        EXPECT_EQ(ByItem(log), before) << from;
    }
}
