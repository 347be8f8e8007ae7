/*
 * Exercises the preferences store from setter to file and back, in this process, in child
 * processes and from several threads. A setter changes memory, which is written to the suite's
 * property list later in the background, at exit, or at once by synchronize; tests that inspect
 * the file right after a change therefore call synchronize first. Suites are single instances that
 * live as long as the process, so tests use suite names of their own to keep apart. For the
 * cross-process cases the program starts itself again, with the child's role passed in the
 * environment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/MVDispatch.h"
#include "platform/MVPlist.h"
#include "platform/MVUserDefaults.h"
#include "support/MVTestSupport.h"

namespace {

// Asks again on each call instead of caching, because the first test changes the environment that
// the folder depends on.
std::filesystem::path storeFolder()
{
    return MVUserDefaults::storeFolder();
}

// Waits (generously) for a condition that a background write makes true.
bool eventually(const std::function<bool()>& condition, double seconds = 10)
{
    return MVTest::waitUntil(condition, seconds);
}

// Runs this test program again, running only the given child role.
MVTest::ProcessResult runChild(const std::string& role, const std::vector<std::string>& environment)
{
    std::vector<std::string> env = environment;
    // The role goes through the environment because the command line only selects which test runs.
    env.push_back("MVUSERDEFAULTS_TEST_ROLE=" + role);
    // GoogleTest skips names that begin with DISABLED_ unless told otherwise, so the flag is
    // needed for the child to do anything.
    return MVTest::runProcess({MVTest::currentExecutablePath().string(), "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=MVUserDefaultsChild.DISABLED_Role"},
        env);
}

} // namespace

TEST(MVUserDefaults, StoreFolderFollowsXDGConfigHome)
{
    // Copied to a string because setenv may invalidate what getenv returned. The variable must be
    // set when the test starts, and its value is put back at the end for the tests that follow in
    // this process.
    const std::string configHome = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(storeFolder(), std::filesystem::path(configHome) / "morvane");
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    // The XDG rules ask for an absolute path, so a relative one is ignored and the default under
    // HOME is used.
    EXPECT_EQ(storeFolder(), std::filesystem::path(std::getenv("HOME")) / ".config" / "morvane");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(storeFolder(), std::filesystem::path(std::getenv("HOME")) / ".config" / "morvane");
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
}

TEST(MVUserDefaults, TypedReadsFollowThePlatformRules)
{
    auto defaults = MVUserDefaults::suiteNamed("typed-reads");
    ASSERT_TRUE(defaults);
    struct Case {
        const char* key;
        MVValue stored;
        int64_t integer;
        double real;
        bool boolean;
    };
    // Each row gives a stored value and what the integer, real and boolean reads make of it. Reals
    // are cut toward zero, so -2.75 reads as -2. Text gives its number, with leading space allowed
    // and a fraction cut for the integer, so "3.5" reads as 3. "YES" is true yet has no number, so
    // it reads as 0. Data, arrays and dictionaries read as zero and false.
    const Case cases[] = {
        {"integer", 42, 42, 42.0, true},
        {"negative", -7, -7, -7.0, true},
        {"real", 2.75, 2, 2.75, true},
        {"negative real", -2.75, -2, -2.75, true},
        {"true", true, 1, 1.0, true},
        {"false", false, 0, 0.0, false},
        {"numeric text", " 12", 12, 12.0, true},
        {"fraction text", "3.5", 3, 3.5, true},
        {"yes text", "YES", 0, 0.0, true},
        {"word", "abc", 0, 0.0, false},
        {"data", MVValue::Data{1}, 0, 0.0, false},
        {"array", MVValue::Array{1}, 0, 0.0, false},
        {"dictionary", MVValue::Dictionary{{"a", 1}}, 0, 0.0, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(defaults->setObject(c.key, c.stored));
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(defaults->hasObject(c.key));
        EXPECT_EQ(defaults->integerForKey(c.key), c.integer);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey(c.key), c.real);
        EXPECT_FLOAT_EQ(defaults->floatForKey(c.key), static_cast<float>(c.real));
        EXPECT_EQ(defaults->boolForKey(c.key), c.boolean);
        // The typed reads convert on the way out; the stored value keeps its own kind.
        EXPECT_EQ(defaults->objectForKey(c.key), c.stored);
    }
    // An absent key reads as zero or false, just like a stored zero, so hasObject or objectForKey
    // is needed to tell them apart.
    EXPECT_FALSE(defaults->hasObject("absent"));
    EXPECT_EQ(defaults->integerForKey("absent"), 0);
    EXPECT_EQ(defaults->doubleForKey("absent"), 0.0);
    EXPECT_EQ(defaults->floatForKey("absent"), 0.0f);
    EXPECT_FALSE(defaults->boolForKey("absent"));
    EXPECT_FALSE(defaults->objectForKey("absent").has_value());
    EXPECT_FALSE(defaults->stringForKey("absent").has_value());
    EXPECT_EQ(defaults->stringForKey("word"), "abc");
    // Numbers are not turned into text: 42 is stored here, and the string read finds nothing.
    EXPECT_FALSE(defaults->stringForKey("integer").has_value());
}

TEST(MVUserDefaults, TypedWritesStoreTheirKinds)
{
    auto defaults = MVUserDefaults::suiteNamed("typed-writes");
    defaults->setInteger("i", 3);
    defaults->setDouble("d", 0.601);
    defaults->setFloat("f", 0.5f);
    defaults->setBool("b", true);
    EXPECT_EQ(defaults->objectForKey("i"), MVValue(3));
    EXPECT_EQ(defaults->objectForKey("d"), MVValue(0.601));
    // A float is stored as a real. 0.5 is exact in both widths, so the comparison needs no
    // tolerance.
    EXPECT_EQ(defaults->objectForKey("f"), MVValue(0.5));
    EXPECT_EQ(defaults->objectForKey("b"), MVValue(true));
    // Without this the file might not have been written yet when it is read below.
    ASSERT_TRUE(defaults->synchronize());

    MVResult<MVValue> file = MVPlist::readFile(defaults->filePath());
    ASSERT_TRUE(file.ok()) << file.error().debugDescription();
    // The kinds survive the file: 3 comes back as an integer and true as a boolean, and MVValue
    // does not treat 1 and true as equal.
    EXPECT_EQ(*file, MVValue(MVValue::Dictionary{{"i", 3}, {"d", 0.601}, {"f", 0.5}, {"b", true}}));
    EXPECT_EQ(std::filesystem::path(defaults->filePath()), storeFolder() / "typed-writes.plist");

    defaults->removeObject("i");
    EXPECT_FALSE(defaults->hasObject("i"));
    // Storing a null value succeeds and removes the key, unlike a null inside an array, which is
    // refused.
    EXPECT_TRUE(defaults->setObject("d", MVValue()));
    EXPECT_FALSE(defaults->hasObject("d"));
    ASSERT_TRUE(defaults->synchronize());
    // Removals must reach the file as well. A write keeps keys it finds there, so a key merely
    // missing from memory would otherwise live on.
    EXPECT_EQ(*MVPlist::readFile(defaults->filePath()), MVValue(MVValue::Dictionary{{"f", 0.5}, {"b", true}}));
}

TEST(MVUserDefaults, ValuesAPropertyListCannotHoldAreRefused)
{
    auto defaults = MVUserDefaults::suiteNamed("refused");
    // A property list has no form for null, so one null element makes the whole array unfit.
    EXPECT_FALSE(defaults->setObject("list", MVValue(MVValue::Array{1, MVValue()})));
    // The byte 0xFF cannot occur in UTF-8 text.
    EXPECT_FALSE(defaults->setObject("text", MVValue("\xff")));
    // The explicit length of 3 keeps the null byte inside the key; a plain literal would end at k.
    // The result is not looked at here, so the refusal shows through hasObject below.
    defaults->setInteger(std::string("k\0y", 3), 1);
    EXPECT_FALSE(defaults->hasObject("list"));
    EXPECT_FALSE(defaults->hasObject("text"));
    EXPECT_FALSE(defaults->hasObject(std::string("k\0y", 3)));
    defaults->setInteger("good", 1);
    // Refused values leave nothing behind that could make the next write fail.
    EXPECT_TRUE(defaults->synchronize());
}

TEST(MVUserDefaults, SuiteNamesThatCannotNameAFileAreRefused)
{
    // A suite name becomes a file name. "standard" would share standard.plist with the standard
    // defaults, a slash would lead into another folder, and 300 characters exceed the 255 bytes
    // that common file systems allow for a name.
    for (const std::string& name : std::vector<std::string>{
             "", "standard", ".", "..", ".hidden", "a/b", std::string("a\0b", 3), std::string(300, 'x')}) {
        EXPECT_FALSE(MVUserDefaults::suiteNamed(name)) << name;
    }
    EXPECT_TRUE(MVUserDefaults::suiteNamed("com.example.suite"));
    // Asking twice gives the same instance, so two users of a suite see each other's changes
    // without going through the file.
    EXPECT_EQ(MVUserDefaults::suiteNamed("same"), MVUserDefaults::suiteNamed("same"));
    EXPECT_EQ(MVUserDefaults::standardUserDefaults(), MVUserDefaults::standardUserDefaults());
    EXPECT_NE(MVUserDefaults::standardUserDefaults(), MVUserDefaults::suiteNamed("same"));
    EXPECT_EQ(
        std::filesystem::path(MVUserDefaults::standardUserDefaults()->filePath()), storeFolder() / "standard.plist");
}

TEST(MVUserDefaults, ChangesReachTheFileWithoutSynchronize)
{
    auto defaults = MVUserDefaults::suiteNamed("coalesced");
    // Makes a hundred changes in a row with no synchronize. Just the last value, 99, is waited
    // for, since how many of the earlier ones reach the file is left open.
    for (int i = 0; i < 100; ++i) {
        defaults->setInteger("counter", i);
    }
    const std::string path = defaults->filePath();
    EXPECT_TRUE(eventually([&] {
        MVResult<MVValue> file = MVPlist::readFile(path);
        // The file may be absent or hold an earlier counter while this polls, so the read and the
        // key are checked before the value is used.
        return file.ok() && file->find("counter") != nullptr && file->find("counter")->integerValue() == 99;
    }));
}

TEST(MVUserDefaults, SuitesAreSeparateDomains)
{
    auto one = MVUserDefaults::suiteNamed("domain-one");
    auto two = MVUserDefaults::suiteNamed("domain-two");
    one->setInteger("shared key", 1);
    EXPECT_FALSE(two->hasObject("shared key"));
    // The standard defaults do not serve as a fallback for suites, nor do suites show through in
    // them.
    EXPECT_FALSE(MVUserDefaults::standardUserDefaults()->hasObject("shared key"));
}

TEST(MVUserDefaults, RemovingAPersistentDomainRemovesMemoryAndFile)
{
    auto defaults = MVUserDefaults::suiteNamed("removable");
    defaults->setInteger("a", 1);
    ASSERT_TRUE(defaults->synchronize());
    ASSERT_TRUE(std::filesystem::exists(defaults->filePath()));
    MVUserDefaults::removePersistentDomain("removable");
    // The instance obtained before the removal stays usable and now reads as empty.
    EXPECT_FALSE(defaults->hasObject("a"));
    EXPECT_FALSE(std::filesystem::exists(defaults->filePath()));
    // A write scheduled before the removal does not bring the file back. Deadlines turn into
    // queued blocks in order: once a block asked for a second later has been queued, so has that
    // write, and when the queues are quiet it has run.
    std::atomic<bool> later{false};
    MVDispatchQueue::createSerial("after-the-write")->after(1.0, [&] { later.store(true); });
    ASSERT_TRUE(MVTest::waitUntil([&] { return later.load(); }));
    ASSERT_TRUE(MVWaitForBackgroundWork(30));
    EXPECT_FALSE(std::filesystem::exists(defaults->filePath()));
    defaults->setInteger("b", 2);
    ASSERT_TRUE(defaults->synchronize());
    // The domain starts afresh after its removal: the new file holds b and not the old a.
    EXPECT_EQ(*MVPlist::readFile(defaults->filePath()), MVValue(MVValue::Dictionary{{"b", 2}}));
}

TEST(MVUserDefaults, AnUnreadableFileIsSetAsideAndTheDomainStartsEmpty)
{
    // A well-formed file for the truncated case to cut in half. Its key must not turn up
    // afterwards, since nothing is salvaged from a damaged file.
    const std::vector<uint8_t> good = *MVPlist::serializeBinary(MVValue(MVValue::Dictionary{{"kept", 5}}));
    struct Case {
        const char* suite;
        std::vector<uint8_t> bytes;
    };
    // The last case is a readable property list, but its root is an array. A domain needs a
    // dictionary, so it is treated like the damaged ones.
    const Case cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'}},
        {"empty", {}},
        {"not-a-dictionary", *MVPlist::serializeBinary(MVValue(MVValue::Array{1, 2}))},
    };
    std::filesystem::create_directories(storeFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suite);
        const std::filesystem::path file = storeFolder() / (std::string(c.suite) + ".plist");
        // The bytes must be in place before the suite is first asked for, because later requests
        // in this process return the instance that already exists.
        MVTest::writeFileBytes(file, c.bytes);
        auto defaults = MVUserDefaults::suiteNamed(c.suite);
        ASSERT_TRUE(defaults);
        EXPECT_FALSE(defaults->hasObject("kept"));
        ASSERT_TRUE(defaults->setAsideFilePath().has_value());
        const std::filesystem::path aside = *defaults->setAsideFilePath();
        EXPECT_EQ(aside.parent_path(), storeFolder());
        // A search that may match only at position 0 tests for a prefix. The rest of the name is
        // left open.
        EXPECT_EQ(aside.filename().string().rfind(std::string(c.suite) + ".plist.corrupt-", 0), 0u) << aside;
        EXPECT_EQ(MVTest::readFileBytes(aside), c.bytes);

        defaults->setInteger("new", 1);
        ASSERT_TRUE(defaults->synchronize());
        EXPECT_EQ(*MVPlist::readFile(file), MVValue(MVValue::Dictionary{{"new", 1}}));
        EXPECT_EQ(MVTest::readFileBytes(aside), c.bytes) << "the set-aside file is never touched again";
    }
}

TEST(MVUserDefaults, AFileAboveTheStoreLimitIsSetAsideUnread)
{
    std::filesystem::create_directories(storeFolder());
    const std::filesystem::path file = storeFolder() / "oversized.plist";
    // The result is false when the write succeeded.
    ASSERT_FALSE(MVPlist::writeFileAtomically(file, MVValue(MVValue::Dictionary{{"kept", 5}})));
    // Growing the file adds zero bytes after the valid content and takes it one byte over the
    // limit, so its size alone decides.
    std::filesystem::resize_file(file, MVPlistMaximumStoredFileBytes + 1);
    auto defaults = MVUserDefaults::suiteNamed("oversized");
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->hasObject("kept"));
    ASSERT_TRUE(defaults->setAsideFilePath().has_value());
    // The file is kept at its full size when set aside, not cut down to the limit.
    EXPECT_EQ(std::filesystem::file_size(*defaults->setAsideFilePath()), MVPlistMaximumStoredFileBytes + 1);
    defaults->setInteger("new", 1);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(*MVPlist::readFile(file), MVValue(MVValue::Dictionary{{"new", 1}}));
}

// Child roles for the cross-process tests; run only through runChild.
TEST(MVUserDefaultsChild, DISABLED_Role)
{
    const char* roleText = std::getenv("MVUSERDEFAULTS_TEST_ROLE");
    // Stops here when the test is run without a role, since building a string from a null pointer
    // is undefined.
    ASSERT_NE(roleText, nullptr);
    const std::string role = roleText;
    const char* suite = std::getenv("MVUSERDEFAULTS_TEST_SUITE");
    // Without a suite name the child works on the standard defaults.
    auto defaults = suite != nullptr ? MVUserDefaults::suiteNamed(suite) : MVUserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults);
    if (role == "write") {
        // No synchronize: the flush at exit must save it.
        defaults->setInteger("written", 1234);
        // The text names the domain it was written to, so a reader that got the wrong domain would
        // print the wrong name.
        defaults->setObject("text", MVValue(std::string(suite != nullptr ? suite : "standard")));
    } else if (role == "read") {
        // The parent searches for this exact line in the output, so its format and the fallbacks
        // for absent keys, 0 and none, must match what the tests expect.
        std::printf("written=%lld text=%s\n", static_cast<long long>(defaults->integerForKey("written")),
            defaults->stringForKey("text").value_or("none").c_str());
    }
}

TEST(MVUserDefaults, AValueWrittenInOneProcessReadsBackInAnother)
{
    // The children share this program's home: a suite written by a run before starts empty.
    MVUserDefaults::removePersistentDomain("other-suite");
    MVTest::ProcessResult write = runChild("write", {});
    ASSERT_EQ(write.exitCode, 0) << write.standardOutput << write.standardError;
    MVTest::ProcessResult read = runChild("read", {});
    ASSERT_EQ(read.exitCode, 0) << read.standardError;
    // Searches instead of comparing the whole output, because GoogleTest prints its own lines
    // around the child's.
    EXPECT_NE(read.standardOutput.find("written=1234 text=standard\n"), std::string::npos) << read.standardOutput;

    // A suite is a domain of its own, written and read independently.
    MVTest::ProcessResult readSuiteBefore = runChild("read", {"MVUSERDEFAULTS_TEST_SUITE=other-suite"});
    // The standard domain already holds 1234 at this point, so reading 0 and none shows that the
    // suite does not see it. This read has to come before the suite is written.
    EXPECT_NE(readSuiteBefore.standardOutput.find("written=0 text=none\n"), std::string::npos)
        << readSuiteBefore.standardOutput;
    MVTest::ProcessResult writeSuite = runChild("write", {"MVUSERDEFAULTS_TEST_SUITE=other-suite"});
    ASSERT_EQ(writeSuite.exitCode, 0) << writeSuite.standardError;
    MVTest::ProcessResult readSuite = runChild("read", {"MVUSERDEFAULTS_TEST_SUITE=other-suite"});
    EXPECT_NE(readSuite.standardOutput.find("written=1234 text=other-suite\n"), std::string::npos)
        << readSuite.standardOutput;
    EXPECT_TRUE(std::filesystem::exists(storeFolder() / "standard.plist"));
    EXPECT_TRUE(std::filesystem::exists(storeFolder() / "other-suite.plist"));
}

TEST(MVUserDefaults, WritesKeepKeysThatAnotherProcessWrote)
{
    auto defaults = MVUserDefaults::suiteNamed("shared-suite");
    defaults->setInteger("parent", 1);
    defaults->setInteger("untouched", 7);
    // Puts both keys in the file before the child starts, so that the child's write has something
    // to keep.
    ASSERT_TRUE(defaults->synchronize());

    // Another process writes its own keys into the same domain meanwhile.
    MVTest::ProcessResult child = runChild("write", {"MVUSERDEFAULTS_TEST_SUITE=shared-suite"});
    // The child has ended by now, so what it saves at exit is already in the file.
    ASSERT_EQ(child.exitCode, 0) << child.standardError;

    defaults->setInteger("parent", 2);
    ASSERT_TRUE(defaults->synchronize());
    // The file held parent 1 and untouched 7, and the child added written and text. This process
    // then changes parent to 2. Writing its memory as it stood would have dropped the child's two
    // keys.
    const MVValue expected(
        MVValue::Dictionary{{"parent", 2}, {"untouched", 7}, {"written", 1234}, {"text", "shared-suite"}});
    EXPECT_EQ(*MVPlist::readFile(defaults->filePath()), expected);
    EXPECT_EQ(defaults->integerForKey("written"), 1234) << "a write takes up what the file holds";

    // Removing a key that only the other process stored removes it from the file.
    defaults->removeObject("text");
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(MVPlist::readFile(defaults->filePath())->find("text"), nullptr);
}

TEST(MVUserDefaults, AFileDamagedAfterOpeningIsSetAsideAtTheNextWrite)
{
    // A suite is one instance per process: a repeated run takes a fresh one.
    static int runs = 0;
    auto defaults = MVUserDefaults::suiteNamed("damaged-later-" + std::to_string(++runs));
    defaults->setInteger("a", 1);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_FALSE(defaults->setAsideFilePath().has_value());
    // Overwrites the file behind the store's back; memory still holds a.
    MVTest::writeFileText(defaults->filePath(), "damaged");
    defaults->setInteger("b", 2);
    ASSERT_TRUE(defaults->synchronize());
    ASSERT_TRUE(defaults->setAsideFilePath().has_value());
    EXPECT_EQ(MVTest::readFileBytes(*defaults->setAsideFilePath()),
        std::vector<uint8_t>({'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
    // Only b changed since the last write, yet a is there too: with nothing readable in the file,
    // the values in memory are written out again.
    EXPECT_EQ(*MVPlist::readFile(defaults->filePath()), MVValue(MVValue::Dictionary{{"a", 1}, {"b", 2}}));
}

TEST(MVUserDefaultsConcurrency, ManyThreadsReadAndWrite)
{
    auto defaults = MVUserDefaults::suiteNamed("threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Captures by copy, so each thread has its own handle and its own number instead of a
        // reference to the loop variable.
        threads.emplace_back([defaults, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread writes a key of its own, so it must read back exactly what it just
                // stored. The read of a neighbour's key, with thread 3 wrapping round to t0, adds
                // contention and its value is not checked.
                const std::string key = "t" + std::to_string(t);
                defaults->setInteger(key, i);
                EXPECT_EQ(defaults->integerForKey(key), i);
                (void)defaults->doubleForKey("t" + std::to_string((t + 1) % 4));
                // Forces a write at 0, 50, 100 and 150, so that file writes overlap with changes
                // made by other threads.
                if (i % 50 == 0) {
                    defaults->synchronize();
                }
            }
        });
    }
    // The threads must be finished before the last synchronize, or the file could miss their final
    // values.
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(defaults->synchronize());
    MVResult<MVValue> file = MVPlist::readFile(defaults->filePath());
    ASSERT_TRUE(file.ok());
    for (int t = 0; t < 4; ++t) {
        // The loops end at 199. A lower number would mean that an older write had replaced a newer
        // one.
        EXPECT_EQ(file->find("t" + std::to_string(t))->integerValue(), 199);
    }
}
