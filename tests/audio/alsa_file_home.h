// A microphone for real capture streams on a machine without a sound
// card: a temporary HOME whose ALSA configuration makes the default device
// ALSA's file plugin, reading raw samples from a file (in the stream's own
// format: a file given, or float samples written into the folder) and
// writing what is played to /dev/null. The audio library's ALSA backend
// opens it like any device and calls the data callback unpaced; once the
// file is read to its end it goes on with silence. HOME is set for the
// whole test program and the folder is removed at the end. Streams on it
// are opened with mono_float_input, what the detectors read.
#ifndef ORMIX_TESTS_ALSA_FILE_HOME_H
#define ORMIX_TESTS_ALSA_FILE_HOME_H

#include <stdlib.h>
#include <unistd.h>

#include <cubeb/cubeb.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Parameters of a mono 32-bit float input stream at `rate`.
inline cubeb_stream_params mono_float_input(uint32_t rate) {
    cubeb_stream_params in{};
    in.format = CUBEB_SAMPLE_FLOAT32NE;
    in.rate = rate;
    in.channels = 1;
    in.layout = CUBEB_LAYOUT_MONO;
    in.prefs = CUBEB_STREAM_PREF_NONE;
    return in;
}

class AlsaFileHome {
  public:
    AlsaFileHome(const std::string& name, const std::string& infile) : home(folder(name)) {
        configure(infile);
    }
    AlsaFileHome(const std::string& name, const std::vector<float>& samples) : home(folder(name)) {
        const std::filesystem::path infile = home / "microphone.f32";
        std::ofstream(infile, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   std::streamsize(samples.size() * sizeof(float)));
        configure(infile.string());
    }
    ~AlsaFileHome() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    AlsaFileHome(const AlsaFileHome&) = delete;
    AlsaFileHome& operator=(const AlsaFileHome&) = delete;

  private:
    static std::filesystem::path folder(const std::string& name) {
        const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                           ("ormix-" + name + "-home-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        return home;
    }

    void configure(const std::string& infile) {
        std::ofstream(home / ".asoundrc") << "pcm.!default {\n"
                                             "  type file\n"
                                             "  slave.pcm \"null\"\n"
                                             "  file \"/dev/null\"\n"
                                             "  infile \""
                                          << infile
                                          << "\"\n"
                                             "  format \"raw\"\n"
                                             "}\n";
        setenv("HOME", home.c_str(), 1);
    }

    std::filesystem::path home;
};

#endif
