#pragma once
// A database handle as the scripts hold it: an opaque object around the library's handle.
// SqlCipherConnection.Close through the binding empties it, so a closed handle behaves as no
// handle (handle 0) instead of reaching a freed connection. A handle still open when its last
// holder goes (Lua collected every userdata of it) is closed then.
#include "storage/sqlcipher/sql_cipher_connection.h"

namespace storage::bindings {

class SqlCipherHandle {
public:
    explicit SqlCipherHandle(SqlCipherConnection::Handle db) : db_(db) {}
    ~SqlCipherHandle();
    SqlCipherHandle(const SqlCipherHandle&) = delete;
    SqlCipherHandle& operator=(const SqlCipherHandle&) = delete;

    SqlCipherConnection::Handle get() const { return db_; }
    // The handle, which the holder no longer owns.
    SqlCipherConnection::Handle Release() {
        auto db = db_;
        db_ = nullptr;
        return db;
    }

private:
    SqlCipherConnection::Handle db_;
};

// The library handle of a script's handle argument (nil and closed handles are 0).
inline SqlCipherConnection::Handle HandleOf(const SqlCipherHandle* h) { return h ? h->get() : nullptr; }

}  // namespace storage::bindings
