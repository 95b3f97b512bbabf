#pragma once
// The process's one alert queue and its lock.
//
// Thread rules: every use of AlertQueueStore() happens with AlertLock() held.
// Lock order: a service message is handled under the pipe server's handler
// lock, and the alert lock is taken inside it; nobody holding the alert lock
// ever asks for the handler lock.
#include "notify/AlertQueue.h"
#include "notify/LockSection.h"

// Both are made on first use and never destroyed: pipe threads and the alert
// display thread may still use them while static objects are torn down at
// process exit.
CLockSection& AlertLock();
AlertQueue& AlertQueueStore();
