/*
 * Finds and erases struct members by a linear scan in stored order, so among entries of equal name
 * only the first is reached.
 */
#include "ZarnIo/ZProp.h"

ZPropstruct::iterator ZPropstruct::find(const std::string& name)
{
    iterator it = begin();
    while (it != end() && it->first != name)
        ++it;
    return it;
}

ZPropstruct::const_iterator ZPropstruct::find(const std::string& name) const
{
    return const_cast<ZPropstruct*>(this)->find(name);
}

bool ZPropstruct::erase(const std::string& name)
{
    iterator it = find(name);
    if (it == end())
        return false;
    erase(it);
    return true;
}
