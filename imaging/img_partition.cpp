/* img_partition.cpp - equivalence classes by union-find.
 *
 * Every ordered pair (i, j), i != j, is offered to the predicate once, in
 * row order of i then j. A true answer joins the two classes by rank, and
 * both search paths are compressed onto the new root. Numbering then walks
 * the elements in order, so a class's number is fixed by its first element
 * and does not depend on how the unions went. A numbered root keeps its
 * number as the complement in its rank field (negative = numbered).
 */
#include "img_partition.h"

#include <stdlib.h>

namespace {

struct Node {
    Node* parent; /* NULL for a root */
    const uint8_t* elem;
    int32_t rank; /* >= 0 while joining; ~class number once numbered */
};

Node* root_of(Node* n) {
    while (n->parent)
        n = n->parent;
    return n;
}

void compress(Node* n, Node* root) {
    while (n != root) {
        Node* up = n->parent;
        if (!up) break;
        n->parent = root;
        n = up;
    }
}

} // namespace

int img_array_partition(img_array* elems, img_array** classes, img_same_class_fn same, void* data) {
    int32_t n = elems->count;
    Node* nodes = (Node*)malloc(sizeof(Node) * (size_t)(n > 0 ? n : 1));
    if (!nodes) return -1;
    img_array* out = *classes;
    if (!out) {
        out = img_array_create((int)sizeof(int32_t), n);
        if (!out) {
            free(nodes);
            return -1;
        }
        *classes = out;
    }
    out->count = 0;

    for (int32_t k = 0; k < n; k++)
        nodes[k] = Node{nullptr, elems->data + (size_t)k * (size_t)elems->elem_size, 0};

    for (int32_t i = 0; i < n; i++) {
        Node* root_i = root_of(&nodes[i]);
        for (int32_t j = 0; j < n; j++) {
            if (j == i || !same(nodes[i].elem, nodes[j].elem, data)) continue;
            Node* root_j = root_of(&nodes[j]);
            if (root_j == root_i) continue;
            if (root_i->rank <= root_j->rank) {
                if (root_i->rank == root_j->rank) root_j->rank++;
                root_i->parent = root_j;
                root_i = root_j;
            } else {
                root_j->parent = root_i;
            }
            compress(&nodes[j], root_i);
            compress(&nodes[i], root_i);
        }
    }

    int32_t next = 0;
    for (int32_t k = 0; k < n; k++) {
        Node* root = root_of(&nodes[k]);
        if (root->rank >= 0) root->rank = ~next++;
        int32_t number = ~root->rank;
        if (img_array_append(out, &number) != 0) {
            free(nodes);
            return -1;
        }
    }
    free(nodes);
    return next;
}
