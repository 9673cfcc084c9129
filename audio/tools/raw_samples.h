/* raw_samples.h - reads a file of raw float32 samples (native byte order),
 * the input form of voicenet_dump. */
#ifndef RAW_SAMPLES_H
#define RAW_SAMPLES_H

#include <string>
#include <vector>

/* Every whole float of the file (a trailing partial value is ignored).
 * Returns false when the file cannot be opened. */
bool read_raw_samples(const std::string& path, std::vector<float>* samples);

#endif
