#include "control/ServiceErrors.h"

int ServiceErrorHintId(unsigned long errorCode)
{
    // Values of the system's error codes, spelled out so that this file needs no
    // Windows header.
    switch (errorCode) {
    case 3:    return 18;  // ERROR_PATH_NOT_FOUND
    case 5:    return 16;  // ERROR_ACCESS_DENIED
    case 6:    return 17;  // ERROR_INVALID_HANDLE
    case 1053: return 25;  // ERROR_SERVICE_REQUEST_TIMEOUT
    case 1054: return 25;  // ERROR_SERVICE_NO_THREAD
    case 1055: return 20;  // ERROR_SERVICE_DATABASE_LOCKED
    case 1056: return 19;  // ERROR_SERVICE_ALREADY_RUNNING
    case 1058: return 22;  // ERROR_SERVICE_DISABLED
    case 1068: return 21;  // ERROR_SERVICE_DEPENDENCY_FAIL
    case 1069: return 23;  // ERROR_SERVICE_LOGON_FAILED
    case 1072: return 24;  // ERROR_SERVICE_MARKED_FOR_DELETE
    case 1075: return 21;  // ERROR_SERVICE_DEPENDENCY_DELETED
    default:   return 0;
    }
}
