// Exits with the OS family the cleaner detects under the Wine version set for it.
#include "core/OsKind.h"

int wmain() {
    DetectOsFamily();
    return static_cast<int>(CurrentOsFamily());
}
