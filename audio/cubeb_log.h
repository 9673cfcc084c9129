/* The forwarder that om_cubeb_set_log_callback registers with cubeb. */
#ifndef ORMIX_CUBEB_LOG_H
#define ORMIX_CUBEB_LOG_H

extern "C" {
/* cubeb's log callback: formats the line into a heap string of exactly its
 * length (measured first) and calls the stored script callback with it,
 * releasing the string afterwards. Nothing happens when no callback is
 * stored; a line that cannot be formatted or allocated is dropped. Runs on
 * the logging thread. */
void om_cubeb_log_forward(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}

#endif
