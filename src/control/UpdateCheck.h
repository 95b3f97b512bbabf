#pragma once
// Start-up check for an update of the product that is under way: the updater
// keeps <home>\installation-progress.txt while it runs, naming itself in the
// file's second line.

// false: no progress file, or its updater does not run; carry on.
// true: the progress file exists but cannot be opened; the caller carries on
//       without watching the backup service (monitorService := false).
// Does not return while the named updater runs: the process ends through the
// run-time library's exit with code 0.
bool CheckInterruptedUpdate();
