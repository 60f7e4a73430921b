#include "ZarnIo/ZProp.h"

namespace {

void move_value(ZProp& from, ZProp& to)
{
    to.swap(from);
}

void move_value(std::pair<std::string, ZProp>& from, std::pair<std::string, ZProp>& to)
{
    to.first = from.first;
    to.second.swap(from.second);
}

// Moves the elements into a block of exactly count by exchanging holders and
// infos, so no holder is copied, cloned or re-counted and locks survive.
template <class Element>
void reserve_exactly(std::vector<Element>& elements, unsigned count)
{
    if (count < elements.capacity())
        return;
    std::vector<Element> fresh;
    fresh.reserve(count);
    fresh.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        move_value(elements[i], fresh[i]);
    elements.swap(fresh);
}

}  // namespace

void zarn_prop_reserve(std::vector<ZProp>& cells, unsigned count)
{
    reserve_exactly(cells, count);
}

void zarn_prop_reserve(std::vector<std::pair<std::string, ZProp>>& members, unsigned count)
{
    reserve_exactly(members, count);
}
