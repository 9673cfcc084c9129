// Memory the link cannot have: whichever C++ allocation of eye_open,
// eye_setup or eye_cmd fails, the call gives its failure value instead of
// throwing into the script, leaves nothing behind (the sanitizer build's
// leak check), and the next call with memory back works.
//
// The program links the alloc_failure library (the replaced global
// allocation functions), so it is a program of its own.
#include <gtest/gtest.h>

#include "alloc_failure.h"

#include <bson.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bson_to_edata.h"
#include "edata_test_util.h"
#include "eye_device.h"
#include "eye_hotplug.h"
#include "eye_link.h"
#include "eye_usb.h"
#include "sim_tracker.h"

using alloc_failure::arm;
using alloc_failure::disarm;

namespace {

std::atomic<libusb_device*> found{nullptr};
uint8_t wanted_address = 0;
void find_cb(libusb_device* dev, int arrived, uint16_t, uint16_t, uint8_t bus, uint8_t address) {
    if (arrived && bus == 1 && address == wanted_address && !found.load())
        found.store(eye_hotplug_ref(dev));
}

class EyeAlloc : public ::testing::Test {
  protected:
    void SetUp() override {
        eye_usb_idle_ms.store(100);
        tracker = sim::Bus::get().plug();
        // Command 1000 answers 60; others echo.
        EdataBuf sixty = nullptr;
        bson_buf_to_edata(&sixty, edata_test::from_json(R"({"$data": [60]})").get());
        sim::Reply setup_reply{0, edata_test::view_bytes(&sixty), true};
        edata_buf_free(&sixty);
        tracker->set_responder([setup_reply](const sim::Request& r) {
            if (r.command == 1000) return std::optional<sim::Reply>(setup_reply);
            return std::optional<sim::Reply>(sim::Reply{0, r.payload, !r.payload.empty()});
        });
        found.store(nullptr);
        wanted_address = tracker->address();
        char* err = nullptr;
        eye_hotplug_poll(find_cb, &err);
        usb_device = found.load();
        ASSERT_NE(usb_device, nullptr);
    }
    void TearDown() override {
        if (usb_device) eye_hotplug_unref(usb_device);
        // Every device was freed and its context reference given back.
        EXPECT_TRUE(tracker->wait_for([] {
            return eye_usb_context.refs.load() == 0 && !eye_usb_thread_running(&eye_usb_context);
        }));
    }
    // eye_cmd with the request: the reply's text, or "null".
    std::string command(EyeDevice* d) {
        uint32_t len = 0;
        uint8_t* reply = eye_cmd(d, 7, bson_get_data(request.get()), request.get()->len, &len);
        if (!reply) return "null";
        std::string text = edata_test::bson_text(reply, len);
        bson_free(reply);
        return text;
    }
    sim::Tracker* tracker = nullptr;
    libusb_device* usb_device = nullptr;
    edata_test::BsonPtr request = edata_test::from_json(R"({"$data": [5]})");
};

TEST_F(EyeAlloc, OpenGivesNullAndTouchesNothing) {
    long n = 0;
    for (;; n++) {
        ASSERT_LT(n, 100);
        arm(n);
        EyeDevice* d = eye_open(usb_device, 0);
        if (!disarm()) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(eye_error(d), nullptr);
            EXPECT_STREQ(eye_serial(d), "SN-0001");
            eye_close(d);
            break;
        }
        EXPECT_EQ(d, nullptr) << "allocation " << n;
        EXPECT_TRUE(tracker->controls().empty());
        EXPECT_FALSE(tracker->claimed());
    }
    EXPECT_GE(n, 1); // each allocation was failed once
}

TEST_F(EyeAlloc, SetupWritesZeroWithTheErrorText) {
    const uint32_t values[2] = {7, 9};
    long n = 0;
    for (;; n++) {
        ASSERT_LT(n, 100);
        EyeDevice* d = eye_open(usb_device, 0);
        size_t sent = tracker->requests().size();
        uint32_t out = 99;
        arm(n);
        eye_setup(d, nullptr, values, 2, &out);
        bool hit = disarm();
        if (hit) {
            EXPECT_EQ(out, 0u) << "allocation " << n;
            EXPECT_STREQ(eye_error(d), "out of memory");
            EXPECT_EQ(tracker->requests().size(), sent); // nothing was sent
        } else {
            EXPECT_EQ(out, 60u);
            EXPECT_EQ(eye_error(d), nullptr);
        }
        eye_close(d);
        if (!hit) break;
    }
    EXPECT_GE(n, 1);
}

TEST_F(EyeAlloc, CommandGivesNullAndTheDeviceStaysUsable) {
    EyeDevice* d = eye_open(usb_device, 0);
    // A small request, and one whose check before sending walks more
    // documents at once than it keeps in place.
    std::string wide = R"({"$data": [)", echoed = "{$data:[";
    for (int i = 0; i < 40; i++) {
        wide += std::string(i ? ", " : "") + R"({"a": )" + std::to_string(i) + "}";
        echoed += std::string(i ? "," : "") + std::to_string(i);
    }
    const struct {
        edata_test::BsonPtr doc;
        std::string reply;
    } requests[] = {{edata_test::from_json(R"({"$data": [5]})"), "{$data:[5],success:true}"},
                    {edata_test::from_json(wide + "]}"), echoed + "],success:true}"}};
    for (const auto& r : requests) {
        const bson_t* doc = r.doc.get();
        long n = 0;
        for (;; n++) {
            ASSERT_LT(n, 100);
            size_t sent = tracker->requests().size();
            uint32_t len = 77;
            arm(n);
            uint8_t* reply = eye_cmd(d, 7, bson_get_data(doc), doc->len, &len);
            bool hit = disarm();
            if (!hit) {
                ASSERT_NE(reply, nullptr);
                EXPECT_EQ(edata_test::bson_text(reply, len), r.reply);
                bson_free(reply);
                break;
            }
            EXPECT_EQ(reply, nullptr) << "allocation " << n;
            EXPECT_EQ(len, 77u);
            EXPECT_EQ(tracker->requests().size(), sent);
            EXPECT_EQ(eye_error(d), nullptr);
            // With memory back the same device answers.
            EXPECT_EQ(command(d), "{$data:[5],success:true}");
        }
        EXPECT_GE(n, 1);
    }
    eye_close(d);
}

} // namespace
