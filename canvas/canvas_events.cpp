// Event names and JSON texts of the canvas event filter.
#include "canvas_events.h"

#include "WindowHelpers.h"
#include "canvas_convert.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWheelEvent>

namespace {

QJsonArray pair(int a, int b) {
    return QJsonArray{a, b};
}

// Mouse positions are rounded, wheel positions truncated: x = 10.5 gives 11 here and 10 in
// truncated.
QJsonArray rounded(const QPointF& p) {
    return pair(canvas_round(p.x()), canvas_round(p.y()));
}

QJsonArray truncated(const QPointF& p) {
    return pair(canvas_to_int(p.x()), canvas_to_int(p.y()));
}

QJsonObject mouseObject(const QMouseEvent* e, bool withButton) {
    QJsonObject o{{"global", rounded(e->screenPos())},
                  {"local", rounded(e->localPos())},
                  {"mods", modifierNames(e)}};
    // Qt's button bits less one: left (1) gives 0, right (2) gives 1, middle (4) gives 3.
    if (withButton) o.insert("button", int(e->button()) - 1);
    return o;
}

// The rounded angle delta (in degrees) before the pixel delta; none when
// both are zero.
QJsonObject scrollObject(const QWheelEvent* e) {
    QJsonObject o{{"global", truncated(e->globalPosition())},
                  {"local", truncated(e->position())},
                  {"mods", modifierNames(e)}};
    const QPoint angle = e->angleDelta();
    // angleDelta is in eighths of a degree: 120 gives 15, and -60 gives -7.5, which rounds up to
    // -7.
    const int dx = canvas_round(angle.x() / 8.0);
    const int dy = canvas_round(angle.y() / 8.0);
    const QPoint pixels = e->pixelDelta();
    // The key is "pixels" even when it holds degrees; an angle of (0, 3) rounds to (0, 0), so the
    // pixel delta is used if it is not null.
    if (dx != 0 || dy != 0)
        o.insert("pixels", pair(dx, dy));
    else if (!pixels.isNull())
        o.insert("pixels", pair(pixels.x(), pixels.y()));
    return o;
}

QJsonObject keyObject(const QKeyEvent* e, bool withRepeat) {
    QJsonObject o{
        {"key", canvasKeyName(e->key())}, {"mods", modifierNames(e)}, {"text", e->text()}};
    // Only key presses carry repeat; text is the characters Qt says were typed, which may be
    // empty.
    if (withRepeat) o.insert("repeat", e->isAutoRepeat());
    return o;
}

// Qt gives codes without a name (dead keys, AltGr, Hyper...) a text with a
// lone surrogate.
bool validText(const QString& text) {
    // An empty text also fails, so a code whose portable text is empty gets "".
    return !text.isEmpty() && text.isValidUtf16() && !text.contains(QChar::ReplacementCharacter);
}

} // namespace

QJsonArray modifierNames(const QInputEvent* event) {
    // The table's order fixes the order of the names in the array, whatever bits are set.
    static const struct {
        Qt::KeyboardModifier bit;
        const char* name;
    } names[] = {{Qt::ShiftModifier, "shift"},
                 {Qt::ControlModifier, "ctrl"},
                 {Qt::AltModifier, "alt"},
                 {Qt::MetaModifier, "super"},
                 {Qt::KeypadModifier, "keypad"}};
    QJsonArray out;
    const Qt::KeyboardModifiers mods = event->modifiers();
    for (const auto& n : names)
        if (mods & n.bit) out.append(QLatin1String(n.name));
    return out;
}

QString canvasKeyName(int key) {
    // Checked before QKeySequence so that Meta and both Super codes share the name super.
    switch (key) {
    case Qt::Key_Shift:
        return "shift";
    case Qt::Key_Control:
        return "ctrl";
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return "super";
    case Qt::Key_Alt:
        return "alt";
    }
    // PortableText gives the same text on every platform.
    const QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    return validText(text) ? text : QString();
}

// name and json are written only for reported events; on false both are left as they were.
bool canvasEventText(const QEvent* event, const char** name, QByteArray* json) {
    QJsonObject o;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<const QMouseEvent*>(event);
        *name = "mousedown";
        o = mouseObject(e, true);
        // & binds before ?:, so a press that Qt marks as made from a double click counts 2 clicks,
        // any other 1.
        o.insert("clicks", e->flags() & Qt::MouseEventCreatedDoubleClick ? 2 : 1);
        break;
    }
    case QEvent::MouseButtonRelease:
        *name = "mouseup";
        o = mouseObject(static_cast<const QMouseEvent*>(event), true);
        break;
    case QEvent::MouseMove:
        *name = "mousemove";
        o = mouseObject(static_cast<const QMouseEvent*>(event), false);
        break;
    case QEvent::KeyPress:
        *name = "keydown";
        o = keyObject(static_cast<const QKeyEvent*>(event), true);
        break;
    case QEvent::KeyRelease:
        *name = "keyup";
        o = keyObject(static_cast<const QKeyEvent*>(event), false);
        break;
    // Focus events carry no data: the fixed text "{}" is returned without building a JSON
    // document.
    case QEvent::FocusIn:
        *name = "focus";
        *json = "{}";
        return true;
    case QEvent::FocusOut:
        *name = "blur";
        *json = "{}";
        return true;
    case QEvent::Move: {
        auto* e = static_cast<const QMoveEvent*>(event);
        *name = "move";
        // Move and resize positions and sizes are ints already and go out unrounded.
        o = QJsonObject{{"old_pos", pair(e->oldPos().x(), e->oldPos().y())},
                        {"pos", pair(e->pos().x(), e->pos().y())}};
        break;
    }
    case QEvent::Resize: {
        auto* e = static_cast<const QResizeEvent*>(event);
        *name = "resize";
        o = QJsonObject{{"old_size", pair(e->oldSize().width(), e->oldSize().height())},
                        {"size", pair(e->size().width(), e->size().height())}};
        break;
    }
    case QEvent::Wheel:
        *name = "scroll";
        o = scrollObject(static_cast<const QWheelEvent*>(event));
        break;
    default:
        return false;
    }
    *json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return true;
}

void canvasReportEvent(OMCanvas* handle, om_canvas_event_cb callback, const bool& focused,
                       const QEvent* event) {
    // Without a callback nothing is built.
    if (!callback) return;
    const char* name = nullptr;
    QByteArray json;
    if (!canvasEventText(event, &name, &json)) return;
    callback(handle, name, json.constData());
    // Every other event, and any press on a focused canvas, stops here.
    if (event->type() != QEvent::MouseButtonPress || focused) return;
    WindowHelpers::canvasPressedUnfocused();
}
