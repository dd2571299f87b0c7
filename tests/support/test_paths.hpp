#pragma once

namespace vantrell::test {

// Where the tests find their files and the programs. The build writes the values into a source
// file of its own: they differ from clone to clone, so only that small file misses the compiler
// cache in a new clone, not every test that names a path.
extern const char* const corrupt_files_folder;
extern const char* const convert_program;
extern const char* const serve_folder_script;
extern const char* const test_output_folder;
// The window program; only in builds with the window.
extern const char* const window_program;

}  // namespace vantrell::test
