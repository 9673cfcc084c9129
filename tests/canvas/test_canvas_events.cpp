// The event filter of a canvas that blocks the mouse: names and exact JSON
// texts of every reported event type, the rounding and scroll rules, the
// modifier and key names, and what is not reported.
#include "canvas_events.h"
#include "canvas_fixture.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

using Make = std::function<std::unique_ptr<QEvent>()>;

// Returns a factory rather than an event, so that each test can build a fresh event from the same
// case every time it sends one. The local position is passed as both the local and the window
// position, and the button is passed as both the changed button and the held buttons.
Make mouse(QEvent::Type type, Qt::MouseButton button, QPointF local, QPointF global,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return [=] {
        return std::make_unique<QMouseEvent>(type, local, local, global, button, button, mods,
                                             Qt::MouseEventNotSynthesized);
    };
}

// The default positions (1, 2) and (3, 4) are the ones that most scroll cases expect in their
// JSON. This helper takes the angle delta first, while QWheelEvent takes the pixel delta before
// the angle delta.
Make wheel(QPoint angle, QPoint pixels, QPointF local = {1, 2}, QPointF global = {3, 4}) {
    return [=] {
        return std::make_unique<QWheelEvent>(local, global, pixels, angle, Qt::NoButton,
                                             Qt::NoModifier, Qt::NoScrollPhase, false);
    };
}

Make key(QEvent::Type type, int code, Qt::KeyboardModifiers mods = Qt::NoModifier,
         QString text = {}, bool repeat = false) {
    return [=] { return std::make_unique<QKeyEvent>(type, code, mods, text, repeat); };
}

// When `name` is nullptr, the event must report nothing and `json` is not read.
struct Case {
    const char* what;
    Make make;
    const char* name; // nullptr: nothing reported
    const char* json;
};

// Group switch is included on purpose: the move case expects it to add no name. The expected names
// come in the fixed order shift, ctrl, alt, super, keypad, and meta is reported as "super".
const Qt::KeyboardModifiers allMods = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                      Qt::MetaModifier | Qt::KeypadModifier |
                                      Qt::GroupSwitchModifier;

