#pragma once
// Makes the alert setting permanent where the loader reads it at the next start:
// the branding file's IPCAlertStatus attribute when the file has one, otherwise
// the IPCAlerts line of the web console configuration file. The files are then
// read back as the next start would read them: a text line that would override
// a saved branding attribute is rewritten too, and a branding file beside which
// the text file is never read gets the attribute. Called on the user-interface
// thread; it does not change TraySettings (the caller does).

// Every failure ends in a debug log line; nothing is returned or shown.
void WriteAlertStatus(bool enabled);
