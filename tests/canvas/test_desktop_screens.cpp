// Screen records and notices, on an X server with two screens: 1920 x 1080
// (primary) and 1280 x 1024, both at the origin of their own X screen. The
// X server cannot add screens or change modes at run time, so changes are
// made by emitting Qt's own screen signals on the real screens.
#include "om_screen.h"

#include "desktop_test_support.h"

#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Holds one screen's values copied out of an om_screen_info during the callback, with the strings
// copied into owned std::string values, so nothing the tests read later points into the list.
struct Record {
    double rect[4];
    double visible_rect[4];
    int depth;
    double dpr;
    double dpi, dpi_x, dpi_y;
    bool stringsSet; // no string was null
    // When stringsSet is false these stay empty, so an empty name here may also mean a null one.
    std::string manufacturer, model, name, serial;
    double size[2];
    double refresh_rate;
    int primary;
    void* handle;
};

// One callback invocation: its event name, the screens in list order, and whether it ran on the
// GUI thread.
struct Notice {
    std::string event;
    std::vector<Record> screens;
    bool onGuiThread;
};

// What each callback heard; written on the GUI thread, read by the tests.
QMutex heardLock;
// Two lists, so the replacement test can show that the callback set first hears nothing after the
// second one is set.
std::vector<Notice> heardA, heardB;

// Copies everything before taking the lock, so the lock is held only for the push; onGuiThread is
// judged at the moment the callback runs.
void record(std::vector<Notice>& heard, const char* event, om_screen_info** list) {
    Notice notice{event, {}, QThread::currentThread() == qApp->thread()};
    // Walks the list up to its null pointer; a list holding only the null pointer gives a notice
    // with no screens.
    for (om_screen_info** it = list; *it; ++it) {
        const om_screen_info& s = **it;
        Record r{};
        std::copy(s.rect, s.rect + 4, r.rect);
        std::copy(s.visible_rect, s.visible_rect + 4, r.visible_rect);
        r.depth = s.depth;
        r.dpr = s.dpr;
        r.dpi = s.dpi;
        r.dpi_x = s.dpi_x;
        r.dpi_y = s.dpi_y;
        // Building a std::string from a null char pointer is undefined, so the four strings are
        // copied only when none is null.
        r.stringsSet = s.manufacturer && s.model && s.name && s.serial;
        if (r.stringsSet) {
            r.manufacturer = s.manufacturer;
            r.model = s.model;
            r.name = s.name;
            r.serial = s.serial;
        }
        std::copy(s.size, s.size + 2, r.size);
        r.refresh_rate = s.refresh_rate;
        r.primary = s.primary;
        r.handle = s.handle;
        notice.screens.push_back(r);
    }
    QMutexLocker lock(&heardLock);
    heard.push_back(notice);
}

void callbackA(const char* event, om_screen_info** list) {
    record(heardA, event, list);
}
void callbackB(const char* event, om_screen_info** list) {
    record(heardB, event, list);
}

// Empties the list under the lock and returns what was in it, so each call sees only the notices
// since the previous one; tests call it right after om_screen_set_cb to drop the first
// screen_layout.
std::vector<Notice> taken(std::vector<Notice>& heard) {
    QMutexLocker lock(&heardLock);
    std::vector<Notice> copy;
    copy.swap(heard);
    return copy;
}

// QList::value gives a null pointer for an index past the end, rather than reading out of range.
QScreen* screenAt(int index) {
    return QGuiApplication::screens().value(index);
}

// Exact comparison: the expected values are whole numbers, which a double holds without rounding.
void expectRect(const double* rect, double x, double y, double w, double h) {
    EXPECT_EQ(rect[0], x);
    EXPECT_EQ(rect[1], y);
    EXPECT_EQ(rect[2], w);
    EXPECT_EQ(rect[3], h);
}

} // namespace

