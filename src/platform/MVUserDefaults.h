#pragma once

// A persistent key-value store for preferences, one per domain.
//
// Each domain (the standard one, or a named suite) is one binary property list under
// `$XDG_CONFIG_HOME/morvane/` (default `~/.config/morvane/`): "standard.plist" for the
// standard domain, "<suite>.plist" for a suite. Reads come from memory; writes update memory
// at once and reach the file through a coalesced, atomic write (and at `synchronize`, and at
// process exit).
//
// A write applies the keys this process changed to what the file holds at that moment, so
// keys that another process stored survive (the last writer of a key wins), and memory takes
// up the other keys then; the file is not watched between writes.
//
// A file that cannot be parsed (at open or at a later write) is set aside under a timestamped
// name; it is never overwritten silently. A write that fails is reported on standard error and
// tried again at the next change or `synchronize`.
//
// Thread-safe: any thread may read and write. Instances live for the whole process.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/MVValue.h"

class MVUserDefaults {
public:
    // The standard domain of this process.
    static std::shared_ptr<MVUserDefaults> standardUserDefaults();
    // A named suite (one instance per name in the process), or nullptr when the name cannot
    // name a file (empty, "/" inside, ".", "..", or the standard domain's own name).
    static std::shared_ptr<MVUserDefaults> suiteNamed(const std::string& suiteName);
    // Removes a suite's whole persistent domain (memory and file).
    static void removePersistentDomain(const std::string& suiteName);

    ~MVUserDefaults();

    // Whether any object is stored under the key.
    bool hasObject(const std::string& key) const;
    std::optional<MVValue> objectForKey(const std::string& key) const;

    // Typed reads: an absent key reads as 0 / false; numbers of any kind and numeric text
    // read as their value; anything else reads as 0 / false.
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    // The string stored under the key, or nothing when absent or not a string.
    std::optional<std::string> stringForKey(const std::string& key) const;

    void setInteger(const std::string& key, int64_t value);
    void setDouble(const std::string& key, double value);
    void setFloat(const std::string& key, float value);
    void setBool(const std::string& key, bool value);
    // Stores a property-list value; a null value removes the key. Returns false, storing
    // nothing, when the value cannot go into a property list (a null inside, text that is not
    // UTF-8 or holds a NUL). The typed setters ignore a key that is not valid text the same way.
    bool setObject(const std::string& key, MVValue value);
    void removeObject(const std::string& key);

    // Writes pending changes now. Returns false when the file could not be written.
    bool synchronize();

    // The file that holds this domain.
    std::string filePath() const;
    // Where an unreadable file found at open was set aside, if one was.
    std::optional<std::string> setAsideFilePath() const;

    // The folder that holds every domain: `$XDG_CONFIG_HOME/morvane` (an absolute
    // XDG_CONFIG_HOME only), else `~/.config/morvane`.
    static std::string storeFolder();

    struct State;

private:
    explicit MVUserDefaults(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
