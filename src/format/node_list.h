#pragma once
// Singly linked lists of separately allocated nodes, appended at the tail.
// Nodes live until the process ends; only the tools and fuzzers release them.
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <typename Node>
struct NodeList {
    Node* head;
    Node* tail;
};

// Allocates a zeroed node and appends it; null when memory is exhausted.
template <typename Node>
Node* appendNode(NodeList<Node>& list)
{
    Node* node = static_cast<Node*>(calloc(1, sizeof(Node)));
    if (!node)
        return nullptr;
    if (list.tail)
        list.tail->next = node;
    else
        list.head = node;
    list.tail = node;
    return node;
}

template <typename Node>
void releaseNodes(NodeList<Node>& list)
{
    Node* node = list.head;
    while (node) {
        Node* next = node->next;
        free(node);
        node = next;
    }
    list.head = list.tail = nullptr;
}

template <typename Node>
unsigned countNodes(const NodeList<Node>& list)
{
    unsigned n = 0;
    for (const Node* node = list.head; node; node = node->next)
        ++n;
    return n;
}

// Copies text into a fixed field, always terminated, cut at the field's width.
// A source that is itself a fixed field is never read past its own width.
template <size_t N, typename Source>
void copyField(char (&field)[N], const Source& source)
{
    size_t limit = N - 1;
    if constexpr (std::is_array_v<Source>)
        limit = std::extent_v<Source> < limit ? std::extent_v<Source> : limit;
    const char* text = source;
    size_t len = strnlen(text, limit);
    memcpy(field, text, len);
    field[len] = '\0';
}
