#pragma once
// Settings the storage classes read. The boot code copies them from ECGlobal and the game's
// deployment settings before any storage class is used; all access happens on the main thread.
#include <string>

namespace storage {

struct StorageSettings {
    // ECGlobal.IsLogDB: whether database statements are logged.
    static inline bool IsLogDB = false;
    // Key of the development log database read by SQLDBDeduction (a deployment setting, never logged).
    static inline std::string DeductionPassword;
    // Application data directory (ECGlobal's), where SQLDBDeduction finds "abc.db".
    static inline std::string ApplicationDataPath = ".";
};

}  // namespace storage
