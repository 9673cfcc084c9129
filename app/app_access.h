// How the C interface reaches the running application object.
//
// The scripts call the C interface from any thread, also before App exists
// and while it is being destroyed. Each call holds an AppRef for its length;
// App opens access once its members exist and closes it at the start of its
// destruction, which waits until no call holds it any more. A call that
// comes too early or too late gets an empty AppRef and does nothing.
//
// A holder must not wait for the GUI thread (the destructor runs there):
// the calls only copy their arguments and post.
#pragma once

class App;

class AppRef {
  public:
    AppRef();
    ~AppRef();
    AppRef(const AppRef&) = delete;
    AppRef& operator=(const AppRef&) = delete;

    explicit operator bool() const { return app != nullptr; }
    App* operator->() const { return app; }

  private:
    App* app; // null: no application to reach
};

// Called by App on the GUI thread: open once it is complete, close first
// thing when it goes (returns when no AppRef holds it).
void app_access_open(App* app);
void app_access_close();
