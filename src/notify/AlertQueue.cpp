#include "notify/AlertQueue.h"

// An empty text is never queued: the alert display thread takes an empty pop
// for an empty queue, and would otherwise sleep with texts still waiting
// behind it. It would not have been shown anyway.

void AlertQueue::PushAlert(const std::string& text)
{
    m_lastAlert = text;
    if (text.empty()) return;
    m_items.push_back(text);
    if (m_onPush) m_onPush();
}

void AlertQueue::PushNotice(const std::string& text)
{
    if (text.empty()) return;
    m_items.push_back(text);
    if (m_onPush) m_onPush();
}

std::string AlertQueue::Pop()
{
    std::string result;
    if (!m_items.empty()) {
        result = std::move(m_items.front());
        m_items.pop_front();
    }
    return result;
}
