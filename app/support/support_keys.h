#pragma once
// The support stores' keys. supportQueueStorageKey lives with the connection core, which keeps
// the connection report next to the queue and cannot depend on this library.
#include "app/connection/support_keys.h"