// Offsets the scripts read the raw record by: two arrays of four doubles take 0 to 64, the int
// depth sits at 64, and dpr sits at 72 after 4 bytes of padding. size is two doubles from 136, so
// refresh_rate is at 152, and handle sits at 168 after the int primary and its padding.
TEST(ScreenRecord, FieldsSitWhereTheScriptsReadThem) {
    struct Field {
        const char* name;
        size_t offset;
        size_t expected;
    };
    const Field fields[] = {
        {"rect", offsetof(om_screen_info, rect), 0},
        {"visible_rect", offsetof(om_screen_info, visible_rect), 32},
        {"depth", offsetof(om_screen_info, depth), 64},
        {"dpr", offsetof(om_screen_info, dpr), 72},
        {"dpi", offsetof(om_screen_info, dpi), 80},
        {"dpi_x", offsetof(om_screen_info, dpi_x), 88},
        {"dpi_y", offsetof(om_screen_info, dpi_y), 96},
        {"manufacturer", offsetof(om_screen_info, manufacturer), 104},
        {"model", offsetof(om_screen_info, model), 112},
        {"name", offsetof(om_screen_info, name), 120},
        {"serial", offsetof(om_screen_info, serial), 128},
        {"size", offsetof(om_screen_info, size), 136},
        {"refresh_rate", offsetof(om_screen_info, refresh_rate), 152},
        {"primary", offsetof(om_screen_info, primary), 160},
        {"handle", offsetof(om_screen_info, handle), 168},
    };
    for (const Field& field : fields)
        EXPECT_EQ(field.offset, field.expected) << field.name;
    // 168 for handle plus its 8 bytes gives 176.
    EXPECT_EQ(sizeof(om_screen_info), 176u);
}

// The notice is taken straight after om_screen_set_cb with no wait, so the first layout must
// already have been delivered when the call returns.
TEST(ScreenLayout, FirstCallDeliversBothScreensOnTheGuiThreadBeforeReturning) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    om_screen_set_cb(callbackA);
    const std::vector<Notice> heard = taken(heardA);
    ASSERT_EQ(heard.size(), 1u);
    const Notice& layout = heard[0];
    EXPECT_EQ(layout.event, "screen_layout");
    EXPECT_TRUE(layout.onGuiThread);
    ASSERT_EQ(layout.screens.size(), 2u);

    const Record& first = layout.screens[0];
    const Record& second = layout.screens[1];
    expectRect(first.rect, 0, 0, 1920, 1080);
    expectRect(second.rect, 0, 0, 1280, 1024);
    expectRect(first.visible_rect, 0, 0, 1920, 1080);
    // Exactly one screen is primary, and it is the first in the list.
    EXPECT_EQ(first.primary + second.primary, 1);
    EXPECT_EQ(first.primary, 1);
    // Records follow the order of QGuiApplication::screens(), so index i is compared with screen
    // i.
    QScreen* screens[2] = {screenAt(0), screenAt(1)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Record& r = layout.screens[size_t(i)];
        QScreen* screen = screens[i];
        EXPECT_TRUE(r.stringsSet);
        EXPECT_EQ(r.name, screen->name().toStdString());
        EXPECT_EQ(r.manufacturer, screen->manufacturer().toStdString());
        EXPECT_EQ(r.serial, screen->serialNumber().toStdString());
        EXPECT_EQ(r.depth, 24);
        EXPECT_EQ(r.dpr, 1.0);
        EXPECT_EQ(r.dpi, screen->physicalDotsPerInch());
        EXPECT_EQ(r.dpi_x, screen->physicalDotsPerInchX());
        EXPECT_EQ(r.dpi_y, screen->physicalDotsPerInchY());
        EXPECT_EQ(r.size[0], screen->physicalSize().width());
        EXPECT_EQ(r.size[1], screen->physicalSize().height());
        EXPECT_EQ(r.refresh_rate, screen->refreshRate());
        EXPECT_EQ(r.handle, static_cast<void*>(screen->handle()));
    }
    EXPECT_NE(first.handle, second.handle);
}

