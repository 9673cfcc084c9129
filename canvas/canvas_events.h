// What a canvas that blocks the mouse tells the scripts about its events:
// the event filter both window kinds share.
//
// Ten event types are reported, each as one call of the event callback with
// an event name and a compact JSON object (members in the ascending order of
// their keys); every other event, and every event of a canvas whose callback
// is null, passes without a call. The filter never consumes an event.
#pragma once

#include "om_canvas.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

class QEvent;
class QInputEvent;

// The names of the modifiers held, in the order shift, ctrl, alt, super,
// keypad; others add nothing.
QJsonArray modifierNames(const QInputEvent* event);

// The name of a key code: "shift", "ctrl", "alt", "super" (both Meta and
// the Super keys X11 reports) or Qt's portable text of the code alone; ""
// when that text is empty or not valid text.
QString canvasKeyName(int key);

// The event's name and JSON text; false for the events that are not reported.
bool canvasEventText(const QEvent* event, const char** name, QByteArray* json);

// The body of both windows' eventFilter: calls the callback when there is
// one and the event is reported, then, after a "mousedown", calls the
// platform's hook when `focused` (read after the callback, which may change
// it) is false. GUI thread.
void canvasReportEvent(OMCanvas* handle, om_canvas_event_cb callback, const bool& focused,
                       const QEvent* event);
