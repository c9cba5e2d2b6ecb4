// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny shared library that the native-library tests load from the folders they build.
extern "C" __attribute__((visibility("default"))) int lumora_native_probe()
{
    return 42;
}
