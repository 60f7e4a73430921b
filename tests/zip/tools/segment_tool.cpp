// Writes and reads zipped segments for the model tests.
//
//   segment_tool write FILE LEVEL BLOCK WORKERS CHUNK OFFSET SPLITS < data
//     writes OFFSET filler bytes, then the data from standard input as a
//     segment in write calls of the sizes in SPLITS (comma list, cycled; "-"
//     for one call); prints "begin length entry..." on one line.
//   segment_tool read FILE LEVEL BEGIN LENGTH BLOCK WORKERS CHUNK TABLE SCRIPT
//     opens the segment with TABLE (comma list or "-") and runs SCRIPT, a
//     comma list of "sN" (seek to N) and "rN" (read N bytes); writes the
//     bytes read to standard output. A failure prints the error and exits 1.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/zip/zip_pool.h"

namespace {

std::vector<std::string> split_list(const std::string& text)
{
    std::vector<std::string> parts;
    if (text == "-")
        return parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}

uint64_t number(const std::string& text)
{
    return std::stoull(text);
}

int write_command(char** argv)
{
    const ZPropstring path(argv[0], ZPropstring::utf8);
    const int level = std::atoi(argv[1]);
    const uint64_t block = number(argv[2]);
    Zarn::zip::set_zip_workers(unsigned(number(argv[3])));
    std::vector<size_t> splits;
    for (const std::string& s : split_list(argv[6]))
        splits.push_back(size_t(number(s)));
    std::cin >> std::noskipws;
    const std::vector<char> data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

    ZFile file(path, ZFile::write_mode);
    file.set_chunk_size(unsigned(number(argv[4])));
    const std::string filler(size_t(number(argv[5])), 'P');
    file.write_str(filler, false);
    ZZippedSegment seg;
    const uint64_t begin = seg.init_w(file, level, 0xFFFFFFFFu);
    seg.set_flush_block_size(block);
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        size_t n = data.size() - at;
        if (!splits.empty())
            n = std::min(n, splits[i % splits.size()]);
        seg.write(data.data() + at, unsigned(n));
        at += n;
    }
    const uint64_t length = seg.write_end();
    uint64_t b;
    std::cout << begin << ' ' << length;
    for (uint64_t entry : seg.get_flush_positions(b))
        std::cout << ' ' << entry;
    std::cout << '\n';
    return 0;
}

int read_command(char** argv)
{
    const ZPropstring path(argv[0], ZPropstring::utf8);
    const int level = std::atoi(argv[1]);
    Zarn::zip::set_zip_workers(unsigned(number(argv[5])));
    std::vector<uint64_t> table;
    for (const std::string& s : split_list(argv[7]))
        table.push_back(number(s));
    ZFile file(path, ZFile::read_mode);
    file.set_chunk_size(unsigned(number(argv[6])));
    ZZippedSegment seg;
    seg.init_r(file, level, number(argv[2]), number(argv[3]), 0xFFFFFFFFu);
    const uint64_t block = number(argv[4]);
    if (block > 0 || !table.empty())
        seg.set_flush_positions(table, block);
    std::string out;
    for (const std::string& op : split_list(argv[8])) {
        const uint64_t value = number(op.substr(1));
        if (op[0] == 's') {
            seg.seek(value);
        } else {
            std::string bytes(size_t(value), '\0');
            seg.read(&bytes[0], unsigned(value));
            out += bytes;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "write" && argc == 9)
            return write_command(argv + 2);
        if (command == "read" && argc == 11)
            return read_command(argv + 2);
    } catch (const ZarnError& e) {
        std::fprintf(stderr, "%s (%d)\n", e.get_msg().c_str(), e.get_id());
        return 1;
    }
    std::fprintf(stderr, "usage: see the comment at the top of segment_tool.cpp\n");
    return 2;
}
