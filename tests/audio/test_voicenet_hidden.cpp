// libormix keeps the voice network and the FFT stand-in to itself: none of
// their names is in its dynamic table, neither by lookup nor by a scan of
// every symbol the table defines.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks that libormix exports none of the names of the voice network or of its transform code, in
// two ways. dlsym must find none of a fixed list of names. A scan of the ELF dynamic symbol table
// in the library file must find no defined name containing any listed fragment, which also catches
// names the fixed list does not spell out.
const char kLibrary[] = ORMIX_PROGRAM_DIR "/libormix.so";

// The names of the defined symbols of the library's dynamic table.
std::vector<std::string> dynamic_symbols(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // A file shorter than an ELF header, with the wrong magic, not 64-bit, or whose section
    // headers run past the end gives an empty list. The size assertion in the test then reports
    // it.
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof(eh));
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shoff + static_cast<size_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return names;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), file.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& sh : sections) {
        // Only SHT_DYNSYM sections are read. sh_link selects the string table that holds their
        // names, and a link outside the section table skips the section.
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        // Only whole Elf64_Sym entries are read, and a trailing partial entry is ignored.
        for (size_t off = sh.sh_offset; off + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size;
             off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + off, sizeof(sym));
            // Undefined entries are imports, not exports, so they are skipped, as is any name
            // offset past the string table.
            if (sym.st_shndx == SHN_UNDEF || sym.st_name >= strtab.sh_size) continue;
            names.emplace_back(file.data() + strtab.sh_offset + sym.st_name);
        }
    }
    return names;
}

// RTLD_NOW resolves every relocation at load, so a library that loads is complete. After that,
// each listed name must fail lookup.
TEST(VoicenetHidden, NoNameOfTheNetworkOrTheStandInIsExported) {
    void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* names[] = {"ippsMalloc_32f",
                           "ippsMalloc_32fc",
                           "ippsMalloc_8u",
                           "ippsFree",
                           "ippsWinHann_32f_I",
                           "ippsFFTGetSize_R_32f",
                           "ippsFFTInit_R_32f",
                           "ippsFFTFwd_RToPerm_32f",
                           "ippsConjPerm_32fc",
                           "ippsMul_32f",
                           "ippsMulC_32fc_I",
                           "ippsPowerSpectr_32fc",
                           "ippsMulC_32f_I",
                           "ippsAddProductC_32f",
                           "ippsMax_32f",
                           "ippsSum_32f",
                           "ippsDivC_32f",
                           "ippsNormDiff_L1_32f",
                           "_ZN7RealFft6createEi",
                           "_ZN7RealFft7forwardEPKfPSt7complexIfE",
                           "voicenet_create",
                           "voicenet_process_frame",
                           "voicenet_default_model",
                           "_Z15voicenet_createPK14voicenet_model",
                           "_Z22voicenet_process_frameP8VoiceNetPfPKf",
                           "_Z14voicenet_resetP8VoiceNet"};
    for (const char* name : names)
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);

    const std::vector<std::string> exported = dynamic_symbols(kLibrary);
    // More than 10 names guards against a parse that found nothing, which would pass the scan
    // below without checking anything.
    ASSERT_GT(exported.size(), 10u) << "the dynamic table was not read";
    for (const std::string& name : exported)
        for (const char* part : {"ipps", "voicenet", "RealFft", "VoiceNet", "kiss_fft"})
            EXPECT_EQ(name.find(part), std::string::npos) << name;
}

} // namespace
