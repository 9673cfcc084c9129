/* npy_write.h - writes arrays in the .npy format (version 1.0, C order,
 * little-endian), the form the training scripts and tests load. */
#ifndef NPY_WRITE_H
#define NPY_WRITE_H

#include <cstdint>
#include <string>
#include <vector>

/* rows x cols float32 values (cols 0: a vector of rows values). Returns
 * false when the file cannot be written. */
bool npy_write_f32(const std::string& path, const std::vector<float>& values, size_t rows,
                   size_t cols);

/* A vector of int32 values. */
bool npy_write_i32(const std::string& path, const std::vector<int32_t>& values);

#endif
