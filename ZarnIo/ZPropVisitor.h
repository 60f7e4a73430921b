#ifndef ZARNIO_ZPROPVISITOR_H
#define ZARNIO_ZPROPVISITOR_H

#include <string>
#include <vector>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnExport.h"

// A position inside a property tree: one level per container walked into,
// outermost first. Level i is (keys[i], indices[i]); the index 0xFFFFFFFF
// marks a level of struct members, the empty key a level without a member
// (a cell, or a struct-array element before its first member).
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
class ZARN_API ZPropPos {
public:
    static constexpr unsigned no_index = 0xFFFFFFFFu;

    // Removes all levels.
    virtual void reset();
    // Pushes a member level (index 0xFFFFFFFF) / an element level (key "").
    virtual bool decend(const std::string& key);
    virtual bool decend(unsigned idx);
    // Replaces the innermost key; false, changing nothing, without a level.
    virtual bool set_key(const std::string& key);
    // Removes the innermost level; nothing on an empty position.
    virtual void ascend();

    // The innermost index (0xFFFFFFFF without a level) and key ("").
    unsigned get_cur_idx() const;
    std::string get_cur_key() const;

protected:
    std::vector<std::string> keys;
    std::vector<unsigned> indices;
};

// Walks a property tree depth first, calling a hook before and after each
// value and keeping the position current. Derive, override the hooks you
// need and read the position (and the fields below) from inside them.
//
// The walk takes the tree by const reference and never changes it; the tree
// must not change while it runs, since prop_stack points into it. A stop (0
// or false from a hook) returns false through every open level at once, and
// the position, prop_stack and cur_str_idx then still describe where the
// walk stopped; an exception from a hook leaves them the same way. Use a
// visitor for one walk.
//
// Thread safety: none; one walk on one thread, over a tree no other thread
// changes.
class ZARN_API ZPropVisitor : public ZPropPos {
public:
    // Walks value and everything below it; true when the walk ran to its
    // end, false when a hook stopped it. Throws ZarnError
    // "Invalid return value from visit()!" when visit(const ZProp&) returns
    // anything but 0, 1 or 2.
    bool process(const ZProp& value);

    // The path text of the first n levels (all of them for 0xFFFFFFFF or any
    // n not below the level count): members as "a.b", cells as "{i}" or
    // "{i,j}", struct-array elements as "(i)" or "(i,j)" followed by
    // ".member" (one subscript for a 1-by-N array, all of them otherwise).
    // An index level without an array on prop_stack (a level a derived
    // visitor pushed itself) renders as "(i)".
    std::string get_cur_path(unsigned n = no_index) const;

protected:
    // Every value reached as a ZProp (root, struct members, cells, members
    // of struct-array elements): 0 stops, 1 goes on into a container's
    // children, 2 goes on without them.
    virtual int visit(const ZProp& value);
    // After the same values' children; false stops the walk.
    virtual bool visit_exit(const ZProp& value);
    // Each element of a struct array: 0 stops, 1 walks its members, any
    // other value skips them.
    virtual int visit(const ZPropstruct& element);
    // After that element's members; the result is ignored.
    virtual int visit_exit(const ZPropstruct& element);
    // Each element of a string array, with cur_str_idx set to its index;
    // false stops the walk.
    virtual bool visit(const ZPropstring& element);

    // Walks the members of s at the innermost level.
    bool process(const ZPropstruct& s);
    // Structs, cell arrays, struct arrays and string arrays have children.
    static bool is_container(const ZProp& value);
    bool process_cell_array(const ZProparray<ZProp>& cells);
    bool process_struct_array(const ZProparray<ZPropstruct>& elements);
    bool process_string_array(const ZProparray<ZPropstring>& texts);

    // The element index during visit(const ZPropstring&), else 0xFFFFFFFF.
    unsigned cur_str_idx = no_index;
    // The containers whose children are being walked, outermost first.
    std::vector<const ZProp*> prop_stack;

private:
    std::string render_index_level(size_t level) const;
};

#endif
