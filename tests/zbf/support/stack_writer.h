#ifndef TESTS_ZBF_SUPPORT_STACK_WRITER_H
#define TESTS_ZBF_SUPPORT_STACK_WRITER_H

#include <string>

// Writes three stacks into a new ZBF file (mode "new") or appends them to
// an existing one ("append"): a stored stack written whole, a compressed
// one in pieces with a label and a tag, and a growing one completed by a
// commit; a small chunk size spreads each over many writes. Each completed
// stack is reported as the byte 'S' on report_fd, a close that succeeded
// as 'C'; the reports go out with writev, so that a count of write calls
// never includes one. On a ZarnError the file object is dropped, as a
// program that gives up would drop it (which finishes the file as far as
// it can), and the result is 1; otherwise 0.
int write_three_stacks(const std::string& mode, const std::string& path, int report_fd);

#endif
