// The USB link through real libusb against the simulated tracker: opening,
// transactions, streaming and the lifecycle of devices and the context.
#include <gtest/gtest.h>

#include <bson.h>

#include <atomic>
#include <thread>

#include "bson_to_edata.h"
#include "edata_test_util.h"
#include "eye_device.h"
#include "eye_hotplug.h"
#include "eye_link.h"
#include "eye_usb.h"
#include "sim_tracker.h"

using sim::Bytes;

namespace {

std::atomic<libusb_device*> found{nullptr};
uint8_t wanted_address = 0;

void find_cb(libusb_device* dev, int arrived, uint16_t, uint16_t, uint8_t bus, uint8_t address) {
    if (arrived && bus == 1 && address == wanted_address && !found.load())
        found.store(eye_hotplug_ref(dev));
}

// The libusb device of a tracker, referenced (eye_hotplug_unref it).
libusb_device* device_of(sim::Tracker* t) {
    found.store(nullptr);
    wanted_address = t->address();
    char* err = nullptr;
    eye_hotplug_poll(find_cb, &err);
    EXPECT_EQ(err, nullptr);
    return found.load();
}

class EyeLink : public ::testing::Test {
  protected:
    void SetUp() override {
        tracker = sim::Bus::get().plug();
        usb_device = device_of(tracker);
        ASSERT_NE(usb_device, nullptr);
    }
    void TearDown() override {
        if (usb_device) eye_hotplug_unref(usb_device);
        // Every reference is given back and the event thread ends.
        EXPECT_TRUE(tracker->wait_for([] {
            return eye_usb_context.refs.load() == 0 && !eye_usb_thread_running(&eye_usb_context);
        }));
    }
    sim::Tracker* tracker = nullptr;
    libusb_device* usb_device = nullptr;
};

TEST_F(EyeLink, OpenSendsTheControlSequenceAndReadsTheSerial) {
    EyeDevice* d = eye_open(usb_device, 0);
    EXPECT_EQ(eye_error(d), nullptr);
    EXPECT_STREQ(eye_serial(d), "SN-0001");
    auto controls = tracker->controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].request, 0x42);
    EXPECT_EQ(controls[1].request, 0x41);
    for (auto& c : controls) {
        EXPECT_EQ(c.request_type, 0x41);
        EXPECT_EQ(c.value, 0);
        EXPECT_EQ(c.index, 0);
        EXPECT_TRUE(c.data.empty());
    }
    EXPECT_TRUE(tracker->claimed());
    EXPECT_TRUE(tracker->wait_for([&] { return tracker->pending_in() == 1; }));
    eye_close(d);
}

} // namespace
