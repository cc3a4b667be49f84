// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes. Works on Linux and on Windows
// (where the unit tests run under Wine); its path is UTF-8 as the core's
// file functions take it.
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "tslink-test-") {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        std::random_device device;
        std::mt19937_64 random(device() ^ static_cast<unsigned long long>(
                                              std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int i = 0; i < 100 && path_.empty(); ++i) {
            const fs::path p = base / fs::u8path(prefix + std::to_string(random()));
            if (fs::create_directory(p, ec)) path_ = p.u8string();
        }
        if (path_.empty()) throw std::runtime_error("no scratch folder under " + base.u8string());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(path_), ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` as the file `name` in the folder; its path.
    std::string put(const std::string& name, const std::string& bytes) const {
        std::ofstream(std::filesystem::u8path(file(name)), std::ios::binary) << bytes;
        return file(name);
    }

private:
    std::string path_;
};

// The whole of a file ("" when it cannot be read).
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
