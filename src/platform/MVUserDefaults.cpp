/*
 * Keeps each preference domain as an in-memory dictionary backed by a property-list file. Setters
 * pass through setObject or removeObject, which change memory and call changed; that schedules one
 * delayed flush on the domain's queue. flush copies the state, rereads the file, applies this
 * process's dirty keys, writes the result and then folds it back into memory. The registry holds
 * one state and one instance per domain name, so callers using the same name see the same values.
 * An exit handler flushes every open domain.
 */
#include "platform/MVUserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/MVDispatch.h"
#include "platform/MVPlist.h"
#include "platform/MVSetAsideFile.h"

namespace {

const std::string kStandardDomainName = "standard";
const std::string kFileExtension = ".plist";
// Changes made within this window reach the file in one write.
constexpr double kCoalescingDelaySeconds = 0.1;
constexpr size_t kMaximumFileNameBytes = 255;

void report(const std::string& text)
{
    std::fprintf(stderr, "morvane: %s\n", text.c_str());
}

std::string homeFolder()
{
    // An empty HOME counts as unset, so the lookup goes on to the password database.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    struct passwd entry { };
    struct passwd* result = nullptr;
    char buffer[4096];
    // A zero return with a null result means the user has no entry. pw_dir points into the local
    // buffer, so it is copied into the returned string before the buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr
        && result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/tmp";
}

// The name becomes a file name in the store folder. Refusing a leading dot covers "." and "..",
// refusing "/" keeps the file inside the folder, and the ".plist" suffix takes 6 of the 255 bytes,
// leaving 249 for the name.
bool isUsableSuiteName(const std::string& name)
{
    return !name.empty() && name != kStandardDomainName && name[0] != '.' && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos && name.size() + kFileExtension.size() <= kMaximumFileNameBytes;
}

} // namespace

// The shared data of one domain. The name, file and queue are set in openState before anyone else
// can reach the state, and are not changed afterwards, so they are read without a lock. Where both
// mutexes are needed, fileMutex is taken first and mutex second; the reverse order could deadlock.
struct MVUserDefaults::State {
    std::string name;
    std::filesystem::path file;
    MVDispatchQueuePtr writeQueue;

    mutable std::mutex mutex; // guards everything below
    MVValue::Dictionary values;
    uint64_t generation = 0; // bumped by every change
    uint64_t writtenGeneration = 0; // the generation the file holds
    // Keys this process changed (set or removed) since they last reached the file, with the
    // generation of their latest change. A write applies only these to the file's current
    // contents, so that keys another process wrote in the meantime survive.
    std::map<std::string, uint64_t> dirtyKeys;
    // True from the first change until the delayed block starts, so a burst of changes shares one
    // block.
    bool writeScheduled = false;
    bool persistenceDisabled = false; // a bad file could not be set aside: never overwrite it
    std::optional<std::string> setAsidePath;

    std::mutex fileMutex; // one write at a time, so that an older snapshot never lands last

    void load();
    void changed(const std::string& key); // call with `mutex` held
    // Sets an unreadable file aside; false (and persistence off) when it cannot be moved.
    bool setAsideUnreadableFile(const std::string& reason);
    bool flush();
};

// Runs before the state is shared, so it takes no lock. A missing file leaves the domain empty.
// The generation stays at 0, so values just read do not count as changes to write back.
void MVUserDefaults::State::load()
{
    std::error_code error;
    // Looks at the entry itself without following links, so a dangling symbolic link counts as an
    // existing file and not as a missing one.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return;
    }
    MVResult<MVValue> contents = MVPlist::readFile(file);
    if (contents && contents->isDictionary()) {
        values = std::move(*contents->dictionaryIf());
        return;
    }
    setAsideUnreadableFile(
        contents ? std::string("it does not hold a dictionary") : contents.error().localizedDescription);
}

// Writes fields guarded by the mutex: flush holds it for this call, while load needs no lock yet.
bool MVUserDefaults::State::setAsideUnreadableFile(const std::string& reason)
{
    const MVResult<std::filesystem::path> moved = MVSetAsideFile(file);
    const std::optional<std::string> aside = moved ? std::optional<std::string>(moved->string()) : std::nullopt;
    if (!aside) {
        persistenceDisabled = true;
        report("the preferences file \"" + file.string() + "\" could not be read (" + reason
            + ") nor set aside; changes to these preferences will not be saved.");
        return false;
    }
    setAsidePath = aside;
    report("the preferences file \"" + file.string() + "\" could not be read (" + reason + "); it was set aside as \""
        + *aside + "\".");
    return true;
}

// Gives the change a new generation and records it for the key. Only the first change of a burst
// schedules a write; later ones are picked up by the snapshot that write takes.
void MVUserDefaults::State::changed(const std::string& key)
{
    dirtyKeys[key] = ++generation;
    if (writeScheduled) {
        return;
    }
    writeScheduled = true;
    // Capturing the bare pointer works because the registry keeps every opened state and is itself
    // never destroyed.
    writeQueue->after(kCoalescingDelaySeconds, [this] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Cleared before the flush, so a change arriving while the file is being written
            // schedules another write.
            writeScheduled = false;
        }
        flush();
    });
}

