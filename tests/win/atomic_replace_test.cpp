// The Win32 atomic replace of the app's files, on a real (Wine) file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app/platform/atomic_replace_win.h"

using qorv::replaceFileContents;

namespace {

// Checks that replaceFileContents swaps a file as a whole: the target ends with either all the new
// bytes or its old state, and no .tmp file stays beside it. SetUp makes a fresh folder for each
// test and TearDown removes it. Tests plant and inspect the target and its .tmp sibling directly,
// and one uses the callback argument to stop the work between writing and renaming.
class AtomicReplace : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t base[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, base), 0u);
        // The process id keeps parallel runs apart and the counter keeps tests within one run
        // apart; CreateDirectoryW would fail on a name already in use.
        dir_ = std::wstring(base) + L"qorv-atomic-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(++counter_);
        ASSERT_TRUE(::CreateDirectoryW(dir_.c_str(), nullptr));
        path_ = dir_ + L"\\state.json";
    }
    void TearDown() override {
        // Tries each name both as a file and as a folder, since one test turns path_ into a
        // folder. Calls that don't fit simply fail and are ignored. Attributes are reset first
        // because a read-only file can't be deleted.
        for (const std::wstring &f : {path_, path_ + L".tmp"}) {
            ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(f.c_str());
            ::RemoveDirectoryW(f.c_str());
        }
        ::RemoveDirectoryW(dir_.c_str());
    }
    // The marker tells a missing file from an empty one, which gives "".
    static std::string contents(const std::wstring &path) {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        if (!in) return "<none>";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void put(const std::wstring &path, const std::string &bytes) {
        std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
    }
    bool exists(const std::wstring &path) const { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::wstring dir_, path_;
    // Static because the framework builds a new fixture object for each test.
    static inline int counter_ = 0;
};

}  // namespace

TEST_F(AtomicReplace, WritesAndReplacesWholeFiles) {
    // The explicit length of 11 keeps the zero byte and what follows; a plain literal would end at
    // "first".
    ASSERT_TRUE(replaceFileContents(path_, std::string("first\0bytes", 11), {}));
    EXPECT_EQ(contents(path_), std::string("first\0bytes", 11));
    ASSERT_TRUE(replaceFileContents(path_, "second", {}));
    EXPECT_EQ(contents(path_), "second");
    ASSERT_TRUE(replaceFileContents(path_, "", {}));
    EXPECT_EQ(contents(path_), "");
    EXPECT_FALSE(exists(path_ + L".tmp"));
}

// A temporary file left by an interrupted write is discarded, not appended to or reused.
TEST_F(AtomicReplace, LeftoverTemporaryFileIsDiscarded) {
    // Longer than the new contents on purpose: writing over it without truncating would leave its
    // tail after "new".
    put(path_ + L".tmp", "stale leftover that is longer");
    ASSERT_TRUE(replaceFileContents(path_, "new", {}));
    EXPECT_EQ(contents(path_), "new");
    EXPECT_FALSE(exists(path_ + L".tmp"));
}

// Stopping before the rename (as a crash would) leaves the old contents whole.
TEST_F(AtomicReplace, InterruptedBeforeTheRenameKeepsTheOldFile) {
    put(path_, "old");
    bool sawComplete = false;
    EXPECT_THROW(replaceFileContents(path_, "new contents",
                                     [&] {
                                         // By the time the callback runs, the temporary file must
                                         // already hold all the bytes.
                                         sawComplete = contents(path_ + L".tmp") == "new contents";
                                         throw std::runtime_error("crash");
                                     }),
                 std::runtime_error);
    EXPECT_TRUE(sawComplete);
    EXPECT_EQ(contents(path_), "old");
    EXPECT_FALSE(exists(path_ + L".tmp"));
}

TEST_F(AtomicReplace, FailuresLeaveTheTargetAndNoTemporaryFile) {
    // No folder to write into.
    const std::wstring missing = dir_ + L"\\absent\\state.json";
    EXPECT_FALSE(replaceFileContents(missing, "x", {}));
    EXPECT_FALSE(exists(missing + L".tmp"));
    // The target is a folder: the rename cannot replace it.
    ASSERT_TRUE(::CreateDirectoryW(path_.c_str(), nullptr));
    // This failure comes after the temporary file's folder was found usable, unlike the
    // missing-folder case above.
    EXPECT_FALSE(replaceFileContents(path_, "x", {}));
    EXPECT_FALSE(exists(path_ + L".tmp"));
    EXPECT_TRUE(::GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}
