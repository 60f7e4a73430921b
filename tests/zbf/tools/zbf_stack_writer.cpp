// Writes three stacks into a new ZBF file or appends them to an existing
// one (see write_three_stacks), reporting on descriptor 3:
//
//   zbf_stack_writer new|append FILE
#include <cstdio>
#include <string>

#include "tests/zbf/support/stack_writer.h"

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "new" && mode != "append") {
        std::fprintf(stderr, "usage: zbf_stack_writer new|append FILE\n");
        return 2;
    }
    return write_three_stacks(mode, argv[2], 3);
}
