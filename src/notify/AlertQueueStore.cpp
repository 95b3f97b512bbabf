#include "notify/AlertQueueStore.h"

CLockSection& AlertLock()
{
    static CLockSection* const lock = new CLockSection;
    return *lock;
}

AlertQueue& AlertQueueStore()
{
    static AlertQueue* const queue = new AlertQueue;
    return *queue;
}
