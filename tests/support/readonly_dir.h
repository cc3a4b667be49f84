// Makes a folder unwritable for the life of the object, so tests can check
// what a failed save does. A normal user gets the folder's write bits
// removed; root ignores those, so for root the folder is made immutable
// (chattr +i, ext2/3/4 and a few others). active() is false when neither
// works here; such a test should skip.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class ReadOnlyDir {
public:
    explicit ReadOnlyDir(const std::string& dir) : dir_(dir) {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            active_ = true;
            return;
        }
        std::string cmd = "chattr +i '" + dir_ + "' 2>/dev/null";
        immutable_ = std::system(cmd.c_str()) == 0;
        active_ = immutable_;
    }
    ~ReadOnlyDir() {
        namespace fs = std::filesystem;
        if (immutable_) {
            std::string cmd = "chattr -i '" + dir_ + "' 2>/dev/null";
            (void)std::system(cmd.c_str());
        } else if (active_) {
            fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
        }
    }
    ReadOnlyDir(const ReadOnlyDir&) = delete;
    ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;
    bool active() const { return active_; }

private:
    std::string dir_;
    bool active_ = false;
    bool immutable_ = false;
};
