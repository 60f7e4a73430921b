// A recording visitor reproduces the hook order, the stop rules, the position
// kept during the walk and its rendering as path text.
#include <gtest/gtest.h>

#include <map>

#include "ZarnIo/ZPropVisitor.h"
#include "support/prop_support.h"

namespace {

using Events = std::vector<std::string>;

// Records each hook as "<hook> <path>", and answers visit(const ZProp&) and
// visit(const ZPropstruct&) from tables keyed by that path (default 1).
class Recorder : public ZPropVisitor {
public:
    Events events;
    std::map<std::string, int> prop_answers;
    std::map<std::string, int> struct_answers;
    // Keys are the path plus "#" and the element index, such as "t#1", or "#1" for a string array
    // at the root. A missing key answers true.
    std::map<std::string, bool> string_answers;
    std::map<std::string, bool> exit_answers;

    using ZPropPos::decend;
    using ZPropVisitor::cur_str_idx;
    using ZPropVisitor::prop_stack;

protected:
    int visit(const ZProp&) override
    {
        const std::string path = get_cur_path();
        events.push_back("visit " + path);
        auto it = prop_answers.find(path);
        return it == prop_answers.end() ? 1 : it->second;
    }
    bool visit_exit(const ZProp&) override
    {
        const std::string path = get_cur_path();
        events.push_back("exit " + path);
        auto it = exit_answers.find(path);
        return it == exit_answers.end() || it->second;
    }
    int visit(const ZPropstruct&) override
    {
        const std::string path = get_cur_path();
        events.push_back("struct " + path);
        auto it = struct_answers.find(path);
        return it == struct_answers.end() ? 1 : it->second;
    }
    int visit_exit(const ZPropstruct&) override
    {
        events.push_back("struct-exit " + get_cur_path());
        return 7;  // ignored
    }
    bool visit(const ZPropstring& text) override
    {
        // get_cur_path does not include the string index, so it is appended here to tell the
        // elements apart.
        const std::string path = get_cur_path() + "#" + std::to_string(cur_str_idx);
        events.push_back("string " + path + "=" + text.to(ZPropstring::utf8));
        auto it = string_answers.find(path);
        return it == string_answers.end() || it->second;
    }
};

// Keys are created in the order a, s, data, t, u, which is not alphabetical, so the expected
// events also pin down that the walk follows creation order. Setting s(0,1) also creates an s(0)
// without fields, and data{1,0} an empty data{0,0}; both turn up in the walk.
ZProp sample_tree()
{
    ZProp root;
    root["a"] = ZProp(1);
    root["s(0,1).gain"] = ZProp(2.0);
    root["s(0,1).off"] = ZProp(3.0);
    root["data{1,0}"] = ZProp(4);
    ZProparray<ZPropstring> texts(1, 2);
    texts[0] = ZPropstring(u"x");
    texts[1] = ZPropstring(u"y");
    root["t"] = ZProp(texts);
    root["u"] = ZProp("single");
    return root;
}

TEST(TreeWalk, HookSequenceAndPaths)
{
    Recorder r;
    const ZProp root = sample_tree();
    EXPECT_TRUE(r.process(root));
    // A struct-exit path still carries the last field walked: s(0) has no fields and leaves as
    // "s(0)", while s(1) leaves as "s(1).off". Cells get a visit and an exit of their own; strings
    // get one call and no exit.
    const Events expected = {
        "visit ",
        "visit a", "exit a",
        "visit s",
        "struct s(0)", "struct-exit s(0)",
        "struct s(1)", "visit s(1).gain", "exit s(1).gain", "visit s(1).off", "exit s(1).off",
        "struct-exit s(1).off",
        "exit s",
        "visit data", "visit data{0,0}", "exit data{0,0}", "visit data{1,0}", "exit data{1,0}", "exit data",
        "visit t", "string t#0=x", "string t#1=y", "exit t",
        "visit u", "exit u",
        "exit ",
    };
    EXPECT_EQ(r.events, expected);
    // A walk that runs to its end unwinds the position completely, unlike the stopped walks below.
    EXPECT_TRUE(r.prop_stack.empty());
    EXPECT_EQ(r.get_cur_idx(), ZPropPos::no_index);
    EXPECT_EQ(r.cur_str_idx, ZPropPos::no_index);
}

TEST(TreeWalk, LeavesAndEmptyContainers)
{
    // The three walks share one recorder, so the events add up. An empty property, a cell array
    // without cells and a 3-by-3 numeric array each give one visit and one exit; numeric elements
    // are not walked singly.
    Recorder r;
    EXPECT_TRUE(r.process(ZProp()));
    ZProp cells;
    cells.make_as<ZProparray<ZProp>>();
    EXPECT_TRUE(r.process(cells));
    EXPECT_TRUE(r.process(ZProp(ZProparray<double>(3, 3))));
    EXPECT_EQ(r.events, (Events{"visit ", "exit ", "visit ", "exit ", "visit ", "exit "}));
}

TEST(TreeWalk, StopsAndSkips)
{
    ZProp abc;
    abc["a"] = ZProp(1);
    abc["b"] = ZProp(2);
    abc["c"] = ZProp(3);

    Recorder stop;
    // Answer 0 ends the walk at once: neither b nor the root gets its exit, and c is not reached.
    stop.prop_answers["b"] = 0;
    EXPECT_FALSE(stop.process(abc));
    EXPECT_EQ(stop.events, (Events{"visit ", "visit a", "exit a", "visit b"}));
    EXPECT_EQ(stop.get_cur_key(), "b") << "the position stays where the walk stopped";
    EXPECT_EQ(stop.get_cur_path(), "b");
    EXPECT_EQ(stop.prop_stack.size(), 1u);

    Recorder skip;
    // Answer 2 skips the children but still calls the exit hook, and the walk counts as complete.
    skip.prop_answers[""] = 2;
    EXPECT_TRUE(skip.process(abc));
    EXPECT_EQ(skip.events, (Events{"visit ", "exit "}));

    Recorder exit_stop;
    // A false exit hook stops the walk just as answer 0 does, so b and the root's exit are
    // missing.
    exit_stop.exit_answers["a"] = false;
    EXPECT_FALSE(exit_stop.process(abc));
    EXPECT_EQ(exit_stop.events, (Events{"visit ", "visit a", "exit a"}));

    // The values lie just outside the accepted 0 to 2. The exception also leaves the position at
    // the offending value.
    for (int bad : {3, -1}) {
        Recorder invalid;
        invalid.prop_answers["b"] = bad;
        EXPECT_EQ(zarn_message([&] { invalid.process(abc); }), "Invalid return value from visit()!");
        EXPECT_EQ(invalid.events.back(), "visit b");
        EXPECT_EQ(invalid.get_cur_key(), "b");
    }
}

TEST(TreeWalk, StructArrayElementAnswers)
{
    ZProp root;
    root["(0,0).x"] = ZProp(1);
    root["(0,1).x"] = ZProp(2);
    root["(0,2).x"] = ZProp(3);

    Recorder skip;
    // Answer 3 is valid for a struct element, though not for a property: it skips the fields of
    // this element only. Its exit path is "(1)" because no field key was set, and element 2 is
    // walked as usual.
    skip.struct_answers["(1)"] = 3;
    EXPECT_TRUE(skip.process(root));
    EXPECT_EQ(skip.events,
              (Events{"visit ", "struct (0)", "visit (0).x", "exit (0).x", "struct-exit (0).x", "struct (1)",
                      "struct-exit (1)", "struct (2)", "visit (2).x", "exit (2).x", "struct-exit (2).x",
                      "exit "}));

    Recorder stop;
    // Answer 0 ends the whole walk, without a struct-exit for the element.
    stop.struct_answers["(1)"] = 0;
    EXPECT_FALSE(stop.process(root));
    EXPECT_EQ(stop.events.back(), "struct (1)");
    EXPECT_EQ(stop.get_cur_idx(), 1u);
}

TEST(TreeWalk, StringArrayStop)
{
    Recorder r;
    r.string_answers["#1"] = false;
    ZProparray<ZPropstring> texts(3);
    EXPECT_FALSE(r.process(ZProp(texts)));
    EXPECT_EQ(r.cur_str_idx, 1u) << "the index of the stopping element stays";
    EXPECT_EQ(r.events, (Events{"visit ", "string #0=", "string #1="}));
}

TEST(TreeWalk, PathRendering)
{
    struct Case {
        const char* path;         // built with the creating lookup
        const char* rendered;     // get_cur_path at that value
    };
    const Case cases[] = {
        {"s(0,3).gain", "s(3).gain"},    // 1-by-N struct array: one subscript
        {"n(2,0).v", "n(2,0).v"},        // N-by-1 struct array: all subscripts
        {"data{1,2}", "data{1,2}"},      // 2-by-3 cell array
        {"m.k{0,4}", "m.k{4}"},
    };
    for (const Case& c : cases) {
        ZProp root;
        root[c.path] = ZProp(1);
        Recorder r;
        r.process(root);
        const std::string wanted = std::string("visit ") + c.rendered;
        // The whole list is searched because elements created in front of the target are walked
        // too: s(0,3) brings s(0) to s(2) with it.
        EXPECT_NE(std::find(r.events.begin(), r.events.end(), wanted), r.events.end()) << c.path;
    }

    ZProp cells;
    // The creating access alone makes the root a 1-by-5 cell array.
    cells(0, 4);
    Recorder root_cells;
    root_cells.process(cells);
    // Event 0 is the root's visit and each cell adds a visit and an exit, so the visit of cell 4
    // is event 1 + 4 * 2 = 9.
    EXPECT_EQ(root_cells.events[4 * 2 + 1], "visit {4}");
}

TEST(TreeWalk, PartialPaths)
{
    ZProp root;
    root["s(0,3).gain"] = ZProp(1);
    Recorder r;
    // Stopping here keeps the position alive for the queries below.
    r.prop_answers["s(3).gain"] = 0;
    EXPECT_FALSE(r.process(root));
    EXPECT_EQ(r.get_cur_path(), "s(3).gain");
    // The argument limits the number of levels rendered. An index and the key below it share one
    // level, so two levels already give "s(3).gain", and a limit beyond the depth gives the full
    // path.
    EXPECT_EQ(r.get_cur_path(0), "");
    EXPECT_EQ(r.get_cur_path(1), "s");
    EXPECT_EQ(r.get_cur_path(2), "s(3).gain");
    EXPECT_EQ(r.get_cur_path(99), "s(3).gain");
}

TEST(TreeWalk, IndexLevelWithoutContainer)
{
    Recorder r;
    // The position is built by hand without a walk, so there is no container to take a shape or
    // bracket kind from; the index falls back to round brackets.
    r.decend(std::string("top"));
    r.decend(5u);
    EXPECT_EQ(r.get_cur_path(), "top(5)");
}

TEST(TreeWalk, Position)
{
    ZPropPos pos;
    // Without a level there is nothing to hold the key, so set_key reports false and changes
    // nothing.
    EXPECT_FALSE(pos.set_key("k"));
    EXPECT_EQ(pos.get_cur_idx(), ZPropPos::no_index);
    EXPECT_EQ(pos.get_cur_key(), "");
    pos.decend(5u);
    EXPECT_EQ(pos.get_cur_idx(), 5u);
    EXPECT_EQ(pos.get_cur_key(), "");
    // The key joins the level that already holds index 5, and the index survives.
    EXPECT_TRUE(pos.set_key("k"));
    EXPECT_EQ(pos.get_cur_idx(), 5u);
    EXPECT_EQ(pos.get_cur_key(), "k");
    pos.decend(std::string("m"));
    EXPECT_EQ(pos.get_cur_idx(), ZPropPos::no_index);
    // Two levels exist and ascend runs three times: the extra call on an empty position must do no
    // harm.
    pos.ascend();
    pos.ascend();
    pos.ascend();
    EXPECT_EQ(pos.get_cur_key(), "");
    pos.decend(1u);
    pos.reset();
    EXPECT_EQ(pos.get_cur_idx(), ZPropPos::no_index);
}

}  // namespace
