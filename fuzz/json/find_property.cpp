// Arbitrary paths through find_property on a small tree of every container
// kind: never a crash or an exception, and the const and non-const walks
// agree on what they find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZarnIo/JsonProp.h"
#include "ZarnIo/ZProp.h"

namespace {

ZProp make_tree()
{
    ZPropstruct inner;
    inner.push_back({"k", ZProp(int(1))});
    ZProparray<ZProp> cells(3);
    cells(0) = ZProp(inner);
    cells(1) = ZProp(ZProparray<double>(2, 2));
    ZProparray<ZPropstruct> structs(2);
    structs(1) = inner;
    ZPropstruct root;
    root.push_back({"a", ZProp(inner)});
    root.push_back({"c", ZProp(cells)});
    root.push_back({"s", ZProp(structs)});
    root.push_back({"m", ZProp(ZProparray<ZPropstring>(3))});
    root.push_back({"", ZProp(2.0)});
    return ZProp(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ZProp tree = make_tree();
    const std::string path(reinterpret_cast<const char*>(data), size);
    ZProp copy = tree;
    const auto found = Json::find_property(tree, path);
    const auto found_mutable = Json::find_property(copy, path);
    if ((found.first == nullptr) != (found_mutable.first == nullptr) ||
        found.second != found_mutable.second)
        std::abort();
    if (found.first == nullptr && !found.second.empty())
        std::abort();
    if (found.first != nullptr && !(*found.first == *found_mutable.first))
        std::abort();
    return 0;
}