// Holds fileMutex throughout but takes the state mutex only for short steps, so readers and
// setters are not held up by the normal reading and writing of the file. On failure the
// generations and dirty keys stay as they are, which lets the next call try again.
bool MVUserDefaults::State::flush()
{
    std::lock_guard<std::mutex> fileLock(fileMutex);
    MVValue::Dictionary snapshot;
    std::map<std::string, uint64_t> changes;
    uint64_t snapshotGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Nothing is pending, which counts as success even when persistence is off.
        if (generation == writtenGeneration) {
            return true;
        }
        if (persistenceDisabled) {
            return false;
        }
        snapshot = values;
        changes = dirtyKeys;
        snapshotGeneration = generation;
    }

    // Start from what the file holds now: another process may have written it since.
    MVValue::Dictionary merged;
    std::error_code existsError;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, existsError))) {
        MVResult<MVValue> contents = MVPlist::readFile(file);
        if (contents && contents->isDictionary()) {
            merged = std::move(*contents->dictionaryIf());
        } else {
            // Damaged since it was read: keep it aside and write everything this process holds.
            merged = snapshot;
            std::lock_guard<std::mutex> lock(mutex);
            if (!setAsideUnreadableFile(
                    contents ? std::string("it does not hold a dictionary") : contents.error().localizedDescription)) {
                return false;
            }
        }
    }
    // A dirty key missing from the snapshot was removed here, so it is erased from the file's
    // contents too. If the file holds a=1, b=2, c=3 and this process set a to 5 and removed b, the
    // result is a=5, c=3.
    for (const auto& change : changes) {
        if (const auto it = snapshot.find(change.first); it != snapshot.end()) {
            merged[change.first] = it->second;
        } else {
            merged.erase(change.first);
        }
    }

    std::error_code folderError;
    std::filesystem::create_directories(file.parent_path(), folderError);
    if (std::optional<MVError> error = MVPlist::writeFileAtomically(file, MVValue(merged))) {
        report("the preferences could not be saved: " + error->debugDescription());
        return false;
    }

    std::lock_guard<std::mutex> lock(mutex);
    // Records the snapshot's generation and not the current one, so changes made during the write
    // still count as unsaved.
    writtenGeneration = std::max(writtenGeneration, snapshotGeneration);
    for (const auto& [key, changeGeneration] : changes) {
        // Only a key unchanged since the snapshot becomes clean. If "a" was copied at generation 4
        // and set again at 5 during the write, it stays dirty and its newer value is kept.
        if (const auto it = dirtyKeys.find(key); it != dirtyKeys.end() && it->second == changeGeneration) {
            dirtyKeys.erase(it);
        }
    }
    // Memory takes up what other processes wrote, except for keys changed here since the snapshot.
    for (auto it = values.begin(); it != values.end();) {
        if (merged.count(it->first) == 0 && dirtyKeys.count(it->first) == 0) {
            it = values.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, value] : merged) {
        if (dirtyKeys.count(key) == 0) {
            values[key] = std::move(value);
        }
    }
    return true;
}

namespace {

// The mutex guards both maps. States are kept apart from instances because removing a domain opens
// its state without creating an instance.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<MVUserDefaults::State>> states; // by domain name
    std::map<std::string, std::shared_ptr<MVUserDefaults>> instances;
};

// Never destroyed: the exit flush and late callers may use it during static destruction.
Registry& registry()
{
    static Registry* shared = new Registry();
    return *shared;
}

void flushEveryDomainAtExit()
{
    std::vector<std::shared_ptr<MVUserDefaults::State>> states;
    {
        // The list is copied under the lock and flushed after its release, so the registry is not
        // locked during file writes.
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (const auto& [name, state] : registry().states) {
            states.push_back(state);
        }
    }
    for (const auto& state : states) {
        state->flush();
    }
}

} // namespace

// Opens (once per name) the domain's state; call with the registry locked.
static std::shared_ptr<MVUserDefaults::State> openState(const std::string& domain)
{
    // The static initialiser registers the exit handler once, when the first domain is opened.
    static const bool exitFlushInstalled = [] {
        std::atexit(flushEveryDomainAtExit);
        return true;
    }();
    (void)exitFlushInstalled;

    auto& states = registry().states;
    if (auto it = states.find(domain); it != states.end()) {
        return it->second;
    }
    auto state = std::make_shared<MVUserDefaults::State>();
    state->name = domain;
    state->file = std::filesystem::path(MVUserDefaults::storeFolder()) / (domain + kFileExtension);
    state->writeQueue = MVDispatchQueue::createSerial("com.morvane.userdefaults." + domain);
    state->load();
    states[domain] = state;
    return state;
}

