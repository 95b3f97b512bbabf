#pragma once
// The operations on Windows services, by service name. Each opens and closes its
// own handles, keeps no state and may be called from any thread. None waits for
// a service to change state.
#include "framework/Win.h"

#include <string>

// The service can be opened with all access rights (so false for an installed
// service when the caller lacks administrator rights).
bool ServiceExists(const std::string& serviceName);

// The service's current state is SERVICE_RUNNING; pending states count as not running.
bool IsServiceRunning(const std::string& serviceName);

// The system accepted the start (or stop) request. On false, errorText is
// replaced by the catalogue's head for the failed step followed by
// GetSystemErrorText of the system's error code; on true it is left alone.
bool StartNamedService(const std::string& serviceName, std::string& errorText);
bool StopNamedService(const std::string& serviceName, std::string& errorText);

// The system's text for an error code (with its own line end) followed by the
// catalogue's hint for that code, if it has one; message 15 alone when the
// system has no text.
std::string GetSystemErrorText(DWORD errorCode);
