#ifndef TESTS_SUPPORT_FORKED_CHILD_H
#define TESTS_SUPPORT_FORKED_CHILD_H

#include <chrono>
#include <functional>
#include <string>

// Runs body in a forked child and returns what it reports (empty: all went
// as expected; an exception it lets out is reported as "unexpected error:
// " and its text). A child that dies adds "[child died]"; one that has not
// ended within the limit is killed and adds "[child hung]", so a hang fails
// instead of stalling the run.
std::string in_child(const std::function<std::string()>& body,
                     std::chrono::seconds limit = std::chrono::minutes(1));

#endif
