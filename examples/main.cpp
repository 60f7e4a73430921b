// The main job of ZarnIo as far as it is built: the data-type registry, an
// error report, and a stack that is filled, moved into shared memory,
// written to a compressed ZBF file with a tag and read back.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "ZarnIo/JsonXml.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnError.h"

namespace {

void print_registry()
{
    static const char* const names[] = {
        "logical", "cplx_logical", "uint8",  "cplx_uint8",  "uint16", "cplx_uint16", "uint32",
        "cplx_uint32", "uint64", "cplx_uint64", "int8",   "cplx_int8",   "int16",  "cplx_int16",
        "int32",   "cplx_int32",   "int64",  "cplx_int64",  "single", "cplx_single", "double",
        "cplx_double", "cell",   "struct",      "char",   "none",
    };
    std::printf("Data types (code, name, element size):\n");
    for (const char* name : names) {
        int code = zarn_dt_from_name(name);
        std::printf("  0x%08x  %-13s %2d\n", static_cast<unsigned>(code), zarn_dt_get_name(code),
                    zarn_dt_get_size(code));
    }
}

void print_warning_report()
{
    std::fflush(stdout);
    // The warning goes to the standard error stream; its report is also the
    // process-wide last error.
    zarn_warn("Calibration file is older than the stack!", "load_calibration", "examples/main.cpp",
              __LINE__);
    std::printf("\nLast report (code %d):\n%s\n", zarn_get_last_error(), zarn_get_last_error_string());
}

// The stack into a zlib-compressed ZBF file, with a tag, and back.
void store_and_reload(const ZStackImp& stack)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zarn_example_" + std::to_string(getpid()) + ".zbf")).string();
    const ZPropstring wide(path, ZPropstring::utf8);
    {
        ZBFFile file(wide, ZFile::write_mode);
        file->set_description("example");
        file->set_compression(1, 1);
        const auto stored = file->new_stack(false);
        stored->create(&stack, 0);
        stored->set_tag_string("operator", "example");
        stored->write(stack.get_dt(), stack.get_data_ptr(), nullptr, 0xFFFFFFFFu);
    }
    const auto size = std::filesystem::file_size(path);
    ZBFFile file(wide, ZFile::read_mode);
    const auto back = file->read_stack(0, 0);
    const bool same = back->get_size(0) == stack.get_size(0) &&
                      std::memcmp(back->get_data_ptr(), stack.get_data_ptr(), stack.get_size(0)) == 0;
    std::printf("\nZBF file of %u bytes for %u bytes of samples: stack \"%s\" %ux%ux%u read back %s, tag "
                "\"operator\" = \"%s\"\n",
                unsigned(size), stack.get_size(0), back->get_name().c_str(), back->get_dimension_size(0),
                back->get_dimension_size(1), back->get_dimension_size(2), same ? "identical" : "DIFFERENT",
                file->stack(0)->tag_string("operator").c_str());
    file.reset();
    std::filesystem::remove(path);
}

// A small uint16 stack filled with a ramp, moved into shared memory, and its
// OME image element as XML.
void print_shared_stack()
{
    ZStackImp stack(Ome::type_uint16, {64, 48, 3}, Ome::XYZTC);
    stack.set_name("ramp");
    stack.set_labels({"X", "Y", "Z"});
    stack.set_len({128.0, 96.0, 6.0});
    stack.set_off({0.0, 0.0, 10.0});
    auto* samples = reinterpret_cast<unsigned short*>(stack.get_data_ptr());
    for (unsigned i = 0; i < stack.get_number_of_elements(); ++i)
        samples[i] = static_cast<unsigned short>(i);
    const char* name = stack.share();
    std::printf("\nStack \"%s\": %u samples of %s in shared memory block %s\n",
                stack.get_name().c_str(), stack.get_number_of_elements(),
                zarn_dt_get_name(stack.get_dt()), name);
    std::printf("Sample 1000 read back from the block: %u\n",
                unsigned(reinterpret_cast<const unsigned short*>(stack.get_data_ptr())[1000]));
    std::fflush(stdout);
    Json::Value document;
    document["ome:Image"] = *stack.meta_data().element;
    std::cout << "OME image element:\n";
    Json::write_xml(document, std::cout);
    std::cout << std::endl;
    store_and_reload(stack);
}

}  // namespace

int main()
{
    print_registry();
    print_warning_report();
    print_shared_stack();
    return 0;
}