const Case cases[] = {
    {"left press, mouse rounding",
     mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10.5, -2.6}, {110.5, -2.5}), "mousedown",
     R"({"button":0,"clicks":1,"global":[111,-2],"local":[11,-3],"mods":[]})"},
    {"right release", mouse(QEvent::MouseButtonRelease, Qt::RightButton, {1, 2}, {3, 4}), "mouseup",
     R"({"button":1,"global":[3,4],"local":[1,2],"mods":[]})"},
    {"middle is 3", mouse(QEvent::MouseButtonPress, Qt::MiddleButton, {0, 0}, {0, 0}), "mousedown",
     R"({"button":3,"clicks":1,"global":[0,0],"local":[0,0],"mods":[]})"},
    {"back is 7", mouse(QEvent::MouseButtonRelease, Qt::BackButton, {0, 0}, {0, 0}), "mouseup",
     R"({"button":7,"global":[0,0],"local":[0,0],"mods":[]})"},
    {"forward is 15", mouse(QEvent::MouseButtonPress, Qt::ForwardButton, {0, 0}, {0, 0}),
     "mousedown", R"({"button":15,"clicks":1,"global":[0,0],"local":[0,0],"mods":[]})"},
    {"further bit v is v - 1", mouse(QEvent::MouseButtonPress, Qt::ExtraButton4, {0, 0}, {0, 0}),
     "mousedown", R"({"button":63,"clicks":1,"global":[0,0],"local":[0,0],"mods":[]})"},
    {"move with every modifier in order, group switch adding nothing",
     mouse(QEvent::MouseMove, Qt::NoButton, {-0.5, 0.49}, {7, 8}, allMods), "mousemove",
     R"({"global":[7,8],"local":[0,0],"mods":["shift","ctrl","alt","super","keypad"]})"},
    {"one modifier", mouse(QEvent::MouseMove, Qt::NoButton, {0, 0}, {0, 0}, Qt::AltModifier),
     "mousemove", R"({"global":[0,0],"local":[0,0],"mods":["alt"]})"},
    {"key with modifiers and text",
     key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, "A"), "keydown",
     R"({"key":"A","mods":["shift","ctrl"],"repeat":false,"text":"A"})"},
    {"repeated key", key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true), "keydown",
     R"({"key":"A","mods":[],"repeat":true,"text":"a"})"},
    {"key up has no repeat", key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true), "keyup",
     R"({"key":"A","mods":[],"text":"a"})"},
    {"text escaped", key(QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::NoModifier, "\"\\"), "keydown",
     R"({"key":"\"","mods":[],"repeat":false,"text":"\"\\"})"},
    {"focus", [] { return std::make_unique<QFocusEvent>(QEvent::FocusIn); }, "focus", "{}"},
    {"blur", [] { return std::make_unique<QFocusEvent>(QEvent::FocusOut); }, "blur", "{}"},
    {"move", [] { return std::make_unique<QMoveEvent>(QPoint(5, -6), QPoint(1, 2)); }, "move",
     R"({"old_pos":[1,2],"pos":[5,-6]})"},
    {"resize", [] { return std::make_unique<QResizeEvent>(QSize(30, 40), QSize(10, 20)); },
     "resize", R"({"old_size":[10,20],"size":[30,40]})"},
    {"wheel step, positions truncated", wheel({0, 120}, {0, 0}, {10.5, -2.6}, {-10.5, 2.6}),
     "scroll", R"({"global":[-10,2],"local":[10,-2],"mods":[],"pixels":[0,15]})"},
    {"angle before pixels", wheel({0, 120}, {0, 7}), "scroll",
     R"({"global":[3,4],"local":[1,2],"mods":[],"pixels":[0,15]})"},
    {"pixels alone", wheel({0, 0}, {0, 7}), "scroll",
     R"({"global":[3,4],"local":[1,2],"mods":[],"pixels":[0,7]})"},
    {"-12 rounds to -1", wheel({0, -12}, {0, 0}), "scroll",
     R"({"global":[3,4],"local":[1,2],"mods":[],"pixels":[0,-1]})"},
    {"3 rounds to 0: no pixels", wheel({0, 3}, {0, 0}), "scroll",
     R"({"global":[3,4],"local":[1,2],"mods":[]})"},
    {"-4 rounds to 0, leaving the pixel delta", wheel({0, -4}, {2, 0}), "scroll",
     R"({"global":[3,4],"local":[1,2],"mods":[],"pixels":[2,0]})"},
    {"horizontal", wheel({-120, 0}, {0, 0}), "scroll",
     R"({"global":[3,4],"local":[1,2],"mods":[],"pixels":[-15,0]})"},
    {"double-click event itself",
     mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {0, 0}, {0, 0}), nullptr, nullptr},
    {"enter", [] { return std::make_unique<QEvent>(QEvent::Enter); }, nullptr, nullptr},
    {"leave", [] { return std::make_unique<QEvent>(QEvent::Leave); }, nullptr, nullptr},
};

// The boolean parameter is passed to om_canvas_new; the instantiation names true "Raster" and
// false "GL".
class CanvasEvents : public CanvasTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CanvasEvents, EachEventGivesItsNameAndExactJson) {
    OMCanvas* h = om_canvas_new(0, 0, 50, 50, GetParam(), recordDraw, recordEvent);
    ASSERT_NE(h, nullptr);
    // Events are reported only while the canvas blocks the mouse, as the test further down shows,
    // so this must succeed before any case is sent.
    ASSERT_TRUE(om_canvas_set_blocks_mouse(h, true));
    QWindow* w = CanvasTestAccess::window(h);
    for (const Case& c : cases) {
        // The recorder is cleared for each case so that the size check sees only the events of
        // this one case.
        Recorder::get().clear();
        std::unique_ptr<QEvent> e = c.make();
        // sendEvent delivers synchronously, so whatever the filter reports is already recorded
        // when the next line reads it.
        QCoreApplication::sendEvent(w, e.get());
        const auto events = Recorder::get().of(h).events;
        if (!c.name) {
            EXPECT_TRUE(events.empty()) << c.what;
            continue;
        }
        // An ASSERT here ends the whole test at the first case with the wrong count, so later
        // cases are not checked.
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].first, c.name) << c.what;
        EXPECT_EQ(events[0].second, c.json) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, CanvasEvents, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Raster" : "GL"; });