// If the second call connected the signals again, the primaryScreenChanged below would reach
// callbackB twice rather than once.
TEST(ScreenLayout, ASecondCallReplacesTheCallbackAndConnectsNothingAgain) {
    om_screen_set_cb(callbackA);
    om_screen_set_cb(callbackB);
    ASSERT_EQ(taken(heardA).size(), 1u);
    std::vector<Notice> heard = taken(heardB);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, "screen_layout");

    onGui([] { emit qGuiApp->primaryScreenChanged(screenAt(0)); });
    heard = taken(heardB);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, "screen_layout");
    EXPECT_EQ(heard[0].screens.size(), 2u);
    // callbackA, once replaced, hears none of the later signals.
    EXPECT_TRUE(taken(heardA).empty());

    onGui([] { emit qGuiApp->screenRemoved(screenAt(1)); });
    EXPECT_EQ(taken(heardB).size(), 1u);
}

// Screens present at the first call get their notices too, each once, with
// the changed screen's record; "dpi" follows the logical dots per inch
// while the record carries the physical ones.
TEST(ScreenNotices, EachScreenSignalSendsItsEventOnceWithThatScreensRecord) {
    // Each row pairs an event name with a signal emitted on the second screen.
    struct Row {
        const char* event;
        std::function<void(QScreen*)> emitChange;
    };
    const Row rows[] = {
        {"visible_rect", [](QScreen* s) { emit s->availableGeometryChanged(QRect(0, 0, 1, 1)); }},
        {"rect", [](QScreen* s) { emit s->geometryChanged(QRect(0, 0, 1, 1)); }},
        {"dpi", [](QScreen* s) { emit s->logicalDotsPerInchChanged(144); }},
        {"orientation", [](QScreen* s) { emit s->orientationChanged(Qt::PortraitOrientation); }},
        {"size", [](QScreen* s) { emit s->physicalSizeChanged(QSizeF(10, 10)); }},
        {"refresh_rate", [](QScreen* s) { emit s->refreshRateChanged(30); }},
    };
    om_screen_set_cb(callbackA);
    taken(heardA);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        // The signal arguments are dummy values such as QRect(0, 0, 1, 1), yet the record still
        // shows 1280 x 1024; the record is read from the screen itself, not from the signal.
        onGui([&] { row.emitChange(screenAt(1)); });
        std::vector<Notice> heard = taken(heardA);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].event, row.event);
        EXPECT_TRUE(heard[0].onGuiThread);
        ASSERT_EQ(heard[0].screens.size(), 1u);
        expectRect(heard[0].screens[0].rect, 0, 0, 1280, 1024);
        EXPECT_EQ(heard[0].screens[0].primary, 0);
    }
}

// Qt does not add a screen here, so the emit stands in for a real addition of an already-connected
// screen.
TEST(ScreenNotices, ScreenAddedForAConnectedScreenSendsOneLayoutAndDoublesNothing) {
    om_screen_set_cb(callbackA);
    taken(heardA);
    onGui([] { emit qGuiApp->screenAdded(screenAt(0)); });
    std::vector<Notice> heard = taken(heardA);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, "screen_layout");

    // A single "rect" notice shows that the screenAdded above did not connect this screen's
    // signals a second time.
    onGui([] { emit screenAt(0)->geometryChanged(QRect()); });
    heard = taken(heardA);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, "rect");
    expectRect(heard[0].screens[0].rect, 0, 0, 1920, 1080);
    EXPECT_EQ(heard[0].screens[0].primary, 1);
}

// The one notice is the layout from the first call; setting the null callback adds nothing to
// callbackA's list.
TEST(ScreenNotices, ANullCallbackIsStoredAndHearsNothing) {
    om_screen_set_cb(callbackA);
    om_screen_set_cb(nullptr);
    EXPECT_EQ(taken(heardA).size(), 1u);
    onGui([] {
        emit qGuiApp->primaryScreenChanged(screenAt(0));
        emit screenAt(0)->geometryChanged(QRect());
    });
    EXPECT_TRUE(taken(heardA).empty());
}

// om_screen_set_cb is called from inside the GUI thread itself; its layout has arrived by the time
// onGui returns, so the call ran there rather than waiting for the loop.
TEST(ScreenLayout, ACallFromTheGuiThreadRunsAtOnce) {
    onGui([] { om_screen_set_cb(callbackA); });
    const std::vector<Notice> heard = taken(heardA);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].screens.size(), 2u);
}
