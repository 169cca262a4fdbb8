#pragma once
// Singly linked lists of separately allocated nodes, appended at the tail.
// Nodes live until the process ends; only the tools and fuzzers release them.
#include <cstdlib>
#include <cstring>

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
template <size_t N>
void copyField(char (&field)[N], const char* text)
{
    size_t len = strnlen(text, N - 1);
    memcpy(field, text, len);
    field[len] = '\0';
}
