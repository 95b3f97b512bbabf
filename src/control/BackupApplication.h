#pragma once
// Starting and stopping the backup application: the backup engine and the web
// server that serves the web console, always together. Each call reads the
// names again and decides afresh between the service form (the engine's
// service can be opened) and the program form (engine run from <home>\bin, web
// server driven through <home>\apache\Apache.exe). Stateless; called from the
// user-interface thread and the service watch thread.

// Starts both. A failure of the engine is shown in one message box with no
// owner window before the call returns; the web server's result is never shown.
void StartBackupApplication();

// Stops both; shows nothing and does not wait for either to end.
void StopBackupApplication();
