// libormix keeps the voice network and the FFT stand-in to itself: none of
// their names is in its dynamic table.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(VoicenetHidden, NoNameOfTheNetworkOrTheStandInIsExported) {
    void* lib = dlopen(ORMIX_PROGRAM_DIR "/libormix.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* names[] = {
        "ippsMalloc_32f", "ippsMalloc_32fc", "ippsMalloc_8u", "ippsFree", "ippsWinHann_32f_I",
        "ippsFFTGetSize_R_32f", "ippsFFTInit_R_32f", "ippsFFTFwd_RToPerm_32f",
        "ippsConjPerm_32fc", "ippsMul_32f", "ippsMulC_32fc_I", "ippsPowerSpectr_32fc",
        "ippsMulC_32f_I", "ippsAddProductC_32f", "ippsMax_32f", "ippsSum_32f", "ippsDivC_32f",
        "ippsNormDiff_L1_32f",
        // RealFft's members, as the linker names them.
        "_ZN7RealFft6createEi", "_ZN7RealFft7destroyEPS_", "_ZN7RealFft5placeEiPvm",
        "_ZN7RealFft9footprintEi", "_ZN7RealFft7forwardEPKfPSt7complexIfE",
        "voicenet_create", "voicenet_destroy", "voicenet_init", "voicenet_state_size",
        "voicenet_set_param", "voicenet_reset", "voicenet_process_frame",
        "voicenet_run_layers", "voicenet_features", "voicenet_default_model",
        "_Z15voicenet_createPK14voicenet_model", "_Z22voicenet_process_frameP8VoiceNetPfPKf",
        "_Z17voicenet_featuresP8VoiceNetP15VoicenetSpectraPfPKf",
        "_Z12voicenet_tanhf", "_Z14voicenet_pitchPKfifPi", "_Z14voicenet_resetP8VoiceNet"};
    for (const char* name : names)
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

} // namespace
