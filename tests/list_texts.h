#pragma once
// What the setup's lists hold, in list order, as strings to compare.
#include <string>
#include <vector>
#include "format/setup_data.h"

inline std::vector<std::string> fileNamesOf(const FileNameList& list)
{
    std::vector<std::string> names;
    for (const FileNameNode* node = list.head; node; node = node->next)
        names.push_back(node->name);
    return names;
}

inline std::vector<std::string> linkPathsOf(const LinkList& list)
{
    std::vector<std::string> paths;
    for (const LinkNode* node = list.nodes.head; node; node = node->next)
        paths.push_back(node->path);
    return paths;
}
