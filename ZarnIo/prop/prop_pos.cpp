/*
 * Tracks the position of a walk through nested properties as two stacks of equal depth, one for
 * indices and one for keys; a descent pushes onto both and ascend pops both.
 */
#include "ZarnIo/ZPropVisitor.h"

void ZPropPos::reset()
{
    indices.clear();
    keys.clear();
}

bool ZPropPos::decend(const std::string& key)
{
    // Keeps both stacks level: a step by name has no index.
    indices.push_back(no_index);
    keys.push_back(key);
    return true;
}

bool ZPropPos::decend(unsigned idx)
{
    indices.push_back(idx);
    keys.emplace_back();
    return true;
}

bool ZPropPos::set_key(const std::string& key)
{
    if (keys.empty())
        return false;
    keys.back() = key;
    return true;
}

void ZPropPos::ascend()
{
    if (!indices.empty())
        indices.pop_back();
    if (!keys.empty())
        keys.pop_back();
}

unsigned ZPropPos::get_cur_idx() const
{
    return indices.empty() ? no_index : indices.back();
}

std::string ZPropPos::get_cur_key() const
{
    return keys.empty() ? std::string() : keys.back();
}
