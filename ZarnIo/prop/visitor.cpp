/*
 * Walks a property tree depth first, calling the visit hooks before a value's contents and the
 * visit_exit hooks after them, and renders the current position as a path. process dispatches on
 * the type code and recurses through the struct, cell and struct-array walkers; a false result
 * travels up and ends the walk. Three stacks describe the position: indices and keys grow and
 * shrink together, and prop_stack holds the container that belongs to each level.
 */
#include "ZarnIo/ZPropVisitor.h"

#include "ZarnIo/error/raise.h"

namespace {

constexpr int cell_array = ZARN_DT_ARRAY | ZARN_DT_CELL;
constexpr int struct_array = ZARN_DT_ARRAY | ZARN_DT_STRUCT;
constexpr int string_array = ZARN_DT_ARRAY | ZARN_DT_CHAR;

}  // namespace

int ZPropVisitor::visit(const ZProp&)
{
    return 1;
}

bool ZPropVisitor::visit_exit(const ZProp&)
{
    return true;
}

int ZPropVisitor::visit(const ZPropstruct&)
{
    return 1;
}

int ZPropVisitor::visit_exit(const ZPropstruct&)
{
    return 1;
}

bool ZPropVisitor::visit(const ZPropstring&)
{
    return true;
}

bool ZPropVisitor::is_container(const ZProp& value)
{
    const int code = value.get_id();
    return code == ZARN_DT_STRUCT || code == cell_array || code == struct_array || code == string_array;
}

bool ZPropVisitor::process(const ZProp& value)
{
    // 0 stops the whole walk, 1 enters the contents, and 2 skips them but still reaches visit_exit
    // below.
    const int r = visit(value);
    if (r == 0)
        return false;
    if (r != 1 && r != 2)
        Zarn::raise_error("Invalid return value from visit()!");
    if (r == 1 && is_container(value)) {
        // Pushed before the level is opened, so that prop_stack[i] is the container which
        // indices[i] points into; render_index_level depends on this match.
        prop_stack.push_back(&value);
        switch (value.get_id()) {
        case ZARN_DT_STRUCT:
            // One level serves all members: the struct walker overwrites its key for each one
            // instead of opening a new level.
            decend(no_index);
            if (!process(value.get_as<ZPropstruct>()))
                return false;
            ascend();
            break;
        case cell_array:
            if (!process_cell_array(value.get_as<ZProparray<ZProp>>()))
                return false;
            break;
        case struct_array:
            if (!process_struct_array(value.get_as<ZProparray<ZPropstruct>>()))
                return false;
            break;
        // Only string arrays get here, as is_container has admitted just four codes.
        default:
            if (!process_string_array(value.get_as<ZProparray<ZPropstring>>()))
                return false;
            break;
        }
        prop_stack.pop_back();
    }
    return visit_exit(value);
}

bool ZPropVisitor::process(const ZPropstruct& s)
{
    for (const auto& member : s) {
        set_key(member.first);
        if (!process(member.second))
            return false;
    }
    return true;
}

// The walkers re-read the count after each element.
bool ZPropVisitor::process_cell_array(const ZProparray<ZProp>& cells)
{
    for (unsigned i = 0; i < cells.get_count(); ++i) {
        decend(i);
        if (!process(cells[i]))
            return false;
        ascend();
    }
    return true;
}

bool ZPropVisitor::process_struct_array(const ZProparray<ZPropstruct>& elements)
{
    for (unsigned i = 0; i < elements.get_count(); ++i) {
        decend(i);
        // This hook sees only elements of struct arrays; a single struct is announced through the
        // ZProp overload. Returning 2 skips the members of this element alone.
        const int r = visit(elements[i]);
        if (r == 0)
            return false;
        if (r == 1 && !process(elements[i]))
            return false;
        visit_exit(elements[i]);
        ascend();
    }
    return true;
}

bool ZPropVisitor::process_string_array(const ZProparray<ZPropstring>& texts)
{
    for (unsigned i = 0; i < texts.get_count(); ++i) {
        // A string has nothing below it, so its index is kept apart and no path level is opened.
        cur_str_idx = i;
        if (!visit(texts[i]))
            return false;
        cur_str_idx = no_index;
    }
    return true;
}

std::string ZPropVisitor::get_cur_path(unsigned n) const
{
    // An n beyond the current depth simply gives the full path. A key level "a", an index level
    // rendered as {2} and a key level "b" make "a{2}.b".
    const size_t levels = std::min<size_t>(n, indices.size());
    std::string path;
    for (size_t i = 0; i < levels; ++i) {
        if (indices[i] == no_index) {
            if (!path.empty())
                path += '.';
            path += keys[i];
            continue;
        }
        path += render_index_level(i);
        if (!keys[i].empty())
            path += '.' + keys[i];
    }
    return path;
}

std::string ZPropVisitor::render_index_level(size_t level) const
{
    const unsigned idx = indices[level];
    const ZProp* container = level < prop_stack.size() ? prop_stack[level] : nullptr;
    const ZProparrayBase* array = container != nullptr ? container->get_arr(false) : nullptr;
    // Without a known array there is no shape to split the index by, so the linear index is shown,
    // such as (5).
    if (array == nullptr)
        return "(" + std::to_string(idx) + ")";
    const bool cell = (container->get_id() & ZARN_DT_CELL) != 0;
    const std::vector<unsigned> pos = array->get_pos(idx);
    const std::vector<unsigned> shape = array->get_size(false);
    std::string text(1, cell ? '{' : '(');
    // A row, with shape 1 by n, shows only its column: position 0,2 in a cell row gives {2}, while
    // a 3 by 4 cell array gives {0,2}.
    if (shape.size() == 2 && shape[0] == 1) {
        text += std::to_string(pos[1]);
    } else {
        for (size_t k = 0; k < pos.size(); ++k)
            text += (k > 0 ? "," : "") + std::to_string(pos[k]);
    }
    text += cell ? '}' : ')';
    return text;
}

void ZPropPos::reset()
{
    indices.clear();
    keys.clear();
}

bool ZPropPos::decend(const std::string& key)
{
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
    // A key needs an open level to belong to, so this fails before the first decend.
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
