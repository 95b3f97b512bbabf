#pragma once
// Creating and closing the instances of one named pipe, with the security the
// pipe is given and the rule for the first instance.
//
// Thread rules: Create and Close are called from every connection thread;
// both run under the object's own lock, so "no instance of ours exists" is
// decided and acted on in one step.
#include "framework/Handles.h"
#include "notify/LockSection.h"

#include <string>

// The arguments an instance is created with.
struct PipeInstanceParams {
    DWORD openMode;
    DWORD pipeMode;
    DWORD maxInstances;
    DWORD outBufferSize;
    DWORD inBufferSize;
    DWORD defaultTimeoutMs;
};
PipeInstanceParams GetPipeInstanceParams(bool firstInstance);

// Who may use the pipe: LocalSystem (the backup service) and the
// Administrators group may read and write; the user this program runs as (the
// logged-on user) has full access, which includes creating instances.
// Everybody else, anonymous and network users among them, has no entry and so
// no access. userSid is in string form ("S-1-5-21-...").
std::string PipeSecurityDescriptorText(const std::string& userSid);

class CPipeInstances {
public:
    explicit CPipeInstances(std::string pipeName);
    ~CPipeInstances();
    CPipeInstances(const CPipeInstances&) = delete;
    CPipeInstances& operator=(const CPipeInstances&) = delete;

    // A new listening instance, or an empty handle (GetLastError() tells why).
    // While none of our instances exists, the instance is created as the
    // pipe's first, so that the call fails if another process holds the name.
    UniqueFile Create();
    void Close(UniqueFile& pipe);

    int OpenCount();
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    CLockSection m_lock;
    int m_open = 0;
    bool m_failing = false;          // the last Create failed (logged once per run of failures)
    PSECURITY_DESCRIPTOR m_security = nullptr;  // LocalAlloc'ed; null: the system's default
};
