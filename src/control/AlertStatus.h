#pragma once
// Makes the alert setting permanent where the loader reads it at the next start:
// the branding file's IPCAlertStatus attribute when the file has one, otherwise
// the IPCAlerts line of the web console configuration file. Called on the
// user-interface thread; it does not change TraySettings (the caller does).

// Every failure ends in a debug log line; nothing is returned or shown.
void WriteAlertStatus(bool enabled);
