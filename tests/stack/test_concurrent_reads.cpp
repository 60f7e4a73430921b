// One stack read from several threads at once through its const members:
// sharing its samples, names, column positions worked out on first use and
// a stack position rebuilt on first use; and its OME element copied out by
// several objects over it at once, its channel and plane lists still to
// build. Each thread must see the same answers, and (under the sanitizers)
// nothing may touch memory another thread freed.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZStack.h"

namespace {

struct Answers {
    std::string block;
    std::string name;
    std::string description;
    std::vector<double> columns_x, columns_z;
    unsigned global_axes = 0;
    bool shared = false;
    std::vector<unsigned char> first_samples;
};

Answers read_all(const ZStackImp& stack)
{
    Answers a;
    a.block = stack.share();
    a.name = stack.get_name();
    a.description = stack.get_description();
    a.columns_x = stack.get_col_positions(0);
    a.columns_z = stack.get_col_positions(2);
    a.global_axes = stack.get_stack_position().axes.get_count();
    a.shared = stack.is_shared();
    const unsigned char* data = stack.get_data_ptr();
    a.first_samples.assign(data, data + 8);
    ZStackImp copy(stack);  // copying reads the whole description
    EXPECT_EQ(copy.get_name(), stack.get_name());
    return a;
}

TEST(ConcurrentReads, OneConstStackOnSeveralThreads)
{
    for (int round = 0; round < 20; ++round) {
        ZStackImp stack(Ome::type_uint16, {8, 6, 3}, Ome::XYZTC);
        stack.set_len(0, 16.0);
        stack.set_off(2, 1.5);
        stack.get_data_ptr()[1] = 7;
        const ZStackImp& shared = stack;

        std::atomic<int> waiting{3};
        std::vector<Answers> answers(3);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < answers.size(); ++t)
            threads.emplace_back([&, t] {
                --waiting;
                while (waiting > 0) {
                }
                answers[t] = read_all(shared);
            });
        for (auto& thread : threads)
            thread.join();

        const double step = 1.0 / 3;
        const double z0 = (1.5 - 0.5) + step * 0.5;
        for (const Answers& a : answers) {
            EXPECT_EQ(a.block, answers[0].block) << "one block, shared once";
            EXPECT_EQ(a.name, "");
            EXPECT_EQ(a.description, "");
            EXPECT_EQ(a.columns_x, (std::vector<double>{-7, -5, -3, -1, 1, 3, 5, 7}));
            EXPECT_EQ(a.columns_z, (std::vector<double>{z0, z0 + step, z0 + step + step}));
            EXPECT_EQ(a.global_axes, 3u);
            EXPECT_TRUE(a.shared);
            EXPECT_EQ(a.first_samples, (std::vector<unsigned char>{0, 7, 0, 0, 0, 0, 0, 0}));
        }
        // Reading left the OME element as it was: the name stays null.
        EXPECT_TRUE(stack.meta_data().name.is_null());
    }
}

// Runs each task on a thread of its own, all released at once.
void at_once(const std::vector<std::function<void()>>& tasks)
{
    std::atomic<int> waiting{int(tasks.size())};
    std::vector<std::thread> threads;
    for (const auto& task : tasks)
        threads.emplace_back([&waiting, &task] {
            --waiting;
            while (waiting > 0) {
            }
            task();
        });
    for (auto& thread : threads)
        thread.join();
}

// Objects made apart over one stack (not copies of each other, so each has
// a lock of its own) copy its element out on several threads at once, the
// first time and again, beside a reader of its name and sizes.
TEST(ConcurrentReads, ObjectsOverOneStackCopyItsElementTogether)
{
    const std::vector<unsigned> sizes = {2, 2, 2, 1, 6};
    const ZStackImp model(Ome::type_uint16, sizes, Ome::XYZTC);
    const Json::Object expected = const_cast<ZStackImp&>(model).meta_data_copy();
    for (int round = 0; round < 300; ++round) {
        const auto stack = boost::make_shared<ZStackImp>(Ome::type_uint16, sizes, Ome::XYZTC);
        const Remote::StackObject first(stack), second(stack), reader(stack);
        std::vector<Json::Object> copies(4);
        std::vector<std::size_t> seen;
        at_once({[&] { copies[0] = first.meta_data(); copies[1] = first.meta_data(); },
                 [&] { copies[2] = second.meta_data(); copies[3] = second.meta_data(); },
                 [&] {
                     (void)reader.name();
                     seen = reader.sizes();
                 }});
        for (const Json::Object& copy : copies)
            EXPECT_TRUE(Json::Value(copy) == Json::Value(expected));
        EXPECT_EQ(seen, (std::vector<std::size_t>(sizes.begin(), sizes.end())));
        // The stack still builds the same lists when its element is shown.
        EXPECT_TRUE(*stack->meta_data().element == Json::Value(expected));
    }
}

}  // namespace
