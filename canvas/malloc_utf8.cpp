// Texts handed to the scripts.
#include "malloc_utf8.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

char* mallocUtf8(const QByteArray& utf8) {
    // The size + 1 bytes take the zero QByteArray keeps after its data: "abc" copies 4 bytes.
    char* copy = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    if (copy) std::memcpy(copy, utf8.constData(), size_t(utf8.size()) + 1);
    return copy;
}
