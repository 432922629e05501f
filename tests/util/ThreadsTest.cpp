/*
 * Checks how the thread count is parsed and which source wins: a number set by SetCount, then
 * ORV_THREADS, then the machine's count.
 */
#include "Threads.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(Threads, Parse_TakesOnlyAWholeNumberInRange) {
    const struct {
        const char* text;
        std::optional<unsigned> count;
    } cases[] = {
        {"1", 1u},
        {"8", 8u},
        {"1024", 1024u},
        {"0", std::nullopt},
        {"1025", std::nullopt},
        {"-2", std::nullopt},
        {"3x", std::nullopt},
        {" 3", std::nullopt},
        {"", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Threads::Parse(c.text), c.count) << '"' << c.text << '"';
}

TEST(Threads, Count_SetNumberThenEnvironmentThenTheMachine) {
    // The value is copied because setenv and unsetenv may invalidate the pointer getenv returned;
    // afterwards the pointer is only tested for null.
    const char* was = std::getenv("ORV_THREADS");
    const std::string saved = was ? was : "";
    setenv("ORV_THREADS", "3", 1);
    EXPECT_EQ(Threads::Count(), 3u);
    Threads::SetCount(5);
    EXPECT_EQ(Threads::Count(), 5u) << "the benchmark's number goes before the environment's";
    // Clearing the set number lets the environment count again, and leaves none behind for later
    // tests in this process.
    Threads::SetCount(std::nullopt);
    setenv("ORV_THREADS", "many", 1);
    EXPECT_EQ(Threads::Count(), Threads::MachineCount()) << "a bad value is ignored";
    unsetenv("ORV_THREADS");
    EXPECT_EQ(Threads::Count(), Threads::MachineCount());
    EXPECT_GE(Threads::MachineCount(), 1u);
    if (was)
        setenv("ORV_THREADS", saved.c_str(), 1);
}
