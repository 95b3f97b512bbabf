#pragma once
// The ceiling of the pipe ingest benchmark: a named-pipe server written
// plainly for the tray program's transport, with nothing of the program's
// own around it. Byte-mode inbound pipe, default security, reads of at most
// 511 bytes, one thread per connected client; every read is one text,
// appended to a locked queue.
//
// Thread rules: the accept thread creates each instance and waits for its
// client, then hands the instance to a reader thread of its own and goes on
// with the next instance. Readers push under the queue lock; Pop may be called
// from any thread. The server lives until the process ends (its threads block
// in system calls that nothing interrupts).
#include "framework/Handles.h"

#include <deque>
#include <mutex>
#include <string>

class CMinPipeServer {
public:
    explicit CMinPipeServer(std::string pipeName);
    CMinPipeServer(const CMinPipeServer&) = delete;
    CMinPipeServer& operator=(const CMinPipeServer&) = delete;

    // Starts the accept thread. False when it could not be created.
    bool Start();

    // The oldest text, removed; false when none waits.
    bool Pop(std::string& text);
    // Signalled (auto-reset) after every push.
    HANDLE PushEvent() const { return m_pushed.get(); }

private:
    static DWORD WINAPI AcceptThread(LPVOID self);
    static DWORD WINAPI ReadThread(LPVOID context);
    void Push(const char* data, DWORD length);

    std::string m_name;
    std::mutex m_lock;
    std::deque<std::string> m_texts;
    UniqueHandle m_pushed;
};
