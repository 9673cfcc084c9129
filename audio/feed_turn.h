/* One feeding call at a time per detector, without waiting.
 *
 * A detector's feeding state (its partial frame, its lists, its history) is
 * meant for one feeding thread. A second thread that feeds the same
 * detector while a call is running would corrupt it, so that call is
 * refused instead: it finds the detector's flag already set and touches
 * nothing. The ordinary single feeder pays one uncontended atomic exchange
 * per call and never waits; nothing ever blocks, so the audio library's
 * stream thread cannot be held up by a feeder on another thread.
 *
 * The exchange acquires and the release at the end of the turn releases,
 * so calls that follow one another on different threads (a stream
 * restarted on a new thread) see each other's writes.
 *
 * When its own callback frees the detector during the turn, the turn is
 * abandoned and its end touches nothing: either the detector is gone, or
 * (a noise detector freed during a stream call) only its record is left,
 * the flag set for good so that every later call is refused. */
#ifndef ORMIX_FEED_TURN_H
#define ORMIX_FEED_TURN_H

#include <atomic>

class FeedTurn {
  public:
    explicit FeedTurn(std::atomic<bool>& busy)
        : flag(busy), held(!busy.exchange(true, std::memory_order_acquire)) {}
    ~FeedTurn() {
        if (held) flag.store(false, std::memory_order_release);
    }
    FeedTurn(const FeedTurn&) = delete;
    FeedTurn& operator=(const FeedTurn&) = delete;

    // False: another call is feeding the detector, so this one must not.
    bool granted() const { return held; }

    // The detector has been freed within the turn: the flag went with it or
    // is to stay set, so the end of the turn leaves it alone.
    void abandon() { held = false; }

  private:
    std::atomic<bool>& flag;
    bool held;
};

#endif
