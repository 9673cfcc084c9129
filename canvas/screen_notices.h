// Screen records and the notices that carry them to the scripts' screen
// callback. Everything here runs on the GUI thread: the stored callback and
// the connection state are touched nowhere else, so they need no lock.
#pragma once

#include "om_screen.h"

#include <QList>

class QScreen;

// A new record of `screen`: zero-filled, then every field set; the four
// strings are malloc'ed UTF-8 copies, "" when Qt knows nothing. Null when
// an allocation fails. Release with freeScreenInfo.
om_screen_info* makeScreenInfo(QScreen* screen);
// Releases a record and its strings; null does nothing.
void freeScreenInfo(om_screen_info* info);

// Builds the records of `screens`, calls the stored callback with `event`
// and the null-terminated list, then releases them. Does nothing while the
// stored callback is null; sends nothing when a record cannot be allocated.
void sendScreenNotice(const char* event, const QList<QScreen*>& screens);
// "screen_layout" with every screen, in the application's screen order.
void sendScreenLayout();

// Stores `callback`; on the first call connects the application's screen
// signals and the six per-screen notices of every screen present; then
// sends "screen_layout". The GUI-thread body of om_screen_set_cb.
void setScreenCallback(om_screen_cb callback);
