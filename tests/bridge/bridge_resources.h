// A throw-away resources directory for the bridge tests: an interpreter
// home (linked to the build's, missing, or broken) and the compiled
// fixture scripts copied in as init.pyc and loader.pyc. Removed on
// destruction.
#ifndef BRIDGE_RESOURCES_H
#define BRIDGE_RESOURCES_H

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

enum class Home {
    Linked,  // the build's interpreter home
    Missing, // no "python" directory at all
    Broken,  // a home without a standard library
};

class ResourcesDir {
  public:
    // init and loader name fixture scripts ("ok", "raises", ...); an empty
    // name leaves that file out.
    ResourcesDir(Home home, const std::string& init, const std::string& loader) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "ormix-bridge-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
        namespace fs = std::filesystem;
        const fs::path python = path_ / "python";
        switch (home) {
        case Home::Linked:
            fs::create_directory_symlink(fs::path(ORMIX_PROGRAM_DIR) / "python", python);
            break;
        case Home::Missing:
            break;
        case Home::Broken:
            fs::create_directories(python / "lib");
            break;
        }
        copy(init, "init.pyc");
        copy(loader, "loader.pyc");
    }
    ~ResourcesDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ResourcesDir(const ResourcesDir&) = delete;
    ResourcesDir& operator=(const ResourcesDir&) = delete;

    std::string path() const { return path_.string(); }

    static std::string fixture(const std::string& name) {
        return std::string(BRIDGE_FIXTURE_DIR) + "/" + name + ".pyc";
    }

  private:
    void copy(const std::string& fixtureName, const char* as) {
        if (!fixtureName.empty()) std::filesystem::copy_file(fixture(fixtureName), path_ / as);
    }

    std::filesystem::path path_;
};

#endif
