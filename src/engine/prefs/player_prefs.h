#pragma once
// Persistent preferences: integer, float and text values by key, kept in a file in the writable data
// folder, "<Application::persistentDataPath()>/PlayerPrefs.json" unless Load(path) names another.
//
// File format (UTF-8 JSON, written by Save):
//   {"version":1,"prefs":[{"key":"AcceptPivacy","type":"int","value":1},
//                         {"key":"Volume","type":"float","value":0.5},
//                         {"key":"KEY_LANGUAGE_TYPE","type":"string","value":"English"}]}
// Types are kept: GetInt of a key holding a float or a string gives the default, as GetString of an
// int does. Set* of a key of another type replaces its type. A key or text that is not valid UTF-8
// is stored as "keyBase64"/"valueBase64"; non-finite floats as "NaN", "Infinity", "-Infinity".
//
// Save writes a temporary file in the same folder, flushes it to disk and renames it over the file,
// so a crash never leaves a damaged file. Load of a damaged file logs an error, renames the file to
// "<name>.corrupt-<n>" (the first free n from 1) so nothing is lost, and starts empty. Entries that
// cannot be read are left out with an error (the file is kept aside the same way); the others load.
// A file of a newer format version loads the entries this version reads and is never saved over.
// Nothing is saved by itself: whoever drives the frame loop calls PlayerPrefs::Save() at quit.
// Main thread only.
#include <string>

namespace engine {

class PlayerPrefs {
public:
    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int def = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float def = 0.0f);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& def = {});
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Writes the values to the current file (see Load). False, with an error logged, when it cannot;
    // the previous file is then untouched. Does nothing and returns true when nothing changed.
    static bool Save();

    // Replaces the values with those of the file (a missing file is empty) and makes it the file
    // Save writes. Returns false when the file was damaged or unreadable (it starts empty then).
    static bool Load(const std::string& path);
    // Load of the default file in Application::persistentDataPath().
    static bool Load();
    static std::string DefaultPath();
    static const std::string& path();  // the current file ("" before the first Load or Save)
};

}  // namespace engine