std::string MVUserDefaults::storeFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, since it would make the store depend on the current
    // working folder.
    std::filesystem::path base = configHome != nullptr && configHome[0] == '/'
        ? std::filesystem::path(configHome)
        : std::filesystem::path(homeFolder()) / ".config";
    return (base / "morvane").string();
}

std::shared_ptr<MVUserDefaults> MVUserDefaults::standardUserDefaults()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& instance = registry().instances[kStandardDomainName];
    if (!instance) {
        // Uses new because std::make_shared cannot reach the private constructor. The registry
        // lock is already held, as openState requires.
        instance = std::shared_ptr<MVUserDefaults>(new MVUserDefaults(openState(kStandardDomainName)));
    }
    return instance;
}

std::shared_ptr<MVUserDefaults> MVUserDefaults::suiteNamed(const std::string& suiteName)
{
    if (!isUsableSuiteName(suiteName)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& instance = registry().instances[suiteName];
    if (!instance) {
        instance = std::shared_ptr<MVUserDefaults>(new MVUserDefaults(openState(suiteName)));
    }
    return instance;
}

void MVUserDefaults::removePersistentDomain(const std::string& suiteName)
{
    if (!isUsableSuiteName(suiteName)) {
        return;
    }
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // Goes through the registry so that existing and later instances of this suite share the
        // emptied state.
        state = openState(suiteName);
    }
    // Waits for a running flush and keeps new ones out until the file is gone; otherwise a write
    // could bring the file back.
    std::lock_guard<std::mutex> fileLock(state->fileMutex);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->values.clear();
        state->dirtyKeys.clear();
        ++state->generation;
        // Equal generations make a flush that is already scheduled return without writing.
        state->writtenGeneration = state->generation;
    }
    std::error_code error;
    // A file that does not exist is not an error here, so nothing is reported for it.
    std::filesystem::remove(state->file, error);
    if (error) {
        report("the preferences file \"" + state->file.string() + "\" could not be removed: " + error.message());
    }
}

MVUserDefaults::MVUserDefaults(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

MVUserDefaults::~MVUserDefaults() = default;

bool MVUserDefaults::hasObject(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->values.count(key) != 0;
}

std::optional<MVValue> MVUserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->values.find(key);
    if (it == m_state->values.end()) {
        return std::nullopt;
    }
    // Returns a copy made under the lock, so later changes to the domain do not affect the
    // caller's value.
    return it->second;
}

int64_t MVUserDefaults::integerForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->values.find(key);
    return it == m_state->values.end() ? 0 : it->second.integerValue();
}

double MVUserDefaults::doubleForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->values.find(key);
    return it == m_state->values.end() ? 0.0 : it->second.doubleValue();
}

float MVUserDefaults::floatForKey(const std::string& key) const
{
    return static_cast<float>(doubleForKey(key));
}

bool MVUserDefaults::boolForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->values.find(key);
    return it != m_state->values.end() && it->second.boolValue();
}

std::optional<std::string> MVUserDefaults::stringForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->values.find(key);
    // Unlike the numeric reads this does not convert: a stored integer 5 gives nothing, not "5".
    if (it == m_state->values.end() || !it->second.isString()) {
        return std::nullopt;
    }
    return *it->second.stringIf();
}

void MVUserDefaults::setInteger(const std::string& key, int64_t value)
{
    setObject(key, MVValue(value));
}

void MVUserDefaults::setDouble(const std::string& key, double value)
{
    setObject(key, MVValue(value));
}

void MVUserDefaults::setFloat(const std::string& key, float value)
{
    setObject(key, MVValue(value));
}

void MVUserDefaults::setBool(const std::string& key, bool value)
{
    setObject(key, MVValue(value));
}

bool MVUserDefaults::setObject(const std::string& key, MVValue value)
{
    if (value.isNull()) {
        // removeObject takes the mutex itself, so it must be called before this method locks it.
        removeObject(key);
        return true;
    }
    // Wrapping the pair in a dictionary checks the key and the value together, before memory is
    // touched.
    const MVValue entry(MVValue::Dictionary{{key, value}});
    if (std::optional<MVError> error = MVPlist::checkWritable(entry)) {
        report("the preference \"" + key + "\" was not stored: " + error->localizedDescription);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->values[key] = std::move(value);
    // Storing a value equal to the old one still counts as a change and leads to a write.
    m_state->changed(key);
    return true;
}

void MVUserDefaults::removeObject(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Marked even when absent here: another process may have stored the key.
    m_state->values.erase(key);
    m_state->changed(key);
}

bool MVUserDefaults::synchronize()
{
    // Waits for a write in progress, then writes whatever is still pending on the calling thread.
    return m_state->flush();
}

std::string MVUserDefaults::filePath() const
{
    return m_state->file.string();
}

std::optional<std::string> MVUserDefaults::setAsideFilePath() const
{
    // Locked because a later flush may also set a damaged file aside and replace this path.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->setAsidePath;
}
