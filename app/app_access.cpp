// The guard between the C interface and the application object's life.
#include "app_access.h"

#include <condition_variable>
#include <mutex>

namespace {
std::mutex accessMutex;
std::condition_variable lastHolderGone;
App* runningApp = nullptr; // guarded by accessMutex
int holders = 0;           // guarded by accessMutex; AppRefs holding runningApp
} // namespace

AppRef::AppRef() {
    std::lock_guard<std::mutex> lock(accessMutex);
    app = runningApp;
    if (app) ++holders;
}

AppRef::~AppRef() {
    if (!app) return;
    std::lock_guard<std::mutex> lock(accessMutex);
    if (--holders == 0) lastHolderGone.notify_all();
}

void app_access_open(App* app) {
    std::lock_guard<std::mutex> lock(accessMutex);
    runningApp = app;
}

void app_access_close() {
    std::unique_lock<std::mutex> lock(accessMutex);
    runningApp = nullptr;
    lastHolderGone.wait(lock, [] { return holders == 0; });
}
