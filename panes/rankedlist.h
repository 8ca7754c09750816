#pragma once

#include <QtGlobal>

// An ordered list of nodes that the nodes themselves carry (the node type derives from
// RankedList<Owner>::Node), in which finding the n-th node, finding a node's position,
// finding the list that holds a node, inserting or removing a node anywhere and cutting
// a run of nodes out of one list onto the end of another each cost the logarithm of the
// list's length, not its length. A list that a server fills one row at a time in any
// order would otherwise pay for every row already there at every new one.
//
// A randomised balanced tree (a treap keyed by position): each node holds the size of
// its subtree; the root knows its list, and the list knows its owner. Nodes are not
// owned by the list. Single thread.
template<typename Owner>
class RankedList
{
public:
    struct Node
    {
        Node *left = nullptr;
        Node *right = nullptr;
        Node *up = nullptr;
        RankedList *list = nullptr;   // kept on the root only
        quint32 priority = 0;
        int size = 1;
    };

    explicit RankedList(Owner *owner) : m_owner(owner) {}
    RankedList(const RankedList &) = delete;
    RankedList &operator=(const RankedList &) = delete;

    Owner *owner() const { return m_owner; }
    int size() const { return sizeOf(m_root); }
    bool isEmpty() const { return !m_root; }

    // The node at position index, null when out of range.
    Node *at(int index) const
    {
        Node *node = m_root;
        while (node) {
            const int left = sizeOf(node->left);
            if (index < left) {
                node = node->left;
            } else if (index == left) {
                return node;
            } else {
                index -= left + 1;
                node = node->right;
            }
        }
        return nullptr;
    }

    // The position of a node in the list that holds it.
    static int indexOf(const Node *node)
    {
        int index = sizeOf(node->left);
        for (; node->up; node = node->up)
            if (node->up->right == node)
                index += sizeOf(node->up->left) + 1;
        return index;
    }

    // The list that holds a node, null when none does.
    static RankedList *listOf(const Node *node)
    {
        while (node->up)
            node = node->up;
        return node->list;
    }

    void insert(int index, Node *node)
    {
        node->left = node->right = node->up = nullptr;
        node->list = nullptr;
        node->size = 1;
        node->priority = nextPriority();
        Node *head = nullptr;
        Node *tail = nullptr;
        split(m_root, index, head, tail);
        setRoot(merge(merge(head, node), tail));
    }

    void remove(Node *node)
    {
        const int index = indexOf(node);
        Node *head = nullptr;
        Node *rest = nullptr;
        Node *one = nullptr;
        Node *tail = nullptr;
        split(m_root, index, head, rest);
        split(rest, 1, one, tail);
        setRoot(merge(head, tail));
        node->left = node->right = node->up = nullptr;
        node->list = nullptr;
        node->size = 1;
    }

    // How many nodes from position `from` on satisfy pred, for a pred that holds for a
    // leading run of them and for none after it.
    template<typename Pred>
    int leadingRun(int from, Pred pred) const
    {
        return leadingRun(m_root, from, pred);
    }

    // Moves the nodes at positions [from, from + count) onto the end of `to`, in order.
    void moveRunTo(int from, int count, RankedList &to)
    {
        if (count <= 0)
            return;
        Node *head = nullptr;
        Node *rest = nullptr;
        Node *run = nullptr;
        Node *tail = nullptr;
        split(m_root, from, head, rest);
        split(rest, count, run, tail);
        setRoot(merge(head, tail));
        to.setRoot(merge(to.m_root, run));
    }

    // Every node in order; the list may not change meanwhile.
    template<typename Visit>
    void forEach(Visit visit) const
    {
        forEach(m_root, visit);
    }

    // Forgets every node (they are not touched).
    void reset() { m_root = nullptr; }

private:
    static int sizeOf(const Node *node) { return node ? node->size : 0; }

    static void refresh(Node *node)
    {
        node->size = 1 + sizeOf(node->left) + sizeOf(node->right);
        if (node->left)
            node->left->up = node;
        if (node->right)
            node->right->up = node;
    }

    // Into the first `count` nodes and the rest.
    static void split(Node *node, int count, Node *&head, Node *&tail)
    {
        if (!node) {
            head = tail = nullptr;
            return;
        }
        node->up = nullptr;
        if (sizeOf(node->left) < count) {
            Node *rightHead = nullptr;
            split(node->right, count - sizeOf(node->left) - 1, rightHead, tail);
            node->right = rightHead;
            refresh(node);
            head = node;
        } else {
            Node *leftTail = nullptr;
            split(node->left, count, head, leftTail);
            node->left = leftTail;
            refresh(node);
            tail = node;
        }
        if (head)
            head->up = nullptr;
        if (tail)
            tail->up = nullptr;
    }

    static Node *merge(Node *head, Node *tail)
    {
        if (!head)
            return tail;
        if (!tail)
            return head;
        if (head->priority > tail->priority) {
            head->right = merge(head->right, tail);
            refresh(head);
            head->up = nullptr;
            return head;
        }
        tail->left = merge(head, tail->left);
        refresh(tail);
        tail->up = nullptr;
        return tail;
    }

    template<typename Pred>
    static int leadingRunAll(const Node *node, Pred pred)
    {
        int count = 0;
        while (node) {
            if (pred(static_cast<Owner *>(const_cast<Node *>(node)))) {
                count += sizeOf(node->left) + 1;
                node = node->right;
            } else {
                node = node->left;
            }
        }
        return count;
    }

    template<typename Pred>
    static int leadingRun(const Node *node, int skip, Pred pred)
    {
        // The run within this subtree from its position `skip` on.
        int count = 0;
        while (node) {
            const int left = sizeOf(node->left);
            if (skip > left) {
                skip -= left + 1;
                node = node->right;
                continue;
            }
            if (skip < left) {
                const int inLeft = leadingRun(node->left, skip, pred);
                if (inLeft < left - skip)
                    return count + inLeft;
                count += inLeft;
            }
            if (!pred(static_cast<Owner *>(const_cast<Node *>(node))))
                return count;
            ++count;
            return count + leadingRunAll(node->right, pred);
        }
        return count;
    }

    template<typename Visit>
    static void forEach(Node *node, Visit &visit)
    {
        while (node) {
            forEach(node->left, visit);
            Node *right = node->right;
            visit(static_cast<Owner *>(node));
            node = right;
        }
    }

    void setRoot(Node *root)
    {
        m_root = root;
        if (root) {
            root->up = nullptr;
            root->list = this;
        }
    }

    // Priorities only have to be unrelated to positions; a mixed counter gives that and
    // the same shapes on every run.
    quint32 nextPriority()
    {
        quint32 x = ++m_counter * 0x9E3779B9u + quint32(quintptr(this));
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        x *= 0xC2B2AE35u;
        x ^= x >> 16;
        return x;
    }

    Owner *m_owner;
    Node *m_root = nullptr;
    quint32 m_counter = 0;
};
