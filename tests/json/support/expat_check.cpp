/*
 * Writes documents to numbered files and takes the exit status of one Python run over their folder
 * as the verdict.
 */
#include "expat_check.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zarn_test {

void ExpatCheck::add(const std::string& document)
{
    // The temporary stream closes its file at the end of this statement, before the script can
    // read it.
    std::ofstream(folder_.file(std::to_string(count_++) + ".xml"), std::ios::binary) << document;
}

bool ExpatCheck::all_well_formed() const
{
    const char* source = std::getenv("ZARN_SOURCE_DIR");
    if (source == nullptr)
        throw std::runtime_error("ZARN_SOURCE_DIR is not set");
    const std::string command = "/usr/bin/python3 " + std::string(source) +
                                "/tests/json/support/expat_well_formed.py " + folder_.path();
    return std::system(command.c_str()) == 0;
}

}  // namespace zarn_test
