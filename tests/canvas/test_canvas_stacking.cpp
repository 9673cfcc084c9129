// Under a real window manager (openbox, started here on the private X
// server): a normal window raised over a shown canvas leaves the canvas on top.
#include "canvas_fixture.h"
#include "x11_tools.h"

#include <QProcess>
#include <QTest>

#include <sstream>

namespace {

// Client windows, bottom to top, as the window manager stacks them.
std::vector<unsigned long> stacking() {
    const std::string out = shell("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<unsigned long> ids;
    const size_t hash = out.find('#');
    if (hash == std::string::npos) return ids;
    std::string list = out.substr(hash + 1);
    for (char& c : list)
        if (c == ',') c = ' ';
    std::istringstream in(list);
    std::string id;
    while (in >> id)
        ids.push_back(std::stoul(id, nullptr, 16));
    return ids;
}

int indexOf(const std::vector<unsigned long>& ids, unsigned long id) {
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return int(i);
    return -1;
}

TEST_F(CanvasTest, ANormalWindowRaisedOverTheCanvasLeavesTheCanvasOnTop) {
    QProcess wm;
    wm.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm.waitForStarted());
    ASSERT_TRUE(waitFor([] {
        return shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    }));

    OMCanvas* h = om_canvas_new(50, 50, 200, 100, true, recordDraw, recordEvent);
    om_canvas_show(h);
    ASSERT_TRUE(waitFor([&] { return Recorder::get().frames(h) > 0; }));
    const unsigned long canvas = CanvasTestAccess::window(h)->winId();

    PressCounter normal;
    normal.setGeometry(0, 0, 400, 300);
    normal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&normal));
    normal.raise();
    normal.requestActivate();
    const unsigned long other = normal.winId();
    EXPECT_TRUE(waitFor([&] {
        const auto ids = stacking();
        return indexOf(ids, other) >= 0 && indexOf(ids, canvas) > indexOf(ids, other);
    })) << shell("xprop -root _NET_CLIENT_LIST_STACKING")
        << " canvas " << std::hex << canvas << " normal " << other;

    wm.terminate();
    wm.waitForFinished(5000);
}

} // namespace
