// What the line window reads of a record: its fields by column, its message in pieces through
// the checked reads, nothing of a file changed under it or of a log loaded anew since; and the
// blocks a long message is shown in.

#include "LineRecord.h"
#include "Cp1251.h"
#include "LiveFile.h"
#include "MyUtils.h"

#include <gtest/gtest.h>

// The launch code "KDR" is taken from "001KDR" in the first line and carried to the two records
// after it, while the empty line has none. The third line breaks off inside its time, so "08:0" is
// shown as far as it goes and the thread is empty. The empty line still counts as a record, with a
// blank kind and four blanks as its thread.
TEST(LineRecord, FieldsOfANormalAShortALaunchAnEmptyAndThePlaceholderLine) {
    TTempDir dir;
    const std::string path =
        dir.Write("f.log", ".27.03.2004 08:00:00 0001 001KDR Lumivarex started\r\n"
                           "!27.03.2004 08:00:02 0A1C access violation\r\n"
                           "-27.03.2004 08:0\r\n"
                           "\r\n");
    TLog log(path);
    ASSERT_EQ(log.Count(), 4u);
    const struct {
        std::optional<std::uint64_t> record;
        const char *kind, *date, *time, *lc, *thread, *message;
    } cases[] = {
        {0, ".", "27.03.2004", "08:00:00", "KDR", "0001", "001KDR Lumivarex started"},
        {1, "!", "27.03.2004", "08:00:02", "KDR", "0A1C", "access violation"},
        {2, "-", "27.03.2004", "08:0", "KDR", "", ""},
        {3, " ", "", "", "", "    ", ""},
        {std::nullopt, "", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record ? std::to_string(*c.record) : "placeholder");
        TLineRecord line(log, c.record);
        EXPECT_TRUE(line.Readable());
        EXPECT_EQ(line.Record(), c.record);
        EXPECT_EQ(line.Kind(), c.kind);
        EXPECT_EQ(line.Date(), c.date);
        EXPECT_EQ(line.Time(), c.time);
        EXPECT_EQ(line.LC(), c.lc);
        EXPECT_EQ(line.Thread(), c.thread);
        EXPECT_EQ(line.MessageLength(), std::string_view(c.message).size());
        // Reading an empty message succeeds as well and leaves the record complete, so a caller
        // needs no special case for the placeholder.
        std::string message;
        EXPECT_TRUE(
            line.ReadMore(TLineRecord::FirstPart, [&](std::string_view p) { message += p; }));
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(line.Complete());
        EXPECT_EQ(line.LengthNote(), "");
    }
}

TEST(LineRecord, ALongMessageIsReadInPiecesWithANoteOfItsLength) {
    TTempDir dir;
    std::string message;
    // The numbered words make every stretch of the text different, so a piece skipped, repeated or
    // out of order shows in the comparison. The loop may overshoot by part of a word; the resize
    // cuts to exactly 3 * 1 048 576 = 3 145 728 bytes, the number the note must give.
    for (int i = 0; message.size() < 3u << 20; ++i)
        message += "word" + std::to_string(i) + " ";
    message.resize(3u << 20);
    const std::string path = dir.Write("l.log", "+27.03.2004 08:00:00 0001 short\r\n"
                                                "!27.03.2004 08:00:01 0001 " +
                                                    message + "\r\n");
    TLog log(path);
    TLineRecord line(log, 1);
    EXPECT_EQ(line.MessageLength(), message.size());
    std::string read;
    const auto gather = [&](std::string_view piece) { read += piece; };
    ASSERT_TRUE(line.ReadMore(TLineRecord::FirstPart, gather));
    EXPECT_EQ(read, message.substr(0, TLineRecord::FirstPart));
    EXPECT_FALSE(line.Complete());
    EXPECT_EQ(line.LengthNote(),
              Cp1251::FromUtf8("Показано 1,0 из 3,0 МБ сообщения (3 145 728 байт)"));
    // Each call goes on where the one before stopped. The assertion also ends the loop: after a
    // failed read the record would never become complete.
    while (!line.Complete())
        ASSERT_TRUE(line.ReadMore(700000, gather));
    EXPECT_EQ(read, message);
    EXPECT_EQ(line.LengthNote(), "");
}

