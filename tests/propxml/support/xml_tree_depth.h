#ifndef ZARN_TESTS_PROPXML_XML_TREE_DEPTH_H
#define ZARN_TESTS_PROPXML_XML_TREE_DEPTH_H

// Shared by the property XML tests and fuzz target (header only: the fuzz
// target links the library alone).

#include <tinyxml.h>

#include <algorithm>
#include <utility>
#include <vector>

// The depth of the elements below node in a parsed tree, measured without
// recursion (a tree too deep for the parser's own recursion can still be
// measured).
inline int xml_tree_depth(const TiXmlNode& node)
{
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending{{&node, 0}};
    while (!pending.empty()) {
        const auto [next, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlElement* child = next->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            pending.push_back({child, depth + 1});
    }
    return deepest;
}

#endif
