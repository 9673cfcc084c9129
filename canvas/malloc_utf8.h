// Texts handed to the scripts, which release them with the C library's
// free (re-exported as `free`).
#pragma once

class QByteArray;

// A malloc'd copy of `utf8` with its terminating zero; null when memory
// runs out.
char* mallocUtf8(const QByteArray& utf8);
