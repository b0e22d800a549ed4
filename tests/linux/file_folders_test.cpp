// Where tarvik on Linux keeps its files: beside the program in a folder of its own, else the
// user's own folders and the installation's shared data; and the user's data folder made when a
// recording needs it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder of its own as root and puts the three environment variables the
// tests change back as they were. The lookup reads process-wide variables, so a test that left
// them altered would affect the ones run after it.
class FileFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X's in place; root must be taken from it
        // after the call.
        char scratch[] = "/tmp/tarvik-folders-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        root = scratch;
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            if (const char* value = std::getenv(variable)) {
                // Copied into strings, because a pointer from getenv may not outlive a later
                // setenv. A variable that was unset gets no entry.
                saved.emplace_back(variable, value);
            }
        }
    }

    void TearDown() override {
        // Unset all three first: one that was unset before the test has nothing in saved to
        // restore it, and would otherwise keep the test's value.
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            unsetenv(variable);
        }
        for (const auto& [variable, value] : saved) {
            setenv(variable.c_str(), value.c_str(), 1);
        }
        fs::remove_all(root);
    }

    fs::path root;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(FileFoldersTest, BesideTheProgramOrInTheUsersFolders) {
    struct Case {
        const char* name;
        std::vector<const char*> files;  // made under root, before the folders are found
        const char* home;                // HOME; null: unset
        const char* configHome;          // XDG_CONFIG_HOME as given; null: unset
        const char* dataHome;            // XDG_DATA_HOME as given; null: unset
        FileFolders expected;            // "R/" stands for root
    };
    const std::string bin = "R/usr/bin/";
    const std::string shared = "R/usr/share/tarvik/";
    // Either file beside the program, r4.csv or Tarvik.ini, moves all four folders there.
    // Otherwise each is chosen by itself: an r4.csv in the user's data folder moves the runways
    // there, while sounds stay in the shared folder. "installed" makes no files, so the shared
    // folder is expected even when it doesn't exist.
    const Case cases[] = {
        {"runways beside",
         {"usr/bin/r4.csv"},
         "R/home",
         nullptr,
         nullptr,
         {bin, bin, bin, bin, true}},
        {"settings beside",
         {"usr/bin/Tarvik.ini"},
         "R/home",
         nullptr,
         nullptr,
         {bin, bin, bin, bin, true}},
        {"installed",
         {},
         "R/home",
         nullptr,
         nullptr,
         {"R/home/.config/tarvik/", shared, shared, "R/home/.local/share/tarvik/", false}},
        {"the user's own runways",
         {"home/.local/share/tarvik/r4.csv"},
         "R/home",
         nullptr,
         nullptr,
         {"R/home/.config/tarvik/", "R/home/.local/share/tarvik/", shared,
          "R/home/.local/share/tarvik/", false}},
        {"XDG folders",
         {"data/tarvik/r4.csv"},
         "R/home",
         "R/config",
         "R/data",
         {"R/config/tarvik/", "R/data/tarvik/", shared, "R/data/tarvik/", false}},
        {"relative XDG folders are ignored",
         {},
         "R/home",
         "config",
         "data",
         {"R/home/.config/tarvik/", shared, shared, "R/home/.local/share/tarvik/", false}},
        {"no home",
         {"usr/share/tarvik/r4.csv"},
         nullptr,
         nullptr,
         nullptr,
         {"", shared, shared, "", false}},
    };
    const auto rooted = [this](const std::string& path) {
        // Dropping only the "R" keeps the slash: "R/home" becomes root followed by "/home".
        // Anything else passes unchanged, so "config" stays relative and an empty expectation
        // stays empty.
        return path.starts_with("R/") ? root.string() + path.substr(1) : path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty tree. The r4.csv left in usr/bin by the first case would
        // otherwise make every later one resolve to the program's folder.
        fs::remove_all(root);
        fs::create_directories(root / "usr/bin");
        for (const char* file : c.files) {
            fs::create_directories((root / file).parent_path());
            // The temporary stream closes at the end of the statement, so the file is on disk
            // before the lookup.
            std::ofstream(root / file) << "\n";
        }
        for (const auto& [variable, value] : {std::pair{"HOME", c.home},
                                              {"XDG_CONFIG_HOME", c.configHome},
                                              {"XDG_DATA_HOME", c.dataHome}}) {
            // Null has to unset the variable, or the value set by the previous case would carry
            // over.
            if (value == nullptr) {
                unsetenv(variable);
            } else {
                setenv(variable, rooted(value).c_str(), 1);
            }
        }
        const FileFolders found = FindFileFolders(root.string() + "/usr/bin/");
        EXPECT_EQ(found.settings, rooted(c.expected.settings));
        EXPECT_EQ(found.runways, rooted(c.expected.runways));
        EXPECT_EQ(found.sounds, rooted(c.expected.sounds));
        EXPECT_EQ(found.recordings, rooted(c.expected.recordings));
        EXPECT_EQ(found.besideProgram, c.expected.besideProgram);
    }
}

TEST_F(FileFoldersTest, UnknownProgramFolderLeavesEveryFolderUnknown) {
    const FileFolders found = FindFileFolders("");
    // The joined text is empty only if all four folders are.
    EXPECT_EQ(found.settings + found.runways + found.sounds + found.recordings, "");
}

// A fresh home has no ~/.local/share: the recordings' folder is made with the ones above it,
// those the user's own.
TEST_F(FileFoldersTest, MakesTheFoldersAboveARecordingsFolder) {
    const fs::path flights = root / "home/.local/share/tarvik/Flights";
    ASSERT_TRUE(MakeFolder(flights.wstring()));
    EXPECT_TRUE(fs::is_directory(flights));
    struct stat status {};
    // Looks at a folder in the middle of the path, so the mode is checked on the parents made
    // along the way and not just on the last folder.
    ASSERT_EQ(stat((root / "home/.local").c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeFolder(flights.wstring()));  // there already
    std::ofstream(root / "file") << "\n";
    // A plain file stands where a parent folder is needed, so the folder can't be made and the
    // call must report it.
    EXPECT_FALSE(MakeFolder((root / "file/Flights").wstring()));
}

}  // namespace