// Shift, ctrl, alt and every super or meta key have lowercase names. AltGr, hyper, dead keys, the
// compose key and unknown keys give the empty string. A letter key gives its character, as Eacute
// gives U+00C9. A failing code is printed in hex.
TEST_F(CanvasTest, KeyNames) {
    const struct {
        int code;
        const char* name;
    } names[] = {
        {Qt::Key_Shift, "shift"},   {Qt::Key_Control, "ctrl"},  {Qt::Key_Meta, "super"},
        {Qt::Key_Alt, "alt"},       {Qt::Key_Super_L, "super"}, {Qt::Key_Super_R, "super"},
        {Qt::Key_A, "A"},           {Qt::Key_F1, "F1"},         {Qt::Key_Space, "Space"},
        {Qt::Key_Return, "Return"}, {Qt::Key_AltGr, ""},        {Qt::Key_Hyper_L, ""},
        {Qt::Key_Dead_Grave, ""},   {Qt::Key_Multi_key, ""},    {Qt::Key_unknown, ""},
        {Qt::Key_Eacute, "\u00c9"},
    };
    for (const auto& n : names)
        EXPECT_EQ(canvasKeyName(n.code), QString::fromUtf8(n.name)) << std::hex << n.code;
}

// The recorder is never cleared in this test, so the counts are cumulative. Zero events after the
// first round, then exactly one after a move, then still one after a second full round.
TEST_F(CanvasTest, NothingIsReportedWhileNotBlockingAndAfterBlockingEnds) {
    OMCanvas* h = om_canvas_new(0, 0, 50, 50, true, recordDraw, recordEvent);
    QWindow* w = CanvasTestAccess::window(h);
    const auto sendAll = [&] {
        for (const Case& c : cases) {
            std::unique_ptr<QEvent> e = c.make();
            QCoreApplication::sendEvent(w, e.get());
        }
    };
    sendAll();
    EXPECT_TRUE(Recorder::get().of(h).events.empty());
    om_canvas_set_blocks_mouse(h, true);
    // Turning blocking on twice must not install the filter twice; otherwise the single move below
    // would be counted twice.
    om_canvas_set_blocks_mouse(h, true); // installed once: each event reported once
    QMoveEvent move(QPoint(1, 1), QPoint(0, 0));
    QCoreApplication::sendEvent(w, &move);
    EXPECT_EQ(Recorder::get().of(h).events.size(), 1u);
    // After blocking ends, none of the cases may add to the one event already recorded.
    om_canvas_set_blocks_mouse(h, false);
    sendAll();
    EXPECT_EQ(Recorder::get().of(h).events.size(), 1u);
}

// A null event callback is kept and skipped, not refused.
TEST_F(CanvasTest, ANullEventCallbackIsSkipped) {
    OMCanvas* h = om_canvas_new(0, 0, 50, 50, true, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(om_canvas_set_blocks_mouse(h, true));
    for (const Case& c : cases) {
        std::unique_ptr<QEvent> e = c.make();
        QCoreApplication::sendEvent(CanvasTestAccess::window(h), e.get());
    }
    // The canvas must still be listed as live after every case has been sent through the null
    // callback.
    EXPECT_TRUE(liveCanvases.contains(h));
}

// A real, exposed window is used so that QTest's double click is delivered as a native sequence.
// The expected presses report clicks 1 and then 2.
TEST_F(CanvasTest, DoubleClickGivesClicksOneThenTwo) {
    OMCanvas* h = om_canvas_new(20, 20, 100, 100, true, recordDraw, recordEvent);
    om_canvas_set_blocks_mouse(h, true);
    om_canvas_show(h);
    QWindow* w = CanvasTestAccess::window(h);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // This drops whatever was recorded while the window was being shown, so that only the double
    // click is left.
    Recorder::get().clear();
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    std::vector<std::string> seen;
    // Each JSON text is cut just before `,"global"` so that positions are ignored. For example,
    // `{"button":0,"clicks":1,"global":...` becomes `{"button":0,"clicks":1`.
    for (const auto& e : Recorder::get().of(h).events)
        if (e.first == "mousedown" || e.first == "mouseup")
            seen.push_back(e.first + " " + e.second.substr(0, e.second.find(",\"global")));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(mousedown {"button":0,"clicks":1)", R"(mouseup {"button":0)",
                        R"(mousedown {"button":0,"clicks":2)", R"(mouseup {"button":0)"}));
}

} // namespace
