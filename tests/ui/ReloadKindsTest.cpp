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
