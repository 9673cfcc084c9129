/* The walk of a whole BSON document. See bson_walk.h. */
#include "bson_walk.h"

#include <string.h>

#include <new>

namespace {

/* A document still to be stepped over: its bytes inside the walked one. */
struct Span {
    const uint8_t* data;
    uint32_t len;
};

/* The documents still to walk, last in first out: a few in place, more
 * on the heap, released with the list. */
class Pending {
  public:
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (spans_ != in_place_) delete[] spans_;
    }
    bool push(Span span) {
        if (count_ == capacity_ && !grow()) return false;
        spans_[count_++] = span;
        return true;
    }
    bool pop(Span* span) {
        if (count_ == 0) return false;
        *span = spans_[--count_];
        return true;
    }

  private:
    bool grow() {
        size_t capacity = capacity_ * 2;
        Span* spans = new (std::nothrow) Span[capacity];
        if (!spans) return false;
        memcpy(spans, spans_, count_ * sizeof(Span));
        if (spans_ != in_place_) delete[] spans_;
        spans_ = spans;
        capacity_ = capacity;
        return true;
    }
    Span in_place_[32];
    Span* spans_ = in_place_;
    size_t count_ = 0;
    size_t capacity_ = sizeof in_place_ / sizeof in_place_[0];
};

} // namespace

BsonWalk bson_walk(const bson_t* doc) {
    Pending pending;
    pending.push(Span{bson_get_data(doc), doc->len});
    Span span;
    while (pending.pop(&span)) {
        /* The frame of a nested document (length field, final zero byte) is
         * checked here; stepping onto it only checked that it fits. */
        bson_iter_t it;
        if (!bson_iter_init_from_data(&it, span.data, span.len)) return BSON_WALK_BROKEN;
        while (bson_iter_next(&it)) {
            Span inner{nullptr, 0};
            switch (bson_iter_type(&it)) {
            case BSON_TYPE_DOCUMENT:
                bson_iter_document(&it, &inner.len, &inner.data);
                break;
            case BSON_TYPE_ARRAY:
                bson_iter_array(&it, &inner.len, &inner.data);
                break;
            case BSON_TYPE_CODEWSCOPE: {
                uint32_t code_len;
                bson_iter_codewscope(&it, &code_len, &inner.len, &inner.data);
                break;
            }
            default:
                continue;
            }
            if (!pending.push(inner)) return BSON_WALK_NO_MEMORY;
        }
        /* The iterator stops alike at the end and at a broken element; only
         * the latter leaves an error offset. */
        if (it.err_off) return BSON_WALK_BROKEN;
    }
    return BSON_WALK_WHOLE;
}
