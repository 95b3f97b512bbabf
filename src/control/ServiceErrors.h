#pragma once
// Which catalogue hint follows the system's text for a service error code.
// Portable: no Windows headers.

// The message ID of the hint for a system error code, or 0 when the code has none.
int ServiceErrorHintId(unsigned long errorCode);
