#pragma once
// The queue of texts waiting for the popup window, and the last alert that
// came from the service. Portable, and not locked: the owner (the message
// listener's module) guards every call with its alert lock, which it also
// holds across a whole service message.
#include <deque>
#include <string>

class AlertQueue {
public:
    // A text from the service: queued, and kept as the last alert.
    void PushAlert(const std::string& text);
    // A notice of our own (Outlook being closed or restarted): queued only;
    // the last alert stays what the service last sent.
    void PushNotice(const std::string& text);
    // The oldest queued text, removed from the queue; empty when none waits.
    std::string Pop();

    const std::string& LastAlert() const { return m_lastAlert; }
    std::size_t Size() const { return m_items.size(); }

    // Called after every push, still under the owner's lock: the alert
    // display thread sleeps until something is queued.
    void SetPushHandler(void (*handler)()) { m_onPush = handler; }

private:
    // First in, first out; taking from the front costs the same however many
    // wait (a flood of thousands is taken in one step of the display thread).
    std::deque<std::string> m_items;
    std::string m_lastAlert;
    void (*m_onPush)() = nullptr;
};
