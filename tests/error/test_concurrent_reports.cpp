// One error read from several threads at once: what() and process() only
// read the error, so every thread gets the same text at the same place.
// Built once more under ThreadSanitizer to show that nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/ZarnError.h"

namespace {

TEST(ConcurrentReports, OneConstErrorOnSeveralThreads)
{
    ZarnError built;
    built("Lost frame %d!", 12);
    built.do_oserr(5);
    const ZarnError error(built);
    const std::string expected = std::string("ERROR\n    Lost frame 12!\n    os_error(5): ") + error.get_oserr();

    std::atomic<int> waiting{4};
    std::vector<const char*> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            --waiting;
            while (waiting > 0) {
            }
            for (int i = 0; i < 200; ++i) {
                seen[size_t(t)] = error.what();
                error.process();
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (const char* text : seen) {
        EXPECT_EQ(text, seen[0]) << "the text belongs to the error";
        EXPECT_EQ(std::string(text), expected);
    }
    EXPECT_EQ(std::string(zarn_get_last_error_string()), expected);
}

}  // namespace
