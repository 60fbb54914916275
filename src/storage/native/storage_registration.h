#pragma once
// Registers the storage behaviours (SqlCipherConnection, DatabaseManger, SQLDBDeduction,
// SystemAndVimbra, ECThreadManager, ECIOHelper, CommonUserData with its four fields) with the
// engine's type registry.
void RegisterStorageComponents();
