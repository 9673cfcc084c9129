// The clipboard on a real X server, with real owners in other processes:
// xclip takes and reads the clipboard while the GUI thread answers.
#include "om_clipboard.h"

#include "desktop_test_support.h"
#include "sk_image_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const char* const accented = "h\xc3\xa9llo \xe2\x82\xac"; // "héllo €"

std::string clipboardText() {
    char* text = om_clipboard_get_text();
    if (!text) return "<null>";
    std::string copy = text;
    std::free(text);
    return copy;
}

// Another process takes the clipboard (or `selection`) with `data` of the
// given type. xclip stays in the background as the owner.
void xclipTakes(const QByteArray& data, const QString& selection = "clipboard",
                const QString& type = QString()) {
    QStringList args{"-selection", selection, "-i"};
    if (!type.isEmpty()) args << "-t" << type;
    ASSERT_FALSE(runTool("xclip", args, data).isNull());
}

QByteArray xclipReads(const QString& type = QString()) {
    QStringList args{"-selection", "clipboard", "-o"};
    if (!type.isEmpty()) args << "-t" << type;
    return runTool("xclip", args);
}

QImage clipboardImage() {
    sk_image_t* image = om_clipboard_get_image();
    if (!image) return QImage();
    QImage copy = qImageFromSkImage(image);
    sk_image_unref(image);
    return copy;
}

} // namespace

