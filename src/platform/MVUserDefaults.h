#pragma once

// A persistent key-value store in the manner of the platform's user defaults.
//
// Each domain (the standard one, or a named suite) is one binary property list under
// `$XDG_CONFIG_HOME/morvane/` (default `~/.config/morvane/`): "standard.plist" for the
// standard domain, "<suite>.plist" for a suite. Reads come from memory; writes update memory
// at once and reach the file through a coalesced, atomic write (and at `synchronize`, and at
// process exit). A file that cannot be parsed is set aside under a timestamped name and the
// domain starts empty; it is never overwritten silently.
// Thread-safe: any thread may read and write.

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
    void setObject(const std::string& key, MVValue value);
    void removeObject(const std::string& key);

    // Writes pending changes now. Returns false when the file could not be written.
    bool synchronize();

    // The file that holds this domain.
    std::string filePath() const;

    struct State;

private:
    explicit MVUserDefaults(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
