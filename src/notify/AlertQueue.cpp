#include "notify/AlertQueue.h"

void AlertQueue::PushAlert(const std::string& text)
{
    m_items.push_back(text);
    m_lastAlert = text;
}

void AlertQueue::PushNotice(const std::string& text)
{
    m_items.push_back(text);
}

std::string AlertQueue::Pop()
{
    std::string result;
    if (!m_items.empty()) {
        result = std::move(m_items.front());
        m_items.erase(m_items.begin());
    }
    return result;
}