TEST(LineRecord, NothingIsPassedOfAFileChangedUnderItOrOfALogLoadedAnew) {
    TTempDir dir;
    TLiveFile file(dir, "c.log");
    const std::string message(200000, 'm');
    file.Append("!27.03.2004 08:00:01 0001 " + message + "\r\n+27.03.2004 08:00:02 0001 x\r\n");
    TLog log(file.Path);
    {
        TLineRecord line(log, 0);
        std::string read;
        ASSERT_TRUE(line.ReadMore(65536, [&](std::string_view p) { read += p; }));
        // The columns before the message take 26 bytes, so this changes the message from its byte
        // 150000 on, well past the 65536 already read. The next read covers that place and must
        // fail as a whole, without passing on the unchanged bytes before it.
        file.Rewrite(26 + 150000, "REWRITTEN");
        EXPECT_FALSE(line.ReadMore(TLineRecord::FirstPart, [&](std::string_view p) { read += p; }));
        EXPECT_FALSE(line.Readable());
        EXPECT_TRUE(log.FileChanged());
        EXPECT_EQ(read, message.substr(0, 65536)) << "nothing of the failed read";
        // These ten bytes lie before the changed place, yet they are refused too: after one failed
        // read the record stays unreadable.
        EXPECT_FALSE(line.ReadMore(10, [&](std::string_view p) { read += p; }));
        EXPECT_EQ(read.size(), 65536u);
    }
    // Loading again takes in the rewritten bytes as the log's content, so a new record of the same
    // line can be read.
    log.LoadFromFile(file.Path);
    TLineRecord line(log, 0);
    std::string read;
    ASSERT_TRUE(line.ReadMore(100, [&](std::string_view p) { read += p; }));
    // The file is the same this time, but the load alone makes the record outdated: its number
    // counts lines of the earlier load, even where the same line still stands there.
    log.LoadFromFile(file.Path);
    EXPECT_FALSE(line.Current());
    EXPECT_FALSE(line.ReadMore(100, [&](std::string_view p) { read += p; }))
        << "the record names a line of the load before";
    EXPECT_EQ(read.size(), 100u);
}

TEST(LineRecord, FieldsThatCannotBeReadBackAreNotShown) {
    TTempDir dir;
    TLiveFile file(dir, "s.log");
    file.Append("!27.03.2004 08:00:01 0001 one\r\n");
    TLog log(file.Path);
    // Turns the day 27 into 28 after the load and before the record is made. The date must then be
    // empty, showing neither the old day nor the new one.
    file.Rewrite(1, "28");
    TLineRecord line(log, 0);
    EXPECT_FALSE(line.Readable());
    EXPECT_EQ(line.Date(), "");
    // The callback must not be called at all, not even with an empty piece.
    EXPECT_FALSE(line.ReadMore(100, [](std::string_view) { ADD_FAILURE(); }));
}

TEST(MessageBlocks, CutAfterABlankNearTheEndOrAtTheMostAndLoseNothing) {
    const std::size_t max = TMessageBlocks::MaxBlock;
    std::string blanks;
    while (blanks.size() < 3 * max)
        blanks += "a word ";
    // A blank ends the block it is cut after. With one at offset max - 10 the first block is max -
    // 9 bytes and the max bytes after it fill the second. A blank at max - 2000 is too far back to
    // cut at, so the first block is full and max - 1999 bytes remain.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"empty", "", {}},
        {"short", "a line", {6}},
        {"exactly one block", std::string(max, 'x'), {max}},
        {"no blank", std::string(2 * max + 5, 'x'), {max, max, 5}},
        {"a blank too far back",
         std::string(max - 2000, 'x') + " " + std::string(max, 'x'),
         {max, max - 1999}},
        {"a blank near the end",
         std::string(max - 10, 'x') + " " + std::string(max, 'x'),
         {max - 9, max}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::size_t> sizes;
        std::string joined;
        TMessageBlocks::ForEach(c.bytes, [&](std::string_view block) {
            sizes.push_back(block.size());
            joined += block;
        });
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(joined, c.bytes);
    }
    std::string joined;
    TMessageBlocks::ForEach(blanks, [&](std::string_view block) {
        EXPECT_LE(block.size(), max);
        // The block is added to the joined text only afterwards, so the difference is what was
        // left before this block. Just the last block equals it, and that one ends with the text,
        // not at a cut.
        if (block.size() < blanks.size() - joined.size()) {
            EXPECT_EQ(block.back(), ' ') << "a cut between words";
        }
        joined += block;
    });
    EXPECT_EQ(joined, blanks);
}

TEST(LineRecord, GroupDigitsInThrees) {
    // Groups are counted from the right, and 123456, made of two full groups, must not get a blank
    // in front.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1 000"}, {52428810, "52 428 810"}, {123456, "123 456"}};
    for (const auto& [number, text] : cases)
        EXPECT_EQ(GroupDigits(number), text);
}
