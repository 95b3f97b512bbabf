#pragma once
// The service-message listener: serves the pipe that the backup service
// writes into and hands every text to DispatchServiceMessage, which queues
// alerts for the popup window.
//
// Lifetime: the main frame creates the one listener at start-up and hands it
// to the watch role, which serves the pipe; nothing ever deletes it.
// Thread rules: PopAlert and GetLastAlert take the alert lock and may be
// called from any thread; Init and Start run once, on the main thread.
#include "notify/PipeServer.h"

#include <string>

// "\\.\pipe\Kelvane_Message"
extern const char* const kServicePipeName;

class CMessageListener {
public:
    // Tests pass a pipe name of their own so they can run beside the tray program.
    explicit CMessageListener(std::string pipeName = kServicePipeName);
    CMessageListener(const CMessageListener&) = delete;
    CMessageListener& operator=(const CMessageListener&) = delete;

    // Sets up the alert lock and the pipe server with DispatchServiceMessage
    // as its handler. Always true. Must run before Start.
    bool Init();
    // Serves the pipe with a thread of the pipe server's own, which waits for
    // clients and reopens a waiting instance within a second whenever none is
    // waiting (after a failed create or wait).
    void Start();
    // Serving the pipe is one copy's role on a machine, and the role's thread
    // serves it instead of a thread of its own (Start is then not called):
    // it calls WaitForClientsInCaller once, first; then on opens the first
    // waiting instance, off stops listening so that another copy can take the
    // pipe (connected clients are still read). The caller waits on
    // GetConnectEvent, then calls TakeClient, and on GetRetryEvent, then calls
    // KeepListening, which returns once an instance waits again (a try every
    // second).
    // Not thread-safe against itself: one thread (the role's) calls them all.
    void WaitForClientsInCaller();
    void Listen(bool on);
    HANDLE GetConnectEvent() const;
    void TakeClient();
    HANDLE GetRetryEvent() const;
    void KeepListening();

    // The oldest queued alert, removed from the queue; empty when none waits.
    std::string PopAlert();
    // The last alert text that the service sent.
    std::string GetLastAlert();

    CPipeServer* GetServer() const { return m_server; }
    const std::string& GetPipeName() const { return m_pipeName; }

private:
    std::string m_pipeName;
    CPipeServer* m_server = nullptr;  // never deleted: its threads run until the process ends
};

// The program's listener, set by the main frame at start-up.
extern CMessageListener* g_pMessageListener;
