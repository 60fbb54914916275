#pragma once
// Development reader of the log table "zlogs" in the encrypted database "abc.db" of the
// application data directory. The key is the DeductionPassword setting.
class SQLDBDeduction {
public:
    // Logs "message=" + message for every row of type "sql" or of table "items".
    void Deduction();
};
