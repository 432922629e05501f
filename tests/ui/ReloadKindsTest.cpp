// Which reload reads what: the refresh timer reads only what the server appended, the user's
// own refresh command always the whole file, so that a file changed in place is shown as it is.

#include "UiFixture.h"

#include <gtest/gtest.h>

TEST(ReloadKinds, TheRefreshCommandReadsTheWholeFileAndTheTimerOnlyWhatWasAppended) {
    TUiFixture f({" 27.03.2004 08:00:00 0001 first", "!27.03.2004 08:00:01 0001 second"});
    TFormOrvLog& w = *f.Window;
    const struct {
        const char* what;
        std::function<void()> reload;
        bool whole;
    } reloads[] = {
        {"the timer", [&w] { w.LogRefresh(); }, false},
        {"Ctrl+R", [&w] { w.miRefreshLog->trigger(); }, true},
    };
    for (const auto& r : reloads) {
        f.Dir.Append("Saturday.log", " 27.03.2004 08:00:02 0001 appended\r\n");
        const std::uint64_t generation = w.Log->Generation();
        const std::size_t count = w.Log->Count();
        r.reload();
        EXPECT_EQ(w.Log->Count(), count + 1) << r.what;
        EXPECT_EQ(w.Log->Generation() != generation, r.whole) << r.what;
        EXPECT_EQ(f.Grid().Row(), f.Grid().RowCount() - 1) << r.what << ": the last row";
    }
}

TEST(ReloadKinds, AnotherFileOpenedDoesNotTakeTheLaunchOfTheFileBefore) {
    TUiFixture f({" 27.03.2004 08:00:00 0001 before any launch",
                  ".27.03.2004 08:00:01 0001 001BAQ Lumivarex started",
                  "!27.03.2004 08:00:02 0001 after it"});
    TFormOrvLog& w = *f.Window;
    const auto firstRowLaunch = [&] { return f.Grid().Cell(3, 1); };
    ASSERT_EQ(firstRowLaunch(), "???");
    ASSERT_EQ(f.Grid().Cell(3, 3), "BAQ");
    // Opened again, the same file continues its launch, as a reload of it does.
    w.OpenLog(f.LogPath);
    EXPECT_EQ(firstRowLaunch(), "BAQ");
    w.OpenLog(f.Dir.Write("Sunday.log", LogBytes({" 28.03.2004 09:00:00 0001 other file"})));
    EXPECT_EQ(firstRowLaunch(), "???") << "as on a fresh start";

    // Another file put at the path of the one shown and opened from the menu is another file too.
    w.OpenLog(f.LogPath);
    ASSERT_EQ(w.Log->CurrentLC.View(), "BAQ");
    const std::string fresh = f.Dir.Write("new.log", LogBytes({" 28.03.2004 10:00:00 0001 new"}));
    std::filesystem::rename(fresh, f.LogPath);
    w.OpenLog(f.LogPath);
    EXPECT_EQ(firstRowLaunch(), "???");
}
