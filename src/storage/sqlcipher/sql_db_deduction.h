#pragma once
// Development reader of the log table "zlogs" in the encrypted database "abc.db" of the
// application data directory. The key is the deployment setting "storage.deductionPassword"
// (a 20-character base64 text; never logged).
#include "engine/core/component.h"

class SQLDBDeduction : public engine::Behaviour {
public:
    // Logs "message=" + message for every row of type "sql" or of table "items".
    void Deduction();

    static constexpr const char* kPasswordSetting = "storage.deductionPassword";
};