TEST(ClipboardSerial, CountsChangesFromTheFirstCallOn) {
    om_clipboard_set_text(0, "before");
    om_clipboard_set_text(0, "counting");
    EXPECT_EQ(om_clipboard_serial(), 1);
    for (const char* text : {"one", "two", "three"})
        om_clipboard_set_text(0, text);
    EXPECT_EQ(om_clipboard_serial(), 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(om_clipboard_serial(), 4);
    om_clipboard_set_text(0, "four");
    EXPECT_EQ(om_clipboard_serial(), 5);
}

// Only the system clipboard counts: selecting text elsewhere changes the X
// selection (PRIMARY), which must leave the counter alone.
TEST(ClipboardSerial, AnotherOwnerCountsOnceAndTheSelectionNotAtAll) {
    om_clipboard_set_text(0, "ours");
    const int64_t start = om_clipboard_serial();
    xclipTakes("theirs");
    ASSERT_TRUE(eventually([&] { return om_clipboard_serial() > start; }));
    EXPECT_EQ(clipboardText(), "theirs");
    letGuiRun(200);
    EXPECT_EQ(om_clipboard_serial(), start + 1);

    xclipTakes("selected", "primary");
    ASSERT_EQ(runTool("xclip", {"-selection", "primary", "-o"}), "selected");
    letGuiRun(200);
    EXPECT_EQ(om_clipboard_serial(), start + 1);
}

// Kept: a clear raises the counter by every notice Qt sends for it, two on
// X11.
TEST(ClipboardSerial, AClearCountsEachNotice) {
    om_clipboard_set_text(0, "to clear");
    const int64_t start = om_clipboard_serial();
    om_clipboard_clear(0);
    letGuiRun(100);
    EXPECT_EQ(om_clipboard_serial(), start + 2);
}

TEST(ClipboardText, NonAsciiTextRoundTripsInProcessAndThroughAnotherProcess) {
    om_clipboard_set_text(0, accented);
    EXPECT_EQ(clipboardText(), accented);
    EXPECT_EQ(xclipReads("UTF8_STRING"), QByteArray(accented));

    // We answer from our own copy until the X server has told us that
    // another process owns the clipboard.
    const std::string theirs = "\xe2\x82\xac 5 \xc3\xa9t\xc3\xa9";
    xclipTakes(QByteArray::fromStdString(theirs));
    std::string text;
    EXPECT_TRUE(eventually([&] { return (text = clipboardText()) != accented; }));
    EXPECT_EQ(text, theirs);
}

TEST(ClipboardText, NullTextEmptiesTheClipboardAndGivesAnAllocatedEmptyString) {
    om_clipboard_set_text(0, "something");
    om_clipboard_set_text(0, nullptr);
    char* text = om_clipboard_get_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    std::free(text);
}

TEST(ClipboardText, TheFirstArgumentHasNoEffect) {
    int somewhere = 0;
    const int64_t ignored[] = {0, -1, int64_t(reinterpret_cast<intptr_t>(&somewhere))};
    for (int64_t value : ignored) {
        const std::string text = "value " + std::to_string(value);
        om_clipboard_set_text(value, text.c_str());
        EXPECT_EQ(clipboardText(), text);
    }
}

TEST(ClipboardClear, ModesOutsideTheSystemClipboardAndTheSelectionDoNothing) {
    om_clipboard_set_text(0, "kept");
    for (int32_t mode : {2, 3, -1, 1 << 30}) {
        om_clipboard_clear(mode);
        EXPECT_EQ(clipboardText(), "kept") << mode;
    }
    om_clipboard_clear(0);
    EXPECT_EQ(clipboardText(), "");
}

TEST(ClipboardClear, SelectionModeClearsOnlyTheSelection) {
    // The selection is ours here: X refuses to clear another owner's
    // selection with a time older than its taking, which this process may
    // not have heard of yet.
    onGui([] { QGuiApplication::clipboard()->setText("selected", QClipboard::Selection); });
    ASSERT_EQ(runTool("xclip", {"-selection", "primary", "-o"}), "selected");
    om_clipboard_set_text(0, "kept");
    om_clipboard_clear(1);
    EXPECT_EQ(clipboardText(), "kept");
    EXPECT_TRUE(runTool("xclip", {"-selection", "primary", "-o"}).isEmpty());
}

TEST(ClipboardImage, RoundTripsInProcessExactly) {
    QImage straight(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x)
            straight.setPixel(x, y, qRgba(10 * x, 20 * y, 5 * x * y, 40 + 30 * x));
    const QImage source = straight.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    sk_image_t* image = skImageFromQImage(source);
    ASSERT_NE(image, nullptr);
    om_clipboard_set_image(12345, image);
    const QImage back = clipboardImage();
    EXPECT_EQ(back, source);
    // The caller's image is still whole and still theirs.
    EXPECT_EQ(qImageFromSkImage(image), source);
    sk_image_unref(image);
}

TEST(ClipboardImage, APngFromAnotherProcessReadsBackWithItsPixels) {
    QImage png(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            png.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
    QTemporaryDir dir;
    const QString path = dir.filePath("opaque.png");
    ASSERT_TRUE(png.save(path, "PNG"));
    ASSERT_FALSE(
        runTool("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", path}).isNull());
    QImage back;
    ASSERT_TRUE(eventually([&] {
        back = clipboardImage();
        return !back.isNull();
    }));
    EXPECT_EQ(back, png.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
}

TEST(ClipboardImage, NullImageChangesNothingAndTextGivesNoImage) {
    om_clipboard_set_text(0, "text only");
    const int64_t serial = om_clipboard_serial();
    om_clipboard_set_image(0, nullptr);
    EXPECT_EQ(om_clipboard_serial(), serial);
    EXPECT_EQ(clipboardText(), "text only");
    EXPECT_EQ(om_clipboard_get_image(), nullptr);
}

TEST(Clipboard, CallsFromTheGuiThreadComplete) {
    std::string text;
    int64_t serial = 0;
    onGui([&] {
        om_clipboard_set_text(0, "from the GUI thread");
        text = clipboardText();
        serial = om_clipboard_serial();
        om_clipboard_set_text(0, "again");
        om_clipboard_clear(0);
        om_clipboard_clear(2);
    });
    EXPECT_EQ(text, "from the GUI thread");
    EXPECT_GE(serial, 1);
    EXPECT_EQ(clipboardText(), "");
}
